/*
 * Runs an update check from the first request to the text the user sees. startCheck stores what is
 * being asked and calls sendRequest, which creates a VynSOAPRequest and shows the moving bar; the
 * request's signal brings the result to updateLabel, which picks the text and decides whether a
 * hidden dialog appears or is deleted. The pending request is shared through request_, and at most
 * one is connected at a time. A click on the proxy box enters sendRequest again, so the product
 * data must have been stored by startCheck before.
 */
#include "UpdateDialog.h"

#include "FrameworkPanelLook.h"
#include "FrameworkScopeStore.h"
#include "ProxyDialog.h"
#include "VynSOAPRequest.h"
#include "XMLController.h"
#include "kRYNFramework.h"

#include <QDesktopServices>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

namespace {

// The access key the update service expects from this product.
const char kAccessKey[] = "qwpr**519x62!!**?ht--mz48";

// The vendor comes from the style element and not from XMLController::vendor(), whose fallback
// name would lead to a different organisation and so to a different store.
UpdateStoreNames storeNamesOf(const kRYNFramework* framework) {
    if (framework)
        return {framework->findStyleElement(QStringLiteral("vendor")),
                framework->findStyleElement(QStringLiteral("prefdomain")), framework->product()};
    const XMLController style;
    return {style.findElement(QStringLiteral("vendor")),
            style.findElement(QStringLiteral("prefdomain")), style.product()};
}

// Without a framework the value reads as empty, just like a key that holds no text.
QString productScopeValue(kRYNFramework* framework, const char* key) {
    return framework ? framework->getPrefsValue(QLatin1String(key), false) : QString();
}

} // namespace

bool UpdateDialog::isNewer(const QString& installed, const QString& latest) {
    if (latest.isEmpty() || !latest.front().isDigit())
        return false;
    // A plain comparison ranks 2.1 below 2.1.0 and would offer the same release as an update;
    // normalized() drops trailing zeros, so both become 2.1.
    return QVersionNumber::compare(QVersionNumber::fromString(installed).normalized(),
                                   QVersionNumber::fromString(latest).normalized()) < 0;
}

QUrl UpdateDialog::downloadLink(const QUrl& service, const QString& fileName) {
    // "." and ".." name the folder or the one above it, not a file in it.
    const bool aFile = fileName != QLatin1String(".") && fileName != QLatin1String("..");
    QUrl link = service;
    // Percent-encoding turns a slash in the name into %2F, which keeps it one segment: "a b/c.zip"
    // gives "/files/a%20b%2Fc.zip". TolerantMode accepts these sequences as they are, where
    // DecodedMode would encode their percent signs again.
    link.setPath(QStringLiteral("/files/") +
                     (aFile ? QString::fromLatin1(QUrl::toPercentEncoding(fileName)) : QString()),
                 QUrl::TolerantMode);
    link.setUserInfo(QString());
    // A null string removes the query with its question mark; an empty but non-null one would
    // leave a bare "?" at the end.
    link.setQuery(QString());
    link.setFragment(QString());
    return link;
}

UpdateDialog::UpdateDialog(QWidget* parent, kRYNFramework* framework, int requestTimeoutMs)
    : QDialog(parent),
      progressTimer_(new QTimer(this)),
      framework_(framework),
      storeNames_(storeNamesOf(framework)),
      requestTimeoutMs_(requestTimeoutMs) {
    setupUi(this);
    applyFrameworkPanelLook(*this, *back);
    label->hide();
    label->setTextFormat(Qt::RichText);
    for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(checkBox),
                            static_cast<QWidget*>(checkBox_2)}) {
        QFont font = widget->font();
        font.setPixelSize(13);
        widget->setFont(font);
    }
    // Without a framework frameworkStore_ stays null, which proxyClicked tests before it touches
    // the store.
    if (framework_) {
        frameworkStore_ = openFrameworkScopeStore(storeNames_.vendor, storeNames_.prefDomain);
        checkBox->setChecked(productScopeValue(framework_, "checkUpdate") == QLatin1String("1"));
        checkBox_2->setChecked(frameworkStore_->value(QStringLiteral("puseproxy")).toBool());
    }
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);
    connect(label, &QLabel::linkActivated, this, &UpdateDialog::linkClicked);
    connect(progressTimer_, &QTimer::timeout, this, &UpdateDialog::processTimer);
    // The boxes are connected by clicked, which setChecked does not emit. Loading a stored value
    // into a box therefore neither writes it back nor starts another request.
    connect(checkBox, &QCheckBox::clicked, this, &UpdateDialog::autoCheckClicked);
    connect(checkBox_2, &QCheckBox::clicked, this, &UpdateDialog::proxyClicked);
    progressTimer_->start(500);
}

// The request has no parent, so it is deleted here. Disconnecting first keeps a late signal from
// reaching a dialog that is being destroyed.
UpdateDialog::~UpdateDialog() {
    if (request_) {
        request_->disconnect(this);
        delete request_;
    }
}

void UpdateDialog::startCheck(const QString& vendor, const QString& product,
                              const QString& installedVersion, const QString& /*vendorId*/,
                              const QString& productId, bool manual) {
    if (!manual) {
        // Without a service there is nobody to ask: an automatic check does nothing.
        const QString enabled = productScopeValue(framework_, "checkUpdate");
        // An unset switch counts as off. Without a framework there is no switch to read and the
        // request goes out, but updateLabel then finds no "1" and leaves the dialog hidden.
        const bool switchedOff = framework_ && (enabled.isEmpty() || enabled == QLatin1String("0"));
        if (switchedOff || VynSOAPRequest::serviceAddress(storeNames_).isEmpty()) {
            // Deletion waits for the event loop, so the caller's pointer is still valid when
            // startCheck returns.
            deleteLater();
            return;
        }
    }
    vendor_ = vendor;
    product_ = product;
    installedVersion_ = installedVersion;
    productId_ = productId;
    manual_ = manual;
    // The answer arrives through the event loop, so sending before exec() loses nothing: exec()
    // runs the loop that delivers it.
    sendRequest();
    if (manual_) {
        // With this attribute exec() deletes the dialog before it returns, so no member may be
        // used after that call.
        setAttribute(Qt::WA_DeleteOnClose);
        exec();
    }
}

void UpdateDialog::sendRequest() {
    dropRequest();
    label->hide();
    progressLabel->show();
    progressBar->show();
    progressTimer_->start(500);
    // A request object reports only once and reads the proxy settings when it is constructed, so
    // each check needs a new one.
    request_ = new VynSOAPRequest(storeNames_, requestTimeoutMs_);
    connect(request_, &VynSOAPRequest::finishedVersionRequest, this, &UpdateDialog::updateLabel);
    request_->versionRequest(QLatin1String(kAccessKey), productId_);
}

// Deleting the request also clears the QPointer, so request_ is null afterwards.
void UpdateDialog::dropRequest() {
    if (!request_)
        return;
    // An earlier answer must not overwrite the one asked for now.
    request_->disconnect(this);
    request_->abort();
    delete request_;
}

// The bar shows activity, not real progress: at 5 per tick of 500 ms it reaches 100 after 20
// ticks, or 10 seconds, and the next tick sets it back to 0.
void UpdateDialog::processTimer() {
    progress_ += 5;
    if (progress_ > 100)
        progress_ = 0;
    progressBar->setValue(progress_);
}

void UpdateDialog::updateLabel(int code) {
    // Taking the request out of request_ first means that neither dropRequest nor the destructor
    // can delete it a second time. The local pointer stays readable below because deleteLater acts
    // only once control is back in the event loop.
    VynSOAPRequest* finished = request_;
    request_ = nullptr;
    if (finished)
        finished->deleteLater();  // it is still emitting
    progressTimer_->stop();
    progressBar->hide();
    progressLabel->hide();
    label->show();

    bool reveal = manual_;
    if (code == VynSOAPRequest::ReplyRead && finished &&
        isNewer(installedVersion_, finished->latestVersion())) {
        const QUrl link = downloadLink(finished->serviceUrl(), finished->fileName());
        // One arg() call with all five texts replaces the markers in a single pass, so a "%4"
        // inside a product name is not taken for a marker. The texts are escaped because the label
        // renders rich text.
        label->setText(
            tr("A newer version of %1 %2<br>is available:<br>Installed version: %3<br><b>Latest "
               "version: %5<br><a href=\"%4\">Download version %5 now&hellip;</a>")
                .arg(vendor_.toHtmlEscaped(), product_.toHtmlEscaped(),
                     installedVersion_.toHtmlEscaped(),
                     link.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                     finished->latestVersion().toHtmlEscaped()));
        reveal = reveal || productScopeValue(framework_, "checkUpdate") == QLatin1String("1");
    } else if (code == VynSOAPRequest::ReplyRead) {
        label->setText(tr("%1 %2 is up-to-date.")
                           .arg(vendor_.toHtmlEscaped(), product_.toHtmlEscaped()));
    } else if (code == VynSOAPRequest::NoService) {
        label->setText(tr("No update service is configured."));
    } else if (code == VynSOAPRequest::NoProductData) {
        label->setText(tr("rErrParse"));
    } else if (code == VynSOAPRequest::TimedOut) {
        label->setText(tr("rTimeout"));
    } else {
        label->setText(tr("rErrUnknown"));
    }
    // A dialog already on screen stays there whatever the result, as after a click on the proxy
    // box in a dialog that an automatic check has shown.
    if (manual_ || isVisible())
        return;
    if (reveal) {
        setAttribute(Qt::WA_DeleteOnClose);
        // show() returns at once, unlike exec(), so the request's signal can finish while the
        // dialog still blocks the other windows.
        setWindowModality(Qt::ApplicationModal);
        QDialog::show();
    } else {
        deleteLater();
    }
}

void UpdateDialog::linkClicked(const QString& link) {
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
    close();
}

void UpdateDialog::autoCheckClicked() {
    // The texts "1" and "0" are what the constructor, startCheck and updateLabel compare with; the
    // last argument false selects the product scope.
    if (framework_)
        framework_->setPrefsValue(QStringLiteral("checkUpdate"),
                                  checkBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                                  false);
}

void UpdateDialog::proxyClicked() {
    if (frameworkStore_) {
        frameworkStore_->setValue(QStringLiteral("puseproxy"), checkBox_2->isChecked());
        syncFrameworkScopeStore(*frameworkStore_);
        if (checkBox_2->isChecked()) {
            ProxyDialog proxy(this, frameworkStore_.get());
            proxy.exec();
        }
        // The proxy dialog works on the same store, so the box is read again to follow any change
        // made there.
        checkBox_2->setChecked(frameworkStore_->value(QStringLiteral("puseproxy")).toBool());
    } else {
        // Without a store the choice cannot be kept, so the tick is taken back.
        checkBox_2->setChecked(false);
    }
    sendRequest();
}
