// Four roads from the shots to the profile through the program's real window: a job renamed on
// its way to profiling profiles under its new name, and CANCEL leads back to the grid; on a
// two-target job the button of the profile step says what its press does after quality control;
// a two-target job shows the shot loading, then the target whose shot is awaited; and a shot
// turned right on the grid profiles, and after BACK profiles again.
#include "AcceptanceRoad.h"

#include "CppTargetIconProvider.h"
#include "MyAbortEvent.h"
#include "MyDoneEvent.h"
#include "MyProgressEvent.h"
#include "zv_JobListIF.h"
#include "zv_ProfilingThreadMgrIF.h"

namespace {

// Holds back what the profiling run reports (its progress and its end) on the way to the program
// while it lives, and lets it through in order when released: a step can act while the run is
// surely on as far as the screens know.
class HeldRunReports : public QObject {
public:
    HeldRunReports() { zv_ProfilingThreadMgrIF::instance()->installEventFilter(this); }
    ~HeldRunReports() override { release(); }
    void release() {
        zv_ProfilingThreadMgrIF::instance()->removeEventFilter(this);
        for (auto& report : reports_)
            QCoreApplication::postEvent(zv_ProfilingThreadMgrIF::instance(), report.release());
        reports_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != zv_ProfilingThreadMgrIF::instance())
            return false;
        if (event->type() == MyProgressEvent::kType) {
            reports_.push_back(std::make_unique<MyProgressEvent>(
                static_cast<MyProgressEvent*>(event)->perMille()));
        } else if (event->type() == MyDoneEvent::kType) {
            const auto* done = static_cast<MyDoneEvent*>(event);
            reports_.push_back(
                std::make_unique<MyDoneEvent>(done->result(), done->path(), done->kindNote()));
        } else if (event->type() == MyAbortEvent::kType) {
            reports_.push_back(std::make_unique<MyAbortEvent>());
        } else {
            return false;
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<QEvent>> reports_;
};

class ProfilingRoad : public WindowRoad {
protected:
    // The program started with a new job of `instances` targets in front of the front page. The
    // jobs follow their last use (set, then started again with it), as a road before may have
    // left them in the fixed order, where a new job comes last.
    static bool startWithNewJob(const QString& name, int instances) {
        if (!startProgram())
            return false;
        if (!program->facade->isSortingJobsAuto() &&
            !(ui().click(QStringLiteral("toggleJobEditor")) &&
              ui().click(QStringLiteral("sortAuto")) &&
              ui().click(QStringLiteral("sortNoteAccept")) && startProgram()))
            return false;
        return newJob(name, instances);
    }
    // A raw shot of the chart at ~/shots/<name>.dng; empty without chart data.
    static QString writeShot(const QString& name) {
        const ChartShotSettings shot = ItemRoad::upsideDownShot();
        if (shot.patchRgb.empty())
            return QString();
        const QString path = QDir::homePath() + QStringLiteral("/shots/%1.dng").arg(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return ItemRoad::writeShot(shot, path) ? path : QString();
    }
    // The shot dropped on the job in front; true once it is loaded and placed.
    static bool dropShot(const QString& path) {
        QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
        if (!drop)
            return false;
        const int before = program->job() ? program->job()->getCurrentTargetIndex() : 0;
        dropFiles(drop, {path});
        return waitForEvent([&] {
            return !program->facade->currentJob.value(QStringLiteral("imageLoading")).toBool() &&
                   (ui().shows("profilingPage") ||
                    (program->job() && program->job()->getCurrentTargetIndex() > before));
        });
    }
    // From the grid to the progress screen: NEXT over the targets, the profile step, the
    // questions asked on the way answered with OVERWRITE. A failure names the presses.
    static ::testing::AssertionResult startProfiling() {
        QStringList pressed;
        for (int press = 0; press < 8 && !ui().shows("profilingProgress"); ++press) {
            const char* control = ui().shows("profileExistsAlert") ? "profileExistsAlertAccept"
                                   : ui().shows("alertJobExists")  ? "alertJobExistsAccept"
                                   : ui().shows("profilingExpert") ? "expertSave"
                                                                   : "gridNext";
            pressed << QLatin1String(control);
            if (!ui().click(QLatin1String(control)))
                break;
        }
        if (ui().shows("profilingProgress"))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "pressed " << pressed.join(", ").toStdString() << "; title "
               << program->title().toStdString() << "; alerts "
               << program->key("alertCriticalTitle").toStdString() << " / "
               << program->key("alertWarningTitle").toStdString() << " / "
               << program->key("alertInformationTitle").toStdString();
    }
};

// ---------------------------------------------------------------------------------------------
// A job changed on the grid and saved from the profile step under a new name (RENAME in the
// SAVE JOB question): the profiling runs on the renamed job, CANCEL stops it and leads back to
// the grid, and the next run makes the profile of the renamed job. The job under the old name
// stays as its file keeps it.

const QString kFormerName = QStringLiteral("Rename Before");
const QString kNewName = QStringLiteral("Rename After");

class SaveProfileRenameThenProfiles : public ProfilingRoad {
protected:
    static bool listed(const QString& name) {
        zv_JobListIF* jobs = program->facade->getJobList();
        for (int i = 0; jobs && i < jobs->count(); ++i)
            if (jobs->getJobAt(i)->getDisplayName() == name)
                return true;
        return false;
    }
    static inline QByteArray formerFile;
};

TEST_F(SaveProfileRenameThenProfiles, Step1_JobOnTheGrid) {
    ASSERT_TRUE(startWithNewJob(kFormerName, 1));
    const QString shot = writeShot(QStringLiteral("rename"));
    if (shot.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(dropShot(shot));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    formerFile = readAll(jobPath(kFormerName));
    passed(1);
}

TEST_F(SaveProfileRenameThenProfiles, Step2_RenamedJobProfilesAndCancelLeadsBack) {
    AFTER_STEP(1);
    // A setting changed since the job was saved: START PROFILING asks before it saves.
    program->facade->expertParamChanged(QStringLiteral("exposureOffset"), QStringLiteral("0.5"),
                                        false);
    for (int press = 0; press < 6 && !ui().shows("alertJobExists"); ++press) {
        if (ui().shows("profileExistsAlert")) {
            ASSERT_TRUE(ui().click(QStringLiteral("profileExistsAlertAccept")));
        } else if (ui().shows("profilingExpert")) {
            ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
        } else {
            ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
        }
    }
    ASSERT_TRUE(ui().shows("alertJobExists"));
    keep("rename-save-job-asked");
    ASSERT_TRUE(ui().click(QStringLiteral("alertJobExistsReject")));
    QQuickItem* field = ui().shown(QStringLiteral("alertRenameSaveJobField"));
    ASSERT_NE(field, nullptr);
    field->setProperty("text", kNewName);
    keep("rename-new-name");
    {
        HeldRunReports reports;
        ASSERT_TRUE(ui().click(QStringLiteral("alertRenameSaveJobOk")));
        ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingProgress"); }));
        CppImageWidget* item = program->chartImage();
        ASSERT_NE(program->job(), nullptr) << "the photograph lost its job";
        EXPECT_EQ(program->job()->getDisplayName(), kNewName);
        EXPECT_TRUE(item->isProfiling()) << "no run started";
        EXPECT_TRUE(program->key("alertCriticalTitle").isEmpty())
            << program->key("alertCriticalTitle").toStdString();
        keep("rename-profiling");
        ASSERT_TRUE(ui().click(QStringLiteral("cancelProfiling")));
    }
    ASSERT_TRUE(waitForEvent([] { return !program->key("alertWarningTitle").isEmpty(); }));
    EXPECT_EQ(program->key("alertWarningTitle"), "Aborted by user");
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertWarningAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Place the Grid");
    EXPECT_FALSE(program->chartImage()->isProfiling());
    // Both jobs are listed: the renamed one current, the former one as its file keeps it.
    EXPECT_TRUE(QFileInfo::exists(jobPath(kNewName)));
    EXPECT_EQ(readAll(jobPath(kFormerName)), formerFile);
    EXPECT_TRUE(listed(kFormerName));
    EXPECT_TRUE(listed(kNewName));
    EXPECT_EQ(program->facade->getCurrentJob(), program->job());
    keep("rename-cancelled");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

TEST_F(SaveProfileRenameThenProfiles, Step3_ProfileOfTheRenamedJob) {
    AFTER_STEP(2);
    zv_Job* job = program->job();
    ASSERT_NE(job, nullptr);
    // The profile is named for the job it belongs to now.
    EXPECT_TRUE(job->getProfileName().endsWith(kNewName)) << job->getProfileName().toStdString();
    EXPECT_TRUE(program->key("profileName").endsWith(kNewName))
        << program->key("profileName").toStdString();
    ASSERT_TRUE(startProfiling());
    ASSERT_TRUE(profilingSucceeds());
    const QString dcp = job->getProfileFolder() + job->getProfileName() + QStringLiteral(".dcp");
    ASSERT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    // The profile carries the text of the renamed job's file.
    EXPECT_TRUE(readAll(dcp).contains(
        QByteArray("<Job_HumanReadable>") + kNewName.toUtf8() + "</Job_HumanReadable>"));
    EXPECT_EQ(dcpWarnings(dcp), "");
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Quality Control");
    // The quality of the profile is the renamed job's; the former job's file is untouched.
    EXPECT_TRUE(readAll(jobPath(kNewName)).contains("<Job_QualityResult>"));
    EXPECT_EQ(readAll(jobPath(kFormerName)), formerFile);
    ASSERT_TRUE(ui().click(QStringLiteral("qaBack")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(3);
}

// ---------------------------------------------------------------------------------------------
// A two-target job after quality control and BACK: the profile step's button reads NEXT while
// the second target is still to be visited, and its press shows that target; then START
// PROFILING starts the profiling.

const QString kTwoTargetJob = QStringLiteral("Says What 2");

class TwoTargetStartProfilingSaysWhatItDoes : public ProfilingRoad {};

TEST_F(TwoTargetStartProfilingSaysWhatItDoes, Step1_ProfiledOnce) {
    ASSERT_TRUE(startWithNewJob(kTwoTargetJob, 2));
    for (int target = 1; target <= 2; ++target) {
        const QString shot = writeShot(QStringLiteral("says-what-%1").arg(target));
        if (shot.isEmpty())
            GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
        ASSERT_TRUE(dropShot(shot));
    }
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_TRUE(startProfiling());
    ASSERT_TRUE(profilingSucceeds());
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return program->title() == "  Quality Control"; }));
    passed(1);
}

TEST_F(TwoTargetStartProfilingSaysWhatItDoes, Step2_BackThenEachPressDoesWhatItSays) {
    AFTER_STEP(1);
    ASSERT_TRUE(ui().click(QStringLiteral("qaBack")));
    ASSERT_TRUE(waitForEvent(
        [] { return program->title() == "  Place the Grid" || ui().shows("profilingExpert"); }));
    EXPECT_EQ(chosenTarget(), 0);
    if (ui().shows("profilingExpert")) {
        EXPECT_EQ(program->title(), "  Save Profile");
        EXPECT_EQ(text("expertSave"), "NEXT");
        keep("two-targets-profile-step-next");
        ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
        EXPECT_TRUE(waitForEvent([] { return !ui().shows("profilingExpert"); }))
            << "NEXT left the profile step shown";
    } else {
        EXPECT_EQ(text("gridNext"), "NEXT");
        ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    }
    EXPECT_TRUE(waitForEvent([] { return chosenTarget() == 1; })) << chosenTarget();
    EXPECT_EQ(program->title(), "  Place the Grid");
    EXPECT_EQ(text("gridNext"), "START PROFILING");
    keep("two-targets-second-target");
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    if (ui().shows("profileExistsAlert")) {
        ASSERT_TRUE(ui().click(QStringLiteral("profileExistsAlertAccept")));
    }
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingProgress"); }))
        << "START PROFILING did not start the profiling";
    ASSERT_TRUE(profilingSucceeds());
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return program->title() == "  Quality Control"; }));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(2);
}

// ---------------------------------------------------------------------------------------------
// A two-target job on the front page: the first shot's loading shows with its progress over the
// drop field, then the field shows the first target with its shot and the second one awaited.

const QString kAwaitedJob = QStringLiteral("Awaited 2");

class SecondShotIsAwaited : public ProfilingRoad {};

TEST_F(SecondShotIsAwaited, Step1_FirstShotLoadsThenTheSecondIsAwaited) {
    ASSERT_TRUE(startWithNewJob(kAwaitedJob, 2));
    const QString first = writeShot(QStringLiteral("awaited-1"));
    if (first.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    QQuickItem* loading = ScreenDriver::findItem(window()->contentItem(), "shotLoading");
    QQuickItem* loadingText = ScreenDriver::findItem(window()->contentItem(), "shotLoadingText");
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(loadingText, nullptr);
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(ui().shownNow(QStringLiteral("shotsAwaited")), nullptr);
    // What the field says as the loading shows, and whether it goes again once the shot is in.
    QStringList shown;
    const QMetaObject::Connection watching = QObject::connect(loading, &QQuickItem::visibleChanged, [&] {
        shown << (loading->isVisible() ? loadingText->property("text").toString()
                                       : QStringLiteral("<hidden>"));
    });
    ASSERT_TRUE(dropShot(first));
    QObject::disconnect(watching);
    EXPECT_EQ(shown, QStringList({"LOADING THE SHOT  0%", "<hidden>"}));

    QQuickItem* awaited = ui().shown(QStringLiteral("shotsAwaited"));
    ASSERT_NE(awaited, nullptr);
    EXPECT_EQ(text("shotAwaitedText"),
              "Target 1 has its shot. Now the shot of target 2 of 2, or click to browse");
    const QString chart = QString::fromLatin1(kShippedCharts[0][0]);
    EXPECT_EQ(program->key("previousTargetIcon"),
              CppTargetIconProvider::workingJobPictureUrl(chart, 0));
    EXPECT_EQ(program->key("currentTargetIcon"),
              CppTargetIconProvider::workingJobPictureUrl(chart, 1));
    keep("second-shot-awaited");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(1);
}

TEST_F(SecondShotIsAwaited, Step2_SecondShotOpensTheGridAndTheFieldIsPlainAgain) {
    AFTER_STEP(1);
    ASSERT_TRUE(dropShot(writeShot(QStringLiteral("awaited-2"))));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->job()->targetInfos().at(1)->shots.size(), 1);
    ASSERT_TRUE(ui().click(QStringLiteral("gridBack")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));
    ScreenDriver::settle();
    EXPECT_EQ(ui().shownNow(QStringLiteral("shotsAwaited")), nullptr);
    EXPECT_EQ(ui().shownNow(QStringLiteral("shotLoading")), nullptr);
    EXPECT_TRUE(ui().shownNow(QStringLiteral("jobInfoHint")) != nullptr);
    keep("second-shot-taken-front");
    program.reset();
    passed(2);
}

// ---------------------------------------------------------------------------------------------
// An upright shot turned right on the grid: START PROFILING makes the profile; after quality
// control, BACK (and BACK again from the profile step) leads to the grid, still turned with the
// grid on the chart, and START PROFILING makes the profile again, as often as asked.

const QString kTurnedJob = QStringLiteral("Turned Twice");

class TurnedShotProfiledTwice : public ProfilingRoad {};

TEST_F(TurnedShotProfiledTwice, Step1_TurnedRightAndProfiled) {
    ASSERT_TRUE(startWithNewJob(kTurnedJob, 1));
    ChartShotSettings upright = ItemRoad::upsideDownShot();
    if (upright.patchRgb.empty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    upright.rotation = 0;
    const QString shot = QDir::homePath() + QStringLiteral("/shots/turned-twice.dng");
    QDir().mkpath(QFileInfo(shot).absolutePath());
    ASSERT_TRUE(ItemRoad::writeShot(upright, shot));
    ASSERT_TRUE(dropShot(shot));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    zv_ImagePatchGridWidget* view = program->chartImage()->gridItem();
    ASSERT_EQ(view->rotationAngle(), 0);
    ASSERT_TRUE(ui().click(QStringLiteral("toolRotateRight")));
    ASSERT_EQ(view->rotationAngle(), 90);
    keep("turned-right");
    ASSERT_TRUE(startProfiling());
    ASSERT_TRUE(profilingSucceeds());
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return program->title() == "  Quality Control"; }));
    keep("turned-quality-control");
    passed(1);
}

TEST_F(TurnedShotProfiledTwice, Step2_BackAndProfiledAgain) {
    AFTER_STEP(1);
    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(ui().click(QStringLiteral("qaBack")));
        ASSERT_TRUE(waitForEvent([] {
            return program->title() == "  Place the Grid" || ui().shows("profilingExpert");
        }));
        // The first time on, from the profile step BACK again, to the grid.
        if (run == 2 && ui().shows("profilingExpert")) {
            ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
            ASSERT_TRUE(waitForEvent([] { return !ui().shows("profilingExpert"); }));
        }
        EXPECT_EQ(program->chartImage()->gridItem()->rotationAngle(), 90);
        EXPECT_EQ(program->job()->gridPlacement(0), zv_Job::GridPlacement::onChart);
        if (run == 2) {
            EXPECT_EQ(program->title(), "  Place the Grid");
            keep("turned-back-on-the-grid");
        }
        ASSERT_TRUE(startProfiling());
        ASSERT_TRUE(profilingSucceeds());
        if (run == 2)
            keep("turned-profiled-again");
        ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
        ASSERT_TRUE(waitForEvent([] { return program->title() == "  Quality Control"; }));
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(2);
}

} // namespace
