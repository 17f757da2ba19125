#pragma once

#include <cstdint>

// Computation parameters of one profile build. Each computation gets its own copy from its
// caller; the process-wide instance (defaultScanPrefs) is the fall-back when a caller passes none.
struct ScanPrefs {
    float mediaWhite[3];       // XYZ (Y = 100) left by the white mapping for the writers
    float blackPoint[3];       // XYZ of the black point left by the white mapping
    float white_luminance;     // target Y in percent of the white patch in the white mapping
    float spareFloats[2];      // not read by the builders
    float deviceWhiteLevel[3]; // device full-scale values for the device-white scaling
    int32_t poly_quality;      // order of the polynomial model; 1 selects a matrix profile
    float curveFactor;         // not read by the builders
    uint8_t map_relative;
    uint8_t map_absolute;
    uint8_t map_white_maintain_hue;
    uint8_t map_black_to_zero;
    uint8_t map_black_maintain_hue;
    uint8_t map_in_XYZ;
    uint8_t map_in_LAB;
    uint8_t iterate_on_gamma;
    uint8_t iterate_on_gamma_basic;
    uint8_t add_points_out_of_gamut;
    uint8_t merge_transform_with_alt;
    uint8_t maintain_original_gray;
    uint8_t addWhitePoints;     // white mapping appends a half-way and a full-scale white point
    uint8_t fixedWhite;         // white mapping uses a fixed white (device 249, L* 98)
    uint8_t jobByte;            // passed from the job
    uint8_t deviceWhiteScaling; // scale device values by deviceWhiteLevel
    uint8_t jobSwitches[3];     // passed from the job
    uint8_t lut_grid_flag;      // handed to the look-up-table model
    uint8_t xyMapping;          // white mapping by xy scaling to the D50 chromaticity
    char added_point_file[256]; // relative names are taken relative to the parameter file
};

// The process-wide instance; used from one thread at a time.
ScanPrefs& defaultScanPrefs();

// Sets the documented defaults in the process-wide instance; the other fields keep their values.
// The argument is ignored. Returns 0.
int16_t SetDefaultScanPrefs(void* unused);

// Result of reading a parameter file into a ScanPrefs record.
enum class ScanPrefsReadStatus {
    Read,       // the file was read; keys it did not name keep their values
    CannotOpen, // missing, unreadable or not a regular file: nothing changed
    TooLarge,   // 256000 bytes or more: nothing changed
};

// Loads the parameter file at `path` into `prefs` (only lines between BEGIN_DATA and END_DATA;
// unknown keys and values that do not parse are skipped with a diagnostic on standard error).
// Numbers are read in the C locale whatever the process locale.
ScanPrefsReadStatus ReadScanPrefsFile(const char* path, ScanPrefs& prefs);

// Loads the parameter file into the process-wide instance.
ScanPrefsReadStatus ReadScanPrefsFile(const char* path);
