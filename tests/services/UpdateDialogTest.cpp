#include "UpdateDialog.h"
#include "BrandingFixture.h"
#include "EventWait.h"
#include "FrameworkScopeStore.h"
#include "ProxyDialog.h"
#include "SoapStub.h"
#include "UpdateTestSupport.h"
#include "UrlRecorder.h"
#include "kRYNFramework.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

using updatetest::kServicePath;

// What the dialog shows once its result is in.
struct Shown {
    bool seen = false;
    QString text;        // the label as plain text
    QStringList links;   // the label's link targets
    bool progressHidden = false;
};

Shown readDialog(QWidget* dialog) {
    Shown shown;
    const auto* label = dialog->findChild<QLabel*>("label");
    shown.seen = label->isVisible();
    QTextDocument document;
    document.setHtml(label->text());
    shown.text = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().charFormat().isAnchor())
                shown.links << fragment.fragment().charFormat().anchorHref();
    shown.links.removeDuplicates();
    shown.progressHidden = !dialog->findChild<QProgressBar*>("progressBar")->isVisible() &&
                           !dialog->findChild<QLabel*>("progressLabel")->isVisible();
    return shown;
}

// Calls `step` with the active modal widget every 10 ms until it returns true; a modal that
// never gets there is closed at the event-wait limit, so that a fault fails instead of hanging.
class ModalWatch {
public:
    explicit ModalWatch(std::function<bool(QWidget*)> step) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this, step] {
            QWidget* modal = QApplication::activeModalWidget();
            const bool hung = clock_.elapsed() > kEventWaitLimitMs;
            if ((modal && step(modal)) || hung) {
                timer_.stop();
                if (hung && modal)
                    modal->close();
            }
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
};

QList<UpdateDialog*> updateDialogs() {
    QList<UpdateDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<UpdateDialog*>(widget))
            found << dialog;
    return found;
}

class UpdateDialogTest : public BrandingFixture {
protected:
    void SetUp() override {
        domain_ = QString::fromStdString(uniqueDomain());
        write("Resources/style.xml",
              style("<product>Velmorix</product><vendor>Tolvenaris</vendor><prefdomain>" +
                    domain_.toStdString() +
                    "</prefdomain><pkgversion>2.0.0</pkgversion><productid>VMX-200</productid>"));
        framework_ = std::make_unique<kRYNFramework>(folder(), "en_US");
    }
    void TearDown() override {
        // Nothing may be left behind: every dialog has deleted itself.
        EXPECT_TRUE(waitForEvent([] { return updateDialogs().isEmpty(); }));
    }

    UpdateStoreNames names() const { return {"Tolvenaris", domain_, "Velmorix"}; }

    // A check asked for by the user, with a request time-out of `timeoutMs`; returns what the
    // dialog showed before it was closed.
    Shown manualCheck(const QString& installed, int timeoutMs) {
        Shown shown;
        ModalWatch watch([&shown](QWidget* modal) {
            if (!modal->findChild<QLabel*>("label")->isVisible())
                return false;
            shown = readDialog(modal);
            modal->close();
            return true;
        });
        auto* dialog = new UpdateDialog(nullptr, framework_.get(), timeoutMs);
        dialog->startCheck("Tolvenaris", "Velmorix", installed, "", "VMX-200", true);
        return shown;
    }

    QString domain_;
    std::unique_ptr<kRYNFramework> framework_;
};

QString translated(const char* key) {
    return QCoreApplication::translate("UpdateDialog", key);
}

// One table from the service's answer to what the user reads: versions compare as numbers,
// errors show their message, and nothing in the answer becomes markup or moves the link.
TEST_F(UpdateDialogTest, ShowsTheAnswerOfTheService) {
    const QString upToDate = "Tolvenaris Velmorix is up-to-date.";
    const struct Case {
        const char* name;
        QByteArray answer;
        const char* installed;
        QString text;        // shown in full, or for a newer version the latest version line
        QString fileName;    // the link's file for a newer version
    } cases[] = {
        {"newer", SoapStub::productData("2.1.0", "Velmorix-2.1.0.tar.gz"), "2.0.0",
         "Latest version: 2.1.0", "Velmorix-2.1.0.tar.gz"},
        {"equal", SoapStub::productData("2.0.0", "v.tar.gz"), "2.0.0", upToDate, ""},
        {"a word after the number", SoapStub::productData("2.1.0 beta", "b.tar.gz"), "2.0.0",
         "Latest version: 2.1.0", "b.tar.gz"},
        {"a leading blank", SoapStub::productData(" 2.1.0", "c.tar.gz"), "2.0.0", upToDate, ""},
        {"1.10 after 1.9", SoapStub::productData("1.10", "d.tar.gz"), "1.9",
         "Latest version: 1.10", "d.tar.gz"},
        {"2.1 is 2.1.0", SoapStub::productData("2.1", "e.tar.gz"), "2.1.0", upToDate, ""},
        {"older", SoapStub::productData("1.9", "f.tar.gz"), "2.0.0", upToDate, ""},
        {"no version", SoapStub::productData(QString(), "g.tar.gz"), "2.0.0", upToDate, ""},
        {"markup in the file name", SoapStub::productData("2.1.0", "a\"><b>x"), "2.0.0",
         "Latest version: 2.1.0", "a\"><b>x"},
        {"markup in the version", SoapStub::productData("3.0<b>x</b>", "h.tar.gz"), "2.0.0",
         "Latest version: 3.0<b>x</b>", "h.tar.gz"},
        {"html page", SoapStub::http(200, "OK", "text/html", "<html><body>Down</body></html>"),
         "2.0.0", translated("rErrParse"), ""},
        {"server error", SoapStub::http(500, "Internal Server Error", "text/xml", "<fault/>"),
         "2.0.0", translated("rErrUnknown"), ""},
        {"silence", QByteArray(), "2.0.0", translated("rTimeout"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoapStub stub({c.answer});
        updatetest::setServiceUrl(names(), stub.url(kServicePath).toString());
        // A request that is answered must never time out, however busy the machine.
        const Shown shown = manualCheck(c.installed, c.answer.isEmpty() ? 300 : kEventWaitLimitMs);
        ASSERT_TRUE(shown.seen);
        EXPECT_TRUE(shown.progressHidden);
        EXPECT_EQ(stub.received().size(), 1);
        if (c.fileName.isEmpty()) {
            EXPECT_EQ(shown.text, c.text);
            EXPECT_TRUE(shown.links.isEmpty());
            continue;
        }
        EXPECT_TRUE(shown.text.contains(c.text)) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(QStringLiteral("Installed version: ") + c.installed));
        EXPECT_TRUE(shown.text.contains("A newer version of Tolvenaris Velmorix"));
        ASSERT_EQ(shown.links.size(), 1);
        const QUrl link(shown.links.first(), QUrl::StrictMode);
        EXPECT_EQ(link.scheme(), "http");
        EXPECT_EQ(link.host(), "127.0.0.1");
        EXPECT_EQ(link.port(), stub.port());
        EXPECT_EQ(link.path(QUrl::FullyDecoded), "/files/" + c.fileName);
        EXPECT_FALSE(link.hasQuery());
        EXPECT_FALSE(link.hasFragment());
    }
}

TEST_F(UpdateDialogTest, AnAutomaticCheckSpeaksOnlyOfNews) {
    const struct Case {
        const char* name;
        const char* checkUpdate;  // null: never stored
        QByteArray answer;
        bool asks;
    } cases[] = {
        {"never stored", nullptr, SoapStub::productData("2.1.0", "n.tar.gz"), false},
        {"switched off", "0", SoapStub::productData("2.1.0", "n.tar.gz"), false},
        {"up-to-date", "1", SoapStub::productData("2.0.0", "n.tar.gz"), true},
        {"failing", "1", SoapStub::http(500, "Internal Server Error", "text/plain", ""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoapStub stub({c.answer});
        updatetest::setServiceUrl(names(), stub.url(kServicePath).toString());
        if (c.checkUpdate)
            framework_->setPrefsValue("checkUpdate", c.checkUpdate, false);
        framework_->searchUpdate(nullptr, false);
        // The check decides at once whether it asks: a request is pending or none ever is.
        const QList<UpdateDialog*> dialogs = updateDialogs();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.first()->pendingRequest() != nullptr, c.asks);
        if (c.asks) {
            EXPECT_TRUE(waitForEvent([&stub] { return stub.received().size() == 1; }));
        }
        EXPECT_EQ(stub.connections(), c.asks ? 1 : 0);
        EXPECT_TRUE(waitForEvent([] { return updateDialogs().isEmpty(); }));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(UpdateDialogTest, AnAutomaticCheckShowsANewerVersionWithItsLink) {
    SoapStub stub({SoapStub::productData("2.1.0", "Velmorix-2.1.0.tar.gz")});
    updatetest::setServiceUrl(names(), stub.url(kServicePath).toString());
    framework_->setPrefsValue("checkUpdate", "1", false);
    UrlRecorder opened("http");

    framework_->searchUpdate(nullptr, false);
    ASSERT_TRUE(waitForEvent([] { return QApplication::activeModalWidget() != nullptr; }));
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(qobject_cast<UpdateDialog*>(modal), nullptr);
    EXPECT_TRUE(modal->windowFlags().testFlag(Qt::Tool));
    const Shown shown = readDialog(modal);
    EXPECT_TRUE(shown.text.contains("Latest version: 2.1.0"));
    ASSERT_EQ(shown.links.size(), 1);
    ASSERT_EQ(stub.received().size(), 1);
    EXPECT_EQ(stub.received().first().body.count("<proId>VMX-200</proId>"), 1);

    emit modal->findChild<QLabel*>("label")->linkActivated(shown.links.first());
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), stub.url("/files/Velmorix-2.1.0.tar.gz"));
    EXPECT_TRUE(waitForEvent([] { return updateDialogs().isEmpty(); }));
}

// Whatever file name the answer gives, the link names one file under "/files/" of the service.
TEST(UpdateDialogLink, StaysOneFileUnderTheServicesFiles) {
    const QUrl service("https://user:secret@updates.example:8443/service.asmx?wsdl#part");
    const struct {
        QString fileName;
        QString path;
    } cases[] = {
        {"Velmorix-2.1.0.tar.gz", "/files/Velmorix-2.1.0.tar.gz"},
        {"..", "/files/"},
        {".", "/files/"},
        {"../../etc/passwd", "/files/..%2F..%2Fetc%2Fpasswd"},
        {"a?b#c d", "/files/a%3Fb%23c%20d"},
        {"%2e%2e", "/files/%252e%252e"},
        {"", "/files/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const QUrl link = UpdateDialog::downloadLink(service, c.fileName);
        EXPECT_EQ(link.toString(QUrl::FullyEncoded), "https://updates.example:8443" + c.path);
        EXPECT_EQ(link.adjusted(QUrl::NormalizePathSegments), link);
    }
}

TEST_F(UpdateDialogTest, TheAutomaticCheckBoxStoresItsState) {
    framework_->setPrefsValue("checkUpdate", "1", false);
    UpdateDialog dialog(nullptr, framework_.get());
    auto* box = dialog.findChild<QCheckBox*>("checkBox");
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_EQ(framework_->getPrefsValue("checkUpdate", false), "0");
    box->click();
    EXPECT_EQ(framework_->getPrefsValue("checkUpdate", false), "1");
}

// Ticking the proxy box while a request waits, then cancelling the proxy dialog: the box ends
// unticked, the waiting request is dropped and one new request gives the result.
TEST_F(UpdateDialogTest, CancelledProxySettingsUntickTheBoxAndAskAgain) {
    SoapStub stub({QByteArray(), SoapStub::productData("2.0.0", "v.tar.gz")});
    updatetest::setServiceUrl(names(), stub.url(kServicePath).toString());
    const auto store = openFrameworkScopeStore("Tolvenaris", domain_);

    QPointer<VynSOAPRequest> first;
    bool proxyTicked = false;
    bool proxyDialogSeen = false;
    Shown shown;
    bool boxTicked = true;
    ModalWatch watch([&](QWidget* modal) {
        if (auto* proxy = qobject_cast<ProxyDialog*>(modal)) {
            proxyDialogSeen = true;
            EXPECT_TRUE(store->value("puseproxy").toBool());
            proxy->findChild<QDialogButtonBox*>("buttonBox")
                ->button(QDialogButtonBox::Cancel)->click();
            return false;
        }
        auto* dialog = qobject_cast<UpdateDialog*>(modal);
        if (!proxyTicked) {
            proxyTicked = true;
            first = dialog->pendingRequest();
            QTimer::singleShot(0, dialog->findChild<QCheckBox*>("checkBox_2"), &QCheckBox::click);
            return false;
        }
        if (!dialog->findChild<QLabel*>("label")->isVisible())
            return false;
        // The first request is gone, so its answer or time-out can never come.
        EXPECT_TRUE(first.isNull());
        shown = readDialog(dialog);
        boxTicked = dialog->findChild<QCheckBox*>("checkBox_2")->isChecked();
        dialog->close();
        return true;
    });
    auto* dialog = new UpdateDialog(nullptr, framework_.get(), kEventWaitLimitMs);
    dialog->startCheck("Tolvenaris", "Velmorix", "2.0.0", "", "VMX-200", true);

    EXPECT_TRUE(proxyTicked);
    EXPECT_TRUE(proxyDialogSeen);
    EXPECT_FALSE(boxTicked);
    EXPECT_FALSE(store->value("puseproxy").toBool());
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(shown.text, "Tolvenaris Velmorix is up-to-date.");
    EXPECT_EQ(stub.received().size(), 2);
}

// With the project's own branding file the framework, the dialog and the request share one
// framework-scope store.
TEST_F(UpdateDialogTest, FrameworkDialogAndRequestOpenTheSameProxyStore) {
    kRYNFramework project(VELMOR_PROGRAM_FOLDER, "en_US");
    ASSERT_FALSE(project.findStyleElement("vendor").isEmpty());
    project.setPrefsValue("checkUpdate", "1", false);
    const QString frameworkFile = project.prefsStore(true)->fileName();
    EXPECT_TRUE(frameworkFile.endsWith("/kRYNFramework.conf"));

    const UpdateStoreNames projectNames{project.findStyleElement("vendor"),
                                        project.findStyleElement("prefdomain"), project.product()};
    SoapStub stub({SoapStub::productData("0", "v.tar.gz")});
    updatetest::setServiceUrl(projectNames, stub.url(kServicePath).toString());

    QPointer<UpdateDialog> dialog = new UpdateDialog(nullptr, &project);
    EXPECT_EQ(dialog->frameworkStore()->fileName(), frameworkFile);
    dialog->startCheck(project.vendor(), project.product(), "0", "", "", false);
    ASSERT_NE(dialog->pendingRequest(), nullptr);
    EXPECT_EQ(dialog->pendingRequest()->frameworkStoreFile(), frameworkFile);
    // Up-to-date: the check ends and the hidden dialog goes.
    EXPECT_TRUE(waitForEvent([&dialog] { return dialog.isNull(); }));
    updatetest::setServiceUrl(projectNames, QString());
}

// Without a service address the user's check says that no service is configured, and an
// automatic one asks nobody and shows nothing.
TEST_F(UpdateDialogTest, WithoutAServiceTheCheckSaysSo) {
    updatetest::setServiceUrl(names(), QString());
    if (!VynSOAPRequest::serviceAddress(names()).isEmpty())
        GTEST_SKIP() << "this build names a default update service";
    const Shown shown = manualCheck("2.0.0", 4000);
    ASSERT_TRUE(shown.seen);
    EXPECT_TRUE(shown.progressHidden);
    EXPECT_EQ(shown.text, "No update service is configured.");

    framework_->setPrefsValue("checkUpdate", "1", false);
    QPointer<UpdateDialog> automatic = new UpdateDialog(nullptr, framework_.get());
    automatic->startCheck("Tolvenaris", "Velmorix", "2.0.0", "", "VMX-200", false);
    EXPECT_EQ(automatic->pendingRequest(), nullptr);
    EXPECT_FALSE(automatic->isVisible());
    EXPECT_TRUE(waitForEvent([&automatic] { return automatic.isNull(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The project's framework catalogue gives the dialogs' German source texts and the three
// message keys their English wording.
TEST_F(UpdateDialogTest, TheProjectsCatalogueWordsTheDialogsInEnglish) {
    kRYNFramework project(VELMOR_PROGRAM_FOLDER, "en_US");
    ASSERT_EQ(project.language(), "en");
    UpdateDialog update(nullptr, &project);
    EXPECT_EQ(update.windowTitle(), "Check for Updates...");
    EXPECT_EQ(update.findChild<QCheckBox*>("checkBox")->text(), "Check for updates automatically");
    const auto store = openFrameworkScopeStore("Tolvenaris", domain_);
    ProxyDialog proxy(nullptr, store.get());
    EXPECT_EQ(proxy.windowTitle(), "Proxy Server Settings");
    EXPECT_EQ(proxy.findChild<QCheckBox*>("checkBoxNeedLogin")->text(),
              "The proxy server needs a password");
    for (const char* key : {"rErrParse", "rTimeout", "rErrUnknown"})
        EXPECT_TRUE(translated(key).startsWith("The update service")) << key;
}

} // namespace
