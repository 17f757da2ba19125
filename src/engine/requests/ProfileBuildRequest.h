#pragma once

#include "base/ProgressCallbacks.h"
#include "data/ScanPrefs.h"
#include "requests/BuildOptions.h"
#include "requests/BuildResults.h"

#include <cstdint>

// One profile computation as the profiling run asks for it. Owned and filled by the caller.
struct ProfileBuildRequest {
    const char* measurementPath; // CGATS file of the measured device values
    const char* referencePath;   // CGATS file of the reference values of the same patches
    const char* thirdPath;       // unused, null
    char* outputPath;            // profile path; the builders may change it for the DNG profile
    uint32_t cmmSignature;       // four characters, stored so that the big-endian header reads them
    char* copyright;             // text of the 'cprt' tag
    ScanPrefs* prefs;
    BuildOptions* options;
    BuildResults* results;
    ProgressCallbacks* callbacks;
};
