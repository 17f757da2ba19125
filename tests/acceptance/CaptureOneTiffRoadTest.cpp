// The Capture One TIFF of a shot given through the program's real window in any Capture One
// job: from the grid of a later job, whose camera's film curve is stored, the TIFF replaces the
// curve and the profile is fitted on its values; a TIFF of another shot is refused with its
// reason and changes nothing; and in a job of two targets each target takes its own shot's TIFF.
// Each road has a camera of its own, so that the curve one stores is not another's.
#include "AcceptanceRoad.h"
#include "CaptureOneTiff.h"
#include "CfaDngWriter.h"
#include "EmbeddedMeasurements.h"
#include "TiffWriter.h"

#include "kRYN_ColorCurve.h"

namespace {

// The tone curve Capture One put into the TIFF: film value of a linear value.
double filmValue(double linear) {
    return std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 2.2);
}

class CaptureOneTiffRoad : public WindowRoad {
protected:
    // The camera of the road: model "Testcam <model>".
    static QString cameraModel(const char* model) {
        return QStringLiteral("Testcam ") + QLatin1String(model);
    }
    static QString filmCurvePath(const char* model) {
        return zv_Application::getFilmCurvesPath() + QLatin1Char('/') +
               cameraModel(model).remove(QLatin1Char(' ')) + QStringLiteral(".xml");
    }
    static QByteArray storedCurve(const char* model) { return readAll(filmCurvePath(model)); }
    // A curve an earlier job stored for the camera, cruder than the TIFF's: gamma 1.8 between
    // three points.
    static bool storeEarlierCurve(const char* model) {
        kRYN_ColorCurve curve;
        curve.setCurveType(QStringLiteral("n"));
        curve.setTableParameters(0.0, 1.0, 0.0, 1.0, 0);
        for (const double linear : {0.0, 0.2, 1.0})
            curve.setPoint(std::pow(linear, 1.0 / 1.8), linear, 0);
        return curve.save(filmCurvePath(model));
    }
    // Whether the stored curve is the TIFF's: its points lie on the TIFF's tone curve.
    static bool curveIsTheTiffs(const char* model) {
        const QMap<double, double> points = kRYN_ColorCurve(filmCurvePath(model)).points(0);
        if (points.size() < 8)
            return false;
        for (auto it = points.begin(); it != points.end(); ++it)
            if (std::abs(it.key() - filmValue(it.value())) > 0.02)
                return false;
        return true;
    }
    // The shot of the chart as the road's camera takes it: upside down unless `turned` is false.
    static ChartShotSettings chartShot(bool upsideDown = true, double exposure = 1.0) {
        ChartShotSettings shot = ItemRoad::upsideDownShot();
        if (!upsideDown)
            shot.rotation = 0;
        shot.exposure = exposure;
        return shot;
    }
    // A dark, noisy shot: on it the film curve of a patch's mean is not the mean of the curve
    // over its pixels, which Capture One gives the profile.
    static ChartShotSettings darkNoisyShot() {
        ChartShotSettings shot = chartShot(true, 0.15);
        shot.noise = 0.002;
        return shot;
    }
    // The raw file of the shot at ~/shots/<name>.dng; empty without chart data.
    static QString writeRaw(const ChartShotSettings& shot, const char* model, const char* name) {
        const QString path = QDir::homePath() + QStringLiteral("/shots/") + QLatin1String(name) +
                             QStringLiteral(".dng");
        QDir().mkpath(QFileInfo(path).absolutePath());
        CfaDngSettings dng = ChartShot::dngSettings(shot);
        dng.make = "Testcam";
        const std::string camera = cameraModel(model).toStdString();
        dng.model = dng.uniqueCameraModel = camera;
        return !shot.patchRgb.empty() && CfaDngWriter::write(path.toStdString(), dng) ? path
                                                                                      : QString();
    }
    // The TIFF Capture One exports of the shot, at ~/capture-one/<name>.tif.
    static QString writeC1Tiff(const ChartShotSettings& shot, const char* model,
                               const char* name) {
        const QString path = QDir::homePath() + QStringLiteral("/capture-one/") +
                             QLatin1String(name) + QStringLiteral(".tif");
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray camera = cameraModel(model).toLatin1();
        return writeTiff(path.toStdString(),
                         CaptureOneTiff::layout(shot, filmValue, "Testcam", camera.constData()))
                   ? path
                   : QString();
    }
    // A new job of `targets` instances of the 24-patch chart making Capture One profiles, saved
    // under `name`: true once the front page shows.
    static bool newCaptureOneJob(const QString& name, int targets) {
        return newJob(name, targets, true);
    }
    // The same for DNG camera profiles, or for Capture One, as chosen on the job's expert page.
    static bool newJob(const QString& name, int targets, bool captureOne) {
        const QString chart = QString::fromLatin1(kShippedCharts[0][0]);
        if (!ui().click(QStringLiteral("newJob")) ||
            !ui().click(QStringLiteral("selectTarget_") + chart))
            return false;
        for (int more = 1; more < targets; ++more)
            if (!ui().click(QStringLiteral("addTarget_") + chart) ||
                !ui().click(QStringLiteral("multiTargetAlertAccept")))
                return false;
        return ui().click(QStringLiteral("selectTargetsNext")) &&
               ui().click(QStringLiteral("furtherExpert")) &&
               ui().shown(QStringLiteral("jobExpertPage")) != nullptr &&
               ui().click(captureOne ? QStringLiteral("outputC1") : QStringLiteral("outputDcp")) &&
               ui().click(QStringLiteral("expertSave")) && saveJobForProfiling(name);
    }
    // The alert of the film-curve screen shown now; empty when none is.
    static QString genericAlert() {
        QQuickItem* message = ui().shownNow(QStringLiteral("alertGenericMessage"));
        return message ? message->property("text").toString() : QString();
    }
    // The TIFF dropped on "Extract Film Curve".
    static bool giveTiff(const QString& tif) {
        QQuickItem* drop = ui().shown(QStringLiteral("filmCurveDrop"));
        if (!drop)
            return false;
        dropFiles(drop, {tif});
        return true;
    }
    // "Extract Film Curve" opened from the grid.
    static bool openExtractionFromGrid() {
        return ui().click(QStringLiteral("gridExtractFilmCurve")) &&
               waitForEvent([] { return ui().shows("filmCurveExtraction"); }) &&
               program->title() == QLatin1String("  Extract Film Curve");
    }
    // From the grid, through "Save Profile" and the question of saving the job where they come,
    // to the run's answer and its quality screen.
    static ::testing::AssertionResult profileFromTheGrid() {
        // The questions first: the screen they ask over stays shown under them.
        for (int press = 0; press < 6 && !ui().shows("profilingProgress"); ++press) {
            if (ui().shownNow(QStringLiteral("alertJobExistsAccept")))
                ui().click(QStringLiteral("alertJobExistsAccept"));
            else if (ui().shows("profileExistsAlert"))
                ui().click(QStringLiteral("profileExistsAlertAccept"));
            else if (ui().shows("profilingExpert"))
                ui().click(QStringLiteral("expertSave"));
            else
                ui().click(QStringLiteral("gridNext"));
        }
        if (!waitForEvent([] { return ui().shows("profilingProgress"); }))
            return ::testing::AssertionFailure() << "profiling did not start";
        if (::testing::AssertionResult done = profilingSucceeds(); !done)
            return done;
        if (!ui().click(QStringLiteral("progressAlertInformationAccept")) ||
            !waitForEvent([] { return program->title() == QLatin1String("  Quality Control"); }))
            return ::testing::AssertionFailure() << "no quality screen";
        CppImageWidget* item = program->chartImage();
        if (!waitForEvent([&] { return !item->deltaEStatistics().isEmpty(); }))
            return ::testing::AssertionFailure() << "no figures";
        return ::testing::AssertionSuccess();
    }
    static QString figures() { return program->chartImage()->deltaEStatistics(); }
    // The program started, a new Capture One job of one target, and its raw dropped: true once
    // the grid shows the loaded shot (the camera's curve stored before).
    static bool captureOneJobOnTheGrid(const QString& job, const QString& raw) {
        return startProgram() && newCaptureOneJob(job, 1) && dropOnJob(job, {raw}) &&
               waitForEvent([] { return ui().shows("profilingPage"); }) &&
               waitForEvent([] { return program->key("imageProgress").toInt() == 100; });
    }
    // The program started, a new Capture One job of one target, its raw dropped for a camera
    // without a film curve, and `tif` given on the question: true once the grid shows.
    static bool tiffGivenOnTheQuestion(const QString& job, const QString& raw,
                                       const QString& tif) {
        return startProgram() && newCaptureOneJob(job, 1) && dropOnJob(job, {raw}) &&
               waitForEvent([] { return ui().shows("filmCurveMissing"); }) &&
               ui().click(QStringLiteral("filmCurveMissingOk")) && giveTiff(tif) &&
               waitForEvent([] { return ui().shows("profilingPage"); });
    }
    // The file of the profile the job makes.
    static QString profilePath() {
        const zv_Job* job = program->job();
        return job->getProfileFolder() + job->getProfileName() + QLatin1Char('.') +
               job->getProfileExtension();
    }
    // The job's link to the Capture One TIFF checked for its shot.
    static QByteArray tiffLink() {
        const zv_Job* job = program->job();
        return readAll(zv_Job::shotFile(job->getChartImagePath(0), job->getJobID(),
                                        QStringLiteral("c1tif")));
    }
    // The mean of the quality line "10%/mean/90% ΔE: a / mean / b".
    static double meanOfFigures() {
        const QStringList parts = figures().section(QLatin1Char(':'), 1).split(QLatin1Char('/'));
        return parts.size() >= 2 ? parts.at(1).trimmed().toDouble() : -1.0;
    }
};

// A later job of a camera whose curve is stored goes from its raw straight to the grid; the
// TIFF given there from "Extract Film Curve" replaces the camera's curve, and the profile and
// its figures are then on the TIFF's values.
TEST_F(CaptureOneTiffRoad, CaptureOneTiffGivenForALaterJob) {
    const char* model = "T5";
    const QString job = QStringLiteral("C1 Tiff later");
    const ChartShotSettings shot = chartShot();
    const QString raw = writeRaw(shot, model, "c1-tiff-later");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const QString tif = writeC1Tiff(shot, model, "c1-tiff-later");
    ASSERT_FALSE(tif.isEmpty());
    ASSERT_TRUE(storeEarlierCurve(model));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newCaptureOneJob(job, 1));
    ASSERT_TRUE(dropOnJob(job, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_FALSE(ui().shows("filmCurveMissing"));
    EXPECT_FALSE(program->job()->fitsOnCaptureOneTiffValues());
    keep("c1-tiff-later-grid");

    ASSERT_TRUE(openExtractionFromGrid());
    keep("c1-tiff-later-extract");
    // BACK returns to the grid with the shot.
    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveBack")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Place the Grid");
    EXPECT_EQ(program->chartImage()->shot(), raw);
    ASSERT_TRUE(openExtractionFromGrid());
    ASSERT_TRUE(giveTiff(tif));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }))
        << genericAlert().toStdString() << MessageLog::text().toStdString();
    EXPECT_EQ(program->title(), "  Place the Grid");
    EXPECT_TRUE(curveIsTheTiffs(model)) << storedCurve(model).toStdString();
    EXPECT_TRUE(program->job()->fitsOnCaptureOneTiffValues());
    EXPECT_EQ(program->key("profileNameTag"), "C1");
    keep("c1-tiff-later-taken");

    ASSERT_TRUE(profileFromTheGrid());
    EXPECT_TRUE(figures().contains(QStringLiteral("on the Capture One TIFF's values")))
        << figures().toStdString();
    keep("c1-tiff-later-quality");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(job));
    QFile::remove(filmCurvePath(model));
}

struct RefusedTiff {
    const char* name;
    // What the alert begins with, and what else it says.
    const char* reason;
    const char* says;
};

// A TIFF of the same camera, size and tone curve but of another shot is refused with its
// reason: the stored curve stays, no TIFF is held, the screen stays; a TIFF that cannot be read
// is told of as a Capture One TIFF. BACK returns to the grid.
TEST_F(CaptureOneTiffRoad, CaptureOneTiffOfAnotherShotIsRefused) {
    const char* model = "T3";
    const QString job = QStringLiteral("C1 Tiff refused");
    const QString raw = writeRaw(chartShot(), model, "c1-tiff-refused");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    // The chart upright, not upside down: every patch of the grid meets another one.
    const QString other = writeC1Tiff(chartShot(false), model, "c1-tiff-other-shot");
    ASSERT_FALSE(other.isEmpty());
    const QString empty = QDir::homePath() + QStringLiteral("/capture-one/c1-tiff-empty.tif");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    ASSERT_TRUE(storeEarlierCurve(model));
    const QByteArray stored = storedCurve(model);
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newCaptureOneJob(job, 1));
    ASSERT_TRUE(dropOnJob(job, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_TRUE(openExtractionFromGrid());

    const RefusedTiff cases[] = {
        {"another shot", "File is not the TIFF of this shot: its grey patches do not brighten",
         ""},
        {"empty", "Could not read the Capture One TIFF!\nThe file is empty",
         "Export it again from Capture One."}};
    for (const RefusedTiff& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(giveTiff(QLatin1String(c.name) == QLatin1String("empty") ? empty : other));
        ASSERT_TRUE(waitForEvent([&] { return !genericAlert().isEmpty(); }))
            << MessageLog::text().toStdString();
        EXPECT_TRUE(genericAlert().startsWith(QLatin1String(c.reason)))
            << genericAlert().toStdString();
        EXPECT_TRUE(genericAlert().contains(QLatin1String(c.says))) << genericAlert().toStdString();
        EXPECT_FALSE(genericAlert().contains(QLatin1String("memory card")));
        QByteArray screen = QByteArray("c1-tiff-refused-") + c.name;
        keep(screen.replace(' ', '-').constData());
        ASSERT_TRUE(ui().click(QStringLiteral("alertGenericAccept")));
        EXPECT_TRUE(ui().shows("filmCurveExtraction"));
        QQuickItem* bar = ui().shown(QStringLiteral("filmCurveProgress"));
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(waitForEvent([&] { return bar->property("value").toDouble() == 0.0; }));
        EXPECT_EQ(storedCurve(model), stored);
        EXPECT_EQ(program->job()->getLoadedC1TifRawImage().sampleType(), 0);
    }
    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveBack")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->chartImage()->shot(), raw);
    EXPECT_FALSE(program->job()->fitsOnCaptureOneTiffValues());
    EXPECT_EQ(storedCurve(model), stored);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    QFile::remove(jobPath(job));
    QFile::remove(filmCurvePath(model));
}

// A job of two targets, no curve stored for the camera: the first shot asks for its TIFF,
// which is taken for that shot; the second shot then goes to the grid, where its own TIFF is
// given for the second target. The profile is fitted on both TIFFs' values.
TEST_F(CaptureOneTiffRoad, CaptureOneTiffForEachTargetOfItsShot) {
    const char* model = "T4";
    const QString job = QStringLiteral("C1 Tiff two");
    const ChartShotSettings first = chartShot();
    const ChartShotSettings second = chartShot(true, 0.8);
    const QString raws[] = {writeRaw(first, model, "c1-tiff-two-1"),
                            writeRaw(second, model, "c1-tiff-two-2")};
    if (raws[0].isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const QString tifs[] = {writeC1Tiff(first, model, "c1-tiff-two-1"),
                            writeC1Tiff(second, model, "c1-tiff-two-2")};
    ASSERT_FALSE(tifs[0].isEmpty() || tifs[1].isEmpty() || raws[1].isEmpty());
    QFile::remove(filmCurvePath(model));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newCaptureOneJob(job, 2));

    ASSERT_TRUE(dropOnJob(job, {raws[0]}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("filmCurveMissing"); }));
    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveMissingOk")));
    ASSERT_TRUE(giveTiff(tifs[0]));
    // Taken for the first shot: the second is awaited on the job.
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }))
        << genericAlert().toStdString() << MessageLog::text().toStdString();
    EXPECT_TRUE(genericAlert().isEmpty()) << genericAlert().toStdString();
    EXPECT_TRUE(curveIsTheTiffs(model)) << storedCurve(model).toStdString();
    EXPECT_EQ(program->job()->getCurrentTargetIndex(), 1);
    keep("c1-tiff-two-second-awaited");

    ASSERT_TRUE(dropOnJob(job, {raws[1]}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_TRUE(waitForEvent([] { return chosenTarget() == 0; })) << chosenTarget();
    EXPECT_FALSE(program->job()->fitsOnCaptureOneTiffValues()) << "the second TIFF is missing";
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(waitForEvent([] { return chosenTarget() == 1; })) << chosenTarget();
    EXPECT_EQ(program->chartImage()->shot(), raws[1]);
    ASSERT_TRUE(openExtractionFromGrid());
    ASSERT_TRUE(giveTiff(tifs[1]));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }))
        << genericAlert().toStdString() << MessageLog::text().toStdString();
    EXPECT_EQ(chosenTarget(), 1);
    EXPECT_TRUE(curveIsTheTiffs(model)) << storedCurve(model).toStdString();
    EXPECT_TRUE(program->job()->fitsOnCaptureOneTiffValues());
    keep("c1-tiff-two-second-taken");

    ASSERT_TRUE(profileFromTheGrid());
    EXPECT_TRUE(figures().contains(QStringLiteral("on the Capture One TIFF's values")))
        << figures().toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(job));
    QFile::remove(filmCurvePath(model));
}

// A Capture One TIFF dropped on the grid of a Capture One job is taken as the TIFF of the shot
// shown, as EXTRACT FILM CURVE takes it: one of another shot is refused with the same alert and
// changes nothing, the shot's own replaces the camera's curve and the profile is fitted on its
// values. A picture that is no TIFF is still refused as a shot.
TEST_F(CaptureOneTiffRoad, TiffDroppedOnTheGridIsTaken) {
    const char* model = "T6";
    const QString job = QStringLiteral("C1 Tiff dropped");
    const ChartShotSettings shot = chartShot();
    const QString raw = writeRaw(shot, model, "c1-tiff-dropped");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const QString tif = writeC1Tiff(shot, model, "c1-tiff-dropped");
    const QString other = writeC1Tiff(chartShot(false), model, "c1-tiff-dropped-other");
    ASSERT_FALSE(tif.isEmpty() || other.isEmpty());
    const QString jpeg = QDir::homePath() + QStringLiteral("/capture-one/c1-tiff-dropped.jpg");
    ASSERT_TRUE(QImage(16, 16, QImage::Format_RGB32).save(jpeg));
    ASSERT_TRUE(storeEarlierCurve(model));
    const QByteArray stored = storedCurve(model);
    ASSERT_TRUE(captureOneJobOnTheGrid(job, raw));
    ASSERT_TRUE(ui().shown(QStringLiteral("gridExtractFilmCurve")));

    // Another shot's TIFF: the alert of "Extract Film Curve", and nothing changes.
    dropFiles(program->chartImage(), {other});
    ASSERT_TRUE(waitForEvent([] { return !genericAlert().isEmpty(); }))
        << program->key("alertWarningMessage").toStdString() << MessageLog::text().toStdString();
    EXPECT_TRUE(genericAlert().startsWith(
        QLatin1String("File is not the TIFF of this shot: its grey patches do not brighten")))
        << genericAlert().toStdString();
    EXPECT_TRUE(program->key("alertWarningTitle").isEmpty())
        << program->key("alertWarningMessage").toStdString();
    keep("c1-tiff-dropped-refused");
    ASSERT_TRUE(ui().click(QStringLiteral("alertGenericAccept")));
    EXPECT_EQ(program->title(), "  Place the Grid");
    EXPECT_EQ(storedCurve(model), stored);
    EXPECT_FALSE(program->job()->fitsOnCaptureOneTiffValues());
    EXPECT_EQ(program->job()->targetInfos().at(0)->shots, QStringList{raw});

    // A picture that is no TIFF is no shot either.
    dropFiles(program->chartImage(), {jpeg});
    ASSERT_TRUE(waitForEvent([] { return ui().shownNow(QStringLiteral("gridAlertWarning")) != nullptr; }));
    EXPECT_TRUE(program->key("alertWarningMessage").contains(QStringLiteral("c1-tiff-dropped.jpg")))
        << program->key("alertWarningMessage").toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("gridAlertWarningAccept")));

    // The shot's own TIFF: taken, the grid stays.
    dropFiles(program->chartImage(), {tif});
    ASSERT_TRUE(waitForEvent([] { return program->job()->fitsOnCaptureOneTiffValues(); }))
        << genericAlert().toStdString() << program->key("alertWarningMessage").toStdString()
        << MessageLog::text().toStdString();
    ScreenDriver::settle();
    EXPECT_TRUE(genericAlert().isEmpty()) << genericAlert().toStdString();
    EXPECT_TRUE(program->key("alertWarningTitle").isEmpty())
        << program->key("alertWarningMessage").toStdString();
    EXPECT_EQ(program->title(), "  Place the Grid");
    EXPECT_EQ(program->chartImage()->shot(), raw);
    EXPECT_EQ(program->job()->targetInfos().at(0)->shots, QStringList{raw});
    EXPECT_TRUE(curveIsTheTiffs(model)) << storedCurve(model).toStdString();
    EXPECT_EQ(program->key("profileNameTag"), "C1");
    keep("c1-tiff-dropped-taken");

    ASSERT_TRUE(profileFromTheGrid());
    EXPECT_TRUE(figures().contains(QStringLiteral("on the Capture One TIFF's values")))
        << figures().toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(job));
    QFile::remove(filmCurvePath(model));
}

// "Save Profile" takes no shot: a raw dropped there is not taken, as on the other screens
// without a photograph to take it. A second shot dropped on the grid itself is profiled, and
// "SUCCESS!" leads to quality control with the shot shown on the grid.
TEST_F(CaptureOneTiffRoad, ShotDroppedOnSaveProfileIsNotTaken) {
    const char* model = "T7";
    const QString job = QStringLiteral("C1 Save Profile drop");
    const QString raw = writeRaw(chartShot(), model, "c1-save-profile");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const QString second = writeRaw(chartShot(true, 0.8), model, "c1-save-profile-second");
    ASSERT_FALSE(second.isEmpty());
    ASSERT_TRUE(storeEarlierCurve(model));
    ASSERT_TRUE(captureOneJobOnTheGrid(job, raw));
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingExpert"); }));
    ASSERT_EQ(program->title(), "  Save Profile");

    // Dropped over "Save Profile", where the photograph lies under the expert parameters.
    dropFiles(ui().shown(QStringLiteral("profilingExpert")), {second});
    ScreenDriver::settle();
    EXPECT_EQ(program->job()->targetInfos().at(0)->shots, QStringList{raw});
    EXPECT_EQ(program->job()->getChartImagePath(0).toStdString(), raw.toStdString());
    EXPECT_TRUE(ui().shows("profilingExpert"));
    EXPECT_EQ(program->title(), "  Save Profile");
    keep("c1-save-profile-drop");

    // Back on the grid a second shot is taken, and profiled.
    ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
    ASSERT_TRUE(waitForEvent([] { return program->title() == QLatin1String("  Place the Grid"); }));
    program->facade->currentJob.insert(QStringLiteral("imageProgress"), 0);
    dropFiles(program->chartImage(), {second});
    ASSERT_TRUE(waitForEvent([&] {
        return program->job()->getChartImagePath(0) == second &&
               program->key("imageProgress").toInt() == 100;
    }));
    EXPECT_EQ(program->job()->targetInfos().at(0)->shots, (QStringList{raw, second}));
    // START PROFILING: "Save Profile" was passed already.
    for (int press = 0; press < 4 && !ui().shows("profilingProgress"); ++press) {
        if (ui().shownNow(QStringLiteral("alertJobExistsAccept")))
            ui().click(QStringLiteral("alertJobExistsAccept"));
        else if (ui().shows("profileExistsAlert"))
            ui().click(QStringLiteral("profileExistsAlertAccept"));
        else
            ui().click(QStringLiteral("gridNext"));
    }
    ASSERT_TRUE(profilingSucceeds());
    // "SUCCESS!" stays over the progress, however long the user takes to read it.
    ASSERT_TRUE(waitForEvent([] { return !program->facade->currentJob.value(QStringLiteral("imageLoading")).toBool(); }));
    ScreenDriver::settle();
    EXPECT_TRUE(ui().shows("profilingProgress")) << program->title().toStdString();
    keep("c1-save-profile-success");
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return program->title() == QLatin1String("  Quality Control"); }));
    ASSERT_TRUE(waitForEvent([] { return !figures().isEmpty(); }));
    // Quality control shows the shot the grid was placed on and the profile measured.
    EXPECT_EQ(program->chartImage()->shot().toStdString(), second.toStdString());
    EXPECT_EQ(program->job()->getChartImagePath(0).toStdString(), second.toStdString());
    keep("c1-save-profile-quality");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(job));
    QFile::remove(filmCurvePath(model));
}

// A job whose TIFF was checked; the program closed; the TIFF at that path replaced by the TIFF
// of another shot of the same camera, size and curve. At the restart the raw given to the job
// brings the TIFF back, which is refused in an alert that names it and why; the profile made
// then is on the shot's values, and the earlier profile is not touched until then.
TEST_F(CaptureOneTiffRoad, SwappedTiffRefusedAfterRestart) {
    const char* model = "T8";
    const QString job = QStringLiteral("C1 Tiff swapped");
    const ChartShotSettings shot = chartShot();
    const QString raw = writeRaw(shot, model, "c1-tiff-swapped");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const QString tif = writeC1Tiff(shot, model, "c1-tiff-swapped");
    const QString other = writeC1Tiff(chartShot(false), model, "c1-tiff-swapped-other");
    ASSERT_FALSE(tif.isEmpty() || other.isEmpty());
    QFile::remove(filmCurvePath(model));
    ASSERT_TRUE(tiffGivenOnTheQuestion(job, raw, tif))
        << genericAlert().toStdString() << MessageLog::text().toStdString();
    ASSERT_TRUE(profileFromTheGrid());
    ASSERT_TRUE(figures().contains(QStringLiteral("on the Capture One TIFF's values")))
        << figures().toStdString();
    const double checkedMean = meanOfFigures();
    const QString profile = profilePath();
    const QByteArray earlier = readAll(profile);
    ASSERT_FALSE(earlier.isEmpty() || earlier == "<missing>") << profile.toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();

    // Swapped while the program is closed.
    ASSERT_TRUE(QFile::remove(tif));
    ASSERT_TRUE(QFile::copy(other, tif));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(dropOnJob(job, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_TRUE(waitForEvent([] { return !genericAlert().isEmpty(); }))
        << MessageLog::text().toStdString();
    const QString alert = genericAlert();
    EXPECT_TRUE(alert.contains(QDir::toNativeSeparators(tif))) << alert.toStdString();
    EXPECT_TRUE(alert.contains(QLatin1String("File is not the TIFF of this shot")))
        << alert.toStdString();
    keep("c1-tiff-swapped-refused");
    ASSERT_TRUE(ui().click(QStringLiteral("alertGenericAccept")));
    EXPECT_FALSE(program->job()->fitsOnCaptureOneTiffValues());
    EXPECT_EQ(readAll(profile), earlier) << "the earlier profile is untouched";

    keep("c1-tiff-swapped-grid");
    ASSERT_TRUE(profileFromTheGrid()) << program->title().toStdString();
    EXPECT_TRUE(figures().contains(QStringLiteral("on the shot's values through the film curve")))
        << figures().toStdString();
    // On the shot's own values through the checked TIFF's curve, as good as on the TIFF's.
    EXPECT_LT(meanOfFigures(), checkedMean + 1.5) << figures().toStdString();
    keep("c1-tiff-swapped-quality");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(job));
    QFile::remove(filmCurvePath(model));
}

// A TIFF of the shot exported through another gamma curve is taken on the film-curve question;
// the right TIFF given afterwards from the grid's EXTRACT FILM CURVE replaces the camera's curve,
// the values the profile is fitted on and the job's link together, and the profile is as good as
// on the right TIFF alone.
TEST_F(CaptureOneTiffRoad, SecondTiffFromTheGridIsTakenWhole) {
    const char* model = "T9";
    const QString job = QStringLiteral("C1 Tiff second");
    const ChartShotSettings shot = chartShot();
    const QString raw = writeRaw(shot, model, "c1-tiff-second");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const std::function<double(double)> gamma = [](double linear) {
        return std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 1.8);
    };
    const QString first = QDir::homePath() + QStringLiteral("/capture-one/c1-tiff-second-gamma.tif");
    const QByteArray camera = cameraModel(model).toLatin1();
    // The right one first: it makes the folder.
    const QString right = writeC1Tiff(shot, model, "c1-tiff-second");
    ASSERT_FALSE(right.isEmpty());
    ASSERT_TRUE(
        writeTiff(first.toStdString(), CaptureOneTiff::layout(shot, gamma, "Testcam", camera.constData())));
    QFile::remove(filmCurvePath(model));
    ASSERT_TRUE(tiffGivenOnTheQuestion(job, raw, first))
        << genericAlert().toStdString() << MessageLog::text().toStdString();
    ASSERT_TRUE(waitForEvent([&] { return storedCurve(model) != "<missing>"; }));
    const QByteArray firstCurve = storedCurve(model);
    EXPECT_TRUE(tiffLink().contains(first.toUtf8())) << tiffLink().toStdString();

    ASSERT_TRUE(openExtractionFromGrid());
    ASSERT_TRUE(giveTiff(right));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }))
        << genericAlert().toStdString() << MessageLog::text().toStdString();
    ScreenDriver::settle();
    EXPECT_TRUE(genericAlert().isEmpty()) << genericAlert().toStdString();
    EXPECT_NE(storedCurve(model), firstCurve) << "the camera's curve replaced";
    EXPECT_TRUE(curveIsTheTiffs(model)) << storedCurve(model).toStdString();
    EXPECT_TRUE(tiffLink().contains(right.toUtf8())) << tiffLink().toStdString();
    EXPECT_TRUE(program->job()->fitsOnCaptureOneTiffValues());
    keep("c1-tiff-second-taken");

    ASSERT_TRUE(profileFromTheGrid());
    EXPECT_TRUE(figures().contains(QStringLiteral("on the Capture One TIFF's values")))
        << figures().toStdString();
    const double twoTiffs = meanOfFigures();
    keep("c1-tiff-second-quality");
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(job));

    // The right TIFF alone, in a job of its own, for the figures to compare with.
    QFile::remove(filmCurvePath(model));
    const QString alone = QStringLiteral("C1 Tiff second alone");
    ASSERT_TRUE(tiffGivenOnTheQuestion(alone, raw, right));
    ASSERT_TRUE(profileFromTheGrid());
    EXPECT_NEAR(twoTiffs, meanOfFigures(), 0.3) << figures().toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(alone));
    QFile::remove(filmCurvePath(model));
}

// A job made for DNG camera profiles, its raw on the grid, NEXT, C1 chosen on "Save Profile",
// START PROFILING: its profile is measured and fitted on the values of a job made for Capture One
// on its expert page, of the same camera and shot: the engine is given the same measurement data
// and the quality screen shows the same figures.
TEST_F(CaptureOneTiffRoad, CaptureOneChosenOnSaveProfileRoad) {
    const char* model = "T10";
    const QString fromTheStart = QStringLiteral("C1 from the expert page");
    const QString chosenLate = QStringLiteral("C1 on Save Profile");
    const QString raw = writeRaw(darkNoisyShot(), model, "c1-chosen-late");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(storeEarlierCurve(model));
    ASSERT_TRUE(captureOneJobOnTheGrid(fromTheStart, raw));
    EXPECT_EQ(program->key("profileNameTag"), "C1");
    ASSERT_TRUE(profileFromTheGrid());
    const QStringList given = embeddedMeasurementRows(profilePath());
    const QString expertPageFigures = figures();
    ASSERT_EQ(given.size(), 24) << profilePath().toStdString();
    keep("c1-expert-page-quality");
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));

    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));
    ASSERT_TRUE(newJob(chosenLate, 1, false));
    ASSERT_TRUE(dropOnJob(chosenLate, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_TRUE(waitForEvent([] { return program->key("imageProgress").toInt() == 100; }));
    EXPECT_EQ(program->key("profileNameTag"), "DCP");
    keep("c1-chosen-late-dng-grid");
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingExpert"); }));
    EXPECT_EQ(program->title(), "  Save Profile");
    ASSERT_TRUE(ui().click(QStringLiteral("outputC1")));
    keep("c1-chosen-late-save-profile");
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(profileFromTheGrid());
    EXPECT_TRUE(profilePath().endsWith(QStringLiteral(".icc"))) << profilePath().toStdString();
    EXPECT_EQ(embeddedMeasurementRows(profilePath()).join('\n').toStdString(),
              given.join('\n').toStdString());
    EXPECT_EQ(figures().toStdString(), expertPageFigures.toStdString());
    keep("c1-chosen-late-quality");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(fromTheStart));
    QFile::remove(jobPath(chosenLate));
    QFile::remove(filmCurvePath(model));
}

// A good TIFF dropped on the grid of a Capture One job is taken; then a TIFF of another camera
// and a TIFF of another shot, dropped on the grid, are refused with their reasons, and the good
// one stays: its curve, its link, and the values the next profile is fitted on, which are those
// of a job given the good TIFF alone.
TEST_F(CaptureOneTiffRoad, RefusedTiffDropKeepsTheGoodOne) {
    const char* model = "T11";
    const QString job = QStringLiteral("C1 Tiff kept");
    const QString alone = QStringLiteral("C1 Tiff kept alone");
    const ChartShotSettings shot = chartShot();
    const QString raw = writeRaw(shot, model, "c1-tiff-kept");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const QString tif = writeC1Tiff(shot, model, "c1-tiff-kept");
    const QString otherShot = writeC1Tiff(chartShot(false), model, "c1-tiff-kept-other-shot");
    const QString otherCamera =
        QDir::homePath() + QStringLiteral("/capture-one/c1-tiff-kept-other-camera.tif");
    ASSERT_FALSE(tif.isEmpty() || otherShot.isEmpty());
    ASSERT_TRUE(writeTiff(otherCamera.toStdString(),
                          CaptureOneTiff::layout(shot, filmValue, "Othercam", "Othercam O2")));
    ASSERT_TRUE(storeEarlierCurve(model));
    ASSERT_TRUE(captureOneJobOnTheGrid(job, raw));
    dropFiles(program->chartImage(), {tif});
    ASSERT_TRUE(waitForEvent([] { return program->job()->fitsOnCaptureOneTiffValues(); }))
        << genericAlert().toStdString() << MessageLog::text().toStdString();
    ASSERT_TRUE(curveIsTheTiffs(model)) << storedCurve(model).toStdString();
    const QByteArray curve = storedCurve(model);
    const QByteArray link = tiffLink();
    ASSERT_TRUE(link.contains(tif.toUtf8())) << link.toStdString();

    const struct {
        const QString* tif;
        const char* reason;
        const char* screen;
    } refused[] = {{&otherCamera, "File is from wrong camera!", "c1-tiff-kept-other-camera"},
                   {&otherShot, "File is not the TIFF of this shot: its grey patches",
                    "c1-tiff-kept-other-shot"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.reason);
        dropFiles(program->chartImage(), {*r.tif});
        ASSERT_TRUE(waitForEvent([] { return !genericAlert().isEmpty(); }))
            << MessageLog::text().toStdString();
        EXPECT_TRUE(genericAlert().startsWith(QLatin1String(r.reason)))
            << genericAlert().toStdString();
        keep(r.screen);
        ASSERT_TRUE(ui().click(QStringLiteral("alertGenericAccept")));
        EXPECT_EQ(program->title(), "  Place the Grid");
        EXPECT_TRUE(program->job()->fitsOnCaptureOneTiffValues()) << "the good TIFF is held";
        EXPECT_EQ(storedCurve(model), curve);
        EXPECT_EQ(tiffLink(), link);
    }
    ASSERT_TRUE(profileFromTheGrid());
    EXPECT_TRUE(figures().contains(QStringLiteral("on the Capture One TIFF's values")))
        << figures().toStdString();
    const QStringList given = embeddedMeasurementRows(profilePath());
    const QString kept = figures();
    ASSERT_EQ(given.size(), 24) << profilePath().toStdString();
    keep("c1-tiff-kept-quality");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();

    // The good TIFF alone, in a job of its own.
    ASSERT_TRUE(captureOneJobOnTheGrid(alone, raw));
    dropFiles(program->chartImage(), {tif});
    ASSERT_TRUE(waitForEvent([] { return program->job()->fitsOnCaptureOneTiffValues(); }));
    ASSERT_TRUE(profileFromTheGrid());
    EXPECT_EQ(embeddedMeasurementRows(profilePath()).join('\n').toStdString(),
              given.join('\n').toStdString());
    EXPECT_EQ(figures().toStdString(), kept.toStdString());
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(job));
    QFile::remove(jobPath(alone));
    QFile::remove(filmCurvePath(model));
}

// A TIFF exported with the camera's own white balance, not the chart's white, dropped on the grid
// and taken: the quality screen shows the photograph as Capture One gives it to the profile, the
// TIFF, so that around every patch it looks as the patch's square, its measured colour through
// the profile, does: no cast where the figures see none.
TEST_F(CaptureOneTiffRoad, QualityScreenShowsThePhotographAsCaptureOneGivesIt) {
    const char* model = "T12";
    const QString job = QStringLiteral("C1 Tiff as shot");
    const ChartShotSettings shot = chartShot();
    const QString raw = writeRaw(shot, model, "c1-tiff-as-shot");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const std::vector<double> white = CaptureOneTiff::whiteFactors(shot);
    const std::vector<double> asShot = {white[0] * 1.25, white[1], white[2] * 0.75};
    const QString tif = QDir::homePath() + QStringLiteral("/capture-one/c1-tiff-as-shot.tif");
    QDir().mkpath(QFileInfo(tif).absolutePath());
    const QByteArray camera = cameraModel(model).toLatin1();
    ASSERT_TRUE(writeTiff(tif.toStdString(), CaptureOneTiff::layout(shot, filmValue, "Testcam",
                                                                    camera.constData(), asShot)));
    ASSERT_TRUE(storeEarlierCurve(model));
    ASSERT_TRUE(captureOneJobOnTheGrid(job, raw));
    dropFiles(program->chartImage(), {tif});
    // Its greys are not neutral: the job is fitted on its values, the camera keeps its curve.
    ASSERT_TRUE(waitForEvent([] { return !genericAlert().isEmpty(); }))
        << MessageLog::text().toStdString();
    EXPECT_TRUE(genericAlert().startsWith(QLatin1String("The camera's film curve was kept")))
        << genericAlert().toStdString();
    keep("c1-tiff-as-shot-curve-kept");
    ASSERT_TRUE(ui().click(QStringLiteral("alertGenericAccept")));
    EXPECT_TRUE(program->job()->fitsOnCaptureOneTiffValues());
    ASSERT_TRUE(profileFromTheGrid());
    CppImageWidget* item = program->chartImage();
    // No patch marked: every square shows its measured colour.
    item->qaSliderChanged(0.0);
    ScreenDriver::settle();
    const QStringList unlike = ItemRoad::patchSquaresUnlikeThePhotograph(
        keep("c1-tiff-as-shot-quality"), *item, *program->job()->getCurrentPatchGrid(),
        item->mapToScene(QPointF(0, 0)).toPoint());
    EXPECT_TRUE(unlike.isEmpty()) << unlike.join('\n').toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    QFile::remove(jobPath(job));
    QFile::remove(filmCurvePath(model));
}

} // namespace
