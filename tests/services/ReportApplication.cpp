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

// One QApplication for the whole program, as the program itself has, named like it; it is kept
// to the end, since the offscreen platform leaks its screen when the application goes. Settings
// and temporary files go to a private home folder.
class ReportApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        home_ = std::make_unique<PrivateHome>();
        QCoreApplication::setOrganizationName("Tolvenaris");
        QCoreApplication::setApplicationName("Velmorix");
        if (!application)
            application = new QApplication(argc, argv);
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<PrivateHome> home_;
    static inline int argc = 1;
    static inline char name[] = "velmor_services_tests";
    static inline char* argv[] = {name, nullptr};
    static inline QApplication* application = nullptr;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ReportApplication);

} // namespace
