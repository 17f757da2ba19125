// Several shots of one chart, as the job screens allow: every patch comes once per shot, each
// shot with its own noise, so the records outnumber the chart's colours. A look-up-table request
// must still give a profile whose reported figures are the written file's, and that predicts a
// patch it has not seen no worse than the matrix profile of the same shots does.
#include "ProfileTableCase.h"
#include "base/ResultCodes.h"
#include "builders/EngineEntry.h"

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

// The profiling files m.txt and r.txt in `dir` for the chart (device values `rgb`, reference
// `lab`) shot `shots` times: per shot and channel a photon-like share of the value (0.5 %) and a
// read-out level (0.2 of 255), drawn from a fixed seed. `control` as writeProfilingFiles has it.
void writeShots(const TempDir& dir, const Triples& rgb, const Triples& lab, int shots,
                const std::vector<std::string>& control = {}) {
    std::mt19937 random(42);
    std::normal_distribution<double> unit(0.0, 1.0);
    Triples shotRgb, shotLab;
    for (int s = 0; s < shots; ++s)
        for (size_t i = 0; i < rgb.size(); ++i) {
            std::array<double, 3> noisy{};
            for (int c = 0; c < 3; ++c)
                noisy[c] =
                    std::max(0.0, rgb[i][c] * (1.0 + 0.005 * unit(random)) + 0.2 * unit(random));
            shotRgb.push_back(noisy);
            shotLab.push_back(lab[i]);
        }
    ASSERT_TRUE(
        writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), shotRgb, shotLab, {}, control));
}

// A look-up-table request from the files of writeShots, made by the checking build.
struct TableRequest {
    int16_t code = 0;
    int32_t profileType = 0; // as the build left it
    FitReport report;
    float reported = 0.0f;     // the build's mean
    std::vector<Figures> file; // the file's readers on the fit's patches; empty when unreadable
};

TableRequest requestTable(const TempDir& dir) {
    const std::string dumpFolder = dir.path().string();
    RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file("table.icc"), 3, false, false);
    run.options.dumpFolder = dumpFolder.c_str();
    TableRequest out;
    run.options.fitReport = &out.report;
    out.code = kRYN_ProfileCheck::build(&run.request);
    out.profileType = run.options.profileType;
    out.reported = run.results.values[0];
    if (out.code == EngineResult::Success)
        out.file = readBackFigures(run.output, false, out.report, dir.file("f.in"));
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
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(writeShots(dir, rgb, lab, c.shots));
    const TableRequest table = requestTable(dir);
    ASSERT_EQ(table.code, EngineResult::Success);
    EXPECT_EQ(table.report.device.size(), patches * c.shots);
    ASSERT_FALSE(table.file.empty());
    for (const Figures& f : table.file) {
        EXPECT_NEAR(table.reported, f.mean, kModelFileTolerance);
        EXPECT_NEAR(table.report.mean, f.mean, kRYN_ProfileCheck::allowedDifference(table.report))
            << "the fit describes the file";
    }
    std::printf("%s x%d: type %d, fit %.3f %.3f, file %.3f %.3f\n", kCameras[c.camera], c.shots,
                int(table.profileType), table.report.mean, table.report.maximum, table.file[0].mean,
                table.file[0].maximum);

    // Leave-one-out: each patch but the white, in every shot, is left out and then predicted.
    Triples truthXyz, truth;
    whiteRelative(xyz, kChartWhite, truthXyz, truth);
    const std::string dumpFolder = dir.path().string();
    Triples fromTable, fromMatrix, expected;
    for (size_t left = 0; left < patches; ++left) {
        if (left == size_t(kChartWhite))
            continue;
        SCOPED_TRACE(left);
        std::vector<std::string> control(patches * c.shots, "N");
        for (int s = 0; s < c.shots; ++s)
            control[s * patches + left] = "I";
        ASSERT_NO_FATAL_FAILURE(writeShots(dir, rgb, lab, c.shots, control));
        for (const bool lut : {true, false}) {
            RunRequest loo(dir.file("m.txt"), dir.file("r.txt"), dir.file("loo.icc"), lut ? 3 : 1,
                           !lut, false);
            loo.options.dumpFolder = dumpFolder.c_str();
            ASSERT_EQ(RunProfileBuild(&loo.request), EngineResult::Success);
            const Triples one = throughLittleCms(loo.output, {rgb[left]});
            ASSERT_EQ(one.size(), 1u);
            (lut ? fromTable : fromMatrix).push_back(one[0]);
        }
        expected.push_back(truth[left]);
    }
    const Figures ofTable = compareLab(fromTable, expected);
    const Figures ofMatrix = compareLab(fromMatrix, expected);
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
    if (!ExternalTool::available("xicclu"))
        GTEST_SKIP() << "xicclu is not installed: the profiles cannot be checked";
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
        TempDir dir;
        ASSERT_NO_FATAL_FAILURE(writeShots(dir, rgb, lab, 3));
        const TableRequest table = requestTable(dir);
        ASSERT_EQ(table.code, EngineResult::Success);
        EXPECT_EQ(table.profileType, 3) << rgb.size() << " colours make a table";
        ASSERT_FALSE(table.file.empty());
        for (const Figures& f : table.file)
            EXPECT_NEAR(table.report.mean, f.mean, table.report.fileTolerance)
                << "the fit describes the file";
        std::printf("%zu colours x3, %s: fit %.3f %.3f, file %.3f %.3f\n", rgb.size(),
                    kCameras[camera], table.report.mean, table.report.maximum, table.file[0].mean,
                    table.file[0].maximum);
    }
}

INSTANTIATE_TEST_SUITE_P(Chart24, RepeatedShots,
                         testing::Values(ShotsCase{0, 0, 6}, ShotsCase{1, 1, 3}), shotsName);

} // namespace
