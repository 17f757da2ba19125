#include "JobFixtures.h"
#include "JobImageSupport.h"
#include "MessageLog.h"
#include "NameRefusal.h"
#include "PatchIF.h"
#include "TempDir.h"
#include "data/Config.h"
#include "kRYN_ColorCurve.h"
#include "zv_JobList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

struct CameraNameCase {
    const char* make;
    const char* model;
    QSize size;
    bool cameraProfile;
    const char* expected;
};

TEST(zv_JobImages, CameraProfileNames) {
    const QSize small(6000, 4000);
    const CameraNameCase cases[] = {
        {"NIKON CORPORATION", "NIKON D800", small, false, "Nikon D800"},
        {"Canon", "Canon EOS 5D Mark III", small, false, "Canon EOS 5D Mk3"},
        {"Canon", "Canon EOS 5D Mark III", small, true, "Canon EOS 5D Mark III"},
        {"Canon", "Canon EOS 5D Mark II", small, false, "Canon EOS 5D Mk2"},
        {"SONY", "ILCE-7RM2", small, false, "Sony A7RM2"},
        {"SONY", "ILCE-7RM2", small, true, "Sony ILCE-7RM2"},
        {"SONY", "ILCA-99M2", small, false, "Sony A99M2"},
        {"SONY", "NEX-7", small, false, "Sony NEX7"},
        {"Hasselblad", "Hasselblad H5D", QSize(8176, 6132), false, "Hasselblad H5D-50"},
        {"Hasselblad", "H4D", QSize(10000, 7000), false, "Hasselblad H4D-60"},
        {"Hasselblad", "H4D", QSize(7000, 6499), true, "Hasselblad H4D-50"},
        {"Hasselblad", "H4D-40", QSize(10000, 7000), false, "Hasselblad H4D-40"},
        {"Leaf", "AFi-II 7 (S/N 123)", small, false, "Leaf AFi-II 7"},
        {"Leaf", "Leaf Aptus-II 10R MOS", small, false, "Leaf Aptus-II 10R"},
        {"Leica Camera AG", "LEICA M (Typ 240)", small, false, "Leica M240"},
        {"Canon", "Canon EOS-1D Mark IV", small, false, "CanonEOS1D Mk4"},
        {"Canon", "Canon EOS-1D Mark III", small, false, "CanonEOS1D MKIII"},
        {"Canon", "Canon EOS-1D Mark IV", small, true, "Canon EOS-1D Mark IV"},
        {"Canon", "PowerShot G1 X Mark II", small, false, "Canon G1 X mkII"},
        {"Sinar", "eShutter: Sinarback eVolution", small, false, "Sinarback eVolution"},
        {"Fujifilm", "X100S", small, false, "Fujifilm FinePix X100S"},
        {"", "Phase One IQ180", small, false, "Phase One IQ180"},
        {"", "", small, false, ""},
        {"Maker/One", "M:1?2|3*<4>\"\\", small, false, "Maker_One M_1_2_3__4___"},
    };
    for (const CameraNameCase& c : cases) {
        SCOPED_TRACE(std::string(c.make) + " | " + c.model);
        EXPECT_EQ(zv_Job::makeCameraProfileName(c.make, c.model, c.size, c.cameraProfile),
                  QString::fromUtf8(c.expected));
    }
}

// One rule names a profile whichever way its kind was chosen: the fixed prefix ends in exactly
// one separator and the job's part follows it.
TEST(zv_JobImages, ProfileNamePrefixAndName) {
    const struct {
        const char* camera;
        bool captureOne;
        const char* jobPart;
        const char* prefix;
        const char* name;
    } cases[] = {
        {"Canon EOS Kiss X4", false, "Newcomer", "Canon EOS Kiss X4 ", "Canon EOS Kiss X4 Newcomer"},
        {"Canon EOS Kiss X4", true, "Newcomer C1", "CanonEOSKissX4-", "CanonEOSKissX4-Newcomer C1"},
        {"Canon EOS Kiss X4", true, "", "CanonEOSKissX4-", "CanonEOSKissX4"},
        {"Canon EOS Kiss X4", false, "", "Canon EOS Kiss X4 ", "Canon EOS Kiss X4"},
        {"", true, "Studio", "", "Studio"},
        {"", false, "Studio", "", "Studio"},
        // A model text that cannot name a file gives a prefix that can: the user cannot type
        // over it.
        {"._.._evil_a_&b", true, "Studio", "__.._evil_a_&b-", "__.._evil_a_&b-Studio"},
        {"./../evil a/&b", false, "Studio", "__.._evil a_&b ", "__.._evil a_&b Studio"},
        {"./../evil a/&b", true, "", "__.._evila_&b-", "__.._evila_&b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.camera) + (c.captureOne ? " C1 " : " DCP ") + c.jobPart);
        EXPECT_EQ(zv_Job::makeProfileNamePrefix(c.camera, c.captureOne), c.prefix);
        EXPECT_EQ(zv_Job::makeProfileName(c.camera, c.captureOne, c.jobPart), c.name);
        EXPECT_EQ(nameRefusal(zv_Job::makeProfileName(c.camera, c.captureOne, c.jobPart)), "");
    }
}

TEST(zv_JobImages, CaptureOneAspectBound) {
    struct {
        QSize tif, shot;
        bool accepted;
    } cases[] = {
        {{6000, 4000}, {6024, 4024}, true},
        {{6000, 3376}, {6000, 4000}, false},
        {{4000, 6000}, {6000, 4000}, false},
        // |a - b| exactly 0.5 % of a + b passes; one pixel more does not.
        {{2010, 1000}, {1990, 1000}, true},
        {{2011, 1000}, {1990, 1000}, false},
        {{0, 0}, {6000, 4000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tif.width());
        EXPECT_EQ(zv_Job::aspectsMatch(c.tif, c.shot), c.accepted);
    }
}

// Loads the shot into the job's current target and waits for the outcome.
struct LoadOutcome {
    int loadedTrue = 0;
    int loadedFalse = 0;
    QString message;
};

LoadOutcome loadShot(zv_Job& job, const QString& path) {
    QSignalSpy loaded(&job, &zv_JobIF::chartImageLoaded);
    QSignalSpy loading(&job, &zv_JobIF::chartImageLoading);
    job.setChartImagePath(path);
    waitForEvent([&] { return !loaded.isEmpty() && loadsEnded(loading); });
    LoadOutcome outcome;
    for (const QList<QVariant>& signal : loaded) {
        (signal.at(0).toBool() ? outcome.loadedTrue : outcome.loadedFalse) += 1;
        outcome.message = signal.at(1).toString();
    }
    return outcome;
}

TEST(zv_JobImages, ProfileNameAndExtensionFromTheShot) {
    TempDir dir;
    const QString dng = QString::fromStdString(dir.file("shot.dng"));
    const QString tif = QString::fromStdString(dir.file("shot.tif"));
    ASSERT_TRUE(writeShot(dng.toStdString(), "Canon", "Canon EOS 5D Mark III", 600, 400));
    ASSERT_TRUE(writeCaptureOneTiff(tif.toStdString(), "Canon", "Canon EOS 5D Mark III", 60, 40,
                                    false));
    struct {
        const char* what;
        QString shot;
        bool captureOne;
        const char* givenName;
        const char* name;
        const char* secondName;
        const char* extension;
        const char* message;
        const char* type; // the profile type the report and the job's tile show
    } cases[] = {
        {"TIFF, no film curve", tif, false, "", "Canon EOS 5D Mk3 ColorChecker", "", "icc", "",
         "ICC"},
        {"raw, camera profile", dng, false, "", "Canon EOS 5D Mark III ColorChecker", "", "dcp", "",
         "DNG"},
        {"raw, Capture One", dng, true, "", "CanonEOS5DMk3-ColorChecker", "CanonEOS5DMk3-", "icc",
         "CanonEOS5DMk3", "ICC for Capture One"},
        {"a name given stays", dng, false, "Mine", "Mine", "", "dcp", "", "DNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir curves;
        auto job = targetJob("ColorChecker ", QString::fromStdString(curves.path().string()));
        job->setC1InsteadOfDCP(c.captureOne);
        job->setProfileName(c.givenName);
        const LoadOutcome outcome = loadShot(*job, c.shot);
        EXPECT_EQ(outcome.loadedTrue, 1);
        EXPECT_EQ(outcome.loadedFalse, 0);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(job->getProfileName(), c.name);
        EXPECT_EQ(job->getSecondName(), c.secondName);
        EXPECT_EQ(job->getProfileExtension(), c.extension);
        EXPECT_EQ(job->getProfileTypeText(), c.type);
    }
}

// The kind chosen after the shot loaded is the kind made: file ending, folder, the type the
// tile and report show, and the film curve follow it both ways.
TEST(zv_JobImages, KindChosenAfterTheShotLoaded) {
    TempDir dir;
    const QString dng = QString::fromStdString(dir.file("shot.dng"));
    ASSERT_TRUE(writeShot(dng.toStdString(), "Canon", "Canon EOS 5D Mark III", 600, 400));
    TempDir curves;
    auto job = targetJob("ColorChecker", QString::fromStdString(curves.path().string()));
    ASSERT_EQ(loadShot(*job, dng).loadedTrue, 1);
    const QString cameraFolder = job->getProfileFolder();
    EXPECT_EQ(job->getProfileName(), "Canon EOS 5D Mark III ColorChecker");
    for (const bool captureOne : {true, false, true}) {
        SCOPED_TRACE(captureOne ? "Capture One" : "DNG");
        job->setC1InsteadOfDCP(captureOne);
        EXPECT_EQ(job->getProfileExtension(), captureOne ? "icc" : "dcp");
        EXPECT_EQ(job->getProfileTypeText(), captureOne ? "ICC for Capture One" : "DNG");
        EXPECT_EQ(job->getProfileFolder() == cameraFolder, !captureOne);
        EXPECT_EQ(job->getFilmCurveSpline() != nullptr, captureOne);
        // Named as a shot loaded for this kind is: the camera's part follows, the job's stays.
        EXPECT_EQ(job->getProfileNamePrefix(),
                  captureOne ? "CanonEOS5DMk3-" : "Canon EOS 5D Mark III ");
        EXPECT_EQ(job->getProfileName(), job->getProfileNamePrefix() + "ColorChecker");
        EXPECT_EQ(job->getSecondName(), captureOne ? "CanonEOS5DMk3-" : "");
        // No film curve is stored for the camera: a Capture One profile would lack it.
        EXPECT_EQ(job->lacksExtractedFilmCurve(), captureOne);
    }
    // A name given whole is the user's: a change of kind leaves it.
    job->setProfileName("Mine");
    job->setC1InsteadOfDCP(false);
    EXPECT_EQ(job->getProfileName(), "Mine");
}

TEST(zv_JobImages, HasselbladSuffixNameOfTheShot) {
    TempDir dir;
    const std::string h4d = dir.file("h4d.dng");
    ASSERT_TRUE(writeShot(h4d, "Hasselblad", "Hasselblad H4D", 600, 400));
    auto job = targetJob("ColorChecker");
    ASSERT_EQ(loadShot(*job, QString::fromStdString(h4d)).loadedTrue, 1);
    EXPECT_EQ(job->getHasselbladSuffixName(), "Hasselblad H4D-50");
    const std::string tif = dir.file("shot.tif");
    ASSERT_TRUE(writeCaptureOneTiff(tif, "Canon", "Canon EOS 5D Mark III", 60, 40, false));
    ASSERT_EQ(loadShot(*job, QString::fromStdString(tif)).loadedTrue, 1);
    EXPECT_EQ(job->getHasselbladSuffixName(), "Canon EOS 5D Mk3");
}

TEST(zv_JobImages, CaptureOneTiffCodes) {
    TempDir dir;
    const std::string shot = dir.file("shot.dng");
    ASSERT_TRUE(writeShot(shot, "Canon", "Canon EOS 5D Mark III", 600, 400));
    const char* model = "Canon EOS 5D Mark III";
    const std::string good = dir.file("good.tif");
    ASSERT_TRUE(writeCaptureOneTiff(good, "Canon", model, 600, 400, true));
    const std::string near = dir.file("near.tif");
    ASSERT_TRUE(writeCaptureOneTiff(near, "Canon", model, 602, 402, true));
    const std::string cut = dir.file("cut.tif");
    {
        QFile whole(QString::fromStdString(good));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile half(QString::fromStdString(cut));
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write(whole.read(whole.size() / 2));
    }
    const std::string plain = dir.file("plain.tif");
    ASSERT_TRUE(writeCaptureOneTiff(plain, "Canon", model, 600, 400, false));
    const std::string other = dir.file("other.tif");
    ASSERT_TRUE(writeCaptureOneTiff(other, "Canon", "Canon EOS R5", 600, 400, true));
    const std::string wide = dir.file("wide.tif");
    ASSERT_TRUE(writeCaptureOneTiff(wide, "Canon", model, 600, 338, true));
    const std::string empty = dir.file("empty.tif");
    ASSERT_TRUE(QFile(QString::fromStdString(empty)).open(QIODevice::WriteOnly));

    TempDir curves;
    auto job = targetJob("ColorChecker", QString::fromStdString(curves.path().string()));
    job->setC1InsteadOfDCP(true);
    ASSERT_EQ(loadShot(*job, QString::fromStdString(shot)).loadedTrue, 1);
    // A TIFF that cannot be read comes with the loader's reason.
    struct {
        std::string path;
        int code;
        const char* failure;
    } cases[] = {{good, 0, ""},
                 {near, 0, ""},
                 {cut, 1, "."},
                 {dir.file("missing.tif"), 1, "cannot be opened"},
                 {empty, 1, "The file is empty"},
                 {plain, 2, ""},
                 {other, 3, ""},
                 {wide, 4, ""}};
    int heldWidth = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QSignalSpy codes(job.get(), &zv_JobIF::chartC1TifLoaded);
        // The progress after the check: full for a TIFF taken, empty again for one refused.
        double progressAfterCheck = -1.0;
        const QMetaObject::Connection progress = QObject::connect(
            job.get(), &zv_JobIF::chartC1TifProgress, job.get(), [&](double p) {
                if (!codes.isEmpty())
                    progressAfterCheck = p;
            });
        const MessageLog log(MessageLog::Levels::AsConfigured);
        job->setC1TifPathAndLoad(QString::fromStdString(c.path));
        ASSERT_TRUE(waitForEvent([&] { return !codes.isEmpty(); }));
        // The screens tell why a TIFF is refused; a warning beside would say it twice.
        EXPECT_TRUE(MessageLog::containing("is refused").isEmpty()) << MessageLog::text().toStdString();
        const double settled = c.code == 0 ? 1.0 : 0.0;
        EXPECT_TRUE(waitForEvent([&] { return progressAfterCheck == settled; }))
            << progressAfterCheck;
        settle(150);
        ASSERT_EQ(codes.size(), 1);
        EXPECT_EQ(codes.at(0).at(0).toInt(), c.code);
        const QString failure = codes.at(0).at(1).toString();
        EXPECT_EQ(failure.isEmpty(), *c.failure == '\0') << failure.toStdString();
        EXPECT_TRUE(failure.contains(QLatin1String(c.failure))) << failure.toStdString();
        // A TIFF is exported again from Capture One, not copied from the camera, and that
        // screen reads TIFFs only.
        EXPECT_FALSE(failure.contains(QLatin1String("memory card"))) << failure.toStdString();
        EXPECT_FALSE(failure.contains(QLatin1String("JPEG"))) << failure.toStdString();
        EXPECT_EQ(failure.contains(QLatin1String("from Capture One")),
                  c.path == cut || c.path == empty)
            << failure.toStdString();
        // A TIFF refused leaves the one held before.
        if (c.code == 0)
            heldWidth = c.path == near ? 602 : 600;
        EXPECT_EQ(job->getLoadedC1TifRawImage().width(), heldWidth);
        EXPECT_EQ(progressAfterCheck, settled);
        QObject::disconnect(progress);
    }
}

TEST(zv_JobImages, NewJobLoadsItsShotThenItsCaptureOneTiff) {
    TempDir dir;
    const std::string shot = dir.file("shot.dng");
    ASSERT_TRUE(writeShot(shot, "Canon", "Canon EOS 5D Mark III", 600, 400));
    const std::string tif = dir.file("shot.tif");
    ASSERT_TRUE(writeCaptureOneTiff(tif, "Canon", "Canon EOS 5D Mark III", 600, 400, true));
    zv_JobList list(QString::fromStdString(dir.file("jobs")), QString(), QString());
    list.addNewJob("Given", QString::fromStdString(shot), QString::fromStdString(tif));
    ASSERT_EQ(list.count(), 1);
    auto* job = static_cast<zv_Job*>(list.getJobAt(0));
    QSignalSpy codes(job, &zv_JobIF::chartC1TifLoaded);
    ASSERT_TRUE(waitForEvent([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes.at(0).at(0).toInt(), 0);
    EXPECT_EQ(job->getProfileName(), "Given");
    EXPECT_EQ(job->getChartRawImage().width(), 600);
    EXPECT_EQ(job->getLoadedC1TifRawImage().width(), 600);
}

// A job for Capture One with `targets` charts of two patches each, read from their data.
std::unique_ptr<zv_Job> twoPatchJob(int targets, const QString& filmCurves = QString()) {
    auto job = std::make_unique<zv_Job>(filmCurves, QString());
    job->setJobID(QStringLiteral("Two"));
    job->setHumanReadableName(QStringLiteral("Two"));
    job->setC1InsteadOfDCP(true);
    for (int i = 0; i < targets; ++i) {
        auto* info = new zv_targetInfo;
        info->name = QStringLiteral("Two");
        info->model = QStringLiteral("Two");
        info->rows = 1;
        info->columns = 2;
        info->patches = 2;
        info->referenceData = referenceText({"1\tP1\tN\t50\t0\t0", "2\tP2\tN\t60\t0\t0"});
        job->targetInfos().append(info);
    }
    for (int i = 0; i < targets; ++i) {
        job->setCurrentTargetIndex(i);
        EXPECT_TRUE(job->isTargetDataValid());
    }
    job->setCurrentTargetIndex(0);
    return job;
}

// The TIFF's values as the grid item measures them into each chart: `value` in every channel.
void measureTiffValues(zv_Job& job, double value) {
    for (int k = 0; k < job.targetInfos().size(); ++k) {
        job.setCurrentTargetIndex(k);
        for (int i = 0; PatchIF* patch = job.getCurrentTarget()->patchAt(i); ++i) {
            patch->setValueCount(3);
            for (int c = 0; c < 3; ++c)
                patch->setValue2(c, value);
        }
    }
    job.setCurrentTargetIndex(0);
}

// The TIFF given at the job's current target: its check code.
int giveTiff(zv_Job& job, const std::string& path) {
    QSignalSpy codes(&job, &zv_JobIF::chartC1TifLoaded);
    job.setC1TifPathAndLoad(QString::fromStdString(path));
    return waitForEvent([&] { return !codes.isEmpty(); }) ? codes.at(0).at(0).toInt() : -1;
}

// Grey patches of a Capture One TIFF and its shot, from `shot` linear values through the tone
// curve value^(1/2.2) in every channel.
std::vector<zv_C1TifGrey> greysOf(std::initializer_list<double> shot) {
    std::vector<zv_C1TifGrey> greys;
    for (const double value : shot) {
        zv_C1TifGrey grey;
        for (int c = 0; c < 3; ++c) {
            grey.shot[c] = value;
            grey.tiff[c] = std::pow(value, 1.0 / 2.2);
        }
        greys.push_back(grey);
    }
    return greys;
}

// The profile is fitted on the TIFFs' values only where every target has its checked TIFF
// with a value in every channel of every patch.
TEST(zv_JobImages, CaptureOneTiffValuesOnlyWhereEveryTargetHasThem) {
    TempDir dir;
    Config::instance()->init(dir.file("engine"), dir.file("engine"), "about");
    const char* model = "Canon EOS 5D Mark III";
    const std::string first = dir.file("first.dng");
    const std::string second = dir.file("second.dng");
    const std::string tif = dir.file("first.tif");
    ASSERT_TRUE(writeShot(first, "Canon", model, 600, 400));
    ASSERT_TRUE(writeShot(second, "Canon", model, 600, 400));
    ASSERT_TRUE(writeCaptureOneTiff(tif, "Canon", model, 600, 400, true));
    auto job = twoPatchJob(2, QString::fromStdString(dir.file("curves")));
    ASSERT_EQ(loadShot(*job, QString::fromStdString(first)).loadedTrue, 1);
    ASSERT_EQ(giveTiff(*job, tif), 0);
    measureTiffValues(*job, 1000.0);
    EXPECT_FALSE(job->fitsOnCaptureOneTiffValues()) << "the TIFF's greys not read on the grid";
    ASSERT_EQ(job->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
    job->setCurrentTargetIndex(1);
    ASSERT_EQ(loadShot(*job, QString::fromStdString(second)).loadedTrue, 1);
    measureTiffValues(*job, 1000.0);
    EXPECT_FALSE(job->fitsOnCaptureOneTiffValues()) << "the TIFF missing for one of two targets";

    job->setCurrentTargetIndex(1);
    ASSERT_EQ(giveTiff(*job, tif), 0);
    ASSERT_EQ(job->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
    measureTiffValues(*job, 1000.0);
    EXPECT_TRUE(job->fitsOnCaptureOneTiffValues());
    for (const double noValue : {0.0, std::nan("")}) {
        job->getCurrentTarget()->patchAt(1)->setValue2(2, noValue);
        EXPECT_FALSE(job->fitsOnCaptureOneTiffValues()) << "a patch of value " << noValue;
        measureTiffValues(*job, 1000.0);
    }
    job->setC1InsteadOfDCP(false);
    EXPECT_FALSE(job->fitsOnCaptureOneTiffValues()) << "no Capture One profile";
    job->setC1InsteadOfDCP(true);

    // Another shot on a target keeps no TIFF checked against the shot before.
    const std::string third = dir.file("third.dng");
    ASSERT_TRUE(writeShot(third, "Canon", model, 600, 400));
    job->setCurrentTargetIndex(1);
    ASSERT_EQ(loadShot(*job, QString::fromStdString(third)).loadedTrue, 1);
    EXPECT_EQ(job->getLoadedC1TifRawImage().sampleType(), 0);
    EXPECT_FALSE(job->fitsOnCaptureOneTiffValues());
}

// The job's film curve at x (the spline's lookup is not const).
double filmCurveAt(const zv_Job& job, double x) {
    kRYN_Spline1 curve = *job.getFilmCurveSpline();
    return curve.value(x, 1.0);
}

// A TIFF is of the shot only when its greys brighten with the shot's in every channel and the
// curve they make rises; greys alike in the shot may come in any order, and make one point.
TEST(zv_JobImages, CaptureOneTiffGreysMustRiseWithTheShots) {
    const auto swapped = [](std::vector<zv_C1TifGrey> greys, int channel) {
        std::swap(greys[1].tiff[channel], greys[4].tiff[channel]);
        return greys;
    };
    std::vector<zv_C1TifGrey> alike = greysOf({0.02, 0.05, 0.05, 0.2, 0.5});
    alike[2].shot[1] = 0.0502;
    alike[1].tiff[1] = alike[2].tiff[1] + 0.001;
    // Only the red channel is clearly brighter: it rises, while the means fall.
    std::vector<zv_C1TifGrey> falling = greysOf({0.1, 0.1});
    falling[1].shot[0] = 0.4;
    falling[1].tiff[0] = 0.6;
    falling[1].tiff[1] = falling[1].tiff[2] = 0.2;
    const struct {
        const char* what;
        std::vector<zv_C1TifGrey> greys;
        int code;
        int points;
    } cases[] = {
        {"the greys of the shot", greysOf({0.03, 0.09, 0.19, 0.36, 0.59, 0.9}), 0, 8},
        {"in another order", greysOf({0.36, 0.03, 0.9, 0.19}), 0, 6},
        {"alike greys in either order", alike, 0, 6},
        {"no greys", {}, 0, 2},
        {"red of two greys swapped", swapped(greysOf({0.03, 0.09, 0.19, 0.36, 0.59}), 0), 5, 0},
        {"blue of two greys swapped", swapped(greysOf({0.03, 0.09, 0.19, 0.36, 0.59}), 2), 5, 0},
        {"another shot upside down",
         [] {
             std::vector<zv_C1TifGrey> greys = greysOf({0.03, 0.09, 0.19, 0.36});
             std::vector<zv_C1TifGrey> other = greys;
             for (size_t k = 0; k < greys.size(); ++k)
                 std::copy(std::begin(other[greys.size() - 1 - k].tiff),
                           std::end(other[greys.size() - 1 - k].tiff), greys[k].tiff);
             return greys;
         }(),
         5, 0},
        {"a curve that falls", falling, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kRYN_ColorCurve curve;
        EXPECT_EQ(zv_Job::c1TifGreysRefusal(c.greys, &curve), c.code);
        if (c.code != 0)
            continue;
        const QMap<double, double> points = curve.points(0);
        EXPECT_EQ(points.size(), c.points);
        for (auto it = points.begin(); it != points.end(); ++it)
            EXPECT_NEAR(it.key(), std::pow(it.value(), 1.0 / 2.2), 0.002) << it.value();
    }
}

// The film curve read from a TIFF the user gave replaces the camera's; a TIFF refused, or a
// curve that cannot be stored, leaves the stored curve, the job's curve and the kept TIFFs as
// they were, and the TIFF is let go with its reason.
TEST(zv_JobImages, FilmCurveFromAGivenTiffReplacesTheCamerasOnlyWhenTaken) {
    TempDir dir;
    Config::instance()->init(dir.file("engine"), dir.file("engine"), "about");
    const char* model = "Canon EOS 5D Mark III";
    const std::string shot = dir.file("shot.dng");
    const std::string tif = dir.file("shot.tif");
    ASSERT_TRUE(writeShot(shot, "Canon", model, 600, 400));
    ASSERT_TRUE(writeCaptureOneTiff(tif, "Canon", model, 600, 400, true));
    const QString curves = QString::fromStdString(dir.file("curves"));
    // The camera as a Capture One profile names it.
    const QString stored = curves + QStringLiteral("/CanonEOS5DMk3.xml");
    kRYN_ColorCurve before;
    before.setCurveType(QStringLiteral("n"));
    before.setTableParameters(0.0, 1.0, 0.0, 1.0, 0);
    for (const double linear : {0.0, 0.1, 0.5, 1.0})
        before.setPoint(std::pow(linear, 1.0 / 1.8), linear, 0);
    ASSERT_TRUE(before.save(stored));
    const auto storedBytes = [&] {
        QFile file(stored);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray beforeBytes = storedBytes();

    auto job = twoPatchJob(1, curves);
    ASSERT_EQ(loadShot(*job, QString::fromStdString(shot)).loadedTrue, 1);
    EXPECT_FALSE(job->readsFilmCurveFromC1Tif()) << "no TIFF, a curve stored";
    const double storedValue = filmCurveAt(*job, 0.5);

    ASSERT_EQ(giveTiff(*job, tif), 0);
    EXPECT_TRUE(job->readsFilmCurveFromC1Tif()) << "a TIFF given replaces the stored curve";
    QSignalSpy refused(job.get(), &zv_JobIF::chartC1TifLoaded);
    EXPECT_EQ(job->takeFilmCurveFromC1Tif(
                  [] {
                      std::vector<zv_C1TifGrey> greys = greysOf({0.03, 0.19, 0.59});
                      std::swap(greys[0].tiff, greys[2].tiff);
                      return greys;
                  }()),
              5);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.at(0).at(0).toInt(), 5);
    EXPECT_EQ(job->getLoadedC1TifRawImage().sampleType(), 0) << "the TIFF refused is let go";
    EXPECT_FALSE(job->readsFilmCurveFromC1Tif());
    EXPECT_EQ(storedBytes(), beforeBytes);
    EXPECT_DOUBLE_EQ(filmCurveAt(*job, 0.5), storedValue);
    {
        auto later = twoPatchJob(1, curves);
        QSignalSpy reloaded(later.get(), &zv_JobIF::chartC1TifReloaded);
        ASSERT_EQ(loadShot(*later, QString::fromStdString(shot)).loadedTrue, 1);
        settle(150);
        EXPECT_TRUE(reloaded.isEmpty()) << "a refused TIFF is not kept for its shot";
    }

    ASSERT_EQ(giveTiff(*job, tif), 0);
    EXPECT_EQ(job->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
    EXPECT_EQ(job->getLoadedC1TifRawImage().width(), 600);
    EXPECT_FALSE(job->readsFilmCurveFromC1Tif()) << "its curve is read";
    const QMap<double, double> points = kRYN_ColorCurve(stored).points(0);
    EXPECT_EQ(points.size(), 5) << "the curve stored is the TIFF's, not one beside it";
    for (auto it = points.begin(); it != points.end(); ++it)
        EXPECT_NEAR(it.key(), std::pow(it.value(), 1.0 / 2.2), 1e-6);
    EXPECT_NEAR(filmCurveAt(*job, 0.19), std::pow(0.19, 1.0 / 2.2), 1e-6);
    {
        auto later = twoPatchJob(1, curves);
        QSignalSpy reloaded(later.get(), &zv_JobIF::chartC1TifReloaded);
        ASSERT_EQ(loadShot(*later, QString::fromStdString(shot)).loadedTrue, 1);
        ASSERT_TRUE(waitForEvent([&] { return !reloaded.isEmpty(); }));
        EXPECT_EQ(reloaded.at(0).at(0).toInt(), 0) << "the TIFF taken is kept for its shot";
        EXPECT_TRUE(later->readsFilmCurveFromC1Tif()) << "its greys are read on the grid again";
        EXPECT_EQ(later->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
        EXPECT_FALSE(later->readsFilmCurveFromC1Tif());
    }

    // A curve that cannot be stored (the film-curve folder is a file) is not used either.
    const QString blocked = QString::fromStdString(dir.file("blocked"));
    ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly));
    auto unstored = twoPatchJob(1, blocked);
    const std::string unkept = dir.file("unkept.dng");
    ASSERT_TRUE(writeShot(unkept, "Canon", model, 600, 400));
    ASSERT_EQ(loadShot(*unstored, QString::fromStdString(unkept)).loadedTrue, 1);
    ASSERT_EQ(giveTiff(*unstored, tif), 0);
    const double defaultValue = filmCurveAt(*unstored, 0.19);
    EXPECT_EQ(unstored->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 7);
    EXPECT_DOUBLE_EQ(filmCurveAt(*unstored, 0.19), defaultValue);
    EXPECT_EQ(unstored->getLoadedC1TifRawImage().sampleType(), 0);
}

// A TIFF given after one was taken is checked before anything is let go: refused when it loads
// (unreadable, of another camera, of another aspect) or when its greys are read, the TIFF
// taken before stays held and checked, its values used, its link and the camera's curve as
// they were; the next TIFF given is checked against the shot as any.
TEST(zv_JobImages, RefusedTiffKeepsTheGoodOne) {
    TempDir dir;
    Config::instance()->init(dir.file("engine"), dir.file("engine"), "about");
    const char* model = "Canon EOS 5D Mark III";
    const std::string shot = dir.file("shot.dng");
    const std::string good = dir.file("good.tif");
    ASSERT_TRUE(writeShot(shot, "Canon", model, 600, 400));
    ASSERT_TRUE(writeCaptureOneTiff(good, "Canon", model, 600, 400, true));
    const QString curves = QString::fromStdString(dir.file("curves"));
    auto job = twoPatchJob(1, curves);
    ASSERT_EQ(loadShot(*job, QString::fromStdString(shot)).loadedTrue, 1);
    ASSERT_EQ(giveTiff(*job, good), 0);
    ASSERT_EQ(job->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
    measureTiffValues(*job, 30000.0);
    ASSERT_TRUE(job->fitsOnCaptureOneTiffValues());
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString link =
        zv_Job::shotFile(job->getChartImagePath(-1), job->getJobID(), QStringLiteral("c1tif"));
    const QString stored = curves + QStringLiteral("/CanonEOS5DMk3.xml");
    const QByteArray linkBefore = bytesOf(link);
    const QByteArray curveBefore = bytesOf(stored);
    ASSERT_TRUE(linkBefore.contains(QByteArray::fromStdString(good)));
    ASSERT_FALSE(curveBefore.isEmpty());
    const double filmBefore = filmCurveAt(*job, 0.19);

    const std::string empty = dir.file("empty.tif");
    ASSERT_TRUE(QFile(QString::fromStdString(empty)).open(QIODevice::WriteOnly));
    const std::string otherCamera = dir.file("other-camera.tif");
    ASSERT_TRUE(writeCaptureOneTiff(otherCamera, "Canon", "Canon EOS R5", 900, 600, true));
    const std::string wide = dir.file("wide.tif");
    ASSERT_TRUE(writeCaptureOneTiff(wide, "Canon", model, 600, 338, true));
    const std::string otherShot = dir.file("other-shot.tif");
    ASSERT_TRUE(writeCaptureOneTiff(otherShot, "Canon", model, 900, 600, true));
    const struct {
        const std::string* tif;
        int loaded;  // the check code when it loads
        int greys;   // the check code of its greys, when it loads
    } cases[] = {{&empty, 1, 0}, {&otherCamera, 3, 0}, {&wide, 4, 0}, {&otherShot, 0, 5},
                 {&otherCamera, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.tif);
        ASSERT_EQ(giveTiff(*job, *c.tif), c.loaded);
        if (c.loaded == 0) {
            EXPECT_EQ(job->getLoadedC1TifRawImage().width(), 900) << "its greys are read on it";
            EXPECT_FALSE(job->fitsOnCaptureOneTiffValues());
            std::vector<zv_C1TifGrey> greys = greysOf({0.03, 0.19, 0.59});
            std::swap(greys[0].tiff, greys[2].tiff);
            EXPECT_EQ(job->takeFilmCurveFromC1Tif(greys), c.greys);
        }
        EXPECT_EQ(job->getLoadedC1TifRawImage().width(), 600) << "the good TIFF is held";
        EXPECT_FALSE(job->readsFilmCurveFromC1Tif()) << "as checked as before";
        EXPECT_TRUE(job->fitsOnCaptureOneTiffValues());
        EXPECT_EQ(bytesOf(link), linkBefore);
        EXPECT_EQ(bytesOf(stored), curveBefore);
        EXPECT_DOUBLE_EQ(filmCurveAt(*job, 0.19), filmBefore);
    }

    // A TIFF of the shot given after the refusals replaces the good one as any would.
    const std::string better = dir.file("better.tif");
    ASSERT_TRUE(writeCaptureOneTiff(better, "Canon", model, 750, 500, true));
    ASSERT_EQ(giveTiff(*job, better), 0);
    ASSERT_EQ(job->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
    EXPECT_EQ(job->getLoadedC1TifRawImage().width(), 750);
    EXPECT_TRUE(bytesOf(link).contains(QByteArray::fromStdString(better)));
}

// The TIFF checked against a shot is kept for it: a job of a new session loads it with its
// shot, in the background, and a shot without one gets none.
TEST(zv_JobImages, CheckedCaptureOneTiffLoadsAgainWithItsShot) {
    TempDir dir;
    // The note of the checked TIFF is kept in the engine's temporary folder, beside the grids.
    Config::instance()->init(dir.file("engine"), dir.file("engine"), "about");
    const char* model = "Canon EOS 5D Mark III";
    const std::string shot = dir.file("shot.dng");
    const std::string other = dir.file("other.dng");
    const std::string tif = dir.file("shot.tif");
    ASSERT_TRUE(writeShot(shot, "Canon", model, 600, 400));
    ASSERT_TRUE(writeShot(other, "Canon", model, 600, 400));
    ASSERT_TRUE(writeCaptureOneTiff(tif, "Canon", model, 600, 400, true));
    {
        auto earlier = twoPatchJob(1, QString::fromStdString(dir.file("curves")));
        ASSERT_EQ(loadShot(*earlier, QString::fromStdString(shot)).loadedTrue, 1);
        ASSERT_EQ(giveTiff(*earlier, tif), 0);
        // Kept once its film curve is read from it.
        ASSERT_EQ(earlier->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
    }
    auto fresh = twoPatchJob(1);
    zv_Job& job = *fresh;
    QSignalSpy given(&job, &zv_JobIF::chartC1TifLoaded);
    QSignalSpy codes(&job, &zv_JobIF::chartC1TifReloaded);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("elsewhere"))));
    const std::string namesake = dir.file("elsewhere/shot.dng");
    ASSERT_TRUE(writeShot(namesake, "Canon", model, 600, 400));
    for (const std::string& without : {other, namesake}) {
        ASSERT_EQ(loadShot(job, QString::fromStdString(without)).loadedTrue, 1);
        settle(150);
        EXPECT_TRUE(codes.isEmpty()) << without;
    }
    ASSERT_EQ(loadShot(job, QString::fromStdString(shot)).loadedTrue, 1);
    ASSERT_TRUE(waitForEvent([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes.at(0).at(0).toInt(), 0);
    EXPECT_EQ(job.getLoadedC1TifRawImage().width(), 600);

    // A TIFF gone is reported as a TIFF that does not load.
    codes.clear();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(tif)));
    ASSERT_EQ(loadShot(job, QString::fromStdString(other)).loadedTrue, 1);
    ASSERT_EQ(loadShot(job, QString::fromStdString(shot)).loadedTrue, 1);
    ASSERT_TRUE(waitForEvent([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes.at(0).at(0).toInt(), 1);
    EXPECT_EQ(job.getLoadedC1TifRawImage().sampleType(), 0);
    EXPECT_TRUE(given.isEmpty()) << "a TIFF loaded again is no TIFF the user gave";
}

// The TIFF checked against a shot is kept for the shot's whole path: a namesake in another
// folder checked with a TIFF of its own leaves it alone. The note an earlier version kept under
// the bare file name still serves the very shot it names, and no other.
TEST(zv_JobImages, CheckedTiffBelongsToTheShotsWholePath) {
    TempDir dir;
    Config::instance()->init(dir.file("engine"), dir.file("engine"), "about");
    const char* model = "Canon EOS 5D Mark III";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("b"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("c"))));
    struct Case {
        std::string shot;
        std::string tif;
        int tifWidth; // 0: none comes back with the shot
    };
    const Case checked[] = {{dir.file("shot.dng"), dir.file("shot.tif"), 600},
                            {dir.file("b/shot.dng"), dir.file("b/shot.tif"), 900}};
    const Case earlier[] = {{dir.file("older.dng"), dir.file("older.tif"), 750},
                            {dir.file("c/older.dng"), std::string(), 0}};
    for (const auto* group : {checked, earlier})
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(writeShot(group[k].shot, "Canon", model, 600, 400));
            if (group[k].tifWidth > 0)
                ASSERT_TRUE(writeCaptureOneTiff(group[k].tif, "Canon", model, group[k].tifWidth,
                                                group[k].tifWidth * 2 / 3, true));
        }
    {
        auto job = twoPatchJob(1, QString::fromStdString(dir.file("curves")));
        for (const Case& c : checked) {
            ASSERT_EQ(loadShot(*job, QString::fromStdString(c.shot)).loadedTrue, 1);
            ASSERT_EQ(giveTiff(*job, c.tif), 0);
            // Kept once its film curve is read from it.
            ASSERT_EQ(job->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
        }
    }
    const QString older = QString::fromStdString(earlier[0].shot);
    writeText(zv_Job::formerShotFile(older, QStringLiteral("c1tif")),
              (older + '\n' + QString::fromStdString(earlier[0].tif) + '\n').toUtf8());
    for (const auto* group : {checked, earlier})
        for (int k = 0; k < 2; ++k) {
            const Case& c = group[k];
            SCOPED_TRACE(c.shot);
            auto fresh = twoPatchJob(1);
            QSignalSpy codes(fresh.get(), &zv_JobIF::chartC1TifReloaded);
            ASSERT_EQ(loadShot(*fresh, QString::fromStdString(c.shot)).loadedTrue, 1);
            if (c.tifWidth == 0) {
                settle(150);
                EXPECT_TRUE(codes.isEmpty());
                continue;
            }
            ASSERT_TRUE(waitForEvent([&] { return !codes.isEmpty(); }));
            EXPECT_EQ(codes.at(0).at(0).toInt(), 0);
            EXPECT_EQ(fresh->getLoadedC1TifRawImage().width(), c.tifWidth);
        }
}

// The TIFF checked against a shot belongs to the job that checked it, as its grid does: two jobs
// on one shot keep their own, a new job on the shot gets none of theirs, and a job saved under a
// new name gets a copy of its link while the former name keeps its own. The link an earlier
// version kept for the shot alone is read where the job has none.
TEST(zv_JobImages, TiffLinksBelongToTheirJob) {
    TempDir dir;
    Config::instance()->init(dir.file("engine"), dir.file("engine"), "about");
    const char* model = "Canon EOS 5D Mark III";
    const std::string shotPath = dir.file("shot.dng");
    ASSERT_TRUE(writeShot(shotPath, "Canon", model, 600, 400));
    const QString shot = QString::fromStdString(shotPath);
    const QString curves = QString::fromStdString(dir.file("curves"));
    const auto jobNamed = [&](const char* id) {
        auto job = twoPatchJob(1, curves);
        job->setJobID(QString::fromLatin1(id));
        return job;
    };
    // Each job's TIFF has a width of its own.
    const std::pair<const char*, int> checked[] = {{"First", 600}, {"Second", 900}};
    for (const auto& [id, width] : checked) {
        const std::string tif = dir.file(std::string(id) + ".tif");
        ASSERT_TRUE(writeCaptureOneTiff(tif, "Canon", model, width, width * 2 / 3, true));
        auto job = jobNamed(id);
        ASSERT_EQ(loadShot(*job, shot).loadedTrue, 1);
        ASSERT_EQ(giveTiff(*job, tif), 0);
        ASSERT_EQ(job->takeFilmCurveFromC1Tif(greysOf({0.03, 0.19, 0.59})), 0);
    }
    {
        auto first = jobNamed("First");
        ASSERT_EQ(loadShot(*first, shot).loadedTrue, 1);
        first->copyShotFiles(QStringLiteral("First"), QStringLiteral("Renamed"));
        first->rename(QStringLiteral("Renamed"));
    }
    // The width of the TIFF that comes back with the shot; 0 when none does.
    const auto tiffWidthOf = [&](zv_Job& job, bool expected) {
        QSignalSpy codes(&job, &zv_JobIF::chartC1TifReloaded);
        EXPECT_EQ(loadShot(job, shot).loadedTrue, 1);
        if (!expected) {
            settle(150);
            return codes.isEmpty() ? 0 : -1;
        }
        EXPECT_TRUE(waitForEvent([&] { return !codes.isEmpty(); }));
        EXPECT_EQ(codes.value(0).value(0).toInt(), 0);
        return job.getLoadedC1TifRawImage().width();
    };
    EXPECT_EQ(tiffWidthOf(*jobNamed("Second"), true), 900);
    EXPECT_EQ(tiffWidthOf(*jobNamed("Renamed"), true), 600) << "the new name has a copy";
    EXPECT_EQ(tiffWidthOf(*jobNamed("First"), true), 600) << "the former name keeps its own";
    EXPECT_EQ(tiffWidthOf(*jobNamed("Newcomer"), false), 0) << "no other job's TIFF";

    // The link kept for the shot alone serves a job without one of its own, and no other.
    const std::string former = dir.file("former.tif");
    ASSERT_TRUE(writeCaptureOneTiff(former, "Canon", model, 750, 500, true));
    writeText(zv_Job::shotFile(shot, QString(), QStringLiteral("c1tif")),
              (shot + '\n' + QString::fromStdString(former) + '\n').toUtf8());
    EXPECT_EQ(tiffWidthOf(*jobNamed("Newcomer"), true), 750);
    EXPECT_EQ(tiffWidthOf(*jobNamed("Second"), true), 900);
}

TEST(zv_JobImages, OnlyTheLatestOfTwoQuickLoadsLands) {
    TempDir dir;
    const std::string first = dir.file("first.dng");
    const std::string second = dir.file("second.dng");
    ASSERT_TRUE(writeShot(first, "NIKON CORPORATION", "NIKON D800", 1200, 800));
    ASSERT_TRUE(writeShot(second, "Canon", "Canon EOS 5D Mark III", 600, 400));
    auto job = targetJob("ColorChecker");
    QSignalSpy loaded(job.get(), &zv_JobIF::chartImageLoaded);
    QSignalSpy loading(job.get(), &zv_JobIF::chartImageLoading);
    job->setChartImagePath(QString::fromStdString(first));
    job->setChartImagePath(QString::fromStdString(second));
    ASSERT_TRUE(waitForEvent([&] { return !loaded.isEmpty() && loadsEnded(loading); }));
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_TRUE(loaded.at(0).at(0).toBool());
    EXPECT_EQ(job->getProfileBaseName(), "Canon EOS 5D Mark III");
    EXPECT_EQ(job->getChartImagePath(-1), QString::fromStdString(second));
    int started = 0;
    for (const QList<QVariant>& signal : loading)
        started += signal.at(0).toBool() ? 1 : 0;
    EXPECT_EQ(loading.count(), started * 2);
    EXPECT_EQ(started, 2);
}

// A load asked for while another is being cancelled starts when that one ends; a new load that
// starts at once in the meantime is the latest, and the waiting start must leave it running.
TEST(zv_JobImages, AWaitingStartNeverCancelsTheLatestLoad) {
    TempDir dir;
    const std::string first = dir.file("first.dng");
    const std::string second = dir.file("second.dng");
    const std::string third = dir.file("third.dng");
    ASSERT_TRUE(writeShot(first, "Canon", "Canon EOS 5D Mark III", 1200, 800));
    ASSERT_TRUE(writeShot(second, "Canon", "Canon EOS 5D Mark III", 600, 400));
    // Large enough to be still decoding when the waiting start comes.
    ASSERT_TRUE(writeShot(third, "NIKON CORPORATION", "NIKON D800", 3600, 2400));
    auto job = targetJob("ColorChecker");
    QSignalSpy loaded(job.get(), &zv_JobIF::chartImageLoaded);
    QSignalSpy loading(job.get(), &zv_JobIF::chartImageLoading);
    // The third shot is dropped the moment the cancelled first one has ended, while the second
    // still waits to start.
    bool thirdDropped = false;
    QObject::connect(job.get(), &zv_JobIF::chartImageLoading, job.get(), [&](bool busy) {
        if (!busy && !thirdDropped) {
            thirdDropped = true;
            job->setChartImagePath(QString::fromStdString(third));
        }
    });
    job->setChartImagePath(QString::fromStdString(first));
    job->setChartImagePath(QString::fromStdString(second));
    ASSERT_TRUE(waitForEvent([&] { return !loaded.isEmpty() && loadsEnded(loading); }));
    settle(300);
    ASSERT_TRUE(thirdDropped);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_TRUE(loaded.at(0).at(0).toBool()) << loaded.at(0).at(1).toString().toStdString();
    EXPECT_EQ(job->getChartImagePath(-1), QString::fromStdString(third));
    EXPECT_EQ(job->getProfileBaseName(), "Nikon D800");
}

TEST(zv_JobImages, ImageLandsOnTheTargetItWasDroppedOn) {
    TempDir dir;
    const std::string shot = dir.file("shot.dng");
    ASSERT_TRUE(writeShot(shot, "Canon", "Canon EOS 5D Mark III", 600, 400));
    auto job = targetJob("ColorChecker", QString(), 2);
    QSignalSpy loaded(job.get(), &zv_JobIF::chartImageLoaded);
    job->setChartImagePath(QString::fromStdString(shot));
    job->setCurrentTargetIndex(1);
    ASSERT_TRUE(waitForEvent([&] { return !loaded.isEmpty(); }));
    EXPECT_TRUE(loaded.at(0).at(0).toBool());
    EXPECT_EQ(job->getChartRawImage().width(), 0);
    job->setCurrentTargetIndex(0);
    EXPECT_EQ(job->getChartRawImage().width(), 600);
}

// The report prints each shot's exposure beside its file name: a target without a shot has
// neither.
TEST(zv_JobImages, ExposureRecordsOnlyForShots) {
    TempDir dir;
    const std::string shot = dir.file("shot.dng");
    ASSERT_TRUE(writeShot(shot, "Canon", "Canon EOS 5D Mark III", 600, 400));
    auto job = targetJob("ColorChecker", QString(), 2);
    job->setCurrentTargetIndex(1);
    QSignalSpy loaded(job.get(), &zv_JobIF::chartImageLoaded);
    job->setChartImagePath(QString::fromStdString(shot));
    ASSERT_TRUE(waitForEvent([&] { return !loaded.isEmpty(); }));
    ASSERT_TRUE(loaded.at(0).at(0).toBool());
    const QList<ImageInfo> infos = job->getImageInfos();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos.at(0).isoSpeed, 200);
}

TEST(zv_JobImages, BadShotsAreRefusedWithOneFalse) {
    TempDir dir;
    const std::string dng = dir.file("whole.dng");
    ASSERT_TRUE(writeShot(dng, "Canon", "Canon EOS 5D Mark III", 600, 400));
    QFile whole(QString::fromStdString(dng));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    auto write = [&](const std::string& name, const QByteArray& content) {
        QFile file(QString::fromStdString(dir.file(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return QString::fromStdString(dir.file(name));
    };
    const QString paths[] = {
        write("half.dng", bytes.left(bytes.size() / 2)),
        write("empty.dng", {}),
        write("photo.CR2", QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, 'j')),
        QString::fromStdString(dir.file("missing.dng")),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        auto job = targetJob("ColorChecker");
        const LoadOutcome outcome = loadShot(*job, path);
        EXPECT_EQ(outcome.loadedTrue, 0);
        EXPECT_EQ(outcome.loadedFalse, 1);
        EXPECT_TRUE(job->getProfileName().isEmpty());
    }
}

// Bytes the whole process has read from files so far, as the kernel counts them.
uint64_t bytesReadByProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toULongLong();
    return 0;
}

// A job closed while LibRaw unpacks its 24 MP raw stops the decode where it is: of the raw data
// still to come the decoder reads next to nothing, so the close does not wait for the decode.
TEST(zv_JobImages, ClosingDuringARawDecodeDoesNotWaitForIt) {
    TempDir dir;
    const std::string shot = dir.file("big.dng");
    const int width = 6000, height = 4000;
    ASSERT_TRUE(writeShot(shot, "Canon", "Canon EOS 5D Mark III", width, height));
    const uint64_t rawDataBytes = uint64_t(width) * uint64_t(height) * 2;
    ASSERT_GT(bytesReadByProcess(), 0u) << "the kernel does not count the bytes read";
    auto job = targetJob("ColorChecker");
    QSignalSpy progress(job.get(), &zv_Job::chartImageProgress);
    job->setChartImagePath(QString::fromStdString(shot));
    // The first fraction above 0 comes as LibRaw begins to unpack the raw data.
    ASSERT_TRUE(waitForEvent(
        [&progress] { return !progress.isEmpty() && progress.last().at(0).toDouble() > 0.0; }));
    const uint64_t before = bytesReadByProcess();
    job.reset();
    const uint64_t readWhileClosing = bytesReadByProcess() - before;
    std::printf("closing the job read %.2f MB of the %.0f MB of raw data\n",
                double(readWhileClosing) / 1e6, double(rawDataBytes) / 1e6);
    EXPECT_LT(readWhileClosing, rawDataBytes / 16);
}

TEST(zv_JobImages, JobDeletedDuringALoad) {
    TempDir dir;
    const std::string shot = dir.file("big.dng");
    ASSERT_TRUE(writeShot(shot, "Canon", "Canon EOS 5D Mark III", 6000, 4000));
    for (int delayMs : {0, 30, 200}) {
        auto job = targetJob("ColorChecker");
        job->setChartImagePath(QString::fromStdString(shot));
        job->setC1TifPathAndLoad(QString::fromStdString(shot));
        settle(delayMs);
        const auto start = std::chrono::steady_clock::now();
        job.reset();
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        std::printf("job deleted %d ms into a 24 MP decode: delete took %.1f ms\n", delayMs, ms);
        settle(50);
    }
}

} // namespace
