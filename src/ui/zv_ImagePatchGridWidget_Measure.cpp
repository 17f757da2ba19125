#include "zv_ImagePatchGridWidget.h"

#include "NameRefusal.h"
#include "PatchGrid.h"
#include "PatchIF.h"
#include "PatchLabConversion.h"
#include "RawImageIF.h"
#include "Target.h"
#include "UiLog.h"
#include "VelmorixQt.h"
#include "builders/EngineEntry.h"
#include "data/Config.h"
#include "kRYN_BezierLut.h"
#include "kRYN_ColorCurve.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_ProfileCheck.h"
#include "kRYN_Spline1.h"
#include "zv_Job.h"
#include "zv_JobIF.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr int kWhitePrimary = 8;
// A quick profile that fits worse than this never becomes the display transform or a film curve.
constexpr float kGoodFitMean = 10.0f;

struct FreeDeleter {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

bool measuredA(const PatchIF& patch) {
    if (patch.valueCount() < 3)
        return false;
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(patch.value(c)))
            return false;
    return true;
}

const RawImageIF* presentImage(const RawImageIF& image) {
    return image.sampleType() != 0 ? &image : nullptr;
}

} // namespace

void zv_ImagePatchGridWidget::doMeasurement() { doMeasurement(nullptr); }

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

float zv_ImagePatchGridWidget::measurePatches(PatchGridIF* grid, TargetIF* target, bool evaluate) {
    if (!job() || !grid || !target)
        return -1.0f;
    const RawImageIF* tiff = presentImage(job()->getLoadedC1TifRawImage());
    const RawImageIF* photo = presentImage(job()->getChartRawImage());
    const RawImageIF* third = &job()->getC1TifRawImage();
    if (!photo)
        qCDebug(lcUi) << Q_FUNC_INFO << "no chart photograph: the patches keep their values";
    const QTransform toTiff = rotationTransform(true).inverted();
    const QTransform toPhoto = rotationTransform(false).inverted();
    const int passes = evaluate ? 2 : 1;
    float means[2] = {-1.0f, -1.0f};
    for (int pass = 0; pass < passes; ++pass) {
        if (evaluate)
            job()->readChartDataFile(pass != 0);
        const int columns = grid->columns();
        const int count = grid->rows() * columns;
        for (int k = 0; k < count; ++k) {
            const int column = k % columns;
            const int row = k / columns;
            const PatchIF* patch = target->patch(unsigned(column), unsigned(row));
            if (!patch || patch->type() == PatchIF::kIgnoredType)
                continue;
            grid->computeSampleQuad(column, row, 0.5);
            if (tiff) {
                grid->mapSampleQuad(toTiff);
                grid->measurePatch(column, row, target, tiff, true);
            }
            if (photo) {
                grid->mapSampleQuad(toPhoto);
                grid->measurePatch(column, row, target, photo, false);
            }
            grid->measurePatch3(column, row, target, third);
        }
        if (evaluate)
            means[pass] = buildQuickProfile(true);
    }
    if (!evaluate)
        return -1.0f;
    // A reading whose quick profile failed (-1) has no mean to compete with: it never replaces
    // one that has; a tie keeps the normal reading.
    const auto fitted = [](float mean) { return mean >= 0.0f; };
    const bool alternative = fitted(means[1]) && (!fitted(means[0]) || means[1] < means[0]);
    job()->readChartDataFile(alternative);
    const float kept = alternative ? means[1] : means[0];
    return fitted(kept) ? kept : -1.0f;
}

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
    for (int c = 0; c < 3; ++c)
        values[c] = eightBit || used == Choice::Neutral ? brightest->value(c)
                                                        : sums[c] / double(whites.size());
    const double maxv = *std::max_element(values, values + 3);
    target->setFactorCount(3);
    for (int c = 0; c < 3; ++c) {
        const double factor = maxv / values[c];
        target->setFactor(unsigned(c), factor);
        setDisplayChannelFactor(c, factor);
    }
}

void zv_ImagePatchGridWidget::resetGains(PatchGridIF* /*grid*/, TargetIF* target) {
    target->resetScale();
    resetDisplayGain();
}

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
    if (job() && job()->getFilmCurveSpline())
        spline = *job()->getFilmCurveSpline();
    else if (job() && job()->getFilmCurveBezier())
        bezier = *job()->getFilmCurveBezier();

    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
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
            for (int i = 0; i < 3; ++i)
                control[i] = i < code.size() ? code[i] : '\0';
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = k * 3 + std::size_t(c);
                const double a = patch->value(c) / 65535.0;
                const double factored = factors[c] != 1.0 ? std::min(factors[c] * a, 1.0) : a;
                if (withFilmCurve) {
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
    computeWhiteFactors(grid, target);
    resetGains(grid, target);
    findMaxThirdValue(grid, target);
    if (!isQuickProfileStale() && !force)
        return -1.0f;
    clearQuickProfileStale();

    double factors[3];
    const double gain = conversionInputs(*target, factors);
    const bool tiffPresent = presentImage(job()->getLoadedC1TifRawImage()) != nullptr;
    const QuickProfileInput input = makeQuickProfileInput(factors, gain, tiffPresent && !force);

    uint8_t* rawBytes = nullptr;
    uint32_t size = 0;
    float mean = -1.0f;
    float maximum = -1.0f;
    // The base text is UTF-8 already and goes to the engine as it is; the figures are those of
    // the profile made, read back.
    const int16_t status = kRYN_ProfileCheck::buildInMemory(
        &rawBytes, &size, "QuickProfile", GetConfig()->baseString().c_str(), input.count,
        input.ignore.data(), input.controls.data(), input.device.data(), input.reference.data(),
        0, true, &mean, &maximum, nullptr, nullptr, nullptr);
    const std::unique_ptr<uint8_t, FreeDeleter> bytes(rawBytes);
    if (!bytes || status != 0 || size == 0 || !(mean >= 0.0f) || !(maximum >= 0.0f)) {
        qCDebug(lcUi) << Q_FUNC_INFO << "no quick profile: engine status" << status << "size"
                      << size;
        return mean;
    }
    if (mean < kGoodFitMean && !input.filmCurveTiff.empty() &&
        !job()->hasFilmCurve(job()->getProfileBaseName()))
        extractFilmCurve(input);
    if (mean < quickProfileMeanDeltaE())
        installQuickProfile(bytes.get(), size, mean);
    return mean;
}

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

std::unique_ptr<PatchLabConversion> zv_ImagePatchGridWidget::makeLabConversion(
    const Target& target) const {
    kRYN_ColorMatchIF* toLab = activeImageToLab();
    const PatchIF* first = target.patch(0, 0);
    if (!toLab || !first)
        return nullptr;
    double factors[3];
    const double gain = conversionInputs(target, factors);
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

void zv_ImagePatchGridWidget::extractFilmCurve(const QuickProfileInput& input) {
    kRYN_ColorCurve curve;
    curve.setCurveType(QStringLiteral("n"));
    curve.setTableParameters(0.0, 1.0, 0.0, 1.0, 0);
    curve.setPoint(0.0, 0.0, 0);
    for (int k = 0; k < input.count; ++k) {
        const char* control = &input.controls[std::size_t(k) * 3];
        if (input.ignore[std::size_t(k)] || control[0] != 'G' || control[1] != 'B')
            continue;
        const double* tiff = &input.filmCurveTiff[std::size_t(k) * 3];
        const double* photo = &input.filmCurvePhoto[std::size_t(k) * 3];
        curve.setPoint((tiff[0] + tiff[1] + tiff[2]) / 765.0,
                       (photo[0] + photo[1] + photo[2]) / 765.0, 0);
    }
    curve.setPoint(1.0, 1.0, 0);
    if (!job()->saveFilmCurve(curve, QString()))
        tellFilmCurveNotKept(job()->getProfileBaseName());
    curve.invert(0);
    job()->setFilmCurveBezier(curve.bezierLut(0));
    job()->setFilmCurveSpline(curve.spline(0));
    requestRepaint();
}

void zv_ImagePatchGridWidget::tellFilmCurveNotKept(const QString& camera) {
    // The curve is extracted again at every measurement that fits: told once is enough.
    if (camera == filmCurveNotKeptFor_)
        return;
    filmCurveNotKeptFor_ = camera;
    const QString why = nameRefusal(zv_Job::filmCurveFileBase(camera));
    qCWarning(lcUi) << Q_FUNC_INFO << "the film curve of" << camera << "is not kept:" << why;
    VelmorixQt* facade = VelmorixQt::instance();
    if (!facade)
        return;
    facade->alertWarning(
        tr("Film curve not kept"),
        tr("The film curve extracted for %1 cannot be stored: %2\nThis session profiles with "
           "it; the next one asks for the Capture One TIFF again.")
            .arg(camera, why.isEmpty() ? tr("the film-curve folder cannot be written.") : why));
}

void zv_ImagePatchGridWidget::installQuickProfile(const uint8_t* bytes, uint32_t size,
                                                  float mean) {
    std::unique_ptr<kRYN_ColorProfileIF> quick(kRYN_openColorProfileFromData(
        QByteArray(reinterpret_cast<const char*>(bytes), int(size))));
    if (!quick || !quick->isValid()) {
        qCWarning(lcUi) << Q_FUNC_INFO << "the quick profile does not open";
        return;
    }
    std::unique_ptr<kRYN_ColorProfileIF> workingSpace(kRYN_openColorProfile(defaultRGBProfilePath()));
    std::unique_ptr<kRYN_ColorProfileIF> display(kRYN_openDisplayProfile());
    if (!display || !display->isValid())
        display.reset(kRYN_openColorProfile(defaultRGBProfilePath()));
    // A match only between two profiles that opened: the core makes one for any pair.
    const auto matchTo = [&quick](const std::unique_ptr<kRYN_ColorProfileIF>& destination) {
        return std::unique_ptr<kRYN_ColorMatchIF>(
            destination && destination->isValid()
                ? kRYN_createColorMatch(quick.get(), destination.get(), 1)
                : nullptr);
    };
    installQuickMatches(matchTo(workingSpace), matchTo(display), mean);
    job()->savePatchGrid(rotationAngle());
    requestRepaint();
}
