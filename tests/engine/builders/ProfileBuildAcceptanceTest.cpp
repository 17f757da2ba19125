/*
 * Builds complete profiles from simulated camera shots and judges them mainly by what independent
 * readers make of them. For each camera file the test simulates a 24-patch chart, takes a plain
 * least-squares matrix as the baseline, and writes the profiling files to a temporary folder that
 * the later blocks share. ICC profiles go through Little CMS and compareLab() against a reference
 * mapped the way the build maps its white, and the ones written to disk are also read by the
 * ArgyllCMS tools. DCP profiles are checked by reading their tags back with exiftool.
 */
#include "ArgyllLookup.h"
#include "ExifNumbers.h"
#include "ExternalTool.h"
#include "ProfileBuildSupport.h"
#include "ProfileFigures.h"
#include "TempDir.h"
#include "builders/EngineEntry.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The reference as the white mapping leaves it, which brings the lightest patch to Y = 100:
// with one common factor for X, Y and Z where the builder keeps the white's hue (matrix
// profiles), or with one factor per component, which makes that patch the D50 white, where the
// engine entry clears that switch (look-up-table profiles).
std::vector<std::array<double, 3>> mappedReference(const SimulatedChart& chart, bool perComponent) {
    // The lightest patch is the one with the highest Y. The chart must not be empty, as the
    // iterator is dereferenced without a check.
    const auto white = std::max_element(chart.xyz.begin(), chart.xyz.end(),
                                        [](const auto& a, const auto& b) { return a[1] < b[1]; });
    const double d50[3] = {96.422, 100.0, 82.521};
    double factor[3];
    // For a lightest patch of (87, 90, 74) the common factor is 100 / 90 = 1.111 and gives (96.7,
    // 100, 82.2), which keeps its tint. The factors per component are 1.108, 1.111 and 1.115 and
    // give exactly the D50 white.
    for (int c = 0; c < 3; ++c)
        factor[c] = (perComponent ? d50[c] : 100.0) / (*white)[perComponent ? c : 1];
    std::vector<std::array<double, 3>> lab;
    for (const auto& XYZ : chart.xyz)
        lab.push_back(labD50({XYZ[0] * factor[0], XYZ[1] * factor[1], XYZ[2] * factor[2]}));
    return lab;
}

// The unconstrained least-squares 3 x 3 from linear camera RGB to XYZ on the same data.
Figures baselineFigures(const SimulatedChart& chart,
                        const std::vector<std::array<double, 3>>& reference) {
    const auto white = std::max_element(chart.xyz.begin(), chart.xyz.end(),
                                        [](const auto& a, const auto& b) { return a[1] < b[1]; });
    const double factor = 100.0 / (*white)[1];
    Triples xyz;
    for (const auto& XYZ : chart.xyz)
        xyz.push_back({XYZ[0] * factor, XYZ[1] * factor, XYZ[2] * factor});
    Triples fitted;
    // The fit minimises differences in XYZ while the figures are taken in L*a*b*, so this is a
    // yardstick and not the lowest figure that a matrix can reach.
    for (const auto& XYZ : leastSquaresXyz(chart.rgb, xyz))
        fitted.push_back(labD50(XYZ));
    return compareLab(fitted, reference);
}

Figures profileFigures(const std::string& path, const SimulatedChart& chart,
                       const std::vector<std::array<double, 3>>& reference) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!profile) {
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // empty figures go back; the caller then carries on.
        ADD_FAILURE() << "Little CMS cannot open " << path;
        return {};
    }
    const auto lab = throughProfile(profile, chart.rgb);
    // Closed before the size check, so that both ways out below leave no open handle.
    cmsCloseProfile(profile);
    if (lab.size() != chart.rgb.size()) {
        ADD_FAILURE() << "Little CMS cannot transform through " << path;
        return {};
    }
    return compareLab(lab, reference);
}

void expectIccdumpAccepts(const std::string& path) {
    std::string text;
    EXPECT_TRUE(iccdumpReadsCleanly(path, &text)) << text;
}

// ArgyllCMS reads the profile as Little CMS does.
void expectArgyllAgrees(const std::string& path, const SimulatedChart& chart,
                        const std::vector<std::array<double, 3>>& reference,
                        const Figures& littleCms) {
    const Triples lab = throughArgyll(path, chart.rgb, path + ".in");
    // Stops this helper only, before lists of unequal length are compared; the calling test goes
    // on with its next block.
    ASSERT_EQ(lab.size(), chart.rgb.size()) << "xicclu cannot read " << path;
    const Figures argyll = compareLab(lab, reference);
    EXPECT_NEAR(argyll.mean, littleCms.mean, 0.05);
    // The maximum rests on a single patch, where rounding and interpolation show in full, so it
    // gets more room than the mean.
    EXPECT_NEAR(argyll.maximum, littleCms.maximum, 0.2);
}

// Takes m row by row and reads nine elements without a check; the callers assert that size first.
std::array<double, 3> multiply(const std::vector<double>& m, const std::array<double, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Dividing by the second component removes the overall scale, so only the ratios count. The
// tolerance is relative: for b = (0.9642, 1, 0.8249) and 0.01, the third ratio may be off by
// 0.0082. The second components must not be zero, and the ratios of b must be positive.
void expectProportional(const std::array<double, 3>& a, const std::array<double, 3>& b,
                        double tolerance) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(a[c] / a[1], b[c] / b[1], tolerance * b[c] / b[1]) << "channel " << c;
}

void expectDcpValid(const std::string& path) {
    const std::string out =
        ExternalTool::run("exiftool -validate -warning -a -m " + ExternalTool::quote(path));
    // One warning is enough to fail, and the tool's whole output is then shown.
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
}

class ProfileBuildAcceptance : public ::testing::TestWithParam<std::string> {};

TEST_P(ProfileBuildAcceptance, ProfilesMeetTheBoundsThroughLittleCms) {
    // One missing tool skips the whole test before anything is built, including the block that
    // needs Little CMS alone.
    for (const char* tool : {"iccdump", "xicclu", "exiftool"})
        if (!ExternalTool::available(tool))
            GTEST_SKIP() << tool << " is not installed: the profiles cannot be checked";
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, GetParam(), "D50");
    ASSERT_TRUE(camera.valid());
    const SimulatedChart chart = SimulatedChart::make(camera, chartSpectra24(testdata));
    ASSERT_EQ(chart.rgb.size(), 24u);
    // The common factor suits the two profiles of the loop below; the look-up-table block maps its
    // own reference per component.
    const auto reference = mappedReference(chart, false);
    const Figures baseline = baselineFigures(chart, reference);
    std::printf("%s baseline 3x3: mean %.3f max %.3f\n", GetParam().c_str(), baseline.mean,
                baseline.maximum);

    TempDir dir;
    const std::string measurement = dir.file("measurement.txt");
    const std::string referenceFile = dir.file("reference.txt");
    ASSERT_TRUE(
        writeProfilingFiles(measurement, referenceFile, chart.rgb, chart.lab, chart.spectra));

    // xyz is handed to the request and also picks the margin over the baseline further down.
    struct IccCase {
        const char* name;
        int32_t type;
        bool xyz;
    };
    for (const IccCase& c : {IccCase{"matrix", 1, true}, IccCase{"captureone", 7, false}}) {
        SCOPED_TRACE(c.name);
        RunRequest run(measurement, referenceFile, dir.file(std::string(c.name) + ".icc"), c.type,
                       c.xyz, false);
        run.options.dumpFolder = dir.path().c_str();
        ASSERT_EQ(RunProfileBuild(&run.request), 0);
        const Figures figures = profileFigures(run.output, chart, reference);
        std::printf("%s %s: mean %.3f max %.3f (engine %.3f %.3f)\n", GetParam().c_str(), c.name,
                    figures.mean, figures.maximum, run.results.values[0], run.results.values[1]);
        // Whichever bound is lower decides. With a baseline mean of 1.8 the matrix profile may
        // reach 2.1, but with 2.4 the fixed limit of 2.5 applies instead of 2.7, so a poor
        // baseline cannot excuse a poor profile.
        EXPECT_LE(figures.mean, 2.5);
        // The Capture One profile carries the same model as a 32-point L*a*b* table, whose
        // interpolation adds up to 0.1 to the matrix profile's figures.
        EXPECT_LE(figures.mean, baseline.mean + (c.xyz ? 0.3 : 0.4));
        expectIccdumpAccepts(run.output);
        expectArgyllAgrees(run.output, chart, reference, figures);
    }

    {
        SCOPED_TRACE("lut");
        const SimulatedChart synthetic =
            SimulatedChart::make(camera, syntheticSpectra140(testdata), true);
        ASSERT_EQ(synthetic.rgb.size(), 140u);
        const std::string m140 = dir.file("m140.txt"), r140 = dir.file("r140.txt");
        // The empty last argument writes a reference without spectra, unlike the 24-patch file
        // above.
        ASSERT_TRUE(writeProfilingFiles(m140, r140, synthetic.rgb, synthetic.lab, {}));
        RunRequest run(m140, r140, dir.file("lut.icc"), 3, false, false);
        ASSERT_EQ(RunProfileBuild(&run.request), 0);
        // The reference is mapped with one factor per component here; the common factor would
        // count the tint of the lightest patch as an error of the profile.
        const Figures figures =
            profileFigures(run.output, synthetic, mappedReference(synthetic, true));
        std::printf("%s lut (140): mean %.3f max %.3f (engine CIE76 %.3f %.3f)\n",
                    GetParam().c_str(), figures.mean, figures.maximum, run.results.values[0],
                    run.results.values[1]);
        // The goal is 0.5, which three of the five cameras meet. The order-5 model itself leaves
        // 0.23 to 0.53 (CIEDE2000) at these 140 patches whatever its exponents, as the cameras
        // are not colorimetric; the blend with the order-1 model adds about 0.1 and the grid, in
        // linear device steps, up to 0.1 (Fujifilm X-T3: 0.53, 0.64, 0.71).
        EXPECT_LT(figures.mean, 0.8);
        expectIccdumpAccepts(run.output);
        expectArgyllAgrees(run.output, synthetic, mappedReference(synthetic, true), figures);
    }

    {
        SCOPED_TRACE("quick");
        std::vector<double> device, xyz;
        // Lays the patches out one after another as 72 numbers, so patch i takes elements 3i to 3i
        // + 2 in both arrays. The count of 24 passed below has to match.
        for (size_t i = 0; i < chart.rgb.size(); ++i)
            for (int c = 0; c < 3; ++c) {
                device.push_back(chart.rgb[i][c]);
                xyz.push_back(chart.xyz[i][c]);
            }
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        float mean = 0.0f, second = 0.0f;
        ASSERT_EQ(BuildInMemoryProfile(&bytes, &size, "QuickProfile", "base", 24, nullptr, nullptr,
                                       device.data(), xyz.data(), 0, true, &mean, &second, nullptr,
                                       nullptr, nullptr),
                  0);
        ASSERT_NE(bytes, nullptr);
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes, size);
        ASSERT_NE(profile, nullptr);
        const auto lab = throughProfile(profile, chart.rgb);
        // The handle is closed before the memory it was opened from is freed. The engine allocates
        // that memory and leaves it to the caller, who releases it with std::free.
        cmsCloseProfile(profile);
        std::free(bytes);
        // The quick profile takes the reference as given: no white mapping.
        std::vector<std::array<double, 3>> unmapped;
        for (const auto& XYZ : chart.xyz)
            unmapped.push_back(labD50(XYZ));
        const Figures figures = compareLab(lab, unmapped);
        std::printf("%s quick: mean %.3f max %.3f, CIE76 %.3f (engine mean %.3f)\n",
                    GetParam().c_str(), figures.mean, figures.maximum, figures.mean76, mean);
        EXPECT_LE(figures.mean, baselineFigures(chart, unmapped).mean + 0.3);
        // The engine reports its mean as CIE76, so it is held against mean76 and not against the
        // figure used for the bound above.
        EXPECT_NEAR(mean, figures.mean76, 0.1);
    }

    {
        SCOPED_TRACE("single dcp");
        RunRequest run(measurement, referenceFile, dir.file("single.dcp"), 1, true, true);
        run.options.uniqueCameraModel = "Simulated Camera";
        SpectralRecord d50{};
        ASSERT_TRUE(StandardIlluminantRecord(1, d50));
        // Puts the D50 spectrum into the options, which has to happen before the build that reads
        // them.
        reduceIlluminantSpectrum(d50.values, SpectralRecordCount(d50), d50.start, d50.step,
                                 run.options);
        ASSERT_EQ(RunProfileBuild(&run.request), 0);
        expectDcpValid(run.output);
        // 23 is the EXIF light source code for D50.
        EXPECT_EQ(exifNumbers(run.output, "CalibrationIlluminant1"), std::vector<double>{23});
        // The exposure keeps its slope from black and rolls off to 1 at 1: no highlight clips.
        std::istringstream values(
            ExternalTool::run("exiftool -m -b -ProfileToneCurve " + ExternalTool::quote(run.output)));
        // A stream starts with the global locale, which may expect a decimal comma; the classic
        // one reads the tool's decimal points everywhere.
        values.imbue(std::locale::classic());
        const std::vector<double> curve{std::istream_iterator<double>(values),
                                        std::istream_iterator<double>()};
        // The numbers are input and output in turn, so their count must be even, and a curve needs
        // two points or four numbers.
        ASSERT_EQ(curve.size() % 2, 0u);
        ASSERT_GE(curve.size(), 4u);
        // Index 3 is the output of the second point and i - 2 that of the point before. Each
        // output must be strictly higher, as two equal ones would mean clipping.
        for (size_t i = 3; i < curve.size(); i += 2)
            EXPECT_GT(curve[i], curve[i - 2]) << "point " << i / 2;
        EXPECT_DOUBLE_EQ(curve.back(), 1.0);
        const auto forward = exifNumbers(run.output, "ForwardMatrix1");
        ASSERT_EQ(forward.size(), 9u);
        // A forward matrix takes white-balanced camera values to XYZ under D50, so equal channels
        // have to land on the D50 white, here to within 1 %.
        expectProportional(multiply(forward, {1.0, 1.0, 1.0}), {0.9642, 1.0, 0.8249}, 0.01);
    }
    {
        SCOPED_TRACE("dual dcp");
        const SimulatedCamera d65(testdata, GetParam(), "D65");
        const SimulatedCamera a(testdata, GetParam(), "A");
        ASSERT_TRUE(d65.valid() && a.valid());
        // Both shots take the reflectances of the same chart, so only the light differs between
        // them.
        const SimulatedChart shotD65 = SimulatedChart::make(d65, chart.spectra);
        const SimulatedChart shotA = SimulatedChart::make(a, chart.spectra);
        std::vector<std::array<double, 3>> rgb = shotD65.rgb;
        // The D65 rows come first and the A rows after them, 48 in all, while the reference file
        // lists its 24 colours once. setShots(2, 24) describes this layout and must agree with it.
        rgb.insert(rgb.end(), shotA.rgb.begin(), shotA.rgb.end());
        const std::string m48 = dir.file("m48.txt"), r48 = dir.file("r48.txt");
        ASSERT_TRUE(writeProfilingFiles(m48, r48, rgb, chart.lab, chart.spectra));
        RunRequest run(m48, r48, dir.file("dual.dcp"), 1, true, true);
        run.options.uniqueCameraModel = "Simulated Camera";
        run.options.dualIlluminant = 1;
        run.setShots(2, 24);
        ASSERT_EQ(RunProfileBuild(&run.request), 0);
        expectDcpValid(run.output);
        const auto colour1 = exifNumbers(run.output, "ColorMatrix1");
        const auto colour2 = exifNumbers(run.output, "ColorMatrix2");
        ASSERT_EQ(colour1.size(), 9u);
        ASSERT_EQ(colour2.size(), 9u);
        // A reflectance of 1 in every band returns the light itself, so xyz() and rgb() give the
        // white of each illuminant.
        const std::vector<double> perfectWhite(SimulatedCamera::kBands, 1.0);
        // A colour matrix leads from XYZ to camera values, so the white of the light must give the
        // camera's own response to it. The first matrix belongs to A although the D65 shot comes
        // first in the file: the tags do not follow the order of the shots.
        expectProportional(multiply(colour1, a.xyz(perfectWhite)), a.rgb(perfectWhite, 1.0), 0.03);
        expectProportional(multiply(colour2, d65.xyz(perfectWhite)), d65.rgb(perfectWhite, 1.0),
                           0.03);
        // EXIF codes again: 17 is standard light A and 21 is D65, matching the matrices checked
        // above.
        EXPECT_EQ(exifNumbers(run.output, "CalibrationIlluminant1"), std::vector<double>{17});
        EXPECT_EQ(exifNumbers(run.output, "CalibrationIlluminant2"), std::vector<double>{21});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, ProfileBuildAcceptance,
    ::testing::ValuesIn(SimulatedCamera::cameraFiles(VELMOR_TESTDATA_DIR)), [](const auto& info) {
        // Keeps what stands before "_ssf"; a name without it is kept whole, since substr() then
        // runs to the end.
        std::string name = info.param.substr(0, info.param.find("_ssf"));
        // GoogleTest allows only letters, digits and underscores in these names, so "Cam-1"
        // becomes "Cam_1". The cast is needed because isalnum() is undefined for negative char
        // values.
        std::replace_if(
            name.begin(), name.end(),
            [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

} // namespace
