#include "builders/MatrixProfileBuilder.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "builders/BuilderSteps.h"
#include "models/CurveMatrixOptimizer.h"
#include "models/PolyModel.h"
#include "writers/DcpOptions.h"
#include "writers/ProfileWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kIccParameterMask = 0x549;
// Option byte B adds the shared output stage and the restricted second row
// (0x549 + 0xA2C8).
constexpr uint32_t kWideParameterMask = 0xA811;
constexpr uint32_t kGammasChanged = CurveMatrixFlag::InputGamma;
constexpr uint32_t kMemoryProfileBytes = 600000;
constexpr int kBiasCandidates = 41;
constexpr int32_t kLightSourceA = 17;
constexpr int32_t kLightSourceD65 = 21;
constexpr const char* kDefaultCameraModel = "Fujifilm X-T1";
// The last stage weighs the largest difference against the mean. At half weight it bought a
// lower maximum with a mean well above the mean-only stage's, often above the linear start's,
// which was then kept and the fitted curves lost; at a tenth the mean stays within a few
// hundredths of the mean-only fit while the maximum still falls.
constexpr float kLastStageMaximumWeight = 0.1f;
// Percent of the progress window: the bias search reports within its first tenth and the first
// optimiser stage goes on from there to 20, so that the progress shown never runs back.
constexpr int32_t kBiasSearchEnd = 10;
constexpr int32_t kFirstStageEnd = 20;

float biasCandidate(int m) {
    return 0.1f + 0.02f * m;
}

float fitScore(const float figures[2]) {
    const float sum = figures[0] + figures[1];
    return sum > 0.0f ? 1.0f / sum : 0.0f;
}

// Fits `model` with the biases `trial`; a fit that scores above `bestScore` makes them `best`.
void keepBetterBiases(const MeasurementSet& measurement, const MeasurementSet& reference,
                      PolyModel& model, const float trial[3], int formula, float& bestScore,
                      float best[3]) {
    float figures[2];
    if (model.fitXYZ(measurement, reference, trial, figures, formula, 0) != EngineResult::Success)
        return;
    if (const float score = fitScore(figures); score > bestScore) {
        bestScore = score;
        std::copy(trial, trial + 3, best);
    }
}

using OptimizerPtr = std::unique_ptr<CurveMatrixOptimizer>;

OptimizerPtr makeOptimizer(const ProgressCallbacks* callbacks, int16_t& result) {
    OptimizerPtr optimizer(new (std::nothrow) CurveMatrixOptimizer(callbacks, &result));
    if (!optimizer)
        result = EngineResult::OutOfMemory;
    return optimizer;
}

// One optimiser run over `set` with the parameter mask `flags`. The optimiser's
// -1 for a stop asked by the abort query becomes the engine's abort code, so
// that the caller does not read it as "could not start".
int16_t runStage(CurveMatrixOptimizer& optimizer, const MeasurementSet& set, uint32_t flags,
                 int32_t progressStart, int32_t progressEnd, BuildResults& statistics) {
    optimizer.progressStart = progressStart;
    optimizer.progressEnd = progressEnd;
    CurveMatrixParams params = optimizer.parameters();
    params.flags = flags;
    const int16_t code = optimizer.optimize(&set, params, &statistics, nullptr, 0);
    return code == -1 ? EngineResult::Aborted : code;
}

// The refined model replaces the linear start only when its mean difference is no larger:
// the stages minimise penalised costs, and their end can be worse than where they began.
int16_t keepBetterOfLinearStart(CurveMatrixOptimizer& optimizer, const double* linearStart,
                                int16_t channels, uint32_t flags, BuildResults& figures) {
    double refined[CurveMatrixParams::kMaxParameters];
    int16_t refinedCount = 0, refinedChannels = 0;
    uint32_t refinedFlags = 0;
    optimizer.getParameters(refined, &refinedCount, &refinedChannels, &refinedFlags);
    BuildResults refinedFigures{};
    optimizer.finalStatistics(&refinedFigures, nullptr, 0);
    if (const int16_t code = optimizer.setParameters(linearStart, 0, channels, flags);
        code != EngineResult::Success)
        return code;
    BuildResults linearFigures{};
    optimizer.finalStatistics(&linearFigures, nullptr, 0);
    if (linearFigures.values[0] < refinedFigures.values[0]) {
        EngineDebug("ComputeMatrixProfile: the refined model (mean %.3f) is worse than the "
                    "linear start (%.3f), which is kept",
                    refinedFigures.values[0], linearFigures.values[0]);
        figures = linearFigures;
        return EngineResult::Success;
    }
    figures = refinedFigures;
    return optimizer.setParameters(refined, 0, refinedChannels, refinedFlags);
}

// Runs the measured device values through the tone curves of a Capture One TIFF, read as the
// profile's input tables read them.
void applyTransferTables(const TransferTables& tables, MeasurementSet& measurement,
                         MeasurementSet& reference) {
    EngineDebug("Transfer Function from Capture One present, running RGB data through "
                "the curves");
    for (int32_t i = 0; i < measurement.count; ++i)
        for (int c = 0; c < 3; ++c) {
            const uint16_t* table = tables.tables[tables.tableCount == 3 ? c : 0];
            const float v = measurement.records[i].device[c];
            const float mapped =
                255.0f * TransferTableValue(table, tables.entriesPerTable, v / 255.0f);
            measurement.records[i].device[c] = mapped;
            if (i < reference.count)
                reference.records[i].device[c] = mapped;
        }
}

bool usableTransferTables(const TransferTables& tables) {
    return tables.tables && (tables.tableCount == 1 || tables.tableCount == 3) &&
           (tables.entriesPerTable == 65536 || tables.entriesPerTable == 256);
}

// The two shots of a dual-illuminant profile: the first-shot pair is integrated
// under D65 into the working sets, the second-shot pair under standard
// illuminant A into `measurementA` and `referenceA`.
int16_t splitShots(MeasurementSet& measurement, MeasurementSet& reference, int32_t patches,
                   int observer, MeasurementSet& measurementA, MeasurementSet& referenceA) {
    if (patches < 1 || measurement.count != 2 * patches || reference.count < patches) {
        EngineWarning("ComputeMatrixProfile: two shots of %d patches do not match "
                      "%d measurement "
                      "and %d reference records",
                      patches, measurement.count, reference.count);
        return EngineResult::SetsDoNotMatch;
    }
    if (!reference.spectral) {
        EngineWarning("ComputeMatrixProfile: a two-illuminant profile needs reference "
                      "spectra");
        return EngineResult::NotUsable;
    }
    SpectralRecord d65{}, a{};
    if (!StandardIlluminantRecord(3, d65) || !StandardIlluminantRecord(2, a))
        return EngineResult::NotUsable;
    int16_t code = measurement.copyTo(measurementA);
    if (code == EngineResult::Success)
        code = reference.copyTo(referenceA);
    if (code != EngineResult::Success)
        return code;
    std::copy(measurement.records + patches, measurement.records + 2 * patches,
              measurementA.records);
    measurementA.count = measurement.count = patches;
    referenceA.count = reference.count = patches;
    if ((code = reference.spectraToXYZ(d65, observer)) != EngineResult::Success ||
        (code = referenceA.spectraToXYZ(a, observer)) != EngineResult::Success)
        return code;
    reference.spectral = referenceA.spectral = 0;
    return EngineResult::Success;
}

std::string renamedCameraModel(const char* model) {
    std::string text = model ? model : "";
    if (text.empty()) {
        EngineDebug("ComputeMatrixProfile: no camera model, \"%s\" used", kDefaultCameraModel);
        text = kDefaultCameraModel;
    }
    static const struct {
        const char* key;
        const char* replacement;
    } renames[] = {
        {"Hasselblad H5D-60", "Hasselblad 60-14-Coated5"},
        {"Hasselblad H5D-50", "Hasselblad 50-15-Coated5"},
        {"Hasselblad H4D-60", "Hasselblad 60-Coated"},
        {"Hasselblad H4D-50", "Hasselblad 50-Coated"},
        {"Sinar eShutter_ Sinarback eXact", "Sinarback eXact"},
        {"Canon EOS REBEL", "Canon EOS 700D"},
        {"NIKON CORPORATION NIKON", nullptr},
        {"Leaf Aptus-II 7", "Leaf AFi-II 7"},
    };
    for (const auto& rename : renames) {
        if (text.find(rename.key) == std::string::npos)
            continue;
        if (rename.replacement)
            text = rename.replacement;
        else
            text.erase(0, std::min<size_t>(18, text.size()));
    }
    return text;
}

// The fitted model goes into the record: its matrix and the colorants (its
// columns).
void storeOptimizedModel(const CurveMatrixOptimizer& optimizer, ProfileData& data,
                         float gammas[4]) {
    const CurveMatrixParams& params = optimizer.parameters();
    const int n = params.channelCount;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double value = c < n ? params.matrix[r * n + c] : 0.0;
            data.matrix[3 * r + c] = static_cast<float>(value);
            data.modelMatrix[3 * r + c] = value;
            data.colorants[c][r] = static_cast<float>(value);
        }
    if (params.flags & kGammasChanged)
        for (int c = 0; c < 3 && c < n; ++c)
            gammas[c] = static_cast<float>(params.inputGamma[c]);
}

// Tone-curve entries of the colorant-and-curve tags and of the tables' input and output tables:
// a dark shot's data lies in the first tenth of the device range, where the L*a*b* table's
// cube-root input tables are steepest.
constexpr uint16_t kCurveEntries = 4096;

int16_t widenTables(LutRecord& lut) {
    FreeLutTables(&lut);
    lut.inputTableBytes = lut.outputTableBytes = 2 * kCurveEntries;
    if (ProfileWriter::makeIdentityTables(&lut.inputTables, lut.inputTableBytes,
                                          lut.inputChannels) != EngineResult::Success ||
        ProfileWriter::makeIdentityTables(&lut.outputTables, lut.outputTableBytes,
                                          lut.outputChannels) != EngineResult::Success)
        return EngineResult::OutOfMemory;
    return EngineResult::Success;
}

// The colorant and tone-curve tags carry the fitted model where a matrix between curves holds
// it; otherwise they are left out, so that no reader falls back to something else.
int16_t storeMatrixTags(const CurveMatrixOptimizer& optimizer, ProfileData& data,
                        bool identityMatrix) {
    data.omitMatrixTags = identityMatrix || !optimizer.matrixAndCurvesHoldModel();
    if (data.omitMatrixTags)
        return EngineResult::Success;
    for (int c = 0; c < 3; ++c) {
        EngineFree(data.trc[c]);
        data.trc[c] = static_cast<uint16_t*>(EngineAlloc(2 * kCurveEntries));
        data.trcCount[c] = data.trc[c] ? kCurveEntries : 0;
        if (!data.trc[c])
            return EngineResult::OutOfMemory;
        if (!optimizer.toneResponse(c, kCurveEntries, data.trc[c])) {
            EngineWarning("ComputeMatrixProfile: the fitted matrix has no inverse");
            return EngineResult::NotUsable;
        }
    }
    return EngineResult::Success;
}

void setIdentityMatrix(ProfileData& data) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            data.colorants[c][r] = r == c ? 1.0f : 0.0f;
            data.matrix[3 * r + c] = r == c ? 1.0f : 0.0f;
            data.modelMatrix[3 * r + c] = r == c ? 1.0 : 0.0;
        }
}

} // namespace

int16_t FitBiasPerChannel(const MeasurementSet& measurement, float statistics[2],
                          const MeasurementSet& reference, PolyModel& model, float best[3],
                          int formula, const ProgressCallbacks* callbacks) {
    model.shapingMode = PolyShaping::Bias;
    float bestScore = 0.0f;
    best[0] = best[1] = best[2] = biasCandidate(0);
    for (int i = 0; i < kBiasCandidates; ++i)
        for (int j = std::max(0, i - 2); j <= std::min(kBiasCandidates - 1, i + 2); ++j)
            for (int k = j; k <= std::min(kBiasCandidates - 1, i + 2); ++k) {
                if (reportProgressFraction(callbacks, (19.0 * i + 5.0 * j + k + 12.0) / 1026.0))
                    return EngineResult::Aborted;
                const float trial[3] = {biasCandidate(i), biasCandidate(j), biasCandidate(k)};
                keepBetterBiases(measurement, reference, model, trial, formula, bestScore, best);
            }
    return model.fitXYZ(measurement, reference, best, statistics, formula, 0);
}

int16_t FitBiasCommon(const MeasurementSet& measurement, float statistics[2],
                      const MeasurementSet& reference, PolyModel& model, float best[3],
                      int formula) {
    model.shapingMode = PolyShaping::Bias;
    float bestScore = 0.0f;
    best[0] = best[1] = best[2] = biasCandidate(0);
    for (int m = 0; m < kBiasCandidates; ++m) {
        const float trial[3] = {biasCandidate(m), biasCandidate(m), biasCandidate(m)};
        keepBetterBiases(measurement, reference, model, trial, formula, bestScore, best);
    }
    return model.fitXYZ(measurement, reference, best, statistics, formula, 0);
}

namespace {

// What the steps of one build share: the caller's records, the flags read from the options,
// and the sets and optimisers that the fit leaves for the writers.
struct MatrixBuild {
    MatrixBuild(MeasurementSet& reference, ProfileData& data, MeasurementSet& measurement,
                float* gammas, ScanPrefs& p, BuildOptions& options,
                const ProgressCallbacks* callbacks)
        : reference(reference), data(data), measurement(measurement), gammas(gammas), p(p),
          options(options), callbacks(callbacks), optionB(options.negative != 0),
          dng(options.dngProfile != 0), transfer(usableTransferTables(options.toneCurves)) {}

    MeasurementSet& reference;
    ProfileData& data;
    MeasurementSet& measurement;
    float* gammas;
    ScanPrefs& p;
    BuildOptions& options;
    const ProgressCallbacks* callbacks;
    const bool optionB;
    const bool dng;
    const bool transfer;
    bool dual = false;
    bool labTable = false;
    // The second shot of a dual-illuminant profile.
    MeasurementSet measurementA, referenceA;
    // The reference before clipped and ignored records are left out, for the target dump.
    MeasurementSet everything;
    std::vector<std::array<float, 3>> keptDevice;
    // An optimiser reads its set until the profile is written.
    MeasurementSet fitSet, fitSetA;
    OptimizerPtr optimizer, second;
    BuildResults figures{};
};

// The type and connection space that the options' profile type stands for (Capture One's
// tone curves need the L*a*b* table); a DNG profile maps its white in neither space.
void resolveProfileType(MatrixBuild& build) {
    BuildOptions& options = build.options;
    if (!build.dng) {
        const int32_t type = options.profileType;
        if (type == 7 || type == 8 || type == 2 || build.transfer) {
            options.profileType = 1;
            options.pcs = FourCC("Lab ");
        } else if (type == 5 || type == 6) {
            options.profileType = 0;
        } else if (type == 10) {
            options.pcs = FourCC("Lab ");
        }
    } else {
        build.p.map_in_XYZ = 0;
        build.p.map_in_LAB = 0;
    }
}

// Reference spectra are integrated under the job's illuminant when it gives one.
int16_t integrateUnderJobIlluminant(MeasurementSet& reference, const BuildOptions& options) {
    if (reference.spectral && options.illuminantStart > 0) {
        SpectralRecord illuminant{};
        illuminant.start = options.illuminantStart;
        illuminant.end = options.illuminantEnd;
        illuminant.step = options.illuminantStep;
        const int count = std::min(SpectralRecordCount(illuminant), kSpectralRecordCapacity);
        std::copy(options.illuminantValues, options.illuminantValues + count, illuminant.values);
        return reference.spectraToXYZ(illuminant, options.observer);
    }
    return EngineResult::Success;
}

// A dual-illuminant profile is asked for by a DNG job of two shots.
int16_t splitDualShots(MatrixBuild& build) {
    int32_t shots = 0, patches = 0;
    ShotLayout(build.options.shotRecord, shots, patches);
    build.dual = build.dng && shots == 2 && build.options.dualIlluminant == 1;
    if (!build.dual)
        return EngineResult::Success;
    return splitShots(build.measurement, build.reference, patches, build.options.observer,
                      build.measurementA, build.referenceA);
}

// The sets the fit takes: paired, without clipped or ignored records, the reference's colours
// from its spectra, and the device values through Capture One's tone curves.
int16_t prepareSets(MatrixBuild& build) {
    MeasurementSet& measurement = build.measurement;
    MeasurementSet& reference = build.reference;
    int16_t code = EngineResult::Success;
    if ((code = AlignForBuild(measurement, reference, build.callbacks)) != EngineResult::Success ||
        (code = reference.copyTo(build.everything)) != EngineResult::Success)
        return code;
    LeaveOutClipped(measurement, reference, "ComputeMatrixProfile");
    if ((code = measurement.removeIgnored()) != EngineResult::Success ||
        (code = reference.removeIgnored()) != EngineResult::Success ||
        (code = ReferenceFromSpectra(reference)) != EngineResult::Success)
        return code;

    MeasurementSet lightnessControl;
    code = measurement.extractLCSeries(reference, lightnessControl);
    if (code != EngineResult::Success && code != EngineResult::LightnessWarning)
        return code;
    if (reportProgressFraction(build.callbacks, 0.0))
        return EngineResult::Aborted;
    // The profile takes the device values before the transfer curves and the white scaling.
    build.keptDevice = DeviceValues(measurement);
    if (build.transfer)
        applyTransferTables(build.options.toneCurves, measurement, reference);
    return EngineResult::Success;
}

// An ICC profile of type 0 keeps the white's hue, one of type 1 does not.
int16_t mapWhiteForProfile(MatrixBuild& build) {
    ScanPrefs& p = build.p;
    if (!build.dng && build.options.profileType == 0)
        p.map_white_maintain_hue = 1;
    else if (!build.dng && build.options.profileType == 1)
        p.map_white_maintain_hue = 0;
    int16_t code = build.options.whiteMapBalanced
                       ? MapWhiteBalanced(build.measurement, build.reference, p)
                       : MapWhite(build.measurement, build.reference, p);
    // A DNG reader balances on the camera neutral, the chart's white, and so renders that white
    // neutral: the fit takes the colours relative to it, so that its figures are what the
    // reader shows. The colour matrices of a dual-illuminant profile stay with each light's own
    // white.
    if (code == EngineResult::Success && build.dng && !build.dual)
        code = MapWhiteNeutral(build.reference);
    return code;
}

// The header fields of the record, and the 'mft2' table that the profile's tables fill.
void fillHeader(MatrixBuild& build) {
    ProfileData& data = build.data;
    data.dataColourSpace = build.measurement.dataSpace;
    SetHeaderFlags(data, build.options);
    data.deviceClass = FourCC("scnr");
    for (int c = 0; c < 3; ++c)
        data.mediaWhite[c] = build.p.mediaWhite[c] / 100.0f;
    // Version-2 tables: an L*a*b* table, or an XYZ table that the colorant and tone-curve
    // tags repeat where they can.
    build.labTable = build.options.pcs == FourCC("Lab ") && !build.dng;
    data.pcs = build.labTable ? FourCC("Lab ") : FourCC("XYZ ");
    data.lut[0].type = FourCC("mft2");
    data.lut[0].allocateGrid = 1;
    data.lutUsed[0] = 1;
}

// The input exponents in `gammas`: searched as biases when asked, then fitted once more.
int16_t fitInputExponents(MatrixBuild& build) {
    int16_t code = EngineResult::Success;
    const std::unique_ptr<PolyModel> model = MakePolyModel(1, code);
    if (code != EngineResult::Success)
        return code;
    float statistics[2] = {0.0f, 0.0f};
    if (build.p.iterate_on_gamma_basic) {
        ProgressCallbacks searchPart{};
        if (build.callbacks)
            searchPart = progressPart(*build.callbacks, 0.0, kBiasSearchEnd / 100.0);
        code = !build.dng && !build.optionB
                   ? FitBiasPerChannel(build.measurement, statistics, build.reference, *model,
                                       build.gammas, build.options.deltaEFormula,
                                       build.callbacks ? &searchPart : nullptr)
                   : FitBiasCommon(build.measurement, statistics, build.reference, *model,
                                   build.gammas, build.options.deltaEFormula);
        if (code == EngineResult::Aborted)
            return code;
    }
    return model->fitXYZ(build.measurement, build.reference, build.gammas, statistics, 0, 0);
}

// One starting block per channel: the linear fit's coefficients, the given exponent unless
// biases were searched, and no other shaping; channels past the three fitted start empty.
void fillStartingBlocks(const PolyModel& linear, int channels, bool biasSearched,
                        const float* gammas, double* blocks) {
    const double* const* coefficients = linear.coefficients->data;
    for (int c = 0; c < channels; ++c) {
        double* block = blocks + c * StartingBlock::kValues;
        const bool fitted = c < 3;
        block[StartingBlock::Exponent] = fitted && !biasSearched ? gammas[c] : 1.0;
        block[StartingBlock::MatrixRow0] = fitted ? coefficients[0][c] : 0.0;
        block[StartingBlock::MatrixRow1] = fitted ? coefficients[1][c] : 0.0;
        block[StartingBlock::MatrixRow2] = fitted ? coefficients[2][c] : 0.0;
        block[StartingBlock::OutputGamma] = 1.0;
        block[StartingBlock::InputOffset] = 0.0;
        block[StartingBlock::Neutral] = 0.5;
        block[StartingBlock::SumTerm] = 0.0;
        block[StartingBlock::OutputOffset] = 0.0;
    }
}

// The optimiser starts from the least-squares matrix on the linear data, which its identity
// input shaping reproduces; the bias search fitted its matrix to shaped data.
int16_t startOptimizer(MatrixBuild& build) {
    int16_t code = EngineResult::Success;
    const std::unique_ptr<PolyModel> linear = MakePolyModel(1, code);
    if (code != EngineResult::Success)
        return code;
    const float unshaped[3] = {1.0f, 1.0f, 1.0f};
    float linearFigures[2];
    if ((code = linear->fitXYZ(build.measurement, build.reference, unshaped, linearFigures, 0,
                               0)) != EngineResult::Success)
        return code;

    build.optimizer = makeOptimizer(build.callbacks, code);
    if (code != EngineResult::Success)
        return code;
    if ((code = build.reference.copyTo(build.fitSet)) != EngineResult::Success)
        return code;
    const int channels =
        std::clamp<int>(build.fitSet.channelCount, 1, CurveMatrixParams::kMaxChannels);
    double blocks[CurveMatrixParams::kMaxChannels * StartingBlock::kValues];
    fillStartingBlocks(*linear, channels, build.p.iterate_on_gamma_basic != 0, build.gammas,
                       blocks);
    return build.optimizer->setStartingParameters(blocks, static_cast<int16_t>(channels), 0);
}

// A linear stage; unless a quick profile is asked for, then the stages with the parameter
// mask, with the job's difference formula, and with the maximum weighed in, of which the better
// of the end and the linear start is kept.
int16_t runOptimizerStages(MatrixBuild& build) {
    CurveMatrixOptimizer& optimizer = *build.optimizer;
    const MeasurementSet& fitSet = build.fitSet;
    BuildResults& figures = build.figures;
    int16_t code = EngineResult::Success;
    optimizer.deltaEFormula = 0;
    if ((code = runStage(optimizer, fitSet, 0, kBiasSearchEnd, kFirstStageEnd, figures)) !=
        EngineResult::Success)
        return code;
    const uint32_t mask = build.dng ? 0 : build.optionB ? kWideParameterMask : kIccParameterMask;
    if (build.p.poly_quality != 1) {
        double linearStart[CurveMatrixParams::kMaxParameters];
        int16_t linearCount = 0, linearChannels = 0;
        uint32_t linearFlags = 0;
        optimizer.getParameters(linearStart, &linearCount, &linearChannels, &linearFlags);
        if ((code = runStage(optimizer, fitSet, mask, kFirstStageEnd, 50, figures)) !=
            EngineResult::Success)
            return code;
        optimizer.deltaEFormula = std::clamp(build.options.deltaEFormula, 0, 3);
        if ((code = runStage(optimizer, fitSet, mask, 50, 75, figures)) != EngineResult::Success)
            return code;
        optimizer.costKind = fitSet.countFlagged() >= 4 && fitSet.count == 140 ? 3 : 2;
        optimizer.maximumWeight = kLastStageMaximumWeight;
        if ((code = runStage(optimizer, fitSet, mask, 75, 90, figures)) != EngineResult::Success)
            return code;
        if ((code = keepBetterOfLinearStart(optimizer, linearStart, linearChannels, linearFlags,
                                            figures)) != EngineResult::Success)
            return code;
    }
    return EngineResult::Success;
}

// A single-illuminant DNG profile is read balanced on the chart's white: its figures are
// those of the model balanced alike.
int16_t balanceDngOnWhite(MatrixBuild& build) {
    if (build.dng && !build.dual) {
        if (const int16_t code = build.optimizer->balanceOnWhite(); code != EngineResult::Success)
            return code;
        build.optimizer->finalStatistics(&build.figures, nullptr, 0);
    }
    return EngineResult::Success;
}

// The fitted model and its figures go into the record, the results and the fit report.
int16_t storeFitResults(MatrixBuild& build, BuildResults& results) {
    if (const int16_t code = DumpTargetText(build.everything, build.options, build.data);
        code != EngineResult::Success)
        return code;
    storeOptimizedModel(*build.optimizer, build.data, build.gammas);
    if (build.options.identityMatrix)
        setIdentityMatrix(build.data);
    const BuildResults& figures = build.figures;
    std::copy(figures.values, figures.values + 7, results.values);
    FillFitReport(build.options.fitReport, std::move(build.keptDevice), build.fitSet,
                  build.optimizer->deltaEFormula, figures.values[0], figures.values[1],
                  build.labTable ? kLabTableFileTolerance
                  : build.dng    ? kDngFileTolerance
                                 : kModelFileTolerance);
    return EngineResult::Success;
}

// The ICC profile's tables, through Capture One's tone curves when they are given: the L*a*b*
// table, or the XYZ table's neutral correction; then the colorant and tone-curve tags.
int16_t renderIccTables(MatrixBuild& build) {
    CurveMatrixOptimizer& optimizer = *build.optimizer;
    const InputTables inputTables = {build.options.toneCurves.tableCount,
                                     build.options.toneCurves.entriesPerTable,
                                     build.options.toneCurves.tables};
    if (build.transfer)
        optimizer.setInputTables(&inputTables);
    const int16_t tables =
        build.labTable
            ? optimizer.renderLut(&build.data.lut[0], build.data.dataColourSpace)
            : optimizer.neutralCorrection(&build.data.lut[0], build.data.dataColourSpace);
    const int16_t code = storeMatrixTags(optimizer, build.data, build.options.identityMatrix);
    optimizer.setInputTables(nullptr);
    // A fit without tables (a matrix that cannot be inverted) says so in its own code.
    if (tables == EngineResult::NotUsable)
        return tables;
    if (tables != EngineResult::Success) {
        EngineWarning("ComputeMatrixProfile: no profile tables for this data space");
        return EngineResult::SpaceNotSupported;
    }
    return code;
}

// With both out pointers the profile goes into a new block, otherwise to `outputPath`.
int16_t writeIccProfile(ProfileWriter& writer, const BuildOptions& options, const char* outputPath,
                        uint8_t** outBuffer, uint32_t* outSize) {
    if (outBuffer && outSize) {
        *outBuffer = nullptr;
        *outSize = 0;
        auto* block = static_cast<uint8_t*>(EngineAlloc(kMemoryProfileBytes));
        if (!block) {
            EngineWarning("ComputeMatrixProfile: no memory for the profile");
            return EngineResult::OutOfMemory;
        }
        uint32_t size = kMemoryProfileBytes;
        const int16_t code =
            writer.writeICC(outputPath, options.cmmSignature, options.copyright, options.exifText,
                            options.jobText, false, false, false, block, &size);
        if (code != EngineResult::Success) {
            EngineFree(block);
            return code;
        }
        *outBuffer = block;
        *outSize = size;
        return EngineResult::Success;
    }
    return writer.writeICC(outputPath, options.cmmSignature, options.copyright, options.exifText,
                           options.jobText, false, false, false, nullptr, nullptr);
}

// The second light of a dual-illuminant profile: the first fit's parameters, run again over
// the shot under standard illuminant A.
int16_t fitSecondIlluminant(MatrixBuild& build) {
    if (!build.dual)
        return EngineResult::Success;
    MeasurementSet& measurementA = build.measurementA;
    MeasurementSet& referenceA = build.referenceA;
    int16_t code = EngineResult::Success;
    if ((code = CompareMeasurementSets(measurementA, referenceA)) != EngineResult::Success ||
        (code = measurementA.removeIgnored()) != EngineResult::Success ||
        (code = referenceA.removeIgnored()) != EngineResult::Success)
        return code;
    code = build.p.map_relative ? MapWhiteBalanced(measurementA, referenceA, build.p)
                                : MapWhite(measurementA, referenceA, build.p);
    if (code != EngineResult::Success)
        return code;
    build.second = makeOptimizer(build.callbacks, code);
    if (code != EngineResult::Success)
        return code;
    CurveMatrixOptimizer& first = *build.optimizer;
    CurveMatrixOptimizer& second = *build.second;
    double values[CurveMatrixParams::kMaxParameters];
    int16_t count = 0, channelCount = 0;
    uint32_t flags = 0;
    first.getParameters(values, &count, &channelCount, &flags);
    if ((code = second.setParameters(values, count, channelCount, flags)) !=
            EngineResult::Success ||
        (code = referenceA.copyTo(build.fitSetA)) != EngineResult::Success)
        return code;
    // The three runs share the rest of the window one after the other.
    const int32_t start = first.progressEnd;
    const int32_t third = (100 - start) / 3;
    second.deltaEFormula = 0;
    if ((code = runStage(second, build.fitSetA, flags, start, start + third, build.figures)) !=
        EngineResult::Success)
        return code;
    second.deltaEFormula = first.deltaEFormula;
    if ((code = runStage(second, build.fitSetA, flags, start + third, start + 2 * third,
                         build.figures)) != EngineResult::Success)
        return code;
    second.costKind = 2;
    second.maximumWeight = kLastStageMaximumWeight;
    return runStage(second, build.fitSetA, flags, start + 2 * third, 100, build.figures);
}

// The DCP: under the job's light, or under standard illuminant A and D65 for two shots.
int16_t writeDngProfile(const MatrixBuild& build, ProfileWriter& writer, const char* outputPath) {
    const BuildOptions& options = build.options;
    const std::string cameraModel = renamedCameraModel(options.uniqueCameraModel);
    DcpOptions dcp{};
    dcp.toneCurve = 1;
    dcp.forwardMatrix = 1;
    dcp.dualIlluminant = build.dual ? 1 : 0;
    dcp.calibrationIlluminant1 = build.dual ? kLightSourceA : DngLightSource(options);
    dcp.calibrationIlluminant2 = build.dual ? kLightSourceD65 : 0;
    dcp.baselineExposureOffset = options.exposureOffset;
    return writer.writeDCP(outputPath, cameraModel.c_str(), options.cmmSignature, options.copyright,
                           options.exifText, options.jobText, build.optimizer.get(),
                           build.second.get(), &dcp);
}

} // namespace

int16_t ComputeMatrixProfile(MeasurementSet& reference, ProfileData* data,
                             MeasurementSet& measurement, const char* outputPath, float gammas[4],
                             ScanPrefs* prefs, BuildOptions* options, BuildResults* results,
                             const ProgressCallbacks* callbacks, uint8_t** outBuffer,
                             uint32_t* outSize) {
    if (!data || !gammas || !options || !results) {
        EngineWarning("ComputeMatrixProfile: missing record");
        return EngineResult::CouldNotStart;
    }
    MatrixBuild build(reference, *data, measurement, gammas, ResolveBuildPrefs(prefs, *options),
                      *options, callbacks);
    resolveProfileType(build);
    SetDescription(*data, DescriptionFromPath(outputPath, true));

    int16_t code = EngineResult::Success;
    if ((code = integrateUnderJobIlluminant(reference, *options)) != EngineResult::Success ||
        (code = splitDualShots(build)) != EngineResult::Success ||
        (code = prepareSets(build)) != EngineResult::Success ||
        (code = mapWhiteForProfile(build)) != EngineResult::Success)
        return code;
    fillHeader(build);
    if ((code = fitInputExponents(build)) != EngineResult::Success ||
        (code = startOptimizer(build)) != EngineResult::Success ||
        (code = runOptimizerStages(build)) != EngineResult::Success ||
        (code = balanceDngOnWhite(build)) != EngineResult::Success)
        return code;

    ProfileWriter writer(data, &code, 1);
    if (code == EngineResult::Success)
        code = widenTables(data->lut[0]);
    if (code != EngineResult::Success ||
        (code = storeFitResults(build, *results)) != EngineResult::Success)
        return code;
    if (!build.dng) {
        if ((code = renderIccTables(build)) != EngineResult::Success ||
            (code = writeIccProfile(writer, *options, outputPath, outBuffer, outSize)) !=
                EngineResult::Success)
            return code;
    } else if ((code = fitSecondIlluminant(build)) != EngineResult::Success ||
               (code = writeDngProfile(build, writer, outputPath)) != EngineResult::Success) {
        return code;
    }
    if (callbacks && callbacks->progress)
        callbacks->progress(callbacks->scale, callbacks->scale);
    return EngineResult::Success;
}
