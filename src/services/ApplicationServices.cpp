/*
 * Forwards each menu service to the client layer, except the preferences, which run here as a
 * modal dialog.
 */
#include "ApplicationServices.h"

#include "kRYNClient.h"
#include "zv_PreferencesDialog.h"

void ApplicationServices::showAbout(const QString& profilerVersion) {
    // The UTF-8 bytes are a temporary, so the pointer holds only during this call.
    kRYNClient_aboutPanel(profilerVersion.toUtf8().constData());
}

void ApplicationServices::showHelp() {
    kRYNClient_showHelp();
}

void ApplicationServices::showPreferences() {
    zv_PreferencesDialog dialog(nullptr, {});
    dialog.exec();
}

void ApplicationServices::showSupport(const QString& profilerVersion) {
    kRYNClient_showSupport(profilerVersion.toUtf8().constData());
}

void ApplicationServices::searchUpdate() {
    kRYNClient_searchUpdate();
}
