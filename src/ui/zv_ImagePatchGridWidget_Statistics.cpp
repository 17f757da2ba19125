/*
 * Rebuilds the figures of the chart report from the current job, grid and target. The job's own
 * facts come first; then each patch that can be measured becomes one line with measured and
 * reference Lab, their differences and display colours, and its delta E also feeds the group sums
 * and the histogram. An early return leaves what was filled up to that point, so a job without a
 * grid still gives names and settings but no patches.
 */
#include "zv_ImagePatchGridWidget.h"

#include "PatchGrid.h"
#include "PatchIF.h"
#include "PatchLabConversion.h"
#include "RawImageIF.h"
#include "StatisticsGroupSum.h"
#include "Target.h"
#include "ToleranceBarColor.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorMath.h"
#include "kRYN_ColorProfileIF.h"
#include "zv_JobIF.h"
#include "zv_jobExpertSettingsIF.h"

#include <QFileInfo>

#include <memory>

void zv_ImagePatchGridWidget::updateStatistics() {
    zv_ReportStatistics& statistics = reportStatistics_;
    statistics.reset();
    deltaEHistogram.clear();
    zv_JobIF* theJob = job();
    if (!theJob)
        return;
    statistics.profileName = theJob->getProfileName();
    statistics.profileTypeText = theJob->getProfileTypeText();
    const zv_jobExpertSettingsIF* expert = theJob->getExpertSettings();
    const int formula = expert ? expert->getOptimizationEnum() : zv_ReportStatistics::kCIEDE2000;
    // A formula number outside the known range falls back to CIEDE2000, just as a job without
    // expert settings does.
    statistics.formula = formula >= zv_ReportStatistics::kCIE76 &&
                                 formula <= zv_ReportStatistics::kCIEDE2000L
                             ? formula
                             : int(zv_ReportStatistics::kCIEDE2000);
    statistics.cameraName = theJob->getProfileBaseName();
    statistics.imageInfos = theJob->getImageInfos().toVector();
    for (const QString& path : theJob->getChartImagePaths())
        if (!path.isEmpty())
            statistics.targetFileNames << QFileInfo(path).fileName();

    PatchGrid* grid = currentGrid();
    Target* target = currentTarget();
    if (!grid || !target)
        return;

    const std::unique_ptr<PatchLabConversion> conversion = makeLabConversion(*target);
    if (!conversion)
        return;
    std::unique_ptr<kRYN_ColorMatchIF> toDisplay;
    std::unique_ptr<kRYN_ColorProfileIF> lab(kRYN_openGenericLabProfile());
    std::unique_ptr<kRYN_ColorProfileIF> rgb(kRYN_openColorProfile(defaultRGBProfilePath()));
    // The display colours need both profiles to be valid. Without them toDisplay stays null and
    // the figures are still computed.
    if (lab && lab->isValid() && rgb && rgb->isValid())
        toDisplay.reset(kRYN_createColorMatch(lab.get(), rgb.get(), 1));
    const RawImageIF* photo = &theJob->getChartRawImage();
    // A sample type of 0 counts as no photograph. The patches are then not measured again and keep
    // the values they already have.
    if (photo->sampleType() == 0)
        photo = nullptr;
    // The rotation leads from the pixmap to its turned view; the inverse takes the grid's sample
    // quads back to the unturned photograph.
    const QTransform toPhoto = rotationTransform(false).inverted();
    const zv_DeltaEThresholds thresholds = zv_DeltaEThresholds::fromSettings();
    const Spectrum* jobIlluminant = theJob->getIlluminantSpectrum();

    // Measuring is finished for the whole grid before the loop below takes any figure from a
    // patch.
    if (photo) {
        forEachPatchCell(grid, target, [&](int column, int row) {
            grid->mapSampleQuad(toPhoto);
            grid->measurePatch(column, row, target, photo, false);
        });
        measureFilmValues(grid, target, *photo);
    }

    StatisticsGroupSum all;
    StatisticsGroupSum reflection;
    StatisticsGroupSum uniformity;
    for (int row = 0; row < grid->rows(); ++row) {
        for (int column = 0; column < grid->columns(); ++column) {
            PatchIF* patch = target->patch(unsigned(column), unsigned(row));
            if (!patch || patch->type() == PatchIF::kIgnoredType)
                continue;
            double measured[3];
            // A patch without a measured Lab is left out of the lines, the sums and the histogram
            // alike.
            if (!conversion->measuredLab(*patch, measured))
                continue;
            double reference[3];
            PatchLabConversion::referenceLab(*patch, imageProfile(), jobIlluminant, reference);

            zv_ReportPatch line;
            // Counts the lines kept, from 1, so skipped cells leave no gap: if the first cell is
            // ignored, the second gets index 1.
            line.index = statistics.patches.size() + 1;
            line.name = patch->name();
            // The camera's values the figures stand on: the Capture One TIFF's where the
            // profile is judged on them.
            const bool tiffValues = conversion->convertsTiffValues(*patch);
            // Brings 16-bit values to 0..1: 65535 gives 1.0 and 13107 gives 0.2.
            for (int c = 0; c < 3; ++c)
                line.device[c] = (tiffValues ? patch->value2(c) : patch->value(c)) / 65535.0;
            line.measuredL = measured[0];
            line.measuredA = measured[1];
            line.measuredB = measured[2];
            line.referenceL = reference[0];
            line.referenceA = reference[1];
            line.referenceB = reference[2];
            line.deltaE = kRYN_colorDifference(measured, reference, statistics.formula,
                                               &line.deltaL, &line.deltaC, &line.deltaH);
            // The sign is measured minus reference: a measured a of 12 against a reference of 10
            // gives +2.
            line.deltaA = measured[1] - reference[1];
            line.deltaB = measured[2] - reference[2];
            if (toDisplay) {
                toDisplay->labToRGB(measured, line.measuredDisplay, 1);
                toDisplay->labToRGB(reference, line.referenceDisplay, 1);
            }
            line.toleranceBarColor = toleranceBarColor(line.deltaE, line.deltaL, line.deltaC,
                                                       patch->type() == PatchIF::kNeutralType, thresholds);
            statistics.patches.append(line);

            all.add(line.deltaE);
            // The two groups exclude each other, while the overall sum above takes every line.
            if (patch->type() == PatchIF::kBlackType)
                reflection.add(line.deltaE);
            else if (patch->type() == PatchIF::kLightnessControlType)
                uniformity.add(line.deltaE);
            // The delta E is used as the key without rounding it here.
            deltaEHistogram[line.deltaE] += 1;
        }
    }
    statistics.all = all.result();
    statistics.reflection = reflection.result();
    statistics.uniformity = uniformity.result();
}
