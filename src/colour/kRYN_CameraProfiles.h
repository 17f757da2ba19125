#pragma once

#include "kRYN_ProfileLists.h"

#include <QString>

// The folder where the user's raw converter looks for DNG camera profiles: the first generic data
// folder followed by "/Adobe/CameraRaw/CameraProfiles/"; empty when the platform names no data
// folder. The folder is neither created nor checked.
QString kRYN_getCameraProfileFolder();

// (name without the last extension, absolute path) of each readable ".dcp" file directly in the
// camera-profile folder, sorted by name and then by path, character codes compared
// case-sensitively. Empty when the folder is missing or holds none.
kRYN_ProfileList kRYN_getCameraProfileList();
