#pragma once

#include <QString>
#include <QStringList>

// The user's data folder as the program needs it on every start: each folder it reads or writes
// made when missing, and the templates the program ships (chart descriptions, their reference
// files and pictures) installed beside the user's own. Needs the application object's paths
// (zv_Application); GUI thread. Nothing throws.
class DataFolders {
public:
    // The data folder, "Jobs", "Templates" and the template folders, parents first.
    static QStringList required();
    // Makes every missing folder of `required`; returns those that are still no folder.
    static QStringList make();
    // Copies each file below `shipped` to the same place below the templates folder where no
    // file of that name exists, so a file the user has (changed or not) is never overwritten;
    // the copy is the user's to change. Returns the files that could not be copied; a missing
    // `shipped` folder installs nothing.
    static QStringList installTemplates(const QString& shipped);
};
