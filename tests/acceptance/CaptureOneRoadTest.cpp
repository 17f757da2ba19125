// The Capture One road through the program's real window: a job set to Capture One on its
// expert page, a raw photograph of the chart dropped, the film-curve question, the TIFF that
// Capture One exported of the same shot given on "Extract Film Curve" (wrong ones refused with
// their reason), the film curve read from its grey patches and kept, then the grid, START
// PROFILING and an ICC profile for Capture One, its quality screen, report and tile. Beside it,
// the kind chosen on "Save Profile" of a DNG job is the kind made, stored and shown; C1 chosen
// there without a film curve asks for the curve before any profile is made and names the
// profile by the same rule; and PROFILE NAME splits the name after the camera's prefix.
#include "AcceptanceRoad.h"
#include "CaptureOneTiff.h"
#include "CfaDngWriter.h"
#include "TiffWriter.h"

#include "kRYN_ColorCurve.h"

#include <lcms2.h>

#include <QTemporaryDir>

namespace {

const QString kC1Job = QStringLiteral("Capture One 1");
// A job made for DNG camera profiles that makes its Capture One profile on "Save Profile".
const QString kLaterC1Job = QStringLiteral("Capture One later");
// The camera's name as the profile and the film curve take it.
const QString kCamera = QStringLiteral("Testcam T1");
// The start of a Capture One profile's name, however the kind was chosen.
const QString kC1Prefix = QStringLiteral("TestcamT1-");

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

    // The raw photograph of the chart the road drops, written when missing; empty without
    // chart data.
    static QString rawShot() {
        if (shot.patchRgb.empty())
            shot = ItemRoad::upsideDownShot();
        const QString raw = QDir::homePath() + QStringLiteral("/shots/capture-one.dng");
        QDir().mkpath(QFileInfo(raw).absolutePath());
        if (shot.patchRgb.empty() || (!QFileInfo::exists(raw) && !ItemRoad::writeShot(shot, raw)))
            return QString();
        return raw;
    }
    // A new job of the 24-patch chart for DNG camera profiles, or for Capture One, saved under
    // that name: true once the front page shows.
    static bool makeJob(const QString& name, bool captureOne) {
        return openNewJobsExpertPage() &&
               (!captureOne || ui().click(QStringLiteral("outputC1"))) &&
               ui().click(QStringLiteral("expertSave")) && saveJobForProfiling(name);
    }
    // From the grid, NEXT to "Save Profile", the kind chosen there (kept as `screen`), START
    // PROFILING, and OVERWRITE for the job the choice changed.
    static ::testing::AssertionResult startProfilingAs(const QString& kind, const char* screen) {
        if (!ui().click(QStringLiteral("gridNext")) || !ui().shows("profilingExpert"))
            return ::testing::AssertionFailure() << "the expert step is not offered";
        if (!ui().click(kind))
            return ::testing::AssertionFailure() << "no " << kind.toStdString();
        keep(screen);
        if (!ui().click(QStringLiteral("expertSave")))
            return ::testing::AssertionFailure() << "no START PROFILING";
        if (!ui().click(QStringLiteral("alertJobExistsAccept")))
            return ::testing::AssertionFailure() << "saving the changed job is not asked";
        return ::testing::AssertionSuccess();
    }
    // OVERWRITE when the program asks before saving a changed job over its file.
    static void overwriteJobWhenAsked() {
        if (ui().shownNow(QStringLiteral("alertJobExistsAccept")))
            ui().click(QStringLiteral("alertJobExistsAccept"));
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
    // HELP on both screens opens the manual's section on the film curve, set at build time
    // beside the program; nothing goes to the web.
    fileOpens->urls.clear();
    webOpens->urls.clear();
    const QUrl section = QUrl::fromLocalFile(
        QApplication::applicationDirPath() +
        QStringLiteral("/PDF Manuals/EN - Tolvenaris Velmorix - Capture One.pdf"));
    ASSERT_TRUE(QFileInfo::exists(section.toLocalFile()));
    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveHelp")));
    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveMissingOk")));
    EXPECT_TRUE(ui().shows("filmCurveExtraction"));
    EXPECT_EQ(program->title(), "  Extract Film Curve");
    keep("extract-film-curve");
    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveExtractionHelp")));
    ASSERT_TRUE(waitForEvent([] { return fileOpens->urls.size() >= 2; }));
    EXPECT_EQ(fileOpens->urls, QList<QUrl>({section, section}));
    EXPECT_TRUE(webOpens->urls.isEmpty());
    EXPECT_TRUE(ui().shows("filmCurveExtraction"));
    if (ExternalTool::available("pdftotext")) {
        const QString text = QString::fromStdString(ExternalTool::run(
            "pdftotext " + ExternalTool::quote(section.toLocalFile().toStdString()) + " -"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Capture One and the film curve")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Extract Film Curve"))) << text.toStdString();
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

struct RefusedTiff {
    const char* file;
    // What the alert begins with: a TIFF that cannot be read is refused with the loader's reason.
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
        {"cut.tif", "Could not read the Capture One TIFF!\nThe picture cannot be decoded", nullptr},
        {"empty.tif", "Could not read the Capture One TIFF!\nThe file is empty", nullptr},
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
            if (QLatin1String(c.file) == QLatin1String("cut.tif"))
                cut.write("II*\0\x08\0\0\0", 8);
        }
        dropFiles(drop, {path});
        EXPECT_TRUE(waitForEvent([&] {
            return genericAlert().startsWith(QLatin1String(c.reason));
        })) << genericAlert().toStdString();
        keep((QByteArray("refused-") + c.file).constData());
        ASSERT_TRUE(ui().click(QStringLiteral("alertGenericAccept")));
        EXPECT_TRUE(ui().shows("filmCurveExtraction"));
        // Nothing was taken: the bar is empty again.
        QQuickItem* bar = ui().shown(QStringLiteral("filmCurveProgress"));
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(waitForEvent([&] { return bar->property("value").toDouble() == 0.0; }))
            << bar->property("value").toDouble();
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
    EXPECT_EQ(QFileInfo(profilePath).fileName(), kC1Prefix + kC1Job + QStringLiteral(".icc"));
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
    ASSERT_TRUE(startProfilingAs(QStringLiteral("outputDcp"), "save-profile-dcp-chosen"));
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

// A job for DNG camera profiles, its shot on the grid; on "Save Profile" C1 is chosen while no
// film curve is stored for the camera. START PROFILING asks for the curve and makes nothing;
// once the curve is read from the TIFF, the profile is named as one made for Capture One from
// the start, and the success says what it is and where Capture One finds it.
TEST_F(CaptureOneRoad, CaptureOneWithoutCurveAsksForIt) {
    const QString raw = rawShot();
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    QFile::remove(filmCurvePath());
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(makeJob(kLaterC1Job, false));
    ASSERT_TRUE(dropOnJob(kLaterC1Job, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->key("profileNameTag"), "DCP");
    ASSERT_TRUE(startProfilingAs(QStringLiteral("outputC1"), "save-profile-c1-chosen"));
    // The film-curve question, not a run's answer.
    ASSERT_TRUE(waitForEvent([] {
        return ui().shows("filmCurveMissing") || !program->key("alertInformationTitle").isEmpty() ||
               !program->key("alertCriticalTitle").isEmpty();
    }));
    ASSERT_TRUE(ui().shows("filmCurveMissing")) << program->key("alertInformationMessage").toStdString();
    EXPECT_EQ(program->title(), "  Film Curve Missing");
    EXPECT_FALSE(ui().shows("profilingProgress"));
    zv_Job* job = program->job();
    const QString made =
        job->getProfileFolder() + kC1Prefix + kLaterC1Job + QStringLiteral(".icc");
    EXPECT_FALSE(QFileInfo::exists(made)) << "made on the default film curve";
    EXPECT_TRUE(program->key("alertInformationTitle").isEmpty());
    keep("save-profile-c1-film-curve-missing");

    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveMissingOk")));
    tiffFolder = QDir::homePath() + QStringLiteral("/capture-one");
    QDir().mkpath(tiffFolder);
    const QString tif = tiffFolder + QStringLiteral("/capture-one-later.tif");
    ASSERT_TRUE(writeTiff(tif.toStdString(), captureOneTiff(shot)));
    dropFiles(ui().shown(QStringLiteral("filmCurveDrop")), {tif});
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }))
        << MessageLog::text().toStdString();
    ASSERT_TRUE(waitForEvent([] { return QFileInfo::exists(filmCurvePath()); }));
    EXPECT_EQ(program->key("profileNameTag"), "C1");
    EXPECT_EQ(program->key("profileNamePrefix"), kC1Prefix);
    EXPECT_EQ(program->key("profileName"), kLaterC1Job);
    keep("save-profile-c1-place-the-grid");

    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    if (ui().shows("profilingExpert")) {
        ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    }
    overwriteJobWhenAsked();
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingProgress"); }));
    ASSERT_TRUE(profilingSucceeds());
    keep("save-profile-c1-success");
    EXPECT_TRUE(QFileInfo::exists(made)) << made.toStdString();
    const QString message = program->key("alertInformationMessage");
    EXPECT_TRUE(message.startsWith(QStringLiteral("Enjoy your ICC Profile for Capture One")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Profile: ") + QFileInfo(made).fileName()))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Folder: ") +
                                 QDir::toNativeSeparators(QFileInfo(made).absolutePath())))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Capture One finds it in this folder")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Adobe"))) << message.toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    // The roads after this one find the jobs they found before it.
    QFile::remove(jobPath(kLaterC1Job));
}

// On the grid screen the fixed part of PROFILE NAME is the camera's prefix with its one
// separator, the field the job's part; a name typed there follows that one separator. The
// camera's name has two blanks, so that the prefix of a Capture One name (blanks removed, "-"
// added) is shorter than the camera's name.
TEST_F(CaptureOneRoad, ProfileNamePrefixIsExact) {
    if (shot.patchRgb.empty())
        shot = ItemRoad::upsideDownShot();
    if (shot.patchRgb.empty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const QString camera = QStringLiteral("Testcam T2 Mark II");
    const QString raw = QDir::homePath() + QStringLiteral("/shots/testcam-t2.dng");
    QDir().mkpath(QFileInfo(raw).absolutePath());
    CfaDngSettings dng = ChartShot::dngSettings(shot);
    dng.make = "Testcam";
    dng.model = dng.uniqueCameraModel = camera.toStdString();
    ASSERT_TRUE(CfaDngWriter::write(raw.toStdString(), dng));
    // The camera's film curve is stored: a Capture One job goes straight to the grid.
    kRYN_ColorCurve curve;
    curve.setCurveType(QStringLiteral("n"));
    curve.setTableParameters(0.0, 1.0, 0.0, 1.0, 0);
    for (const double linear : {0.0, 0.05, 0.2, 0.5, 1.0})
        curve.setPoint(filmValue(linear), linear, 0);
    QDir().mkpath(zv_Application::getFilmCurvesPath());
    ASSERT_TRUE(curve.save(zv_Application::getFilmCurvesPath() +
                           QStringLiteral("/TestcamT2MarkII.xml")));

    const struct {
        const char* job;
        bool captureOne;
        QString prefix;
        const char* tag;
    } cases[] = {{"Census DCP", false, camera + QLatin1Char(' '), "DCP"},
                 {"Census C1", true, QStringLiteral("TestcamT2MarkII-"), "C1"}};
    ASSERT_TRUE(startProgram());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        const QString jobName = QLatin1String(c.job);
        ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));
        ASSERT_TRUE(makeJob(jobName, c.captureOne));
        ASSERT_TRUE(dropOnJob(jobName, {raw}));
        ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
        EXPECT_EQ(program->key("profileNameTag"), c.tag);
        QQuickItem* prefix = ui().shown(QStringLiteral("profileNamePrefix"));
        QQuickItem* field = ui().shown(QStringLiteral("profileNameField"));
        ASSERT_TRUE(prefix && field);
        EXPECT_EQ(prefix->property("text").toString(), c.prefix);
        EXPECT_EQ(field->property("text").toString(), jobName);
        keep((QByteArray("profile-name-") + c.tag).constData());

        ASSERT_TRUE(ui().click(QStringLiteral("profileNameField")));
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : QStringLiteral("CensusA"))
            QTest::keyClick(window(), ch.toLatin1());
        ScreenDriver::settle();
        EXPECT_EQ(field->property("text").toString(), "CensusA");
        EXPECT_EQ(prefix->property("text").toString(), c.prefix);
        EXPECT_EQ(program->job()->getProfileName(), c.prefix + QStringLiteral("CensusA"));
        keep((QByteArray("profile-name-typed-") + c.tag).constData());
        ASSERT_TRUE(ui().click(QStringLiteral("gridBack")));
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    for (const auto& c : cases)
        QFile::remove(jobPath(QLatin1String(c.job)));
}

} // namespace
