#include "PrivateHome.h"
#include "ScopedEnv.h"
#include "XmlListModel.h"

#include <QtQuickTest>

// The offscreen platform and fontconfig keep what they made at first use to the end of the
// process; that is their affair, not a fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libfontconfig.so\nleak:libQt5Quick.so\nleak:libQt5Qml.so\n";
}

// Every tst_*.qml of the source folder, offscreen, with the software renderer, over a private
// home folder, with the program's own QML types.
int main(int argc, char** argv) {
    const PrivateHome home;
    const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    const ScopedEnv backend("QT_QUICK_BACKEND", "software");
    const ScopedEnv scale("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    XmlListModel::registerQmlTypes();
    return quick_test_main(argc, argv, "velmor_qml", QUICK_TEST_SOURCE_DIR);
}
