#include "builders/LutProfileBuilder.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "builders/BuilderSteps.h"
#include "colorimetry/ColourMaths.h"
#include "models/PolyMatrixFile.h"
#include "models/PolyModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLutGridPoints = 33;
constexpr int kCmykGridPoints = 17;
// Ridge of the table's model where the colours, not the order asked for, limit it: its highest
// terms are then barely held by the colours. Measured on two simulated cameras, 47 or 70
// colours shot two or three times, on colours the fit did not see (CIEDE2000): at the orders
// chosen for them the plain fit gives 1.00 to 1.76, this ridge 0.75 to 1.52, and the fit's own
// figures come within 0.32 of the written table's. With colours enough for the order asked for
// the plain fit stays: there a ridge would cost 0.05 to 0.09 on the chart (140 colours, order 5).
constexpr double kLutRidge = 1e-6;
// The two exponent searches report one after the other: the order-1 model's in the first half
// of the progress window, the table model's in the second.
constexpr double kSecondarySearchEnd = 0.5;

// Primaries and white of the fixed grey rendering that maintain_original_gray
// asks for.
constexpr float kGreyPrimaries[6] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
constexpr float kGreyWhiteX = 0.3457f;
constexpr float kGreyWhiteY = 0.3585f;
constexpr float kGreyGamma = 2.2f;

// The model's XYZ (Y = 100) of a device triple on 0 to 255.
void modelXYZ(const PolyModel& model, const float device[3], float XYZ[3]) {
    const float scaled[3] = {device[0] / 255.0f, device[1] / 255.0f, device[2] / 255.0f};
    std::vector<double> work(static_cast<size_t>(std::max(model.termCount, 3)) + 1);
    PolyModel::evaluate(model.order, scaled, XYZ, model.coefficients->data, work.data(),
                        model.shaping);
    for (int c = 0; c < 3; ++c)
        XYZ[c] = std::clamp(XYZ[c] * 100.0f, 0.0f, 200.0f);
}

// Replaces the grey records' L*a*b* by the fixed gamma-2.2 rendering of their
// device values.
void renderFixedGrey(MeasurementSet& grey) {
    float matrix[9], white[3];
    ComputeRGBToXYZMatrix(matrix, white, kGreyPrimaries, kGreyWhiteX, kGreyWhiteY);
    for (int32_t i = 0; i < grey.count; ++i) {
        float linear[3], XYZ[3];
        for (int c = 0; c < 3; ++c)
            linear[c] = std::pow(std::max(grey.records[i].device[c], 0.0f) / 255.0f, kGreyGamma);
        for (int r = 0; r < 3; ++r)
            XYZ[r] = 100.0f * (matrix[3 * r] * linear[0] + matrix[3 * r + 1] * linear[1] +
                               matrix[3 * r + 2] * linear[2]);
        float Lab[3];
        XYZToLabD50(XYZ, Lab);
        grey.setColor(i, Lab);
    }
}

// Tone curves that carry the order-1 model's XYZ of each grey patch onto the
// patch's reference XYZ, one per component, through the origin; patches that
// would not keep x increasing are skipped.
void buildGreyCurves(const PolyModel& model, const MeasurementSet& grey, ToneCurveTable curves[3]) {
    for (int c = 0; c < 3; ++c)
        curves[c].count = 0;
    if (grey.count < 2)
        return;
    std::vector<std::pair<float, float>> points[3];
    for (int32_t i = 0; i < grey.count; ++i) {
        float fitted[3], reference[3];
        modelXYZ(model, grey.records[i].device, fitted);
        if (grey.getXYZ(i, reference) != EngineResult::Success)
            return;
        for (int c = 0; c < 3; ++c)
            points[c].emplace_back(fitted[c], reference[c]);
    }
    for (int c = 0; c < 3; ++c) {
        std::sort(points[c].begin(), points[c].end());
        InterpolationTable& curve = curves[c];
        curve.pairs[0][0] = curve.pairs[0][1] = 0.0f;
        int16_t n = 1;
        for (const auto& [x, y] : points[c]) {
            if (n == kInterpolationTableCapacity)
                break;
            if (x > curve.pairs[n - 1][0]) {
                curve.pairs[n][0] = x;
                curve.pairs[n][1] = y;
                ++n;
            }
        }
        curve.count = n;
    }
}

// The 'mft2' record of the grid: 3 inputs and 33 points for RGB and L*a*b*
// data, 4 inputs and 17 points for CMYK. -108 when the grid cannot be had.
int16_t prepareLutGrid(ProfileData& data, uint32_t space) {
    LutRecord& lut = data.lut[0];
    const bool cmyk = space == MeasurementSet::kCMYK;
    lut.type = FourCC("mft2");
    lut.inputChannels = cmyk ? 4 : 3;
    lut.outputChannels = 3;
    lut.gridPoints = cmyk ? kCmykGridPoints : kLutGridPoints;
    uint32_t nodes = 1;
    for (int i = 0; i < lut.inputChannels; ++i)
        nodes *= lut.gridPoints;
    lut.gridBytes = nodes * 3 * sizeof(uint16_t);
    lut.grid = static_cast<uint16_t*>(EngineAlloc(lut.gridBytes));
    if (!lut.grid) {
        EngineWarning("ComputeLutProfile: no memory for a grid of %u bytes", lut.gridBytes);
        return EngineResult::OutOfMemory;
    }
    data.lutUsed[0] = 1;
    return EngineResult::Success;
}

// The second 'mft2' record, of the spectral table: 3 inputs, 33 points, one output per band.
// -108 when the grid cannot be had.
int16_t prepareSpectralGrid(ProfileData& data, int bands) {
    LutRecord& lut = data.lut[1];
    lut.type = FourCC("mft2");
    lut.inputChannels = 3;
    lut.outputChannels = static_cast<uint16_t>(bands);
    lut.gridPoints = kLutGridPoints;
    lut.gridBytes = kLutGridPoints * kLutGridPoints * kLutGridPoints * bands * sizeof(uint16_t);
    lut.grid = static_cast<uint16_t*>(EngineAlloc(lut.gridBytes));
    if (!lut.grid) {
        EngineWarning("ComputeLutProfile: no memory for a spectral grid of %u bytes",
                      lut.gridBytes);
        return EngineResult::OutOfMemory;
    }
    lut.spectral = 1;
    return EngineResult::Success;
}

} // namespace

void ComputeRGBToXYZMatrix(float matrix[9], float white[3], const float primaries[6], float whiteX,
                           float whiteY) {
    double P[3][3]; // columns: XYZ of each primary with Y = 1
    for (int c = 0; c < 3; ++c) {
        const double x = primaries[2 * c], y = primaries[2 * c + 1];
        P[0][c] = y != 0.0 ? x / y : 0.0;
        P[1][c] = 1.0;
        P[2][c] = y != 0.0 ? (1.0 - x - y) / y : 0.0;
    }
    const double W[3] = {whiteY != 0.0f ? whiteX / whiteY : 0.0, 1.0,
                         whiteY != 0.0f ? (1.0 - whiteX - whiteY) / whiteY : 0.0};
    for (int c = 0; c < 3; ++c)
        white[c] = static_cast<float>(W[c] * 100.0);
    const double det = P[0][0] * (P[1][1] * P[2][2] - P[1][2] * P[2][1]) -
                       P[0][1] * (P[1][0] * P[2][2] - P[1][2] * P[2][0]) +
                       P[0][2] * (P[1][0] * P[2][1] - P[1][1] * P[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        EngineWarning("ComputeRGBToXYZMatrix: the primaries span no colour space");
        std::fill(matrix, matrix + 9, 0.0f);
        return;
    }
    // Scales S solve P S = W (Cramer's rule), so that R = G = B = 1 gives the
    // white.
    double S[3];
    for (int k = 0; k < 3; ++k) {
        double M[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                M[r][c] = c == k ? W[r] : P[r][c];
        S[k] = (M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0])) /
               det;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[3 * r + c] = static_cast<float>(P[r][c] * S[c]);
}

int16_t BuildPrimaryCorrections(LabCorrectionTable& table, const PolyModel& model,
                                const MeasurementSet& primaries) {
    if (primaries.dataSpace != MeasurementSet::kRGB) {
        EngineWarning("BuildPrimaryCorrections: primaries are not RGB data");
        return EngineResult::NotUsable;
    }
    if (!model.coefficients || model.order < 1) {
        EngineWarning("BuildPrimaryCorrections: the model is not fitted");
        return EngineResult::NotUsable;
    }
    const int32_t count = std::min<int32_t>(primaries.count, LabCorrectionTable::kEntries);
    for (int32_t i = 0; i < count; ++i) {
        float XYZ[3], Lab[3], referenceLab[3];
        modelXYZ(model, primaries.records[i].device, XYZ);
        XYZToLabD50(XYZ, Lab);
        if (const int16_t code = primaries.getLab(i, referenceLab); code != EngineResult::Success)
            return code;
        float modelChroma, modelHue, referenceChroma, referenceHue;
        LabToLChScaled(Lab[1], Lab[2], &modelChroma, &modelHue);
        LabToLChScaled(referenceLab[1], referenceLab[2], &referenceChroma, &referenceHue);
        float* entry = table.entries[i];
        std::fill(entry, entry + LabCorrectionTable::kFloatsPerEntry, 0.0f);
        entry[0] = entry[1] = -1.0f;
        entry[LabCorrection::SourceHue] = modelHue * 3.6f;
        entry[LabCorrection::LightnessShift] = referenceLab[0] - Lab[0];
        // A grey model colour has no chroma to scale; it keeps its chroma.
        entry[LabCorrection::ChromaFactor] =
            modelChroma > 0.0f ? referenceChroma / modelChroma : 1.0f;
        entry[LabCorrection::TargetHue] = referenceHue * 3.6f;
        entry[LabCorrection::ChromaExponent] = 1.0f;
        entry[LabCorrection::ReferenceChroma] = referenceChroma;
    }
    table.hueNodeCount = static_cast<int16_t>(count);
    table.regionCount = 0;
    return EngineResult::Success;
}

int16_t FitExponentsLut(const MeasurementSet& device, PolyModel& model,
                        const MeasurementSet& reference, float best[3], float statistics[2],
                        int formula, const ProgressCallbacks* callbacks) {
    constexpr int kCandidates = 6;
    float candidates[kCandidates];
    for (int m = 0; m < kCandidates; ++m)
        candidates[m] = 0.7f + 0.4f * m;
    float bestScore = 0.0f;
    best[0] = best[1] = best[2] = candidates[0];
    for (int i = 0; i < kCandidates; ++i)
        for (int j = std::max(0, i - 2); j <= std::min(kCandidates - 1, i + 2); ++j)
            for (int k = j; k <= std::min(kCandidates - 1, i + 2); ++k) {
                if (reportProgressFraction(callbacks, (19.0 * i + 5.0 * j + k + 12.0) / 151.0))
                    return EngineResult::Aborted;
                const float trial[3] = {candidates[i], candidates[j], candidates[k]};
                float figures[2];
                if (model.fitXYZ(device, reference, trial, figures, formula, 0) !=
                    EngineResult::Success)
                    continue;
                // A fit without any difference cannot be beaten: the first one wins.
                const float denominator = 5.0f * figures[0] + 2.0f * figures[1];
                const float score = denominator == 0.0f ? std::numeric_limits<float>::infinity()
                                                        : 1.0f / denominator;
                if (score > bestScore) {
                    bestScore = score;
                    std::copy(trial, trial + 3, best);
                }
            }
    return model.fitXYZ(device, reference, best, statistics, formula, 0);
}

namespace {

// Spectra at 5 nm go to the engine's 10 nm: the spectral model needs no more bands than the
// polynomial has terms. Each 10 nm value keeps its own sample, weighted with its neighbours
// half-way, so that no detail finer than the new step folds back.
void spectraTo10nm(MeasurementSet& set) {
    for (int32_t i = 0; i < set.count; ++i) {
        SpectralRecord& spectrum = set.records[i].spectrum;
        const int count = SpectralRecordCount(spectrum);
        if (spectrum.step != 5 || count < 3)
            continue;
        const int first = spectrum.start % 10 == 0 ? 0 : 1;
        SpectralRecord coarse{};
        coarse.start = spectrum.start + 5 * first;
        coarse.step = 10;
        int n = 0;
        for (int k = first; k < count; k += 2, ++n) {
            const double before = spectrum.values[k > 0 ? k - 1 : k];
            const double after = spectrum.values[k + 1 < count ? k + 1 : k];
            coarse.values[n] = 0.25 * before + 0.5 * spectrum.values[k] + 0.25 * after;
        }
        coarse.end = coarse.start + 10 * (n - 1);
        spectrum = coarse;
    }
}

// The exponent of a channel's input table: it spreads the grid over the measured values, so
// that a dark or unbalanced shot does not crowd its data into the first grid cells. The
// channel's largest unclipped value goes to about three quarters of the table, within
// exponents 1 to 3.
float inputShapingFor(const MeasurementSet& measurement, int channel) {
    float largest = 0.0f;
    for (int32_t i = 0; i < measurement.count; ++i)
        if (const float value = measurement.records[i].device[channel]; value < kClippedDeviceLevel)
            largest = std::max(largest, value / 255.0f);
    if (!(largest > 0.0f) || largest >= 1.0f)
        return 1.0f;
    return std::clamp(std::log(largest) / std::log(0.75f), 1.0f, 3.0f);
}

// What the steps of one build share: the caller's records and what one step leaves for the
// next.
struct LutBuild {
    LutBuild(MeasurementSet& reference, ProfileData& data, float* gammas,
             MeasurementSet& measurement, ScanPrefs& p, BuildOptions& options,
             const ProgressCallbacks* callbacks)
        : reference(reference), data(data), gammas(gammas), measurement(measurement), p(p),
          options(options), callbacks(callbacks), grid(p.poly_quality != 1) {}

    MeasurementSet& reference;
    ProfileData& data;
    float* gammas;
    MeasurementSet& measurement;
    ScanPrefs& p;
    BuildOptions& options;
    const ProgressCallbacks* callbacks;
    const bool grid;
    bool spectral = false;
    std::vector<std::array<float, 3>> keptDevice;
    MeasurementSet grey;
    bool haveGrey = false;
    bool spectralModel = false;
    std::unique_ptr<PolyModel> model;
    float statistics[2] = {0.0f, 0.0f};
};

// The sets the fit takes: paired, without clipped or ignored records, the reference's colours
// from its spectra, and the white mapped.
int16_t prepareSets(LutBuild& build) {
    MeasurementSet& measurement = build.measurement;
    MeasurementSet& reference = build.reference;
    int16_t code = AlignForBuild(measurement, reference, build.callbacks);
    if (code == EngineResult::Success && build.grid)
        code = DumpTargetText(reference, build.options, build.data);
    // Clipped patches would pull the table's fit towards values the camera never measured.
    if (code == EngineResult::Success)
        LeaveOutClipped(measurement, reference, "ComputeLutProfile");
    if (code == EngineResult::Success)
        code = measurement.removeIgnored();
    if (code == EngineResult::Success)
        code = reference.removeIgnored();
    build.spectral = reference.spectral != 0;
    if (build.spectral)
        spectraTo10nm(reference);
    if (code == EngineResult::Success)
        code = build.spectral ? reference.spectraToXYZ() : ReferenceFromSpectra(reference);
    if (code != EngineResult::Success)
        return code;

    MeasurementSet lightnessControl;
    code = measurement.extractLCSeries(reference, lightnessControl);
    if (code != EngineResult::Success && code != EngineResult::LightnessWarning)
        return code;
    if (reportProgressFraction(build.callbacks, 0.0))
        return EngineResult::Aborted;
    build.keptDevice = DeviceValues(measurement);
    return MapWhite(measurement, reference, build.p);
}

// With maintain_original_gray the grey patches take the fixed grey rendering.
void renderGreyWhenAsked(LutBuild& build) {
    if (build.p.maintain_original_gray) {
        build.haveGrey = build.measurement.extractGreySeries(build.reference, build.grey) ==
                         EngineResult::Success;
        if (build.haveGrey)
            renderFixedGrey(build.grey);
    }
}

// The header fields of the record, and the grid of a look-up table.
int16_t fillHeader(LutBuild& build, const char* outputPath) {
    ProfileData& data = build.data;
    data.dataColourSpace = build.reference.dataSpace;
    SetHeaderFlags(data, build.options);
    data.deviceClass = FourCC("scnr");
    for (int c = 0; c < 3; ++c) {
        data.mediaWhite[c] = build.p.mediaWhite[c] / 100.0f;
        data.mediaBlack[c] = 0.0f;
    }
    SetDescription(data, DescriptionFromPath(outputPath, false));
    if (build.grid) {
        data.pcs = FourCC("Lab ");
        return prepareLutGrid(data, data.dataColourSpace);
    }
    data.pcs = FourCC("XYZ ");
    return EngineResult::Success;
}

// Repeated shots add records, not colours: the model's order follows the colours, so that
// its fit cannot pass through them and swing between them where the table is rendered.
int16_t makeTableModel(LutBuild& build) {
    const MeasurementSet& reference = build.reference;
    const ScanPrefs& p = build.p;
    int16_t order = 1;
    if (build.grid) {
        const int32_t distinct = DistinctColourCount(reference);
        order = LutModelOrder(distinct, p.poly_quality);
        if (order != p.poly_quality)
            EngineDebug("ComputeLutProfile: %d distinct colours in %d patches: model order %d in "
                        "place of %d",
                        distinct, reference.count, order, p.poly_quality);
    }
    // A spectral model needs a term for every band; with fewer the table comes from the XYZ of
    // the spectra.
    build.spectralModel =
        build.spectral && reference.count > 0 &&
        SpectralRecordCount(reference.records[0].spectrum) <= polyTermCount(3, order);
    int16_t code = EngineResult::Success;
    build.model = MakePolyModel(order, code);
    if (code != EngineResult::Success)
        return code;
    if (order < p.poly_quality)
        build.model->ridge = kLutRidge;
    return EngineResult::Success;
}

// The order-1 model: the input exponents, searched when asked, the primaries' hue corrections
// and the grey curves, which the table's model takes over when asked.
int16_t fitSecondaryModel(LutBuild& build) {
    MeasurementSet& measurement = build.measurement;
    MeasurementSet& reference = build.reference;
    int16_t code = EngineResult::Success;
    const std::unique_ptr<PolyModel> secondary = MakePolyModel(1, code);
    if (code != EngineResult::Success)
        return code;
    if (build.p.iterate_on_gamma_basic) {
        ProgressCallbacks searchPart{};
        if (build.callbacks)
            searchPart = progressPart(*build.callbacks, 0.0, kSecondarySearchEnd);
        code = FitExponentsLut(measurement, *secondary, reference, build.gammas, build.statistics,
                               build.options.deltaEFormula,
                               build.callbacks ? &searchPart : nullptr);
        if (code == EngineResult::Aborted)
            return code;
    }
    if ((code = secondary->fitXYZ(measurement, reference, build.gammas, build.statistics, 0, 0)) !=
        EngineResult::Success)
        return code;

    LabCorrectionTable correction{};
    MeasurementSet primaries;
    if (measurement.extractPrimaries(reference, primaries) == EngineResult::Success)
        BuildPrimaryCorrections(correction, *secondary, primaries);
    if (!build.p.maintain_original_gray)
        build.haveGrey =
            measurement.extractGreySeries(reference, build.grey) == EngineResult::Success;
    ToneCurveTable curves[3] = {};
    if (build.haveGrey)
        buildGreyCurves(*secondary, build.grey, curves);
    if (build.p.merge_transform_with_alt)
        return build.model->setSecondary(*secondary->coefficients, secondary->shaping, curves,
                                         &correction, nullptr);
    return EngineResult::Success;
}

// The table's model: its exponents searched when asked, then fitted to the spectra or the XYZ.
int16_t fitTableModel(LutBuild& build) {
    MeasurementSet& measurement = build.measurement;
    MeasurementSet& reference = build.reference;
    PolyModel& model = *build.model;
    int16_t code = EngineResult::Success;
    if (build.p.iterate_on_gamma) {
        code = model.fitXYZ(measurement, reference, build.gammas, build.statistics, 0, 0);
        ProgressCallbacks searchPart{};
        if (build.callbacks)
            searchPart = progressPart(*build.callbacks, kSecondarySearchEnd, 1.0);
        if (code == EngineResult::Success)
            code = FitExponentsLut(measurement, model, reference, build.gammas, build.statistics,
                                   build.options.deltaEFormula,
                                   build.callbacks ? &searchPart : nullptr);
        if (code != EngineResult::Success)
            return code;
    }
    return build.spectralModel
               ? model.fitSpectrum(measurement, reference, build.gammas, build.statistics, 0, 0)
               : model.fitXYZ(measurement, reference, build.gammas, build.statistics, 0, 0);
}

// The model goes into the record: the matrix of a quick profile, or the L*a*b* grid rendered
// from it, its input tables spread over the measured values.
int16_t storeTableModel(LutBuild& build) {
    ProfileData& data = build.data;
    PolyModel& model = *build.model;
    if (!build.grid) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                data.modelMatrix[3 * r + c] = model.coefficients->data[r][c];
        return EngineResult::Success;
    }
    model.neutralAxis = build.p.lut_grid_flag;
    if (!build.spectralModel)
        for (int c = 0; c < 3; ++c) {
            model.inputShaping[c] = inputShapingFor(build.measurement, c);
            data.inputShaping[c] = model.inputShaping[c];
        }
    const int32_t white = build.reference.whiteRecord;
    if (white >= 0 && white < build.measurement.count)
        for (int c = 0; c < 3; ++c)
            model.neutralDevice[c] = build.measurement.records[white].device[c] / 255.0f;
    if (build.spectralModel) {
        SpectralRecord spectrum = build.reference.records[0].spectrum;
        // With the secondary model merged in, the predicted reflectances are kept as a table too.
        if (build.p.merge_transform_with_alt) {
            int16_t code = prepareSpectralGrid(data, SpectralRecordCount(spectrum));
            if (code == EngineResult::Success)
                code = model.buildSpectralGrid(spectrum, data.lut[1], build.gammas,
                                               data.dataColourSpace);
            if (code != EngineResult::Success)
                return code;
        }
        return model.buildLabGridFromSpectra(spectrum, data.lut[0], build.gammas,
                                             data.dataColourSpace);
    }
    return model.buildLabGrid(data.lut[0], build.gammas, data.dataColourSpace);
}

// The spectral model's matrix goes to the dump folder when there is one.
int16_t dumpSpectralModel(const LutBuild& build) {
    const char* folder = build.options.dumpFolder;
    if (build.spectralModel && folder && folder[0]) {
        const std::string path = std::string(folder) + "/RGB2Spectrum.txt";
        return writePolyMatrix(*build.model->coefficients, path.c_str());
    }
    return EngineResult::Success;
}

} // namespace

int16_t ComputeLutProfile(MeasurementSet& reference, ProfileData* data, float gammas[4],
                          MeasurementSet& measurement, const char* outputPath, ScanPrefs* prefs,
                          BuildOptions* options, BuildResults* results,
                          const ProgressCallbacks* callbacks) {
    if (!data || !gammas || !options || !results) {
        EngineWarning("ComputeLutProfile: missing record");
        return EngineResult::CouldNotStart;
    }
    LutBuild build(reference, *data, gammas, measurement, ResolveBuildPrefs(prefs, *options),
                   *options, callbacks);
    int16_t code = EngineResult::Success;
    if ((code = prepareSets(build)) != EngineResult::Success)
        return code;
    renderGreyWhenAsked(build);
    if ((code = reference.buildHueTable()) != EngineResult::Success ||
        (code = fillHeader(build, outputPath)) != EngineResult::Success ||
        (code = makeTableModel(build)) != EngineResult::Success ||
        (code = fitSecondaryModel(build)) != EngineResult::Success ||
        (code = fitTableModel(build)) != EngineResult::Success)
        return code;
    results->values[0] = build.statistics[0];
    results->values[1] = build.statistics[1];
    FillFitReport(options->fitReport, std::move(build.keptDevice), reference, 0,
                  build.statistics[0], build.statistics[1], kTableFileTolerance);
    if ((code = storeTableModel(build)) != EngineResult::Success ||
        (code = dumpSpectralModel(build)) != EngineResult::Success)
        return code;
    if (callbacks && callbacks->progress)
        callbacks->progress(callbacks->scale, callbacks->scale);
    return EngineResult::Success;
}
