#include "PrivateHome.h"

#include "kRYN_XmlSettings.h"
#include "zv_Application.h"

#include <gtest/gtest.h>

#include <memory>

// WebKit (the report), the offscreen platform and fontconfig keep what they made at first use to the end of the
// process; that is their affair, not a fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5WebKit.so\nleak:libqoffscreen.so\nleak:libfontconfig.so\nleak:libQt5Quick.so\n";
}

namespace {

// The program's own application object for the whole run, over a private home folder; QML
// draws with the software backend, as no OpenGL context exists offscreen. As main() does, the
// run destroys it before the program ends: Qt's plugins (the translator of QtQuick Controls)
// tear down at exit and would call into an application left behind.
class UiApplication : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        home_ = std::make_unique<PrivateHome>();
        kRYN_xmlSettingsFormat();
        application_ = std::make_unique<zv_Application>(argc, argv);
    }
    void TearDown() override {
        application_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<PrivateHome> home_;
    std::unique_ptr<zv_Application> application_;
    static inline int argc = 1;
    static inline char name[] = "velmor_ui_tests";
    static inline char* argv[] = {name, nullptr};
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new UiApplication);

} // namespace
