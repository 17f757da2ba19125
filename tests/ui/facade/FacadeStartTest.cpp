#include "FacadeFixture.h"

#include "DataFolders.h"
#include "VelmorixStart.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaMethod>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTranslator>

namespace {

struct FontCase {
    double dpi;
    std::map<QString, int> sizes;
};

// The font sizes at the reference resolution and at 120 dpi, and a screen that reports none.
TEST_F(FacadeTest, PropsHoldFontSizesAndScreenUnits) {
    const FontCase cases[] = {
        {96.0, {{"FT_10", 7}, {"FT_12", 8}, {"FT_13", 9}, {"FT_14", 10}, {"FT_15", 10},
                {"FT_16", 11}, {"FT_18", 12}, {"FT_20", 14}, {"FT_22", 15}, {"FT_24", 17},
                {"FT_30", 21}, {"FT_40", 28}, {"FT_60", 43}}},
        {120.0, {{"FT_10", 5}, {"FT_60", 34}}},
        {0.0, {{"FT_10", 7}, {"FT_60", 43}}},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.dpi);
        VelmorixQt facade;
        facade.initRatios(c.dpi);
        facade.initPropsMap();
        for (const auto& [key, size] : c.sizes)
            EXPECT_EQ(facade.props.value(key).toInt(), size) << key.toStdString();
        EXPECT_EQ(facade.props.value("u1200").type(), QVariant::Double);
        EXPECT_DOUBLE_EQ(facade.props.value("u1200").toDouble(), 1200.0);
        EXPECT_EQ(facade.props.value("p1200").type(), QVariant::Int);
        EXPECT_EQ(facade.props.value("p1200").toInt(), 1200);
        EXPECT_FALSE(facade.props.contains("u1205"));
        EXPECT_EQ(facade.props.keys().filter(QRegExp("^u\\d+$")).size(), 241);
        EXPECT_EQ(facade.props.value("test"), QVariant(false));
        EXPECT_EQ(facade.refWidth(), 1200);
        EXPECT_EQ(facade.refHeight(), 800);
    }
}

// A fresh install: no data folder. Its folders are made, the lists are empty, every map has
// its first keys, and the screen loads without a single QML warning.
TEST_F(FacadeTest, StartOnFreshHomeMakesDataFoldersAndLoadsScreen) {
    ASSERT_FALSE(QFileInfo::exists(zv_Application::getDataPath()));
    auto* application = qobject_cast<zv_Application*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    facade = std::make_unique<VelmorixQt>();
    EXPECT_EQ(VelmorixQt::instance(), facade.get());
    bool introShown = false;
    QObject::connect(facade.get(), &VelmorixQt::setShowIntroMessage,
                     [&](bool) { introShown = true; });
    MessageLog log;
    auto engine = startVelmorix(*application, *facade, QString());
    const QStringList qmlProblems = log.messages().filter("qrc:/");
    EXPECT_TRUE(qmlProblems.isEmpty()) << qmlProblems.join('\n').toStdString();
    ASSERT_EQ(engine->rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "  Welcome");
    EXPECT_TRUE(introShown);

    for (const QString& folder : DataFolders::required())
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_EQ(alert("Critical"), "");
    EXPECT_EQ(facade->allJobs.value("xml").toString(),
              "<?xml version='1.0' encoding='UTF-8'?>\n<jobs>\n</jobs>\n");
    EXPECT_EQ(facade->allSets.value("list").toString(), "");
    EXPECT_EQ(facade->allProfiles.value("list").toString(), "");
    EXPECT_EQ(facade->currentJob.value("name").toString(), "unnamed");
    EXPECT_EQ(facade->currentJob.value("profileName").toString(), "unnamed");
    EXPECT_EQ(facade->currentJob.value("targetCount").toInt(), 0);
    EXPECT_EQ(facade->qaColorPicker.value("visible"), QVariant(false));
    for (const char* key : {"xml", "currentIndex"})
        EXPECT_TRUE(facade->allEnabledJobs.contains(key)) << key;
    EXPECT_TRUE(facade->allTargets.contains("firstSelectedIndex"));
    engine.reset();
}

// A data folder that cannot hold its folders (a file stands in its place): the critical alert
// names them and survives the first keys, and the program starts with no jobs.
TEST_F(FacadeTest, JobsFolderThatCannotBeMadeAlertsAndStillStarts) {
    ASSERT_TRUE(QDir().mkpath(zv_Application::getCompanyJobsPath()));
    QFile blocker(zv_Application::getDataPath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    EXPECT_EQ(alert("Critical"), "Data folder");
    EXPECT_TRUE(facade->currentJob.value("alertCriticalMessage")
                    .toString()
                    .contains(zv_Application::getJobsPath()));
    EXPECT_EQ(facade->allJobs.value("currentIndex").toInt(), -1);
    EXPECT_EQ(facade->currentJob.value("name").toString(), "unnamed");
}

// The program's own English catalogue lies in "Resources" beside the program and loads, so
// the start finds it.
TEST(ProgramCatalogueTest, EnglishCatalogueLoads) {
    QTranslator translator;
    EXPECT_TRUE(translator.load(QStringLiteral(VELMOR_PROGRAM_RESOURCES "/velmor_en")));
}

// The screens' slots in their groups (current-job view, quality control, jobs, sets, targets
// and shots, start-up), each group in its own order; the facade's further slots may lie
// between them.
TEST(FacadeSlots, DeclaredInTheirGroupsAndOrder) {
    // One line per group, the names in their order.
    const char* const groups[] = {
        "showIntroMenuActivated openPDFManual isVersionVelmorix versionStr "
        "isJobD65StdAWithoutSpectral isIntroEnabled setEnabledIntro menuAction_Preferences "
        "menuAction_switchIntro menuAction_CheckForUpdates menuAction_Support menuAction_About "
        "isQMLMenuEnabled signalCurrentJobLostFocus refreshCurrentJob4UI resetRuntime "
        "expertParamChanged expertParamLockChanged infoParamChanged targetMultiplicity dropC1Tif "
        "getCustomIlluminants isExpertModeLocked clearTemporaries storePreviousMainTitle "
        "getPreviousMainTitle helpFilmCurveExtraction setProfilingStage getProfilingStage "
        "isChartImageFileICC setProfileName setProfileNameTag doesProfileExist "
        "catchDeltaEThresholdsChanged catchC1TifProgress catchImageProgress catchImageLoading "
        "loadOptions saveOptions movedJobReset movedJobPrepare lockApplicationSize "
        "readyToSelectNextTarget",
        "catchPatchInfo catchColorPicker toggleColorPicker hideColorPicker "
        "selectedProfileCompareChanged setCompareProfileActiveChecked",
        "saveCurrentJob duplicateJob doesJobExist isJobModified deleteJob processCommandLineArgs "
        "setCurrentJob setCurrentEnabledJobByIndex setCurrentJobToUI jobEnabled jobDisabled "
        "loadAndApplySortedJobsList buildDefaultSortList checkSortedListIntegrity "
        "applySortedJobsList saveSortedJobsList isSortingJobsAuto setSortingJobsAuto movedJobNow "
        "movedJob justUsedJob refreshJobs4UI",
        "applySet saveSet doesSetExist duplicateSet deleteSet",
        "targetSelected targetUnselected selectNextTarget4Drop setTargets4UIAnimation dropShot "
        "selectTarget4Profiling loadShot4Profiling changeTargetReferenceFile getTargetTint "
        "reloadJob",
        "showProfileInFinder refWidth refHeight",
    };
    QStringList expected;
    for (const char* group : groups)
        expected += QString::fromLatin1(group).split(' ');
    // Each slot once, in declaration order (a default argument repeats a slot).
    QStringList declared;
    const QMetaObject& meta = VelmorixQt::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() == QMetaMethod::Slot && expected.contains(name) &&
            (declared.isEmpty() || declared.last() != name))
            declared.append(name);
    }
    EXPECT_EQ(declared.join(" ").toStdString(), expected.join(" ").toStdString());
}

} // namespace
