#include "PrivateHome.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

// WebKit and the offscreen platform keep objects made at their first use to the end of the
// process, and fontconfig its caches; that is their affair, not a fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5WebKit.so\nleak:libqoffscreen.so\nleak:libfontconfig.so\n";
}

namespace {

// One QApplication for the whole program, as the program itself has, named like it, destroyed
// before the program ends as main() destroys the program's (the offscreen platform's screen it
// leaks then is suppressed above). Settings and temporary files go to a private home folder.
class ReportApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        home_ = std::make_unique<PrivateHome>();
        QCoreApplication::setOrganizationName("Tolvenaris");
        QCoreApplication::setApplicationName("Velmorix");
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        application_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<PrivateHome> home_;
    std::unique_ptr<QApplication> application_;
    static inline int argc = 1;
    static inline char name[] = "velmor_services_tests";
    static inline char* argv[] = {name, nullptr};
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ReportApplication);

} // namespace
