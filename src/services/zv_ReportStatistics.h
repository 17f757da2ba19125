#pragma once

#include "ImageInfo.h"
#include "zv_ReportPatch.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The quality statistics of one measured chart: what was profiled, the shots, one row per patch
// and the colour differences summed up over all patches and over the two patch groups. A plain
// value; the report keeps a copy of its own.
class zv_ReportStatistics {
public:
    // The colour-difference formulas, by the code the expert parameters give.
    enum FormulaE { kCIE76 = 0, kCIE94 = 1, kCIEDE2000 = 2, kCIEDE2000L = 3 };

    struct Group {
        double average = 0.0;
        double peak = 0.0;
        double standardDeviation = 0.0;
        int count = 0;
    };

    // A reset record.
    zv_ReportStatistics() = default;

    // Empties names, lists and rows, zeroes every group and sets the formula code to CIEDE2000.
    void reset();

    QString profileName;
    QString profileTypeText;
    int formula = kCIEDE2000;
    QString cameraName;
    QStringList targetFileNames;     // file names of the job's chart images
    QVector<ImageInfo> imageInfos;   // one exposure record per shot
    QVector<zv_ReportPatch> patches; // in measuring order
    Group all;
    Group reflection; // black patches
    Group uniformity; // lightness-control patches
};
