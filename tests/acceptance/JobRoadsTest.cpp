// Two roads of the job screens through the program's real window: a job of two targets (one
// chart shot twice) profiled, checked and profiled again, NEXT walking its targets; and the job
// editor's fixed order, changed by dragging a tile's move handle and kept over a restart.
#include "AcceptanceRoad.h"

#include "zv_JobListIF.h"

namespace {

// ---------------------------------------------------------------------------------------------
// A two-target job: both targets get a shot, NEXT walks them, and the job is profiled three
// times in one session, through quality control and back, both targets measured each time.

const QString kMultiJob = QStringLiteral("Multi 1");

class MultiTargetRoad : public WindowRoad {
protected:
    static inline QStringList shots;
};

TEST_F(MultiTargetRoad, Step1_TwoTargetJobIsSaved) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kMultiJob, 2));
    zv_Job read(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
    read.readFromXML(jobPath(kMultiJob));
    EXPECT_FALSE(read.isBroken());
    ASSERT_EQ(read.targetInfos().size(), 2);
    EXPECT_TRUE(read.targetInfos().at(1)->isClone);
    keep("multi-front");
    passed(1);
}

TEST_F(MultiTargetRoad, Step2_AShotForEachTargetOpensTheGrid) {
    AFTER_STEP(1);
    const ChartShotSettings shot = ItemRoad::upsideDownShot();
    if (shot.patchRgb.empty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
    ASSERT_NE(drop, nullptr);
    for (int target = 0; target < 2; ++target) {
        const QString path =
            QDir::homePath() + QStringLiteral("/shots/multi-%1.dng").arg(target + 1);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(ItemRoad::writeShot(shot, path));
        shots << path;
        program->facade->currentJob.insert(QStringLiteral("imageProgress"), 0);
        dropFiles(drop, {path});
        ASSERT_TRUE(waitForEvent([] { return program->key("imageProgress").toInt() == 100; }));
        if (target == 0) {
            EXPECT_TRUE(waitForEvent(
                [] { return program->job() && program->job()->getCurrentTargetIndex() == 1; }));
        }
    }
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Place the Grid");
    zv_Job* job = program->job();
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->targetInfos().size(), 2);
    for (int target = 0; target < 2; ++target)
        EXPECT_EQ(job->targetInfos().at(target)->shots, QStringList{shots.at(target)});
    // Placing the grid starts on the first target.
    EXPECT_TRUE(waitForEvent([] { return chosenTarget() == 0; })) << chosenTarget();
    EXPECT_EQ(job->getCurrentTargetIndex(), 0);
    EXPECT_EQ(program->chartImage()->shot(), shots.at(0));
    EXPECT_EQ(text("gridNext"), "NEXT");
    keep("multi-grid-first-target");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

// NEXT selects the second target, then offers the expert step; BACK returns to the grid, where
// the last target stays chosen and the button reads START PROFILING.
TEST_F(MultiTargetRoad, Step3_NextWalksTheTargets) {
    AFTER_STEP(2);
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    EXPECT_FALSE(ui().shows("profilingExpert")) << "NEXT skipped the second target";
    EXPECT_TRUE(waitForEvent([] { return chosenTarget() == 1; })) << chosenTarget();
    EXPECT_EQ(program->job()->getCurrentTargetIndex(), 1);
    EXPECT_EQ(program->chartImage()->shot(), shots.value(1));
    keep("multi-grid-second-target");
    const bool expertStep = !program->facade->isExpertModeLocked();
    EXPECT_EQ(text("gridNext"), expertStep ? "NEXT" : "START PROFILING");
    if (expertStep) {
        ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
        ASSERT_TRUE(ui().shows("profilingExpert"));
        EXPECT_EQ(program->title(), "  Save Profile");
        ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
        EXPECT_FALSE(ui().shows("profilingExpert"));
    }
    EXPECT_EQ(chosenTarget(), 1);
    EXPECT_EQ(text("gridNext"), "START PROFILING");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(3);
}

// Each run: NEXT walks to the last target, START PROFILING (with the questions a run after the
// first one meets) makes the profile of both targets; BACK from quality control shows the grid
// on the first target again.
TEST_F(MultiTargetRoad, Step4_ProfilesAgainAfterQualityControl) {
    AFTER_STEP(3);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        MessageLog::clear();
        // A setting changed after the first run makes the job one to save again: SAVE JOB asks,
        // and OVERWRITE saves the job, which then reads its file back.
        if (run > 1)
            program->facade->expertParamChanged(
                QStringLiteral("exposureOffset"),
                run == 2 ? QStringLiteral("0.5") : QStringLiteral("None"), false);
        QList<int> walked;
        bool saved = false;
        for (int press = 0; press < 8 && !ui().shows("profilingProgress"); ++press) {
            if (ui().shows("profilingExpert")) {
                ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
            } else if (ui().shows("profileExistsAlert")) {
                ASSERT_TRUE(ui().click(QStringLiteral("profileExistsAlertAccept")));
            } else if (ui().shows("alertJobExists")) {
                ASSERT_TRUE(ui().click(QStringLiteral("alertJobExistsAccept")));
                saved = true;
            } else {
                ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
                walked << chosenTarget();
            }
            ScreenDriver::settle();
        }
        ASSERT_FALSE(walked.isEmpty());
        EXPECT_EQ(walked.first(), 1) << "NEXT did not choose the second target";
        EXPECT_EQ(saved, run > 1);
        ASSERT_TRUE(waitForEvent([] {
            return !program->key("alertInformationTitle").isEmpty() ||
                   !program->key("alertCriticalTitle").isEmpty();
        }));
        ASSERT_EQ(program->key("alertInformationTitle"), "SUCCESS!")
            << program->key("alertCriticalTitle").toStdString() << ": "
            << program->key("alertCriticalMessage").toStdString() << "\n"
            << MessageLog::text().toStdString();
        EXPECT_TRUE(MessageLog::containing("no patch holds device values").isEmpty());
        zv_Job* job = program->job();
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(job->targetInfos().size(), 2);
        for (int target = 0; target < 2; ++target)
            EXPECT_EQ(job->targetInfos().at(target)->shots, QStringList{shots.at(target)});
        ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
        ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
        EXPECT_EQ(program->title(), "  Quality Control");
        if (run == 1)
            keep("multi-quality-control");
        ASSERT_TRUE(ui().click(QStringLiteral("qaBack")));
        ASSERT_TRUE(waitForEvent([] {
            return program->title() == "  Place the Grid" || ui().shows("profilingExpert");
        }));
        if (ui().shows("profilingExpert")) {
            ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
        }
        EXPECT_EQ(chosenTarget(), 0);
        EXPECT_EQ(program->chartImage()->shot(), shots.at(0));
        EXPECT_EQ(text("gridNext"), "NEXT");
        if (run == 1)
            keep("multi-back-on-the-grid");
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("gridBack")));
    program.reset();
    passed(4);
}

// ---------------------------------------------------------------------------------------------
// The job editor in the fixed sorting: a tile dragged by its move handle onto another tile takes
// that place, and the order is saved and read again at the next start; the header above the
// tiles tells the sorting in force.

const QString kOrderJobs[] = {QStringLiteral("Order A"), QStringLiteral("Order B"),
                              QStringLiteral("Order C")};

class JobOrderRoad : public WindowRoad {
protected:
    // The jobs of this road in the order the program holds them.
    static QStringList order() {
        QStringList names;
        zv_JobListIF* jobs = program->facade->getJobList();
        for (int i = 0; jobs && i < jobs->count(); ++i) {
            const QString name = jobs->getJobAt(i)->getDisplayName();
            if (name.startsWith(QLatin1String("Order ")))
                names << name;
        }
        return names;
    }
    static QString sortingHeader() {
        QQuickItem* header = ui().shownNow(QStringLiteral("manageJobToolbarSorting"));
        return header ? header->property("text").toString() : QStringLiteral("<none>");
    }
    static bool openJobEditor() {
        return ui().click(QStringLiteral("toggleJobEditor")) && ui().shows("manageJobs");
    }
    // The index of the job in the program's list, which the job editor's tiles follow.
    static int indexOf(const QString& job) {
        zv_JobListIF* jobs = program->facade->getJobList();
        for (int i = 0; jobs && i < jobs->count(); ++i)
            if (jobs->getJobAt(i)->getDisplayName() == job)
                return i;
        return -1;
    }
    // The shown item of that name within the tile of the job editor at that index.
    static QQuickItem* inTile(QQuickItem* grid, int index, const QString& name) {
        QQuickItem* tile = nullptr;
        if (!QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile),
                                       Q_ARG(int, index)) ||
            !tile)
            return nullptr;
        return ScreenDriver::findItem(tile, name, true);
    }
    // The mouse pressed on the move handle of one job, moved in steps onto another job's tile
    // and released there. Each step waits for the job editor to take the one before: the tiles
    // laid out from the program's list (settling waits for the editor's list to read it), the
    // drag started on the pressed tile (the grid's "dragFrom"), the dragged tile over the other
    // one (its "dragTo"), the drop taken.
    static ::testing::AssertionResult dragTile(const QString& job, const QString& onto) {
        auto* grid = qobject_cast<QQuickItem*>(ui().find("manageJobsGrid"));
        const int from = indexOf(job);
        const int to = indexOf(onto);
        if (!grid || from < 0 || to < 0)
            return ::testing::AssertionFailure() << "no job editor or no such jobs";
        ScreenDriver::settle();
        // Other roads' jobs come first: the view is scrolled to the dragged job's row.
        if (!QMetaObject::invokeMethod(grid, "forceLayout") ||
            !QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, from),
                                       Q_ARG(int, 1))) // GridView.Beginning
            return ::testing::AssertionFailure() << "the job editor cannot be scrolled";
        ScreenDriver::settle();
        QQuickItem* handle = inTile(grid, from, QStringLiteral("moveJob_") + job);
        QQuickItem* tile = inTile(grid, to, QStringLiteral("jobTile_") + onto);
        if (!handle || !tile)
            return ::testing::AssertionFailure() << "no handle or no tile shown";
        const QPoint start =
            handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        const QPoint end =
            tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        const auto dragged = [grid](const char* property, int index) {
            return waitForEvent([=] { return grid->property(property).toInt() == index; });
        };
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, start);
        if (!dragged("dragFrom", from))
            return ::testing::AssertionFailure() << "the drag did not start";
        const int steps = 12;
        for (int k = 1; k <= steps; ++k)
            QTest::mouseMove(window(), start + (end - start) * k / steps);
        if (!dragged("dragTo", to))
            return ::testing::AssertionFailure()
                   << "the tile was not dragged over the other: over "
                   << grid->property("dragTo").toInt() << " for " << to;
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, end);
        if (!dragged("dragFrom", -1))
            return ::testing::AssertionFailure() << "the drop was not taken";
        return ::testing::AssertionSuccess();
    }

    static inline QStringList moved;
};

TEST_F(JobOrderRoad, Step1_ThreeJobs) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kOrderJobs[0], 1));
    for (int k = 1; k < 3; ++k) {
        QFile::remove(jobPath(kOrderJobs[k]));
        ASSERT_TRUE(QFile::copy(jobPath(kOrderJobs[0]), jobPath(kOrderJobs[k])));
    }
    ASSERT_TRUE(startProgram());
    ASSERT_EQ(order().size(), 3);
    passed(1);
}

TEST_F(JobOrderRoad, Step2_FixedSorting) {
    AFTER_STEP(1);
    ASSERT_TRUE(openJobEditor());
    ASSERT_TRUE(ui().click(QStringLiteral("sortFixed")));
    ASSERT_TRUE(ui().click(QStringLiteral("sortNoteAccept")));
    EXPECT_FALSE(program->facade->isSortingJobsAuto());
    keep("job-order-fixed");
    passed(2);
}

TEST_F(JobOrderRoad, Step3_DraggedTileTakesItsPlace) {
    AFTER_STEP(2);
    const QStringList before = order();
    ASSERT_EQ(before.size(), 3);
    // The second onto the third (the two copies, next to each other at the end of the fixed
    // order): they change places.
    ASSERT_TRUE(dragTile(before.at(1), before.at(2)));
    moved = QStringList{before.at(0), before.at(2), before.at(1)};
    EXPECT_TRUE(waitForEvent([] { return order() == moved; })) << order().join(", ").toStdString();
    QStringList stored = zv_Settings::instance()->getFixedJobsList().split(QLatin1Char('|'));
    stored.erase(std::remove_if(stored.begin(), stored.end(),
                                [](const QString& name) { return !name.startsWith("Order "); }),
                 stored.end());
    EXPECT_EQ(stored, moved);
    // The screens were given the new order: the tiles are laid out from it.
    const auto listed = [] {
        const QString xml = program->facade->allJobs.value(QStringLiteral("xml")).toString();
        return xml.indexOf("<jobName>" + moved.at(1) + "</jobName>") <
               xml.indexOf("<jobName>" + moved.at(2) + "</jobName>");
    };
    EXPECT_TRUE(waitForEvent(listed));
    keep("job-order-moved");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(3);
}

// After a restart the order is the one left; the header follows each change of the sorting, and
// the handles move nothing while the jobs follow their last use.
TEST_F(JobOrderRoad, Step4_OrderSurvivesARestart) {
    AFTER_STEP(3);
    ASSERT_TRUE(startProgram());
    EXPECT_FALSE(program->facade->isSortingJobsAuto());
    EXPECT_EQ(order(), moved);
    ASSERT_TRUE(openJobEditor());
    EXPECT_EQ(sortingHeader(), "Sorted as you arranged them");
    EXPECT_TRUE(ui().shown(QStringLiteral("moveJob_") + moved.first())->isEnabled());
    keep("job-order-restarted");
    // Back to the automatic order, also for the roads after this one.
    ASSERT_TRUE(ui().click(QStringLiteral("sortAuto")));
    ASSERT_TRUE(ui().click(QStringLiteral("sortNoteAccept")));
    EXPECT_TRUE(program->facade->isSortingJobsAuto());
    EXPECT_EQ(sortingHeader(), "Sorted by last use");
    EXPECT_FALSE(ui().shown(QStringLiteral("moveJob_") + moved.first())->isEnabled());
    keep("job-order-auto");
    ASSERT_TRUE(ui().click(QStringLiteral("toggleProfiling")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(4);
}

} // namespace
