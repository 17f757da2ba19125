/*
 * Lists camera profiles by scanning one folder under the first generic data location. An empty
 * folder path ends the scan early, because QDir would take it for the current directory.
 */
#include "kRYN_CameraProfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

QString kRYN_getCameraProfileFolder() {
    const QStringList locations =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    if (locations.isEmpty() || locations.first().isEmpty())
        return {};
    return locations.first() + QStringLiteral("/Adobe/CameraRaw/CameraProfiles/");
}

kRYN_ProfileList kRYN_getCameraProfileList() {
    kRYN_ProfileList list;
    const QString folder = kRYN_getCameraProfileFolder();
    if (folder.isEmpty())
        return list;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*.dcp")}, QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        std::pair<QString, QString> entry(file.completeBaseName(), file.absoluteFilePath());
        // The directory is read unsorted; inserting before the first entry not less than the new
        // one keeps the list sorted throughout.
        list.insert(std::find_if(list.begin(), list.end(),
                                 [&](const auto& listed) { return !(listed < entry); }),
                    std::move(entry));
    }
    return list;
}
