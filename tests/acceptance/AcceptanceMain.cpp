// The acceptance run's program: the X platform as a person's desktop has it, a private home, the
// application object, then every road of the run in the order of its files.
#include "PrivateHome.h"

#include "kRYN_ColorFactories.h"
#include "kRYN_XmlSettings.h"
#include "zv_Application.h"
#include "zv_Settings.h"

#include <gtest/gtest.h>

#include <QDir>

#include <dlfcn.h>

#include <memory>

// WebKit (the report), the X platform, Mesa and fontconfig keep what they made at first use to
// the end of the process; that is their affair, not a fault of the code under test. So does Qt
// Network's configuration manager: its daemon thread, with its wait condition, name and
// connections, may still be winding down when the leak check runs on a busy machine (a leaked
// object of ours would still show as the direct leak that holds these parts).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5WebKit.so\nleak:libqxcb.so\nleak:libQt5XcbQpa.so\nleak:libxcb\n"
           "leak:libX11.so\nleak:libGLX\nleak:libGL.so\nleak:swrast_dri.so\nleak:libgallium\n"
           "leak:libLLVM\nleak:libfontconfig.so\nleak:libQt5Quick.so\nleak:libdbus\n"
           "leak:libQt5DBus.so\n"
           "leak:QNetworkConfigurationManagerPrivate\nleak:QDaemonThread\nleak:QThread::QThread\n"
           "leak:QWaitCondition::QWaitCondition\nleak:QObjectPrivate::addConnection\n"
           "leak:QObject::setObjectName\n";
}

int main(int argc, char** argv) {
    // As the acceptance steps say: X with software OpenGL, no scaling, no desktop's own dialogues.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "QT_SCALE_FACTOR", "QT_QUICK_BACKEND"})
        qunsetenv(name);
    // Mesa unloads its driver when the display closes, before the leak check: kept loaded, its
    // first-use allocations stay attributable to it.
    if (*VELMOR_MESA_DRIVER)
        (void)dlopen(VELMOR_MESA_DRIVER, RTLD_NOW | RTLD_NODELETE);
    PrivateHome home;
    QDir screens(QStringLiteral(VELMOR_ACCEPTANCE_SCREENS));
    screens.removeRecursively();
    screens.mkpath(QStringLiteral("."));
    kRYN_xmlSettingsFormat();
    kRYN_setProfileReadOnly(true);
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<zv_Application> application;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        application = std::make_unique<zv_Application>(argc, argv);
    const int code = RUN_ALL_TESTS();
    zv_Settings::destroy();
    return code;
}

