#include "ApplicationServices.h"
#include "VelmorixQt.h"
#include "VelmorixStart.h"
#include "kRYNClient.h"
#include "kRYNFramework.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_XmlSettings.h"
#include "zv_Application.h"
#include "zv_PreferencesDialog.h"

#include <QQmlApplicationEngine>

#include <memory>

int main(int argc, char** argv) {
    // Registering the settings format is not thread-safe: before any thread exists.
    kRYN_xmlSettingsFormat();
    kRYN_setProfileReadOnly(true);
    zv_Application application(argc, argv);
    ApplicationServices services;
    application.setServices(&services);
    if (argc == 1)
        kRYNClient_splashPanel();
    kRYNFramework::instance();
    // The facade needs the application for its maps and the screen; it outlives the engine.
    auto facade = std::make_unique<VelmorixQt>();
    zv_PreferencesDialog::setThresholdReceiver(facade.get(),
                                               SLOT(catchDeltaEThresholdsChanged()));
    auto engine = startVelmorix(application, *facade, QApplication::applicationDirPath() + '/');
    const int code = QApplication::exec();
    engine.reset();
    facade.reset();
    return code;
}
