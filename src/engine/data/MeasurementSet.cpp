/*
 * Implements the storage of colour patches, access to their colours, the extraction of chart
 * series, pairing by identifier, white mapping and the text dump. A measurement set and its
 * reference are matched by position, so where their order differs AlignMeasurementSets has to come
 * first. MapWhite and MapWhiteBalanced look up the white and black patch, rescale the sets as the
 * preferences ask, note the white in whiteRecord and write the media white and black point back to
 * the preferences; MapWhiteNeutral depends on that noted record. Failures are reported as result
 * codes.
 */
#include "data/MeasurementSet.h"

#include "base/EngineLog.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "data/ProfileOutputFile.h"
#include "data/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <locale.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

// XYZ of the D50 white on the scale where Y of white is 100; the white mappings below aim at these
// values.
constexpr float kD50[3] = {96.422f, 100.0f, 82.521f};

// The dump of the largest set read back, spectra included, stays below this.
constexpr std::size_t kMaxDumpBytes = std::size_t{1} << 30;

// Compares as many characters as the prefix has, so "LC" accepts "LC" as well as "LC12".
bool flagsBeginWith(const MeasurementRecord& record, const char* prefix) {
    return std::strncmp(record.flags, prefix, std::strlen(prefix)) == 0;
}

bool isIgnored(const MeasurementRecord& record) {
    return record.flags[0] == 'I';
}

// The spaces of four to six colour channels count here too; the series extraction then carries
// just their first three device values.
bool isDeviceSpaceWithThreeValues(uint32_t space) {
    return space == MeasurementSet::kRGB || space == MeasurementSet::kCMY ||
           space == MeasurementSet::colourChannels(4) ||
           space == MeasurementSet::colourChannels(5) || space == MeasurementSet::colourChannels(6);
}

// A record as the set operations make it: nothing known yet.
void clearRecord(MeasurementRecord& record) {
    // The plain reset comes first because the lines after it overwrite part of it with the "unset"
    // markers; flags, identifier and spectrum keep what the reset gave them.
    record = MeasurementRecord{};
    record.index = -1;
    std::fill(std::begin(record.spare), std::end(record.spare), -1);
    std::fill(std::begin(record.device), std::end(record.device), kUnsetValue);
    std::fill(std::begin(record.XYZ), std::end(record.XYZ), kUnsetValue);
    record.Lab[0] = kUnsetValue;
    record.Lab[1] = record.Lab[2] = kUnsetOpponent;
    record.LCh[0] = kUnsetValue;
    record.LCh[1] = record.LCh[2] = kUnsetOpponent;
}

// `n` must not be negative, since the cast would turn it into a huge size. A request for 0 records
// still gives a non-null pointer, so null means that memory ran out.
MeasurementRecord* newRecords(int32_t n) {
    return new (std::nothrow) MeasurementRecord[static_cast<std::size_t>(n)]();
}

// The white and the black patch of the reference (records flagged 'I' are passed over). RGB
// and multi-channel data: FindNeutralWhite and the lowest L*; CMY and CMYK: smallest and
// largest ink sum.
struct WhiteAndBlack {
    // -1 stands for "no such patch". The XYZ and L*a*b* fields stay zero until the matching index
    // has been found.
    int32_t white = -1;
    int32_t black = -1;
    float whiteXYZ[3] = {};
    float blackXYZ[3] = {};
    float whiteLab[3] = {};
};

// Compares the counts before testing for emptiness: 0 against 24 records is a mismatch, 0 against
// 0 an empty set. After Success an index below one count is valid in both sets.
int16_t checkSameCount(const char* caller, const MeasurementSet& measurement,
                       const MeasurementSet& reference) {
    if (measurement.count != reference.count) {
        EngineWarning("%s: %d measured records against %d reference records", caller,
                      measurement.count, reference.count);
        return EngineResult::SetsDoNotMatch;
    }
    return reference.count == 0 ? EngineResult::EmptySet : EngineResult::Success;
}

constexpr float kNeutralChroma = 10.0f;
// Limit for the highest reflectance divided by the lowest: with a lowest value of 0.60 the highest
// may reach 0.81.
constexpr float kNeutralSpectralRatio = 1.35f;

// Near-neutral under any light: a flat reflectance where the record has one, else a small
// D50 chroma.
bool neutralReference(const MeasurementRecord& record, const float Lab[3]) {
    const SpectralRecord& spectrum = record.spectrum;
    // A step of 0 means that the record has no spectrum; the count then stays 0 and the chroma
    // decides.
    const int values = spectrum.step > 0 ? SpectralRecordCount(spectrum) : 0;
    double low = 0.0, high = 0.0;
    int used = 0;
    for (int v = 0; v < values; ++v) {
        const int nm = spectrum.start + v * spectrum.step;
        // Just the samples from 420 to 680 nm are compared, so the ends of the spectrum cannot
        // spoil an otherwise flat patch.
        if (nm < 420 || nm > 680)
            continue;
        const double value = spectrum.values[v];
        // The first sample used sets both bounds; the zeros they start with would otherwise pass
        // as the lowest value.
        low = used ? std::min(low, value) : value;
        high = used ? std::max(high, value) : value;
        ++used;
    }
    // Three samples in the band are enough for the spectrum to decide alone, and the chroma is
    // then not looked at. A lowest value of 0 is refused because no ratio can be formed with it.
    if (used >= 3)
        return low > 0.0 && high <= kNeutralSpectralRatio * low;
    // With a* 6 and b* 8 the chroma is 10, which still counts as neutral.
    return std::hypot(Lab[1], Lab[2]) <= kNeutralChroma;
}

// One channel at the limit is enough, since its true level is then unknown. The callers cap
// `channels` at 9.
bool clipped(const MeasurementRecord& record, int channels) {
    for (int c = 0; c < channels; ++c)
        if (record.device[c] >= kClippedDeviceLevel)
            return true;
    return false;
}

// The lightest record (not flagged 'I') whose reference is near-neutral and whose measurement is
// clipped in no channel; -1 when there is none.
int32_t lightestNeutralUnclipped(const MeasurementSet& measurement,
                                 const MeasurementSet& reference) {
    // Both callers have run checkSameCount before, so an index of the reference is valid in the
    // measurement.
    const int channels = std::min<int>(measurement.channelCount, 9);
    int32_t white = -1;
    float whiteL = 0.0f;
    for (int32_t i = 0; i < reference.count; ++i) {
        float Lab[3];
        // The flag is read from the reference. A record whose colour cannot be read is passed over
        // here, without failing the search.
        if (isIgnored(reference.records[i]) || reference.getLab(i, Lab) != EngineResult::Success)
            continue;
        // The lightness test comes first, so the spectrum and the device values are examined just
        // for a patch that could win. The strict comparison keeps the earlier of two equally light
        // patches.
        if ((white < 0 || Lab[0] > whiteL) && neutralReference(reference.records[i], Lab) &&
            !clipped(measurement.records[i], channels)) {
            white = i;
            whiteL = Lab[0];
        }
    }
    return white;
}

// Shared by FindNeutralWhite and findWhiteAndBlack, so that both give the same message and code.
int16_t refuseWithoutNeutralWhite() {
    EngineWarning("FindNeutralWhite: no patch is both near-neutral in the reference "
                  "and unclipped in the measurement; the chart's white is needed");
    return EngineResult::NoNeutralWhite;
}

// With `whiteNeeded` false, RGB data without a neutral white give white -1 and no refusal.
int16_t findWhiteAndBlack(const char* caller, const MeasurementSet& measurement,
                          const MeasurementSet& reference, WhiteAndBlack& found,
                          bool whiteNeeded = true) {
    if (const int16_t code = checkSameCount(caller, measurement, reference);
        code != EngineResult::Success)
        return code;
    const bool inks = measurement.dataSpace == MeasurementSet::kCMY ||
                      measurement.dataSpace == MeasurementSet::kCMYK;
    const int channels = std::min<int>(measurement.channelCount, 9);
    float whiteKey = 0.0f;
    float blackKey = 0.0f;
    for (int32_t i = 0; i < reference.count; ++i) {
        if (isIgnored(reference.records[i]))
            continue;
        float key = 0.0f;
        if (inks) {
            // The negated ink sum makes a larger key mean a lighter patch, as L* does: inks 5, 3,
            // 2 give -10 and inks 100, 90, 80 give -270, so the first is the white and the second
            // the black.
            for (int c = 0; c < channels; ++c)
                key -= measurement.records[i].device[c];
        } else {
            float Lab[3];
            if (const int16_t code = reference.getLab(i, Lab); code != EngineResult::Success)
                return code;
            key = Lab[0];
        }
        // Ink data settle their white in this loop. For other data the lightest patch could be
        // coloured or clipped, so their white is searched for separately after the loop.
        if (inks && (found.white < 0 || key > whiteKey)) {
            found.white = i;
            whiteKey = key;
        }
        // The test for -1 takes the first usable patch whatever its key, as blackKey holds no real
        // value until then.
        if (found.black < 0 || key < blackKey) {
            found.black = i;
            blackKey = key;
        }
    }
    // The first record that is not ignored sets the black, so -1 here means that there was none.
    if (found.black < 0) {
        EngineWarning("%s: every reference patch is ignored", caller);
        return EngineResult::NotUsable;
    }
    if (!inks)
        found.white = lightestNeutralUnclipped(measurement, reference);
    if (found.white < 0 && whiteNeeded)
        return refuseWithoutNeutralWhite();
    float blackLab[3];
    reference.getLab(found.black, blackLab);
    LabToXYZD50(blackLab, found.blackXYZ);
    // Has to stand before the white is read, because -1 is no valid record index. Callers that
    // allowed this case get a white XYZ and L*a*b* of zero.
    if (found.white < 0)
        return EngineResult::Success;
    reference.getLab(found.white, found.whiteLab);
    LabToXYZD50(found.whiteLab, found.whiteXYZ);
    const float* device = measurement.records[found.white].device;
    EngineDebug("white RGB = %5.2f, %5.2f, %5.2f, Lab = %5.2f, %5.2f, %5.2f", device[0], device[1],
                device[2], found.whiteLab[0], found.whiteLab[1], found.whiteLab[2]);
    return EngineResult::Success;
}

// Writes both forms of the colour so that getXYZ and getLab agree afterwards, whichever space the
// set declares. Code that changes a reference colour should go through here or storeLab.
void storeXYZ(MeasurementRecord& record, const float XYZ[3]) {
    std::copy(XYZ, XYZ + 3, record.XYZ);
    XYZToLabD50(record.XYZ, record.Lab);
}

// The counterpart of storeXYZ for colours computed in L*a*b*; XYZ is derived under D50.
void storeLab(MeasurementRecord& record, const float Lab[3]) {
    std::copy(Lab, Lab + 3, record.Lab);
    LabToXYZD50(record.Lab, record.XYZ);
}

// X, Y and Z of every record times the per-component `scale`.
void scaleReferenceXYZ(MeasurementSet& reference, const float scale[3]) {
    for (int32_t i = 0; i < reference.count; ++i) {
        // The colour is read through getXYZ, not from the record, because a set declared as L*a*b*
        // has its XYZ derived from there. Spectra keep their values, unlike in mapWhiteInXYZ.
        float XYZ[3];
        reference.getXYZ(i, XYZ);
        for (int c = 0; c < 3; ++c)
            XYZ[c] *= scale[c];
        storeXYZ(reference.records[i], XYZ);
    }
}

// Reads the first `channels` factors and no more, which lets MapWhiteBalanced pass an array of
// three.
void scaleDeviceValues(MeasurementSet& set, const float factors[9], int channels) {
    for (int32_t i = 0; i < set.count; ++i)
        for (int c = 0; c < channels; ++c)
            set.records[i].device[c] *= factors[c];
}

} // namespace

MeasurementSet::~MeasurementSet() {
    release();
}

// The records come from new[] and the hue table from realloc, so each needs its own way of being
// freed. The nulled pointers make a second call harmless, for instance the destructor after an
// explicit release.
void MeasurementSet::release() {
    delete[] records;
    records = nullptr;
    std::free(hueTable);
    hueTable = nullptr;
    count = 0;
}

// Drops the old records before asking for new ones, so a failure leaves an empty set. resize, in
// contrast, keeps the old content when it fails. The hue table and the declared spaces are not
// touched.
int16_t MeasurementSet::allocate(int32_t n) {
    delete[] records;
    records = nullptr;
    count = 0;
    if (n < 0)
        return EngineResult::OutOfMemory;
    records = newRecords(n);
    if (!records) {
        EngineWarning("MeasurementSet::allocate: no memory for %d records", n);
        return EngineResult::OutOfMemory;
    }
    count = n;
    return EngineResult::Success;
}

// Copies into a new array and swaps it in at the end, so a failure leaves the set as it was.
// Pointers and references to records are invalid after a success. Added records are
// value-initialised, without the "unset" markers, which is why code that appends calls
// clearRecord.
int16_t MeasurementSet::resize(int32_t n) {
    if (n < 0)
        return EngineResult::OutOfMemory;
    MeasurementRecord* grown = newRecords(n);
    if (!grown) {
        EngineWarning("MeasurementSet::resize: no memory for %d records", n);
        return EngineResult::OutOfMemory;
    }
    const int32_t kept = std::min(count, n);
    std::copy(records, records + kept, grown);
    // Added records of a spectral set take the wavelength range of record 0, as its users expect
    // one range for the set. Growing from 24 to 26 fills records 24 and 25; when shrinking, `kept`
    // equals `n` and nothing is filled.
    if (spectral && count > 0)
        for (int32_t i = kept; i < n; ++i) {
            grown[i].spectrum.start = records[0].spectrum.start;
            grown[i].spectrum.end = records[0].spectrum.end;
            grown[i].spectrum.step = records[0].spectrum.step;
        }
    delete[] records;
    records = grown;
    count = n;
    return EngineResult::Success;
}

// Names the space the colours are to be read in. A set that is itself L*a*b* or XYZ answers with
// its data space; device data answer with the space of the colorimetry beside them, so RGB with
// XYZ gives kXYZ. Spectral sets answer kLab because their records store the computed L*a*b*.
uint32_t MeasurementSet::colourSpace() const {
    if (spectral)
        return kLab;
    return dataSpace == kLab || dataSpace == kXYZ ? dataSpace : colorimetricSpace;
}

int16_t MeasurementSet::getLab(int32_t i, float Lab[3]) const {
    if (i < 0 || i >= count)
        return EngineResult::IndexOutOfRange;
    const MeasurementRecord& record = records[i];
    // kLab is served from the stored values and kXYZ is converted under D50. On an error code
    // `Lab` is left unwritten, so callers must not use it then.
    if (const uint32_t space = colourSpace(); space == kLab)
        std::copy(record.Lab, record.Lab + 3, Lab);
    else if (space == kXYZ)
        XYZToLabD50(record.XYZ, Lab);
    else
        return EngineResult::SpaceNotSupported;
    return EngineResult::Success;
}

int16_t MeasurementSet::getXYZ(int32_t i, float XYZ[3]) const {
    if (i < 0 || i >= count)
        return EngineResult::IndexOutOfRange;
    const MeasurementRecord& record = records[i];
    // Spectral sets need the extra test: colourSpace calls them kLab, yet spectraToXYZ stores XYZ
    // as well, and reading that avoids a conversion back from L*a*b*.
    if (const uint32_t space = colourSpace(); space == kXYZ || spectral)
        std::copy(record.XYZ, record.XYZ + 3, XYZ);
    else if (space == kLab)
        LabToXYZD50(record.Lab, XYZ);
    else
        return EngineResult::SpaceNotSupported;
    return EngineResult::Success;
}

// Takes L*a*b* whatever the declared space and stores XYZ along with it. A set that declares no
// colorimetry is refused, since getLab could not return the colour.
int16_t MeasurementSet::setColor(int32_t i, const float Lab[3]) {
    if (i < 0 || i >= count)
        return EngineResult::IndexOutOfRange;
    const auto colorimetric = [](uint32_t space) { return space == kLab || space == kXYZ; };
    if (!spectral && !colorimetric(dataSpace) && !colorimetric(colorimetricSpace))
        return EngineResult::SpaceNotSupported;
    storeLab(records[i], Lab);
    return EngineResult::Success;
}

int16_t MeasurementSet::setDeviceValues(int32_t i, const float values[3]) {
    if (i < 0 || i >= count)
        return EngineResult::IndexOutOfRange;
    std::copy(values, values + 3, records[i].device);
    // Clears the fourth value so that a black left from earlier ink data does not remain beside
    // three new values.
    records[i].device[3] = kUnsetValue;
    return EngineResult::Success;
}

// Declares the XYZ just computed from spectra. A set with no known data space becomes an XYZ set
// itself, while an RGB set keeps kRGB and gets XYZ as its colorimetry. A colorimetric space that
// is already declared stays.
void MeasurementSet::markColorimetryXYZ() {
    if (dataSpace == kUnknown) {
        dataSpace = kXYZ;
    } else if (colorimetricSpace == kUnknown) {
        colorimetricSpace = kXYZ;
        colorimetricChannelCount = 3;
    }
}

int16_t MeasurementSet::spectraToXYZ() {
    if (count == 0 || !spectral)
        return EngineResult::EmptySet;
    // The steps are checked in a pass of their own, so that a refusal at the last record leaves
    // the colours of the earlier ones unchanged. This variant accepts spacings of 5 and 10 nm.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t step = records[i].spectrum.step;
        if (step != 10 && step != 5) {
            EngineWarning("MeasurementSet::spectraToXYZ: record %d has a %d nm step", i, step);
            return EngineResult::DeviceNotRgbOrCmyk;
        }
    }
    for (int32_t i = 0; i < count; ++i)
        SpectrumToLabD50(records[i].spectrum, records[i].XYZ, records[i].Lab);
    markColorimetryXYZ();
    return EngineResult::Success;
}

// Like the variant without arguments, but for a chosen illuminant and observer, and without its
// test of the step.
int16_t MeasurementSet::spectraToXYZ(const SpectralRecord& illuminant, int observer) {
    if (count == 0 || !spectral)
        return EngineResult::EmptySet;
    // An observer other than 0 and 1 would select tables that do not exist; the call goes on with
    // 0 and still reports success.
    if (observer != 0 && observer != 1) {
        EngineWarning("MeasurementSet::spectraToXYZ: no tables for observer %d, 2 degree used",
                      observer);
        observer = 0;
    }
    for (int32_t i = 0; i < count; ++i)
        SpectrumToLab(records[i].spectrum, records[i].XYZ, records[i].Lab, illuminant,
                      kEngineObserverTables, observer);
    markColorimetryXYZ();
    return EngineResult::Success;
}

// Moves the kept records to the front in their old order and lowers the count; the array is not
// reallocated. It acts on one set, so a paired set needs the same records flagged and removed, or
// the positions no longer match. A set that loses its last record here still gives Success.
int16_t MeasurementSet::removeIgnored() {
    if (count == 0)
        return EngineResult::EmptySet;
    MeasurementRecord* end = std::remove_if(
        records, records + count, [](const MeasurementRecord& r) { return isIgnored(r); });
    count = static_cast<int32_t>(end - records);
    return EngineResult::Success;
}

// Flags a clipped patch in both sets, so that removeIgnored on each of them drops the same
// positions. The result counts the newly flagged patches, not those ignored before.
int32_t MeasurementSet::ignoreClipped(MeasurementSet& reference) {
    const int channels = std::min<int>(channelCount, 9);
    int32_t flagged = 0;
    for (int32_t i = 0; i < std::min(count, reference.count); ++i)
        if (!isIgnored(records[i]) && clipped(records[i], channels)) {
            // The whole flag text is replaced: a clipped patch flagged "GB" no longer belongs to
            // the grey series.
            std::strcpy(records[i].flags, "I");
            std::strcpy(reference.records[i].flags, "I");
            ++flagged;
        }
    return flagged;
}

// Counts the lightness-control patches, those whose flags begin with "LC", and not flagged records
// in general.
int32_t MeasurementSet::countFlagged() const {
    return static_cast<int32_t>(
        std::count_if(records, records + count,
                      [](const MeasurementRecord& r) { return flagsBeginWith(r, "LC"); }));
}

int16_t MeasurementSet::copyTo(MeasurementSet& target) const {
    // Without this test release() below would delete the very records that are being copied.
    if (&target == this)
        return EngineResult::Success;
    // Allocated before the target is released, so that running out of memory here leaves the
    // target as it was.
    MeasurementRecord* copies = newRecords(count);
    if (!copies) {
        EngineWarning("MeasurementSet::copyTo: no memory for %d records", count);
        return EngineResult::OutOfMemory;
    }
    std::copy(records, records + count, copies);
    target.release();
    target.records = copies;
    target.count = count;
    target.dataSpace = dataSpace;
    target.channelCount = channelCount;
    target.colorimetricSpace = colorimetricSpace;
    target.colorimetricChannelCount = colorimetricChannelCount;
    target.spectral = spectral;
    std::copy(std::begin(header), std::end(header), target.header);
    std::copy(std::begin(whiteBlack), std::end(whiteBlack), target.whiteBlack);
    target.seventhValue = seventhValue;
    target.whiteRecord = whiteRecord;
    // Copies the whole array, because the first two bytes also carry the number of user columns
    // that writeCGATS reads.
    std::memcpy(target.channelNames, channelNames, sizeof channelNames);
    // The table is rebuilt from the copied records and not shared, as each set frees its own. If
    // this fails, the target already holds the copied records.
    if (hueTable)
        return target.buildHueTable();
    return EngineResult::Success;
}

namespace {

// Saturation row and hue column of a 16-bit RGB colour, and its lightness on 0..100.
struct HueCell {
    int index;
    float lightness;
};

// The clamp has to come before the cast, since converting an out-of-range float to an integer is
// undefined.
uint16_t toWord(float value) {
    return static_cast<uint16_t>(std::clamp(std::round(value), 0.0f, 65535.0f));
}

HueCell hueCell(float R16, float G16, float B16) {
    uint16_t hue = 0;
    uint16_t lightness = 0;
    uint16_t saturation = 0;
    RGB16ToHLS(toWord(R16), toWord(G16), toWord(B16), &hue, &lightness, &saturation);
    const float percent = 100.0f / 65535.0f;
    // One row stands for 5 percent of saturation and one column for 2 percent of hue, giving rows
    // 0 to 20 and columns 0 to 50. Saturation 32768 is about 50 percent and falls in row 10; hue
    // 32768 falls in column 25.
    const int row = static_cast<int>(std::round(saturation * percent * 0.2f));
    const int column = static_cast<int>(std::round(hue * percent * 0.5f));
    return {row * kHueTableColumns + column, lightness * percent};
}

} // namespace

// Records how light the measured patches are for each hue and saturation, then closes the gaps
// within a row. hueTableValue looks colours up in the same grid through hueCell.
int16_t MeasurementSet::buildHueTable() {
    if (count == 0)
        return EngineResult::EmptySet;
    if (dataSpace != kRGB && dataSpace != kCMYK)
        return EngineResult::DeviceNotRgbOrCmyk;
    // The result goes into a separate pointer first: when realloc fails the old block still exists
    // and hueTable must go on owning it.
    float* table = static_cast<float*>(std::realloc(hueTable, kHueTableCells * sizeof(float)));
    if (!table) {
        EngineWarning("MeasurementSet::buildHueTable: no memory");
        return EngineResult::OutOfMemory;
    }
    hueTable = table;
    std::fill(table, table + kHueTableCells, kUnsetValue);
    for (int32_t i = 0; i < count; ++i) {
        const float* d = records[i].device;
        float rgb[3];
        // RGB levels of 0 to 255 times 257 span 0 to 65535. For CMYK the black dims each ink's
        // remainder: C 20 and K 50 leave 80 * 50 / 100 = 40 percent, or 26214.
        for (int c = 0; c < 3; ++c)
            rgb[c] = dataSpace == kRGB
                         ? d[c] * 257.0f
                         : (100.0f - d[c]) * (100.0f - d[3]) / 100.0f * 65535.0f / 100.0f;
        const HueCell cell = hueCell(rgb[0], rgb[1], rgb[2]);
        // Patches that share a cell overwrite one another, so the last one in the set counts.
        if (cell.index >= 0 && cell.index < kHueTableCells)
            table[cell.index] = std::round(cell.lightness);
    }
    // Gaps between two known cells of a row are filled linearly: 40 in column 10 and 60 in column
    // 14 give 45, 50 and 55 between them. Cells before the first and after the last known column
    // stay unset, and a row without patches stays unset throughout.
    for (int row = 0; row < kHueTableRows; ++row) {
        float* cells = table + row * kHueTableColumns;
        int known = -1;
        for (int column = 0; column < kHueTableColumns; ++column) {
            if (cells[column] == kUnsetValue)
                continue;
            for (int gap = known + 1; known >= 0 && gap < column; ++gap)
                cells[gap] = cells[known] + (cells[column] - cells[known]) *
                                                static_cast<float>(gap - known) /
                                                static_cast<float>(column - known);
            known = column;
        }
    }
    return EngineResult::Success;
}

// Tells how far a colour lies above the lightness stored for its hue and saturation, as a
// fraction: 75 against a stored 60 gives 0.15, and a colour that is not lighter gives 0. The
// argument is taken as RGB on 0 to 255, also when the table was built from CMYK.
float MeasurementSet::hueTableValue(const float device[3]) const {
    if (!hueTable)
        return kUnsetValue;
    const HueCell cell = hueCell(device[0] * 257.0f, device[1] * 257.0f, device[2] * 257.0f);
    if (cell.index < 0 || cell.index >= kHueTableCells)
        return 0.0f;
    const float stored = hueTable[cell.index];
    if (!(stored < cell.lightness))
        return 0.0f;
    return (cell.lightness - stored) / 100.0f;
}

namespace {

// Selects how seriesDeviceValues treats the device values: Grey inverts CMY, LightnessControl
// admits more colour spaces, and Primaries has neither exception.
enum class Series { Grey, Primaries, LightnessControl };

// Device values of a measurement record as the extracted series carry them; false for a space
// the series cannot hold.
bool seriesDeviceValues(uint32_t space, const MeasurementRecord& record, Series series,
                        float values[4], int& n) {
    // CMYK is the one space that carries four values. Spaces of four to six colour channels pass
    // for the lightness-control series alone, cut to three values.
    if (space == MeasurementSet::kCMYK) {
        n = 4;
    } else if (space == MeasurementSet::kRGB || space == MeasurementSet::kCMY ||
               (series == Series::LightnessControl && isDeviceSpaceWithThreeValues(space))) {
        n = 3;
    } else {
        return false;
    }
    // Grey series of ink charts run on an RGB-like scale from white (255) to black.
    const bool invert = series == Series::Grey && space == MeasurementSet::kCMY;
    // A CMY value of 40 becomes 255 - 102 = 153. RGB and CMYK values are copied as they are, also
    // in a grey series.
    for (int c = 0; c < n; ++c)
        values[c] = invert ? 255.0f - record.device[c] * 2.55f : record.device[c];
    return true;
}

// Empties `out` and declares its spaces; it has to run before appendToSeries. Declaring L*a*b* is
// what lets setColor accept the colours, and the spectral flag follows the reference, whose
// spectra are copied.
void prepareSeries(const MeasurementSet& measurement, const MeasurementSet& reference,
                   MeasurementSet& out) {
    out.allocate(0);
    out.dataSpace = measurement.dataSpace;
    out.channelCount = measurement.channelCount;
    out.colorimetricSpace = MeasurementSet::kLab;
    out.colorimetricChannelCount = 3;
    out.spectral = reference.spectral;
}

// Appends measurement record i with the reference's L*a*b* (and spectrum) to `out`.
int16_t appendToSeries(const MeasurementSet& measurement, const MeasurementSet& reference,
                       int32_t i, Series series, MeasurementSet& out) {
    const MeasurementRecord& source = measurement.records[i];
    float device[4];
    int n = 0;
    // The device values and the colour are fetched before `out` grows, so a refused patch leaves
    // no half-filled record behind.
    if (!seriesDeviceValues(measurement.dataSpace, source, series, device, n))
        return EngineResult::NotUsable;
    float Lab[3];
    if (const int16_t code = reference.getLab(i, Lab); code != EngineResult::Success)
        return code;
    if (const int16_t code = out.resize(out.count + 1); code != EngineResult::Success)
        return code;
    // Taken after the resize, which moves the records to a new array. `out` must be a set other
    // than the two it is filled from.
    MeasurementRecord& added = out.records[out.count - 1];
    clearRecord(added);
    std::copy(device, device + n, added.device);
    std::memcpy(added.identifier, source.identifier, sizeof added.identifier);
    std::memcpy(added.flags, source.flags, sizeof added.flags);
    // The raw copy takes whatever the source fields hold, so the last byte is forced to NUL for
    // the string functions used on them later.
    added.identifier[sizeof added.identifier - 1] = '\0';
    added.flags[sizeof added.flags - 1] = '\0';
    if (reference.spectral)
        added.spectrum = reference.records[i].spectrum;
    // Numbers the record by its place in the new series; extractLCSeries overwrites this with the
    // number from the chart.
    added.index = out.count - 1;
    return out.setColor(out.count - 1, Lab);
}

// A reference with more records than the measurement is accepted, as the extraction reads the
// positions of the measurement. This is looser than checkSameCount.
int16_t checkPairs(const MeasurementSet& measurement, const MeasurementSet& reference) {
    if (reference.count < measurement.count) {
        EngineWarning("MeasurementSet: the reference has %d records for %d measured",
                      reference.count, measurement.count);
        return EngineResult::SetsDoNotMatch;
    }
    return EngineResult::Success;
}

} // namespace

// Collects the patches flagged "GB" and orders them from light to dark. A chart without such
// patches gives an empty series and Success.
int16_t MeasurementSet::extractGreySeries(const MeasurementSet& reference,
                                          MeasurementSet& out) const {
    if (const int16_t code = checkPairs(*this, reference); code != EngineResult::Success)
        return code;
    prepareSeries(*this, reference, out);
    for (int32_t i = 0; i < count; ++i) {
        if (!flagsBeginWith(records[i], "GB"))
            continue;
        if (const int16_t code = appendToSeries(*this, reference, i, Series::Grey, out);
            code != EngineResult::Success)
            return code;
    }
    // Selection sort by falling L*: 20, 95, 50 becomes 95, 20, 50 and then 95, 50, 20. The index
    // of a record moves with it and so still tells the order in which the patches were collected.
    for (int32_t position = 0; position < out.count; ++position) {
        int32_t lightest = position;
        for (int32_t j = position + 1; j < out.count; ++j)
            if (out.records[j].Lab[0] > out.records[lightest].Lab[0])
                lightest = j;
        std::swap(out.records[position], out.records[lightest]);
    }
    return EngineResult::Success;
}

// Puts the primaries into a fixed order whatever their order in the chart. The patches are counted
// first, as six and seven primaries use different orders.
int16_t MeasurementSet::extractPrimaries(const MeasurementSet& reference,
                                         MeasurementSet& out) const {
    if (const int16_t code = checkPairs(*this, reference); code != EngineResult::Success)
        return code;
    const int32_t primaries = static_cast<int32_t>(std::count_if(
        records, records + count, [](const MeasurementRecord& r) { return r.flags[0] == 'P'; }));
    // The seven-patch order has an additional "O" after "R"; other counts are refused before `out`
    // is changed.
    const char* order = primaries == 7 ? "ROYGCBM" : primaries == 6 ? "RYGCBM" : nullptr;
    if (!order) {
        EngineDebug("MeasurementSet::extractPrimaries: %d primaries, 6 or 7 expected", primaries);
        return EngineResult::NotUsable;
    }
    prepareSeries(*this, reference, out);
    for (const char* letter = order; *letter; ++letter) {
        const char flags[3] = {'P', *letter, '\0'};
        const MeasurementRecord* found =
            std::find_if(records, records + count, [&](const MeasurementRecord& r) {
                // The whole flag text must match here, while the count above looked at the "P"
                // alone. Six patches with two "PR" and no "PB" therefore pass the count and are
                // refused at "B", with `out` holding the patches found so far.
                return std::strcmp(r.flags, flags) == 0;
            });
        if (found == records + count) {
            EngineDebug("MeasurementSet::extractPrimaries: no patch %s", flags);
            return EngineResult::NotUsable;
        }
        if (const int16_t code = appendToSeries(
                *this, reference, static_cast<int32_t>(found - records), Series::Primaries, out);
            code != EngineResult::Success)
            return code;
    }
    return EngineResult::Success;
}

// Collects the patches flagged "LC" and checks that their lightness agrees. With LightnessWarning
// the series is nevertheless complete and can be used.
int16_t MeasurementSet::extractLCSeries(const MeasurementSet& reference,
                                        MeasurementSet& out) const {
    if (const int16_t code = checkPairs(*this, reference); code != EngineResult::Success)
        return code;
    prepareSeries(*this, reference, out);
    for (int32_t i = 0; i < count; ++i) {
        if (!flagsBeginWith(records[i], "LC"))
            continue;
        if (const int16_t code = appendToSeries(*this, reference, i, Series::LightnessControl, out);
            code != EngineResult::Success)
            return code;
        // Puts back the number the patch has in the measurement, in place of its position in the
        // series.
        out.records[out.count - 1].index = records[i].index;
    }
    // An empty range has no smallest or largest element, so the iterators below could not be
    // dereferenced.
    if (out.count == 0)
        return EngineResult::Success;
    const auto [darkest, lightest] = std::minmax_element(
        out.records, out.records + out.count,
        [](const MeasurementRecord& a, const MeasurementRecord& b) { return a.Lab[0] < b.Lab[0]; });
    // L* of 50.1 and 52.8 span 2.7 and give the warning; a span of exactly 2.5 does not.
    if (lightest->Lab[0] - darkest->Lab[0] > 2.5f) {
        // The caller answers with the lightness warning: the line is a note of the figure.
        EngineDebug("MeasurementSet::extractLCSeries: lightness-control L* spans %.2f",
                      lightest->Lab[0] - darkest->Lab[0]);
        return EngineResult::LightnessWarning;
    }
    return EngineResult::Success;
}

// Despite its name it merges: device values and flags of `source` are copied into `target` by
// position, and the target's own colours stay. Records must already be in the same order, as the
// counts are the sole check.
int16_t CompareMeasurementSets(const MeasurementSet& source, MeasurementSet& target) {
    if (source.count != target.count) {
        EngineWarning("CompareMeasurementSets: %d records against %d", source.count, target.count);
        return EngineResult::SetsDoNotMatch;
    }
    for (int32_t i = 0; i < source.count; ++i) {
        std::copy(std::begin(source.records[i].device), std::end(source.records[i].device),
                  target.records[i].device);
        std::memcpy(target.records[i].flags, source.records[i].flags,
                    sizeof target.records[i].flags);
    }
    // Has to happen before the data space is overwritten. A reference declared as L*a*b* becomes a
    // set of the source's space with L*a*b* colorimetry, so that getLab goes on working.
    if (target.colorimetricSpace == MeasurementSet::kUnknown) {
        target.colorimetricSpace = target.dataSpace;
        target.colorimetricChannelCount = 3;
    }
    target.dataSpace = source.dataSpace;
    target.channelCount = source.channelCount;
    return EngineResult::Success;
}

namespace {

// The identifier as the sets are paired by: the text before its digits, and the number they
// form ("A07" and "A7" pair); an identifier that does not end in its digits counts whole.
std::string pairingKey(const char* identifier) {
    const std::string_view text(identifier);
    const std::size_t digits = text.find_first_of("0123456789");
    // "A1B2" has a letter after its first digits and "GS" has no digit at all; both are used as
    // they stand.
    if (digits == std::string_view::npos ||
        text.find_first_not_of("0123456789", digits) != std::string_view::npos)
        return std::string(text);
    std::string key(text.substr(0, digits));
    // The separator keeps the text and the number apart: "A07" and "A7" both give "A", the
    // separator, "7", while "A00" ends in "0".
    key += '\x01';
    const std::size_t significant = text.find_first_not_of('0', digits);
    key += significant == std::string_view::npos ? std::string_view("0") : text.substr(significant);
    return key;
}

// Asks the callback once in 4096 records, for the first time at record 4095, so smaller sets run
// through without a query.
bool abortRequested(const ProgressCallbacks* callbacks, int32_t i) {
    return i % 4096 == 4095 && callbacks && callbacks->abortQuery && callbacks->abortQuery();
}

} // namespace

// One blank identifier makes the answer false, as does an empty set. Two blank identifiers would
// share one key, and AlignMeasurementSets would refuse them as occurring twice.
bool CarriesIdentifiers(const MeasurementSet& set) {
    for (int32_t i = 0; i < set.count; ++i)
        if (set.records[i].identifier[0] == '\0')
            return false;
    return set.count > 0;
}

// Reorders `a` so that its record i is the partner of record i of `b`, then cuts it to the length
// of `b`. The new order is worked out completely before a record moves, so a missing partner, a
// duplicate, an abort or a lack of memory leaves `a` as it was.
int16_t AlignMeasurementSets(MeasurementSet& a, const MeasurementSet& b,
                             const ProgressCallbacks* callbacks) {
    if (a.count > kMaxAlignedRecords || b.count > kMaxAlignedRecords) {
        EngineWarning("AlignMeasurementSets: %d and %d records, more than %d", a.count, b.count,
                      kMaxAlignedRecords);
        return EngineResult::NotUsable;
    }
    try {
        std::unordered_map<std::string, int32_t> positions;
        positions.reserve(static_cast<std::size_t>(a.count));
        for (int32_t i = 0; i < a.count; ++i) {
            if (abortRequested(callbacks, i))
                return EngineResult::Aborted;
            // Duplicates are judged by key, so "A7" and "A07" within one set already count as the
            // same identifier.
            if (!positions.emplace(pairingKey(a.records[i].identifier), i).second) {
                EngineWarning("AlignMeasurementSets: the identifier \"%s\" occurs twice",
                              a.records[i].identifier);
                return EngineResult::SetsDoNotMatch;
            }
        }
        // source[i]: the record of `a` that moves to position i; the surplus follows in order.
        std::vector<int32_t> source;
        source.reserve(static_cast<std::size_t>(a.count));
        std::vector<bool> taken(static_cast<std::size_t>(a.count), false);
        for (int32_t i = 0; i < b.count; ++i) {
            if (abortRequested(callbacks, i))
                return EngineResult::Aborted;
            const auto found = positions.find(pairingKey(b.records[i].identifier));
            // `taken` detects an identifier that `b` holds twice. It also ensures that `b` cannot
            // have more records than `a` once this loop has passed.
            if (found == positions.end() || taken[static_cast<std::size_t>(found->second)]) {
                EngineWarning("AlignMeasurementSets: %s \"%s\"",
                              found == positions.end() ? "no partner for"
                                                       : "the identifier occurs twice:",
                              b.records[i].identifier);
                return EngineResult::SetsDoNotMatch;
            }
            taken[static_cast<std::size_t>(found->second)] = true;
            source.push_back(found->second);
        }
        // With the surplus added, `source` names every record of `a` exactly once, which the cycle
        // walk below needs in order to end.
        for (int32_t i = 0; i < a.count; ++i)
            if (!taken[static_cast<std::size_t>(i)])
                source.push_back(i);
        // Each cycle of the permutation moves its records along with one spare record.
        std::vector<bool> placed(static_cast<std::size_t>(a.count), false);
        for (int32_t start = 0; start < a.count; ++start) {
            // Skips records that an earlier cycle has moved and those already in place.
            if (placed[static_cast<std::size_t>(start)] ||
                source[static_cast<std::size_t>(start)] == start)
                continue;
            const MeasurementRecord spare = a.records[start];
            int32_t at = start;
            while (true) {
                placed[static_cast<std::size_t>(at)] = true;
                // With source {2, 0, 1} record 0 is set aside, position 0 takes record 2, position
                // 2 takes record 1, and position 1 closes the cycle with the record set aside.
                // Each record is read before its place is overwritten.
                const int32_t from = source[static_cast<std::size_t>(at)];
                if (from == start) {
                    a.records[at] = spare;
                    break;
                }
                a.records[at] = a.records[from];
                at = from;
            }
        }
    } catch (const std::bad_alloc&) {
        return EngineResult::OutOfMemory;
    }
    // The records without a partner now stand at the end and drop out through the lower count;
    // their memory stays allocated.
    a.count = b.count;
    return EngineResult::Success;
}

namespace {

// Appends the two white points of the add-white-points switch: half-way to full scale, and
// full scale.
int16_t appendWhitePoints(MeasurementSet& set, const float whiteDevice[3],
                          const float whiteLab[3]) {
    const int32_t at = set.count;
    if (const int16_t code = set.resize(at + 2); code != EngineResult::Success)
        return code;
    // A white of L* 96, a* 1, b* -2 gives a half-way point of 98, 0.5, -1.
    const float halfLab[3] = {(whiteLab[0] + 100.0f) / 2.0f, whiteLab[1] / 2.0f,
                              whiteLab[2] / 2.0f};
    const float fullLab[3] = {100.0f, 0.0f, 0.0f};
    for (int k = 0; k < 2; ++k) {
        MeasurementRecord& record = set.records[at + k];
        // resize has given the new record the wavelength range of the set, which clearRecord would
        // wipe; it is saved and put back.
        const SpectralRecord range = record.spectrum;
        clearRecord(record);
        record.spectrum = range;
        record.index = at + k;
        std::strcpy(record.flags, "N");
        // The device values match the two colours: a white level of 240 gives 247.5 for the first
        // point, and the second has 255 in the three channels.
        for (int c = 0; c < 3; ++c)
            record.device[c] = k == 0 ? (whiteDevice[c] + 255.0f) / 2.0f : 255.0f;
        storeLab(record, k == 0 ? halfLab : fullLab);
    }
    return EngineResult::Success;
}

void traceDeviceFactors(const float factors[3]) {
    EngineDebug("map RGB, whiteRGB = %5.2f,%5.2f,%5.2f", factors[0], factors[1], factors[2]);
}

// A scale factor that keeps every value finite and on its own side of zero.
bool usableFactor(float value) {
    // Callers divide first and test the result here: a zero divisor gives infinity or NaN, and
    // both are refused.
    return std::isfinite(value) && value > 0.0f;
}

bool usableFactors(const float factors[3]) {
    return usableFactor(factors[0]) && usableFactor(factors[1]) && usableFactor(factors[2]);
}

} // namespace

int16_t FindNeutralWhite(const MeasurementSet& measurement, const MeasurementSet& reference,
                         int32_t& white) {
    // Set before the first check, so that a caller sees -1 after any failure.
    white = -1;
    if (const int16_t code = checkSameCount(__func__, measurement, reference);
        code != EngineResult::Success)
        return code;
    white = lightestNeutralUnclipped(measurement, reference);
    return white < 0 ? refuseWithoutNeutralWhite() : EngineResult::Success;
}

namespace {

// Every colour's chromaticity scaled so that the white's becomes D50's; luminances stay.
int16_t mapWhiteChromaticity(MeasurementSet& reference, const float Xw[3]) {
    float x = 0, y = 0, Y = 0;
    XYZToxyY(Xw[0], Xw[1], Xw[2], &x, &y, &Y);
    // 0.3457 and 0.3585 are the x and y of D50. A white with x 0.3127 gives a factor of about
    // 1.106. The factors are fixed before the loop, which reuses x, y and Y for the other patches.
    const float sx = 0.3457f / x;
    const float sy = 0.3585f / y;
    if (!usableFactor(sx) || !usableFactor(sy) || Y <= 0.0f) {
        EngineWarning("MapWhite: the white patch has no chromaticity");
        return EngineResult::NotUsable;
    }
    for (int32_t i = 0; i < reference.count; ++i) {
        float XYZ[3];
        reference.getXYZ(i, XYZ);
        XYZToxyY(XYZ[0], XYZ[1], XYZ[2], &x, &y, &Y);
        xyYToXYZ(x * sx, y * sy, Y, &XYZ[0], &XYZ[1], &XYZ[2]);
        storeXYZ(reference.records[i], XYZ);
    }
    return EngineResult::Success;
}

// Each XYZ component scaled so that the white becomes D50.
int16_t mapWhiteRelative(MeasurementSet& reference, const float Xw[3]) {
    // A white with Y 80 gives a Y factor of 1.25, so a patch with Y 40 ends at 50 and the white at
    // 100.
    const float scale[3] = {kD50[0] / Xw[0], kD50[1] / Xw[1], kD50[2] / Xw[2]};
    if (!usableFactors(scale)) {
        EngineWarning("MapWhite: the white patch has a zero XYZ");
        return EngineResult::NotUsable;
    }
    scaleReferenceXYZ(reference, scale);
    return EngineResult::Success;
}

// The device factors that bring the white's brightest channel (or, for a fixed white, each of
// its channels) to the preferred device white level.
bool deviceWhiteFactors(const ScanPrefs& prefs, const float whiteDevice[3],
                        float deviceFactors[9]) {
    const float brightest = *std::max_element(whiteDevice, whiteDevice + 3);
    // The levels are shares of 255: a level of 0.9 asks for 229.5, and a brightest channel of 200
    // gives the factor 1.1475. One common factor keeps the ratios between the channels.
    std::fill(deviceFactors, deviceFactors + 9, prefs.deviceWhiteLevel[1] * 255.0f / brightest);
    if (prefs.fixedWhite)
        for (int c = 0; c < 3; ++c)
            deviceFactors[c] = prefs.deviceWhiteLevel[c] * 255.0f / whiteDevice[c];
    // Testing three factors is enough: without a fixed white the nine are equal, and with one the
    // caller applies no more than three.
    return usableFactors(deviceFactors);
}

// The white points of the add-white-points switch, in both sets or in neither.
int16_t appendWhitePointsToBoth(MeasurementSet& measurement, MeasurementSet& reference,
                                int32_t white, const float whiteDevice[3]) {
    float whiteLab[3];
    reference.getLab(white, whiteLab);
    if (const int16_t code = appendWhitePoints(measurement, whiteDevice, whiteLab);
        code != EngineResult::Success)
        return code;
    if (const int16_t code = appendWhitePoints(reference, whiteDevice, whiteLab);
        code != EngineResult::Success) {
        // Takes back the two records just added to the measurement, so that the counts of the pair
        // still agree after the failure.
        measurement.count -= 2;
        return code;
    }
    return EngineResult::Success;
}

// The XYZ mapping: the white (less the black when the black keeps its hue) scaled to a share of
// D50 per component, or by one factor when the white keeps its hue; with the device values
// scaled to the device white level, a fixed white and added white points as the parameters ask.
int16_t mapWhiteInXYZ(MeasurementSet& measurement, MeasurementSet& reference,
                      const ScanPrefs& prefs, const WhiteAndBlack& patches) {
    const float* Xw = patches.whiteXYZ;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const float* Xk = prefs.map_black_maintain_hue ? patches.blackXYZ : zero;
    // Added white points take precedence over a fixed white, and that over the chosen luminance.
    const float f = prefs.addWhitePoints ? 1.0f
                    : prefs.fixedWhite   ? 0.98f
                                         : prefs.white_luminance / 100.0f;
    // With a share of 0.9, a white Y of 80 and a black Y of 5 the factor is 90 / 75 = 1.2, which
    // brings the white to 90 and the black to 0. Without the black it is 90 / 80 = 1.125.
    float s[3];
    for (int c = 0; c < 3; ++c)
        s[c] = f * kD50[c] / (Xw[c] - Xk[c]);
    // One factor for the three components leaves their ratios alone. The smallest is taken so that
    // no component of the white exceeds its share of D50.
    if (prefs.map_white_maintain_hue)
        std::fill(s, s + 3, *std::min_element(s, s + 3));
    // Refuses, among others, a white and a black with an equal component, where the division gave
    // infinity.
    if (!usableFactors(s)) {
        EngineWarning("MapWhite: white and black patch give no scale (%g %g %g)", s[0], s[1], s[2]);
        return EngineResult::NotUsable;
    }
    float whiteDevice[3];
    std::copy(measurement.records[patches.white].device,
              measurement.records[patches.white].device + 3, whiteDevice);
    if (prefs.fixedWhite && !prefs.addWhitePoints)
        std::fill(whiteDevice, whiteDevice + 3, 249.0f);
    float deviceFactors[9];
    const int channels = std::min<int>(measurement.channelCount, 9);
    // Neither set has been changed up to this point, so both refusals leave the pair as it was.
    // After it, adding the white points is the one step that can still fail.
    if (prefs.deviceWhiteScaling && !deviceWhiteFactors(prefs, whiteDevice, deviceFactors)) {
        EngineWarning("MapWhite: the device white gives no scale");
        return EngineResult::NotUsable;
    }

    if (prefs.fixedWhite && !prefs.addWhitePoints) {
        std::copy(whiteDevice, whiteDevice + 3, measurement.records[patches.white].device);
        const float fixedLab[3] = {98.0f, 0.0f, 0.0f};
        storeLab(reference.records[patches.white], fixedLab);
    }
    if (prefs.deviceWhiteScaling) {
        traceDeviceFactors(deviceFactors);
        // A fixed white has factors of its own for three channels, so further channels are left
        // unscaled.
        const int scaled = prefs.fixedWhite ? std::min(channels, 3) : channels;
        scaleDeviceValues(measurement, deviceFactors, scaled);
        scaleDeviceValues(reference, deviceFactors, scaled);
        // The added points lie between the white and full scale, so they must start from the white
        // as it is after scaling.
        for (int c = 0; c < 3; ++c)
            whiteDevice[c] = measurement.records[patches.white].device[c];
    }
    if (prefs.addWhitePoints)
        if (const int16_t code =
                appendWhitePointsToBoth(measurement, reference, patches.white, whiteDevice);
            code != EngineResult::Success)
            return code;
    for (int32_t i = 0; i < reference.count; ++i) {
        MeasurementRecord& record = reference.records[i];
        float XYZ[3];
        reference.getXYZ(i, XYZ);
        // Patches darker than the subtracted black would turn negative and are held at 0.
        for (int c = 0; c < 3; ++c)
            XYZ[c] = std::max(0.0f, (XYZ[c] - Xk[c]) * s[c]);
        storeXYZ(record, XYZ);
        // The bands share the factor of Y, so the spectrum follows the new luminance and keeps its
        // shape.
        for (int v = 0; v < SpectralRecordCount(record.spectrum); ++v)
            record.spectrum.values[v] *= s[1];
    }
    return EngineResult::Success;
}

// Lightness scaled so that the white has L* 100; a* and b* stay.
int16_t mapWhiteLightness(MeasurementSet& reference, float whiteL) {
    // A white of L* 80 gives 1.25, which moves a patch of L* 40 to 50. A white of L* 0 gives
    // infinity and is refused.
    const float scale = 100.0f / whiteL;
    if (!usableFactor(scale)) {
        EngineWarning("MapWhite: the white patch has L* 0");
        return EngineResult::NotUsable;
    }
    for (int32_t i = 0; i < reference.count; ++i) {
        float Lab[3];
        reference.getLab(i, Lab);
        Lab[0] *= scale;
        storeLab(reference.records[i], Lab);
    }
    return EngineResult::Success;
}

} // namespace

int16_t MapWhite(MeasurementSet& measurement, MeasurementSet& reference, ScanPrefs& prefs) {
    // Leaves out the L*a*b* mapping, which needs a white patch but does not change the media white
    // reported below.
    const bool mapped = prefs.xyMapping || prefs.map_relative || prefs.map_in_XYZ;
    // Without a mapping the media white is D50 and no patch is scaled by the white: a chart
    // without one is not refused. Its white, when it has one, still shows the camera's neutral.
    WhiteAndBlack patches;
    if (const int16_t code = findWhiteAndBlack(__func__, measurement, reference, patches,
                                               mapped || prefs.map_in_LAB);
        code != EngineResult::Success)
        return code;
    // May be -1 when no mapping was asked for and the chart has no neutral white; MapWhiteNeutral
    // refuses such a set.
    reference.whiteRecord = patches.white;
    int16_t code = EngineResult::Success;
    // One mapping runs at most, in this order of precedence when several switches are set.
    if (prefs.xyMapping)
        code = mapWhiteChromaticity(reference, patches.whiteXYZ);
    else if (prefs.map_relative)
        code = mapWhiteRelative(reference, patches.whiteXYZ);
    else if (prefs.map_in_XYZ)
        code = mapWhiteInXYZ(measurement, reference, prefs, patches);
    else if (prefs.map_in_LAB)
        code = mapWhiteLightness(reference, patches.whiteLab[0]);
    if (code != EngineResult::Success)
        return code;

    float mediaWhite[3] = {kD50[0], kD50[1], kD50[2]};
    // The white is read again after the mapping. The chromaticity mapping, for example, yields the
    // colour of D50 at the patch's own luminance, not necessarily at 100.
    if (mapped)
        reference.getXYZ(patches.white, mediaWhite);
    float black[3];
    std::copy(patches.blackXYZ, patches.blackXYZ + 3, black);
    if (mapped)
        reference.getXYZ(patches.black, black);
    // The preferences are written last, so a failed call leaves their previous media white and
    // black point.
    std::copy(mediaWhite, mediaWhite + 3, prefs.mediaWhite);
    std::copy(black, black + 3, prefs.blackPoint);
    return EngineResult::Success;
}

// Maps the white patch to D50 in the reference and to the preferred level in the device values,
// whatever mapping switches are set. In contrast to MapWhite, a chart without a usable white is
// refused in each case.
int16_t MapWhiteBalanced(MeasurementSet& measurement, MeasurementSet& reference, ScanPrefs& prefs) {
    WhiteAndBlack patches;
    if (const int16_t code = findWhiteAndBlack(__func__, measurement, reference, patches);
        code != EngineResult::Success)
        return code;
    const int32_t white = patches.white;
    reference.whiteRecord = white;
    float whiteXYZ[3];
    if (const int16_t code = reference.getXYZ(white, whiteXYZ); code != EngineResult::Success)
        return code;
    float ratio[3];
    float factors[3];
    for (int c = 0; c < 3; ++c) {
        ratio[c] = whiteXYZ[c] / kD50[c];
        // The level is divided by the device value as it stands, so both have to be on the same
        // scale. A channel of 0 gives infinity and is refused below, before either set is changed.
        factors[c] = prefs.deviceWhiteLevel[c] / measurement.records[white].device[c];
    }
    if (!usableFactors(ratio) || !usableFactors(factors)) {
        EngineWarning("MapWhiteBalanced: the white record gives no scale");
        return EngineResult::NotUsable;
    }
    for (int32_t i = 0; i < reference.count; ++i) {
        float XYZ[3];
        reference.getXYZ(i, XYZ);
        for (int c = 0; c < 3; ++c)
            XYZ[c] /= ratio[c];
        storeXYZ(reference.records[i], XYZ);
    }
    traceDeviceFactors(factors);
    scaleDeviceValues(measurement, factors, 3);
    scaleDeviceValues(reference, factors, 3);
    for (int c = 0; c < 3; ++c) {
        // Joins both scalings into one white: a ratio of 0.8 with a level of 0.9 over a device
        // value of 0.6, factor 1.5, gives 0.8 * 100 / 1.5 = 53.3. The black point is the colour
        // from before the scaling.
        prefs.mediaWhite[c] = ratio[c] * 100.0f / factors[c];
        prefs.blackPoint[c] = patches.blackXYZ[c];
    }
    return EngineResult::Success;
}

// Turns the noted white neutral without changing its luminance. It needs the whiteRecord that
// MapWhite or MapWhiteBalanced stored, and tests it against the count because the set may have
// changed since.
int16_t MapWhiteNeutral(MeasurementSet& reference) {
    const int32_t white = reference.whiteRecord;
    float whiteXYZ[3];
    if (white < 0 || white >= reference.count ||
        reference.getXYZ(white, whiteXYZ) != EngineResult::Success) {
        EngineWarning("MapWhiteNeutral: no white record");
        return EngineResult::NotUsable;
    }
    float scale[3];
    // The factor of Y comes out as 1. A white of 90, 80, 60 becomes about 77.1, 80, 66.0, which is
    // D50 at 80 percent.
    for (int c = 0; c < 3; ++c)
        scale[c] = kD50[c] / whiteXYZ[c] * whiteXYZ[1] / kD50[1];
    if (!usableFactors(scale)) {
        EngineWarning("MapWhiteNeutral: the white record has a zero XYZ");
        return EngineResult::NotUsable;
    }
    scaleReferenceXYZ(reference, scale);
    return EngineResult::Success;
}

namespace {

// Formats numbers with a decimal point whatever the process locale, for as long as it lives.
class CLocaleScope {
public:
    // uselocale affects the calling thread alone, so other threads keep their number format. The
    // object has to be destroyed on the thread that made it.
    CLocaleScope() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (locale_)
            previous_ = uselocale(locale_);
    }
    ~CLocaleScope() {
        if (locale_) {
            // The thread must leave the locale before it is freed, so the previous one is restored
            // first.
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    // A copy would free the same locale a second time.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

// Tries a small stack buffer first and formats again at the exact size when that is too short.
// snprintf reports the length without the NUL, so 63 characters fit and 64 take the second way. A
// formatting error appends nothing.
template <typename... Args>
void appendFormatted(std::string& out, const char* format, Args... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::string wide(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(wide.data(), wide.size(), format, args...);
    out.append(wide.data(), static_cast<std::size_t>(n));
}

void appendColumn(std::string& out, const char* name) {
    out += name;
    out += '\t';
}

} // namespace

// Builds the whole text in memory and writes it in one call. The header and the value rows go
// through the same field bits in the same order, so a new column needs its name and its values
// added at matching places.
int16_t MeasurementSet::writeCGATS(const char* path, uint32_t fieldMask, int32_t commentNumber,
                                   const char* descriptor) const {
    if (count == 0) {
        EngineWarning("MeasurementSet::writeCGATS: empty set, %s not written",
                      path ? path : "(no path)");
        return EngineResult::EmptySet;
    }
    if (!path)
        return EngineResult::CouldNotStart;
    // The range of the first record names the bands for the whole file, so the records are
    // expected to share it.
    const SpectralRecord& range = records[0].spectrum;
    int bands = 0;
    if (fieldMask & kDumpSpectrum) {
        bands = SpectralRecordCount(range);
        if (bands < 1 || bands > kSpectralRecordCapacity - 1) {
            EngineWarning("MeasurementSet::writeCGATS: %d spectral bands cannot be written", bands);
            return EngineResult::NotUsable;
        }
    }
    const int channels = std::min<int>(channelCount, kMaxDeviceChannels);
    uint16_t userColumns = 0;
    // The first two bytes of the first name hold the number of user columns, and the names
    // themselves begin two bytes in. User columns are the last device channels: with 5 channels
    // and 2 user columns they are channels 3 and 4.
    std::memcpy(&userColumns, channelNames[0], sizeof userColumns);
    userColumns = static_cast<uint16_t>(std::min<int>(userColumns, channels));
    const int firstUser = channels - userColumns;
    const bool threeDevice = fieldMask & (kDumpRGB | kDumpCMY);
    // Extra channels start after those already written, which are three for RGB or CMY and
    // otherwise four.
    const int firstExtra = threeDevice ? 3 : 4;

    // Has to live until the last number is formatted; a decimal comma would make the reader refuse
    // the file.
    const CLocaleScope cLocale;
    std::string out = "Reference File\n\nKEYWORD\tCONTROL\nKEYWORD\tSAMPLE_LOC\n";
    if (fieldMask & kDumpUserColumns) {
        for (int c = firstUser; c < channels; ++c)
            appendFormatted(out, "KEYWORD\t%s\n", channelNames[c] + 2);
        out += '\n';
    }
    appendFormatted(out, "PATCHES %d\n\n", count);
    // Zero or a negative number leaves the comment block out, as DumpMeasurementsForProfile does
    // with -1.
    if (commentNumber > 0)
        appendFormatted(out, "\nBEGIN_COMMENT\n%d\nEND_COMMENT\n", commentNumber);
    if (descriptor)
        appendFormatted(out, "\n%s\n", descriptor);

    out += "\nBEGIN_DATA_FORMAT\n";
    if (fieldMask & kDumpSampleId)
        appendColumn(out, "SAMPLE_ID");
    if (fieldMask & kDumpSampleLoc)
        appendColumn(out, "SAMPLE_LOC");
    if (fieldMask & kDumpControl)
        appendColumn(out, "CONTROL");
    if (fieldMask & kDumpCMYK)
        for (const char* name : {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"})
            appendColumn(out, name);
    if (fieldMask & kDumpCMY)
        for (const char* name : {"CMY_C", "CMY_M", "CMY_Y"})
            appendColumn(out, name);
    if (fieldMask & kDumpRGB)
        for (const char* name : {"RGB_R", "RGB_G", "RGB_B"})
            appendColumn(out, name);
    if (fieldMask & kDumpExtraChannels)
        for (int c = firstExtra; c < channels; ++c)
            appendFormatted(out, "MCH%d\t", c - 3);
    if (fieldMask & kDumpDeltaE)
        appendColumn(out, "DE2000");
    if (fieldMask & kDumpUserColumns)
        for (int c = firstUser; c < channels; ++c)
            appendColumn(out, channelNames[c] + 2);
    if (fieldMask & kDumpSpectrum)
        for (int b = 0; b < bands; ++b)
            appendFormatted(out, "R_%d\t", range.start + b * range.step);
    if (fieldMask & kDumpXYZ)
        for (const char* name : {"XYZ_X", "XYZ_Y", "XYZ_Z"})
            appendColumn(out, name);
    if (fieldMask & kDumpLab)
        for (const char* name : {"LAB_L", "LAB_A", "LAB_B"})
            appendColumn(out, name);
    if (fieldMask & kDumpLCh)
        for (const char* name : {"LCH_L", "LCH_C", "LCH_H"})
            appendColumn(out, name);
    out += "\nEND_DATA_FORMAT\n\nBEGIN_DATA\n";

    int row = 0;
    for (int32_t i = 0; i < count; ++i) {
        const MeasurementRecord& record = records[i];
        if ((fieldMask & kDumpSkipIgnored) && isIgnored(record))
            continue;
        // Counts the rows written and not the records, so the substitute names stay consecutive:
        // when the second of three records is skipped, the third is named 2.
        ++row;
        const auto values = [&out](const float* first, int n, const char* format) {
            for (int k = 0; k < n; ++k)
                appendFormatted(out, format, static_cast<double>(first[k]));
        };
        if (fieldMask & kDumpSampleId)
            appendFormatted(out, "%04d\t", record.index);
        if (fieldMask & kDumpSampleLoc) {
            // The length is limited to the field, as a full field need not end in a NUL. The flags
            // below are read the same way.
            const std::string_view identifier(record.identifier,
                                              strnlen(record.identifier, sizeof record.identifier));
            if (identifier.empty())
                appendFormatted(out, "%d\t", row);
            else
                (out += identifier) += '\t';
        }
        if (fieldMask & kDumpControl) {
            const std::string_view flags(record.flags, strnlen(record.flags, sizeof record.flags));
            (out += flags.empty() ? std::string_view("N") : flags) += '\t';
        }
        if (fieldMask & kDumpCMYK)
            values(record.device, 4, "%5.2f\t");
        if (fieldMask & kDumpCMY)
            values(record.device, 3, "%5.2f\t");
        if (fieldMask & kDumpRGB)
            values(record.device, 3, "%5.2f\t");
        // With fewer channels than the base columns the difference is negative; the maximum turns
        // it into no columns.
        if (fieldMask & kDumpExtraChannels)
            values(record.device + firstExtra, std::max(0, channels - firstExtra), "%5.2f\t");
        if (fieldMask & kDumpDeltaE)
            values(&record.deltaE, 1, "%5.2f\t");
        if (fieldMask & kDumpUserColumns)
            values(record.device + firstUser, userColumns, "%5.2f\t");
        if (fieldMask & kDumpSpectrum)
            for (int b = 0; b < bands; ++b)
                appendFormatted(out, "%7.4f\t", record.spectrum.values[b]);
        if (fieldMask & kDumpXYZ)
            values(record.XYZ, 3, "%6.3f\t");
        if (fieldMask & kDumpLab)
            values(record.Lab, 3, "%6.3f\t");
        if (fieldMask & kDumpLCh)
            values(record.LCh, 3, "%6.3f\t");
        out += '\n';
    }
    out += "END_DATA\n";

    if (!ProfileOutputFile::writeWhole(path, out)) {
        EngineWarning("MeasurementSet::writeCGATS: cannot write %s: %s", path,
                      std::strerror(errno));
        return EngineResult::CouldNotStart;
    }
    return EngineResult::Success;
}

namespace {

// A private folder for one dump, removed with its contents when the object goes away.
class PrivateDumpFolder {
public:
    PrivateDumpFolder() {
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "velmor-dump-XXXXXX").string();
        // mkdtemp replaces the six X in `pattern` and creates a folder open to its owner alone. On
        // failure path_ stays empty, which is how the caller recognises it.
        if (!error && mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~PrivateDumpFolder() {
        std::error_code ignored;
        // Skips the removal when no folder was made. The error code variant is used so that a
        // failed removal does not throw from the destructor.
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    // Two copies would remove the same folder, the first while the second still needs it.
    PrivateDumpFolder(const PrivateDumpFolder&) = delete;
    PrivateDumpFolder& operator=(const PrivateDumpFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

// Writes the set to a file and hands back exactly the text read from it. A dump in a folder given
// by the caller stays there; without one a private folder is used, and its destructor removes it
// on each way out.
int16_t DumpMeasurementsForProfile(const MeasurementSet& set, const char* dumpFolder,
                                   const char* cameraModel, std::string& text) {
    std::optional<PrivateDumpFolder> privateFolder;
    std::string folder = dumpFolder ? dumpFolder : "";
    if (folder.empty()) {
        privateFolder.emplace();
        folder = privateFolder->path();
        if (folder.empty()) {
            EngineWarning("DumpMeasurementsForProfile: no temporary folder: %s",
                          std::strerror(errno));
            return EngineResult::CouldNotStart;
        }
    }
    const std::string path = folder + "/CamData.CIE";
    // The model stands in single quotes after "UniqueCameraModel=", the form in which
    // ReadFileKeyValue takes the text between the quotes. A null model gives an empty pair of
    // quotes.
    std::string descriptor = "DESCRIPTOR\t\"UniqueCameraModel='";
    descriptor += cameraModel ? cameraModel : "";
    descriptor += "'\"\n";
    if (const int16_t code =
            set.writeCGATS(path.c_str(), kProfileDumpFields, -1, descriptor.c_str());
        code != EngineResult::Success)
        return code;
    // Read into a local text and moved at the end, so `text` keeps its old content when a step
    // fails.
    std::string read;
    if (RegularFile::read(path.c_str(), kMaxDumpBytes, read) != RegularFile::Read) {
        EngineWarning("DumpMeasurementsForProfile: cannot read back %s", path.c_str());
        return EngineResult::CouldNotStart;
    }
    text = std::move(read);
    return EngineResult::Success;
}
