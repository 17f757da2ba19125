#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>

// Painting with a QGuiApplication present loads the font configuration, whose caches fontconfig
// keeps to the end of the process, and the offscreen platform leaks its screen when the
// application goes; that is their affair, not a fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\n";
}

namespace {

// Pixmaps, even null ones, need a QGuiApplication. One is made for the whole test program and,
// as main() does with the program's, destroyed before the program ends: what Qt's plugins tear
// down at exit must find no application left behind.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QGuiApplication> application_;
    static inline int argc = 1;
    static inline char name[] = "velmor_tests";
    static inline char* argv[] = {name, nullptr};
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
