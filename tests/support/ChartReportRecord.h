#pragma once

#include "PublishedCsv.h"
#include "ToleranceBarColor.h"
#include "zv_ReportStatistics.h"

#include <lcms2.h>

#include <string>

// The quality record of a published chart (a CSV of the shared test data with L, a and b
// columns): every patch measured lighter by a difference cycling through the five tolerance
// classes, near-neutral patches (C* below 4) within their limits but every fifth; display colours
// of reference and measurement from Little CMS (L*a*b* D50 to sRGB); one shot, a formula code of
// CIE76 and round group figures.
inline zv_ReportStatistics chartReportRecord(const std::string& chartCsv, const char* nameColumn) {
    const PublishedCsv chart = PublishedCsv::read(chartCsv);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toDisplay =
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const double colourDeltas[] = {1.0, 4.0, 6.0, 8.5, 12.0};
    const zv_DeltaEThresholds thresholds = zv_DeltaEThresholds::fromSettings();

    zv_ReportStatistics record;
    record.profileName = "Studio.icc";
    record.profileTypeText = "ICC (LUT)";
    record.formula = zv_ReportStatistics::kCIE76;
    record.cameraName = "Camera";
    record.targetFileNames = QStringList{"chart_0001.NEF"};
    ImageInfo shot;
    shot.exposureTime = Rational(1, 125);
    shot.fNumber = Rational(56, 10);
    shot.isoSpeed = 200;
    shot.focalLength = Rational(50, 1);
    record.imageInfos = {shot};
    int neutrals = 0;
    for (std::size_t i = 0; i < chart.rows.size(); ++i) {
        const cmsCIELab reference = {chart.number(i, "L"), chart.number(i, "a"),
                                     chart.number(i, "b")};
        cmsCIELCh lch;
        cmsLab2LCh(&lch, &reference);
        const bool neutral = lch.C < 4.0;
        const double deltaE = neutral ? (neutrals++ % 5 == 4 ? 4.0 : 1.0) : colourDeltas[i % 5];
        const cmsCIELab measured = {reference.L + deltaE, reference.a, reference.b};
        zv_ReportPatch patch;
        patch.index = int(i) + 1;
        patch.name = QString::fromStdString(chart.rows[i][chart.column(nameColumn)]);
        cmsDoTransform(toDisplay, &reference, patch.referenceDisplay, 1);
        cmsDoTransform(toDisplay, &measured, patch.measuredDisplay, 1);
        for (int c = 0; c < 3; ++c) {
            patch.referenceDisplay[c] = qBound(0.0, patch.referenceDisplay[c], 1.0);
            patch.measuredDisplay[c] = qBound(0.0, patch.measuredDisplay[c], 1.0);
            patch.device[c] = patch.measuredDisplay[c];
        }
        patch.referenceL = reference.L;
        patch.referenceA = reference.a;
        patch.referenceB = reference.b;
        patch.measuredL = measured.L;
        patch.measuredA = measured.a;
        patch.measuredB = measured.b;
        patch.deltaE = cmsDeltaE(&measured, &reference);
        patch.deltaL = deltaE;
        patch.toleranceBarColor =
            toleranceBarColor(patch.deltaE, patch.deltaL, 0.0, neutral, thresholds);
        record.patches.append(patch);
    }
    record.all = {3.2, 12.0, 3.1, int(chart.rows.size())};
    record.uniformity = {1.0, 1.0, 0.0, 1};
    record.reflection = {4.0, 4.0, 0.0, 1};
    cmsDeleteTransform(toDisplay);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return record;
}
