#pragma once

#include "ChartScene.h"
#include "ChartShot.h"
#include "PatchGrid.h"
#include "RawImage.h"
#include "SimulatedCamera.h"
#include "Target.h"
#include "zv_Job.h"

#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// The 24-patch chart's reference: L*a*b* under D50 and the reflectances, 380 to 780 nm by 5 nm.
inline QString spectralReference(const SimulatedCamera& camera,
                          const std::vector<std::vector<double>>& spectra) {
    QString format = "SAMPLE_ID\tSAMPLE_LOC\tCONTROL\tLAB_L\tLAB_A\tLAB_B";
    for (int nm = 380; nm <= 780; nm += 5)
        format += QString("\tR_%1").arg(nm);
    QStringList lines;
    for (size_t i = 0; i < spectra.size(); ++i) {
        const std::array<double, 3> lab = labD50(camera.xyz(spectra[i]));
        QString line = QString("%1\tP%1\tN\t%2\t%3\t%4")
                           .arg(i + 1)
                           .arg(lab[0], 0, 'f', 4)
                           .arg(lab[1], 0, 'f', 4)
                           .arg(lab[2], 0, 'f', 4);
        for (double r : spectra[i])
            line += QString("\t%1").arg(r, 0, 'f', 5);
        lines.append(line);
    }
    return QString("IS12642\nORIGINATOR\t\"Velmorix tests\"\nKEYWORD\t\"SAMPLE_LOC\"\n"
                   "KEYWORD\t\"CONTROL\"\nNUMBER_OF_FIELDS\t%1\nBEGIN_DATA_FORMAT\n%2\n"
                   "END_DATA_FORMAT\nNUMBER_OF_SETS\t%3\nBEGIN_DATA\n%4\nEND_DATA\n")
        .arg(format.count('\t') + 1)
        .arg(format)
        .arg(lines.size())
        .arg(lines.join('\n'));
}

// The chart as the Canon EOS 5D Mark III records it under D50, in a width x height raw shot of
// that camera written to path; false when the data are missing or the file cannot be written.
inline bool writeCanonChartShot(const std::string& testdataDir, const std::string& path,
                                int width, int height, ChartShotSettings* shot) {
    shot->width = width;
    shot->height = height;
    shot->patchRgb = ChartScene::cameraRgb(testdataDir, "Canon_EOS_5D_Mark_III", "D50");
    if (shot->patchRgb.empty())
        return false;
    CfaDngSettings dng = ChartShot::dngSettings(*shot);
    dng.make = "Canon";
    dng.model = "Canon EOS 5D Mark III";
    dng.uniqueCameraModel = "Canon EOS 5D Mark III";
    return CfaDngWriter::write(path, dng);
}

// A job "Accept 1" whose one 4 x 6 target holds that reference, its chart's layout set.
inline std::unique_ptr<zv_Job> chartShotJob(const QString& reference) {
    auto job = std::make_unique<zv_Job>(QString(), QString());
    auto* info = new zv_targetInfo;
    info->name = "ColorChecker";
    info->model = "CC24";
    info->rows = 4;
    info->columns = 6;
    info->patches = 24;
    info->referenceData = reference;
    job->targetInfos().append(info);
    job->setHumanReadableName("Accept 1");
    job->getCurrentTarget()->setRows(4);
    job->getCurrentTarget()->setColumns(6);
    return job;
}

// Measures every patch of the chart on the shot's lattice, the raw image being the decoded shot.
inline void measureLattice(Target* chart, RawImage& raw, const ChartShotSettings& shot) {
    const double scale = double(raw.width()) / shot.width;
    QPointF corners[4];
    ChartShot::latticeCorners(shot, corners);
    PatchGrid grid;
    grid.setImageSize(QSize(raw.width(), raw.height()));
    grid.setGridSize(4, 6);
    grid.setCorners((corners[0] * scale).toPoint(), (corners[1] * scale).toPoint(),
                    (corners[2] * scale).toPoint(), (corners[3] * scale).toPoint());
    for (int k = 0; k < 24; ++k) {
        grid.computeSampleQuad(k % 6, k / 6, 0.5);
        grid.measurePatch(k % 6, k / 6, chart, &raw, false);
    }
}
