// Serves one canned answer of the update service on 127.0.0.1, for looking at the update dialog
// of the real program: soap_stub --answer newer|equal|html|silent. Prints the address to put
// into the setting "updateServiceUrl" and ends after one request or 30 s.
#include "SoapStub.h"

#include <QCoreApplication>
#include <QVersionNumber>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int at = arguments.indexOf(QStringLiteral("--answer"));
    const QString kind = at >= 0 ? arguments.value(at + 1) : QString();

    const QVersionNumber installed = QVersionNumber::fromString(QStringLiteral(VELMOR_VERSION));
    QByteArray answer;
    if (kind == QLatin1String("newer")) {
        const QString newer = QVersionNumber(installed.majorVersion() + 1, 0, 0).toString();
        answer = SoapStub::productData(newer, QStringLiteral("Velmorix-%1.tar.gz").arg(newer));
    } else if (kind == QLatin1String("equal")) {
        answer = SoapStub::productData(installed.toString(), QStringLiteral("Velmorix.tar.gz"));
    } else if (kind == QLatin1String("html")) {
        answer = SoapStub::http(200, "OK", "text/html",
                                "<html><body><h1>Service unavailable</h1></body></html>");
    } else if (kind != QLatin1String("silent")) {
        std::fprintf(stderr, "usage: soap_stub --answer newer|equal|html|silent\n");
        return 2;
    }
    SoapStub stub({answer}, 30000);
    if (stub.port() == 0) {
        std::fprintf(stderr, "soap_stub: cannot listen on 127.0.0.1\n");
        return 1;
    }
    stub.onDone([] { QTimer::singleShot(100, QCoreApplication::quit); });
    std::printf("%s\n", stub.url(QStringLiteral("/ws/ProductService.asmx")).toString().toUtf8().constData());
    std::fflush(stdout);
    return application.exec();
}
