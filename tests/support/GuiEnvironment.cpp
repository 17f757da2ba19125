#include <gtest/gtest.h>

#include <QGuiApplication>

// Painting with a QGuiApplication present loads the font configuration, whose caches fontconfig
// keeps to the end of the process; that is its affair, not a fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

// Pixmaps, even null ones, need a QGuiApplication. One is made for the whole test program and
// kept to its end: the offscreen platform leaks its screen when the application is destroyed.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!application)
            application = new QGuiApplication(argc, argv);
    }

private:
    static inline int argc = 1;
    static inline char name[] = "velmor_tests";
    static inline char* argv[] = {name, nullptr};
    static inline QGuiApplication* application = nullptr;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
