#include "FuzzInput.h"
#include "UpdateDialog.h"
#include "VynSOAPRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The update service's answer, bytes from the network, read as the update check reads it; what
// it names becomes the dialog's version comparison and download link. A refusal leaves nothing
// read; the link stays a single file under "/files/" of the service, and no markup gets through.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    VynSOAPRequest::ProductData product;
    const VynSOAPRequest::Code code = VynSOAPRequest::readAnswer(body, product);
    FUZZ_CHECK(code == VynSOAPRequest::ReplyRead || code == VynSOAPRequest::NoProductData);
    if (code == VynSOAPRequest::NoProductData) {
        FUZZ_CHECK(product.latestVersion.isNull() && product.releaseDate.isNull() &&
                   product.fileName.isNull());
        return 0;
    }
    FUZZ_CHECK(product.latestVersion.indexOf(QLatin1Char(' ')) <= 0);
    UpdateDialog::isNewer(QStringLiteral("2.0.0"), product.latestVersion);

    const QUrl service(
        QStringLiteral("https://user:secret@updates.example:8443/service.asmx?wsdl#x"));
    const QUrl link = UpdateDialog::downloadLink(service, product.fileName);
    FUZZ_CHECK(link.isValid());
    FUZZ_CHECK(link.scheme() == service.scheme() && link.host() == service.host() &&
               link.port() == service.port());
    FUZZ_CHECK(link.userInfo().isEmpty() && !link.hasQuery() && !link.hasFragment());
    const QString path = link.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    FUZZ_CHECK(path.startsWith(QLatin1String("/files/")));
    FUZZ_CHECK(path.indexOf(QLatin1Char('/'), 7) < 0);
    const QString shown = link.toString(QUrl::FullyEncoded).toHtmlEscaped();
    FUZZ_CHECK(!shown.contains(QLatin1Char('<')) && !shown.contains(QLatin1Char('"')));
    return 0;
}
