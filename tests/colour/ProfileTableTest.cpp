// Every profile kind on simulated shots as a new user takes them: warm light, dark exposure,
// a camera that is not white-balanced, the chart's white excluded or clipped. Each profile is
// read back by Little CMS and ArgyllCMS (a DNG camera profile by the colour core) and measured
// against the simulated truth and against ArgyllCMS's own matrix profile of the same data.
// The figures the build reports must be the written file's: the fit's kept patches read back
// through the file give the same mean. A covering subset of the cases (every pair of factors at
// least once) runs here; the bench runs the full product.
#include "ArgyllLookup.h"
#include "EngineEntry.h"
#include "ExternalTool.h"
#include "FitReport.h"
#include "NumericRoutines.h"
#include "ProfileBuildSupport.h"
#include "ProfileFigures.h"
#include "ResultCodes.h"
#include "TempDir.h"
#include "kRYN_ColorProfileDCP.h"
#include "kRYN_ProfileCheck.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class White { Present, Excluded, Clipped };
enum class Kind { Matrix, CaptureOne, Lut, Dcp };

struct TableCase {
    int camera;   // 0, 1
    int light;    // 0 D50, 1 standard light A
    int exposure; // 0 full (white at 240 of 255), 1 a fifth of it
    int balanced; // 0 raw, 1 white-balanced
    White white;
    Kind kind;
};

const char* const kCameras[] = {"Nikon_D850_ssf_380_780_5nm.csv",
                                "Canon_EOS_5D_Mark_III_ssf_380_780_5nm.csv"};
const char* const kLights[] = {"D50", "A"};
constexpr int kChartWhite = 18; // white of the 24-patch chart, first in the 140 patches too

// Cases that cover every pair of factor values at least once: greedy over the full product.
std::vector<TableCase> coveringCases() {
    constexpr int sizes[6] = {2, 2, 2, 2, 3, 4};
    std::vector<std::array<int, 6>> all;
    for (int i = 0; i < 2 * 2 * 2 * 2 * 3 * 4; ++i) {
        std::array<int, 6> values{};
        for (int f = 5, rest = i; f >= 0; rest /= sizes[f], --f)
            values[f] = rest % sizes[f];
        all.push_back(values);
    }
    const auto key = [](int f, int a, int g, int b) { return ((f * 4 + a) * 6 + g) * 4 + b; };
    std::vector<bool> covered(6 * 4 * 6 * 4, false);
    int uncovered = 0;
    for (int f = 0; f < 6; ++f)
        for (int g = f + 1; g < 6; ++g)
            uncovered += sizes[f] * sizes[g];
    std::vector<TableCase> cases;
    while (uncovered > 0) {
        const std::array<int, 6>* best = nullptr;
        int bestGain = 0;
        for (const auto& values : all) {
            int gain = 0;
            for (int f = 0; f < 6; ++f)
                for (int g = f + 1; g < 6; ++g)
                    gain += covered[key(f, values[f], g, values[g])] ? 0 : 1;
            if (gain > bestGain) {
                bestGain = gain;
                best = &values;
            }
        }
        for (int f = 0; f < 6; ++f)
            for (int g = f + 1; g < 6; ++g)
                covered[key(f, (*best)[f], g, (*best)[g])] = true;
        uncovered -= bestGain;
        const auto& v = *best;
        cases.push_back(
            {v[0], v[1], v[2], v[3], static_cast<White>(v[4]), static_cast<Kind>(v[5])});
    }
    return cases;
}

std::string caseName(const testing::TestParamInfo<TableCase>& info) {
    const TableCase& c = info.param;
    static const char* const whites[] = {"white", "noWhite", "clippedWhite"};
    static const char* const kinds[] = {"matrix", "captureOne", "lut", "dcp"};
    return std::string(kinds[int(c.kind)]) + "_camera" + std::to_string(c.camera) + "_" +
           kLights[c.light] + (c.exposure ? "_dark" : "_full") +
           (c.balanced ? "_balanced" : "_raw") + "_" + whites[int(c.white)];
}

// The reference as a profile made for the white `white` gives it: that white at D50, one factor
// per component (XYZ with white Y = 100, and L*a*b*).
void whiteRelative(const Triples& xyz, int white, Triples& truthXyz, Triples& truth) {
    const double d50White[3] = {96.422, 100.0, 82.521};
    for (const auto& XYZ : xyz) {
        std::array<double, 3> mapped{};
        for (int k = 0; k < 3; ++k)
            mapped[k] = XYZ[k] * d50White[k] / xyz[white][k];
        truthXyz.push_back(mapped);
        truth.push_back(xyzToLabD50(mapped));
    }
}

// ArgyllCMS's shaper-and-matrix profile ("colprof -as") of the records in `used`: device values
// (0 to 255) and XYZ (white Y = 100), written as `name`.ti3 in `dir`; `name`.icc on success.
bool colprofShaperMatrix(const TempDir& dir, const std::string& name, const Triples& rgb,
                         const Triples& xyz, const std::vector<bool>& used, std::string* log) {
    {
        std::ofstream out(dir.file(name + ".ti3"));
        out.imbue(std::locale::classic());
        out << "CTI3\n\nDESCRIPTOR \"simulated chart\"\nORIGINATOR \"velmor tests\"\n"
            << "KEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"INPUT\"\nKEYWORD \"COLOR_REP\"\n"
            << "COLOR_REP \"XYZ_RGB\"\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
            << "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS "
            << std::count(used.begin(), used.end(), true) << "\nBEGIN_DATA\n";
        out.precision(8);
        for (size_t i = 0; i < rgb.size(); ++i)
            if (used[i])
                out << i + 1 << ' ' << rgb[i][0] / 2.55 << ' ' << rgb[i][1] / 2.55 << ' '
                    << rgb[i][2] / 2.55 << ' ' << xyz[i][0] << ' ' << xyz[i][1] << ' ' << xyz[i][2]
                    << '\n';
        out << "END_DATA\n";
    }
    int status = 0;
    *log = ExternalTool::run("cd " + ExternalTool::quote(dir.path()) + " && colprof -v0 -qm -as " +
                                 ExternalTool::quote(name) + " 2>&1",
                             &status);
    return status == 0;
}

Triples throughLittleCms(const std::string& path, const Triples& rgb) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!profile)
        return {};
    Triples lab = throughProfile(profile, rgb);
    cmsCloseProfile(profile);
    return lab;
}

// Device values through a DNG camera profile's camera-to-XYZ matrix, scaled so that the
// chart's white (device values `white`) gives the truth's white Y (white Y = 100).
Triples throughDcp(const std::string& path, const Triples& rgb, const std::array<double, 3>& white,
                   double whiteY) {
    const std::unique_ptr<kRYN_ColorProfileDCP> profile(
        kRYN_ColorProfileDCP::open(QString::fromStdString(path)));
    double matrix[9];
    if (!profile || !profile->interpolatedColorMatrix(matrix))
        return {};
    const auto apply = [&matrix](const std::array<double, 3>& v) {
        return std::array<double, 3>{matrix[0] * v[0] + matrix[1] * v[1] + matrix[2] * v[2],
                                     matrix[3] * v[0] + matrix[4] * v[1] + matrix[5] * v[2],
                                     matrix[6] * v[0] + matrix[7] * v[1] + matrix[8] * v[2]};
    };
    const double scale = whiteY / apply(white)[1];
    Triples lab;
    for (const auto& v : rgb) {
        auto XYZ = apply(v);
        for (double& component : XYZ)
            component *= scale;
        lab.push_back(xyzToLabD50(XYZ));
    }
    return lab;
}

// Figures over the records not dropped.
Figures figuresWithout(const Triples& fitted, const Triples& truth, const std::vector<bool>& used) {
    Triples a, b;
    for (size_t i = 0; i < truth.size() && i < fitted.size(); ++i)
        if (used[i]) {
            a.push_back(fitted[i]);
            b.push_back(truth[i]);
        }
    return compareLab(a, b);
}

// The file's figures on the fit's kept patches, against the reference as the fit mapped it, with
// the fit's formula: through Little CMS and xicclu (ICC), or the colour core (DNG). Empty
// readings leave `figures` empty.
std::vector<Figures> readBackFigures(const std::string& path, bool dcp, const FitReport& report,
                                     const std::string& scratch) {
    Triples device, reference;
    for (size_t i = 0; i < report.device.size(); ++i) {
        device.push_back({report.device[i][0], report.device[i][1], report.device[i][2]});
        const auto& Lab = report.referenceLab[i];
        reference.push_back({Lab[0], Lab[1], Lab[2]});
    }
    std::vector<Triples> readings;
    if (dcp) {
        const size_t white = size_t(report.whiteIndex);
        if (white < device.size())
            readings.push_back(
                throughDcp(path, device, device[white], labD50ToXyz(reference[white])[1]));
    } else {
        readings.push_back(throughLittleCms(path, device));
        readings.push_back(throughArgyll(path, device, scratch));
    }
    std::vector<Figures> figures;
    for (const Triples& lab : readings) {
        if (lab.size() != device.size() || lab.empty())
            return {};
        Figures f;
        for (size_t i = 0; i < lab.size(); ++i) {
            const float a[3] = {float(lab[i][0]), float(lab[i][1]), float(lab[i][2])};
            const float d = selectDeltaE(report.deltaEFormula, a, report.referenceLab[i].data());
            f.mean += d / lab.size();
            f.maximum = std::max(f.maximum, double(d));
        }
        figures.push_back(f);
    }
    return figures;
}

class ProfileTable : public testing::TestWithParam<TableCase> {};

TEST_P(ProfileTable, ReadersAgreeAndMeetTheBounds) {
    for (const char* tool : {"iccdump", "xicclu", "colprof"})
        if (!ExternalTool::available(tool))
            GTEST_SKIP() << tool << " is not installed: the profiles cannot be checked";
    const TableCase& c = GetParam();
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, kCameras[c.camera], kLights[c.light]);
    const SimulatedCamera d50(testdata, kCameras[c.camera], "D50");
    ASSERT_TRUE(camera.valid() && d50.valid());
    const auto spectra =
        c.kind == Kind::Lut ? syntheticSpectra140(testdata) : chartSpectra24(testdata);

    // The shot, and the chart's published reference: its colours under D50.
    const double level = SimulatedChart::kWhiteLevel * (c.exposure ? 0.2 : 1.0);
    Triples rgb, referenceXyz, referenceLab;
    for (const auto& s : spectra) {
        rgb.push_back(c.balanced ? camera.balancedRgb(s, level) : camera.rgb(s, level));
        referenceXyz.push_back(d50.xyz(s));
        referenceLab.push_back(labD50(referenceXyz.back()));
    }
    std::vector<std::string> control;
    std::vector<bool> used(rgb.size(), true);
    if (c.white == White::Excluded) {
        control.assign(kChartWhite + 1, "N");
        control[kChartWhite] = "I";
        used[kChartWhite] = false;
    } else if (c.white == White::Clipped) {
        rgb[kChartWhite] = {255.0, 255.0, 255.0};
        used[kChartWhite] = false;
    }
    // The truth: the reference with the white the profile is made for at D50: the lightest
    // near-neutral patch left (the chart's white, else its lightest grey, or a lighter neutral
    // mixture of the 140 patches).
    int white = -1;
    for (size_t i = 0; i < referenceLab.size(); ++i)
        if (used[i] && std::hypot(referenceLab[i][1], referenceLab[i][2]) <= 10.0 &&
            (white < 0 || referenceLab[i][0] > referenceLab[white][0]))
            white = int(i);
    ASSERT_GE(white, 0);
    Triples truthXyz, truth;
    whiteRelative(referenceXyz, white, truthXyz, truth);

    // Colours lighter than the white the profile is made for lie beyond an L*a*b* profile's
    // range; they are left out of the figures of every reader alike.
    for (size_t i = 0; i < truthXyz.size(); ++i)
        if (truthXyz[i][1] > 100.0)
            used[i] = false;

    TempDir dir;
    const std::string measurement = dir.file("m.txt"), reference = dir.file("r.txt");
    ASSERT_TRUE(writeProfilingFiles(measurement, reference, rgb, referenceLab, {}, control));
    static const int32_t types[] = {1, 7, 3, 1};
    const bool dcp = c.kind == Kind::Dcp;
    RunRequest run(measurement, reference, dir.file(dcp ? "case.dcp" : "case.icc"),
                   types[int(c.kind)], c.kind == Kind::Matrix, dcp);
    run.options.uniqueCameraModel = "Simulated Camera";
    const std::string dumpFolder = dir.path().string();
    run.options.dumpFolder = dumpFolder.c_str(); // no private folders beside other tests' ones
    FitReport report;
    run.options.fitReport = &report;
    const int16_t code = kRYN_ProfileCheck::build(&run.request);
    ASSERT_EQ(code, 0) << "a near-neutral grey stands in for a missing white";

    // The reported figures are the file's, and the fit's own agree with them; a clipped patch is
    // in neither.
    ASSERT_EQ(report.device.size(), rgb.size() - (c.white == White::Present ? 0 : 1))
        << "the fit keeps every patch but the excluded or clipped white";
    const std::vector<Figures> readBack =
        readBackFigures(run.output, dcp, report, dir.file("fit.in"));
    ASSERT_FALSE(readBack.empty()) << "the file cannot be read back: " << run.output;
    // A matrix or DNG profile carries the fitted model itself: its figures are the fit's.
    const bool table = c.kind == Kind::CaptureOne || c.kind == Kind::Lut;
    EXPECT_EQ(report.fileTolerance, table ? kTableFileTolerance : kModelFileTolerance);
    for (const Figures& file : readBack) {
        EXPECT_NEAR(run.results.values[0], file.mean, kModelFileTolerance);
        EXPECT_NEAR(run.results.values[1], file.maximum, table ? 0.2 : 0.05);
        EXPECT_NEAR(report.mean, file.mean, report.fileTolerance);
    }
    std::printf("%s: fit mean %.3f max %.3f; reported %.3f %.3f; read back %.3f %.3f\n",
                caseName({c, 0}).c_str(), report.mean, report.maximum, run.results.values[0],
                run.results.values[1], readBack[0].mean, readBack[0].maximum);

    // ArgyllCMS's matrix profile of the same data.
    std::string log;
    ASSERT_TRUE(colprofShaperMatrix(dir, "argyll", rgb, truthXyz, used, &log)) << log;
    const Triples argyllOwn = throughArgyll(dir.file("argyll.icc"), rgb, dir.file("own.in"));
    ASSERT_EQ(argyllOwn.size(), rgb.size());
    const Figures colprof = figuresWithout(argyllOwn, truth, used);

    Figures figures;
    if (dcp) {
        const Triples lab = throughDcp(run.output, rgb, rgb[white], truthXyz[white][1]);
        ASSERT_EQ(lab.size(), rgb.size()) << "the colour core cannot read " << run.output;
        figures = figuresWithout(lab, truth, used);
    } else {
        std::string dump;
        EXPECT_TRUE(iccdumpReadsCleanly(run.output, &dump)) << dump;
        const Triples lcms = throughLittleCms(run.output, rgb);
        const Triples argyll = throughArgyll(run.output, rgb, dir.file("case.in"));
        ASSERT_EQ(lcms.size(), rgb.size()) << "Little CMS cannot read " << run.output;
        ASSERT_EQ(argyll.size(), rgb.size()) << "xicclu cannot read " << run.output;
        figures = figuresWithout(lcms, truth, used);
        const Figures second = figuresWithout(argyll, truth, used);
        EXPECT_NEAR(second.mean, figures.mean, 0.05) << "ArgyllCMS against Little CMS";
        EXPECT_NEAR(second.maximum, figures.maximum, 0.2) << "ArgyllCMS against Little CMS";
    }
    std::printf("%s: white %d, mean %.2f max %.2f; colprof -as %.2f %.2f\n",
                caseName({c, 0}).c_str(), white, figures.mean, figures.maximum, colprof.mean,
                colprof.maximum);
    EXPECT_LE(figures.mean, 6.0);
    switch (c.kind) {
    case Kind::Matrix:
    case Kind::CaptureOne:
        EXPECT_LE(figures.mean, colprof.mean + 0.3);
        break;
    case Kind::Lut:
        EXPECT_LE(figures.mean, colprof.mean + 1.0);
        break;
    case Kind::Dcp:
        EXPECT_LE(figures.mean, colprof.mean + 0.5);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Covering, ProfileTable, testing::ValuesIn(coveringCases()), caseName);

// A written file that does not hold the fitted profile fails with its code, never as a
// profile with figures: damaged, cut short, or measured against a fit that reports other figures.
TEST(ProfileTableReadBack, FileThatStraysFromTheFitFails) {
    enum class Damage { TableZeroed, CutShort, FitFiguresOff };
    struct DamageCase {
        Kind kind;
        Damage damage;
    };
    const DamageCase cases[] = {
        {Kind::Matrix, Damage::TableZeroed},     {Kind::Matrix, Damage::CutShort},
        {Kind::CaptureOne, Damage::TableZeroed}, {Kind::Lut, Damage::FitFiguresOff},
        {Kind::Dcp, Damage::CutShort},           {Kind::Dcp, Damage::FitFiguresOff},
    };
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, kCameras[0], "D50");
    ASSERT_TRUE(camera.valid());
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(int(c.kind) * 10 + int(c.damage));
        Triples rgb, lab;
        for (const auto& s :
             c.kind == Kind::Lut ? syntheticSpectra140(testdata) : chartSpectra24(testdata)) {
            rgb.push_back(camera.rgb(s, SimulatedChart::kWhiteLevel));
            lab.push_back(labD50(camera.xyz(s)));
        }
        TempDir dir;
        ASSERT_TRUE(writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), rgb, lab, {}, {}));
        static const int32_t types[] = {1, 7, 3, 1};
        const bool dcp = c.kind == Kind::Dcp;
        RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file(dcp ? "d.dcp" : "d.icc"),
                       types[int(c.kind)], c.kind == Kind::Matrix, dcp);
        const std::string dumpFolder = dir.path().string();
        run.options.dumpFolder = dumpFolder.c_str();
        FitReport report;
        run.options.fitReport = &report;
        ASSERT_EQ(kRYN_ProfileCheck::build(&run.request), EngineResult::Success);
        float figures[2] = {};
        ASSERT_EQ(kRYN_ProfileCheck::check(run.output.c_str(), dcp, report, figures),
                  EngineResult::Success);

        std::string bytes;
        {
            std::ifstream in(run.output, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_GT(bytes.size(), 132u);
        switch (c.damage) {
        case Damage::TableZeroed: {
            // The second half of the A2B0 tag: the end of its grid and its output tables.
            const auto be32 = [&bytes](size_t at) {
                return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
                       uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
            };
            bool found = false;
            for (uint32_t t = 0; t < be32(128) && 144 + 12 * t <= bytes.size(); ++t)
                if (bytes.compare(132 + 12 * t, 4, "A2B0") == 0) {
                    const size_t offset = be32(136 + 12 * t), size = be32(140 + 12 * t);
                    ASSERT_LE(offset + size, bytes.size());
                    std::fill(bytes.begin() + long(offset + size / 2),
                              bytes.begin() + long(offset + size), '\0');
                    found = true;
                }
            ASSERT_TRUE(found) << "no A2B0 tag";
            dir.write(dcp ? "d.dcp" : "d.icc", bytes);
            break;
        }
        case Damage::CutShort:
            dir.write(dcp ? "d.dcp" : "d.icc", bytes.substr(0, bytes.size() / 3));
            break;
        case Damage::FitFiguresOff:
            report.mean += 2.0f * report.fileTolerance;
            break;
        }
        figures[0] = figures[1] = -1.0f;
        EXPECT_EQ(kRYN_ProfileCheck::check(run.output.c_str(), dcp, report, figures),
                  EngineResult::FileDisagrees);

        // A profile that fails its check does not stay: the one it replaced comes back, or
        // without one there is none.
        const QByteArray previous("the previous profile");
        EXPECT_EQ(
            kRYN_ProfileCheck::checkWritten(run.output.c_str(), dcp, report, &previous, figures),
            EngineResult::FileDisagrees);
        std::ifstream kept(run.output, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), previous.toStdString());
        EXPECT_EQ(
            kRYN_ProfileCheck::checkWritten(run.output.c_str(), dcp, report, nullptr, figures),
            EngineResult::FileDisagrees);
        EXPECT_FALSE(std::filesystem::exists(run.output));
    }
}

// Leave-one-out on a shot like a user's first: standard light A, white at a fifth of full scale,
// raw camera values. Each patch but the white in turn is left out of the matrix profile (and
// of ArgyllCMS's colprof -as profile) and then predicted by it.
TEST(ProfileTableLeaveOneOut, MatrixProfileIsNoWorseThanColprof) {
    for (const char* tool : {"xicclu", "colprof"})
        if (!ExternalTool::available(tool))
            GTEST_SKIP() << tool << " is not installed: no profile to compare with";
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, kCameras[0], "A");
    const SimulatedCamera d50(testdata, kCameras[0], "D50");
    ASSERT_TRUE(camera.valid() && d50.valid());
    Triples rgb, xyz, lab;
    for (const auto& s : chartSpectra24(testdata)) {
        rgb.push_back(camera.rgb(s, SimulatedChart::kWhiteLevel * 0.2));
        xyz.push_back(d50.xyz(s));
        lab.push_back(labD50(xyz.back()));
    }
    Triples truthXyz, truth;
    whiteRelative(xyz, kChartWhite, truthXyz, truth);
    TempDir dir;
    Triples ours, theirs, expected;
    for (size_t left = 0; left < rgb.size(); ++left) {
        if (left == size_t(kChartWhite))
            continue;
        SCOPED_TRACE(left);
        std::vector<std::string> control(rgb.size(), "N");
        control[left] = "I";
        ASSERT_TRUE(
            writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), rgb, lab, {}, control));
        RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file("ours.icc"), 1, true, false);
        const std::string dumpFolder = dir.path().string();
        run.options.dumpFolder = dumpFolder.c_str();
        ASSERT_EQ(RunProfileBuild(&run.request), 0);
        const Triples one = throughLittleCms(run.output, {rgb[left]});
        ASSERT_EQ(one.size(), 1u);
        ours.push_back(one[0]);

        std::vector<bool> kept(rgb.size(), true);
        kept[left] = false;
        std::string log;
        ASSERT_TRUE(colprofShaperMatrix(dir, "loo", rgb, truthXyz, kept, &log)) << log;
        const Triples other = throughArgyll(dir.file("loo.icc"), {rgb[left]}, dir.file("loo.in"));
        ASSERT_EQ(other.size(), 1u);
        theirs.push_back(other[0]);
        expected.push_back(truth[left]);
    }
    const Figures engine = compareLab(ours, expected);
    const Figures colprof = compareLab(theirs, expected);
    std::printf(
        "leave-one-out: matrix profile mean %.2f max %.2f; colprof -as mean %.2f max %.2f\n",
        engine.mean, engine.maximum, colprof.mean, colprof.maximum);
    EXPECT_LE(engine.mean, colprof.mean + 0.2);
}

} // namespace
