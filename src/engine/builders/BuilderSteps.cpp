/*
 * Steps shared by the profile builders: settling preferences, rejecting unusable shots, pairing a
 * measurement with its reference, and filling the profile's text fields and the fit report. Steps
 * that can fail mostly return an EngineResult code, with Success as 0, and AlignForBuild stops at
 * the first code that is not Success. Records whose first flag is 'I' are skipped where patches
 * are checked or colours counted. Device values and mapped colours are matched by index, so their
 * rows must stay in the same order from DeviceValues to FillFitReport.
 */
#include "builders/BuilderSteps.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "colorimetry/CieTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

// Preferences passed by the caller win as they are, and no file is read. Otherwise the result
// refers to the shared defaults, not to a copy, so another call without preferences rewrites what
// an earlier caller still holds.
ScanPrefs& ResolveBuildPrefs(ScanPrefs* prefs, const BuildOptions& options) {
    if (prefs)
        return *prefs;
    ScanPrefs& shared = defaultScanPrefs();
    SetDefaultScanPrefs(nullptr);
    const std::string folder =
        options.dumpFolder && options.dumpFolder[0] ? std::string(options.dumpFolder) + "/" : "";
    const std::string path = folder + "ScanPrefs";
    ReadScanPrefsFile(path.c_str(), shared);
    // A relative point file is taken from the dump folder: with folder "run" and file "points.txt"
    // it becomes "run/points.txt". Absolute and empty names stay as they are.
    if (!folder.empty() && shared.added_point_file[0] && shared.added_point_file[0] != '/') {
        const std::string combined = folder + shared.added_point_file;
        // The strict comparison leaves a byte for the closing null. A path that is too long keeps
        // its relative form, and the build goes on after the warning.
        if (combined.size() < sizeof shared.added_point_file)
            std::memcpy(shared.added_point_file, combined.c_str(), combined.size() + 1);
        else
            EngineWarning("ResolveBuildPrefs: added point file path too long: %s",
                          combined.c_str());
    }
    return shared;
}

int16_t CheckProfileInput(const MeasurementSet& measurement, const MeasurementSet& reference) {
    // The clamp keeps the loops inside the two arrays of 8, and a channel count of 0 still
    // examines one channel.
    const int channels = std::clamp<int>(measurement.channelCount, 1, 8);
    float lowest[8], highest[8];
    std::fill(lowest, lowest + 8, std::numeric_limits<float>::max());
    std::fill(highest, highest + 8, std::numeric_limits<float>::lowest());
    int32_t usable = 0;
    for (int32_t i = 0; i < measurement.count; ++i) {
        const MeasurementRecord& record = measurement.records[i];
        if (record.flags[0] == 'I')
            continue;
        ++usable;
        for (int c = 0; c < channels; ++c) {
            if (!std::isfinite(record.device[c])) {
                EngineWarning("CheckProfileInput: patch \"%s\" has a device value that is "
                              "not finite",
                              record.identifier);
                return EngineResult::BadValue;
            }
            lowest[c] = std::min(lowest[c], record.device[c]);
            highest[c] = std::max(highest[c], record.device[c]);
        }
    }
    // Tested before the ranges are used, because without a usable patch they would still hold
    // their starting extremes.
    if (usable < kMinimumUsablePatches) {
        EngineWarning("CheckProfileInput: %d usable patches, a profile needs %d", usable,
                      kMinimumUsablePatches);
        return EngineResult::TooFewPatches;
    }
    if (!reference.spectral)
        for (int32_t i = 0; i < reference.count; ++i) {
            const MeasurementRecord& record = reference.records[i];
            if (record.flags[0] != 'I' &&
                !(std::isfinite(record.Lab[0]) && std::isfinite(record.Lab[1]) &&
                  std::isfinite(record.Lab[2]))) {
                EngineWarning("CheckProfileInput: reference \"%s\" is not finite",
                              record.identifier);
                return EngineResult::BadValue;
            }
        }
    // Black and clipped shots are judged over all channels together and before the spread test,
    // which they can fail as well. With every value at 255 the spread is 0, yet the caller gets
    // ClippedShot rather than the vaguer FlatShot.
    const float top = *std::max_element(highest, highest + channels);
    const float bottom = *std::min_element(lowest, lowest + channels);
    if (top <= 1.0f) {
        EngineWarning("CheckProfileInput: the shot is black");
        return EngineResult::BlackShot;
    }
    if (bottom >= 254.5f) {
        EngineWarning("CheckProfileInput: the shot is clipped in every patch");
        return EngineResult::ClippedShot;
    }
    // A spread of exactly 1 still counts as flat: 100 to 101 is refused, 100 to 102 passes.
    for (int c = 0; c < channels; ++c)
        if (highest[c] - lowest[c] <= 1.0f) {
            EngineWarning("CheckProfileInput: device channel %d has no spread (%g to %g)", c + 1,
                          static_cast<double>(lowest[c]), static_cast<double>(highest[c]));
            return EngineResult::FlatShot;
        }
    return EngineResult::Success;
}

int16_t AlignForBuild(MeasurementSet& measurement, MeasurementSet& reference,
                      const ProgressCallbacks* callbacks) {
    if (measurement.count > reference.count)
        if (const int16_t code = measurement.removeIgnored(); code != EngineResult::Success)
            return code;
    // Rows in another order than the reference's are paired by what they are, not where they
    // stand.
    const bool byIdentifier = CarriesIdentifiers(measurement) && CarriesIdentifiers(reference);
    // The counts are compared afresh, since removeIgnored may have changed the measurement's.
    // Without identifiers on both sides and without surplus rows, the sets go to the comparison in
    // the order they came.
    if (byIdentifier || measurement.count > reference.count)
        if (const int16_t code = AlignMeasurementSets(measurement, reference, callbacks);
            code != EngineResult::Success)
            return code;
    return CompareMeasurementSets(measurement, reference);
}

int16_t ReferenceFromSpectra(MeasurementSet& reference) {
    // Once the reference carries device values its own space is kept as its colorimetric one.
    const auto spectralSpace = [](uint32_t space) {
        return space == MeasurementSet::kSpec || space == MeasurementSet::kSpnm;
    };
    // Either space can be the spectral one, so both are tested; a reference without spectra is
    // left unchanged and reported as success.
    if (spectralSpace(reference.dataSpace) || spectralSpace(reference.colorimetricSpace))
        return reference.spectraToXYZ();
    return EngineResult::Success;
}

// Takes what follows the last slash or backslash: "out/Camera.icc" gives "Camera.icc", or "Camera"
// with `cutIcc`. A null path gives an empty string.
std::string DescriptionFromPath(const char* path, bool cutIcc) {
    std::string name = path ? path : "";
    const std::string::size_type slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    if (cutIcc && name.find(".icc") != std::string::npos)
        name.resize(name.size() - 4);
    return name;
}

void SetDescription(ProfileData& data, const std::string& text) {
    // Longer text is cut by bytes, leaving room for the closing null.
    const size_t length = std::min(text.size(), sizeof data.description - 1);
    std::memcpy(data.description, text.data(), length);
    data.description[length] = 0;
}

int16_t DumpTargetText(const MeasurementSet& set, const BuildOptions& options, ProfileData& data) {
    std::string text;
    if (const int16_t code =
            DumpMeasurementsForProfile(set, options.dumpFolder, options.uniqueCameraModel, text);
        code != EngineResult::Success)
        return code;
    auto* copy = static_cast<char*>(EngineAlloc(text.size() + 1));
    if (!copy)
        return EngineResult::OutOfMemory;
    // The closing null comes from EngineAlloc's zero fill of the extra byte.
    std::memcpy(copy, text.data(), text.size());
    // The old text is released only once its replacement is complete, so a failure above leaves
    // `data` untouched. `data` then owns the new block.
    EngineFree(data.targetText);
    data.targetText = copy;
    return EngineResult::Success;
}

// Overwrites both attribute words. Transmissive sets 1 and `headerFlagBit2` sets 4, so both
// together give 5.
void SetHeaderFlags(ProfileData& data, const BuildOptions& options) {
    uint32_t flags = options.transmissive ? 1 : 0;
    if (options.headerFlagBit2)
        flags |= 4;
    data.deviceAttributes[0] = 0;
    data.deviceAttributes[1] = flags;
}

bool StandardIlluminantRecord(int illuminant, SpectralRecord& record) {
    const CieSpectralTable* table = CieIlluminantTable(illuminant);
    // The table's step must divide 5, so that the 5 nm grid can land on its entries: 1 and 5 pass,
    // 10 is refused. On refusal `record` is not changed.
    if (!table || table->step == 0 || 5 % table->step != 0)
        return false;
    record.start = 300;
    record.end = 830;
    record.step = 5;
    for (int i = 0, nm = 300; nm <= 830; ++i, nm += 5) {
        // Signed arithmetic lets wavelengths below the table's start come out negative and read as
        // 0. For a table from 380 in steps of 5, 300 gives -80 and is not covered, while 390 gives
        // 10 and reads entry 2.
        const int64_t offset = static_cast<int64_t>(nm) - table->start;
        const bool covered = offset >= 0 && offset % table->step == 0 &&
                             offset / table->step < static_cast<int64_t>(table->count);
        record.values[i] = covered ? table->values[offset / table->step] : 0.0;
    }
    return true;
}

namespace {

bool chromaticity(const SpectralRecord& light, float xy[2]) {
    float XYZ[3] = {};
    IlluminantToXYZ(light, XYZ, kEngineObserverTables, 0);
    const float sum = XYZ[0] + XYZ[1] + XYZ[2];
    // Written as a negation so that a NaN sum is refused along with zero and negative ones.
    if (!(sum > 0.0f))
        return false;
    xy[0] = XYZ[0] / sum;
    xy[1] = XYZ[1] / sum;
    return true;
}

} // namespace

// Finds the light source code by chromaticity: no illuminant in the options means D65, and one
// that cannot be evaluated or resembles none of the listed lights gives 255.
int32_t DngLightSource(const BuildOptions& options) {
    constexpr int32_t kD65 = 21, kOther = 255;
    if (options.illuminantStart <= 0)
        return kD65;
    SpectralRecord light{};
    light.start = options.illuminantStart;
    light.end = options.illuminantEnd;
    light.step = options.illuminantStep;
    // The cap keeps the copy below within the record's capacity.
    const int count = std::min(SpectralRecordCount(light), kSpectralRecordCapacity);
    if (count < 2)
        return kOther;
    std::copy(options.illuminantValues, options.illuminantValues + count, light.values);
    float xy[2];
    if (!chromaticity(light, xy))
        return kOther;
    // csContext illuminant numbers and their EXIF codes.
    static const struct {
        int illuminant;
        int32_t exif;
    } lights[] = {{1, 23}, {2, 17}, {3, 21}, {17, 20}, {18, 22}, {19, 18}, {20, 19}};
    constexpr float kSameLight = 0.003f;
    // The first light within the tolerance wins, not the nearest, so the order of the list
    // matters. Offsets of 0.002 in both x and y are about 0.0028 apart and match. A light whose
    // table cannot be used is passed over.
    for (const auto& candidate : lights) {
        SpectralRecord standard{};
        float standardXy[2];
        if (StandardIlluminantRecord(candidate.illuminant, standard) &&
            chromaticity(standard, standardXy) &&
            std::hypot(xy[0] - standardXy[0], xy[1] - standardXy[1]) <= kSameLight)
            return candidate.exif;
    }
    return kOther;
}

// A null record gives zero shots and patches; otherwise it must reach at least to
// kShotRecordPatchesIndex.
void ShotLayout(const int32_t* shotRecord, int32_t& shots, int32_t& patches) {
    shots = shotRecord ? shotRecord[0] : 0;
    patches = shotRecord ? shotRecord[kShotRecordPatchesIndex] : 0;
}

namespace {

// Lab, XYZ and spectrum must all agree. A NaN is near nothing, so a record holding one in a
// compared value differs even from its own copy.
bool sameReferenceColour(const MeasurementRecord& a, const MeasurementRecord& b) {
    const auto near = [](double x, double y) { return std::fabs(x - y) <= kSameReferenceColour; };
    for (int c = 0; c < 3; ++c)
        if (!near(a.Lab[c], b.Lab[c]) || !near(a.XYZ[c], b.XYZ[c]))
            return false;
    const int bands = SpectralRecordCount(a.spectrum);
    if (bands != SpectralRecordCount(b.spectrum) || a.spectrum.start != b.spectrum.start)
        return false;
    for (int k = 0; k < bands; ++k)
        if (!near(a.spectrum.values[k], b.spectrum.values[k]))
            return false;
    return true;
}

} // namespace

// Compares each record with the first one kept of each colour, so closeness does not chain: values
// at 0, 0.8 and 1.6 tolerances count as two colours, because the third is measured against the
// first.
int32_t DistinctColourCount(const MeasurementSet& reference) {
    std::vector<const MeasurementRecord*> colours;
    for (int32_t i = 0; i < reference.count; ++i) {
        const MeasurementRecord& record = reference.records[i];
        if (record.flags[0] == 'I')
            continue;
        if (std::none_of(colours.begin(), colours.end(), [&record](const MeasurementRecord* seen) {
                return sameReferenceColour(*seen, record);
            }))
            colours.push_back(&record);
    }
    return static_cast<int32_t>(colours.size());
}

// Raises the order while the distinct colours suffice for its terms; exactly kColoursPerLutTerm
// colours per term is enough. Order 1 is the floor, even for a set too small to support it.
int16_t LutModelOrder(int32_t distinct, int32_t wanted) {
    int16_t order = 1;
    for (int16_t next = 2; next <= wanted; ++next) {
        const int32_t terms = polyTermCount(3, next);
        if (terms < 0 || int64_t(terms) * kColoursPerLutTerm > distinct)
            break;
        order = next;
    }
    return order;
}

// The constructor receives `result` too, so callers must check the code as well as the pointer.
// Only a failed allocation of the object itself gives null.
std::unique_ptr<PolyModel> MakePolyModel(int16_t order, int16_t& result) {
    std::unique_ptr<PolyModel> model(new (std::nothrow) PolyModel(order, result));
    if (!model)
        result = EngineResult::OutOfMemory;
    return model;
}

void LeaveOutClipped(MeasurementSet& measurement, MeasurementSet& reference, const char* caller) {
    if (measurement.dataSpace != MeasurementSet::kRGB)
        return;
    if (const int32_t clipped = measurement.ignoreClipped(reference); clipped > 0)
        EngineDebug("%s: %d clipped patches left out of the fit", caller, clipped);
}

// Keeps every record, ignored ones included, so that entry i still belongs to record i. The
// reserve guards against a negative count, which would turn into a huge size.
std::vector<std::array<float, 3>> DeviceValues(const MeasurementSet& measurement) {
    std::vector<std::array<float, 3>> device;
    device.reserve(size_t(std::max(measurement.count, 0)));
    for (int32_t i = 0; i < measurement.count; ++i) {
        const float* values = measurement.records[i].device;
        device.push_back({values[0], values[1], values[2]});
    }
    return device;
}

void FillFitReport(FitReport* report, std::vector<std::array<float, 3>> device,
                   const MeasurementSet& mapped, int32_t formula, float mean, float maximum,
                   float fileTolerance) {
    if (!report)
        return;
    report->clear();
    // Rows pair by index, so both lists are cut to the shorter one. With 24 device rows and 30
    // mapped records, a white at record 26 falls outside and is reported as -1.
    const size_t count = std::min(device.size(), size_t(std::max(mapped.count, 0)));
    device.resize(count);
    report->device = std::move(device);
    for (size_t i = 0; i < count; ++i) {
        std::array<float, 3> Lab{};
        mapped.getLab(int32_t(i), Lab.data());
        report->referenceLab.push_back(Lab);
    }
    report->whiteIndex =
        mapped.whiteRecord >= 0 && size_t(mapped.whiteRecord) < count ? mapped.whiteRecord : -1;
    report->deltaEFormula = formula;
    report->mean = mean;
    report->maximum = maximum;
    report->fileTolerance = fileTolerance;
}
