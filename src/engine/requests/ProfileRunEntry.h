#pragma once

#include "colorimetry/Spectrum.h"
#include "requests/BuildOptions.h"
#include "requests/ProfileOptionsRecord.h"
#include "requests/ProfileSettingsRecord.h"
#include "requests/TargetTable.h"

#include <cstdint>

// One profile of the profiling run as the run's table holds it: the files, the choices of the
// job and the hooks of the computation. Everything is borrowed; null means "not given".
struct ProfileRunEntry {
    const char* referencePath = nullptr;   // CGATS reference data
    const char* measurementPath = nullptr; // CGATS device values
    const char* outputPath = nullptr;      // the profile to write
    bool transmissive = false;
    bool negative = false;
    bool greyPreservation = false; // maintain_original_gray
    bool switch1 = false;          // scanSwitch1
    bool xyzConnectionSpace = false;
    bool cameraProfile = false;      // a DNG camera profile; connection space XYZ
    bool extraFlag = false;          // BuildOptions::identityMatrix
    int32_t optimisationMetric = -1; // 0 CIE76, 1 CIE94, 2 CIEDE2000, 3 CIEDE2000 S_L = 1; < 0: 2
    const char* cameraModel = nullptr;
    const Spectrum* illuminant = nullptr; // reduced to at most 120 samples
    const ProfileOptionsRecord* optionsOverride = nullptr;
    TransferTables toneCurve{};
    const TargetTable* targetTable = nullptr;
    const ProfileSettingsRecord* settings = nullptr;
    const char* workingFolder = nullptr; // folder of the engine's dump files
    const char* copyright = nullptr;     // null: an empty copyright text
    const char* imageInformation = nullptr;
    const char* jobText = nullptr;
    int (*progress)(int value, int total) = nullptr;
    int (*abortQuery)() = nullptr; // non-zero stops the computation
};
