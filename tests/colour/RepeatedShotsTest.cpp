// Several shots of one chart, as the job screens allow: every patch comes once per shot, each
// shot with its own noise, so the records outnumber the chart's colours. A look-up-table request
// must still give a profile whose reported figures are the written file's, and that predicts a
// patch it has not seen no worse than the matrix profile of the same shots does.
#include "EngineEntry.h"
#include "ProfileTableCase.h"
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using namespace profile_table;

struct ShotsCase {
    int camera;
    int light;
    int shots;
};

std::string shotsName(const testing::TestParamInfo<ShotsCase>& info) {
    const ShotsCase& c = info.param;
    return "camera" + std::to_string(c.camera) + "_" + kLights[c.light] + "_x" +
           std::to_string(c.shots);
}

// The chart's device values shot `shots` times: per shot and channel a photon-like share of the
// value (0.5 %) and a read-out level (0.2 of 255), drawn from a fixed seed.
Triples repeatedShots(const Triples& rgb, int shots) {
    std::mt19937 random(42);
    std::normal_distribution<double> unit(0.0, 1.0);
    Triples out;
    for (int s = 0; s < shots; ++s)
        for (const auto& value : rgb) {
            std::array<double, 3> noisy{};
            for (int c = 0; c < 3; ++c)
                noisy[c] =
                    std::max(0.0, value[c] * (1.0 + 0.005 * unit(random)) + 0.2 * unit(random));
            out.push_back(noisy);
        }
    return out;
}

class RepeatedShots : public testing::TestWithParam<ShotsCase> {};

TEST_P(RepeatedShots, TableRequestHoldsItsFiguresAndPredictsNoWorseThanTheMatrix) {
    if (!ExternalTool::available("xicclu"))
        GTEST_SKIP() << "xicclu is not installed: the profiles cannot be checked";
    const ShotsCase& c = GetParam();
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, kCameras[c.camera], kLights[c.light]);
    const SimulatedCamera d50(testdata, kCameras[c.camera], "D50");
    ASSERT_TRUE(camera.valid() && d50.valid());
    Triples rgb, xyz, lab;
    for (const auto& s : chartSpectra24(testdata)) {
        rgb.push_back(camera.rgb(s, SimulatedChart::kWhiteLevel));
        xyz.push_back(d50.xyz(s));
        lab.push_back(labD50(xyz.back()));
    }
    const size_t patches = rgb.size();
    const Triples shot = repeatedShots(rgb, c.shots);
    Triples shotLab;
    for (int s = 0; s < c.shots; ++s)
        shotLab.insert(shotLab.end(), lab.begin(), lab.end());

    TempDir dir;
    const std::string dumpFolder = dir.path().string();
    ASSERT_TRUE(writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), shot, shotLab, {}));
    RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file("table.icc"), 3, false, false);
    run.options.dumpFolder = dumpFolder.c_str();
    FitReport report;
    run.options.fitReport = &report;
    ASSERT_EQ(kRYN_ProfileCheck::build(&run.request), EngineResult::Success);
    EXPECT_EQ(report.device.size(), shot.size());
    const std::vector<Figures> file = readBackFigures(run.output, false, report, dir.file("f.in"));
    ASSERT_FALSE(file.empty());
    for (const Figures& f : file) {
        EXPECT_NEAR(run.results.values[0], f.mean, kModelFileTolerance);
        EXPECT_NEAR(report.mean, f.mean, kRYN_ProfileCheck::allowedDifference(report))
            << "the fit describes the file";
    }
    std::printf("%s x%d: type %d, fit %.3f %.3f, file %.3f %.3f\n", kCameras[c.camera], c.shots,
                int(run.options.profileType), report.mean, report.maximum, file[0].mean,
                file[0].maximum);

    // Leave-one-out: each patch but the white, in every shot, is left out and then predicted.
    Triples truthXyz, truth;
    whiteRelative(xyz, kChartWhite, truthXyz, truth);
    Triples table, matrix, expected;
    for (size_t left = 0; left < patches; ++left) {
        if (left == size_t(kChartWhite))
            continue;
        SCOPED_TRACE(left);
        std::vector<std::string> control(shot.size(), "N");
        for (int s = 0; s < c.shots; ++s)
            control[s * patches + left] = "I";
        ASSERT_TRUE(
            writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), shot, shotLab, {}, control));
        for (const bool lut : {true, false}) {
            RunRequest loo(dir.file("m.txt"), dir.file("r.txt"), dir.file("loo.icc"), lut ? 3 : 1,
                           !lut, false);
            loo.options.dumpFolder = dumpFolder.c_str();
            ASSERT_EQ(RunProfileBuild(&loo.request), EngineResult::Success);
            const Triples one = throughLittleCms(loo.output, {rgb[left]});
            ASSERT_EQ(one.size(), 1u);
            (lut ? table : matrix).push_back(one[0]);
        }
        expected.push_back(truth[left]);
    }
    const Figures ofTable = compareLab(table, expected);
    const Figures ofMatrix = compareLab(matrix, expected);
    std::printf("%s x%d leave-one-out: table request %.2f %.2f; matrix profile %.2f %.2f\n",
                kCameras[c.camera], c.shots, ofTable.mean, ofTable.maximum, ofMatrix.mean,
                ofMatrix.maximum);
    // Too few colours for a table give the matrix model in a Capture One profile, whose 33-point
    // L*a*b* table adds up to 0.1 to the matrix profile's figures.
    EXPECT_LE(ofTable.mean, ofMatrix.mean + 0.1);
}

// Repeated shots of a chart of more colours: a table, whose order and ridge follow the colours,
// and whose fit describes the written file as the check demands.
TEST(RepeatedShotsOfMoreColours, TableHoldsItsFitsFigures) {
    const std::string testdata = VELMOR_TESTDATA_DIR;
    for (const int camera : {0, 1}) {
        SCOPED_TRACE(camera);
        const SimulatedCamera simulated(testdata, kCameras[camera], kLights[camera]);
        const SimulatedCamera d50(testdata, kCameras[camera], "D50");
        ASSERT_TRUE(simulated.valid() && d50.valid());
        Triples rgb, lab;
        const auto spectra = syntheticSpectra140(testdata);
        for (size_t i = 0; i < spectra.size(); i += 3) {
            rgb.push_back(simulated.rgb(spectra[i], SimulatedChart::kWhiteLevel));
            lab.push_back(labD50(d50.xyz(spectra[i])));
        }
        const Triples shot = repeatedShots(rgb, 3);
        Triples shotLab;
        for (int s = 0; s < 3; ++s)
            shotLab.insert(shotLab.end(), lab.begin(), lab.end());
        TempDir dir;
        const std::string dumpFolder = dir.path().string();
        ASSERT_TRUE(writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), shot, shotLab, {}));
        RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file("t.icc"), 3, false, false);
        run.options.dumpFolder = dumpFolder.c_str();
        FitReport report;
        run.options.fitReport = &report;
        ASSERT_EQ(kRYN_ProfileCheck::build(&run.request), EngineResult::Success);
        EXPECT_EQ(run.options.profileType, 3) << rgb.size() << " colours make a table";
        const std::vector<Figures> file = readBackFigures(run.output, false, report, dir.file("f"));
        ASSERT_FALSE(file.empty());
        for (const Figures& f : file)
            EXPECT_NEAR(report.mean, f.mean, report.fileTolerance) << "the fit describes the file";
        std::printf("%zu colours x3, %s: fit %.3f %.3f, file %.3f %.3f\n", rgb.size(),
                    kCameras[camera], report.mean, report.maximum, file[0].mean, file[0].maximum);
    }
}

INSTANTIATE_TEST_SUITE_P(Chart24, RepeatedShots,
                         testing::Values(ShotsCase{0, 0, 6}, ShotsCase{1, 1, 3}), shotsName);

} // namespace
