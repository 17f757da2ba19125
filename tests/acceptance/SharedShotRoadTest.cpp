// One shot file in two jobs through the program's real window: a Capture One job of one target
// takes the shot, its TIFF and a grid moved by hand and makes its profile; a Capture One job of
// two targets then takes the same file as its first shot, without the first job's TIFF. Each
// drop is answered, each target keeps its own shot, and after a restart each job finds its own
// grid on the shot. Beside it, a shot without a chart: its grid lies on nothing and no profile
// is made from it, with the reason shown.
#include "AcceptanceRoad.h"
#include "CaptureOneTiff.h"
#include "CfaDngWriter.h"
#include "TiffWriter.h"

#include "PatchIF.h"
#include "zv_JobListIF.h"

namespace {

const QString kFirstJob = QStringLiteral("Shared shot one");
const QString kSecondJob = QStringLiteral("Shared shot two");
const QString kNothingJob = QStringLiteral("Shot of nothing");
// A camera of this road alone: the film curve stored for it is this road's.
const char* const kModel = "Testcam S3";

double filmValue(double linear) {
    return std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 2.2);
}

class SharedShotRoad : public WindowRoad {
protected:
    static ChartShotSettings uprightShot(bool drawChart) {
        ChartShotSettings shot = ItemRoad::upsideDownShot();
        shot.rotation = 0;
        shot.drawChart = drawChart;
        return shot;
    }
    // The raw photograph written under shots/ of the home; empty without chart data.
    static QString writeRaw(const ChartShotSettings& shot, const QString& name) {
        const QString raw = QDir::homePath() + QStringLiteral("/shots/") + name;
        QDir().mkpath(QFileInfo(raw).absolutePath());
        CfaDngSettings dng = ChartShot::dngSettings(shot);
        dng.make = "Testcam";
        dng.model = dng.uniqueCameraModel = kModel;
        return !shot.patchRgb.empty() && CfaDngWriter::write(raw.toStdString(), dng) ? raw
                                                                                    : QString();
    }
    static QString filmCurvePath() {
        return zv_Application::getFilmCurvesPath() + QLatin1Char('/') +
               QString::fromLatin1(kModel).remove(QLatin1Char(' ')) + QStringLiteral(".xml");
    }
    static zv_Job* jobNamed(const QString& name) {
        zv_JobListIF* jobs = program->facade->getJobList();
        for (int i = 0; jobs && i < jobs->count(); ++i)
            if (jobs->getJobAt(i) && jobs->getJobAt(i)->getDisplayName() == name)
                return qobject_cast<zv_Job*>(jobs->getJobAt(i));
        return nullptr;
    }
    // A new job of the 24-patch chart, `instances` times, for Capture One or for DNG camera
    // profiles, saved under `name`: true once the front page shows.
    static bool makeJob(const QString& name, int instances, bool captureOne) {
        const QString chart = QString::fromLatin1(kShippedCharts[0][0]);
        if (!ui().click(QStringLiteral("newJob")) ||
            !ui().click(QStringLiteral("selectTarget_") + chart))
            return false;
        for (int more = 1; more < instances; ++more)
            if (!ui().click(QStringLiteral("addTarget_") + chart) ||
                !ui().click(QStringLiteral("multiTargetAlertAccept")))
                return false;
        return ui().click(QStringLiteral("selectTargetsNext")) &&
               ui().click(QStringLiteral("furtherExpert")) &&
               ui().shown(QStringLiteral("jobExpertPage")) &&
               (!captureOne || ui().click(QStringLiteral("outputC1"))) &&
               ui().click(QStringLiteral("expertSave")) && saveJobForProfiling(name);
    }
    // The grid's first corner dragged with the mouse by `by` window pixels; the corner it
    // lands on.
    static QPoint dragFirstCorner(const QPoint& by) {
        CppImageWidget* item = program->chartImage();
        const PatchGrid* grid = program->job()->getCurrentPatchGrid();
        const QPoint from =
            item->mapToScene(item->gridItem()->imageToWidget(grid->handle(0))).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window(), from + by / 2);
        QTest::mouseMove(window(), from + by);
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, from + by);
        ScreenDriver::settle();
        return grid->handle(0);
    }
    // From the grid, NEXT through the targets and "Save Profile" to the profiling run's answer.
    static ::testing::AssertionResult startProfiling() {
        while (ui().shows("profilingPage") && !ui().shows("profilingExpert") &&
               !ui().shows("profilingProgress")) {
            if (!ui().click(QStringLiteral("gridNext")))
                return ::testing::AssertionFailure() << "no NEXT on the grid";
        }
        if (ui().shows("profilingExpert") && !ui().click(QStringLiteral("expertSave")))
            return ::testing::AssertionFailure() << "no START PROFILING";
        if (ui().shownNow(QStringLiteral("alertJobExistsAccept")))
            ui().click(QStringLiteral("alertJobExistsAccept"));
        if (!waitForEvent([] { return ui().shows("profilingProgress"); }))
            return ::testing::AssertionFailure() << "the progress screen never showed";
        return ::testing::AssertionSuccess();
    }
    // The profile made from the grid and its success confirmed: the quality screen shows.
    static ::testing::AssertionResult profileMade() {
        if (::testing::AssertionResult started = startProfiling(); !started)
            return started;
        if (::testing::AssertionResult made = profilingSucceeds(); !made)
            return made;
        if (!ui().click(QStringLiteral("progressAlertInformationAccept")) ||
            !waitForEvent([] { return ui().shows("profilingPage"); }))
            return ::testing::AssertionFailure() << "no quality screen";
        return ::testing::AssertionSuccess();
    }
    static bool backToFrontPage() {
        return ui().click(QStringLiteral("qaStart")) &&
               waitForEvent([] { return ui().shows("frontPage"); });
    }
};

TEST_F(SharedShotRoad, OneJobLeavesAnotherJobsGridAlone) {
    const ChartShotSettings shot = uprightShot(true);
    const QString shared = writeRaw(shot, QStringLiteral("shared.dng"));
    const QString second = writeRaw(shot, QStringLiteral("second.dng"));
    if (shared.isEmpty() || second.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    const QString tif = QDir::homePath() + QStringLiteral("/capture-one/shared.tif");
    QDir().mkpath(QFileInfo(tif).absolutePath());
    ASSERT_TRUE(writeTiff(tif.toStdString(),
                          CaptureOneTiff::layout(shot, filmValue, "Testcam", kModel)));
    QFile::remove(filmCurvePath());
    ASSERT_TRUE(startProgram());

    // The first job: the shot, its TIFF for the film curve, a corner moved by hand, a profile.
    ASSERT_TRUE(makeJob(kFirstJob, 1, true));
    ASSERT_TRUE(dropOnJob(kFirstJob, {shared}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("filmCurveMissing"); }));
    ASSERT_TRUE(ui().click(QStringLiteral("filmCurveMissingOk")));
    dropFiles(ui().shown(QStringLiteral("filmCurveDrop")), {tif});
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }))
        << MessageLog::text().toStdString();
    CppImageWidget* item = program->chartImage();
    ASSERT_TRUE(waitForEvent([&] { return item->gridItem()->quickProfileMeanDeltaE() < 10.0; }));
    const QPoint firstJobsCorner = dragFirstCorner(QPoint(14, 10));
    keep("shared-first-job-grid");
    ASSERT_TRUE(profileMade());
    // The report's camera columns list the TIFF's values, which its figures stand on.
    ASSERT_TRUE(program->job()->fitsOnCaptureOneTiffValues());
    ASSERT_TRUE(item->writeReportTo(QStringLiteral(VELMOR_ACCEPTANCE_SCREENS
                                                   "/shared-first-job-report.pdf")));
    const zv_ReportStatistics statistics = item->reportStatistics();
    ASSERT_FALSE(statistics.patches.isEmpty());
    const PatchIF* first = program->job()->getCurrentTarget()->patch(0, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(statistics.patches[0].device[c], first->value2(c) / 65535.0, 1e-9) << c;
    ASSERT_TRUE(backToFrontPage());

    // The second job: the same file as its first target's shot, the first job's TIFF kept for
    // the first job alone; the drop is answered and the next drop is the second target's shot.
    ASSERT_TRUE(makeJob(kSecondJob, 2, true));
    zv_Job* job = jobNamed(kSecondJob);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(dropOnJob(kSecondJob, {shared}));
    EXPECT_FALSE(QFileInfo::exists(zv_Job::shotFile(shared, job->getJobID(), "c1tif")));
    ASSERT_TRUE(waitForEvent([] { return chosenTarget() == 1; })) << chosenTarget();
    keep("shared-second-job-first-drop");
    EXPECT_TRUE(program->key("alertWarningTitle").isEmpty())
        << program->key("alertWarningMessage").toStdString();
    EXPECT_EQ(job->getCurrentTargetIndex(), 1);
    ASSERT_TRUE(dropOnJob(kSecondJob, {second}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_EQ(job->targetInfos().size(), 2);
    EXPECT_EQ(job->targetInfos().at(0)->shots, QStringList{shared});
    EXPECT_EQ(job->targetInfos().at(1)->shots, QStringList{second});
    ASSERT_TRUE(waitForEvent([] { return chosenTarget() == 0; }));
    const QPoint secondJobsCorner = job->getCurrentPatchGrid()->handle(0);
    EXPECT_NE(secondJobsCorner, firstJobsCorner) << "the grid the first job placed by hand";
    EXPECT_EQ(job->gridPlacement(0), zv_Job::GridPlacement::onChart);
    keep("shared-second-job-grid");
    ASSERT_TRUE(profileMade());
    ASSERT_TRUE(backToFrontPage());

    // After a restart each job finds its own grid on the shot.
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(dropOnJob(kFirstJob, {shared}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->job()->getCurrentPatchGrid()->handle(0), firstJobsCorner);
    keep("shared-first-job-after-restart");
    ASSERT_TRUE(ui().click(QStringLiteral("gridBack")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));
    ASSERT_TRUE(dropOnJob(kSecondJob, {shared}));
    ASSERT_TRUE(waitForEvent([] { return chosenTarget() == 1; }));
    ASSERT_TRUE(dropOnJob(kSecondJob, {second}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_TRUE(waitForEvent([] { return chosenTarget() == 0; }));
    EXPECT_EQ(program->job()->getCurrentPatchGrid()->handle(0), secondJobsCorner);
    keep("shared-second-job-after-restart");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    for (const QString& name : {kFirstJob, kSecondJob})
        QFile::remove(jobPath(name));
}

// A shot without a chart keeps the grid that spans it: START PROFILING makes no profile and
// says why and what to do.
TEST_F(SharedShotRoad, NoProfileFromAGridOnNothing) {
    const QString raw = writeRaw(uprightShot(false), QStringLiteral("nothing.dng"));
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(makeJob(kNothingJob, 1, false));
    ASSERT_TRUE(dropOnJob(kNothingJob, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    zv_Job* job = program->job();
    EXPECT_EQ(job->gridPlacement(0), zv_Job::GridPlacement::spansShot);
    keep("nothing-grid");
    ASSERT_TRUE(startProfiling());
    ASSERT_TRUE(waitForEvent([] { return !program->key("alertCriticalTitle").isEmpty(); }));
    EXPECT_EQ(program->key("alertCriticalTitle"), "The grid lies on nothing");
    const QString message = program->key("alertCriticalMessage");
    EXPECT_TRUE(message.contains(QStringLiteral("no chart was found on its shot")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Place the grid's corners on the corner patches")))
        << message.toStdString();
    EXPECT_TRUE(program->key("alertInformationTitle").isEmpty());
    EXPECT_FALSE(program->chartImage()->isProfiling());
    keep("nothing-refused");
    EXPECT_FALSE(QFileInfo::exists(job->getProfileFolder() + job->getProfileName() +
                                   QStringLiteral(".dcp")));
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertCriticalAccept")));
    EXPECT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    QFile::remove(jobPath(kNothingJob));
}

} // namespace
