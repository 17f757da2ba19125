#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <list>
#include <set>
#include <utility>

// (display name, absolute path) of each listed profile.
using kRYN_ProfileList = std::list<std::pair<QString, QString>>;
// Signatures as stored in profile headers; an empty set places no condition.
using kRYN_SignatureSet = std::set<quint32>;

// Known ICC colour spaces and device classes unchanged; anything else four spaces.
quint32 kRYN_normalizeColorSpace(quint32 signature);
quint32 kRYN_normalizeDeviceClass(quint32 signature);

// The folders that hold installed profiles, the colour directory first.
QStringList kRYN_profileSearchFolders();

// Absolute paths of the ".icc" and ".icm" files (any letter case) under `folder`: each
// subfolder's files before the folder's own, names in order. A folder reached twice, through a
// symbolic link or otherwise, is searched once.
QStringList kRYN_findProfileFiles(const QString& folder);

// Installed profiles whose device class and data colour space pass the filters; files that do not
// open as profiles are left out.
QStringList kRYN_findInstalledProfiles(const kRYN_SignatureSet& classes,
                                       const kRYN_SignatureSet& colorSpaces);

// As kRYN_findInstalledProfiles, each named by its description or, without one, by the part of
// its file name before the first dot.
kRYN_ProfileList kRYN_getProfileList(const kRYN_SignatureSet& classes,
                                     const kRYN_SignatureSet& colorSpaces);

// Input ('scnr') profiles with a colour space of the set (normalised first).
kRYN_ProfileList kRYN_getInputProfileListFor(const kRYN_SignatureSet& colorSpaces);

// The display profile is read from the X server as bytes, never from a file: always empty.
QString kRYN_getDisplayProfilePath(int screen);
