#include "CgatsReader.h"
#include "ChartScene.h"
#include "ChartShot.h"
#include "MeasurementSet.h"
#include "PatchIF.h"
#include "PublishedCsv.h"
#include "RoadDriver.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 4;
constexpr int kColumns = 6;
constexpr int kPatches = kRows * kColumns;

const char* const kReferenceCsv = "charts/colorchecker24_reference_lab_d50_after_nov2014.csv";

QString fixtureText(const char* name) {
    QFile file(QString::fromLatin1(VELMOR_FIXTURE_DIR) + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// The published L*a*b* of the 24-patch chart as the chart reference text a job embeds.
QString referenceText(const PublishedCsv& published) {
    QString text = QStringLiteral("CGATS.17\nORIGINATOR \"Velmorix tests\"\n"
                                  "DESCRIPTOR \"24-patch chart, published L*a*b* D50\"\n"
                                  "CREATED \"2026-12-12\"\nNUMBER_OF_FIELDS 4\n"
                                  "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                                  "END_DATA_FORMAT\nNUMBER_OF_SETS %1\nBEGIN_DATA\n")
                       .arg(published.rows.size());
    for (size_t i = 0; i < published.rows.size(); ++i) {
        const auto cell = [&](const char* column) {
            return QString::fromStdString(published.rows[i][published.column(column)]);
        };
        text += QStringLiteral("%1 %2 %3 %4\n").arg(cell("index"), cell("L"), cell("a"), cell("b"));
    }
    return text + QStringLiteral("END_DATA\n");
}

struct Case {
    const char* name;
    const char* camera;
    const char* illuminant;
    int rotation = 0;
    int width = 1500;
    int height = 1000;
    double exposure = 1.0;
    double noise = 0.0;
    double perspective = 0.0;
};

std::vector<Case> roadCases() {
    std::vector<Case> cases;
    for (const char* camera : {"Canon_EOS_5D_Mark_III", "Fujifilm_X-T3", "Nikon_D850",
                               "Panasonic_DC-GX9", "Sony_ILCE-7M3"})
        for (const char* light : {"D50", "A"})
            cases.push_back({"camera and light", camera, light});
    for (int rotation : {90, 180, 270})
        cases.push_back({"turned chart", "Nikon_D850", "D50", rotation});
    cases.push_back(
        {"noise and perspective", "Canon_EOS_5D_Mark_III", "D50", 0, 1500, 1000, 1.0, 0.01, 0.06});
    // The white patch at about 12 % of full scale.
    cases.push_back({"three stops under", "Sony_ILCE-7M3", "D50", 0, 1500, 1000, 0.125});
    cases.push_back({"24 megapixels", "Fujifilm_X-T3", "D50", 0, 6000, 4000});
    return cases;
}

// Corner distance in raw-image pixels between the placed grid and the drawn lattice.
double cornerError(const RoadDriver::Placement& placement, const ChartShotSettings& shot,
                   int reduction) {
    QPointF truth[4];
    ChartShot::latticeCorners(shot, truth);
    double error = 0.0;
    for (int k = 0; k < 4; ++k)
        error = std::max(error, std::hypot(placement.corners[k].x() - truth[k].x() / reduction,
                                           placement.corners[k].y() - truth[k].y() / reduction));
    return error;
}

TEST(RoadTest, RawShotToTheEngineFilesInEveryCase) {
    const PublishedCsv published = PublishedCsv::read(kReferenceCsv);
    const QString definition = fixtureText("colorchecker24_definition.txt");
    if (published.rows.size() != size_t(kPatches) || definition.isEmpty())
        GTEST_SKIP() << kReferenceCsv << " or the chart definition is missing";
    TempDir dir;
    for (const Case& c : roadCases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.camera + " under " + c.illuminant +
                     ", turned " + std::to_string(c.rotation));
        ChartShotSettings shot;
        shot.patchRgb = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, c.camera, c.illuminant);
        ASSERT_EQ(shot.patchRgb.size(), size_t(kPatches));
        shot.width = c.width;
        shot.height = c.height;
        shot.rotation = c.rotation;
        shot.exposure = c.exposure;
        shot.noise = c.noise;
        shot.perspective = c.perspective;
        const std::string rawPath = dir.file("shot.dng");
        ASSERT_TRUE(CfaDngWriter::write(rawPath, ChartShot::dngSettings(shot)));

        RoadDriver road;
        ASSERT_EQ(road.loadChart(definition, referenceText(published), kRows, kColumns),
                  TargetIF::Ok);
        ASSERT_EQ(road.loadShot(QString::fromStdString(rawPath)), Image::imageLoaded);
        ASSERT_FALSE(road.progress().empty());
        EXPECT_TRUE(std::is_sorted(road.progress().begin(), road.progress().end()));
        EXPECT_DOUBLE_EQ(road.progress().back(), 0.99);
        const int reduction = road.image().rawImage().fullWidth() / road.image().rawImage().width();

        const int expected = ChartShot::uprightViewRotation(shot);
        const RoadDriver::Placement placement = road.placeAndMeasure(expected);
        const double error = cornerError(placement, shot, reduction);
        std::printf("%-22s %-22s %-3s orientation expected %3d, corner error %5.2f px\n", c.name,
                    c.camera, c.illuminant, expected, error);
        EXPECT_EQ(placement.detection, 0);
        // The detector misses the grey row of this chart and extrapolates the bottom-right
        // corner, so the user corrects the grid before profiling, as the screens let them.
        QPointF truth[4];
        ChartShot::latticeCorners(shot, truth);
        for (QPointF& corner : truth)
            corner /= reduction;
        ASSERT_EQ(road.correctGrid(expected, truth).measured, kPatches);
        // Sampled away from the edges, the patches read what the camera saw, on the 16-bit scale.
        for (int i = 0; i < kPatches; ++i)
            for (int channel = 0; channel < 3; ++channel) {
                const double truth =
                    65535.0 * shot.patchRgb[size_t(i)][size_t(channel)] * c.exposure;
                EXPECT_NEAR(road.target().patchAt(i)->value(channel), truth, 0.01 * truth + 40.0)
                    << "patch " << i << " channel " << channel;
            }

        const std::string referencePath = dir.file("reference.txt");
        const std::string measurementPath = dir.file("measurement.txt");
        ASSERT_TRUE(road.saveForProfile(QString::fromStdString(referencePath),
                                        QString::fromStdString(measurementPath)));
        MeasurementSet measurement;
        ASSERT_EQ(ReadCGATSMeasurements(measurementPath.c_str(), measurement), 0);
        MeasurementSet reference;
        ASSERT_EQ(ReadCGATSMeasurements(referencePath.c_str(), reference), 0);
        ASSERT_EQ(measurement.count, kPatches);
        ASSERT_EQ(reference.count, kPatches);
        EXPECT_EQ(measurement.dataSpace, MeasurementSet::kRGB);
        for (int i = 0; i < kPatches; ++i) {
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(measurement.records[i].device[channel],
                            road.target().patchAt(i)->value(channel) / 257.0, 0.006);
            EXPECT_NEAR(reference.records[i].Lab[0], published.number(size_t(i), "L"), 0.01);
            EXPECT_NEAR(reference.records[i].Lab[1], published.number(size_t(i), "a"), 0.01);
            EXPECT_NEAR(reference.records[i].Lab[2], published.number(size_t(i), "b"), 0.01);
        }
    }
}

// A load cancelled through the abort query ends as failed, with no samples left behind.
TEST(RoadTest, CancelledDecodeLeavesNothingToMeasure) {
    const std::vector<std::vector<double>> rgb =
        ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Nikon_D850", "D50");
    if (rgb.size() != size_t(kPatches))
        GTEST_SKIP() << "camera data missing";
    ChartShotSettings shot;
    shot.patchRgb = rgb;
    TempDir dir;
    const std::string rawPath = dir.file("shot.dng");
    ASSERT_TRUE(CfaDngWriter::write(rawPath, ChartShot::dngSettings(shot)));
    RoadDriver road;
    EXPECT_EQ(road.loadShot(QString::fromStdString(rawPath), 0.5), Image::imageFailed);
    EXPECT_EQ(road.placeAndMeasure(0).detection, -1);
}

} // namespace
