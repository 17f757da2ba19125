// Every tool button tells its purpose when the pointer rests on it, and every drop-down list
// closes as a person expects it to: on Escape, on a press elsewhere, on a second press on its
// field, and on its current value chosen again, which changes nothing.
#include "AcceptanceRoad.h"

#include <QToolTip>

namespace {

const char* const kChart = kShippedCharts[0][0];

class EveryControl : public WindowRoad {
protected:
    // The tip of the shown control of that name, once the pointer rested on it; the pointer
    // then leaves it and the tip goes.
    static QString tipOf(const QString& name) {
        QQuickItem* item = ui().shown(name);
        if (!item)
            return QStringLiteral("<no control ") + name + QLatin1Char('>');
        bringIntoView(item);
        QTest::mouseMove(window(), QPoint(1, window()->height() - 1));
        if (!waitForEvent([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("<a tip stays>");
        ScreenDriver::settle();
        QTest::mouseMove(window(),
                         item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        if (!waitForEvent([] { return QToolTip::isVisible() && !QToolTip::text().isEmpty(); }))
            return QStringLiteral("<no tip>");
        const QString tip = QToolTip::text();
        QTest::mouseMove(window(), QPoint(1, window()->height() - 1));
        return tip;
    }
    static void expectTips(const std::vector<std::pair<QString, const char*>>& tips) {
        for (const auto& [name, tip] : tips)
            EXPECT_EQ(tipOf(name).toStdString(), tip) << name.toStdString();
    }
    // The job's shot dropped on its tile from the front page: true once the grid shows it.
    static bool openGrid(const QString& job) {
        const ChartShotSettings shot = ItemRoad::upsideDownShot();
        if (shot.patchRgb.empty())
            return false;
        const QString path = QDir::homePath() + QStringLiteral("/shots/every-control.dng");
        QDir().mkpath(QFileInfo(path).absolutePath());
        return ItemRoad::writeShot(shot, path) && dropOnJob(job, {path}) &&
               waitForEvent([] { return ui().shows("profilingPage"); }) &&
               waitForEvent([] { return program->key("imageProgress").toInt() == 100; });
    }
    static bool haveChartData() { return !ItemRoad::upsideDownShot().patchRgb.empty(); }

    // The drop-down of that name opened by a press on its opener; true once it shows.
    static bool opens(const QString& opener, const QString& dropDown) {
        return ui().click(opener) && ui().shown(dropDown) != nullptr;
    }
    static bool closed(const QString& dropDown) {
        return waitForEvent([&] { return ui().shownNow(dropDown) == nullptr; });
    }
    // Escape, a press on the window's title, a second press on the opener: each closes it.
    static void expectClosingWays(const QString& opener, const QString& dropDown) {
        SCOPED_TRACE(dropDown.toStdString());
        ASSERT_TRUE(opens(opener, dropDown));
        QTest::keyClick(window(), Qt::Key_Escape);
        EXPECT_TRUE(closed(dropDown)) << "Escape";
        ASSERT_TRUE(opens(opener, dropDown));
        ASSERT_TRUE(ui().click(QStringLiteral("mainTitleText")));
        EXPECT_TRUE(closed(dropDown)) << "a press elsewhere";
        ASSERT_TRUE(opens(opener, dropDown));
        ASSERT_TRUE(ui().click(opener));
        EXPECT_TRUE(closed(dropDown)) << "a second press on its field";
    }
    // Each parameter offered: its list closes every way, and its current value chosen again
    // leaves the set unmarked.
    static void expectParameterListsClose(const QStringList& parameters) {
        for (const QString& parameter : parameters) {
            const QString opener = QStringLiteral("combo_") + parameter;
            const QString list = QStringLiteral("popup_") + parameter;
            ASSERT_NO_FATAL_FAILURE(expectClosingWays(opener, list));
            const std::string before = setField().toStdString();
            const QString value =
                program->facade->currentJob.value(QStringLiteral("expert")).toString();
            ASSERT_TRUE(opens(opener, list));
            QQuickItem* popup = ui().shownNow(list);
            const QString current = popup->property("current").toString();
            ASSERT_TRUE(ui().click(QStringLiteral("popupEntry_") + current)) << current.toStdString();
            EXPECT_TRUE(closed(list)) << "the current value chosen again";
            EXPECT_EQ(setField().toStdString(), before) << parameter.toStdString();
            EXPECT_EQ(program->facade->currentJob.value(QStringLiteral("expert")).toString(),
                      value);
        }
    }
};

TEST_F(EveryControl, EveryToolButtonHasItsTip) {
    ASSERT_TRUE(startProgram());
    const QString job = QStringLiteral("Tips 1");
    ASSERT_TRUE(newJob(job, 1));

    // The job editor's tools; moving is offered in the fixed order only.
    ASSERT_TRUE(ui().click(QStringLiteral("toggleJobEditor")));
    ASSERT_TRUE(ui().click(QStringLiteral("sortFixed")));
    ASSERT_TRUE(ui().click(QStringLiteral("sortNoteAccept")));
    // Among the jobs the earlier roads left, its tile is scrolled to first.
    ASSERT_TRUE(jobTool(QStringLiteral("editJob_"), job));
    expectTips({{QStringLiteral("editJob_") + job, "Edit the job"},
                {QStringLiteral("duplicateJob_") + job, "Duplicate the job"},
                {QStringLiteral("moveJob_") + job, "Drag to move the job"},
                {QStringLiteral("exportJob_") + job, "Export the job"},
                {QStringLiteral("deleteJob_") + job, "Delete the job"}});
    keep("job-editor-tip");
    // What the screens say themselves goes to the log as the program's own alerts do.
    ASSERT_TRUE(ui().click(QStringLiteral("exportJob_") + job));
    ASSERT_TRUE(ui().shown(QStringLiteral("alertGeneric")));
    EXPECT_FALSE(MessageLog::containing(QStringLiteral("WARNING: Not Implemented : Jobs cannot be "
                                                       "exported yet."))
                     .isEmpty())
        << MessageLog::text().toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("alertGenericAccept")));
    // The targets overview opened from the job editor goes back to it.
    ASSERT_TRUE(ui().click(QStringLiteral("targetSummary_") + job));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("targetsOverview"); }));
    ASSERT_TRUE(ui().click(QStringLiteral("overviewBack")));
    EXPECT_TRUE(waitForEvent([] { return ui().shows("manageJobs"); }));

    // The target card's reference file, then the set tools of the expert page.
    ASSERT_TRUE(ui().click(QStringLiteral("editJob_") + job));
    expectTips({{QStringLiteral("referenceFile_") + kChart, "Choose the reference file"}});
    // Another reference chosen for the chart is shown as the one chosen last, not as its default.
    QQuickItem* card = ui().shown(QStringLiteral("targetCard_") + kChart);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->property("referenceIsDefault").toBool());
    program->facade->changeTargetReferenceFile(
        QLatin1String(kChart),
        QUrl::fromLocalFile(zv_Application::getTemplatesPath() +
                            QStringLiteral("/References/Classic_preNov2014.txt"))
            .toString());
    EXPECT_TRUE(waitForEvent([&] {
        card = ui().shownNow(QStringLiteral("targetCard_") + kChart);
        return card && !card->property("referenceIsDefault").toBool();
    }));
    keep("reference-last-chosen");
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    ASSERT_TRUE(ui().click(QStringLiteral("furtherExpert")));
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("setNameField"), QStringLiteral("Tips")));
    expectTips({{QStringLiteral("duplicateSet"), "Duplicate the set"},
                {QStringLiteral("setListButton"), "Load a saved set"},
                {QStringLiteral("deleteSet"), "DELETE CURRENT SET"},
                {QStringLiteral("lock_exposureOffset"), "Lock the parameter"}});
    keep("expert-page-tip");
    // A name no set was stored under is not asked about: it is said that there is none.
    ASSERT_TRUE(ui().click(QStringLiteral("deleteSet")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("alertWarning"); }));
    EXPECT_FALSE(ui().shows("deleteSetAlert"));
    EXPECT_EQ(program->key("alertWarningMessage"), "There is no stored set named \"Tips\".");
    ASSERT_TRUE(ui().click(QStringLiteral("alertWarningAccept")));
    // A refused name stays where it was typed, in the field and in the duplicate dialogue.
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("setNameField"), QStringLiteral("a|b")));
    ASSERT_TRUE(ui().click(QStringLiteral("saveSet")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("alertWarning"); }));
    ASSERT_TRUE(ui().click(QStringLiteral("alertWarningAccept")));
    EXPECT_EQ(setField(), "a|b");
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("setNameField"), QStringLiteral("Tips")));
    ASSERT_TRUE(ui().click(QStringLiteral("duplicateSet")));
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("duplicateSetDialogField"), QStringLiteral("c|d")));
    ASSERT_TRUE(ui().click(QStringLiteral("duplicateSetDialogOk")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("alertWarning"); }));
    keep("duplicate-set-refused");
    ASSERT_TRUE(ui().click(QStringLiteral("alertWarningAccept")));
    EXPECT_TRUE(ui().shows("duplicateSetDialog"));
    EXPECT_EQ(text("duplicateSetDialogField"), "c|d");
    ASSERT_TRUE(ui().click(QStringLiteral("duplicateSetDialogCancel")));
    ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsBack")));
    ASSERT_TRUE(ui().click(QStringLiteral("toggleProfiling")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));

    // The grid screen's tools, which name what a press does now.
    if (!haveChartData())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(openGrid(job));
    expectTips({{QStringLiteral("toolZoomIn"), "Zoom in"},
                {QStringLiteral("toolZoomOut"), "Zoom out"},
                {QStringLiteral("toolRotateLeft"), "Rotate left"},
                {QStringLiteral("toolRotateRight"), "Rotate right"},
                {QStringLiteral("toolMask"), "Mask of 4 points: switch to 9 points"},
                {QStringLiteral("toolGrid"), "Hide the grid"},
                {QStringLiteral("toolPicker"), "Show the colour picker"}});
    keep("grid-tool-tip");

    // The folder button of quality control.
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(profilingSucceeds());
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return program->title() == "  Quality Control"; }));
    expectTips({{QStringLiteral("qaShowProfile"), "Show the profile in its folder"}});
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

TEST_F(EveryControl, PopupsCloseOnEscapeAndOutside) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openNewJobsExpertPage());
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("setNameField"), QStringLiteral("Popups")));
    ASSERT_TRUE(ui().click(QStringLiteral("saveSet")));
    ASSERT_EQ(setField(), "Popups");

    // The set list, then every parameter of the expert page.
    ASSERT_NO_FATAL_FAILURE(
        expectClosingWays(QStringLiteral("setListButton"), QStringLiteral("setList")));
    ASSERT_TRUE(opens(QStringLiteral("combo_exposureOffset"), QStringLiteral("popup_exposureOffset")));
    keep("parameter-list-open");
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(closed(QStringLiteral("popup_exposureOffset")));
    ASSERT_NO_FATAL_FAILURE(expectParameterListsClose(
        {QStringLiteral("exposureOffset"), QStringLiteral("profileOptimization")}));
    keep("parameter-lists-closed");

    // "Save Profile" of the DNG camera profile job: its kind's parameters only, lists alike.
    ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    ASSERT_TRUE(saveJobForProfiling(QStringLiteral("Popups 1")));
    if (!haveChartData())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(openGrid(QStringLiteral("Popups 1")));
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(ui().shows("profilingExpert"));
    EXPECT_TRUE(ui().shownNow(QStringLiteral("expertTab_itemCamera")));
    for (const char* other : {"expertTab_itemAll", "expertTab_itemC1", "expertTab_itemIcc"})
        EXPECT_FALSE(ui().shownNow(QLatin1String(other))) << other;
    ASSERT_NO_FATAL_FAILURE(expectParameterListsClose(
        {QStringLiteral("exposureOffset"), QStringLiteral("profileOptimization")}));
    keep("save-profile-lists-closed");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

} // namespace
