// The ICC profile for Capture One on the values Capture One gives it. A simulated raw of the
// 24-patch chart, bright and dark, goes the program's road: a job for Capture One, the shot
// dropped, the TIFF Capture One exported of it (balanced on the white patch, a film curve with a
// toe, the transfer function tag) given for the film curve, the profile made on the profiling
// thread and evaluated by the quality screen. The file is then read by Little CMS and ArgyllCMS
// on the TIFF's own patch values and held to the matrix profile of the raw values, and the
// quality screen's figures to that reading.
#include "ArgyllLookup.h"
#include "CaptureOneTiff.h"
#include "ChartScene.h"
#include "EmbeddedMeasurements.h"
#include "ItemRoad.h"
#include "ItemRoadMain.h"
#include "ProfileBuildSupport.h"
#include "ProfileFigures.h"
#include "TempDir.h"

#include "CppImageWidget.h"
#include "EventWait.h"
#include "PatchIF.h"
#include "Target.h"
#include "VelmorixQt.h"
#include "kRYN_ProfileCheck.h"
#include "kRYN_Spline1.h"
#include "zv_Application.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <locale>
#include <map>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5WebKit.so\nleak:libqoffscreen.so\nleak:libfontconfig.so\nleak:libQt5Quick."
           "so\n";
}

namespace {

constexpr int kWhite = 18;
constexpr int kBlack = 23;

// Capture One's film curve: a 1 / 2.2 power whose toe flattens the deepest shadows (below about
// linear 0.01 the slope falls again towards 0), scaled to give 1 at 1.
double toeFilm(double linear) {
    constexpr double kToe = 0.01, kToeShape = 0.8;
    const auto raw = [](double x) {
        return std::pow(x, 1.0 / 2.2) * std::pow(x / (x + kToe), kToeShape);
    };
    return linear > 0.0 ? raw(std::min(linear, 1.0)) / raw(1.0) : 0.0;
}

// The chart's reference, row-major as the patches: SAMPLE_LOC and L*a*b* of the fixture.
struct Reference {
    std::vector<std::string> codes;
    Triples lab;
};

Reference chartReference() {
    Reference reference;
    QFile file(QStringLiteral(VELMOR_FIXTURE_DIR "/colorchecker24_reference_lab.cgats"));
    if (!file.open(QIODevice::ReadOnly))
        return reference;
    bool data = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("BEGIN_DATA")) && !line.contains(QLatin1String("FORMAT")))
            data = true;
        else if (line.startsWith(QLatin1String("END_DATA")))
            data = false;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (!data || fields.size() != 6)
            continue;
        reference.codes.push_back(fields[2].toStdString());
        reference.lab.push_back({fields[3].toDouble(), fields[4].toDouble(), fields[5].toDouble()});
    }
    return reference;
}

// The reference as a profile made for the chart's white gives it: that white at D50.
Triples whiteRelative(const Triples& lab) {
    const double d50[3] = {96.422, 100.0, 82.521};
    const std::array<double, 3> white = labD50ToXyz(lab[kWhite]);
    Triples relative;
    for (const auto& value : lab) {
        std::array<double, 3> XYZ = labD50ToXyz(value);
        for (int k = 0; k < 3; ++k)
            XYZ[k] *= d50[k] / white[k];
        relative.push_back(xyzToLabD50(XYZ));
    }
    return relative;
}

// The A2B0 input curves of an L*a*b* table profile at a device value (0..1 per channel).
std::array<double, 3> inputCurves(cmsHPROFILE profile, const std::array<double, 3>& device) {
    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(profile, cmsSigAToB0Tag));
    cmsStage* first = pipeline ? cmsPipelineGetPtrToFirstStage(pipeline) : nullptr;
    if (!first || cmsStageType(first) != cmsSigCurveSetElemType)
        return {-1.0, -1.0, -1.0};
    cmsPipeline* curves = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(curves, cmsAT_BEGIN, cmsStageDup(first));
    const float in[3] = {float(device[0]), float(device[1]), float(device[2])};
    float out[3] = {};
    cmsPipelineEvalFloat(in, out, curves);
    cmsPipelineFree(curves);
    return {out[0], out[1], out[2]};
}

struct Exposure {
    const char* name;
    double exposure;
};

// The name of the running test, fit to name a job.
QString runningTestName() {
    return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
        .replace(QLatin1Char('/'), QLatin1Char(' '));
}

// How Capture One exported the TIFF: its film curve and its white balance (empty: balanced on
// the chart's white patch).
struct CaptureOneExport {
    std::function<double(double)> film = toeFilm;
    std::vector<double> balance;
    // The share of the shot's noise its noise reduction leaves.
    double noiseKept = 1.0;
};

// The TIFF given for the job's shot through the item, as "Extract Film Curve" and the grid's
// EXTRACT FILM CURVE give it: its check code. Taken, the item is painted with the photo and its
// placed grid, which builds the quick profile that reads the TIFF's greys.
int giveCaptureOneTiff(ItemRoad& road, const QString& tiff) {
    QSignalSpy checked(road.job(), &zv_JobIF::chartC1TifLoaded);
    road.item().setC1TifPath(tiff);
    if (!waitForEvent([&] { return !checked.isEmpty(); }))
        return -1;
    const int code = checked.first().first().toInt();
    if (code == 0) {
        QImage screen(900, 600, QImage::Format_ARGB32);
        QPainter painter(&screen);
        road.item().paint(&painter);
    }
    return code;
}

// The program's road for a shot of Testcam T1 to a Capture One profile: a job for Capture One
// named `name`, the shot dropped, its TIFF given for the film curve, the profile made and
// evaluated. True once the profile is made and evaluated.
bool makeCaptureOneProfile(ItemRoad& road, const ChartShotSettings& shot,
                           const QString& name = runningTestName(),
                           const CaptureOneExport& exported = {}) {
    // Each shot has its own film curve: none is kept from an earlier one.
    if (!QDir(zv_Application::getFilmCurvesPath()).removeRecursively() || !road.makeJob(name))
        return false;
    zv_Job* job = road.job();
    job->setC1InsteadOfDCP(true);
    if (!road.dropShot(shot, name + QStringLiteral(".dng")))
        return false;
    const QString tiff = QDir::homePath() + QStringLiteral("/") + name + QStringLiteral(".tif");
    if (!writeTiff(tiff.toStdString(),
                   CaptureOneTiff::layout(shot, exported.film, "Testcam", "Testcam T1",
                                          exported.balance, exported.noiseKept)))
        return false;
    if (giveCaptureOneTiff(road, tiff) != 0) {
        ADD_FAILURE() << "the TIFF is refused";
        return false;
    }
    // Its greys read on the grid, its values are the job's (and its curve the camera's when
    // they are neutral).
    if (!waitForEvent([&] { return job->fitsOnCaptureOneTiffValues(); })) {
        ADD_FAILURE() << "the TIFF's values are not taken; quick profile "
                      << road.item().gridItem()->quickProfileMeanDeltaE();
        return false;
    }
    if (!road.profile())
        return false;
    road.evaluate();
    return true;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The film curves stored, by file name.
std::map<QString, QByteArray> storedFilmCurves() {
    std::map<QString, QByteArray> curves;
    const QDir folder(zv_Application::getFilmCurvesPath());
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files))
        curves[name] = fileBytes(folder.filePath(name));
    return curves;
}

class CaptureOneProfile : public ::testing::TestWithParam<Exposure> {
protected:
    // The shot at the case's exposure, the chart's reference, Capture One's white factors and
    // the patch values of the raw (linear, as decoded) and of the TIFF (0..255).
    void SetUp() override {
        shot.patchRgb = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Canon_EOS_5D_Mark_III", "D50");
        if (shot.patchRgb.empty())
            GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
        reference = chartReference();
        ASSERT_EQ(reference.lab.size(), 24u);
        shot.exposure = GetParam().exposure;
        factors = CaptureOneTiff::whiteFactors(shot);
        for (const auto& rgb : shot.patchRgb) {
            raw.push_back({}), tiff.push_back({});
            for (int c = 0; c < 3; ++c) {
                const double linear = rgb[size_t(c)] * shot.exposure;
                raw.back()[size_t(c)] = 255.0 * linear;
                tiff.back()[size_t(c)] =
                    CaptureOneTiff::stored(toeFilm, factors, linear, c) / 257.0;
            }
        }
    }

    ChartShotSettings shot;
    Reference reference;
    std::vector<double> factors;
    Triples raw, tiff;

    bool makeProfile(ItemRoad& road) { return makeCaptureOneProfile(road, shot); }

    // The matrix profile of the engine made from the raw values, at `path`.
    bool matrixProfile(const TempDir& dir, const std::string& path) const {
        const std::string measurement = dir.file("raw.pix"), referencePath = dir.file("raw.cie");
        if (!writeProfilingFiles(measurement, referencePath, raw, reference.lab, {},
                                 reference.codes))
            return false;
        RunRequest run(measurement, referencePath, path, 1, true, false);
        const std::string folder = dir.path().string();
        run.options.dumpFolder = folder.c_str();
        return kRYN_ProfileCheck::build(&run.request) == 0;
    }
};

TEST_P(CaptureOneProfile, ReadsAsTrueAsTheMatrixProfile) {
    // Capture One balances red and blue far apart, as on the real shot.
    EXPECT_GT(std::fabs(factors[0] - factors[2]), 0.3) << factors[0] << " " << factors[2];
    ItemRoad road;
    ASSERT_TRUE(makeProfile(road)) << road.key("alertCriticalMessage").toStdString();
    const std::string c1Path = road.profilePath().toStdString();
    TempDir dir;
    const std::string matrixPath = dir.file("matrix.icc");
    ASSERT_TRUE(matrixProfile(dir, matrixPath));

    const Triples truth = whiteRelative(reference.lab);
    const Triples c1 = throughLittleCms(c1Path, tiff);
    const Triples matrix = throughLittleCms(matrixPath, raw);
    const Triples argyll = throughArgyll(c1Path, tiff, dir.file("c1.in"));
    ASSERT_EQ(c1.size(), 24u);
    ASSERT_EQ(matrix.size(), 24u);
    const Figures c1Figures = compareLab(c1, truth);
    const Figures matrixFigures = compareLab(matrix, truth);
    std::cout << GetParam().name << ": factors " << factors[0] << " / " << factors[1] << " / "
              << factors[2] << "; mean dE00 Capture One " << c1Figures.mean << " (max "
              << c1Figures.maximum << "), matrix " << matrixFigures.mean << " (max "
              << matrixFigures.maximum << ")\n";
    for (int i = kWhite; i <= kBlack; ++i)
        std::cout << "  grey " << i << ": L*a*b* " << c1[i][0] << " " << c1[i][1] << " " << c1[i][2]
                  << " against " << truth[i][0] << " " << truth[i][1] << " " << truth[i][2] << "\n";
    EXPECT_LE(c1Figures.mean, matrixFigures.mean + 0.1);
    for (int i = kWhite; i <= kBlack; ++i) {
        SCOPED_TRACE("grey patch " + std::to_string(i));
        EXPECT_LE(std::fabs(c1[i][1] - truth[i][1]), 1.0);
        EXPECT_LE(std::fabs(c1[i][2] - truth[i][2]), 1.0);
    }
    EXPECT_GE(c1[kWhite][0], 99.5);
    EXPECT_LT(std::fabs(c1[kWhite][1]), 0.5);
    EXPECT_LT(std::fabs(c1[kWhite][2]), 0.5);

    // ArgyllCMS reads the file as Little CMS does.
    if (!ExternalTool::available("xicclu"))
        GTEST_SKIP() << "no xicclu";
    ASSERT_EQ(argyll.size(), 24u);
    std::cout << "  ArgyllCMS: mean dE00 " << compareLab(argyll, truth).mean << ", white "
              << argyll[kWhite][0] << " " << argyll[kWhite][1] << " " << argyll[kWhite][2]
              << ", black " << argyll[kBlack][0] << " " << argyll[kBlack][1] << " "
              << argyll[kBlack][2] << "\n";
    EXPECT_NEAR(compareLab(argyll, truth).mean, c1Figures.mean, 0.05);
    for (int i = kWhite; i <= kBlack; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(argyll[i][size_t(k)], c1[i][size_t(k)], 0.05) << "grey " << i;

    // What the fit saw of the darks against what the profile sees on the TIFF: the program's
    // film value and the TIFF's through the file's input curves, for every channel below linear
    // 0.012.
    cmsHPROFILE profile = cmsOpenProfileFromFile(c1Path.c_str(), "r");
    ASSERT_NE(profile, nullptr);
    kRYN_Spline1 film = *road.job()->getFilmCurveSpline();
    double sum = 0.0, worst = 0.0;
    int count = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        std::array<double, 3> programFilm{}, tiffFilm{};
        for (int c = 0; c < 3; ++c) {
            programFilm[size_t(c)] = film.value(raw[i][size_t(c)] / 255.0 * factors[size_t(c)]);
            tiffFilm[size_t(c)] = tiff[i][size_t(c)] / 255.0;
        }
        const std::array<double, 3> fitted = inputCurves(profile, programFilm);
        const std::array<double, 3> given = inputCurves(profile, tiffFilm);
        for (int c = 0; c < 3; ++c) {
            if (raw[i][size_t(c)] / 255.0 * factors[size_t(c)] >= 0.012)
                continue;
            const double gap = std::pow(fitted[size_t(c)] / given[size_t(c)], 3.0) - 1.0;
            sum += gap * gap;
            worst = std::max(worst, std::fabs(gap));
            ++count;
        }
    }
    cmsCloseProfile(profile);
    std::cout << "  fit against profile below linear 0.012: " << count << " channels, rms "
              << 100.0 * std::sqrt(sum / std::max(count, 1)) << " %, worst " << 100.0 * worst
              << " %\n";
}

// The quality screen judges the written file as Capture One uses it: per patch its difference
// is the one an independent reader finds on the TIFF's values.
TEST_P(CaptureOneProfile, QualityScreenReadsTheTiffValues) {
    ItemRoad road;
    ASSERT_TRUE(makeProfile(road)) << road.key("alertCriticalMessage").toStdString();
    const Triples read = throughLittleCms(road.profilePath().toStdString(), tiff);
    ASSERT_EQ(read.size(), 24u);
    const zv_ReportStatistics& statistics = road.item().gridItem()->reportStatistics();
    ASSERT_EQ(statistics.patches.size(), 24);
    double worst = 0.0;
    for (const zv_ReportPatch& patch : statistics.patches) {
        // Patch names are row letter and column number: "A1" to "D6".
        const QByteArray name = patch.name.toLatin1();
        ASSERT_GE(name.size(), 2) << name.constData();
        const size_t i = size_t((name[0] - 'A') * 6 + name.mid(1).toInt() - 1);
        ASSERT_LT(i, read.size());
        const cmsCIELab a = {read[i][0], read[i][1], read[i][2]};
        const cmsCIELab b = {reference.lab[i][0], reference.lab[i][1], reference.lab[i][2]};
        const double independent = cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
        EXPECT_NEAR(patch.deltaE, independent, 0.3) << name.constData();
        worst = std::max(worst, std::fabs(patch.deltaE - independent));
    }
    std::cout << GetParam().name << ": quality screen against Little CMS on the TIFF's values, "
              << "worst patch " << worst << "\n";
}

// A dark, noisy shot: on it the mean of the film curve over a patch is not the film curve of the
// patch's mean, so the TIFF's patch values are not the shot's through the curve.
class CaptureOneDarkShot : public ::testing::Test {
protected:
    void SetUp() override {
        shot.patchRgb = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Canon_EOS_5D_Mark_III", "D50");
        if (shot.patchRgb.empty())
            GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
        shot.exposure = 0.15;
        shot.noise = 0.002;
        reference = chartReference();
        ASSERT_EQ(reference.lab.size(), 24u);
    }

    // The TIFF's patch values (0..255) as the program measured them on its grid, in chart order.
    static Triples measuredTiffValues(zv_Job& job) {
        Triples values(24, {0.0, 0.0, 0.0});
        const Target* target = job.getCurrentTarget();
        for (int row = 0; target && row < target->rows(); ++row)
            for (int column = 0; column < target->columns(); ++column) {
                const PatchIF* patch = target->patch(unsigned(column), unsigned(row));
                if (!patch)
                    continue;
                const size_t i = patchIndex(patch->name());
                for (int c = 0; i < values.size() && c < 3; ++c)
                    values[i][size_t(c)] = patch->value2(c) / 257.0;
            }
        return values;
    }

    // Patch names are row letter and column number: "A1" to "D6".
    static size_t patchIndex(const QString& name) {
        const QByteArray text = name.toLatin1();
        return text.size() < 2 ? 24u : size_t((text[0] - 'A') * 6 + text.mid(1).toInt() - 1);
    }

    // ArgyllCMS's shaper and matrix profile (`colprof -as`) of device values (0..255) and their
    // L*a*b*, written to `path`.
    static bool colprofShaperMatrix(const TempDir& dir, const Triples& rgb, const Triples& lab,
                                    const std::string& path) {
        std::ofstream ti3(dir.file("fit.ti3"));
        ti3.imbue(std::locale::classic());
        ti3 << "CTI3\n\nDESCRIPTOR \"Capture One TIFF values\"\nORIGINATOR \"velmor tests\"\n"
            << "KEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"INPUT\"\nKEYWORD \"COLOR_REP\"\n"
            << "COLOR_REP \"LAB_RGB\"\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
            << "SAMPLE_ID RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n\n"
            << "NUMBER_OF_SETS " << rgb.size() << "\nBEGIN_DATA\n";
        ti3.precision(9);
        for (size_t i = 0; i < rgb.size() && i < lab.size(); ++i)
            ti3 << i + 1 << ' ' << rgb[i][0] / 2.55 << ' ' << rgb[i][1] / 2.55 << ' '
                << rgb[i][2] / 2.55 << ' ' << lab[i][0] << ' ' << lab[i][1] << ' ' << lab[i][2]
                << '\n';
        ti3 << "END_DATA\n";
        ti3.close();
        int status = 0;
        const std::string output =
            ExternalTool::run("colprof -v0 -qm -as -O " + ExternalTool::quote(path) + " " +
                                  ExternalTool::quote(dir.file("fit")) + " 2>&1",
                              &status);
        if (status != 0)
            std::cout << output;
        return status == 0;
    }

    // A profile and `colprof -as` fitted on the TIFF's values, both read by ArgyllCMS on those
    // values against the reference made relative to the chart's white.
    struct TiffValueReading {
        Triples profile, colprof, truth;
        Figures profileFigures, colprofFigures;
    };

    bool readOnTheTiffValues(const QString& profilePath, const Triples& values,
                             TiffValueReading* reading) const {
        TempDir dir;
        const std::string colprofPath = dir.file("colprof.icc");
        if (!colprofShaperMatrix(dir, values, reference.lab, colprofPath))
            return false;
        reading->truth = whiteRelative(reference.lab);
        reading->profile = throughArgyll(profilePath.toStdString(), values, dir.file("c1.in"));
        reading->colprof = throughArgyll(colprofPath, values, dir.file("colprof.in"));
        if (reading->profile.size() != 24u || reading->colprof.size() != 24u)
            return false;
        reading->profileFigures = compareLab(reading->profile, reading->truth);
        reading->colprofFigures = compareLab(reading->colprof, reading->truth);
        std::cout << "dark noisy shot on the TIFF's values: mean dE00 Capture One profile "
                  << reading->profileFigures.mean << " (max " << reading->profileFigures.maximum
                  << "), colprof -as " << reading->colprofFigures.mean << " (max "
                  << reading->colprofFigures.maximum << ")\n";
        for (int i = kWhite; i <= kBlack; ++i) {
            const auto& c1 = reading->profile[i];
            const auto& argyll = reading->colprof[i];
            const auto& truth = reading->truth[i];
            std::cout << "  grey " << i << ": L*a*b* " << c1[0] << " " << c1[1] << " " << c1[2]
                      << ", colprof " << argyll[0] << " " << argyll[1] << " " << argyll[2]
                      << ", reference " << truth[0] << " " << truth[1] << " " << truth[2] << "\n";
        }
        return true;
    }

    ChartShotSettings shot;
    Reference reference;
};

// The profile is fitted on what Capture One will give it: read on the TIFF's own patch values it
// is as true as ArgyllCMS's shaper and matrix profile fitted on those values, and its greys,
// black included, are neutral where the reference is.
TEST_F(CaptureOneDarkShot, CaptureOneFittedOnTheTiffValues) {
    if (!ExternalTool::available("colprof") || !ExternalTool::available("xicclu"))
        GTEST_SKIP() << "no ArgyllCMS";
    ItemRoad road;
    ASSERT_TRUE(makeCaptureOneProfile(road, shot))
        << road.key("alertCriticalMessage").toStdString();
    const Triples values = measuredTiffValues(*road.job());
    for (const auto& value : values)
        ASSERT_GT(std::min({value[0], value[1], value[2]}), 0.0) << "a patch without TIFF values";

    TiffValueReading reading;
    ASSERT_TRUE(readOnTheTiffValues(road.profilePath(), values, &reading));
    EXPECT_LE(reading.profileFigures.mean, reading.colprofFigures.mean + 0.25);
    for (int i = kWhite; i <= kBlack; ++i) {
        SCOPED_TRACE("grey patch " + std::to_string(i));
        EXPECT_LE(std::fabs(reading.profile[i][1] - reading.truth[i][1]), 1.0);
        EXPECT_LE(std::fabs(reading.profile[i][2] - reading.truth[i][2]), 1.0);
    }
}

// A later Capture One job of the camera, on the same shot under another name: the film curve is
// the one the first job stored and no TIFF is given. The engine is given the shot's pixels
// through that curve one by one, as Capture One applies it, which lies nearer the TIFF's values
// than the curve of each patch's mean; read on the TIFF's values its profile comes near one
// fitted on them. colprof fits the TIFF's own noise, which no later job sees, so one draw of the
// shot's noise moves the gap by 0.1 or more: the figures are taken over several draws.
TEST_F(CaptureOneDarkShot, LaterCaptureOneJobAsTrueAsTheFirst) {
    if (!ExternalTool::available("colprof") || !ExternalTool::available("xicclu"))
        GTEST_SKIP() << "no ArgyllCMS";
    constexpr int kDraws = 7;
    double behind = 0.0, blackA = 0.0, blackB = 0.0;
    for (int draw = 0; draw < kDraws; ++draw) {
        SCOPED_TRACE("noise draw " + std::to_string(draw));
        shot.noiseDraw = uint32_t(draw);
        const QString number = QStringLiteral(" %1").arg(draw);
        Triples values;
        {
            ItemRoad road;
            ASSERT_TRUE(
                makeCaptureOneProfile(road, shot, QStringLiteral("FirstCaptureOneJob") + number))
                << road.key("alertCriticalMessage").toStdString();
            values = measuredTiffValues(*road.job());
        }
        ItemRoad road;
        const QString name = QStringLiteral("LaterCaptureOneJob") + number;
        ASSERT_TRUE(road.makeJob(name));
        road.job()->setC1InsteadOfDCP(true);
        ASSERT_TRUE(road.dropShot(shot, name + QStringLiteral(".dng")));
        ASSERT_FALSE(road.job()->lacksExtractedFilmCurve());
        ASSERT_FALSE(road.job()->fitsOnCaptureOneTiffValues());
        ASSERT_TRUE(road.profile()) << road.key("alertCriticalMessage").toStdString();

        // What the engine was given of each patch, the shot's pixels through the stored curve
        // one by one, lies nearer the TIFF's value than the curve of the patch's mean.
        const Target& target = *road.job()->getCurrentTarget();
        kRYN_Spline1 film = *road.job()->getFilmCurveSpline();
        double pixelByPixel = 0.0, ofTheMean = 0.0;
        for (int i = 0; i < target.rows() * target.columns(); ++i) {
            const PatchIF& patch = *target.patchAt(i);
            const size_t at = patchIndex(patch.name());
            ASSERT_LT(at, values.size());
            for (int c = 0; c < 3; ++c) {
                const double given = patch.filmValue(c) / 257.0;
                ASSERT_TRUE(std::isfinite(given)) << patch.name().toStdString() << " " << c;
                const double linear = patch.value(c) / 65535.0 * target.factor(unsigned(c));
                const double curveOfMean = 255.0 * film.value(std::min(linear, 1.0));
                pixelByPixel += std::pow(given - values[at][size_t(c)], 2.0);
                ofTheMean += std::pow(curveOfMean - values[at][size_t(c)], 2.0);
            }
        }
        std::cout << "draw " << draw << ": rms off the TIFF's values: pixel by pixel "
                  << std::sqrt(pixelByPixel / 72.0) << ", curve of the mean "
                  << std::sqrt(ofTheMean / 72.0) << "\n";
        EXPECT_LT(pixelByPixel, ofTheMean);

        TiffValueReading reading;
        ASSERT_TRUE(readOnTheTiffValues(road.profilePath(), values, &reading));
        const double gap = reading.profileFigures.mean - reading.colprofFigures.mean;
        EXPECT_LE(gap, 0.4);
        behind += gap / kDraws;
        blackA += std::fabs(reading.profile[kBlack][1] - reading.truth[kBlack][1]) / kDraws;
        blackB += std::fabs(reading.profile[kBlack][2] - reading.truth[kBlack][2]) / kDraws;
    }
    std::cout << "over " << kDraws << " draws: mean dE00 behind colprof -as " << behind
              << ", black a* off " << blackA << ", b* off " << blackB << "\n";
    EXPECT_LE(behind, 0.2);
    EXPECT_LE(blackA, 2.0);
    EXPECT_LE(blackB, 1.5);
}

// The quality screen's figures of one profile and shot, with the job opened anew in a new
// session and the shot dropped again: the job loads the TIFF checked against it by itself.
TEST_F(CaptureOneDarkShot, CaptureOneFiguresSameAfterRestart) {
    const QString name = QStringLiteral("CaptureOneFiguresSameAfterRestart");
    const auto patchDeltas = [](ItemRoad& road) {
        std::map<QString, double> deltas;
        for (const zv_ReportPatch& patch : road.item().gridItem()->reportStatistics().patches)
            deltas[patch.name] = patch.deltaE;
        return deltas;
    };
    QString profilePath;
    QString figures;
    std::map<QString, double> deltas;
    {
        ItemRoad road;
        ASSERT_TRUE(makeCaptureOneProfile(road, shot))
            << road.key("alertCriticalMessage").toStdString();
        profilePath = road.profilePath();
        figures = road.item().deltaEStatistics();
        deltas = patchDeltas(road);
    }
    EXPECT_TRUE(figures.contains(QStringLiteral("Capture One TIFF"))) << figures.toStdString();
    ASSERT_EQ(deltas.size(), 24u);

    // A new session: the job read from its file, the same shot dropped.
    const auto reopened = [&](ItemRoad& road, int* tiffStatus) {
        if (!road.openJob(name))
            return false;
        QSignalSpy checked(road.job(), &zv_JobIF::chartC1TifReloaded);
        if (!road.dropShot(shot, name + QStringLiteral(".dng")) ||
            !waitForEvent([&] { return !checked.isEmpty(); }))
            return false;
        *tiffStatus = checked.first().first().toInt();
        road.item().evaluateProfile(profilePath);
        return true;
    };
    {
        ItemRoad road;
        int status = -1;
        ASSERT_TRUE(reopened(road, &status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(road.item().deltaEStatistics(), figures);
        const std::map<QString, double> again = patchDeltas(road);
        ASSERT_EQ(again.size(), deltas.size());
        for (const auto& [patch, delta] : deltas)
            EXPECT_NEAR(again.at(patch), delta, 1e-6) << patch.toStdString();
    }

    // The TIFF gone: the figures are on the shot's values, and the screen says so.
    ASSERT_TRUE(QFile::remove(QDir::homePath() + QLatin1Char('/') + name + QStringLiteral(".tif")));
    ItemRoad road;
    int status = -1;
    ASSERT_TRUE(reopened(road, &status));
    EXPECT_NE(status, 0);
    EXPECT_TRUE(road.item().deltaEStatistics().contains(QStringLiteral("shot's values")))
        << road.item().deltaEStatistics().toStdString();
}

// A later Capture One job of the camera, on the same shot under another name, whose kind is
// chosen only once the shot is in, as on "Save Profile" of a job started for DNG camera
// profiles: it is measured and fitted on the same values as a job made for Capture One from the
// start, on its expert page. The engine is given the same measurement data, and the quality
// screen shows the same figures.
TEST_F(CaptureOneDarkShot, CaptureOneChosenOnSaveProfileFitsTheSameValues) {
    {
        ItemRoad road;
        ASSERT_TRUE(makeCaptureOneProfile(road, shot, QStringLiteral("CameraCurveStored")))
            << road.key("alertCriticalMessage").toStdString();
    }
    struct Made {
        QStringList given;
        QString figures;
    };
    const auto laterJob = [&](const QString& name, bool chosenLate, Made* made) {
        ItemRoad road;
        if (!road.makeJob(name))
            return false;
        zv_Job* job = road.job();
        if (!chosenLate)
            job->setC1InsteadOfDCP(true);
        if (!road.dropShot(shot, name + QStringLiteral(".dng")))
            return false;
        if (chosenLate) {
            EXPECT_EQ(job->getProfileExtension(), "dcp") << "a DNG job first";
            job->setC1InsteadOfDCP(true);
        }
        if (job->lacksExtractedFilmCurve() || !road.profile())
            return false;
        road.evaluate();
        made->given = embeddedMeasurementRows(road.profilePath());
        made->figures = road.item().deltaEStatistics();
        return true;
    };
    Made fromTheStart, chosenLate;
    ASSERT_TRUE(laterJob(QStringLiteral("CaptureOneFromTheExpertPage"), false, &fromTheStart));
    ASSERT_TRUE(laterJob(QStringLiteral("CaptureOneOnSaveProfile"), true, &chosenLate));
    ASSERT_EQ(fromTheStart.given.size(), 24) << fromTheStart.given.join('\n').toStdString();
    EXPECT_EQ(chosenLate.given.join('\n').toStdString(),
              fromTheStart.given.join('\n').toStdString());
    EXPECT_EQ(chosenLate.figures.toStdString(), fromTheStart.figures.toStdString());
}

// A TIFF kept with its shot and deleted while the program was closed: when the shot comes back
// the alert names the TIFF, says it could not be read and, under it, why.
TEST_F(CaptureOneDarkShot, DeletedTiffAlertNamesTheCause) {
    const QString name = QStringLiteral("DeletedTiffAlertNamesTheCause");
    const QString tiff = QDir::homePath() + QLatin1Char('/') + name + QStringLiteral(".tif");
    {
        ASSERT_TRUE(QDir(zv_Application::getFilmCurvesPath()).removeRecursively());
        ItemRoad road;
        ASSERT_TRUE(road.makeJob(name));
        road.job()->setC1InsteadOfDCP(true);
        ASSERT_TRUE(road.dropShot(shot, name + QStringLiteral(".dng")));
        ASSERT_TRUE(writeTiff(tiff.toStdString(),
                              CaptureOneTiff::layout(shot, toeFilm, "Testcam", "Testcam T1")));
        ASSERT_EQ(giveCaptureOneTiff(road, tiff), 0);
        ASSERT_TRUE(waitForEvent([&] { return road.job()->fitsOnCaptureOneTiffValues(); }));
    }
    ASSERT_TRUE(QFile::remove(tiff));

    ItemRoad road;
    ASSERT_TRUE(road.openJob(name));
    QSignalSpy checks(road.job(), &zv_JobIF::chartC1TifReloaded);
    ASSERT_TRUE(road.dropShot(shot, name + QStringLiteral(".dng")));
    ASSERT_TRUE(waitForEvent([&] { return !checks.isEmpty(); }));
    EXPECT_EQ(checks.first().first().toInt(), 1);
    const QString alert = road.item().errorExtractFilmCurve();
    EXPECT_TRUE(alert.contains(QDir::toNativeSeparators(tiff))) << alert.toStdString();
    EXPECT_TRUE(alert.contains(QStringLiteral("Could not read the Capture One TIFF!\nThe file "
                                              "cannot be opened")))
        << alert.toStdString();
}

// A TIFF of the same shot that Capture One exported another way than on the chart's white: the
// camera's own white balance, with its film curve or with a plain gamma curve. That is what
// Capture One will give the profile when the user works that way, so the profile is fitted on it
// as truly as ArgyllCMS fits the same values.
struct OtherExport {
    const char* name;
    std::function<double(double)> film;
    // The camera's balance against the white patch's, per channel.
    double shift[3];
};

double gammaFilm(double linear) {
    return std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 2.2);
}

class CaptureOneOtherExport : public CaptureOneDarkShot,
                              public ::testing::WithParamInterface<OtherExport> {};

TEST_P(CaptureOneOtherExport, TiffOfAnotherWhiteBalanceFitsItsOwnValues) {
    if (!ExternalTool::available("colprof") || !ExternalTool::available("xicclu"))
        GTEST_SKIP() << "no ArgyllCMS";
    CaptureOneExport exported;
    exported.film = GetParam().film;
    const std::vector<double> white = CaptureOneTiff::whiteFactors(shot);
    for (int c = 0; c < 3; ++c)
        exported.balance.push_back(white[size_t(c)] * GetParam().shift[c]);
    ItemRoad road;
    ASSERT_TRUE(makeCaptureOneProfile(road, shot, runningTestName(), exported))
        << road.key("alertCriticalMessage").toStdString();
    ASSERT_TRUE(road.job()->fitsOnCaptureOneTiffValues());
    const Triples values = measuredTiffValues(*road.job());
    TiffValueReading reading;
    ASSERT_TRUE(readOnTheTiffValues(road.profilePath(), values, &reading));
    EXPECT_LE(reading.profileFigures.mean, reading.colprofFigures.mean + 0.3);
}

INSTANTIATE_TEST_SUITE_P(Exports, CaptureOneOtherExport,
                         ::testing::Values(OtherExport{"AsShot", toeFilm, {1.25, 1.0, 0.75}},
                                           OtherExport{"GammaCameraBalance", gammaFilm,
                                                       {1.25, 1.0, 0.75}}),
                         [](const ::testing::TestParamInfo<OtherExport>& info) {
                             return std::string(info.param.name);
                         });

// A shot as dark and noisy as a real one, whose TIFF Capture One made through its noise
// reduction: at the black the shot's means and the TIFF's, undone through the film curve, part
// by a tenth or more in the outer channels. Whichever way the TIFF was exported, its profile is
// as true on its values as ArgyllCMS's shaper and matrix profile fitted on them. One draw of the
// noise moves either by 0.1, so the gap is taken over several draws.
struct NoisyExport {
    const char* name;
    std::function<double(double)> film;
    // The export's balance against the white patch's, per channel (2 for one stop brighter).
    double shift[3];
    // How far behind colprof -as the profile may fall, on average over the draws.
    double allowed;
};

class CaptureOneNoisyShot : public CaptureOneDarkShot,
                            public ::testing::WithParamInterface<NoisyExport> {
protected:
    void SetUp() override {
        CaptureOneDarkShot::SetUp();
        shot.noise = 0.003;
    }
};

TEST_P(CaptureOneNoisyShot, NoisyShotTiffFitsAsColprof) {
    if (!ExternalTool::available("colprof") || !ExternalTool::available("xicclu"))
        GTEST_SKIP() << "no ArgyllCMS";
    constexpr int kDraws = 3;
    double behind = 0.0;
    for (int draw = 0; draw < kDraws; ++draw) {
        SCOPED_TRACE("noise draw " + std::to_string(draw));
        shot.noiseDraw = uint32_t(draw);
        CaptureOneExport exported;
        exported.film = GetParam().film;
        exported.noiseKept = 0.3;
        const std::vector<double> white = CaptureOneTiff::whiteFactors(shot);
        for (int c = 0; c < 3; ++c)
            exported.balance.push_back(white[size_t(c)] * GetParam().shift[c]);
        ItemRoad road;
        ASSERT_TRUE(makeCaptureOneProfile(
            road, shot, runningTestName() + QStringLiteral(" %1").arg(draw), exported))
            << road.key("alertCriticalMessage").toStdString();
        ASSERT_TRUE(road.job()->fitsOnCaptureOneTiffValues());
        const Triples values = measuredTiffValues(*road.job());
        TiffValueReading reading;
        ASSERT_TRUE(readOnTheTiffValues(road.profilePath(), values, &reading));
        behind += (reading.profileFigures.mean - reading.colprofFigures.mean) / kDraws;
    }
    std::cout << GetParam().name << ": over " << kDraws << " draws, mean dE00 behind colprof -as "
              << behind << "\n";
    EXPECT_LE(behind, GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, CaptureOneNoisyShot,
    ::testing::Values(NoisyExport{"ChartWhite", toeFilm, {1.0, 1.0, 1.0}, 0.15},
                      NoisyExport{"Gamma", gammaFilm, {1.0, 1.0, 1.0}, 0.35},
                      NoisyExport{"AsShot", toeFilm, {1.25, 1.0, 0.75}, 0.3},
                      NoisyExport{"OneStopBrighter", toeFilm, {2.0, 2.0, 2.0}, 0.3}),
    [](const ::testing::TestParamInfo<NoisyExport>& info) { return std::string(info.param.name); });

// A TIFF exported with the camera's own white balance, given after the camera's film curve was
// stored from the right TIFF: its job is fitted on its values, but its greys are not neutral and
// the curve drawn from them is no curve of the camera. The stored curve stays, byte for byte, a
// later job of the camera is made as before, and the user is told how to export a TIFF for the
// curve.
TEST_F(CaptureOneDarkShot, AsShotTiffKeepsTheCameraCurve) {
    if (!ExternalTool::available("colprof") || !ExternalTool::available("xicclu"))
        GTEST_SKIP() << "no ArgyllCMS";
    Triples values;
    {
        ItemRoad road;
        ASSERT_TRUE(makeCaptureOneProfile(road, shot, QStringLiteral("RightTiffFirst")))
            << road.key("alertCriticalMessage").toStdString();
        values = measuredTiffValues(*road.job());
    }
    const std::map<QString, QByteArray> curvesBefore = storedFilmCurves();
    ASSERT_EQ(curvesBefore.size(), 1u);
    // A later job of the camera, no TIFF given: its figure on the right TIFF's values.
    const auto laterJobFigure = [&](const QString& name) {
        ItemRoad road;
        TiffValueReading reading;
        if (!road.makeJob(name))
            return -1.0;
        road.job()->setC1InsteadOfDCP(true);
        if (!road.dropShot(shot, name + QStringLiteral(".dng")) || !road.profile() ||
            !readOnTheTiffValues(road.profilePath(), values, &reading))
            return -1.0;
        return reading.profileFigures.mean;
    };
    const double before = laterJobFigure(QStringLiteral("LaterJobBefore"));
    ASSERT_GE(before, 0.0);

    {
        const QString name = QStringLiteral("AsShotTiffJob");
        ItemRoad road;
        ASSERT_TRUE(road.makeJob(name));
        road.job()->setC1InsteadOfDCP(true);
        ASSERT_TRUE(road.dropShot(shot, name + QStringLiteral(".dng")));
        const std::vector<double> white = CaptureOneTiff::whiteFactors(shot);
        const QString tiff = QDir::homePath() + QLatin1Char('/') + name + QStringLiteral(".tif");
        ASSERT_TRUE(
            writeTiff(tiff.toStdString(),
                      CaptureOneTiff::layout(shot, toeFilm, "Testcam", "Testcam T1",
                                             {white[0] * 1.25, white[1], white[2] * 0.75})));
        QSignalSpy alerts(&road.item(), &CppImageWidget::signalErrorExtractFilmCurveChanged);
        ASSERT_EQ(giveCaptureOneTiff(road, tiff), 0);
        ASSERT_TRUE(waitForEvent([&] { return !alerts.isEmpty(); })) << "the user is told";
        const QString alert = road.item().errorExtractFilmCurve();
        for (const char* words :
             {"film curve was kept", "white-balanced on the chart's white patch",
              "\"Linear Response\"", "camera profile embedded"})
            EXPECT_TRUE(alert.contains(QLatin1String(words))) << alert.toStdString();
        EXPECT_TRUE(alert.contains(QDir::toNativeSeparators(tiff))) << alert.toStdString();
        EXPECT_TRUE(road.job()->fitsOnCaptureOneTiffValues()) << "fitted on its values";
        ASSERT_TRUE(road.profile()) << road.key("alertCriticalMessage").toStdString();
    }
    EXPECT_TRUE(storedFilmCurves() == curvesBefore) << "the camera's curve byte for byte";
    const double after = laterJobFigure(QStringLiteral("LaterJobAfter"));
    std::cout << "later job on the right TIFF's values: " << before << " before the as-shot TIFF, "
              << after << " after\n";
    EXPECT_NEAR(after, before, 0.01);
}

// The TIFF checked for a job is replaced on disk, between two sessions, by the TIFF of another
// shot of the chart (taken the other way up: the same camera, size and transfer function), which
// given on "Extract Film Curve" is refused. Back with the shot it is checked again: refused,
// named with its reason in an alert, and never fitted on; the figures and the profile are on
// the shot's values, and the camera's film curve and the profile made before are left alone.
TEST_F(CaptureOneDarkShot, SwappedTiffIsCheckedWhenItComesBack) {
    const QString name = QStringLiteral("SwappedTiffIsCheckedWhenItComesBack");
    QString profilePath;
    {
        ItemRoad road;
        ASSERT_TRUE(makeCaptureOneProfile(road, shot, name))
            << road.key("alertCriticalMessage").toStdString();
        profilePath = road.profilePath();
    }
    const QByteArray profileBefore = fileBytes(profilePath);
    const std::map<QString, QByteArray> curvesBefore = storedFilmCurves();
    ASSERT_FALSE(profileBefore.isEmpty());
    ASSERT_EQ(curvesBefore.size(), 1u);
    ChartShotSettings other = shot;
    other.rotation = 180;
    const QString tiff = QDir::homePath() + QLatin1Char('/') + name + QStringLiteral(".tif");
    ASSERT_TRUE(writeTiff(tiff.toStdString(),
                          CaptureOneTiff::layout(other, toeFilm, "Testcam", "Testcam T1")));

    // A new session: the job opened, the shot dropped again.
    ItemRoad road;
    ASSERT_TRUE(road.openJob(name));
    QSignalSpy checks(road.job(), &zv_JobIF::chartC1TifReloaded);
    QSignalSpy alerts(&road.item(), &CppImageWidget::signalErrorExtractFilmCurveChanged);
    ASSERT_TRUE(road.dropShot(shot, name + QStringLiteral(".dng")));
    ASSERT_TRUE(waitForEvent([&] { return !checks.isEmpty(); }));
    int refusal = 0;
    for (const QList<QVariant>& check : checks)
        refusal = std::max(refusal, check.first().toInt());
    EXPECT_TRUE(refusal == 5 || refusal == 6) << refusal;
    ASSERT_FALSE(alerts.isEmpty()) << "the user is told";
    const QString alert = road.item().errorExtractFilmCurve();
    EXPECT_TRUE(alert.contains(QDir::toNativeSeparators(tiff))) << alert.toStdString();
    EXPECT_TRUE(alert.contains(QStringLiteral("not the TIFF of this shot"))) << alert.toStdString();
    EXPECT_EQ(road.job()->getLoadedC1TifRawImage().sampleType(), 0) << "the TIFF is let go";
    EXPECT_FALSE(road.job()->fitsOnCaptureOneTiffValues());
    EXPECT_EQ(fileBytes(profilePath), profileBefore);
    EXPECT_TRUE(storedFilmCurves() == curvesBefore);

    ASSERT_TRUE(road.profile()) << road.key("alertCriticalMessage").toStdString();
    road.evaluate();
    EXPECT_TRUE(road.item().deltaEStatistics().contains(QStringLiteral("shot's values")))
        << road.item().deltaEStatistics().toStdString();
    EXPECT_TRUE(storedFilmCurves() == curvesBefore);
}

// Two TIFFs of the shot given one after the other: first one exported with another curve (a
// plain gamma curve, or one far too dark), accepted and its curve stored; then, from the grid,
// the right one. The first curve may leave the shot's quick profile poor, or make none; the
// right TIFF replaces
// the camera's film curve, the job's values and the job's link all the same, together.
TEST_F(CaptureOneDarkShot, GivenTiffReplacesCurveValuesAndLinkTogether) {
    const struct {
        const char* what;
        std::function<double(double)> film;
    } firsts[] = {
        {"Gamma", gammaFilm},
        {"Darker", [](double x) { return 0.1 * gammaFilm(x); }},
    };
    for (const auto& firstTiff : firsts) {
        SCOPED_TRACE(firstTiff.what);
        const QString name =
            QStringLiteral("GivenTiffReplacesCurveValuesAndLinkTogether ") + firstTiff.what;
        ASSERT_TRUE(QDir(zv_Application::getFilmCurvesPath()).removeRecursively());
        ItemRoad road;
        ASSERT_TRUE(road.makeJob(name));
        zv_Job* job = road.job();
        job->setC1InsteadOfDCP(true);
        ASSERT_TRUE(road.dropShot(shot, name + QStringLiteral(".dng")));
        const QString home = QDir::homePath() + QLatin1Char('/');
        const QString first = home + name + QStringLiteral(" gamma.tif");
        const QString right = home + name + QStringLiteral(".tif");
        ASSERT_TRUE(
            writeTiff(first.toStdString(),
                      CaptureOneTiff::layout(shot, firstTiff.film, "Testcam", "Testcam T1")));
        ASSERT_TRUE(writeTiff(right.toStdString(),
                              CaptureOneTiff::layout(shot, toeFilm, "Testcam", "Testcam T1")));
        const QString link =
            zv_Job::shotFile(job->getChartImagePath(-1), job->getJobID(), QStringLiteral("c1tif"));

        ASSERT_EQ(giveCaptureOneTiff(road, first), 0);
        ASSERT_TRUE(waitForEvent([&] { return job->hasFilmCurve(job->getProfileBaseName()); }));
        ASSERT_TRUE(fileBytes(link).contains(first.toUtf8()));
        const std::map<QString, QByteArray> curvesBefore = storedFilmCurves();

        ASSERT_TRUE(road.item().isLastShot()) << "given from the grid";
        ASSERT_EQ(giveCaptureOneTiff(road, right), 0);
        EXPECT_FALSE(storedFilmCurves() == curvesBefore) << "the camera's curve replaced";
        EXPECT_TRUE(fileBytes(link).contains(right.toUtf8())) << fileBytes(link).toStdString();
        EXPECT_TRUE(job->fitsOnCaptureOneTiffValues());
        ASSERT_TRUE(job->getFilmCurveSpline());
        kRYN_Spline1 curve = *job->getFilmCurveSpline();
        for (const double linear : {0.02, 0.05, 0.1})
            EXPECT_NEAR(curve.value(linear, 1.0), toeFilm(linear), 0.02) << linear;
    }
}

INSTANTIATE_TEST_SUITE_P(Exposures, CaptureOneProfile,
                         ::testing::Values(Exposure{"bright", 0.9}, Exposure{"dark", 0.15}),
                         [](const ::testing::TestParamInfo<Exposure>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

int main(int argc, char** argv) {
    return runItemRoadTests(argc, argv);
}
