// Every control of the expert settings and of the grid screen does what it shows, through the
// program's real window: parameter sets and their name field, the custom information, locks that
// hold while profiling, the colour picker, the grid button, the pickers without effect, the
// compare profile of quality control and the reference-file dialogue of a target card.
#include "AcceptanceRoad.h"

namespace {

const QString kJob = QStringLiteral("Controls 1");
const char* const kChart = kShippedCharts[0][0];

class ScreenControls : public WindowRoad {
protected:
    static QString setPath(const QString& name) {
        return zv_Application::getSetsPath() + QLatin1Char('/') + name + QLatin1String(".xml");
    }
    static QString textOf(const QString& name) {
        QQuickItem* item = ui().shownNow(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    static QString iconOf(const QString& name) {
        QQuickItem* item = ui().shownNow(name);
        return item ? item->property("iconName").toString() : QStringLiteral("<none>");
    }
    // The chart image area as drawn, for comparing what the grid button changes.
    static QImage photo() {
        const QImage screen = keep("grid-area");
        CppImageWidget* item = program->chartImage();
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return screen.copy(area.toRect());
    }
    static void newJobOnTheChart() {
        ASSERT_TRUE(ui().click(QStringLiteral("newJob")));
        ASSERT_TRUE(ui().click(QStringLiteral("selectTarget_") + kChart));
        ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
        ASSERT_TRUE(ui().click(QStringLiteral("furtherExpert")));
        ASSERT_TRUE(ui().shows("jobExpertPage"));
    }

    static inline QString shotPath;
};

// The set-name field shows the set the job uses after loading, renaming and deleting sets;
// the list of sets opens under the field.
TEST_F(ScreenControls, Step1_SetNameFieldShowsTheJobsSet) {
    ASSERT_TRUE(startProgram());
    newJobOnTheChart();
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("setNameField"), QStringLiteral("Studio")));
    ASSERT_TRUE(ui().click(QStringLiteral("saveSet")));
    ASSERT_TRUE(QFileInfo::exists(setPath(QStringLiteral("Studio"))));
    EXPECT_EQ(program->key("expertSetName"), "Studio");

    ASSERT_TRUE(ui().click(QStringLiteral("setListButton")));
    QQuickItem* list = ui().shown(QStringLiteral("setList"));
    ASSERT_NE(list, nullptr);
    QQuickItem* field = ui().shown(QStringLiteral("setNameField"));
    const QRectF under = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    const QRectF above = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
    EXPECT_NEAR(under.left(), above.left(), 0.5);
    EXPECT_GE(under.top(), above.bottom());
    keep("set-list");
    ASSERT_TRUE(ui().click(QStringLiteral("applySet_Studio")));
    EXPECT_EQ(setField(), "Studio");

    // A parameter changed after the set was applied: its list says what it does, and the field
    // keeps the set's name marked as modified; SAVE SET stores it under the plain name.
    ASSERT_TRUE(ui().click(QStringLiteral("combo_exposureOffset")));
    ASSERT_TRUE(ui().shown(QStringLiteral("popupInfo")));
    EXPECT_EQ(textOf(QStringLiteral("popupInfoHeading")), "EXPOSURE OFFSET");
    EXPECT_EQ(textOf(QStringLiteral("popupInfoText")),
              "Increase the exposure by a multiple of half stops.");
    keep("parameter-list-info");
    ASSERT_TRUE(ui().click(QStringLiteral("popupEntry_1")));
    EXPECT_EQ(setField(), "Studio (*)");
    EXPECT_EQ(program->key("expertSetName"), "Studio (*)");
    keep("set-modified");
    ASSERT_TRUE(ui().click(QStringLiteral("saveSet")));
    ASSERT_TRUE(ui().shown(QStringLiteral("setExistsAlert")));
    ASSERT_TRUE(ui().click(QStringLiteral("setExistsAlertAccept")));
    EXPECT_EQ(setField(), "Studio");
    const QByteArray studio = readAll(setPath(QStringLiteral("Studio")));
    EXPECT_TRUE(studio.contains("<ExpertExposureOffset>1<")) << studio.toStdString();

    // Saved again under a name in use: RENAME saves under the new name, which the field shows.
    ASSERT_TRUE(ui().click(QStringLiteral("saveSet")));
    ASSERT_TRUE(ui().shown(QStringLiteral("setExistsAlert")));
    ASSERT_TRUE(ui().click(QStringLiteral("setExistsAlertReject")));
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("renameSetDialogField"), QStringLiteral("Loft")));
    ASSERT_TRUE(ui().click(QStringLiteral("renameSetDialogOk")));
    EXPECT_TRUE(QFileInfo::exists(setPath(QStringLiteral("Loft"))));
    EXPECT_EQ(program->key("expertSetName"), "Loft");
    EXPECT_EQ(setField(), "Loft");
    keep("set-renamed");

    // The set in use deleted, the job has none.
    ASSERT_TRUE(ui().click(QStringLiteral("deleteSet")));
    ASSERT_TRUE(ui().click(QStringLiteral("deleteSetAlertAccept")));
    EXPECT_FALSE(QFileInfo::exists(setPath(QStringLiteral("Loft"))));
    EXPECT_EQ(program->key("expertSetName"), "");
    EXPECT_EQ(setField(), "");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(1);
}

// Custom information turned off is gone from the job; no set carries it either way.
TEST_F(ScreenControls, Step2_CustomInformationTurnedOffIsNotKept) {
    AFTER_STEP(1);
    EXPECT_EQ(textOf(QStringLiteral("customInfoToggle")), "CUSTOM INFO IS DISABLED");
    ASSERT_TRUE(ui().click(QStringLiteral("customInfoToggle")));
    EXPECT_EQ(textOf(QStringLiteral("customInfoToggle")), "USE CUSTOM INFO IN PROFILE");
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("info_CREATOR"), QStringLiteral("Ann Example")));
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_TRUE(waitForEvent([] { return program->key("info").contains(QStringLiteral("Ann Example")); }))
        << program->key("info").toStdString();
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("setNameField"), QStringLiteral("With Info")));
    ASSERT_TRUE(ui().click(QStringLiteral("saveSet")));
    keep("custom-info-used");

    ASSERT_TRUE(ui().click(QStringLiteral("customInfoToggle")));
    EXPECT_EQ(textOf(QStringLiteral("customInfoToggle")), "CUSTOM INFO IS DISABLED");
    EXPECT_TRUE(waitForEvent([] { return textOf(QStringLiteral("info_CREATOR")).isEmpty(); }));
    EXPECT_FALSE(program->key("info").contains(QStringLiteral("Ann Example")));
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("setNameField"), QStringLiteral("Bare")));
    ASSERT_TRUE(ui().click(QStringLiteral("saveSet")));
    keep("custom-info-disabled");
    for (const char* set : {"With Info", "Bare"}) {
        const QByteArray text = readAll(setPath(QLatin1String(set)));
        EXPECT_TRUE(text.contains("<ExpertSettings>")) << set;
        EXPECT_FALSE(text.contains("JobInfo")) << set << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains("InfoCreator")) << set;
    }
    passed(2);
}

// A locked parameter opens no list: pressing it says it is locked.
TEST_F(ScreenControls, Step3_LockedParameterStaysLocked) {
    AFTER_STEP(1);
    const QString optimisation = QStringLiteral("profileOptimization");
    ASSERT_TRUE(ui().click(QStringLiteral("lock_") + optimisation));
    ASSERT_TRUE(ui().shown(QStringLiteral("parameterLockedAlert")));
    EXPECT_EQ(textOf(QStringLiteral("parameterLockedAlertTitle")), "Parameter is locked");
    keep("parameter-locked");
    ASSERT_TRUE(ui().click(QStringLiteral("parameterLockedAlertAccept")));
    ASSERT_TRUE(ui().click(QStringLiteral("combo_") + optimisation));
    EXPECT_FALSE(ui().shownNow(QStringLiteral("popupEntry_ΔE 76")));
    ASSERT_TRUE(ui().shownNow(QStringLiteral("parameterLockedAlert")));
    ASSERT_TRUE(ui().click(QStringLiteral("parameterLockedAlertAccept")));
    passed(3);
}

// The job saved with its lock; its shot opens the grid.
TEST_F(ScreenControls, Step4_DroppedShotOpensTheGrid) {
    AFTER_STEP(1);
    ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    ASSERT_TRUE(ui().click(QStringLiteral("furtherProfiling")));
    ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("saveJobDialogField"), kJob));
    ASSERT_TRUE(ui().click(QStringLiteral("saveJobDialogOk")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));
    EXPECT_TRUE(readAll(jobPath(kJob)).contains("<ExpertProfileOptimization locked='true'>"));
    const ChartShotSettings shot = ItemRoad::upsideDownShot();
    if (shot.patchRgb.empty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    shotPath = QDir::homePath() + QStringLiteral("/shots/controls.dng");
    QDir().mkpath(QFileInfo(shotPath).absolutePath());
    ASSERT_TRUE(ItemRoad::writeShot(shot, shotPath));
    QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
    ASSERT_NE(drop, nullptr);
    ASSERT_TRUE(waitForEvent([&] { return drop->property("jobName").toString() == kJob; }));
    dropFiles(drop, {shotPath});
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_TRUE(waitForEvent([] { return program->key("imageProgress").toInt() == 100; }));
    EXPECT_EQ(program->title(), "  Place the Grid");
    passed(4);
}

// One press of the picker button shows the magnifier, the next hides it.
TEST_F(ScreenControls, Step5_ColourPickerShowsAndHides) {
    AFTER_STEP(4);
    const QString button = QStringLiteral("toolPicker");
    EXPECT_FALSE(ui().shownNow(QStringLiteral("colorPicker")));
    EXPECT_EQ(iconOf(button), "picker-off");
    ASSERT_TRUE(ui().click(button));
    EXPECT_TRUE(program->facade->qaColorPicker.value("visible").toBool());
    EXPECT_TRUE(ui().shownNow(QStringLiteral("colorPicker")));
    EXPECT_EQ(iconOf(button), "picker-on");
    // The magnifier follows the mouse over the photo.
    CppImageWidget* item = program->chartImage();
    const QPoint middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window(), middle);
    ScreenDriver::settle();
    keep("colour-picker-shown");
    ASSERT_TRUE(ui().click(button));
    EXPECT_FALSE(program->facade->qaColorPicker.value("visible").toBool());
    EXPECT_FALSE(ui().shownNow(QStringLiteral("colorPicker")));
    EXPECT_EQ(iconOf(button), "picker-off");
    keep("colour-picker-hidden");
    passed(5);
}

// The grid button hides the grid and shows it again; the pickers that pick nothing are offered
// as disabled.
TEST_F(ScreenControls, Step6_GridButtonHidesTheGrid) {
    AFTER_STEP(4);
    for (const char* picker : {"toolPickerWhite", "toolPickerRgb"}) {
        QQuickItem* button = ui().shown(QLatin1String(picker));
        ASSERT_NE(button, nullptr) << picker;
        EXPECT_FALSE(button->isEnabled()) << picker;
    }
    const QImage withGrid = photo();
    ASSERT_TRUE(ui().click(QStringLiteral("toolGrid")));
    EXPECT_EQ(iconOf(QStringLiteral("toolGrid")), "grid-off");
    EXPECT_FALSE(program->chartImage()->isGridVisible());
    EXPECT_NE(photo(), withGrid) << "the grid is still drawn";
    ASSERT_TRUE(ui().click(QStringLiteral("toolGrid")));
    EXPECT_EQ(iconOf(QStringLiteral("toolGrid")), "grid-on");
    EXPECT_EQ(photo(), withGrid);
    passed(6);
}

// "Save Profile" offers only the parameters the job leaves open; the locked one keeps its value.
TEST_F(ScreenControls, Step7_SaveProfileOffersNoLockedParameter) {
    AFTER_STEP(4);
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(ui().shows("profilingExpert"));
    EXPECT_EQ(program->title(), "  Save Profile");
    EXPECT_FALSE(ui().shownNow(QStringLiteral("combo_profileOptimization")));
    EXPECT_TRUE(ui().shownNow(QStringLiteral("combo_exposureOffset")));
    keep("save-profile-locked");
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(waitForEvent([] {
        return !program->key("alertInformationTitle").isEmpty() ||
               !program->key("alertCriticalTitle").isEmpty();
    }));
    EXPECT_EQ(program->key("alertInformationTitle"), "SUCCESS!")
        << program->key("alertCriticalMessage").toStdString();
    EXPECT_EQ(program->job()->getExpertSettings()->getProfileOptimization(), "ΔE 2000");
    passed(7);
}

// The compare list shows the profile compared with, also when the list changes under it.
TEST_F(ScreenControls, Step8_CompareProfileShowsWhatIsChosen) {
    AFTER_STEP(7);
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Quality Control");
    QQuickItem* compare = ui().shown(QStringLiteral("qaCompareProfile"));
    ASSERT_NE(compare, nullptr);
    const auto shown = [compare] { return compare->property("currentText").toString().toStdString(); };
    const std::string chosen = program->key("compareProfileName").toStdString();
    EXPECT_FALSE(chosen.empty());
    EXPECT_EQ(shown(), chosen);
    // Another profile listed before the chosen one leaves the choice shown.
    VelmorixQt& facade = *program->facade;
    facade.allProfiles.insert(QStringLiteral("list"),
                              QStringLiteral("Another|") + facade.allProfiles.value("list").toString());
    ScreenDriver::settle();
    EXPECT_EQ(shown(), chosen);
    facade.selectedProfileCompareChanged(QStringLiteral("Another"));
    EXPECT_TRUE(waitForEvent([&] { return shown() == "Another"; })) << shown();
    keep("compare-profile");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(8);
}

// A new job's expert settings show no set of the job before, also after one was loaded.
TEST_F(ScreenControls, Step9_NextJobStartsWithoutASet) {
    AFTER_STEP(4);
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(ui().click(QStringLiteral("toggleJobEditor")));
    ASSERT_TRUE(ui().click(QStringLiteral("editJob_") + kJob));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    ASSERT_TRUE(ui().click(QStringLiteral("furtherExpert")));
    EXPECT_EQ(setField(), "Bare");
    ASSERT_TRUE(ui().click(QStringLiteral("setListButton")));
    ASSERT_TRUE(ui().click(QStringLiteral("applySet_With Info")));
    EXPECT_EQ(setField(), "With Info");
    ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsBack")));
    ASSERT_TRUE(ui().click(QStringLiteral("newJob")));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTarget_") + kChart));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    ASSERT_TRUE(ui().click(QStringLiteral("furtherExpert")));
    EXPECT_EQ(setField(), "");
    keep("next-job-set");
    program.reset();
}

// The reference-file button of a target card opens its dialogue on the chart's reference folder.
TEST_F(ScreenControls, ReferenceFileDialogueOpensInTheReferenceFolder) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(ui().click(QStringLiteral("newJob")));
    QString title;
    QString folder;
    QTimer poll;
    answerWhenShown<QFileDialog>(poll, [&](QFileDialog* chooser) {
        title = chooser->windowTitle();
        folder = chooser->directory().absolutePath();
        chooser->grab().save(QStringLiteral(VELMOR_ACCEPTANCE_SCREENS "/reference-dialogue.png"));
        chooser->reject();
    });
    ASSERT_TRUE(ui().click(QStringLiteral("referenceFile_") + kChart));
    ASSERT_TRUE(waitForEvent([&] { return !title.isEmpty(); })) << "no dialogue opened";
    EXPECT_EQ(title, "Please choose a reference file");
    const QString references =
        QDir(zv_Application::getTemplatesPath() + QStringLiteral("/References")).absolutePath();
    EXPECT_EQ(folder.toStdString(), references.toStdString());
    program.reset();
}

} // namespace
