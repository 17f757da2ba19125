#pragma once

#include "base/ProgressCallbacks.h"
#include "colorimetry/EngineSpectra.h"
#include "data/ScanPrefs.h"

#include <cstdint>
#include <string>

// Values of a record that were never given are -1.0 (a* and b*, C and h: -999.0).
constexpr float kUnsetValue = -1.0f;
constexpr float kUnsetOpponent = -999.0f;
constexpr int kMaxDeviceChannels = 8;

// One patch. Fixed size: records are copied whole.
struct MeasurementRecord {
    char identifier[32]; // NUL-terminated: SAMPLE_ID or SAMPLE_LOC, or the decimal index
    char flags[12];      // CONTROL code: "I", "N", "GB", "GBW", "P" + R/O/Y/G/C/B/M, "LC"
    int32_t index;       // position of the record when it was made
    int32_t spare[9];    // -1 when unset; carried along, not interpreted here
    float device[9];     // 0..255; RGB and CMY use three, CMYK four, nCLR n
    float XYZ[3];        // Y = 100 for the perfect white
    float Lab[3];        // against D50
    float LCh[3];
    float deltaE;            // colour difference of a model, 0 until stored
    SpectralRecord spectrum; // reflectance in percent; step 0 when the record has none
};

// A four-character code with the first character in the most significant byte.
constexpr uint32_t SpaceSignature(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// Cell count of the hue table: 21 saturation rows by 51 hue columns.
constexpr int kHueTableRows = 21;
constexpr int kHueTableColumns = 51;
constexpr int kHueTableCells = kHueTableRows * kHueTableColumns;

// The engine's container of patch data: device values of a measurement, or the colorimetric
// values (and spectra) of a reference. Owns its record array and its hue table. Not copyable:
// copyTo makes the deep copies the builders need. Every operation that can fail returns an
// EngineResult code and leaves the set valid.
struct MeasurementSet {
    static constexpr uint32_t kUnknown = SpaceSignature("    ");
    static constexpr uint32_t kLab = SpaceSignature("Lab ");
    static constexpr uint32_t kXYZ = SpaceSignature("XYZ ");
    static constexpr uint32_t kRGB = SpaceSignature("RGB ");
    static constexpr uint32_t kCMY = SpaceSignature("CMY ");
    static constexpr uint32_t kCMYK = SpaceSignature("CMYK");
    static constexpr uint32_t kSpec = SpaceSignature("Spec");
    static constexpr uint32_t kSpnm = SpaceSignature("Spnm");
    // "2CLR" to "8CLR".
    static constexpr uint32_t colourChannels(int n) {
        return static_cast<uint32_t>('0' + n) << 24 | SpaceSignature(" CLR");
    }

    int32_t count = 0;
    uint32_t dataSpace = kUnknown; // device space, or "Lab ", "XYZ ", "Spec", "Spnm"
    uint16_t channelCount = 0;
    uint32_t colorimetricSpace = kUnknown; // of a device set: the space of its colour values
    uint16_t colorimetricChannelCount = 0;
    uint8_t spectral = 0;                 // 1: records carry spectra
    MeasurementRecord* records = nullptr; // count records
    float* hueTable = nullptr;            // kHueTableCells, -1.0 = empty cell; null until built
    uint32_t header[251] = {};
    float whiteBlack[6] = {kUnsetValue, kUnsetValue, kUnsetValue,
                           kUnsetValue, kUnsetValue, kUnsetValue};
    float seventhValue = kUnsetValue;
    // The record the white mapping took as the chart's white; -1 until a mapping ran.
    int32_t whiteRecord = -1;
    // Entry c holds from its third byte on the column name of device channel c; the first two
    // bytes of entry 0 hold the count of user keyword columns (the last device channels).
    char channelNames[kMaxDeviceChannels][64] = {};

    MeasurementSet() = default;
    ~MeasurementSet();
    MeasurementSet(const MeasurementSet&) = delete;
    MeasurementSet& operator=(const MeasurementSet&) = delete;

    // Replaces the records by n records of undefined contents; count 0 and -108 on failure.
    int16_t allocate(int32_t n);
    // Keeps the first min(old, n) records; new records of a spectral set get record 0's
    // spectral range. -108 leaves the set unchanged.
    int16_t resize(int32_t n);

    int16_t getLab(int32_t i, float Lab[3]) const;
    int16_t getXYZ(int32_t i, float XYZ[3]) const;
    // Stores the L*a*b* and its XYZ.
    int16_t setColor(int32_t i, const float Lab[3]);
    // Sets device values 1 to 3 and clears the fourth.
    int16_t setDeviceValues(int32_t i, const float values[3]);

    // XYZ and L*a*b* of every record from its spectrum under the engine's D50 and 2-degree
    // tables; every record must have a 5 or 10 nm step (-32765, nothing changed).
    int16_t spectraToXYZ();
    // The same under `illuminant` and observer code `observer` (0: 2 degree, 1: 10 degree;
    // other codes fall back to 2 degree with a diagnostic).
    int16_t spectraToXYZ(const SpectralRecord& illuminant, int observer);

    // Removes the records flagged 'I', keeping the order of the others.
    int16_t removeIgnored();
    // Flags 'I' the records clipped in any device channel, and their partners in `reference`
    // (paired by position): a clipped reading says nothing true about its colour. Returns how
    // many were flagged.
    int32_t ignoreClipped(MeasurementSet& reference);
    // Number of records whose flags begin with "LC".
    int32_t countFlagged() const;
    // Deep copy into `target`; -108 leaves the target unchanged.
    int16_t copyTo(MeasurementSet& target) const;

    int16_t buildHueTable();
    // -1.0 without a table; else (lightness - cell) / 100 when the colour lies above its cell.
    float hueTableValue(const float device[3]) const;

    // Grey series ("GB", "GBW") of this measurement with the reference's L*a*b*, from white
    // to black.
    int16_t extractGreySeries(const MeasurementSet& reference, MeasurementSet& out) const;
    // The six or seven primaries in the order R, (O,) Y, G, C, B, M. -32756 (with a debug line:
    // the caller skips its primaries' step) when a primary is missing, as it is when its patch
    // was left out of the measurement.
    int16_t extractPrimaries(const MeasurementSet& reference, MeasurementSet& out) const;
    // Lightness-control patches; -2 (a warning) when their L* spans more than 2.5.
    int16_t extractLCSeries(const MeasurementSet& reference, MeasurementSet& out) const;

    // Writes the set as tab-separated CGATS text with the columns of `fieldMask`
    // (MeasurementDumpField). The file appears complete or not at all: it is written under a
    // temporary name in the same folder and renamed. -32761 empty set, -32756 more than 119
    // spectral bands asked for, -1 the file could not be written.
    int16_t writeCGATS(const char* path, uint32_t fieldMask, int32_t commentNumber,
                       const char* descriptor) const;

private:
    void release();
    // The space whose values getLab and getXYZ read.
    uint32_t colourSpace() const;
    // The first unknown signature (colorimetric when the data space is known) becomes "XYZ ".
    void markColorimetryXYZ();
};

// Column groups of MeasurementSet::writeCGATS.
enum MeasurementDumpField : uint32_t {
    kDumpSampleLoc = 0x0001,
    kDumpSampleId = 0x0002,
    kDumpSpectrum = 0x0004,
    kDumpXYZ = 0x0008,
    kDumpLab = 0x0010,
    kDumpRGB = 0x0020,
    kDumpCMYK = 0x0040,
    kDumpCMY = 0x0080,
    kDumpExtraChannels = 0x0100,
    kDumpLCh = 0x0200,
    kDumpControl = 0x0400,
    kDumpDeltaE = 0x0800,
    kDumpUserColumns = 0x1000,
    kDumpSkipIgnored = 0x2000,
};

// The builders' dump: SAMPLE_LOC, CONTROL, RGB and L*a*b*.
constexpr uint32_t kProfileDumpFields = kDumpSampleLoc | kDumpControl | kDumpRGB | kDumpLab;

// Gives `target` the device values and flags of `source` (same count, else -32767); the target
// then carries those device values beside its colorimetric values.
int16_t CompareMeasurementSets(const MeasurementSet& source, MeasurementSet& target);
// The most records two sets are paired for.
constexpr int32_t kMaxAlignedRecords = 1000000;

// Whether every record of a non-empty set has an identifier.
bool CarriesIdentifiers(const MeasurementSet& set);
// Brings `a` into the order and length of `b` by identifier, in time linear in the counts: the
// text before an identifier's closing digits and the number they form must agree ("A07" pairs
// with "A7"); the records of `a` that have no partner are removed. -32767 when a record of `b`
// has no partner or an identifier occurs twice in either set, -32756 beyond
// kMaxAlignedRecords, -32747 when the abort query of `callbacks` (may be null) asks to stop,
// -108 without memory; `a` is unchanged on every failure.
int16_t AlignMeasurementSets(MeasurementSet& a, const MeasurementSet& b,
                             const ProgressCallbacks* callbacks = nullptr);
// A measured device value (0 to 255) from this level on counts as clipped.
constexpr float kClippedDeviceLevel = 254.0f;

// The chart's white: the lightest record (not flagged 'I') whose reference is near-neutral and
// whose measurement is clipped in no channel. Neutral means a reflectance spectrum that stays
// within a ratio of 1.35 between 420 and 680 nm, or, without a spectrum, a D50 chroma of at
// most 10. -32767 when the counts differ, -32761 for empty sets, -32755 (with a diagnostic)
// when no record qualifies: a coloured patch would tint every colour of the profile.
int16_t FindNeutralWhite(const MeasurementSet& measurement, const MeasurementSet& reference,
                         int32_t& white);
// White mapping of the reference data; leaves the media white and black point in `prefs`.
// -32767 when the counts differ; -32756, nothing changed, when the white or black patch or the
// device white cannot give finite scale factors.
int16_t MapWhite(MeasurementSet& measurement, MeasurementSet& reference, ScanPrefs& prefs);
// White mapping that makes the white record (FindNeutralWhite) D50 and balances the device
// channels on it.
int16_t MapWhiteBalanced(MeasurementSet& measurement, MeasurementSet& reference, ScanPrefs& prefs);
// Scales the reference's X, Y and Z each so that the white record of the last white mapping
// (reference.whiteRecord) takes the D50 chromaticity at its own luminance: the colours as a DNG
// reader renders them when it balances on that white. -32756, nothing changed, without a white
// record or for one with a zero component.
int16_t MapWhiteNeutral(MeasurementSet& reference);

// Writes the builders' dump "CamData.CIE" of `set` with a DESCRIPTOR line naming
// `cameraModel`, and reads it back into `text` (the profile's target text). With a dump folder
// the file stays there for the caller; without one it is made in a private temporary folder
// that is removed before returning. Returns a writeCGATS code, or -1 when it cannot be read.
int16_t DumpMeasurementsForProfile(const MeasurementSet& set, const char* dumpFolder,
                                   const char* cameraModel, std::string& text);
