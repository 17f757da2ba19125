// The Capture One road through the program's real window: a job set to Capture One on its
// expert page, a raw photograph of the chart dropped, the film-curve question, the TIFF that
// Capture One exported of the same shot given on "Extract Film Curve" (wrong ones refused with
// their reason), the film curve read from its grey patches and kept, then the grid, START
// PROFILING and an ICC profile for Capture One, its quality screen, report and tile. Beside it,
// the kind chosen on "Save Profile" of a DNG job is the kind made, stored and shown.
#include "AcceptanceRoad.h"
#include "CaptureOneTiff.h"

#include "kRYN_ColorCurve.h"

#include <lcms2.h>

#include <QTemporaryDir>

namespace {

const QString kC1Job = QStringLiteral("Capture One 1");
// The camera's name as the profile and the film curve take it.
const QString kCamera = QStringLiteral("Testcam T1");

// The tone curve Capture One put into the TIFF: film value of a linear value.
double filmValue(double linear) {
    return std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 2.2);
}

// The TIFF Capture One exports of the shot, through that tone curve.
TiffLayout captureOneTiff(const ChartShotSettings& shot) {
    return CaptureOneTiff::layout(shot, filmValue, "Testcam", "Testcam T1");
}

class CaptureOneRoad : public WindowRoad {
protected:
    static QString filmCurvePath() {
        return zv_Application::getFilmCurvesPath() + QLatin1Char('/') +
               QString(kCamera).remove(QLatin1Char(' ')) + QStringLiteral(".xml");
    }
    // The alert of the film-curve screen once it shows; empty when none does.
    static QString genericAlert() {
        QQuickItem* message = ui().shown(QStringLiteral("alertGenericMessage"));
        return message ? message->property("text").toString() : QString();
    }
    static bool readsAsIcc(const QString& path, cmsProfileClassSignature* deviceClass) {
        cmsHPROFILE profile = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
        if (!profile)
            return false;
        *deviceClass = cmsGetDeviceClass(profile);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM toLab = cmsCreateTransform(profile, TYPE_RGB_16, lab, TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsCIELab white{};
        if (toLab) {
            const uint16_t rgb[3] = {65535, 65535, 65535};
            cmsDoTransform(toLab, rgb, &white, 1);
            cmsDeleteTransform(toLab);
        }
        cmsCloseProfile(lab);
        cmsCloseProfile(profile);
        return toLab != nullptr && white.L > 50.0;
    }

    static inline ChartShotSettings shot;
    static inline QString tiffFolder;
    static inline QString profilePath;
};

TEST_F(CaptureOneRoad, Step1_JobIsMadeForCaptureOne) {
    shot = ItemRoad::upsideDownShot();
    if (shot.patchRgb.empty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openNewJobsExpertPage());
    ASSERT_TRUE(ui().click(QStringLiteral("outputC1")));
    EXPECT_TRUE(program->facade->currentJob.value("isC1InsteadOfDCP").toBool());
    keep("c1-expert");
    // NEXT on the expert page goes on to saving the job.
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    EXPECT_FALSE(ui().shows("jobExpertPage"));
    ASSERT_TRUE(saveJobForProfiling(kC1Job));
    EXPECT_TRUE(readAll(jobPath(kC1Job)).contains("<Job_IsC1InsteadOfDCP>true<"))
        << readAll(jobPath(kC1Job)).toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(1);
}

TEST_F(CaptureOneRoad, Step2_MissingFilmCurveLeadsToItsExtraction) {
    AFTER_STEP(1);
    ASSERT_FALSE(QFileInfo::exists(filmCurvePath()));
    const QString raw = QDir::homePath() + QStringLiteral("/shots/capture-one.dng");
    QDir().mkpath(QFileInfo(raw).absolutePath());
    ASSERT_TRUE(ItemRoad::writeShot(shot, raw));
    ASSERT_TRUE(dropOnJob(kC1Job, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("filmCurveMissing"); }));
    EXPECT_EQ(program->title(), "  Film Curve Missing");
    keep("film-curve-missing");
    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveMissingOk")));
    EXPECT_TRUE(ui().shows("filmCurveExtraction"));
    EXPECT_EQ(program->title(), "  Extract Film Curve");
    keep("extract-film-curve");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

struct RefusedTiff {
    const char* file;
    const char* reason;
    void (*change)(TiffLayout&);
};

// A TIFF that is not Capture One's export of this shot is refused with its reason and changes
// nothing: no film curve is kept and the screen stays.
TEST_F(CaptureOneRoad, Step3_WrongTiffsAreRefused) {
    AFTER_STEP(2);
    tiffFolder = QDir::homePath() + QStringLiteral("/capture-one");
    QDir().mkpath(tiffFolder);
    const RefusedTiff cases[] = {
        {"cut.tif", "Could not read the Capture One TIFF!", nullptr},
        {"plain.tif", "File is not a Capture One TIFF!",
         [](TiffLayout& t) { t.transferFunction = false; }},
        {"other-camera.tif", "File is from wrong camera!",
         [](TiffLayout& t) {
             t.make = "Othercam";
             t.model = "Othercam O2";
         }},
        {"cropped.tif", "File has wrong aspect ratio!", [](TiffLayout& t) { t.height -= 160; }}};
    QQuickItem* drop = ui().shown(QStringLiteral("filmCurveDrop"));
    ASSERT_NE(drop, nullptr);
    for (const RefusedTiff& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = tiffFolder + QLatin1Char('/') + QLatin1String(c.file);
        if (c.change) {
            TiffLayout tiff = captureOneTiff(shot);
            c.change(tiff);
            ASSERT_TRUE(writeTiff(path.toStdString(), tiff));
        } else {
            QFile cut(path);
            ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
            cut.write("II*\0\x08\0\0\0", 8);
        }
        dropFiles(drop, {path});
        EXPECT_EQ(genericAlert(), QLatin1String(c.reason));
        keep((QByteArray("refused-") + c.file).constData());
        ASSERT_TRUE(ui().click(QStringLiteral("alertGenericAccept")));
        EXPECT_TRUE(ui().shows("filmCurveExtraction"));
        EXPECT_FALSE(QFileInfo::exists(filmCurvePath()));
        EXPECT_EQ(program->job()->getLoadedC1TifRawImage().sampleType(), 0);
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(3);
}

TEST_F(CaptureOneRoad, Step4_FilmCurveIsReadFromTheTiff) {
    AFTER_STEP(2);
    const QString path = tiffFolder + QStringLiteral("/capture-one.tif");
    QDir().mkpath(tiffFolder);
    ASSERT_TRUE(writeTiff(path.toStdString(), captureOneTiff(shot)));
    dropFiles(ui().shown(QStringLiteral("filmCurveDrop")), {path});
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }))
        << MessageLog::text().toStdString();
    EXPECT_EQ(program->title(), "  Place the Grid");
    EXPECT_EQ(program->key("profileNameTag"), "C1");
    ASSERT_TRUE(waitForEvent([] { return QFileInfo::exists(filmCurvePath()); }))
        << MessageLog::text().toStdString();
    // The curve kept maps the TIFF's values of the grey patches onto the photograph's.
    const QMap<double, double> points = kRYN_ColorCurve(filmCurvePath()).points(0);
    ASSERT_GE(points.size(), 8) << "the six grey patches and both ends";
    for (auto it = points.begin(); it != points.end(); ++it)
        EXPECT_NEAR(it.key(), filmValue(it.value()), 0.02)
            << "film " << it.key() << " for linear " << it.value();
    keep("c1-place-the-grid");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(4);
}

TEST_F(CaptureOneRoad, Step5_ProfileForCaptureOneIsMade) {
    AFTER_STEP(4);
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    if (ui().shows("profilingExpert")) {
        keep("c1-save-profile");
        ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    }
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingProgress"); }));
    ASSERT_TRUE(profilingSucceeds());
    keep("c1-success");
    zv_Job* job = program->job();
    profilePath = job->getProfileFolder() + job->getProfileName() + QStringLiteral(".icc");
    ASSERT_TRUE(QFileInfo::exists(profilePath)) << profilePath.toStdString();
    EXPECT_FALSE(QFileInfo::exists(job->getProfileFolder() + job->getProfileName() +
                                   QStringLiteral(".dcp")));
    cmsProfileClassSignature deviceClass{};
    EXPECT_TRUE(readsAsIcc(profilePath, &deviceClass));
    EXPECT_EQ(deviceClass, cmsSigInputClass);
    if (ExternalTool::available("iccdump")) {
        const std::string dump =
            ExternalTool::run("iccdump " + ExternalTool::quote(profilePath.toStdString()) + " 2>&1");
        EXPECT_NE(dump.find("Input"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("rror"), std::string::npos) << dump;
    }

    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Quality Control");
    CppImageWidget* item = program->chartImage();
    EXPECT_TRUE(waitForEvent([&] { return !item->deltaEStatistics().isEmpty(); }));
    keep("c1-quality-control");
    ASSERT_TRUE(item->writeReportTo(QDir::homePath() + QStringLiteral("/c1-report.pdf")));
    if (ExternalTool::available("pdftotext")) {
        const std::string text = ExternalTool::run(
            "pdftotext -layout " +
            ExternalTool::quote((QDir::homePath() + QStringLiteral("/c1-report.pdf")).toStdString()) +
            " -");
        EXPECT_NE(text.find("ICC for Capture One"), std::string::npos) << text;
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(5);
}

TEST_F(CaptureOneRoad, Step6_TileTellsTheKindAfterARestart) {
    AFTER_STEP(5);
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    ASSERT_TRUE(startProgram());
    QQuickItem* name = ui().shown(QStringLiteral("jobName_") + kC1Job);
    ASSERT_NE(name, nullptr);
    QQuickItem* tile = name->parentItem()->parentItem();
    EXPECT_EQ(tile->property("profileType").toString(), "ICC for Capture One");
    keep("c1-restart-front-page");
    passed(6);
}

// The other kind chosen on "Save Profile" is the kind made, kept in the job and shown on its
// tile, also after a restart: here a DNG camera profile from the Capture One job.
TEST_F(CaptureOneRoad, Step7_KindChosenOnSaveProfileIsMade) {
    AFTER_STEP(6);
    // The film curve is kept now: the shot goes straight to the grid.
    ASSERT_TRUE(dropOnJob(kC1Job, {QDir::homePath() + QStringLiteral("/shots/capture-one.dng")}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_FALSE(ui().shows("filmCurveMissing"));
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(ui().shows("profilingExpert")) << "the expert step is not offered";
    ASSERT_TRUE(ui().click(QStringLiteral("outputDcp")));
    keep("save-profile-dcp-chosen");
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    // The job changed: saving it over its file is asked first.
    ASSERT_TRUE(ui().click(QStringLiteral("alertJobExistsAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingProgress"); }));
    ASSERT_TRUE(profilingSucceeds());
    zv_Job* job = program->job();
    const QString dcp = job->getProfileFolder() + job->getProfileName() + QStringLiteral(".dcp");
    EXPECT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    EXPECT_EQ(dcpWarnings(dcp), "");
    EXPECT_TRUE(readAll(jobPath(kC1Job)).contains("<Job_IsC1InsteadOfDCP>false<"));
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    const auto tileType = [] {
        QQuickItem* name = ui().shown(QStringLiteral("jobName_") + kC1Job);
        return name ? name->parentItem()->parentItem()->property("profileType").toString()
                    : QString();
    };
    EXPECT_TRUE(waitForEvent([&] { return tileType() == QLatin1String("DNG"); })) << tileType().toStdString();
    ASSERT_TRUE(startProgram());
    EXPECT_EQ(tileType(), "DNG");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

} // namespace
