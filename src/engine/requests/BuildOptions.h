#pragma once

#include <cstdint>

struct FitReport;

// Index, in 32-bit words, of entry 0's patch count in the profiling run's target table (entry
// count, 256 reserved bytes, 64 first indices, 512 reserved bytes, 64 vendor and 64 name texts
// of 256 bytes, then 64 patch counts).
constexpr int kShotRecordPatchesIndex = (4 + 256 + 64 * 4 + 512 + 2 * 64 * 256) / 4;

// Tone curves of a Capture One TIFF handed to the engine.
struct TransferTables {
    int32_t tableCount;      // 0 none, 1 one table for all channels, 3 one per channel
    int32_t entriesPerTable; // 65536 or 256
    const uint16_t* const* tables; // tableCount pointers to 16-bit tables, only read
};

// What to build and how. Zero-filled by the caller, then filled field by field.
struct BuildOptions {
    uint8_t transmissive;         // sets bit 0 of the profile header's flags word
    uint8_t negative;             // matrix builder: common bias search and wider parameter mask
    uint8_t headerFlagBit2;       // sets bit 2 (value 4) of the profile header's flags word
    uint8_t fitInXYZ;             // set with ScanPrefs::map_in_XYZ; not read by the builders
    uint8_t builderWritesProfile; // 1: the matrix builder writes the profile itself

    // Scene illuminant spectrum; start 0 when there is none. At most 120 values are used:
    // callers reduce longer spectra (reduceIlluminantSpectrum).
    int32_t illuminantStart; // nm
    int32_t illuminantEnd;   // nm
    int32_t illuminantStep;  // nm
    double illuminantValues[122];

    int32_t dualIlluminant;   // 1: a DNG camera profile from two shots under two illuminants
    int16_t observer;         // observer code of the spectral-to-XYZ conversion
    uint32_t cmmSignature;    // copied in by ComputeProfile
    const char* copyright;    // copied in by ComputeProfile
    uint32_t pcs;             // 'Lab ' or 'XYZ '
    int32_t profileType;      // 3: look-up-table profile
    int32_t greyWeight;       // passed from the job; not read by the builders
    int32_t reserved;         // passed from the job; not read by the builders
    uint8_t dngProfile;       // a DNG camera profile is written (PCS then 'XYZ ')
    float exposureOffset;     // passed into the optimiser's settings
    uint8_t whiteMapBalanced; // 1: MapWhiteBalanced in the matrix builder's first white mapping
    uint8_t identityMatrix;
    int32_t deltaEFormula;         // 0 CIE76, 1 CIE94, 2 CIEDE2000, 3 CIEDE2000 with S_L = 1
    const char* uniqueCameraModel; // DNG camera model and the dump's DESCRIPTOR
    TransferTables toneCurves;
    const int32_t* shotRecord; // first int32: number of shots; also the patches per shot
    const char* dumpFolder;    // folder of the "CamData.CIE" dump
    const char* exifText;      // image information handed to the ICC and DNG writers
    const char* jobText;       // job file text handed to the ICC and DNG writers
    FitReport* fitReport;      // null, or filled with the kept patches and the fit's figures
};

// Reduces a spectrum of `count` values to at most 120 by taking every k-th value (k = 5, 10,
// 20, ...) and fills the illuminant fields of `options`. A count of 0 clears them.
void reduceIlluminantSpectrum(const double* values, int count, int32_t start, int32_t step,
                              BuildOptions& options);
