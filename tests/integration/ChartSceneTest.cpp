#include "ChartSceneTable.h"
#include "ChartTexts.h"
#include "PublishedCsv.h"
#include "RoadDriver.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// Chart photographs as users take them, each decoded from a raw file and from a linear RGB
// TIFF, with the chart found along the image item's orientation search (corner cache on).

namespace {

constexpr int kRows = 4;
constexpr int kColumns = 6;
constexpr int kPatches = kRows * kColumns;
// The table's scenes are small; the stress test's shots are larger, so that its noisier shots
// still leave enough pixels per patch for the measurement.
constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kStressWidth = 720;
constexpr int kStressHeight = 480;
const char* const kCamera = "Nikon_D850";

const char* const kReferenceCsv = "charts/colorchecker24_reference_lab_d50_after_nov2014.csv";

// The scene as a linear 16-bit RGB TIFF, as a raw converter writes it without white balance.
bool writeLinearTiff(const std::string& path, const ChartShotSettings& shot) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(shot.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(shot.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(shot.height));
    const auto scene = ChartShot::scene(shot);
    std::vector<uint16_t> row(size_t(shot.width) * 3);
    bool written = true;
    for (int y = 0; y < shot.height && written; ++y) {
        for (int x = 0; x < shot.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(3 * x + c)] = uint16_t(std::lround(scene(x, y, c) * 65535.0));
        written = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return written;
}

using Scene = ChartSceneCase;

struct Outcome {
    bool loaded = false;
    int angle = -1;
    int expected = 0;
    int detection = -1;
    double cornerError = 0.0; // mean over the four corners, raw-image pixels
    double diagonal = 0.0;
    float quickMean = -1.0f;
    std::vector<int> detections; // per tried turn
};

// Photographs the scene, loads it as the loading worker does and runs the orientation search.
Outcome runScene(const ChartShotSettings& shot, bool raw) {
    Outcome outcome;
    const PublishedCsv published = PublishedCsv::read(kReferenceCsv);
    const QString definition = fixtureText("colorchecker24_definition.txt");
    if (published.rows.size() != size_t(kPatches) || definition.isEmpty())
        return outcome;
    TempDir dir;
    const std::string path = dir.file(raw ? "shot.dng" : "shot.tif");
    if (!(raw ? CfaDngWriter::write(path, ChartShot::dngSettings(shot))
              : writeLinearTiff(path, shot)))
        return outcome;
    RoadDriver road;
    if (road.loadChart(definition, referenceText(published), kRows, kColumns) != TargetIF::Ok ||
        road.loadShot(QString::fromStdString(path)) != Image::imageLoaded)
        return outcome;
    outcome.loaded = true;
    const int reduction = road.image().rawImage().fullWidth() / road.image().rawImage().width();
    std::vector<RoadDriver::Placement> tried;
    RoadDriver::Placement placed = road.findOrientation(&tried);
    for (const RoadDriver::Placement& p : tried)
        outcome.detections.push_back(p.detection);
    outcome.angle = placed.angle;
    outcome.expected = ChartShot::uprightViewRotation(shot);
    outcome.detection = placed.detection;
    outcome.quickMean = road.quickProfile(&placed);
    QPointF truth[4];
    ChartShot::latticeCorners(shot, truth);
    for (int k = 0; k < 4; ++k)
        outcome.cornerError += std::hypot(placed.corners[k].x() - truth[k].x() / reduction,
                                          placed.corners[k].y() - truth[k].y() / reduction) /
                               4.0;
    outcome.diagonal = std::hypot(truth[3].x() - truth[0].x(), truth[3].y() - truth[0].y()) /
                       reduction;
    return outcome;
}

// Pass: the chart upright, the mean corner error within 1 % of the chart's diagonal and the quick
// profile within 5 (balanced light) or 6 (unbalanced); without a chart, every turn fails.
void expectPass(const Scene& scene, const Outcome& outcome, const char* format) {
    if (!scene.chart) {
        std::printf("[ scene    ] %-12s %-44s %-4s detections", scene.kind, scene.name, format);
        for (int d : outcome.detections)
            std::printf(" %d", d);
        std::printf("\n");
        for (int d : outcome.detections)
            EXPECT_EQ(d, -1);
        return;
    }
    std::printf("[ scene    ] %-12s %-44s %-4s turn %3d (expected %3d) status %2d corner error "
                "%6.2f px (%5.2f %% of diagonal) quick mean %6.2f\n",
                scene.kind, scene.name, format, outcome.angle, outcome.expected,
                outcome.detection, outcome.cornerError,
                100.0 * outcome.cornerError / outcome.diagonal, outcome.quickMean);
    EXPECT_EQ(outcome.angle, outcome.expected);
    EXPECT_EQ(outcome.detection, 0);
    EXPECT_LE(outcome.cornerError, 0.01 * outcome.diagonal);
    EXPECT_GE(outcome.quickMean, 0.0f);
    EXPECT_LE(outcome.quickMean, scene.balancedLight() ? 5.0f : 6.0f);
}

// One scene per test, photographed as a DNG through the raw decoder and as an RGB TIFF.
class ChartSceneTest : public ::testing::TestWithParam<Scene> {};

TEST_P(ChartSceneTest, ChartFoundOrReportedMissing) {
    const Scene& scene = GetParam();
    const ChartShotSettings shot = ChartSceneTable::shot(scene, kCamera, kWidth, kHeight);
    if (shot.patchRgb.size() != size_t(kPatches))
        GTEST_SKIP() << "camera or illuminant data missing";
    for (const bool raw : {true, false}) {
        SCOPED_TRACE(raw ? "DNG" : "TIFF");
        const Outcome outcome = runScene(shot, raw);
        if (!outcome.loaded)
            GTEST_SKIP() << kReferenceCsv << " or the chart definition is missing";
        expectPass(scene, outcome, raw ? "DNG" : "TIFF");
    }
}

std::string caseName(const ::testing::TestParamInfo<Scene>& info) {
    std::string name;
    for (const char* ch = info.param.name; *ch; ++ch) {
        if (std::isalnum(static_cast<unsigned char>(*ch)))
            name += *ch;
        else if (*ch == '+' || *ch == '-')
            name += *ch == '+' ? "plus" : "minus";
        else if (name.empty() || name.back() != '_')
            name += '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, ChartSceneTest,
                         ::testing::ValuesIn(ChartSceneTable::scenes()), caseName);

// Scenes drawn at random from a fixed list of seeds: light, exposure, size, place, tilt,
// keystone, turn, noise and a distractor, none of them tuned to the detector.
class ChartStressTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(ChartStressTest, RandomSceneIsFound) {
    std::mt19937 random(GetParam());
    const auto uniform = [&random](double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(random);
    };
    const char* const lights[3] = {"D50", "A", "D75"};
    Scene scene;
    scene.kind = "stress";
    scene.name = "random scene";
    scene.illuminant = lights[random() % 3];
    scene.exposure = uniform(0.12, 1.0);
    scene.chartWidth = uniform(0.25, 0.45);
    scene.offset = QPointF(uniform(-0.12, 0.0), uniform(-0.06, 0.06));
    scene.tilt = uniform(-8.0, 8.0);
    scene.perspective = uniform(-0.1, 0.1);
    scene.rotation = int(random() % 4) * 90;
    scene.noise = uniform(0.0, 0.006);
    scene.extra = Scene::Extra(random() % 5);
    const bool raw = random() % 2 == 0;
    const ChartShotSettings shot =
        ChartSceneTable::shot(scene, kCamera, kStressWidth, kStressHeight);
    if (shot.patchRgb.size() != size_t(kPatches))
        GTEST_SKIP() << "camera or illuminant data missing";
    const Outcome outcome = runScene(shot, raw);
    if (!outcome.loaded)
        GTEST_SKIP() << kReferenceCsv << " or the chart definition is missing";
    std::printf("[ stress   ] seed %u: %s exposure %.2f width %.2f tilt %.1f keystone %.2f turn "
                "%d noise %.4f extra %d\n",
                GetParam(), scene.illuminant, scene.exposure, scene.chartWidth, scene.tilt,
                scene.perspective, scene.rotation, scene.noise, int(scene.extra));
    expectPass(scene, outcome, raw ? "DNG" : "TIFF");
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChartStressTest, ::testing::Values(11u, 23u, 37u, 41u, 59u, 73u));

} // namespace
