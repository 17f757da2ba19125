// The Capture One profile's L*a*b* table holds its fit on a bright shot (D50, the perfect white
// at 0.9 of full scale) and on a dark one (standard light A at 0.15): read by Little CMS, the
// chart's white is the D50 white, the greys stay neutral, colours brighter than the white along
// its direction stay neutral too (the model's clamp of XYZ to 1 once tinted them towards
// L*a*b* 100, 6.1, -13.7), the white lies on a grid node of every channel with at most a few
// cells above it, and the file's figures are the fit's.
#include "ProfileBuildSupport.h"
#include "ProfileFigures.h"
#include "SimulatedCamera.h"
#include "TempDir.h"
#include "builders/EngineEntry.h"
#include "colorimetry/ColourMaths.h"
#include "requests/FitReport.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kWhite = 18;                     // the 24-patch chart's white; its greys follow
constexpr int kGreys[] = {19, 20, 21, 22, 23}; // down to the black
constexpr int kMostHeadroomCells = 4;

struct Shot {
    const char* name;
    const char* light;
    double exposure; // the perfect white's largest raw channel, a share of full scale
};

uint32_t bigEndian(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// Where device value x (0 to 1) of channel c falls on the grid of the A2B0 'mft2' element, in
// cells; -1 when the file holds no such element.
double gridPosition(const std::string& bytes, int c, double x) {
    for (uint32_t t = 0; t < bigEndian(bytes, 128, 4); ++t) {
        const size_t entry = 132 + 12 * size_t(t);
        if (bytes.compare(entry, 4, "A2B0") != 0)
            continue;
        const size_t element = bigEndian(bytes, entry + 4, 4);
        if (bytes.compare(element, 4, "mft2") != 0)
            return -1.0;
        const int points = uint8_t(bytes[element + 10]);
        const uint32_t entries = bigEndian(bytes, element + 48, 2);
        const size_t table = element + 52 + size_t(c) * entries * 2;
        const double at = x * (entries - 1);
        const uint32_t k = std::min(uint32_t(at), entries - 2);
        const double f = at - k;
        const double value = (1.0 - f) * bigEndian(bytes, table + 2 * k, 2) +
                             f * bigEndian(bytes, table + 2 * k + 2, 2);
        return value / 65535.0 * (points - 1);
    }
    return -1.0;
}

class CaptureOneTable : public testing::TestWithParam<Shot> {};

TEST_P(CaptureOneTable, HoldsTheFitWithTheWhiteOnANode) {
    const Shot& shot = GetParam();
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, "Nikon_D850_ssf_380_780_5nm.csv", shot.light);
    const SimulatedCamera d50(testdata, "Nikon_D850_ssf_380_780_5nm.csv", "D50");
    const auto spectra = chartSpectra24(testdata);
    ASSERT_TRUE(camera.valid() && d50.valid() && spectra.size() == 24u)
        << "test data missing under " << testdata;
    Triples rgb, xyz, referenceLab;
    for (const auto& s : spectra) {
        rgb.push_back(camera.rgb(s, 255.0 * shot.exposure));
        xyz.push_back(d50.xyz(s));
        referenceLab.push_back(labD50(xyz.back()));
    }
    TempDir dir;
    ASSERT_TRUE(writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), rgb, referenceLab, {}));
    RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file("c1.icc"), 7, false, false);
    const std::string dumpFolder = dir.path().string();
    run.options.dumpFolder = dumpFolder.c_str();
    FitReport report;
    run.options.fitReport = &report;
    ASSERT_EQ(RunProfileBuild(&run.request), 0);
    ASSERT_EQ(report.device.size(), 24u);

    // The chart white and the greys, against the reference relative to that white.
    const Triples lab = throughLittleCms(run.output, rgb);
    ASSERT_EQ(lab.size(), rgb.size());
    const auto& white = lab[kWhite];
    EXPECT_GE(white[0], 99.5);
    EXPECT_LT(std::fabs(white[1]), 0.5);
    EXPECT_LT(std::fabs(white[2]), 0.5);
    const double d50White[3] = {96.422, 100.0, 82.521};
    for (int grey : kGreys) {
        std::array<double, 3> relative{};
        for (int k = 0; k < 3; ++k)
            relative[k] = xyz[grey][k] * d50White[k] / xyz[kWhite][k];
        const auto truth = labD50(relative);
        SCOPED_TRACE(testing::Message() << "grey " << grey);
        EXPECT_NEAR(lab[grey][1], truth[1], 1.0);
        EXPECT_NEAR(lab[grey][2], truth[2], 1.0);
    }

    // Brighter than the white along its direction: neutral as far as the model's channel curves
    // carry it on (no clamp tints it), the lightness held at the white's.
    const double brighter =
        std::min(1.1, 254.0 / std::max({rgb[kWhite][0], rgb[kWhite][1], rgb[kWhite][2]}));
    ASSERT_GT(brighter, 1.03);
    const Triples beyond = throughLittleCms(
        run.output,
        {{rgb[kWhite][0] * brighter, rgb[kWhite][1] * brighter, rgb[kWhite][2] * brighter}});
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_GE(beyond[0][0], 99.5);
    EXPECT_LE(beyond[0][0], 100.01);
    EXPECT_LT(std::fabs(beyond[0][1]), 1.0);
    EXPECT_LT(std::fabs(beyond[0][2]), 1.0);

    // The white on a node of every channel, no more than a few cells below the top: the dark
    // shot's chart spans the grid as the bright one's does.
    std::string bytes;
    {
        std::ifstream in(run.output, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (int c = 0; c < 3; ++c) {
        const double position = gridPosition(bytes, c, rgb[kWhite][c] / 255.0);
        SCOPED_TRACE(testing::Message() << "channel " << c << " white at " << position);
        EXPECT_NEAR(position, std::round(position), 0.02);
        EXPECT_GE(position, 31.0 - kMostHeadroomCells - 0.02);
    }

    // The file's figures on the fit's patches are the fit's.
    Triples device;
    for (const auto& d : report.device)
        device.push_back({d[0], d[1], d[2]});
    const Triples fitted = throughLittleCms(run.output, device);
    ASSERT_EQ(fitted.size(), device.size());
    double mean = 0.0;
    for (size_t i = 0; i < fitted.size(); ++i) {
        const float read[3] = {float(fitted[i][0]), float(fitted[i][1]), float(fitted[i][2])};
        mean += selectDeltaE(report.deltaEFormula, read, report.referenceLab[i].data()) /
                fitted.size();
    }
    std::printf("%s: fit %.3f, file %.3f; white %.2f %.2f %.2f\n", shot.name, report.mean, mean,
                white[0], white[1], white[2]);
    EXPECT_NEAR(mean, report.mean, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Shots, CaptureOneTable,
                         testing::Values(Shot{"bright", "D50", 0.9}, Shot{"dark", "A", 0.15}),
                         [](const testing::TestParamInfo<Shot>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
