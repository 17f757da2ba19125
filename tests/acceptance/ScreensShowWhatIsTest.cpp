// Roads through the program's real window where a screen must show what is so and answer what
// the user does: the per-patch panel of quality control over every patch of a turned photograph;
// the front page when every job is switched off; a raw dropped on the photograph of the grid
// screen; the grid of a job never profiled after another job's quality control.
#include "AcceptanceRoad.h"

#include "zv_JobListIF.h"

#include <cmath>

namespace {

// A portrait: the camera held upright records its level picture with the orientation that
// shows it turned; the chart, upright before the camera, lies across the picture.
ChartShotSettings portraitShot() {
    ChartShotSettings shot = ItemRoad::upsideDownShot();
    shot.rotation = 90;
    shot.orientation = 6;
    return shot;
}

class ShownRoad : public WindowRoad {
protected:
    static QString textOf(const QString& name) {
        QQuickItem* item = ui().shownNow(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    static QString patchInfo(const char* key) {
        return program->facade->qaPatchInfo.value(QLatin1String(key)).toString();
    }
    // The mouse over a window point of the photograph; true once the program answered there.
    static bool hoverAt(QPoint at) {
        const QPoint onItem = program->chartImage()->mapFromScene(at).toPoint();
        QTest::mouseMove(window(), at);
        return waitForEvent([&] {
            const QQmlPropertyMap& info = program->facade->qaPatchInfo;
            return info.value("x").toInt() == onItem.x() && info.value("y").toInt() == onItem.y();
        });
    }
};

// ---------------------------------------------------------------------------------------------
// Quality control of a portrait shot: the photograph is shown turned, and the panel with the
// reference and the profile's colour shows over every patch, its differences those of the
// values it shows.

const QString kPortraitJob = QStringLiteral("Portrait 1");

class PatchInfoOnATurnedPhoto : public ShownRoad {};

TEST_F(PatchInfoOnATurnedPhoto, Step1_PortraitShotShownTurned) {
    const QString shot = writeShot(QStringLiteral("portrait.dng"), portraitShot());
    if (shot.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kPortraitJob, 1));
    ASSERT_TRUE(shotOnTheGrid(kPortraitJob, shot));
    // Turned by hand as well: the grid turns with the photograph, its first patch's corner is
    // no longer the top-left one on the screen.
    const int before = program->chartImage()->gridItem()->rotationAngle();
    ASSERT_TRUE(ui().click(QStringLiteral("toolRotateRight")));
    ASSERT_TRUE(waitForEvent(
        [&] { return program->chartImage()->gridItem()->rotationAngle() == (before + 90) % 360; }));
    keep("portrait-grid");
    passed(1);
}

TEST_F(PatchInfoOnATurnedPhoto, Step2_QualityControl) {
    AFTER_STEP(1);
    ASSERT_TRUE(profileAndCheck("outputDcp"));
    passed(2);
}

TEST_F(PatchInfoOnATurnedPhoto, Step3_PanelOverEveryPatch) {
    AFTER_STEP(2);
    const QList<QPoint> middles = patchMiddles();
    ASSERT_EQ(middles.size(), 24);
    QStringList hidden;
    QStringList unlike;
    for (int k = 0; k < middles.size(); ++k) {
        ASSERT_TRUE(hoverAt(middles[k])) << "patch " << k;
        if (program->facade->qaPatchInfo.value("visible").toBool() != true ||
            !ui().shownNow(QStringLiteral("qaPatchInfo"))) {
            hidden << QString::number(k);
            continue;
        }
        // dH* is part of the colour difference as dL* and dC* are: with them it makes up what
        // da* and db* make up.
        const double dL = patchInfo("delL").toDouble();
        const double viaHue = std::hypot(dL, std::hypot(patchInfo("delC").toDouble(),
                                                        patchInfo("delH").toDouble()));
        const double viaAxes = std::hypot(dL, std::hypot(patchInfo("delA").toDouble(),
                                                         patchInfo("delB").toDouble()));
        if (std::abs(viaHue - viaAxes) > 0.15)
            unlike << QStringLiteral("patch %1: dL %2 da %3 db %4 dC %5 dH %6")
                          .arg(k)
                          .arg(patchInfo("delL"), patchInfo("delA"), patchInfo("delB"),
                               patchInfo("delC"), patchInfo("delH"));
        if (k == 18)
            keep("patch-info-turned");
    }
    EXPECT_TRUE(hidden.isEmpty()) << "no panel over patches " << hidden.join(", ").toStdString();
    EXPECT_TRUE(unlike.isEmpty()) << unlike.join('\n').toStdString();
    // Beside the chart, no panel.
    ASSERT_TRUE(hoverAt(program->chartImage()->mapToScene(QPointF(3, 3)).toPoint()));
    EXPECT_FALSE(program->facade->qaPatchInfo.value("visible").toBool());
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(3);
}

// ---------------------------------------------------------------------------------------------
// A job never profiled, opened after another job's quality control: its grid shows the patches
// as photographed, without quality marks, as the first grid after a start does.

const QString kUnprofiledJob = QStringLiteral("Unprofiled 1");

class NoQualityMarksBeforeAProfile : public ShownRoad {};

TEST_F(NoQualityMarksBeforeAProfile, Step1_AnotherJobsQualityControl) {
    const QString shot = writeShot(QStringLiteral("marks.dng"));
    if (shot.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    // The road before ends on a quality control; alone, this road makes its own.
    if (!program || !window() || program->title() != "  Quality Control") {
        ASSERT_TRUE(startProgram());
        ASSERT_TRUE(newJob(QStringLiteral("Profiled 1"), 1));
        ASSERT_TRUE(shotOnTheGrid(QStringLiteral("Profiled 1"), shot));
        ASSERT_TRUE(profileAndCheck("outputDcp"));
    }
    keep("marks-quality-control");
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));
    passed(1);
}

TEST_F(NoQualityMarksBeforeAProfile, Step2_GridWithoutMarks) {
    AFTER_STEP(1);
    ASSERT_TRUE(newJob(kUnprofiledJob, 1));
    ASSERT_TRUE(shotOnTheGrid(kUnprofiledJob, writeShot(QStringLiteral("unprofiled.dng"))));
    ASSERT_TRUE(waitForEvent([] { return program->title() == "  Place the Grid"; }));
    CppImageWidget* item = program->chartImage();
    const QImage screen = keep("unprofiled-grid");
    const QPoint origin = item->mapToScene(QPointF(0, 0)).toPoint();
    const QStringList marked = ItemRoad::patchSquaresUnlikeThePhotograph(
        screen, *item, *program->job()->getCurrentPatchGrid(), origin);
    EXPECT_TRUE(marked.isEmpty()) << marked.join('\n').toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("gridBack")));
    program.reset();
    passed(2);
}

// ---------------------------------------------------------------------------------------------
// Every job switched off in the job editor: the front page says so, and its drop field takes
// no photograph for a job it does not show.

const QString kLonelyJob = QStringLiteral("Switched Off 1");

class FrontPageWithOnlyDisabledJobsOffersNoDrop : public ShownRoad {
protected:
    // Every job of the program but this road's, switched on or off as a setting of the test.
    static QStringList otherJobs() {
        QStringList names;
        zv_JobListIF* jobs = program->facade->getJobList();
        for (int i = 0; jobs && i < jobs->count(); ++i)
            if (jobs->getJobAt(i)->getDisplayName() != kLonelyJob)
                names << jobs->getJobAt(i)->getDisplayName();
        return names;
    }
    static bool isOn(const QString& name) {
        zv_JobListIF* jobs = program->facade->getJobList();
        for (int i = 0; jobs && i < jobs->count(); ++i) {
            const auto* job = qobject_cast<const zv_Job*>(jobs->getJobAt(i));
            if (job && job->getDisplayName() == name)
                return job->enabled;
        }
        return false;
    }
    static inline QStringList switchedOff;
};

TEST_F(FrontPageWithOnlyDisabledJobsOffersNoDrop, Step1_TheLastJobSwitchedOff) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kLonelyJob, 1));
    // The other roads' jobs are switched off beforehand: this road's job is the last one on.
    for (const QString& job : otherJobs()) {
        if (isOn(job)) {
            program->facade->jobDisabled(job);
            switchedOff << job;
        }
    }
    ASSERT_TRUE(ui().click(QStringLiteral("toggleJobEditor")));
    ASSERT_TRUE(ui().shows("manageJobs"));
    auto* grid = qobject_cast<QQuickItem*>(ui().find("manageJobsGrid"));
    ASSERT_NE(grid, nullptr);
    zv_JobListIF* jobs = program->facade->getJobList();
    int index = -1;
    for (int i = 0; i < jobs->count(); ++i)
        if (jobs->getJobAt(i)->getDisplayName() == kLonelyJob)
            index = i;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, index),
                                          Q_ARG(int, 1))); // GridView.Beginning
    ScreenDriver::settle();
    ASSERT_TRUE(ui().click(QStringLiteral("jobSwitch_") + kLonelyJob));
    ASSERT_TRUE(waitForEvent([] { return !isOn(kLonelyJob); }));
    ASSERT_TRUE(ui().click(QStringLiteral("toggleProfiling")));
    ASSERT_TRUE(ui().shows("frontPage"));
    passed(1);
}

TEST_F(FrontPageWithOnlyDisabledJobsOffersNoDrop, Step2_NoDropForAHiddenJob) {
    AFTER_STEP(1);
    ASSERT_TRUE(waitForEvent([] { return ui().shownNow(QStringLiteral("frontNoJobs")) != nullptr; }));
    EXPECT_TRUE(textOf(QStringLiteral("frontNoJobs")).contains(QStringLiteral("JOB EDITOR")))
        << textOf(QStringLiteral("frontNoJobs")).toStdString();
    // The jobs slide says it alike.
    ui().run(QStringLiteral("Script.goJobsSlide()"));
    ASSERT_TRUE(waitForEvent([] { return ui().shownNow(QStringLiteral("slideNoJobs")) != nullptr; }));
    EXPECT_TRUE(textOf(QStringLiteral("slideNoJobs")).contains(QStringLiteral("JOB EDITOR")))
        << textOf(QStringLiteral("slideNoJobs")).toStdString();
    keep("jobs-slide-all-switched-off");
    ui().run(QStringLiteral("Script.goFrontPage(false)"));
    ASSERT_TRUE(ui().shows("frontPage"));
    QQuickItem* drop = ui().find("jobInfoDrop") ? qobject_cast<QQuickItem*>(ui().find("jobInfoDrop"))
                                                : nullptr;
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->property("jobName").toString().toStdString(), "");
    EXPECT_FALSE(drop->isEnabled());
    const QString hint = textOf(QStringLiteral("jobInfoHint"));
    EXPECT_FALSE(hint.contains(kLonelyJob)) << hint.toStdString();
    EXPECT_FALSE(hint.contains(QStringLiteral("photograph for"))) << hint.toStdString();
    // A click on the field opens no file dialogue for a job not shown.
    ASSERT_TRUE(ui().click(QStringLiteral("jobInfoBrowse")));
    ScreenDriver::settle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    keep("front-page-all-switched-off");
    // A shot dropped there goes nowhere.
    const QString before = program->key("name");
    dropFiles(drop, {writeShot(QStringLiteral("nowhere.dng"))});
    EXPECT_EQ(program->key("name").toStdString(), before.toStdString());
    EXPECT_FALSE(ui().shows("profilingPage"));
    for (const QString& job : switchedOff)
        program->facade->jobEnabled(job);
    program->facade->jobEnabled(kLonelyJob);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(2);
}

// ---------------------------------------------------------------------------------------------
// A raw dropped on the photograph of the grid screen becomes a shot of the target shown and is
// shown, and stays; a file that is no raw is refused with the reason.

const QString kDropJob = QStringLiteral("Dropped On 1");

class DropOnThePhotoIsAnswered : public ShownRoad {
protected:
    static inline QString firstShot;
};

TEST_F(DropOnThePhotoIsAnswered, Step1_ShotOnTheGrid) {
    firstShot = writeShot(QStringLiteral("dropped-first.dng"));
    if (firstShot.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kDropJob, 1));
    ASSERT_TRUE(shotOnTheGrid(kDropJob, firstShot));
    ASSERT_TRUE(waitForEvent([] { return program->title() == "  Place the Grid"; }));
    passed(1);
}

TEST_F(DropOnThePhotoIsAnswered, Step2_RawDroppedIsShownAndStays) {
    AFTER_STEP(1);
    ChartShotSettings other = ItemRoad::upsideDownShot();
    other.exposure = 0.8;
    const QString second = writeShot(QStringLiteral("dropped-second.dng"), other);
    ASSERT_FALSE(second.isEmpty());
    program->facade->currentJob.insert(QStringLiteral("imageProgress"), 0);
    dropFiles(program->chartImage(), {second});
    ASSERT_TRUE(waitForEvent([&] {
        return program->job()->getChartImagePath(0) == second &&
               program->key("imageProgress").toInt() == 100;
    })) << program->job()->getChartImagePath(0).toStdString();
    ScreenDriver::settle();
    // The photograph dropped is the one shown, on the grid, beside the first in the shot list.
    EXPECT_EQ(program->job()->getChartImagePath(0).toStdString(), second.toStdString());
    EXPECT_EQ(program->chartImage()->shot().toStdString(), second.toStdString());
    EXPECT_EQ(program->title().toStdString(), "  Place the Grid");
    EXPECT_TRUE(program->chartImage()->isLastShot());
    EXPECT_TRUE(ui().shownNow(QStringLiteral("profilingShot_1")) != nullptr);
    keep("dropped-on-the-photo");
    passed(2);
}

TEST_F(DropOnThePhotoIsAnswered, Step3_OtherFileRefusedWithTheReason) {
    AFTER_STEP(2);
    const QString picture = QDir::homePath() + QStringLiteral("/shots/dropped.jpg");
    QImage(16, 16, QImage::Format_RGB32).save(picture);
    dropFiles(program->chartImage(), {picture});
    ASSERT_TRUE(waitForEvent([] { return ui().shownNow(QStringLiteral("gridAlertWarning")) != nullptr; }));
    EXPECT_TRUE(textOf(QStringLiteral("gridAlertWarningMessage")).contains(QStringLiteral("dropped.jpg")))
        << textOf(QStringLiteral("gridAlertWarningMessage")).toStdString();
    keep("dropped-picture-refused");
    ASSERT_TRUE(ui().click(QStringLiteral("gridAlertWarningAccept")));
    EXPECT_EQ(program->job()->getChartImagePath(0).toStdString(), QDir::homePath().toStdString() +
                                                                     "/shots/dropped-second.dng");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("gridBack")));
    program.reset();
    passed(3);
}

} // namespace
