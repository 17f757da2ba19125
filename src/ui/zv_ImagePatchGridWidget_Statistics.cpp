#include "zv_ImagePatchGridWidget.h"

#include "PatchGrid.h"
#include "PatchIF.h"
#include "RawImageIF.h"
#include "StatisticsGroupSum.h"
#include "Target.h"
#include "ToleranceBarColor.h"
#include "csContext.h"
#include "kRYN_BezierLut.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorMath.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_Spline1.h"
#include "Lab16.h"
#include "zv_JobChartImagesIF.h"
#include "zv_JobIF.h"
#include "zv_jobExpertSettingsIF.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr int kIgnoredType = 1;
constexpr int kNeutralType = 2;
constexpr int kUniformityType = 3;
constexpr int kReflectionType = 4;

// Three device values, each measured: a patch with no pixel on the photograph reads NaN and one
// never measured reads all 0; neither is a colour to compare.
bool measuredColour(const PatchIF& patch, int channels) {
    bool anyNonZero = false;
    for (int c = 0; c < channels; ++c) {
        const double v = patch.value(c);
        if (!std::isfinite(v))
            return false;
        anyNonZero = anyNonZero || v != 0.0;
    }
    return anyNonZero;
}

// The patch's reference L*a*b*: from its spectrum under the light the image profile stands for
// (a camera profile of a light away from D50: A below 5000 K, D65 from there) or under the job's
// own illuminant, else as stored. The patch is left on the default context.
void referenceLab(PatchIF& patch, const kRYN_ColorProfileIF* imageProfile,
                  const Spectrum* jobIlluminant, double lab[3]) {
    std::optional<csContext> context;
    if (patch.hasSpectrum()) {
        const double kelvin = imageProfile && imageProfile->isDCP()
                                  ? imageProfile->colorTemperature()
                                  : 0.0;
        if (kelvin > 0.0 && (kelvin < 4500.0 || kelvin > 5500.0)) {
            context.emplace(kelvin >= 5000.0 ? csContext::D65 : csContext::A,
                            csContext::CIE1931_2Degree);
        } else if (jobIlluminant) {
            context.emplace();
            context->setCustomIlluminant(*jobIlluminant);
        }
    }
    if (context)
        patch.setContext(&*context);
    for (int i = 0; i < 3; ++i)
        lab[i] = patch.lab(i);
    if (context)
        patch.setContext(nullptr);
}

} // namespace

void zv_ImagePatchGridWidget::updateStatistics() {
    zv_ReportStatistics& statistics = reportStatistics_;
    statistics.reset();
    deltaEHistogram.clear();
    zv_JobIF* theJob = job();
    if (!theJob)
        return;
    zv_JobChartImagesIF* images = jobImages();
    statistics.profileName = theJob->getProfileName();
    statistics.profileTypeText = theJob->getProfileTypeText();
    const zv_jobExpertSettingsIF* expert = theJob->getExpertSettings();
    const int formula = expert ? expert->getOptimizationEnum() : zv_ReportStatistics::kCIEDE2000;
    statistics.formula = formula >= zv_ReportStatistics::kCIE76 &&
                                 formula <= zv_ReportStatistics::kCIEDE2000L
                             ? formula
                             : int(zv_ReportStatistics::kCIEDE2000);
    if (images) {
        statistics.cameraName = images->getProfileBaseName();
        statistics.imageInfos = images->getImageInfos();
    }
    for (const QString& path : theJob->getChartImagePaths())
        if (!path.isEmpty())
            statistics.targetFileNames << QFileInfo(path).fileName();

    kRYN_ColorMatchIF* toLab = activeImageToLab();
    PatchGrid* grid = currentGrid();
    Target* target = currentTarget();
    const PatchIF* first = target ? target->patch(0, 0) : nullptr;
    if (!toLab || !grid || !target || !first)
        return;

    std::unique_ptr<kRYN_ColorMatchIF> toDisplay;
    std::unique_ptr<kRYN_ColorProfileIF> lab(kRYN_openGenericLabProfile());
    std::unique_ptr<kRYN_ColorProfileIF> rgb(kRYN_openColorProfile(defaultRGBProfilePath()));
    if (lab && lab->isValid() && rgb && rgb->isValid())
        toDisplay.reset(kRYN_createColorMatch(lab.get(), rgb.get(), 1));

    const int channels = std::clamp(first->valueCount(), 3, 15);
    const quint32 space = colorSpaceOfChannels(channels);
    const bool eightBit = kRYN_isNColorSpace(space);
    std::unique_ptr<kRYN_ColorImageIF> source(
        kRYN_createColorImage(1, 1, space, eightBit ? 8 : 16, channels, 0, false));
    std::unique_ptr<kRYN_ColorImageIF> destination(
        kRYN_createColorImage(1, 1, signature('L', 'a', 'b', ' '), 16, 3, 0, false));
    if (!source || !destination) {
        qWarning() << Q_FUNC_INFO << "no pixel images for the conversion";
        return;
    }

    double factors[3];
    const double gain = conversionInputs(*target, factors);
    // The curves' lookups are not const; the job keeps its own.
    std::optional<kRYN_BezierLut> bezier;
    std::optional<kRYN_Spline1> spline;
    if (images && images->getFilmCurveBezier())
        bezier = *images->getFilmCurveBezier();
    if (images && images->getFilmCurveSpline())
        spline = *images->getFilmCurveSpline();
    RawImageIF* photo = images ? images->getChartRawImage() : nullptr;
    if (photo && photo->sampleType() == 0)
        photo = nullptr;
    const QTransform toPhoto = rotationTransform(false).inverted();
    const zv_DeltaEThresholds thresholds = zv_DeltaEThresholds::fromSettings();
    const Spectrum* jobIlluminant = theJob->getIlluminantSpectrum();
    const double maxSample = eightBit ? 255.0 : 65535.0;

    StatisticsGroupSum all;
    StatisticsGroupSum reflection;
    StatisticsGroupSum uniformity;
    for (int row = 0; row < grid->rows(); ++row) {
        for (int column = 0; column < grid->columns(); ++column) {
            PatchIF* patch = target->patch(unsigned(column), unsigned(row));
            if (!patch || patch->type() == kIgnoredType)
                continue;
            if (photo) {
                grid->computeSampleQuad(column, row, 0.5);
                grid->mapSampleQuad(toPhoto);
                grid->measurePatch(column, row, target, photo, false);
            }
            if (!measuredColour(*patch, std::min(channels, patch->valueCount())))
                continue;
            for (int c = 0; c < channels; ++c) {
                const double d = patch->value(c);
                const double factor = c < 3 ? factors[c] : 1.0;
                double v;
                if (eightBit) {
                    v = d * factor * gain / 257.0;
                } else if (bezier || spline) {
                    // The curves are defined on 0..1 only: factors above 1 would run past the
                    // end, where a spline extrapolates its end cubic.
                    const double x = std::clamp(d * factor / 65535.0, 0.0, 1.0);
                    v = 65535.0 * gain * (bezier ? bezier->value(x) : spline->value(x, 1.0));
                } else {
                    v = d * factor * gain;
                }
                const double sample = std::clamp(std::round(v), 0.0, maxSample);
                quint8* at = source->sampleAddress(0, 0, c);
                if (eightBit)
                    *at = quint8(sample);
                else
                    *reinterpret_cast<quint16*>(at) = quint16(sample);
            }
            if (!toLab->matchColorImage(source.get(), destination.get(), imageRGBFactorData()))
                continue;
            const auto* lab16 =
                reinterpret_cast<const quint16*>(destination->sampleAddress(0, 0, 0));
            const qint64 step = destination->channelStride() / qint64(sizeof(quint16));
            double measured[3];
            Lab16ToLab(lab16[0], lab16[step], lab16[2 * step], &measured[0], &measured[1],
                       &measured[2]);
            double reference[3];
            referenceLab(*patch, imageProfile(), jobIlluminant, reference);

            zv_ReportPatch line;
            line.index = statistics.patches.size() + 1;
            line.name = patch->name();
            for (int c = 0; c < 3; ++c)
                line.device[c] = patch->value(c) / 65535.0;
            line.measuredL = measured[0];
            line.measuredA = measured[1];
            line.measuredB = measured[2];
            line.referenceL = reference[0];
            line.referenceA = reference[1];
            line.referenceB = reference[2];
            line.deltaE = kRYN_colorDifference(measured, reference, statistics.formula,
                                               &line.deltaL, &line.deltaC, &line.deltaH);
            line.deltaA = measured[1] - reference[1];
            line.deltaB = measured[2] - reference[2];
            if (toDisplay) {
                toDisplay->labToRGB(measured, line.measuredDisplay, 1);
                toDisplay->labToRGB(reference, line.referenceDisplay, 1);
            }
            line.toleranceBarColor = toleranceBarColor(line.deltaE, line.deltaL, line.deltaC,
                                                       patch->type() == kNeutralType, thresholds);
            statistics.patches.append(line);

            all.add(line.deltaE);
            if (patch->type() == kReflectionType)
                reflection.add(line.deltaE);
            else if (patch->type() == kUniformityType)
                uniformity.add(line.deltaE);
            deltaEHistogram[line.deltaE] += 1;
        }
    }
    statistics.all = all.result();
    statistics.reflection = reflection.result();
    statistics.uniformity = uniformity.result();
}
