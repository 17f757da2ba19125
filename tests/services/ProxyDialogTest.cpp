/*
 * Operates the proxy dialog as a user would and then reads the settings store, and for the rights
 * and the password also the file behind it. Each test opens a store under fresh names, so nothing
 * stored by one is seen by another. Tests that need an earlier proxy write it before they
 * construct the dialog, which fills its fields from the store. The last two leave the dialog out
 * and check that syncing the store gives its file owner-only rights.
 */
#include "FrameworkScopeStore.h"
#include "ProxyDialog.h"
#include "ProxyPassword.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

namespace {

using updatetest::password;

// Shares one store between the test and the dialog, which gets a bare pointer to it. The fixture
// keeps the ownership, so the store outlives the dialogs local to a test.
class ProxyDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        const UpdateStoreNames names = updatetest::freshNames();
        store_ = openFrameworkScopeStore(names.vendor, names.prefDomain);
    }

    // A proxy stored earlier, with login.
    void storeOldProxy() {
        // The password goes in scrambled, the form in which the dialog expects to read it.
        store_->setValue("puseproxy", true);
        store_->setValue("phost", "old.proxy");
        store_->setValue("pport", "8080");
        store_->setValue("ptype", "HTTP");
        store_->setValue("plogin", true);
        store_->setValue("puser", "old-user");
        store_->setValue("ppassword", scrambleProxyPassword(password()));
        // Writes the values to the file as well. A failed ASSERT leaves just this helper, not the
        // test that called it.
        ASSERT_TRUE(syncFrameworkScopeStore(*store_));
    }

    // Replaces the text of a field as the user would type it.
    static void type(ProxyDialog& dialog, const char* field, const QString& text) {
        auto* edit = dialog.findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr) << field;
        // Selecting and deleting comes before the typing, so that an empty text really empties the
        // field; keyClicks() with "" would send nothing.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    static void press(ProxyDialog& dialog, QDialogButtonBox::StandardButton which) {
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(which)->click();
    }

    // A key that is absent reads as an empty string, the same as a stored empty one.
    QString stored(const char* key) const { return store_->value(key).toString(); }

    std::unique_ptr<QSettings> store_;
};

// An incomplete proxy is not stored in part. Only the switch goes to false, while host, port and
// type keep the values of the earlier proxy.
TEST_F(ProxyDialogTest, StoresWhatIsTypedAndSwitchesAnIncompleteProxyOff) {
    const struct Case {
        const char* name;
        const char* host;
        const char* port;
        bool socks;
        QDialogButtonBox::StandardButton button;
        // What the switch reads afterwards. The valid ports include 65535; 0 and 70000 count as
        // incomplete, just like an empty field.
        bool useProxy;
        const char* storedHost;
        const char* storedPort;
        const char* storedType;
    } cases[] = {
        {"complete", "proxy.example", "3128", false, QDialogButtonBox::Ok, true, "proxy.example",
         "3128", "HTTP"},
        {"socks", "10.0.0.2", "1080", true, QDialogButtonBox::Ok, true, "10.0.0.2", "1080",
         "SOCKS5"},
        {"highest port", "proxy.example", "65535", false, QDialogButtonBox::Ok, true,
         "proxy.example", "65535", "HTTP"},
        {"no port", "proxy.example", "", false, QDialogButtonBox::Ok, false, "old.proxy", "8080",
         "HTTP"},
        {"no host", "", "3128", false, QDialogButtonBox::Ok, false, "old.proxy", "8080", "HTTP"},
        {"port 0", "proxy.example", "0", false, QDialogButtonBox::Ok, false, "old.proxy", "8080",
         "HTTP"},
        {"port 70000", "proxy.example", "70000", false, QDialogButtonBox::Ok, false, "old.proxy",
         "8080", "HTTP"},
        {"cancel", "proxy.example", "3128", true, QDialogButtonBox::Cancel, false, "old.proxy",
         "8080", "HTTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the earlier proxy again, since the case before has changed the switch and perhaps
        // the other values.
        storeOldProxy();
        ProxyDialog dialog(nullptr, store_.get());
        dialog.show();
        type(dialog, "lineEditHost", c.host);
        type(dialog, "lineEditPort", c.port);
        // The field itself takes "0" and "70000" as typed. Their refusal is therefore the work of
        // OK, not of the input field.
        EXPECT_EQ(dialog.findChild<QLineEdit*>("lineEditPort")->text(), QString(c.port));
        // Entry 1 is stored as "SOCKS5", entry 0 as "HTTP". The cancel case picks entry 1 and
        // still expects "HTTP", so the choice must not be stored before OK.
        dialog.findChild<QComboBox*>("comboBoxType")->setCurrentIndex(c.socks ? 1 : 0);
        press(dialog, c.button);
        // The dialog closes in all the cases, also when OK finds the proxy incomplete.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(store_->value("puseproxy").toBool(), c.useProxy);
        EXPECT_EQ(stored("phost"), c.storedHost);
        EXPECT_EQ(stored("pport"), c.storedPort);
        EXPECT_EQ(stored("ptype"), c.storedType);
    }
}

TEST_F(ProxyDialogTest, EscapeSwitchesTheProxyOffLikeCancel) {
    storeOldProxy();
    ProxyDialog dialog(nullptr, store_.get());
    dialog.show();
    // The key goes to the dialog itself and reaches it without any button being pressed.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(store_->value("puseproxy").toBool());
}

// Switching the login off disables the two fields but does not wipe them, neither in the store nor
// in the next dialog.
TEST_F(ProxyDialogTest, LoginIsKeptWhenNotNeededAndShownAgain) {
    storeOldProxy();
    {
        ProxyDialog dialog(nullptr, store_.get());
        auto* login = dialog.findChild<QCheckBox*>("checkBoxNeedLogin");
        auto* user = dialog.findChild<QLineEdit*>("lineEditUser");
        auto* field = dialog.findChild<QLineEdit*>("lineEditPassword");
        EXPECT_TRUE(login->isChecked());
        EXPECT_EQ(user->text(), "old-user");
        // Compared inside EXPECT_TRUE, which prints the expression when it fails; EXPECT_EQ would
        // print the password.
        EXPECT_TRUE(field->text() == password());
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        dialog.show();
        // The stored login is on, so this one click switches it off.
        QTest::mouseClick(login, Qt::LeftButton);
        EXPECT_FALSE(user->isEnabled());
        EXPECT_FALSE(field->isEnabled());
        type(dialog, "lineEditHost", "new.proxy");
        press(dialog, QDialogButtonBox::Ok);
    }
    EXPECT_TRUE(store_->value("puseproxy").toBool());
    EXPECT_EQ(stored("phost"), "new.proxy");
    EXPECT_FALSE(store_->value("plogin").toBool());
    EXPECT_EQ(stored("puser"), "old-user");

    // A second dialog on the same store shows what was really stored, not what the first one still
    // had in its widgets.
    ProxyDialog again(nullptr, store_.get());
    EXPECT_FALSE(again.findChild<QCheckBox*>("checkBoxNeedLogin")->isChecked());
    EXPECT_FALSE(again.findChild<QLineEdit*>("lineEditUser")->isEnabled());
    EXPECT_EQ(again.findChild<QLineEdit*>("lineEditUser")->text(), "old-user");
    EXPECT_TRUE(again.findChild<QLineEdit*>("lineEditPassword")->text() == password());
}

TEST_F(ProxyDialogTest, TheStoreFileIsPrivateAndHoldsNoClearPassword) {
    const QString path = store_->fileName();
    // The file is there before the test stores anything, so the rights checked below are those of
    // a file that was written again.
    ASSERT_TRUE(QFile::exists(path));
    {
        ProxyDialog dialog(nullptr, store_.get());
        dialog.show();
        type(dialog, "lineEditHost", "proxy.example");
        type(dialog, "lineEditPort", "3128");
        // This store holds no login yet, so the click switches it on. That has to come before the
        // typing, as disabled fields take no keys.
        QTest::mouseClick(dialog.findChild<QCheckBox*>("checkBoxNeedLogin"), Qt::LeftButton);
        type(dialog, "lineEditUser", "u");
        type(dialog, "lineEditPassword", password());
        press(dialog, QDialogButtonBox::Ok);
    }
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits of st_mode and leaves the rights: 0600 is read and write
    // for the owner and nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the raw bytes instead of asking QSettings, since the question is what another reader
    // of the file would find.
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains(scrambleProxyPassword(password())));
    EXPECT_FALSE(bytes.contains(password().toUtf8()));
    EXPECT_TRUE(bytes.contains("puser=u"));
}

// Qt would create a new store file 0644 under the usual umask; written through the store's
// sync it is private from the start.
TEST_F(ProxyDialogTest, ANewFileIsPrivateFromTheStart) {
    // Uses names of its own, because the file of the fixture's store exists already. The plain
    // QSettings also goes around openFrameworkScopeStore(), which leaves the rights to the sync
    // alone.
    const UpdateStoreNames names = updatetest::freshNames();
    QSettings plain(QSettings::NativeFormat, QSettings::UserScope, names.organisation(),
                    "kRYNFramework");
    ASSERT_FALSE(QFile::exists(plain.fileName()));
    // The value stays in memory until the sync, which then has to create the file.
    plain.setValue("ppassword", scrambleProxyPassword(password()));
    EXPECT_TRUE(syncFrameworkScopeStore(plain));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(plain.fileName()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A file that something made readable by others is made private again on the next write.
TEST_F(ProxyDialogTest, AWidenedModeIsPutBack) {
    const QByteArray path = QFile::encodeName(store_->fileName());
    ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    // QSettings writes the file only when something has changed, so a value is set to make the
    // sync write.
    store_->setValue("puseproxy", false);
    EXPECT_TRUE(syncFrameworkScopeStore(*store_));
    struct stat status {};
    ASSERT_EQ(::stat(path.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

} // namespace
