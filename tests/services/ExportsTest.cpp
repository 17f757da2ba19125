/*
 * Runs the exported services by three routes: the function table, the kRYNClient functions and the
 * ApplicationServices object. The table test holds on to returned C strings while other exports
 * run, then reads them again. The services that open panels block in a modal event loop, so a
 * ModalSweeper or a queued inspectNextModal has to be in place before such a call, or the test
 * would hang. The exports work on one process-wide client and framework, apart from the clients a
 * test builds on its temporary folder.
 */
#include "ApplicationServices.h"
#include "BrandingFixture.h"
#include "ModalCloser.h"
#include "kRYNApiTable.h"
#include "kRYNClient.h"
#include "kRYNFramework.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using ExportsTest = BrandingFixture;

// Closes every modal panel that opens while it lives.
class ModalSweeper {
public:
    // The modal panel's own event loop delivers these timeouts, which is how the sweeper acts
    // while the test is blocked in a call. The timer is a member, so the connection ends with the
    // sweeper.
    ModalSweeper() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

// Every service through the table, with null arguments: empty texts, never a null pointer, and
// a text that stays readable while the other services run.
TEST_F(ExportsTest, ServicesTakeNullArgumentsAndKeepTheirTexts) {
    const kRYNApiTable& api = kRYNApiTable::exports();
    ASSERT_NE(kRYNFramework::instance(), nullptr);
    const char* element = api.findStyleElement(nullptr);
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element, "");
    const char* custom = api.findCustomElement(nullptr, nullptr);
    ASSERT_NE(custom, nullptr);
    EXPECT_STREQ(custom, "");
    const char* never = api.getPrefsValue("neverStoredKey", false);
    ASSERT_NE(never, nullptr);
    EXPECT_STREQ(never, "");
    EXPECT_STREQ(api.getPrefsValue(nullptr, true), "");
    api.setPrefsValue(nullptr, nullptr, true);
    api.setPrefsValue("exportsProbe", "a value", true);
    // This is the last getPrefsValue call of the test, since another one would end the life of
    // this text.
    const char* value = api.getPrefsValue("exportsProbe", true);
    EXPECT_STREQ(value, "a value");

    const char* folder = api.getAppContentPath();
    // The copy gives a reference for the later check that the text behind the pointer is
    // unchanged.
    const std::string folderCopy = folder;
    EXPECT_EQ(folderCopy, QCoreApplication::applicationDirPath().toStdString());
    const char* prefs = api.getPrefsPath();
    EXPECT_STRNE(prefs, "");
    {
        ModalSweeper sweeper;
        api.aboutPanel(nullptr);
        api.showSupport(nullptr);
        api.searchUpdate();
    }
    api.showHelp();
    api.splashPanel();
    api.findStyleElement("product");
    api.findCustomElement("none.xml", "x");
    // Each text still belongs to its export until that export's next call.
    EXPECT_STREQ(value, "a value");
    EXPECT_EQ(std::string(folder), folderCopy);
    // strlen counts bytes, so the path is measured as UTF-8; a QString length would differ for a
    // path with non-ASCII letters.
    EXPECT_EQ(std::strlen(prefs), kRYNFramework::instance()->getPrefsPath().toUtf8().size());
}

TEST_F(ExportsTest, ClientWithoutBrandingFileSaysSoOnceAndWorksOn) {
    testing::internal::CaptureStderr();
    const kRYNClient client(folder(), folder() + "/data");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(client.isBrandingLoaded());
    // One line break means one diagnostic for the whole construction.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
    EXPECT_NE(written.find("Failed to open file"), std::string::npos) << written;

    write("Resources/style.xml", style("<product>P</product>"));
    const kRYNClient branded(folder(), folder() + "/data");
    EXPECT_TRUE(branded.isBrandingLoaded());
    EXPECT_STREQ(branded.branding().RootElement()->Value(), "applicationstyle");

    ModalSweeper sweeper;
    kRYNClient_aboutPanel(nullptr);
    kRYNClient_showSupport("2.0.0");
    kRYNClient_showHelp();
    kRYNClient_searchUpdate();
    ASSERT_NE(kRYNClient::instance(), nullptr);
    // The exports' client has the test program's own folder, not the temporary one given to the
    // two local clients.
    EXPECT_EQ(kRYNClient::instance()->programFolder(), QCoreApplication::applicationDirPath());
}

// The application object's menu actions reach the panels through these services.
TEST_F(ExportsTest, MenuServicesOpenTheirPanels) {
    ApplicationServices services;
    QStringList opened;
    const auto record = [&](QWidget* modal) {
        opened << (modal ? modal->metaObject()->className() : "none");
    };
    // Queued before the call, because showAbout returns after its panel is closed.
    inspectNextModal(record);
    services.showAbout("2.0.0");
    EXPECT_EQ(kRYNFramework::instance()->profilerVersion(), "2.0.0");
    inspectNextModal(record);
    services.showSupport("2.1.0");
    EXPECT_EQ(kRYNFramework::instance()->profilerVersion(), "2.1.0");
    inspectNextModal(record);
    services.showPreferences();
    inspectNextModal(record);
    services.searchUpdate();
    // The class names also prove the order, and a call that opened no panel would have left "none"
    // here.
    EXPECT_EQ(opened, QStringList({"AboutDialog", "SupportDialog", "zv_PreferencesDialog",
                                   "UpdateDialog"}));
    services.showHelp();
}

} // namespace
