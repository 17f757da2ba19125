/*
 * Sends one SOAP request over HTTP and turns every outcome into a single result code. The
 * constructor reads the address and the proxy; versionRequest either queues an immediate failure
 * or posts the envelope and starts the timer. A time-out, an abort and an oversized answer all
 * cancel the reply, so they come back through versionRequestFinished like a normal answer, and
 * tooLarge_ tells the last one apart. Each path ends in finish, which lets only the first code
 * through. An object serves one versionRequest call.
 */
#include "VynSOAPRequest.h"

#include "FrameworkScopeStore.h"
#include "ProxyPassword.h"
#include "ServicesLog.h"
#include "XmlFile.h"

#include <QDebug>
#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

namespace {

const QString serviceNamespace = QStringLiteral(VELMOR_UPDATE_SERVICE_NAMESPACE);

// Larger answers are no product data; they are not read into memory.
constexpr qint64 maxReplyBytes = 1 << 20;

} // namespace

VynSOAPRequest::VynSOAPRequest(const UpdateStoreNames& names, int timeoutMs)
    : timeoutMs_(timeoutMs) {
    // StrictMode leaves a malformed address invalid instead of mending it into one that was not
    // configured.
    serviceUrl_ = QUrl(serviceAddress(names), QUrl::StrictMode);
    readProxy(names);
}

// Static, so that a caller can learn whether there is an address without building a request. A
// stored but empty value counts as unset and gives the default.
QString VynSOAPRequest::serviceAddress(const UpdateStoreNames& names) {
    const QSettings productStore(QSettings::NativeFormat, QSettings::UserScope,
                                 names.organisation(), names.product);
    const QString address = productStore.value(QStringLiteral("updateServiceUrl")).toString();
    return address.isEmpty() ? QStringLiteral(VELMOR_UPDATE_SERVICE_URL) : address;
}

VynSOAPRequest::~VynSOAPRequest() {
    // The manager aborts its reply when it goes with this object: no signal is due then.
    if (manager_)
        manager_->disconnect(this);
}

void VynSOAPRequest::readProxy(const UpdateStoreNames& names) {
    const auto store = openFrameworkScopeStore(names.vendor, names.prefDomain);
    frameworkStoreFile_ = store->fileName();
    proxyEnabled_ = store->value(QStringLiteral("puseproxy")).toBool();
    // With the proxy off, proxyUsable_ keeps its initial true and does not hold up versionRequest.
    if (!proxyEnabled_)
        return;
    // Only the exact text "SOCKS5" selects SOCKS; a missing or different value means an HTTP
    // proxy.
    proxy_.setType(store->value(QStringLiteral("ptype")).toString() == QLatin1String("SOCKS5")
                       ? QNetworkProxy::Socks5Proxy
                       : QNetworkProxy::HttpProxy);
    proxy_.setHostName(store->value(QStringLiteral("phost")).toString());
    bool portRead = false;
    // toUShort fails on an empty text, on letters and on values above 65535 such as "70000". "0"
    // converts well, which is why the port is compared with 0 as well.
    proxy_.setPort(store->value(QStringLiteral("pport")).toString().toUShort(&portRead, 10));
    // A proxy that cannot be reached must not turn into a direct connection.
    proxyUsable_ = portRead && proxy_.port() != 0 && !proxy_.hostName().isEmpty();
    if (!proxyUsable_)
        qCWarning(lcServices) << Q_FUNC_INFO << "the stored proxy has no host or no valid port";
    if (store->value(QStringLiteral("plogin")).toBool()) {
        proxy_.setUser(store->value(QStringLiteral("puser")).toString());
        proxy_.setPassword(
            descrambleProxyPassword(store->value(QStringLiteral("ppassword")).toByteArray()));
    }
}

// The host test catches an address without a scheme: "localhost:8080/ws" parses as scheme
// "localhost" with no host. QUrl stores schemes in lower case, so "HTTPS" passes too.
bool VynSOAPRequest::serviceUsable() const {
    const QString scheme = serviceUrl_.scheme();
    return serviceUrl_.isValid() && !serviceUrl_.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void VynSOAPRequest::versionRequest(const QString& key, const QString& productId) {
    if (serviceUrl_.isEmpty()) {
        // The call is queued so that the signal never fires inside versionRequest, and it is
        // dropped if this object is deleted first.
        QMetaObject::invokeMethod(this, [this] { finish(NoService); }, Qt::QueuedConnection);
        return;
    }
    if (!serviceUsable() || !proxyUsable_) {
        if (!serviceUsable())
            qCWarning(lcServices) << Q_FUNC_INFO << "no usable update service address:"
                                  << serviceUrl_.toDisplayString(QUrl::RemoveUserInfo);
        QMetaObject::invokeMethod(this, [this] { finish(Failed); }, Qt::QueuedConnection);
        return;
    }
    // The key and the product id are escaped so that an id such as "A&B" stays text and cannot
    // break the XML.
    const QString body =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                       "<soap:Body>\n") +
        QStringLiteral("<GetProductData xmlns=\"") + serviceNamespace.toHtmlEscaped() +
        QStringLiteral("\">\n<key>") + key.toHtmlEscaped() + QStringLiteral("</key>\n<proId>") +
        productId.toHtmlEscaped() +
        QStringLiteral("</proId>\n</GetProductData>\n</soap:Body>\n</soap:Envelope>\n");

    manager_ = new QNetworkAccessManager(this);
    connect(manager_, &QNetworkAccessManager::finished, this,
            &VynSOAPRequest::versionRequestFinished);
    // Has to come before post(), which already uses the manager's proxy.
    if (proxyEnabled_)
        manager_->setProxy(proxy_);

    QNetworkRequest request(serviceUrl_);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=utf-8"));
    // Unquoted, as the service expects it.
    request.setRawHeader("SOAPAction", (serviceNamespace + QStringLiteral("/GetProductData")).toUtf8());
    reply_ = manager_->post(request, body.toUtf8());
    // The limit is checked while data arrives: 1048576 bytes still pass, one more cancels the
    // reply. The flag is set before abort() because abort() can lead straight into
    // versionRequestFinished, which reads it.
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > maxReplyBytes && !tooLarge_) {
            tooLarge_ = true;
            reply_->abort();
        }
    });

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &VynSOAPRequest::requestTimedOut);
    // The timer is not restarted by arriving data, so it limits the whole exchange and not just a
    // silent pause.
    timer_->start(timeoutMs_);
}

void VynSOAPRequest::abort() {
    // Does nothing before a request was sent or after its reply was handled, since reply_ is null
    // then.
    if (reply_ && reply_->isRunning())
        reply_->abort();
}

void VynSOAPRequest::requestTimedOut() {
    // No code is reported here; the cancelled reply's finished signal leads to TimedOut.
    abort();
}

void VynSOAPRequest::versionRequestFinished(QNetworkReply* reply) {
    // The reply is still in use by the signal that led here, so it must not be deleted directly.
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_ = nullptr;
    // Tested before the error code, because a reply cancelled for its size carries the same
    // OperationCanceledError as a time-out.
    if (tooLarge_) {
        qCWarning(lcServices) << Q_FUNC_INFO << "the update service's answer is larger than"
                              << maxReplyBytes << "bytes";
        finish(Failed);
        return;
    }
    switch (reply->error()) {
    case QNetworkReply::NoError:
        // product_ is filled before finish emits, so a receiver can read the version and file name
        // in its slot.
        finish(readAnswer(reply->readAll(), product_));
        return;
    case QNetworkReply::OperationCanceledError:
        finish(TimedOut);
        return;
    default:
        qCWarning(lcServices) << Q_FUNC_INFO << "update request failed:" << reply->errorString();
        finish(Failed);
        return;
    }
}

VynSOAPRequest::Code VynSOAPRequest::readAnswer(const QByteArray& body, ProductData& data) {
    QDomDocument document;
    if (!XmlFile::parse(body, document, nullptr) ||
        document.elementsByTagName(QStringLiteral("GetProductDataResult")).isEmpty())
        return NoProductData;
    // Takes the first element of that name in the document. A missing element leaves the field as
    // it was, so a caller that needs empty defaults passes fresh data.
    const auto take = [&document](const char* name, QString& field) {
        const QDomNodeList found = document.elementsByTagName(QLatin1String(name));
        if (!found.isEmpty())
            field = found.item(0).toElement().text();
    };
    take("ProDate", data.releaseDate);
    take("ProFilename", data.fileName);
    take("ProVersion", data.latestVersion);
    // "2.1.0 beta" names version 2.1.0; a version that begins with a blank stays whole.
    if (const int blank = data.latestVersion.indexOf(QLatin1Char(' ')); blank > 0)
        data.latestVersion.truncate(blank);
    return ReplyRead;
}

void VynSOAPRequest::finish(int code) {
    if (finished_)
        return;
    // Set before the signal, so that a second call made while receivers run is ignored. timer_ is
    // null when nothing was sent.
    finished_ = true;
    if (timer_)
        timer_->stop();
    emit finishedVersionRequest(code);
}
