#pragma once

#include <QString>

// The application services behind the menu actions (about, help, preferences, support, update
// check), which live in a layer above the application object; the program installs them at
// start-up.
class zv_ApplicationServicesIF {
public:
    virtual ~zv_ApplicationServicesIF() = default;
    // `profilerVersion` is the version of the profiling engine shown beside the program's own.
    virtual void showAbout(const QString& profilerVersion) = 0;
    virtual void showHelp() = 0;
    // Modal, without parent.
    virtual void showPreferences() = 0;
    virtual void showSupport(const QString& profilerVersion) = 0;
    virtual void searchUpdate() = 0;
};
