/*
 * Turns a chart's measured device values and reference colours, given as files, measurement sets
 * or plain arrays, into a profile on disk or in memory. The file route ends in ComputeProfile, the
 * array route in ComputeProfileInMemory; both copy the sets, refuse unusable data, run a builder
 * on a ProfileData record, and release its tables once the profile is written or the build has
 * failed. ComputeProfile picks the builder by profile type, ComputeProfileInMemory by
 * poly_quality. The array route keeps its caller's hooks in process-wide variables, so its mutex
 * is held from their installation until the build returns.
 */
#include "builders/EngineEntry.h"

#include "base/EngineLog.h"
#include "base/ResultCodes.h"
#include "base/VectorState.h"
#include "builders/BuilderSteps.h"
#include "builders/LutProfileBuilder.h"
#include "builders/MatrixProfileBuilder.h"
#include "colorimetry/ColourMaths.h"
#include "data/CgatsReader.h"
#include "data/ProfileData.h"
#include "writers/ProfileAssembly.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr int32_t kLutProfileType = 3;
constexpr int32_t kCaptureOneType = 7;
// The scale handed to the caller's progress function: a quick build that succeeds ends with a
// report of 10000 out of 10000.
constexpr int32_t kQuickProgressScale = 10000;

// The quick profile's installed hooks; replaced by every BuildInMemoryProfile
// call.
void* gProgressContext = nullptr;
QuickProgressFunction gProgress = nullptr;
QuickAbortFunction gAbortQuery = nullptr;
// Held for a whole BuildInMemoryProfile call. It is not recursive, so a progress or abort hook
// must not call BuildInMemoryProfile itself.
std::mutex gInMemoryBuild;

// The nothrow form gives null instead of an exception, which the callers turn into CouldNotStart.
std::unique_ptr<MeasurementSet> newSet() {
    return std::unique_ptr<MeasurementSet>(new (std::nothrow) MeasurementSet);
}

// Working copies of the caller's sets, so that the builders never change them; data no
// profile should be built from is refused here.
int16_t copySets(const MeasurementSet& measurement, const MeasurementSet& reference,
                 std::unique_ptr<MeasurementSet>& measurementCopy,
                 std::unique_ptr<MeasurementSet>& referenceCopy) {
    measurementCopy = newSet();
    referenceCopy = newSet();
    if (!measurementCopy || !referenceCopy)
        return EngineResult::CouldNotStart;
    if (const int16_t code = measurement.copyTo(*measurementCopy); code != EngineResult::Success)
        return code;
    if (const int16_t code = reference.copyTo(*referenceCopy); code != EngineResult::Success)
        return code;
    // Records flagged 'I' do not count here, so patches skipped by BuildInMemoryProfile can bring
    // a chart below kMinimumUsablePatches.
    return CheckProfileInput(*measurementCopy, *referenceCopy);
}

// A record that no patch has filled yet: flagged 'I', so that the builders drop
// it.
void initQuickRecord(MeasurementRecord& record, int index) {
    // Both sets get this state for every patch before any value is stored, so a skipped patch
    // still takes up its position in each of them.
    record = MeasurementRecord{};
    // The patch index serves as identifier. AlignForBuild may pair the sets by identifier and
    // fails on duplicates, so patch i must carry the same, unique text in both.
    std::snprintf(record.identifier, sizeof record.identifier, "%d", index);
    std::strcpy(record.flags, "I");
    record.index = index;
    for (int32_t& spare : record.spare)
        spare = -1;
    // Marks only channels 4 to 8 as unset; the lower ones keep what the reset above gave them, and
    // the caller fills 0 to 2 for a patch that is used.
    for (int i = 4; i < 9; ++i)
        record.device[i] = kUnsetValue;
    record.LCh[0] = kUnsetValue;
    record.LCh[1] = record.LCh[2] = kUnsetOpponent;
}

} // namespace

// The builders' callback has no context argument. This function adds the stored one, which is why
// the hooks live in process-wide variables.
int ReportProgress(int value, int scale) {
    return gProgress ? gProgress(gProgressContext, value, scale) : 0;
}

// Without a hook the answer is 0, which lets the build go on.
int QueryAbort() {
    return gAbortQuery ? gAbortQuery() : 0;
}

int16_t RunProfileBuild(const ProfileBuildRequest* request) {
    if (!request) {
        EngineWarning("RunProfileBuild: no request");
        return EngineResult::CouldNotStart;
    }
    // A request with missing paths is refused in ComputeProfileFromFiles, one without options or
    // results in ComputeProfile.
    return ComputeProfileFromFiles(request->measurementPath, request->referencePath,
                                   request->outputPath, request->cmmSignature, request->copyright,
                                   request->prefs, request->options, request->results,
                                   request->callbacks);
}

int16_t ComputeProfileFromFiles(const char* measurementPath, const char* referencePath,
                                char* outputPath, uint32_t cmmSignature, const char* copyright,
                                ScanPrefs* prefs, BuildOptions* options, BuildResults* results,
                                ProgressCallbacks* callbacks) {
    if (!measurementPath || !referencePath || !outputPath) {
        EngineWarning("ComputeProfileFromFiles: missing path");
        return EngineResult::CouldNotStart;
    }
    const std::unique_ptr<MeasurementSet> measurement = newSet();
    const std::unique_ptr<MeasurementSet> reference = newSet();
    if (!measurement || !reference)
        return EngineResult::CouldNotStart;
    if (const int16_t code = ReadCGATSMeasurements(measurementPath, *measurement);
        code != EngineResult::Success)
        return code;
    // Only the measurement is forced to RGB; the reference keeps the data space it was read with.
    if (measurement->dataSpace != MeasurementSet::kRGB) {
        measurement->dataSpace = MeasurementSet::kRGB;
        measurement->channelCount = 3;
    }
    if (const int16_t code = ReadCGATSMeasurements(referencePath, *reference);
        code != EngineResult::Success)
        return code;
    // The sets change places here: ComputeProfile takes the reference first. It also makes the
    // check for null options and results, so that refusal comes only after both files have been
    // read.
    return ComputeProfile(*reference, outputPath, *measurement, cmmSignature, copyright, prefs,
                          options, results, callbacks);
}

int16_t ComputeProfile(const MeasurementSet& reference, char* outputPath,
                       const MeasurementSet& measurement, uint32_t cmmSignature,
                       const char* copyright, ScanPrefs* prefs, BuildOptions* options,
                       BuildResults* results, ProgressCallbacks* callbacks) {
    VectorState::clearUpper();
    if (!options || !results) {
        EngineWarning("ComputeProfile: no options or results record");
        return EngineResult::CouldNotStart;
    }
    // Exponents of 1 are the starting point; a builder's exponent search may replace them, and the
    // writer below must receive the same array.
    float gammas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ProfileData data{};
    std::unique_ptr<MeasurementSet> measurementCopy, referenceCopy;
    // Returning here needs no FreeProfileTables, since no builder has yet put a table into the
    // record.
    if (const int16_t code = copySets(measurement, reference, measurementCopy, referenceCopy);
        code != EngineResult::Success)
        return code;
    // Written into the caller's own options, where these values remain after the call.
    options->cmmSignature = cmmSignature;
    options->copyright = copyright;

    // A small chart, or repeated shots of one (many records of few colours), is too little for
    // a table: a matrix profile is built, and the caller told why.
    results->tableRefusedRecords = 0;
    // Both figures are cleared for every profile type, so a reused results record cannot show an
    // earlier refusal.
    results->tableRefusedColours = 0;
    if (options->profileType == kLutProfileType) {
        const int32_t distinct = DistinctColourCount(*referenceCopy);
        // Too few records settle the matter without looking at the preferences, and the caller
        // then learns of it only through the results record.
        bool tooFew = measurementCopy->count < kLutMinimumRecords;
        if (!tooFew) {
            // ComputeLutProfile resolves its preferences in the same way, so this test judges the
            // order that the builder will be asked for.
            const ScanPrefs& used = ResolveBuildPrefs(prefs, *options);
            // With poly_quality 5 the model must reach min(5, 3) = 3, so order 2 is refused; with
            // poly_quality 2 the limit is 2 and order 2 passes. Order 1 asks for no grid and is
            // not tested. For example, 24 colours shot six times make 144 records, enough by
            // number, but allow only 24 / 2 = 12 terms.
            tooFew =
                used.poly_quality > 1 && LutModelOrder(distinct, used.poly_quality) <
                                             std::min<int32_t>(used.poly_quality, kLowestLutOrder);
            if (tooFew)
                EngineWarning("ComputeProfile: %d records hold only %d distinct colours, too few "
                              "for a look-up table: a matrix profile is built",
                              measurementCopy->count, distinct);
        }
        if (tooFew) {
            // Changing the type in the options sends the build into the matrix branch below; the
            // caller finds 7 there afterwards.
            options->profileType = kCaptureOneType;
            results->tableRefusedRecords = measurementCopy->count;
            results->tableRefusedColours = distinct;
        }
    }
    int16_t code;
    if (options->profileType == kLutProfileType) {
        // ComputeLutProfile only fills the record and writes no profile, so the flag must be 0 for
        // the writing step below to run.
        options->builderWritesProfile = 0;
        options->pcs = FourCC("Lab ");
        if (prefs)
            prefs->map_white_maintain_hue = 0;
        code = ComputeLutProfile(*referenceCopy, &data, gammas, *measurementCopy, outputPath, prefs,
                                 options, results, callbacks);
    } else {
        code = ComputeMatrixProfile(*referenceCopy, &data, *measurementCopy, outputPath, gammas,
                                    prefs, options, results, callbacks, nullptr, nullptr);
    }
    // After a matrix build the caller's flag decides: nonzero means the builder has written the
    // profile itself, and a second write is left out.
    if (code == EngineResult::Success && !options->builderWritesProfile) {
        const ScanPrefs& used = prefs ? *prefs : defaultScanPrefs();
        // At poly_quality 1 ComputeLutProfile leaves a 3x3 matrix and no grid in the record, so
        // the matrix writer has to take it.
        code = used.poly_quality == 1 ? WriteMatrixProfile(&data, outputPath, cmmSignature, options,
                                                           gammas, nullptr, nullptr)
                                      : WriteLutProfile(&data, outputPath, cmmSignature, options,
                                                        gammas, nullptr, nullptr);
    }
    // Reached after failures too, because a builder may have allocated a grid before it stopped. A
    // return added between the builder call and this line would leak it.
    FreeProfileTables(&data);
    return code;
}

int16_t ComputeProfileInMemory(const MeasurementSet& reference, uint8_t** outBuffer,
                               const MeasurementSet& measurement, uint32_t* outSize,
                               const char* name, ScanPrefs* prefs, BuildOptions* options,
                               BuildResults* results, ProgressCallbacks* callbacks) {
    VectorState::clearUpper();
    if (!outBuffer)
        return EngineResult::Success;
    *outBuffer = nullptr;
    // Tested after *outBuffer has been cleared, so a refusal here leaves a null pointer that the
    // caller may pass to free().
    if (!outSize || !options || !results) {
        EngineWarning("ComputeProfileInMemory: missing size, options or results");
        return EngineResult::CouldNotStart;
    }
    float gammas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ProfileData data{};
    std::unique_ptr<MeasurementSet> measurementCopy, referenceCopy;
    if (const int16_t code = copySets(measurement, reference, measurementCopy, referenceCopy);
        code != EngineResult::Success)
        return code;
    const ScanPrefs& used = prefs ? *prefs : defaultScanPrefs();
    int16_t code;
    // The profile type is not consulted here. For any order but 1 the matrix builder receives the
    // buffer itself, and no writer follows in this branch.
    if (used.poly_quality != 1) {
        code = ComputeMatrixProfile(*referenceCopy, &data, *measurementCopy, name, gammas, prefs,
                                    options, results, callbacks, outBuffer, outSize);
    } else {
        // Order 1 makes the look-up-table builder store a plain matrix with XYZ as connection
        // space, which the matrix writer then puts into the caller's buffer.
        code = ComputeLutProfile(*referenceCopy, &data, gammas, *measurementCopy, name, prefs,
                                 options, results, callbacks);
        if (code == EngineResult::Success)
            code = WriteMatrixProfile(&data, name, FourCC("????"), options, gammas, outBuffer,
                                      outSize);
    }
    FreeProfileTables(&data);
    return code;
}

int16_t BuildInMemoryProfile(uint8_t** outBuffer, uint32_t* outSize, const char* name,
                             const char* copyright, int count, const uint8_t* skip,
                             const char* controls, const double* device, const double* reference,
                             int reserved, bool quick, float* meanOut, float* secondOut,
                             void* progressContext, QuickProgressFunction progress,
                             QuickAbortFunction abortQuery) {
    // The additional null selects the overload with a report; without it this call would resolve
    // to this same function and recurse without end.
    return BuildInMemoryProfile(outBuffer, outSize, name, copyright, count, skip, controls, device,
                                reference, reserved, quick, meanOut, secondOut, progressContext,
                                progress, abortQuery, nullptr);
}

int16_t BuildInMemoryProfile(uint8_t** outBuffer, uint32_t* outSize, const char* name,
                             const char* copyright, int count, const uint8_t* skip,
                             const char* controls, const double* device, const double* reference,
                             int, bool quick, float* meanOut, float* secondOut,
                             void* progressContext, QuickProgressFunction progress,
                             QuickAbortFunction abortQuery, FitReport* report) {
    // Returns before the ComputeProfileInMemory call leave the buffer pointer, the size and both
    // figures as the caller set them.
    if (count <= 0 || !device || !reference) {
        EngineDebug("BuildInMemoryProfile: no patches or no values");
        return EngineResult::CouldNotStart;
    }
    // The hooks below are process-wide: one build at a time owns them.
    const std::lock_guard<std::mutex> lock(gInMemoryBuild);
    // All three are overwritten, even with null, so a call without hooks does not inherit those of
    // the call before.
    gProgressContext = progressContext;
    gProgress = progress;
    gAbortQuery = abortQuery;
    ProgressCallbacks callbacks = {ReportProgress, QueryAbort, 0, kQuickProgressScale,
                                   kQuickProgressScale};
    // In a quick build the part of the name after its last slash also becomes the profile's
    // description.
    if (!name || !name[0])
        name = quick ? "QuickProfile v4.icc" : "CaptureFlowProfile.icc";

    const std::unique_ptr<MeasurementSet> measurement = newSet();
    const std::unique_ptr<MeasurementSet> referenceSet = newSet();
    if (!measurement || !referenceSet)
        return EngineResult::CouldNotStart;
    if (const int16_t code = measurement->allocate(count); code != EngineResult::Success)
        return code;
    if (const int16_t code = referenceSet->allocate(count); code != EngineResult::Success)
        return code;
    measurement->dataSpace = MeasurementSet::kRGB;
    measurement->channelCount = 3;
    referenceSet->dataSpace = MeasurementSet::kLab;
    referenceSet->channelCount = 3;

    int kept = 0;
    for (int i = 0; i < count; ++i) {
        MeasurementRecord& m = measurement->records[i];
        MeasurementRecord& r = referenceSet->records[i];
        initQuickRecord(m, i);
        initQuickRecord(r, i);
        // The patch keeps its 'I' in both sets, so the builders remove it from both and the
        // remaining records still match.
        if (skip && skip[i])
            continue;
        ++kept;
        char flags[4] = "N";
        if (controls) {
            // Patch i owns characters 3i to 3i + 2, so patch 2 reads 6 to 8. The entries need no
            // terminator of their own, as the next line adds one.
            std::memcpy(flags, controls + 3 * i, 3);
            flags[3] = 0;
        }
        std::strcpy(m.flags, flags);
        std::strcpy(r.flags, flags);
        for (int c = 0; c < 3; ++c) {
            m.device[c] = r.device[c] = static_cast<float>(device[3 * i + c]);
            r.XYZ[c] = static_cast<float>(reference[3 * i + c]);
        }
        // The reference set is declared as L*a*b*, and CheckProfileInput tests those values, so
        // they are derived from the XYZ here.
        XYZToLabD50(r.XYZ, r.Lab);
    }
    // Counts only what `skip` leaves. One to four kept patches pass this test and are refused
    // later by CheckProfileInput.
    if (kept == 0) {
        EngineDebug("BuildInMemoryProfile: every patch is skipped");
        return EngineResult::EmptySet;
    }

    BuildOptions options{};
    options.copyright = copyright;
    options.pcs = FourCC("XYZ ");
    // In a quick build this formula only ranks the exponent trials; the figures handed back come
    // from a later fit with formula 0.
    options.deltaEFormula = 2;
    options.builderWritesProfile = 1;
    options.fitReport = report;
    ScanPrefs prefs{};
    for (float& level : prefs.deviceWhiteLevel)
        level = 1.0f;
    prefs.curveFactor = 1.0f;
    // This value chooses the route in ComputeProfileInMemory: 1 leads to the order-1 matrix of
    // ComputeLutProfile, 5 to ComputeMatrixProfile.
    prefs.poly_quality = quick ? 1 : 5;
    prefs.map_white_maintain_hue = 1;
    // Makes the quick build search the input exponents on its order-1 model; the final fit then
    // uses the exponents found.
    prefs.iterate_on_gamma_basic = 1;
    prefs.merge_transform_with_alt = quick ? 0 : 1;
    prefs.lut_grid_flag = 1;

    BuildResults results{};
    const int16_t code = ComputeProfileInMemory(*referenceSet, outBuffer, *measurement, outSize,
                                                name, &prefs, &options, &results, &callbacks);
    // A refused build has no figures: its zeroed results would read as a perfect fit.
    const bool built = code == EngineResult::Success;
    // The return code decides, not the values: ComputeLutProfile stores its figures before the
    // profile is written, so a failed write would leave plausible numbers behind.
    if (meanOut)
        *meanOut = built ? results.values[0] : kNoFigure;
    if (secondOut)
        *secondOut = built ? results.values[1] : kNoFigure;
    return code;
}
