// Every profile kind on simulated shots as a new user takes them: warm light, dark exposure,
// a camera that is not white-balanced, the chart's white excluded or clipped, veiling flare in
// the lens, a sensor whose response curves a little. Each profile is
// read back by Little CMS and ArgyllCMS (a DNG camera profile by the colour core) and measured
// against the simulated truth and against ArgyllCMS's own matrix profile of the same data.
// The figures the build reports must be the written file's: the fit's kept patches read back
// through the file give the same mean. A covering subset of the cases (every pair of factors at
// least once) runs here; the bench runs the full product.
#include "MessageLog.h"
#include "ProfileTableCase.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "builders/EngineEntry.h"
#include "writers/ProfileWriter.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

namespace {

using namespace profile_table;

// Cases that cover every pair of factor values at least once: greedy over the full product. A
// DNG camera profile is a matrix without an offset, which cannot take out the strongest flare
// (3 %: 1.59 against colprof -as 0.82 on a D50 shot, read back 0.12 off the fit); the bench
// reports those cases.
std::vector<TableCase> coveringCases() {
    // Camera, light, exposure, balance, white, kind, flare, response.
    constexpr int kFactors = 8;
    constexpr int sizes[kFactors] = {2, 2, 2, 2, 3, 4, int(std::size(kFlares)), 2};
    constexpr int kLargest = 4;
    int product = 1;
    for (int size : sizes)
        product *= size;
    std::vector<std::array<int, kFactors>> all;
    for (int i = 0; i < product; ++i) {
        std::array<int, kFactors> values{};
        for (int f = kFactors - 1, rest = i; f >= 0; rest /= sizes[f], --f)
            values[f] = rest % sizes[f];
        if (values[5] != int(Kind::Dcp) || values[6] != sizes[6] - 1)
            all.push_back(values);
    }
    const auto key = [](int f, int a, int g, int b) {
        return ((f * kLargest + a) * kFactors + g) * kLargest + b;
    };
    // Every pair that some case holds is to be covered.
    std::vector<bool> covered(kFactors * kLargest * kFactors * kLargest, true);
    int uncovered = 0;
    for (const auto& values : all)
        for (int f = 0; f < kFactors; ++f)
            for (int g = f + 1; g < kFactors; ++g)
                if (covered[key(f, values[f], g, values[g])]) {
                    covered[key(f, values[f], g, values[g])] = false;
                    ++uncovered;
                }
    std::vector<TableCase> cases;
    while (uncovered > 0) {
        const std::array<int, kFactors>* best = nullptr;
        int bestGain = 0;
        for (const auto& values : all) {
            int gain = 0;
            for (int f = 0; f < kFactors; ++f)
                for (int g = f + 1; g < kFactors; ++g)
                    gain += covered[key(f, values[f], g, values[g])] ? 0 : 1;
            if (gain > bestGain) {
                bestGain = gain;
                best = &values;
            }
        }
        for (int f = 0; f < kFactors; ++f)
            for (int g = f + 1; g < kFactors; ++g)
                covered[key(f, (*best)[f], g, (*best)[g])] = true;
        uncovered -= bestGain;
        const auto& v = *best;
        cases.push_back({v[0], v[1], v[2], v[3], static_cast<White>(v[4]), static_cast<Kind>(v[5]),
                         v[6], v[7]});
    }
    return cases;
}

// The 24-patch chart shot by camera `camera` of kCameras under `light`, the perfect white's
// largest raw channel at `whiteLevel`, and its reference: its colours under D50.
void chartShot(int camera, const char* light, double whiteLevel, Triples& rgb, Triples& lab) {
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera lit(testdata, kCameras[camera], light);
    const SimulatedCamera d50(testdata, kCameras[camera], "D50");
    ASSERT_TRUE(lit.valid() && d50.valid());
    for (const auto& s : chartSpectra24(testdata)) {
        rgb.push_back(lit.rgb(s, whiteLevel));
        lab.push_back(labD50(d50.xyz(s)));
    }
}

std::string testName(const testing::TestParamInfo<TableCase>& info) {
    return caseName(info.param);
}

class ProfileTable : public testing::TestWithParam<TableCase> {};

TEST_P(ProfileTable, ReadersAgreeAndMeetTheBounds) {
    for (const char* tool : {"iccdump", "xicclu", "colprof"})
        if (!ExternalTool::available(tool))
            GTEST_SKIP() << tool << " is not installed: the profiles cannot be checked";
    const TableCase& c = GetParam();
    const TableOutcome out = runTableCase(c, VELMOR_TESTDATA_DIR);
    ASSERT_EQ(out.code, 0) << "a near-neutral grey stands in for a missing white";
    ASSERT_TRUE(out.failure.empty()) << out.failure;

    // The reported figures are the file's, and the fit's own agree with them; a clipped patch is
    // in neither.
    const size_t patches = c.kind == Kind::Lut ? 140 : 24;
    ASSERT_EQ(out.report.device.size(), patches - (c.white == White::Present ? 0 : 1))
        << "the fit keeps every patch but the excluded or clipped white";
    // A matrix or DNG profile carries the fitted model itself: on these charts its figures are
    // the fit's, closer than the check demands of a DNG file.
    const bool table = c.kind == Kind::CaptureOne || c.kind == Kind::Lut;
    EXPECT_EQ(out.report.fileTolerance, c.kind == Kind::CaptureOne ? kLabTableFileTolerance
                                        : c.kind == Kind::Lut      ? kTableFileTolerance
                                        : c.kind == Kind::Dcp      ? kDngFileTolerance
                                                                   : kModelFileTolerance);
    for (const Figures& file : out.readBack) {
        EXPECT_NEAR(out.reported[0], file.mean, kModelFileTolerance);
        EXPECT_NEAR(out.reported[1], file.maximum, table ? 0.2 : 0.05);
        EXPECT_NEAR(out.report.mean, file.mean, kRYN_ProfileCheck::allowedDifference(out.report));
    }
    std::printf("%s: fit mean %.3f max %.3f; reported %.3f %.3f; read back %.3f %.3f\n",
                caseName(c).c_str(), out.report.mean, out.report.maximum, out.reported[0],
                out.reported[1], out.readBack[0].mean, out.readBack[0].maximum);

    if (c.kind != Kind::Dcp) {
        EXPECT_TRUE(out.dumpClean) << out.dump;
        EXPECT_NEAR(out.argyllTruth.mean, out.truth.mean, 0.05) << "ArgyllCMS against Little CMS";
        EXPECT_NEAR(out.argyllTruth.maximum, out.truth.maximum, 0.2)
            << "ArgyllCMS against Little CMS";
    }
    std::printf("%s: white %d, mean %.2f max %.2f; colprof -as %.2f %.2f\n", caseName(c).c_str(),
                out.white, out.truth.mean, out.truth.maximum, out.colprof.mean,
                out.colprof.maximum);
    EXPECT_LE(out.truth.mean, 6.0);
    switch (c.kind) {
    case Kind::Matrix:
    case Kind::CaptureOne:
        EXPECT_LE(out.truth.mean, out.colprof.mean + 0.3);
        break;
    case Kind::Lut:
        EXPECT_LE(out.truth.mean, out.colprof.mean + 1.0);
        break;
    case Kind::Dcp:
        EXPECT_LE(out.truth.mean, out.colprof.mean + 0.5);
        // The quality screen shows what a raw converter renders: the colour core's evaluation
        // agrees with the DNG reader's colour path, and the tone curve keeps the fit's exposure
        // up to the chart's white.
        std::printf("%s: DNG reader mean %.2f max %.2f; colour core against it %.3f; neutral "
                    "ramp %.2f\n",
                    caseName(c).c_str(), out.dngReader.mean, out.dngReader.maximum,
                    out.coreAgainstReader.mean, out.neutralRampWorst);
        EXPECT_LE(out.coreAgainstReader.mean, 0.3);
        EXPECT_LE(out.dngReader.mean, out.colprof.mean + 0.5);
        EXPECT_LE(out.neutralRampWorst, 1.0);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Covering, ProfileTable, testing::ValuesIn(coveringCases()), testName);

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
            report.mean = figures[0] + 2.0f * kRYN_ProfileCheck::allowedDifference(report) + 1.0f;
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

// The Capture One profile's L*a*b* table is held to its fit tightly: on a dark shot under
// standard light A the file as written passes, and a file 0.8 away from the fit in the mean is
// refused.
TEST(ProfileTableReadBack, LabTableIsHeldToItsFit) {
    Triples rgb, lab;
    ASSERT_NO_FATAL_FAILURE(chartShot(0, "A", 0.15 * 255.0, rgb, lab));
    TempDir dir;
    ASSERT_TRUE(writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), rgb, lab, {}, {}));
    RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file("c1.icc"), 7, false, false);
    const std::string dumpFolder = dir.path().string();
    run.options.dumpFolder = dumpFolder.c_str();
    FitReport fit;
    run.options.fitReport = &fit;
    ASSERT_EQ(kRYN_ProfileCheck::build(&run.request), EngineResult::Success);
    ASSERT_EQ(fit.fileTolerance, kLabTableFileTolerance);
    EXPECT_NEAR(run.results.values[0], fit.mean, 0.05) << "the file's mean beside the fit's";
    EXPECT_LT(kRYN_ProfileCheck::allowedDifference(fit), 0.8);
    std::string written;
    {
        std::ifstream in(run.output, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), {});
    }

    enum class Gap { None, Mean };
    for (const Gap gap : {Gap::None, Gap::Mean}) {
        SCOPED_TRACE(int(gap));
        FitReport report = fit;
        std::string bytes = written;
        switch (gap) {
        case Gap::None:
            break;
        case Gap::Mean:
            report.mean -= 0.8f;
            break;
        }
        float figures[2] = {};
        const QByteArray file(bytes.data(), int(bytes.size()));
        EXPECT_EQ(kRYN_ProfileCheck::checkBytes(file, false, report, figures, "c1.icc"),
                  gap == Gap::None ? EngineResult::Success : EngineResult::FileDisagrees);
    }
}

// A DNG profile whose hue/saturation map carries the exposure (the engine's map option) reads
// alike through the colour core and the DNG-reader route, with the map's value axis linear or
// sRGB-encoded: the core applies the map as a DNG reader applies it.
TEST(ProfileTableReadBack, HueSatMapReadsAsTheDngReaderReadsIt) {
    Triples rgb, lab;
    ASSERT_NO_FATAL_FAILURE(chartShot(1, "A", SimulatedChart::kWhiteLevel * 0.2, rgb, lab));
    TempDir dir;
    ASSERT_TRUE(writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), rgb, lab, {}, {}));
    RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file("fitted.dcp"), 1, true, true);
    const std::string dumpFolder = dir.path().string();
    run.options.dumpFolder = dumpFolder.c_str();
    ASSERT_EQ(RunProfileBuild(&run.request), EngineResult::Success);
    const std::unique_ptr<kRYN_ColorProfileDCP> fitted(
        kRYN_ColorProfileDCP::open(QString::fromStdString(run.output)));
    ASSERT_NE(fitted, nullptr);
    float colour[9], forward[9];
    std::copy(fitted->colorMatrix1(), fitted->colorMatrix1() + 9, colour);
    std::copy(fitted->forwardMatrix1(), fitted->forwardMatrix1() + 9, forward);

    for (const bool linear : {true, false}) {
        SCOPED_TRACE(linear ? "linear value axis" : "sRGB-encoded value axis");
        DcpOptions options{};
        options.toneCurve = 1;
        options.forwardMatrix = 1;
        options.exposureScale = 5.0f;
        options.hueSatMap = 1;
        options.hueSatMapLinear = linear;
        options.hueDivisions = 36;
        options.saturationDivisions = 8;
        options.valueDivisions = 16;
        options.calibrationIlluminant1 = 17;
        const ProfileWriter::DcpTexts texts{"Map", nullptr, nullptr, nullptr, nullptr, nullptr};
        uint8_t* profile = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, colour, forward, nullptr, &options,
                                                          &profile, &size),
                  EngineResult::Success);
        const std::string path =
            dir.write(linear ? "linear.dcp" : "encoded.dcp",
                      std::string(reinterpret_cast<const char*>(profile), size));
        EngineFree(profile);

        const double whiteY = labD50ToXyz(lab[kChartWhite])[1];
        const Triples core = throughDcp(path, rgb, rgb[kChartWhite], whiteY);
        const Triples reader = dng_reader::throughDngReader(dng_reader::readProfile(path), rgb,
                                                            rgb[kChartWhite], whiteY);
        ASSERT_EQ(core.size(), rgb.size());
        ASSERT_EQ(reader.size(), rgb.size());
        const Figures apart = compareLab(core, reader);
        std::printf("hue/saturation map, %s: colour core against the DNG reader %.3f, at most "
                    "%.3f\n",
                    linear ? "linear" : "encoded", apart.mean, apart.maximum);
        EXPECT_LE(apart.mean, 0.3);
    }
}

// The quick and the full in-memory profile report the figures of the profile they hand out, as
// Little CMS reads it, on the patches the fit kept.
TEST(ProfileTableReadBack, InMemoryProfileReportsItsOwnFigures) {
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, kCameras[1], "A");
    ASSERT_TRUE(camera.valid());
    std::vector<double> device, reference;
    for (const auto& s : chartSpectra24(testdata)) {
        const auto rgb = camera.rgb(s, SimulatedChart::kWhiteLevel * 0.5);
        const auto xyz = camera.xyz(s);
        device.insert(device.end(), rgb.begin(), rgb.end());
        reference.insert(reference.end(), xyz.begin(), xyz.end());
    }
    device[3 * kChartWhite] = device[3 * kChartWhite + 1] = device[3 * kChartWhite + 2] = 255.0;
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick);
        uint8_t* raw = nullptr;
        uint32_t size = 0;
        float mean = -1.0f, maximum = -1.0f;
        ASSERT_EQ(kRYN_ProfileCheck::buildInMemory(&raw, &size, "", "c", 24, nullptr, nullptr,
                                                   device.data(), reference.data(), 0, quick, &mean,
                                                   &maximum, nullptr, nullptr, nullptr),
                  EngineResult::Success);
        const std::unique_ptr<uint8_t, decltype(&std::free)> bytes(raw, &std::free);
        ASSERT_TRUE(bytes && size > 0);

        // The fit of the same data, and the profile through Little CMS on its patches.
        FitReport report;
        uint8_t* again = nullptr;
        uint32_t againSize = 0;
        ASSERT_EQ(BuildInMemoryProfile(&again, &againSize, "", "c", 24, nullptr, nullptr,
                                       device.data(), reference.data(), 0, quick, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, &report),
                  EngineResult::Success);
        std::unique_ptr<uint8_t, decltype(&std::free)> againBytes(again, &std::free);
        ASSERT_EQ(report.device.size(), 23u) << "the clipped white is left out";
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.get(), size);
        ASSERT_NE(profile, nullptr);
        Triples rgb;
        for (const auto& d : report.device)
            rgb.push_back({d[0], d[1], d[2]});
        const Triples lab = throughProfile(profile, rgb);
        cmsCloseProfile(profile);
        ASSERT_EQ(lab.size(), rgb.size());
        double sum = 0.0, largest = 0.0;
        for (size_t i = 0; i < lab.size(); ++i) {
            const float a[3] = {float(lab[i][0]), float(lab[i][1]), float(lab[i][2])};
            const double d = selectDeltaE(report.deltaEFormula, a, report.referenceLab[i].data());
            sum += d;
            largest = std::max(largest, d);
        }
        EXPECT_NEAR(mean, sum / lab.size(), 0.01);
        EXPECT_NEAR(maximum, largest, 0.05);
        EXPECT_NEAR(report.mean, mean, report.fileTolerance);
        std::printf("in-memory %s: fit %.3f %.3f, reported %.3f %.3f\n", quick ? "quick" : "full",
                    report.mean, report.maximum, mean, maximum);

        // A profile that does not hold its fit is refused: it goes, and so do the fit's figures,
        // which would otherwise still pick an orientation or a chart reading.
        FitReport off = report;
        off.mean = report.mean + 2.0f * kRYN_ProfileCheck::allowedDifference(report) + 1.0f;
        float offMean = report.mean, offMaximum = report.maximum;
        again = againBytes.release();
        // Refused quick profiles are normal while a grid is dragged off the chart: a debug line,
        // nothing on the standard error stream of a good road.
        const MessageLog log(MessageLog::Levels::AsConfigured);
        EXPECT_EQ(kRYN_ProfileCheck::checkInMemory(&again, &againSize, off, &offMean, &offMaximum),
                  EngineResult::FileDisagrees);
        EXPECT_TRUE(MessageLog::messages().isEmpty()) << MessageLog::text().toStdString();
        againBytes.reset(again);
        EXPECT_EQ(again, nullptr);
        EXPECT_EQ(againSize, 0u);
        EXPECT_EQ(offMean, kNoFigure);
        EXPECT_EQ(offMaximum, kNoFigure);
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
