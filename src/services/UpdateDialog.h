#pragma once

#include "Ui_UpdateDialog.h"
#include "UpdateStoreNames.h"
#include "VynSOAPRequest.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QSettings;
class QTimer;
class kRYNFramework;

// Asks the update service whether a newer version of the product exists and shows the answer,
// with a download link when there is one. A check asked for by the user runs the dialog modally
// from startCheck: a moving progress bar, then the result. An automatic check stays hidden and
// shows the dialog only for a newer version while "checkUpdate" is "1"; without a configured
// service address it does nothing, and the user's check says so. The check boxes store
// "checkUpdate" (product-scope store) and "puseproxy" (framework-scope store; ticking it opens
// the proxy dialog and checks again).
//
// startCheck hands the dialog its own lifetime, so it must be made with new: a modal run
// deletes it when it closes, an automatic one that is never shown when its check ends or is
// skipped, a shown one when it closes. The framework is borrowed and may be null; it must
// outlive the dialog. GUI thread only.
class UpdateDialog : public QDialog, private Ui_UpdateDialog {
    Q_OBJECT
public:
    UpdateDialog(QWidget* parent, kRYNFramework* framework, int requestTimeoutMs = 15000);
    ~UpdateDialog() override;

    // `vendorId` is not used.
    void startCheck(const QString& vendor, const QString& product, const QString& installedVersion,
                    const QString& vendorId, const QString& productId, bool manual);

    // The framework-scope store, null without a framework.
    QSettings* frameworkStore() const { return frameworkStore_.get(); }
    // The request that is waiting for its answer, null when none is.
    VynSOAPRequest* pendingRequest() const { return request_; }

    // Whether `latest` names a later version than `installed`, by version numbers: 1.10 is later
    // than 1.9, 2.1 the same as 2.1.0, and a text that does not begin with a number is never
    // later.
    static bool isNewer(const QString& installed, const QString& latest);
    // The download link of an answer's file: "/files/" and the name, one path segment (none for
    // "." and ".."), on the service's scheme, host and port, without user, query or fragment.
    static QUrl downloadLink(const QUrl& service, const QString& fileName);

public slots:
    void processTimer();
    void updateLabel(int code);
    void linkClicked(const QString& link);
    void autoCheckClicked();
    void proxyClicked();

private:
    void sendRequest();
    void dropRequest();
    QString newerVersionText() const;

    QTimer* progressTimer_;
    int progress_ = 0;
    QPointer<VynSOAPRequest> request_;
    kRYNFramework* framework_;
    QString vendor_;
    QString product_;
    QString installedVersion_;
    QString productId_;
    bool manual_ = false;
    std::unique_ptr<QSettings> frameworkStore_;
    UpdateStoreNames storeNames_;
    int requestTimeoutMs_;
};
