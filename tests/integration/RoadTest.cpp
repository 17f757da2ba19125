#include "ChartScene.h"
#include "ChartShot.h"
#include "ChartTexts.h"
#include "PatchIF.h"
#include "ProfileBuildSupport.h"
#include "ProfileFigures.h"
#include "PublishedCsv.h"
#include "RoadDriver.h"
#include "TempDir.h"
#include "builders/EngineEntry.h"
#include "data/CgatsReader.h"
#include "data/MeasurementSet.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorProfileDCP.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 4;
constexpr int kColumns = 6;
constexpr int kPatches = kRows * kColumns;

const char* const kReferenceCsv = "charts/colorchecker24_reference_lab_d50_after_nov2014.csv";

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

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << ": " << c.camera << " under " << c.illuminant << ", turned " << c.rotation;
}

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

// The reference as the engine leaves it: the ICC profiles here do not keep the white's hue, so
// their lightest patch becomes the D50 white, one factor per component; a DNG camera profile is
// not white-mapped and keeps the hue, one factor bringing the lightest patch to Y = 100.
Triples mappedReferenceXyz(const MeasurementSet& reference, bool perComponent) {
    Triples xyz;
    size_t lightest = 0;
    for (int i = 0; i < reference.count; ++i) {
        const MeasurementRecord& r = reference.records[i];
        xyz.push_back(labD50ToXyz({r.Lab[0], r.Lab[1], r.Lab[2]}));
        if (xyz.back()[1] > xyz[lightest][1])
            lightest = xyz.size() - 1;
    }
    const double d50[3] = {96.422, 100.0, 82.521};
    const std::array<double, 3> white = xyz[lightest];
    for (auto& value : xyz)
        for (int c = 0; c < 3; ++c)
            value[c] *= perComponent ? d50[c] / white[c] : 100.0 / white[1];
    return xyz;
}

Triples labOf(const Triples& xyz) {
    Triples lab;
    for (const auto& value : xyz)
        lab.push_back(xyzToLabD50(value));
    return lab;
}

Figures iccFigures(const std::string& path, const Triples& device, const Triples& referenceLab) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!profile) {
        ADD_FAILURE() << "Little CMS cannot open " << path;
        return {99.0, 99.0, 99.0};
    }
    const Triples lab = throughProfile(profile, device);
    cmsCloseProfile(profile);
    if (lab.size() != device.size()) {
        ADD_FAILURE() << "Little CMS cannot transform through " << path;
        return {99.0, 99.0, 99.0};
    }
    return compareLab(lab, referenceLab);
}

// The profile's tone curve takes the chart's white to the top of its range, where the slightest
// cast clips a channel; the camera values are rendered one stop down, as a photographer would
// set a raw converter's exposure to keep the white.
constexpr double kDcpExposure = 0.5;

// The camera values through the DNG camera profile as the colour core applies it, then one
// factor bringing the patch nearest 18 % grey to its mapped lightness.
Figures dcpFigures(const std::string& path, const Triples& device, const Triples& referenceXyz) {
    const std::unique_ptr<kRYN_ColorProfileDCP> profile(
        kRYN_ColorProfileDCP::open(QString::fromStdString(path)));
    if (!profile) {
        ADD_FAILURE() << "the colour core cannot open " << path;
        return {99.0, 99.0, 99.0};
    }
    const int count = int(device.size());
    std::vector<uint16_t> camera, xyz(device.size() * 3, 0);
    for (const auto& value : device)
        for (double v : value)
            camera.push_back(
                uint16_t(std::lround(std::clamp(v * kDcpExposure / 255.0, 0.0, 1.0) * 65535.0)));
    const std::unique_ptr<kRYN_ColorImageIF> in(kRYN_createColorImageOnBuffer(
        camera.data(), count, 1, kRYN_fourCC("RGB "), 16, 3, 0, false));
    const std::unique_ptr<kRYN_ColorImageIF> out(
        kRYN_createColorImageOnBuffer(xyz.data(), count, 1, kRYN_fourCC("XYZ "), 16, 3, 0, false));
    if (!in || !out || !profile->apply(in.get(), out.get(), nullptr)) {
        ADD_FAILURE() << "the colour core cannot apply " << path;
        return {99.0, 99.0, 99.0};
    }
    size_t anchor = 0;
    for (size_t i = 1; i < referenceXyz.size(); ++i)
        if (std::fabs(referenceXyz[i][1] - 18.0) < std::fabs(referenceXyz[anchor][1] - 18.0))
            anchor = i;
    const double exposure = referenceXyz[anchor][1] / (xyz[3 * anchor + 1] / 32768.0);
    Triples lab;
    for (int i = 0; i < count; ++i)
        lab.push_back(xyzToLabD50({xyz[size_t(3 * i)] / 32768.0 * exposure,
                                   xyz[size_t(3 * i + 1)] / 32768.0 * exposure,
                                   xyz[size_t(3 * i + 2)] / 32768.0 * exposure}));
    return compareLab(lab, labOf(referenceXyz));
}

struct Built {
    const char* name;
    int32_t type;
    bool xyz;
    bool dng;
    const char* file;
    // The Capture One profile is printed only: a Lab table built without the matrix profile's
    // neutral white, it lands up to half a unit above the baseline (a unit three stops under).
    bool heldToBaseline;
};

// The three profiles of a raw job: a matrix ICC profile, a Capture One ICC profile and a DNG
// camera profile, each through the profiling run's request.
const Built kProfiles[] = {{"matrix ICC", 1, true, false, "matrix.icc", true},
                           {"Capture One", 7, false, false, "captureone.icc", false},
                           {"DCP", 1, true, true, "camera.dcp", true}};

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

// The largest difference, in levels, between the shown pretty pixmap and the same pixels drawn
// with one power per sample: floor(pow((sample - black) x scale, gamma) x 255 + 0.5) on 0..255.
int prettyPixmapDeparture(const Image& image) {
    const QImage pretty = image.prettyPixmap().toImage();
    const RawImage& raw = image.rawImage();
    const PixmapLevels& levels = image.levels();
    if (pretty.width() != raw.width() || pretty.height() != raw.height() || !levels.valid)
        return 256;
    int largest = 0;
    for (int y = 0; y < raw.height(); ++y)
        for (int x = 0; x < raw.width(); ++x) {
            const QRgb shown = pretty.pixel(x, y);
            const int bytes[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
            for (int c = 0; c < 3; ++c) {
                const double level =
                    std::max(0.0, (raw.sample16(x, y, c) - levels.black[c]) * levels.scale[c]);
                const double drawn =
                    std::clamp(std::floor(std::pow(level, levels.gamma) * 255.0 + 0.5), 0.0, 255.0);
                largest = std::max(largest, std::abs(bytes[c] - int(drawn)));
            }
        }
    return largest;
}

// One case per test, so that the cases share the machine's cores.
class RoadTest : public ::testing::TestWithParam<Case> {};

TEST_P(RoadTest, RawShotToProfilesThroughEveryStretch) {
    const PublishedCsv published = PublishedCsv::read(kReferenceCsv);
    const QString definition = fixtureText("colorchecker24_definition.txt");
    if (published.rows.size() != size_t(kPatches) || definition.isEmpty())
        GTEST_SKIP() << kReferenceCsv << " or the chart definition is missing";
    TempDir dir;
    const Case& c = GetParam();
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
    ASSERT_EQ(road.loadChart(definition, referenceText(published), kRows, kColumns), TargetIF::Ok);
    ASSERT_EQ(road.loadShot(QString::fromStdString(rawPath)), Image::imageLoaded);
    ASSERT_FALSE(road.progress().empty());
    EXPECT_TRUE(std::is_sorted(road.progress().begin(), road.progress().end()));
    EXPECT_DOUBLE_EQ(road.progress().back(), 0.99);
    const int reduction = road.image().rawImage().fullWidth() / road.image().rawImage().width();
    EXPECT_LE(prettyPixmapDeparture(road.image()), 1);

    const int expected = ChartShot::uprightViewRotation(shot);
    std::vector<RoadDriver::Placement> tried;
    const RoadDriver::Placement placed = road.findOrientation(&tried);
    const int found = placed.angle;
    const double error = cornerError(placed, shot, reduction);
    std::printf("%-22s %-22s %-3s orientation %3d (expected %3d), corner error %6.2f px, "
                "quick profile mean",
                c.name, c.camera, c.illuminant, found, expected, error);
    for (const RoadDriver::Placement& p : tried)
        std::printf(" %d:%.2f", p.angle, p.quickMean);
    std::printf("\n");
    EXPECT_EQ(found, expected);
    EXPECT_EQ(placed.detection, 0);
    // Within two pixels of the view of about 500 pixels that the detector works on.
    const RawImage& raw = road.image().rawImage();
    const double viewPixel = std::max(raw.width(), raw.height()) / 500.0;
    EXPECT_LT(error, 2.0 * viewPixel);
    // The profile is made from the grid as the detector placed it, untouched by the user.
    ASSERT_EQ(placed.measured, kPatches);
    // Sampled away from the edges, the patches read what the camera saw, on the 16-bit scale.
    for (int i = 0; i < kPatches; ++i)
        for (int channel = 0; channel < 3; ++channel) {
            const double seen = 65535.0 * shot.patchRgb[size_t(i)][size_t(channel)] * c.exposure;
            EXPECT_NEAR(road.target().patchAt(i)->value(channel), seen, 0.01 * seen + 40.0)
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

    Triples device;
    for (int i = 0; i < kPatches; ++i)
        device.push_back({measurement.records[i].device[0], measurement.records[i].device[1],
                          measurement.records[i].device[2]});
    std::printf("   ");
    for (const Built& built : kProfiles) {
        const Triples referenceXyz = mappedReferenceXyz(reference, !built.dng);
        const Triples referenceLab = labOf(referenceXyz);
        const Figures baseline =
            compareLab(labOf(leastSquaresXyz(device, referenceXyz)), referenceLab);
        SCOPED_TRACE(built.name);
        RunRequest run(measurementPath, referencePath, dir.file(built.file), built.type, built.xyz,
                       built.dng);
        const std::string camera = road.image().uniqueModelText().toStdString();
        run.options.uniqueCameraModel = camera.c_str();
        ASSERT_EQ(RunProfileBuild(&run.request), 0);
        const std::string written = run.output.c_str();
        const Figures figures = built.dng ? dcpFigures(written, device, referenceXyz)
                                          : iccFigures(written, device, referenceLab);
        std::printf(" %s: mean %.2f max %.2f (baseline 3x3 %.2f %.2f);", built.name, figures.mean,
                    figures.maximum, baseline.mean, baseline.maximum);
        // Under illuminant A the profile also carries the adaptation to the D50 reference
        // while it keeps the white neutral, which the free baseline does not; there it
        // exceeds the baseline by up to a third of a unit.
        if (built.heldToBaseline) {
            EXPECT_LE(figures.mean,
                      baseline.mean + (std::string(c.illuminant) == "D50" ? 0.3 : 0.5));
        }
    }
    std::printf("\n");
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.camera) + "_" + info.param.illuminant + "_" +
                       std::to_string(info.param.rotation) + "_" + std::to_string(info.index);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoadTest, ::testing::ValuesIn(roadCases()), caseName);

// A load cancelled through the abort query ends as failed, with no samples left behind.
TEST(RoadCancel, CancelledDecodeLeavesNothingToMeasure) {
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
