#pragma once

#include "EventWait.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A stand-in for the update service, or for an HTTP proxy in front of it, on 127.0.0.1 at a port
// the system picks. Each request (read up to its Content-Length) gets the next canned answer, raw
// HTTP bytes written as they are, and its connection is closed; an empty answer is silence (the
// connection stays open, nothing is written). The stub stops listening after the last answer
// and closes everything when its lifetime ends (by default only at the event-wait limit, so a
// busy machine never finds it gone). Needs a running event loop on its thread.
class SoapStub {
public:
    // One request as it arrived.
    struct Received {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The value of the first header named `name` (any case); empty when there is none.
        QByteArray header(const QByteArray& name) const;
    };

    explicit SoapStub(QList<QByteArray> answers, int lifetimeMs = kEventWaitLimitMs);
    ~SoapStub();
    SoapStub(const SoapStub&) = delete;
    SoapStub& operator=(const SoapStub&) = delete;

    quint16 port() const { return port_; }
    // http://127.0.0.1:<port> with `path`.
    QUrl url(const QString& path) const;
    const QList<Received>& received() const { return received_; }
    // Connections accepted so far, also those that sent nothing complete.
    int connections() const { return connections_; }
    // Called once when the last answer has been written or the lifetime ended.
    void onDone(std::function<void()> done) { done_ = std::move(done); }

    // A port on 127.0.0.1 where nobody listens (taken and given back at once).
    static quint16 closedPort();

    // Canned answers.
    // 200 with a SOAP envelope whose "GetProductDataResult" holds the given elements; a null
    // text leaves its element out.
    static QByteArray productData(const QString& version, const QString& fileName,
                                  const QString& date = QStringLiteral("2026-06-01"));
    // Any status with a body, "Content-Length" set and the connection closed.
    static QByteArray http(int status, const QByteArray& reason, const QByteArray& contentType,
                           const QByteArray& body, const QByteArray& extraHeaders = {});
    // 407 asking for basic proxy credentials.
    static QByteArray proxyAuthenticationRequired();

private:
    void accept();
    void read(QTcpSocket* socket);
    void finish();

    QTcpServer server_;
    QTimer lifetime_;
    QList<QByteArray> answers_;
    QList<Received> received_;
    QList<QTcpSocket*> sockets_;
    std::function<void()> done_;
    quint16 port_ = 0;
    int connections_ = 0;
    bool finished_ = false;
};
