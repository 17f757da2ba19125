#pragma once

#include "zv_ApplicationServicesIF.h"

// The menu actions' services of this program: the framework's panels through the client layer
// and the preferences dialog.
class ApplicationServices : public zv_ApplicationServicesIF {
public:
    void showAbout(const QString& profilerVersion) override;
    void showHelp() override;
    void showPreferences() override;
    void showSupport(const QString& profilerVersion) override;
    void searchUpdate() override;
};
