/*
 * Plays an HTTP server on the loopback address: the request that arrives n-th is recorded and gets
 * the n-th prepared answer. Accepted connections feed a reader that collects bytes until a request
 * is complete, and the stub ends once, after the last answer or when its lifetime runs out.
 * Everything is driven by Qt signals, so an event loop has to run. The static helpers build
 * answers to put in the list.
 */
#include "SoapStub.h"

#include <QHostAddress>
#include <QTcpSocket>

// The first match wins; a missing header gives an empty value, which reads as length 0 for
// Content-Length.
QByteArray SoapStub::Received::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

SoapStub::SoapStub(QList<QByteArray> answers, int lifetimeMs) : answers_(std::move(answers)) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    // Port 0 lets the system choose a free port, so the number can be read only after listening.
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
    lifetime_.setSingleShot(true);
    QObject::connect(&lifetime_, &QTimer::timeout, &server_, [this] { finish(); });
    lifetime_.start(lifetimeMs);
}

SoapStub::~SoapStub() {
    for (QTcpSocket* socket : sockets_)
        socket->abort();
    qDeleteAll(sockets_);
}

QUrl SoapStub::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

// The local server closes on return, which leaves a port number where nothing listens unless
// another program takes it.
quint16 SoapStub::closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

void SoapStub::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        // Qt makes the socket a child of the server; without a parent it belongs to sockets_ and
        // the destructor deletes it.
        socket->setParent(nullptr);
        sockets_.append(socket);
        socket->setProperty("pending", QByteArray());
        QObject::connect(socket, &QTcpSocket::readyRead, &server_, [this, socket] { read(socket); });
    }
}

void SoapStub::read(QTcpSocket* socket) {
    // TCP may split a request anywhere, so the bytes are kept per socket until enough have come.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    socket->setProperty("pending", pending);
    const int headerEnd = pending.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Received request;
    const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.target = start.value(1);
    qsizetype length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        // Only the first colon separates, so a Host value keeps its port.
        const int colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    length = request.header("Content-Length").toLongLong();
    // The 4 is the blank line's length: with the header ending at 100 and a body of 20, 124 bytes
    // are needed.
    if (pending.size() < headerEnd + 4 + length)
        return;
    request.body = pending.mid(headerEnd + 4, length);
    socket->setProperty("pending", pending.mid(headerEnd + 4 + length));
    const int index = received_.size();
    received_.append(request);
    const QByteArray answer = answers_.value(index);
    // An empty entry in the list leaves the connection open without a reply, and if it is the last
    // one, only the timer ends the stub. Past the end of the list the connection is closed
    // instead.
    if (answer.isEmpty() && index < answers_.size())
        return;  // silence
    socket->write(answer);
    // Qt sends the bytes still waiting before it closes the connection.
    socket->disconnectFromHost();
    if (index + 1 >= answers_.size()) {
        server_.close();
        finish();
    }
}

void SoapStub::finish() {
    // The last answer and the timer both lead here, so the flag keeps the callback to one call.
    if (finished_)
        return;
    finished_ = true;
    server_.close();
    lifetime_.stop();
    if (done_)
        done_();
}

QByteArray SoapStub::productData(const QString& version, const QString& fileName,
                                 const QString& date) {
    QString result;
    const auto element = [&result](const char* name, const QString& text) {
        // A null text leaves the element out, while an empty one writes an empty element.
        if (!text.isNull())
            result += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), text.toHtmlEscaped());
    };
    element("ProVersion", version);
    element("ProFilename", fileName);
    element("ProDate", date);
    const QString envelope =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       "<soap:Body><GetProductDataResponse xmlns=\"urn:stub\">"
                       "<GetProductDataResult>%1</GetProductDataResult>"
                       "</GetProductDataResponse></soap:Body></soap:Envelope>")
            .arg(result);
    return http(200, "OK", "text/xml; charset=utf-8", envelope.toUtf8());
}

QByteArray SoapStub::http(int status, const QByteArray& reason, const QByteArray& contentType,
                          const QByteArray& body, const QByteArray& extraHeaders) {
    // The blank line follows extraHeaders directly, so each extra header must bring its own line
    // end.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " +
           contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray SoapStub::proxyAuthenticationRequired() {
    return http(407, "Proxy Authentication Required", "text/plain", "",
                "Proxy-Authenticate: Basic realm=\"stub\"\r\n");
}
