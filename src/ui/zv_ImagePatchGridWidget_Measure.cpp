/*
 * Reads the chart's patches off the job's images, derives the factors that level the channels of
 * the white patches, and fits an in-memory profile whose mean error tells how good the reading is.
 * doMeasurement tries two readings of the chart data and keeps the better one; buildQuickProfile
 * measures, refreshes factors and gain, and fits while the profile is stale. The grid holds one
 * current sample quad, so a cell's quad is computed, mapped to an image and then measured, in that
 * order. Film values need the white factors first. A film curve can also be drawn from a Capture
 * One TIFF's greys during that build.
 */
#include "zv_ImagePatchGridWidget.h"

#include "PatchGrid.h"
#include "PatchIF.h"
#include "PatchLabConversion.h"
#include "RawImageIF.h"
#include "Target.h"
#include "UiLog.h"
#include "builders/EngineEntry.h"
#include "data/Config.h"
#include "kRYN_BezierLut.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_ProfileCheck.h"
#include "kRYN_Spline1.h"
#include "zv_JobIF.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

namespace {

// A neutral patch whose primary() equals this is a first-choice white in computeWhiteFactors.
constexpr int kWhitePrimary = 8;
// A quick profile that fits worse than this never becomes the display transform or a film curve.
constexpr float kGoodFitMean = 10.0f;

} // namespace

// The engine's buffer is released with free(), so EngineBytes must hold memory from the malloc
// family; delete would not match it.
void EngineBytesDeleter::operator()(uint8_t* bytes) const {
    std::free(bytes);
}

// The device values come apart from the input so that one set of patches can be fitted twice, on
// input.device or on input.filmCurveTiff. The result is null on failure. The caller sets *size and
// *mean beforehand, since both are read here even if the engine leaves them alone.
EngineBytes quickProfileOf(const QuickProfileInput& input, const std::vector<double>& device,
                           uint32_t* size, float* mean) {
    uint8_t* rawBytes = nullptr;
    float maximum = -1.0f;
    // The engine writes the copyright's 'mluc' text from Latin-1; what Latin-1 lacks becomes "?".
    const QByteArray copyright = QString::fromStdString(GetConfig()->baseString()).toLatin1();
    const int16_t status = kRYN_ProfileCheck::buildInMemory(
        &rawBytes, size, "QuickProfile", copyright.constData(), input.count, input.ignore.data(),
        input.controls.data(), device.data(), input.reference.data(), 0, true, mean, &maximum,
        nullptr, nullptr, nullptr);
    // Ownership is taken before the checks, so a buffer that comes with a bad status is freed on
    // the early return too.
    EngineBytes bytes(rawBytes);
    // Written as !(x >= 0) so that a NaN mean or maximum is refused along with the -1 that stands
    // for "not set".
    if (!bytes || status != 0 || *size == 0 || !(*mean >= 0.0f) || !(maximum >= 0.0f)) {
        qCDebug(lcUi) << Q_FUNC_INFO << "no quick profile: engine status" << status << "size"
                      << *size;
        return nullptr;
    }
    return bytes;
}

namespace {

// True when the patch has at least three values and the first three are finite. Callers rely on it
// before reading value(0) to value(2).
bool measuredA(const PatchIF& patch) {
    if (patch.valueCount() < 3)
        return false;
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(patch.value(c)))
            return false;
    return true;
}

// A sample type of 0 marks an image that holds no picture; it becomes a null pointer here, so
// callers need test nothing else.
const RawImageIF* presentImage(const RawImageIF& image) {
    return image.sampleType() != 0 ? &image : nullptr;
}

// The film curve after the white factors, tabulated per channel at every 16-bit value, so that
// each pixel's film value is a lookup; channels without a factor have none (NaN).
class FilmValueTable {
public:
    // The factor acts before the curve. With a factor of 1.5, sample 40000 is looked up at 60000 /
    // 65535 = 0.916, while sample 50000 would give 1.144 and is held at 1. The result is scaled
    // back to 0..65535.
    FilmValueTable(kRYN_Spline1 curve, const std::array<double, 3>& factors) {
        for (size_t c = 0; c < 3; ++c) {
            table_[c].resize(kEntries);
            for (size_t s = 0; s < kEntries; ++s)
                table_[c][s] =
                    kTop * curve.value(std::clamp(double(s) * factors[c] / kTop, 0.0, 1.0), 1.0);
        }
    }

    double value(int c, double sample) const {
        if (c < 0 || c >= 3)
            return std::numeric_limits<double>::quiet_NaN();
        const std::vector<double>& table = table_[size_t(c)];
        const double at = std::clamp(sample, 0.0, kTop);
        // Held one below the last entry so that below + 1 stays inside the table: sample 65535
        // gives below = 65534 and a fraction of 1, which yields the last entry exactly.
        const size_t below = std::min(size_t(at), kEntries - 2);
        return table[below] + (at - double(below)) * (table[below + 1] - table[below]);
    }

private:
    static constexpr size_t kEntries = 65536;
    static constexpr double kTop = 65535.0;
    std::array<std::vector<double>, 3> table_;
};

} // namespace

void zv_ImagePatchGridWidget::doMeasurement() { doMeasurement(nullptr); }

// Reports through avgDeltaE the mean of the reading kept, or -1 if nothing was measured or no
// profile fitted. The grid takes the target's size first, because the cells are walked by the
// grid's rows and columns. The closing buildQuickProfile(false) measures once more: the trial
// passes leave the patches with the values of the second reading, whichever was chosen.
void zv_ImagePatchGridWidget::doMeasurement(float* avgDeltaE) {
    float result = -1.0f;
    PatchGrid* grid = currentGrid();
    Target* target = currentTarget();
    if (grid && target) {
        grid->setGridSize(target->rows(), target->columns());
        result = measurePatches(grid, target, true);
        buildQuickProfile(false);
    } else {
        qCDebug(lcUi) << Q_FUNC_INFO << "no job, grid or target to measure";
    }
    if (avgDeltaE)
        *avgDeltaE = result;
}

// The greys are read inside buildQuickProfile, which returns early unless the profile is stale,
// hence the mark. The outcome comes back through c1TifGreysRefusal_, cleared beforehand so that an
// older refusal is not reported; true means that no refusal was stored.
bool zv_ImagePatchGridWidget::readFilmCurveFromC1Tif() {
    c1TifGreysRefusal_ = 0;
    markQuickProfileStale();
    buildQuickProfile(false);
    return c1TifGreysRefusal_ == 0;
}

// With evaluate set, the patches are measured and fitted once for each of the two chart data
// readings, and the lower mean is returned. Without it there is one pass on the data as loaded, no
// fit, and the result is -1. This split also keeps the mutual calls with buildQuickProfile finite:
// the evaluating pass calls it with force, which does not measure again.
float zv_ImagePatchGridWidget::measurePatches(PatchGridIF* grid, TargetIF* target, bool evaluate) {
    if (!job() || !grid || !target)
        return -1.0f;
    const RawImageIF* tiff = presentImage(job()->getLoadedC1TifRawImage());
    const RawImageIF* photo = presentImage(job()->getChartRawImage());
    const RawImageIF* third = &job()->getC1TifRawImage();
    if (!photo)
        qCDebug(lcUi) << Q_FUNC_INFO << "no chart photograph: the patches keep their values";
    // The cells lie on the turned picture; the inverse transforms take a sample quad back to the
    // pixels of the image it is measured on.
    const QTransform toTiff = rotationTransform(true).inverted();
    const QTransform toPhoto = rotationTransform(false).inverted();
    const int passes = evaluate ? 2 : 1;
    float means[2] = {-1.0f, -1.0f};
    for (int pass = 0; pass < passes; ++pass) {
        // The reading is switched before the cells are visited, as the target's patches are what
        // the visit measures and the fit compares with.
        if (evaluate)
            job()->readChartDataFile(pass != 0);
        forEachPatchCell(grid, target, [&](int column, int row) {
            if (tiff) {
                grid->mapSampleQuad(toTiff);
                grid->measurePatch(column, row, target, tiff, true);
            }
            if (photo) {
                grid->mapSampleQuad(toPhoto);
                grid->measurePatch(column, row, target, photo, false);
            }
            grid->measurePatch3(column, row, target, third);
        });
        // The film values go with the factors of this measurement.
        if (photo && job()->getFilmCurveSpline()) {
            // Must precede the film values: measureFilmValues does nothing without three valid
            // factors, and its table has them multiplied in.
            computeWhiteFactors(grid, target);
            measureFilmValues(grid, target, *photo);
        }
        if (evaluate)
            means[pass] = buildQuickProfile(true);
    }
    if (!evaluate)
        return -1.0f;
    // A reading whose quick profile failed (-1) has no mean to compete with: it never replaces
    // one that has; a tie keeps the normal reading.
    const auto fitted = [](float mean) { return mean >= 0.0f; };
    // Means of 2.4 and 1.9 choose the alternative, -1 and 3.0 as well; 2.4 and -1 keep the normal
    // reading, and so do two failures.
    const bool alternative = fitted(means[1]) && (!fitted(means[0]) || means[1] < means[0]);
    // The second pass left the alternative reading loaded, so the chosen one is loaded again in
    // either case.
    job()->readChartDataFile(alternative);
    const float kept = alternative ? means[1] : means[0];
    return fitted(kept) ? kept : -1.0f;
}

// Takes the photograph's film values through the job's own spline. Without a spline or three valid
// factors the patches keep the film values they had.
void zv_ImagePatchGridWidget::measureFilmValues(PatchGridIF* grid, TargetIF* target,
                                                const RawImageIF& photo) {
    const kRYN_Spline1* curve = job() ? job()->getFilmCurveSpline() : nullptr;
    if (curve && grid && target && target->factorsValid(3))
        measureThroughCurve(grid, target, photo, *curve);
}

// Overwrites the film values of the patches that are not ignored with those of the given curve. It
// serves both the job's film curve and the trial curves of fittedFilmValues, so after a trial the
// values must be taken again. Callers check that three factors are valid. Building the table costs
// 3 x 65536 curve evaluations, after which a pixel costs one interpolation.
void zv_ImagePatchGridWidget::measureThroughCurve(PatchGridIF* grid, TargetIF* target,
                                                  const RawImageIF& photo,
                                                  const kRYN_Spline1& curve) {
    const FilmValueTable table(curve, {target->factor(0), target->factor(1), target->factor(2)});
    const PatchGridIF::FilmCurve film = [&table](int c, double sample) {
        return table.value(c, sample);
    };
    const QTransform toPhoto = rotationTransform(false).inverted();
    forEachPatchCell(grid, target, [&](int column, int row) {
        grid->mapSampleQuad(toPhoto);
        grid->measureFilmValues(column, row, target, photo, film);
    });
}

// Walks the grid row by row and prepares the grid's sample quad before each visit, so a visitor
// has only to map it and measure. With 14 columns, k = 31 is column 3, row 2. Ignored and absent
// patches are passed over.
void zv_ImagePatchGridWidget::forEachPatchCell(
    PatchGridIF* grid, const TargetIF* target,
    const std::function<void(int column, int row)>& visit) const {
    const int columns = grid->columns();
    for (int k = 0; k < grid->rows() * columns; ++k) {
        const int column = k % columns;
        const int row = k / columns;
        const PatchIF* patch = target->patch(unsigned(column), unsigned(row));
        if (!patch || patch->type() == PatchIF::kIgnoredType)
            continue;
        grid->computeSampleQuad(column, row, 0.5);
        visit(column, row);
    }
}

// Finds one factor per channel that lifts the white's weaker channels to its strongest. The target
// and the display get the same factors, and both are cleared when no usable white exists, so that
// the two do not drift apart.
void zv_ImagePatchGridWidget::computeWhiteFactors(PatchGridIF* /*grid*/, TargetIF* target) {
    // The white patches: "GBW", else bright "LC", else every neutral patch.
    enum class Choice { White, LightnessControl, Neutral };
    const auto chosen = [](const PatchIF& patch, Choice choice) {
        switch (choice) {
        case Choice::White:
            return patch.type() == PatchIF::kNeutralType && patch.primary() == kWhitePrimary;
        case Choice::LightnessControl:
            return patch.type() == PatchIF::kLightnessControlType && patch.lab(0) >= 60.0f;
        case Choice::Neutral:
            return patch.type() == PatchIF::kNeutralType && patch.lab(0) >= 0.0f;
        }
        return false;
    };
    std::vector<const PatchIF*> whites;
    Choice used = Choice::White;
    // The choices are tried in order of preference and the first that finds a measured patch ends
    // the search. The choice is remembered because it decides below between the mean and the
    // brightest patch.
    for (Choice choice : {Choice::White, Choice::LightnessControl, Choice::Neutral}) {
        used = choice;
        for (int column = 0; column < target->columns(); ++column)
            for (int row = 0; row < target->rows(); ++row) {
                const PatchIF* patch = target->patch(unsigned(column), unsigned(row));
                if (patch && patch->type() != PatchIF::kIgnoredType && chosen(*patch, choice) &&
                    measuredA(*patch))
                    whites.push_back(patch);
            }
        if (!whites.empty())
            break;
    }
    double sums[3] = {0.0, 0.0, 0.0};
    const PatchIF* brightest = nullptr;
    double brightestSum = 0.0;
    for (const PatchIF* patch : whites) {
        const double sum = patch->value(0) + patch->value(1) + patch->value(2);
        for (int c = 0; c < 3; ++c)
            sums[c] += patch->value(c);
        if (!brightest || sum > brightestSum) {
            brightest = patch;
            brightestSum = sum;
        }
    }
    // The values become divisors, so all must be above zero. The test for an empty list comes
    // first because brightest is null then.
    const bool usable = !whites.empty() && sums[0] > 0.0 && sums[1] > 0.0 && sums[2] > 0.0 &&
                        brightest->value(0) > 0.0 && brightest->value(1) > 0.0 &&
                        brightest->value(2) > 0.0;
    if (!usable) {
        target->clearFactors();
        clearDisplayChannelFactors();
        return;
    }
    const bool eightBit = job() && job()->getChartRawImage().sampleType() == 1;
    double values[3];
    // The neutral fallback gathers greys of any lightness, whose mean is no white, so the
    // brightest patch stands for it; an 8-bit photograph is treated the same way. Otherwise the
    // patches are averaged.
    for (int c = 0; c < 3; ++c)
        values[c] = eightBit || used == Choice::Neutral ? brightest->value(c)
                                                        : sums[c] / double(whites.size());
    // Whites of 40000, 50000 and 25000 give factors 1.25, 1 and 2: the strongest channel stays as
    // it is and no factor is below 1.
    const double maxv = *std::max_element(values, values + 3);
    target->setFactorCount(3);
    for (int c = 0; c < 3; ++c) {
        const double factor = maxv / values[c];
        target->setFactor(unsigned(c), factor);
        setDisplayChannelFactor(c, factor);
    }
}

// Runs before conversionInputs, which may take target.scale() as the gain of the fit.
void zv_ImagePatchGridWidget::resetGains(PatchGridIF* /*grid*/, TargetIF* target) {
    target->resetScale();
    resetDisplayGain();
}

// Finds the channel with the highest third value and that value itself, by which the patch marks
// divide to get a patch's exposure ratio. NaN fails the "> 0" test and is left out; equal maxima
// keep the lower channel. With nothing positive the result is channel 0 and value 0, which the
// marks treat as a ratio of 1.
void zv_ImagePatchGridWidget::findMaxThirdValue(PatchGridIF* /*grid*/, TargetIF* target) {
    double maxima[3] = {0.0, 0.0, 0.0};
    for (int column = 0; column < target->columns(); ++column)
        for (int row = 0; row < target->rows(); ++row) {
            const PatchIF* patch = target->patch(unsigned(column), unsigned(row));
            if (!patch || patch->type() == PatchIF::kIgnoredType)
                continue;
            for (int c = 0; c < std::min(3, patch->valueCount()); ++c)
                if (patch->value3(c) > 0.0)
                    maxima[c] = std::max(maxima[c], patch->value3(c));
        }
    maxThirdChannel = 0;
    for (int c = 1; c < 3; ++c)
        if (maxima[c] > maxima[maxThirdChannel])
            maxThirdChannel = qint16(c);
    maxThirdValue = maxima[maxThirdChannel];
}

// Lays the target out as the flat arrays that the engine takes, three numbers per patch. Device
// values go through factor, curve and gain in that order, are held at 1 and scaled to 0..255. The
// film curve arrays are filled only on request; left empty, they tell buildQuickProfile not to
// look for a curve. Without grid or target the count is whatever a fresh input holds.
QuickProfileInput zv_ImagePatchGridWidget::makeQuickProfileInput(const double factors[3],
                                                                 double gain,
                                                                 bool withFilmCurve) const {
    QuickProfileInput input;
    const PatchGrid* grid = currentGrid();
    const Target* target = currentTarget();
    if (!grid || !target)
        return input;
    const int rows = grid->rows();
    const int columns = grid->columns();
    const int n = std::max(0, rows * columns);
    input.count = n;
    input.ignore.assign(std::size_t(n), 0);
    input.controls.assign(std::size_t(n) * 3, ' ');
    input.device.assign(std::size_t(n) * 3, 0.0);
    input.reference.assign(std::size_t(n) * 3, 0.0);
    if (withFilmCurve) {
        input.filmCurveTiff.assign(std::size_t(n) * 3, 0.0);
        input.filmCurvePhoto.assign(std::size_t(n) * 3, 0.0);
    }
    // The curves' lookups are not const; the job keeps its own.
    std::optional<kRYN_BezierLut> bezier;
    std::optional<kRYN_Spline1> spline;
    // The spline takes precedence; the Bezier curve is used only where the job has no spline.
    if (job() && job()->getFilmCurveSpline())
        spline = *job()->getFilmCurveSpline();
    else if (job() && job()->getFilmCurveBezier())
        bezier = *job()->getFilmCurveBezier();

    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            // Column by column: with 10 rows, column 2, row 3 is patch 23 and its numbers start at
            // 69. All arrays here share this index, and it differs from the row-by-row walk of
            // forEachPatchCell.
            const std::size_t k = std::size_t(column) * std::size_t(rows) + std::size_t(row);
            const PatchIF* patch = target->patch(unsigned(column), unsigned(row));
            char* control = &input.controls[k * 3];
            // A patch with no pixel on the photograph has no value: it is left out, not fitted.
            if (!patch || patch->type() == PatchIF::kIgnoredType || !measuredA(*patch)) {
                input.ignore[k] = 1;
                control[0] = 'I';
                control[1] = control[2] = '\0';
                continue;
            }
            const QByteArray code = patch->control().toLatin1();
            // The code fills three bytes with no terminator of its own: "GBW" takes all three, and
            // a shorter code is padded with zeros.
            for (int i = 0; i < 3; ++i)
                control[i] = i < code.size() ? code[i] : '\0';
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = k * 3 + std::size_t(c);
                // A value of 26214 is 0.4; a factor of 1.5 makes it 0.6 and, with no curve and a
                // gain of 1, the device value is 153. A value of 52428 (0.8) would become 1.2 and
                // is held at 1, giving 255.
                const double a = patch->value(c) / 65535.0;
                const double factored = factors[c] != 1.0 ? std::min(factors[c] * a, 1.0) : a;
                if (withFilmCurve) {
                    // The photograph's side is stored before any curve is applied, since it is the
                    // input of the curve to be found; the TIFF's side is the output.
                    input.filmCurveTiff[at] = std::min(patch->value2(c) / 65535.0, 1.0) * 255.0;
                    input.filmCurvePhoto[at] = std::min(factored, 1.0) * 255.0;
                }
                double v = factored;
                if (spline)
                    v = spline->value(v, 1.0);
                else if (bezier)
                    v = bezier->value(v);
                if (gain != 1.0)
                    v = gain * v;
                input.device[at] = std::min(v, 1.0) * 255.0;
                input.reference[at] = patch->xyz(c);
            }
        }
    }
    return input;
}

// Measures, refreshes factors and gains, and fits a profile if the present one is stale. With
// force it trusts the values just measured by measurePatches and fits regardless of staleness. The
// result is -1 when nothing was fitted; otherwise it is the new fit's mean, even if that profile
// was not good enough to install.
float zv_ImagePatchGridWidget::buildQuickProfile(bool force) {
    PatchGrid* grid = currentGrid();
    Target* target = currentTarget();
    if (!grid || !target)
        return -1.0f;
    // The engine installs its hooks process-wide for the call: one quick profile at a time, on
    // the GUI thread.
    if (QCoreApplication::instance() && QThread::currentThread() != qApp->thread()) {
        qCWarning(lcUi) << Q_FUNC_INFO << "called off the GUI thread";
        return -1.0f;
    }
    if (!force)
        measurePatches(grid, target, false);
    // These three run before the stale check, so the factors, the gain and the third maximum that
    // painting uses follow the latest measurement even when no fit is due.
    computeWhiteFactors(grid, target);
    resetGains(grid, target);
    findMaxThirdValue(grid, target);
    if (!isQuickProfileStale() && !force)
        return -1.0f;
    // Cleared before the fit, so a failing one is not repeated at each paint until something marks
    // the profile stale again.
    clearQuickProfileStale();

    double factors[3];
    const double gain = conversionInputs(*target, factors);
    const bool tiffPresent = presentImage(job()->getLoadedC1TifRawImage()) != nullptr;
    // A forced call belongs to the trial of the two readings, where no film curve is to be taken;
    // its film arrays stay empty.
    const QuickProfileInput input = makeQuickProfileInput(factors, gain, tiffPresent && !force);

    uint32_t size = 0;
    float mean = -1.0f;
    const auto bytes = quickProfileOf(input, input.device, &size, &mean);
    // A Capture One TIFF's greys are read once the grid lies on the chart: the shot's values
    // fit, or else the TIFF's own. The shot's go through the curve stored before, which may be
    // the very one the TIFF is to replace; the TIFF's do not fit where it is not of this shot,
    // which its greys are read to tell.
    if (!input.filmCurveTiff.empty() && job()->readsFilmCurveFromC1Tif()) {
        uint32_t tiffSize = 0;
        float tiffMean = -1.0f;
        // A shot mean of 14 and a TIFF mean of 3 still lead to the extraction; 14 and 12 do not.
        // The second fit is run only when the first is not good enough, and a mean of exactly 10
        // does not pass.
        const bool shotFits = bytes && mean < kGoodFitMean;
        const bool tiffFits = !shotFits &&
                              quickProfileOf(input, input.filmCurveTiff, &tiffSize, &tiffMean) &&
                              tiffMean < kGoodFitMean;
        if (shotFits || tiffFits)
            c1TifGreysRefusal_ = extractFilmCurve(input);
    }
    if (!bytes)
        return mean;
    // A worse fit leaves the installed profile in place, yet its mean is still returned, because
    // measurePatches compares the means of its two passes.
    if (mean < quickProfileMeanDeltaE())
        installQuickProfile(bytes.get(), size, mean);
    return mean;
}

// Fills the channel factors and returns the gain. The fit and the later conversion to Lab both ask
// here, so colours are judged under the scaling they were fitted with. Factors are 1 unless the
// target has three valid ones and the chart images qualify; a chart from an ICC or TXT file has a
// gain of 1. The job must exist.
double zv_ImagePatchGridWidget::conversionInputs(const Target& target, double factors[3]) const {
    const bool iccOrTxt = job()->isChartFileICC() || job()->isChartFileTXT();
    const bool useFactors =
        target.factorsValid(3) &&
        (job()->allChartImagesHaveTransferFunction() ||
         (job()->areAllChartImagesRaw() && job()->isC1InsteadOfDCP() && !iccOrTxt));
    for (int c = 0; c < 3; ++c)
        factors[c] = useFactors ? target.factor(unsigned(c)) : 1.0;
    return iccOrTxt ? 1.0 : target.scale();
}

// Null means that measured colours cannot be converted yet: no active match, no patch at 0, 0, or
// a conversion that is not valid. Painting and hovering then fall back to what they can show
// without it.
std::unique_ptr<PatchLabConversion> zv_ImagePatchGridWidget::makeLabConversion(
    const Target& target) const {
    kRYN_ColorMatchIF* toLab = activeImageToLab();
    const PatchIF* first = target.patch(0, 0);
    if (!toLab || !first)
        return nullptr;
    double factors[3];
    const double gain = conversionInputs(target, factors);
    // The first patch speaks for the whole target: 4 values give 4 channels, and 1 is raised to 3.
    const int channels = std::clamp(first->valueCount(), 3, 15);
    // A profile for Capture One is judged on the values it was fitted on.
    auto conversion = std::make_unique<PatchLabConversion>(
        toLab, imageRGBFactorData(), colorSpaceOfChannels(channels), channels, factors, gain,
        job()->getFilmCurveBezier(), job()->getFilmCurveSpline(),
        job()->fitsOnCaptureOneTiffValues());
    if (!conversion->isValid()) {
        qCWarning(lcUi) << Q_FUNC_INFO << "no pixel images for the conversion";
        return nullptr;
    }
    return conversion;
}

// Hands the grey patches to the job as pairs of TIFF and shot values, and returns 0 or the job's
// refusal code. The input must have been made with the film curve arrays filled.
int zv_ImagePatchGridWidget::extractFilmCurve(const QuickProfileInput& input) {
    std::vector<zv_C1TifGrey> greys;
    for (int k = 0; k < input.count; ++k) {
        const char* control = &input.controls[std::size_t(k) * 3];
        // Two letters decide, so "GBW" patches count as greys too.
        if (input.ignore[std::size_t(k)] || control[0] != 'G' || control[1] != 'B')
            continue;
        zv_C1TifGrey grey;
        for (std::size_t c = 0; c < 3; ++c) {
            // Undoes the 0..255 scale of the input: 153 becomes 0.6 again.
            grey.tiff[c] = input.filmCurveTiff[std::size_t(k) * 3 + c] / 255.0;
            grey.shot[c] = input.filmCurvePhoto[std::size_t(k) * 3 + c] / 255.0;
        }
        greys.push_back(grey);
    }
    const auto fit = [this](const std::vector<double>& knots) { return fittedFilmValues(knots); };
    const int code = job()->takeFilmCurveFromC1Tif(greys, fit);
    if (code != 0) {
        // The TIFF's values were measured from the one refused: the TIFF held now, a checked
        // one it was given in place of, is measured again.
        measurePatches(currentGrid(), currentTarget(), false);
        return code;
    }
    // The patches' film values were taken through the curve this one replaces.
    if (const RawImageIF* photo = presentImage(job()->getChartRawImage()))
        measureFilmValues(currentGrid(), currentTarget(), *photo);
    requestRepaint();
    return 0;
}

// Finds the film value at each knot so that the curve, averaged over a patch's pixels, comes
// closest to the TIFF's value there. The ends are fixed at 0 and 1, and the inner knots are solved
// for. An empty result means missing inputs, too few usable equations, a singular system or a
// curve that does not rise. The patches' film values are overwritten on the way.
std::vector<double> zv_ImagePatchGridWidget::fittedFilmValues(const std::vector<double>& knots) {
    PatchGrid* grid = currentGrid();
    Target* target = currentTarget();
    const RawImageIF* photo = presentImage(job()->getChartRawImage());
    const size_t n = knots.size();
    if (!grid || !target || !photo || !target->factorsValid(3) || n < 3)
        return {};
    // The mean of each knot's cardinal spline (1 at its knot, 0 at the others) over every
    // patch's pixels: the fitted curve's patch means are these weighted by its film values (the
    // first, 0, weighs nothing).
    std::vector<std::vector<double>> basisMeans(n);
    for (size_t k = 1; k < n; ++k) {
        kRYN_Spline1 basis;
        for (size_t j = 0; j < n; ++j)
            basis.setPoint(knots[j], j == k ? 1.0 : 0.0);
        basis.calculate(true);
        measureThroughCurve(grid, target, *photo, basis);
        // Patches and channels are taken in the same order as in the summing loop below, because a
        // mean is found again by its running position alone. Unusable values are stored too, to
        // keep the positions aligned.
        for (int i = 0; i < target->rows() * target->columns(); ++i) {
            const PatchIF* patch = target->patchAt(i);
            for (int c = 0; patch && patch->type() != PatchIF::kIgnoredType && c < 3; ++c)
                basisMeans[k].push_back(patch->filmValue(c) / 65535.0);
        }
    }
    // Least squares over the free film values (the inner knots), by the normal equations.
    const size_t m = n - 2;
    // An augmented matrix of m rows, with the right side in the last column: for m = 3, the entry
    // of row 1, column 2 is at 6 and that row's right side at 7.
    std::vector<double> normal(m * (m + 1), 0.0);
    size_t row = 0;
    int equations = 0;
    for (int i = 0; i < target->rows() * target->columns(); ++i) {
        const PatchIF* patch = target->patchAt(i);
        // The running row is advanced in the loop header, so that it also moves on when an
        // equation is skipped.
        for (int c = 0; patch && patch->type() != PatchIF::kIgnoredType && c < 3; ++c, ++row) {
            const double tiff = patch->value2(c) / 65535.0;
            // The last film value is known to be 1, so its share is moved to the right side and
            // leaves only the inner knots unknown.
            double rest = tiff - basisMeans[n - 1][row];
            bool usable = std::isfinite(rest);
            for (size_t k = 1; k < n; ++k)
                usable = usable && std::isfinite(basisMeans[k][row]);
            if (!usable || !(tiff > 0.0))
                continue;
            ++equations;
            for (size_t a = 0; a < m; ++a) {
                const double weight = basisMeans[a + 1][row];
                for (size_t b = 0; b < m; ++b)
                    normal[a * (m + 1) + b] += weight * basisMeans[b + 1][row];
                normal[a * (m + 1) + m] += weight * rest;
            }
        }
    }
    if (equations < int(m))
        return {};
    // Gaussian elimination with partial pivoting.
    for (size_t col = 0; col < m; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < m; ++r)
            if (std::fabs(normal[r * (m + 1) + col]) > std::fabs(normal[pivot * (m + 1) + col]))
                pivot = r;
        // A pivot near zero means that the patches do not determine this knot; the negated test
        // also catches NaN.
        if (!(std::fabs(normal[pivot * (m + 1) + col]) > 1e-12))
            return {};
        for (size_t b = 0; b <= m; ++b)
            std::swap(normal[col * (m + 1) + b], normal[pivot * (m + 1) + b]);
        // Rows above the pivot are cleared as well as those below, so in the end a row holds its
        // diagonal and right side, and one division gives the film value.
        for (size_t r = 0; r < m; ++r) {
            if (r == col)
                continue;
            const double ratio = normal[r * (m + 1) + col] / normal[col * (m + 1) + col];
            for (size_t b = col; b <= m; ++b)
                normal[r * (m + 1) + b] -= ratio * normal[col * (m + 1) + b];
        }
    }
    std::vector<double> film(n);
    film[0] = 0.0;
    film[n - 1] = 1.0;
    for (size_t k = 0; k < m; ++k)
        film[k + 1] = normal[k * (m + 1) + m] / normal[k * (m + 1) + k];
    // The curve must rise strictly from 0 to 1: 0, 0.3, 0.28, 1 is refused, and so is any NaN.
    for (size_t k = 1; k < n; ++k)
        if (!(film[k] > film[k - 1]))
            return {};
    return film;
}

// Opens the fitted bytes as a profile and installs matches from it to the working space and to the
// display. QByteArray copies the bytes, so the caller may free its buffer afterwards. If the
// profile does not open, the matches in use stay.
void zv_ImagePatchGridWidget::installQuickProfile(const uint8_t* bytes, uint32_t size,
                                                  float mean) {
    std::unique_ptr<kRYN_ColorProfileIF> quick(kRYN_openColorProfileFromData(
        QByteArray(reinterpret_cast<const char*>(bytes), int(size))));
    if (!quick || !quick->isValid()) {
        qCWarning(lcUi) << Q_FUNC_INFO << "the quick profile does not open";
        return;
    }
    std::unique_ptr<kRYN_ColorProfileIF> workingSpace(kRYN_openColorProfile(defaultRGBProfilePath()));
    const std::unique_ptr<kRYN_ColorProfileIF> display = openDisplayProfile();
    // A match only between two profiles that opened: the core makes one for any pair.
    const auto matchTo = [&quick](const std::unique_ptr<kRYN_ColorProfileIF>& destination) {
        return std::unique_ptr<kRYN_ColorMatchIF>(
            destination && destination->isValid()
                ? kRYN_createColorMatch(quick.get(), destination.get(), 1)
                : nullptr);
    };
    installQuickMatches(matchTo(workingSpace), matchTo(display), mean);
    // A grid tried at one turn during the orientation search must not replace the grid kept for
    // another turn: the search keeps the one it chooses.
    if (!updatesSuspended())
        job()->savePatchGrid(rotationAngle());
    requestRepaint();
}
