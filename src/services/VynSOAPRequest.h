#pragma once

#include "UpdateStoreNames.h"

#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One SOAP 1.1 request "GetProductData" to the update service, asking for the latest version of
// a product. Construction reads the service address ("updateServiceUrl" in the product-scope
// store, else the built-in default) and the proxy from the framework-scope store; versionRequest
// sends once and finishedVersionRequest(code) follows exactly once, from the event loop:
//   0  the reply was read; latestVersion, releaseDate and fileName hold what it named
//   1  no service address is configured (nothing is sent)
//   2  the reply holds no element "GetProductDataResult" (also when it is no XML at all)
//   8  no answer within the time-out
//   9  any other failure: network or HTTP error, an answer over 1 MiB, an unusable service
//      address or an enabled proxy without host or valid port (then nothing is sent)
// GUI thread only. The owner may delete the object once the signal came or after abort();
// the network objects and the time-out timer are its children.
class VynSOAPRequest : public QObject {
    Q_OBJECT
public:
    enum Code { ReplyRead = 0, NoService = 1, NoProductData = 2, TimedOut = 8, Failed = 9 };

    explicit VynSOAPRequest(const UpdateStoreNames& names, int timeoutMs = 15000);
    ~VynSOAPRequest() override;

    // The configured service address: "updateServiceUrl" in the product-scope store of
    // `names`, else the built-in default; empty when there is none.
    static QString serviceAddress(const UpdateStoreNames& names);

    void versionRequest(const QString& key, const QString& productId);
    // Ends a running request at once; it then reports code 8 like a time-out.
    void abort();

    // What an answer of the service names.
    struct ProductData {
        QString latestVersion; // up to its first blank ("2.1.0 beta" names 2.1.0)
        QString releaseDate;
        QString fileName;
    };
    // Reads the body of an answer, bytes from the network: ReplyRead with `data` filled from its
    // element "GetProductDataResult", else NoProductData and `data` untouched.
    static Code readAnswer(const QByteArray& body, ProductData& data);

    QString latestVersion() const { return product_.latestVersion; }
    QString releaseDate() const { return product_.releaseDate; }
    QString fileName() const { return product_.fileName; }
    // The address the request goes to (empty or unusable ones end it with code 9).
    QUrl serviceUrl() const { return serviceUrl_; }
    bool proxyEnabled() const { return proxyEnabled_; }
    // The proxy read from the store; meaningful when proxyEnabled().
    QNetworkProxy proxy() const { return proxy_; }
    // The file of the framework-scope store the proxy was read from.
    QString frameworkStoreFile() const { return frameworkStoreFile_; }

signals:
    void finishedVersionRequest(int code);

private slots:
    void versionRequestFinished(QNetworkReply* reply);
    void requestTimedOut();

private:
    void readProxy(const UpdateStoreNames& names);
    bool serviceUsable() const;
    void finish(int code);

    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    ProductData product_;
    bool proxyEnabled_ = false;
    bool proxyUsable_ = true;
    QNetworkProxy proxy_;
    QString frameworkStoreFile_;
    QUrl serviceUrl_;
    QTimer* timer_ = nullptr;
    int timeoutMs_;
    bool tooLarge_ = false;
    bool finished_ = false;
};
