#include "FacadeFixture.h"

#include "CppImageWidget.h"
#include "JobFileStore.h"
#include "JobImageSupport.h"
#include "ScreenDriver.h"
#include "UrlRecorder.h"
#include "VelmorixStart.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_JobListIF.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QMimeData>
#include <QDropEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <functional>
#include <vector>

namespace {

// The screens loaded as the program loads them, over a private home.
class ScreensTest : public FacadeTest {
protected:
    ScreensTest() : scale_("QT_AUTO_SCREEN_SCALE_FACTOR", "0") {}
    ~ScreensTest() override { engine.reset(); }

    void load(const QStringList& commandLine = {}) {
        engine = startProgram(commandLine);
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        driver.setWindow(window);
        settle();
    }
    // Runs a script expression in the window's context, as the screens' own handlers do.
    QVariant run(const QString& expression) {
        QString error;
        const QVariant result = driver.run(expression, &error);
        EXPECT_TRUE(error.isEmpty()) << expression.toStdString() << ": " << error.toStdString();
        return result;
    }
    static void settle() { ScreenDriver::settle(); }
    // The 24-patch chart among the program's targets, with its picture.
    static void installChart() {
        const QString targets = zv_Application::getTemplatesPath() + QStringLiteral("/Targets");
        ASSERT_TRUE(QDir().mkpath(targets));
        ASSERT_TRUE(QFile::copy(VELMOR_FIXTURE_DIR "/targets/ColorChecker24.xml",
                                targets + "/ColorChecker24.xml"));
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(QColor(120, 80, 60));
        ASSERT_TRUE(picture.save(targets + "/ColorChecker24.png"));
    }
    // From the target choice of a new job: the chart, NEXT, PROFILING, the name typed, OK.
    void saveNewJob(const std::string& name) {
        ASSERT_TRUE(click("selectTarget_ColorChecker24"));
        EXPECT_EQ(facade->currentJob.value("targetCount").toInt(), 1);
        ASSERT_TRUE(click("selectTargetsNext"));
        ASSERT_TRUE(click("furtherProfiling"));
        ASSERT_TRUE(shows("saveJobDialog"));
        for (const char c : name)
            QTest::keyClick(window, c);
        ASSERT_TRUE(click("saveJobDialogOk"));
    }
    // The whole window as drawn, once a frame is out.
    QImage grab() {
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->contentItem()->update();
        // A software window may draw before the spy listens: grab whatever is there then.
        (void)QTest::qWaitFor([&] { return swapped.count() > 0; }, 2000);
        const QSharedPointer<QQuickItemGrabResult> result = window->contentItem()->grabToImage();
        if (!result)
            return {};
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        if (!waitForEvent([&] { return ready.count() > 0; }))
            return {};
        return result->image();
    }
    // With VELMOR_SCREENS_DIR set, the window as drawn now is kept there for a look.
    void keepScreen(const QString& name) {
        const QString folder = qEnvironmentVariable("VELMOR_SCREENS_DIR");
        if (!folder.isEmpty())
            grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    QObject* find(const char* name) const { return driver.find(name); }
    static QQuickItem* findItem(QQuickItem* root, const QString& name, bool shownOnly = false) {
        return ScreenDriver::findItem(root, name, shownOnly);
    }
    bool click(const QString& name) { return driver.click(name); }
    // Types the text into the focused field of the window, key by key.
    void typeText(const std::string& text) {
        for (const char c : text)
            QTest::keyClick(window, c);
    }
    QQuickItem* shownOrNull(const QString& name) const { return driver.shown(name); }
    bool shows(const char* name) const { return driver.shows(name); }
    // Messages that name a screen document: every one is a fault of the screens.
    static QStringList screenMessages() { return MessageLog::containing("qrc:/qml/"); }

    MessageLog log;
    // Desktop opens the screens ask for, instead of a file manager or browser.
    UrlRecorder fileOpens{QStringLiteral("file")};
    UrlRecorder webOpens{QStringLiteral("https")};
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    ScreenDriver driver;

private:
    ScopedEnv scale_;
};

const char* const kPages[] = {"intro", "introPage", "frontPage", "jobsSlide", "manageJobs",
                              "targetsOverview", "selectTargets", "filmCurveMissing",
                              "filmCurveExtraction", "profilingPage", "profilingProgress"};

struct NavigationCase {
    const char* call;
    const char* title;
    const char* page;
    const char* magnifier;
    bool locked;
};

// Each navigation shows exactly its page, titles the window with two leading blanks, sets the
// magnifier toggle and fixes the window size on the intro pages only.
TEST_F(ScreensTest, NavigationShowsOnePageWithItsTitle) {
    load();
    const NavigationCase cases[] = {
        {"Script.goFrontPage(false)", "  Select your Job", "frontPage", "PERSPECTIVE", false},
        {"Script.goIntroPage(0)", "  Welcome", "intro", "PERSPECTIVE", true},
        {"Script.goIntroPage(1)", "  Select", "introPage", "PERSPECTIVE", true},
        // BACK from the first slide: the welcome page has its own title again.
        {"Script.goIntroPage(0)", "  Welcome", "intro", "PERSPECTIVE", true},
        {"Script.goIntroPage(1)", "  Select", "introPage", "PERSPECTIVE", true},
        {"Script.goIntroPage(2)", "  Create", "introPage", "PERSPECTIVE", true},
        {"Script.goIntroPage(3)", "  Control", "introPage", "PERSPECTIVE", true},
        {"Script.goIntroPage(4)", "  Jobs", "introPage", "PERSPECTIVE", true},
        {"Script.goJobsSlide()", "  Select your Job", "jobsSlide", "SLIDER", false},
        {"Script.goManageJobs()", "  Manage your Jobs", "manageJobs", "INVISIBLE", false},
        {"Script.goTargetOverview(0)", "  unnamed - Targets Overview", "targetsOverview",
         "INVISIBLE", false},
        {"Script.goSelectTargets()", "  unnamed - Select your Target", "selectTargets",
         "INVISIBLE", false},
        {"Script.goFilmCurveMissing()", "  Film Curve Missing", "filmCurveMissing", "INVISIBLE",
         false},
        {"Script.goFilmCurveExtraction()", "  Extract Film Curve", "filmCurveExtraction",
         "INVISIBLE", false},
        {"Script.goProfiling(false)", "  Place the Grid", "profilingPage", "INVISIBLE", false},
        {"Script.goProfiling(true)", "  Quality Control", "profilingPage", "INVISIBLE", false},
        {"Script.goProfilingProgress(null)", "  Creating Profile... ", "profilingProgress",
         "INVISIBLE", false},
        {"Script.goFrontPage(false)", "  Select your Job", "frontPage", "PERSPECTIVE", false},
    };
    QObject* toolbar = find("mainToolbar");
    ASSERT_NE(toolbar, nullptr);
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.call);
        run(c.call);
        EXPECT_EQ(window->title(), c.title);
        QStringList visible;
        for (const char* page : kPages) {
            if (shows(page))
                visible << page;
        }
        EXPECT_EQ(visible, QStringList{c.page});
        EXPECT_EQ(toolbar->property("magnifier").toString(), c.magnifier);
        EXPECT_EQ(window->minimumSize(), QSize(1200, 800));
        EXPECT_EQ(window->maximumSize(),
                  c.locked ? QSize(1200, 800) : QSize(16777215, 16777215));
    }
    run("Script.goProfiling(false)");
    EXPECT_EQ(facade->getProfilingStage(), "Adjust the Mask");
    run("Script.goProfiling(true)");
    EXPECT_EQ(facade->getProfilingStage(), "Quality Control");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// The intro is asked for by the program at start and from the menu; leaving it returns to the
// front page and unlocks the window.
TEST_F(ScreensTest, IntroFollowsTheProgramsRequest) {
    load();
    emit facade->setShowIntroMessage(true);
    settle();
    EXPECT_TRUE(shows("intro"));
    EXPECT_TRUE(facade->isIntroEnabled());
    EXPECT_EQ(window->maximumSize(), QSize(1200, 800));
    run("Script.setShowIntro(false)");
    EXPECT_TRUE(shows("frontPage"));
    EXPECT_FALSE(facade->isIntroEnabled());
    EXPECT_EQ(window->maximumSize(), QSize(16777215, 16777215));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// A duplicate under the name of another job is refused on the screen: the dialogue stays with
// its message and the other job's file is not touched.
TEST_F(ScreensTest, DuplicateOntoAnExistingJobIsRefused) {
    addJob("Alpha");
    addJob("Beta", "Café Ü.xml");
    const QByteArray before = readAll(jobPath("Beta"));
    load();
    run("Script.goManageJobs()");
    run("manageJobs.askDuplicate('Alpha')");
    QObject* dialog = find("duplicateJobDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("name").toString(), "Alpha Copy");

    EXPECT_FALSE(run("manageJobs.duplicate('Beta')").toBool());
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("error").toString(), "A job with the same name already exists!");
    EXPECT_EQ(readAll(jobPath("Beta")), before);

    EXPECT_TRUE(run("manageJobs.duplicate('Alpha Copy')").toBool());
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_TRUE(QFileInfo::exists(jobPath("Alpha Copy")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// The save dialogue of a new job: a name the program refuses keeps it open with the program's
// alert and the screen unchanged; a good name saves and goes on to the front page; an existing
// name asks before anything is written.
TEST_F(ScreensTest, SaveDialogueMovesOnOnlyAfterSaving) {
    addJob("Alpha");
    load();
    run("VelmorixQt.setCurrentJob('New Job', 'new job', true)");
    run("Script.goSelectTargets()");
    QObject* dialog = find("saveJobDialog");
    ASSERT_NE(dialog, nullptr);
    for (const char* name : {"", "/", "a/b", "a\\\\b", "a|b", ".hidden"}) {
        SCOPED_TRACE(name);
        facade->currentJob.insert("alertWarningTitle", QString());
        QMetaObject::invokeMethod(dialog, "open", Q_ARG(QVariant, QVariant(QString())));
        dialog->setProperty("nextUI", "front");
        QMetaObject::invokeMethod(dialog, "accepted", Q_ARG(QString, QString::fromUtf8(name)));
        settle();
        EXPECT_TRUE(dialog->property("visible").toBool());
        EXPECT_TRUE(shows("selectTargets"));
        EXPECT_FALSE(shows("frontPage"));
        EXPECT_TRUE(shows("alertWarning"));
    }
    facade->currentJob.insert("alertWarningTitle", QString());

    // An existing job's name: the question, and the dialogue makes way for it.
    QMetaObject::invokeMethod(dialog, "accepted", Q_ARG(QString, QStringLiteral("Alpha")));
    settle();
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_TRUE(shows("alertJobExists"));
    EXPECT_TRUE(shows("selectTargets"));
    QObject* exists = find("alertJobExists");
    QMetaObject::invokeMethod(exists, "close");
    settle();

    QMetaObject::invokeMethod(dialog, "open", Q_ARG(QVariant, QVariant(QString())));
    QMetaObject::invokeMethod(dialog, "accepted", Q_ARG(QString, QStringLiteral("Fresh")));
    settle();
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_TRUE(QFileInfo::exists(jobPath("Fresh")));
    EXPECT_TRUE(shows("frontPage"));
    EXPECT_EQ(window->title(), "  Select your Job");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

struct RefusedNameCase {
    const char* what;
    // The job made current first; empty: a new job, whose name dialogue opens.
    const char* job;
    // A name typed first into the new job's dialogue, or null.
    const char* typed;
    // The dialogue the refused names go to, and the job's name all along.
    const char* dialogue;
    const char* jobName;
};

// A name is the job's only once it is accepted: a refused one in the job-name dialogue or in
// the rename form of the job-exists question leaves the job its name, and so does CANCEL after
// it; the target pictures keep their job's name.
TEST_F(ScreensTest, RefusedNameLeavesTheJobsName) {
    addJob("Alpha");
    load();
    const RefusedNameCase cases[] = {
        {"the name dialogue of a new job", "", nullptr, "saveJobDialog", "New Job"},
        {"the rename form of a job that exists", "Alpha", nullptr, "alertRenameSaveJob", "Alpha"},
        {"the rename form after a new job was named like another", "", "Alpha",
         "alertRenameSaveJob", "New Job"},
    };
    for (const RefusedNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString job = *c.job ? QString::fromUtf8(c.job) : QStringLiteral("New Job");
        run(QStringLiteral("if (VelmorixQt.setCurrentJob('%1', '%2', true)) "
                           "VelmorixQt.refreshCurrentJob4UI()")
                .arg(job, *c.job ? QStringLiteral("tileView") : QStringLiteral("new job")));
        run("Script.goSelectTargets()");
        MessageLog::clear();
        if (*c.job) {
            EXPECT_EQ(run("Script.saveCurrentJob(true, true, 'front', null)").toString(), "asked");
        } else {
            QObject* named = find("saveJobDialog");
            ASSERT_NE(named, nullptr);
            named->setProperty("nextUI", "front");
            QMetaObject::invokeMethod(named, "open", Q_ARG(QVariant, QVariant(job)));
            if (c.typed)
                QMetaObject::invokeMethod(named, "accepted",
                                          Q_ARG(QString, QString::fromUtf8(c.typed)));
        }
        settle();
        if (shows("alertJobExists")) {
            ASSERT_TRUE(click("alertJobExistsReject"));
        }
        QObject* dialog = find(c.dialogue);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->property("visible").toBool());
        for (const char* refused : {"", "a/b"}) {
            SCOPED_TRACE(refused);
            facade->currentJob.insert("alertWarningTitle", QString());
            QMetaObject::invokeMethod(dialog, "accepted",
                                      Q_ARG(QString, QString::fromUtf8(refused)));
            settle();
            EXPECT_TRUE(shows("alertWarning"));
            EXPECT_TRUE(dialog->property("visible").toBool());
            EXPECT_EQ(facade->currentJob.value("name").toString(), c.jobName);
        }
        facade->currentJob.insert("alertWarningTitle", QString());
        ASSERT_TRUE(click(QLatin1String(c.dialogue) + QStringLiteral("Cancel")));
        EXPECT_FALSE(dialog->property("visible").toBool());
        EXPECT_EQ(facade->currentJob.value("name").toString(), c.jobName);
        EXPECT_TRUE(shows("selectTargets"));
        EXPECT_FALSE(QFileInfo::exists(jobPath("")));
        EXPECT_TRUE(MessageLog::containing("no target picture").isEmpty())
            << MessageLog::containing("no target picture").join('\n').toStdString();
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// The header above the job tiles, on the front page and in the job editor, follows each change
// of the sorting, wherever it was made.
TEST_F(ScreensTest, JobHeaderFollowsTheSorting) {
    addJob("Alpha");
    load();
    run("Script.goManageJobs()");
    for (const bool automatic : {false, true, false}) {
        SCOPED_TRACE(automatic);
        facade->setSortingJobsAuto(automatic);
        settle();
        for (const char* header : {"frontJobToolbarSorting", "manageJobToolbarSorting"}) {
            QObject* text = find(header);
            ASSERT_NE(text, nullptr) << header;
            EXPECT_EQ(text->property("text").toString(),
                      automatic ? "Sorted by last use" : "Sorted as you arranged them")
                << header;
        }
    }
    facade->setSortingJobsAuto(true);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// OVERWRITE in the job-exists question of a new job replaces the other job's file, its old
// content kept as the backup, and goes on as a save does.
TEST_F(ScreensTest, OverwriteReplacesTheOtherJob) {
    addJob("Alpha");
    const QByteArray before = readAll(jobPath("Alpha"));
    load();
    run("VelmorixQt.setCurrentJob('New Job', 'new job', true)");
    run("Script.goSelectTargets()");
    QObject* dialog = find("saveJobDialog");
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "open", Q_ARG(QVariant, QVariant(QString())));
    dialog->setProperty("nextUI", "front");
    QMetaObject::invokeMethod(dialog, "accepted", Q_ARG(QString, QStringLiteral("Alpha")));
    settle();
    ASSERT_TRUE(shows("alertJobExists"));
    EXPECT_EQ(readAll(jobPath("Alpha")), before);

    ASSERT_TRUE(click("alertJobExistsAccept"));
    EXPECT_FALSE(shows("alertJobExists"));
    EXPECT_FALSE(shows("alertWarning"))
        << facade->currentJob.value("alertWarningMessage").toString().toStdString();
    EXPECT_TRUE(shows("frontPage"));
    EXPECT_NE(readAll(jobPath("Alpha")), before);
    EXPECT_EQ(readAll(JobFileStore::backupPath(jobPath("Alpha"))), before);
    EXPECT_EQ(facade->getJobList()->count(), 1);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// No jobs and no targets: empty lists and no alert; a very long job name is cut, not spilled.
TEST_F(ScreensTest, EmptyListsAndLongNames) {
    load();
    EXPECT_EQ(find("frontJobs")->property("count").toInt(), 0);
    run("Script.goSelectTargets()");
    EXPECT_EQ(find("targetsGrid")->property("count").toInt(), 0);
    for (const char* alert : {"alertWarning", "alertCritical", "alertInformation"})
        EXPECT_FALSE(shows(alert)) << alert;
    engine.reset();
    facade.reset();

    const QString longName(200, QLatin1Char('L'));
    addJob(longName);
    load();
    run("Script.goManageJobs()");
    // The list models read their texts on a thread of their own.
    ASSERT_TRUE(waitForEvent([this] { return run("manageJobs.count").toInt() > 0; }));
    ASSERT_EQ(run("manageJobs.count").toInt(), 1);
    QQuickItem* name = findItem(window->contentItem(), "jobName_" + longName);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_LE(name->width(), 300.0);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// A job's name is shown as typed on its tile, in the drop field's hint and in the delete
// question: "<A>" is no tag and "&" no entity. A text read as markup drops them and comes out
// narrower than the typed text.
TEST_F(ScreensTest, NamesAreShownAsTyped) {
    const QString name = QStringLiteral("Lamp <A> & B %1");
    addJob(name);
    load();
    run("Script.goFrontPage(false)");
    const auto expectShownAsTyped = [this](const QString& item, const QString& typed) {
        QQuickItem* text = nullptr;
        ASSERT_TRUE(waitForEvent([&] {
            text = findItem(window->contentItem(), item);
            return text && text->property("text").toString() == typed;
        })) << (text ? text->property("text").toString().toStdString() : "no item");
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        EXPECT_NEAR(text->implicitWidth(), metrics.horizontalAdvance(typed), 2.0)
            << typed.toStdString();
    };
    {
        SCOPED_TRACE("tile");
        expectShownAsTyped("jobName_" + name, name);
    }
    {
        SCOPED_TRACE("hint");
        expectShownAsTyped("jobInfoHint", "your chart photograph for " + name + " or click to browse");
    }
    run("Script.goManageJobs()");
    ASSERT_TRUE(waitForEvent([this] { return run("manageJobs.count").toInt() > 0; }));
    ASSERT_TRUE(click("deleteJob_" + name));
    ASSERT_TRUE(shows("deleteJobAlert"));
    {
        SCOPED_TRACE("delete question");
        expectShownAsTyped("deleteJobAlertTitle", "DELETE JOB \"" + name + "\"");
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// Saving a job that exists and has not changed goes on without writing it; a two-light job
// without spectral reference data is not saved and the alert names the temperature choice.
TEST_F(ScreensTest, SaveChainForExistingJobs) {
    addJob("Alpha");
    load();
    run("VelmorixQt.setCurrentJob('Alpha', 'tileView', false); VelmorixQt.refreshCurrentJob4UI()");
    run("Script.goSelectTargets()");
    const QByteArray before = readAll(jobPath("Alpha"));
    EXPECT_EQ(run("Script.saveCurrentJob(true, false, 'front', null)").toString(), "saved");
    EXPECT_TRUE(shows("frontPage"));
    EXPECT_EQ(readAll(jobPath("Alpha")), before);

    run("VelmorixQt.expertParamChanged('cameraIlluminant', 'D65 + Std. Illuminant A', false)");
    run("Script.goSelectTargets()");
    EXPECT_EQ(run("Script.saveCurrentJob(true, true, 'front', null)").toString(), "refused");
    EXPECT_TRUE(shows("selectTargets"));
    EXPECT_TRUE(shows("alertGeneric"));
    QObject* alert = find("alertGeneric");
    EXPECT_EQ(alert->property("title").toString(), "Cannot Save Job");
    EXPECT_EQ(alert->property("message").toString(),
              "Temperature 'D65 + Std. Illuminant A' requires spectral reference");
    EXPECT_FALSE(shows("alertJobExists"));
    EXPECT_EQ(readAll(jobPath("Alpha")), before);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// "RENAME" in the profile-exists question leaves the grid screen as it was.
TEST_F(ScreensTest, ProfileExistsRenameStaysOnTheGrid) {
    load();
    run("Script.goProfiling(false)");
    QObject* alert = find("profileExistsAlert");
    ASSERT_NE(alert, nullptr);
    QMetaObject::invokeMethod(alert, "open");
    settle();
    EXPECT_TRUE(alert->property("visible").toBool());
    QObject* rename = find("profileExistsAlertReject");
    ASSERT_NE(rename, nullptr);
    QMetaObject::invokeMethod(rename, "clicked");
    settle();
    EXPECT_FALSE(alert->property("visible").toBool());
    EXPECT_TRUE(shows("profilingPage"));
    EXPECT_EQ(window->title(), "  Place the Grid");
    EXPECT_FALSE(shows("profilingProgress"));
}

// The progress screen never holds the user: with no run on its way, CANCEL leads back to the
// grid; a start without a job says so, and its OK leads back to the grid as well.
TEST_F(ScreensTest, ProgressWithoutARunLeadsBackToTheGrid) {
    load();
    const char* const starts[] = {"", "profilingPage.chartImage.action = 'startProfiling'; "};
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        run("Script.goProfiling(false)");
        run(QString::fromLatin1(start) + "Script.goProfilingProgress(profilingPage.chartImage)");
        ASSERT_TRUE(shows("profilingProgress"));
        EXPECT_FALSE(find("chartImage")->property("isProfiling").toBool());
        if (*start) {
            EXPECT_EQ(facade->currentJob.value("alertCriticalTitle").toString(),
                      "Profiling did not start");
            ASSERT_TRUE(click("progressAlertCriticalAccept"));
        } else {
            ASSERT_TRUE(click("cancelProfiling"));
        }
        EXPECT_TRUE(shows("profilingPage"));
        EXPECT_FALSE(shows("profilingProgress"));
        EXPECT_EQ(window->title(), "  Place the Grid");
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// A job shot under two lights tints its targets, blue and yellow for a clone: on the targets
// overview and in the strip of jobs under the slider, each drawn in its tint.
TEST_F(ScreensTest, TargetTintsAreDrawn) {
    installChart();
    addJob("Alpha");
    load();
    facade->setCurrentJob("Alpha", "tileView", true);
    facade->refreshCurrentJob4UI();
    facade->expertParamChanged("cameraIlluminant", "D65 + Std. Illuminant A", false);
    facade->refreshCurrentJob4UI();
    // As saving the job publishes it.
    facade->refreshJobs4UI();
    ASSERT_EQ(facade->getTargetTint("Alpha", 0), "blue");
    ASSERT_EQ(facade->getTargetTint("Alpha", 1), "yellow");
    // The colour drawn on the frame's left edge, half way down.
    const auto frameColour = [&](const QString& name) {
        QQuickItem* item = driver.shown(name);
        if (!item)
            return QColor();
        const QImage shot = grab();
        const QPointF at = item->mapToScene(QPointF(1.0, item->height() / 2));
        return shot.isNull() ? QColor() : QColor(shot.pixel(at.toPoint()));
    };
    const QColor blue(Qt::blue);
    const QColor yellow(Qt::yellow);

    run("Script.goTargetOverview(currentJob.targetCount)");
    EXPECT_EQ(frameColour("overviewTarget_0"), blue);
    EXPECT_EQ(frameColour("overviewTarget_1"), yellow);

    run("Script.goJobsSlide()");
    EXPECT_EQ(frameColour("jobsNavigationItem_Alpha"), blue);
    facade->selectTarget4Profiling(1);
    facade->refreshJobs4UI();
    settle();
    EXPECT_EQ(frameColour("jobsNavigationItem_Alpha"), yellow);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// The signal-colour toggles of quality control say what the photograph shows. A class switched
// off stays off, its toggle with it, while the slider moves and new figures come; a click
// switches it on again; and a toggle follows its class whoever sets it.
TEST_F(ScreensTest, ColourClassTogglesFollowTheMarks) {
    installChart();
    addJob("Alpha");
    load();
    facade->setCurrentJob("Alpha", "tileView", true);
    facade->refreshCurrentJob4UI();
    run("Script.goProfiling(true)");
    auto* image = qobject_cast<CppImageWidget*>(find("chartImage"));
    ASSERT_NE(image, nullptr);
    zv_ImagePatchGridWidget* grid = image->gridItem();
    ASSERT_NE(grid, nullptr);
    const auto toggleSaysOn = [&](const char* name) {
        QQuickItem* toggle = driver.shown(name);
        return toggle && toggle->property("on").toBool();
    };
    // What the grid marks and what each toggle says, green, yellow and red.
    const auto shown = [&] {
        return std::vector<bool>{grid->isGreenDeltaColorsEnabled(), toggleSaysOn("qa_greenDelta"),
                                 grid->isYellowDeltaColorsEnabled(), toggleSaysOn("qa_yellowDelta"),
                                 grid->isRedDeltaColorsEnabled(), toggleSaysOn("qa_redDelta")};
    };
    const std::vector<bool> allOn(6, true);
    const std::vector<bool> greenOff{false, false, true, true, true, true};
    ASSERT_EQ(shown(), allOn);
    ASSERT_TRUE(click("qa_greenDelta"));
    EXPECT_EQ(shown(), greenOff);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<bool> expected;
    } steps[] = {
        {"the slider moves", [&] { run("profilingPage.chartImage.qaSliderValue = 0.3"); },
         greenOff},
        {"new figures come", [&] { image->catchStatistics(1.0, 2.0, 3.0); }, greenOff},
        {"a click switches green on", [&] { ASSERT_TRUE(click("qa_greenDelta")); }, allOn},
        {"and off again", [&] { ASSERT_TRUE(click("qa_greenDelta")); }, greenOff},
        {"the item switches it on", [&] { image->setGreenDeltaChecked(true); }, allOn},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(shown(), step.expected);
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// A new job from start to the front page with the mouse (and the keyboard for its name).
TEST_F(ScreensTest, NewJobWithTheMouse) {
    installChart();
    load();
    if (shows("intro")) {
        ASSERT_TRUE(click("introSkip"));
    }
    EXPECT_TRUE(shows("frontPage"));
    ASSERT_TRUE(click("newJob"));
    EXPECT_EQ(window->title(), "  New Job - Select your Target");
    ASSERT_NO_FATAL_FAILURE(saveNewJob("Accept 1"));
    EXPECT_FALSE(shows("saveJobDialog"));
    EXPECT_TRUE(shows("frontPage"));
    EXPECT_EQ(window->title(), "  Select your Job");
    EXPECT_TRUE(QFileInfo::exists(jobPath("Accept 1")));
    EXPECT_TRUE(
        waitForEvent([&] { return findItem(window->contentItem(), "jobName_Accept 1", true); }));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// A new job saved while other jobs are listed stays the current one and in front, however
// long the screens take to read the new list: on a busy machine the list comes after the
// short time in which the program ignores the screens' echoes of a save, and the rows the
// front page moves through while it swaps them are no choice of the user's.
TEST_F(ScreensTest, SavedJobStaysInFrontHoweverLateTheListComes) {
    installChart();
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
        addJob(name);
    load();
    // Every reading of the clock is seconds after the one before.
    qint64 now = 0;
    facade->setClock([&] { return now += 10000; });
    if (shows("intro")) {
        ASSERT_TRUE(click("introSkip"));
    }
    ASSERT_TRUE(click("jobTile_Gamma"));
    ASSERT_TRUE(click("newJob"));
    ASSERT_NO_FATAL_FAILURE(saveNewJob("Epsilon"));
    ASSERT_TRUE(shows("frontPage"));
    QObject* front = find("frontJobs");
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(waitForEvent([&] { return front->property("count").toInt() == 5; }));
    settle();
    EXPECT_EQ(facade->currentJob.value("name").toString().toStdString(), "Epsilon");
    QObject* drop = find("jobInfoDrop");
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->property("jobName").toString().toStdString(), "Epsilon");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

struct DropCase {
    QStringList files;
    QString handed;
    const char* answer; // the start of the program's warning
};

// A chart photograph dropped on the front page: the first of several files counts and goes to
// the program, which refuses aloud what cannot be a shot (a JPEG, a TIFF) and what it cannot
// read (these files do not exist).
TEST_F(ScreensTest, DroppedFilesFirstShotOnly) {
    addJob("Studio 5");
    load();
    run("Script.goFrontPage(false)");
    QQuickItem* overlay = findItem(window->contentItem(), "jobInfoDrop");
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(
        waitForEvent([overlay] { return !overlay->property("jobName").toString().isEmpty(); }));
    ASSERT_EQ(overlay->property("jobName").toString(), "Studio 5");
    const QString dir = QString::fromStdString(home.path());
    const DropCase cases[] = {
        {{dir + "/first.dng", dir + "/second.dng"}, dir + "/first.dng", "The dropped file cannot"},
        {{dir + "/chart.JPG"}, dir + "/chart.JPG", "This file cannot be profiled"},
        {{dir + "/chart.tiff", dir + "/other.dng"}, dir + "/chart.tiff",
         "This file cannot be profiled"},
        {{dir + "/R&D ü #1.NEF"}, dir + "/R&D ü #1.NEF", "The dropped file cannot"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.files.join(' ').toStdString());
        overlay->setProperty("lastShot", QString());
        facade->alertWarning(QString(), QString());
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : c.files)
            urls << QUrl::fromLocalFile(file);
        mime.setUrls(urls);
        const QPoint at = overlay->mapToScene(QPointF(overlay->width() / 2, overlay->height() / 2))
                              .toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        settle();
        EXPECT_EQ(overlay->property("lastShot").toString(), c.handed);
        const QString warning = facade->currentJob.value("alertWarningMessage").toString();
        EXPECT_TRUE(warning.startsWith(QLatin1String(c.answer))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(c.handed)) << warning.toStdString();
    }
}

struct LastShotCase {
    bool captureOne;
    const char* page;
    const char* title;
};

// A shot dropped on the front page for each target of a job: once the last one is loaded the
// screens move on by themselves, to grid placement, or first to the missing film curve of a
// Capture One job.
TEST_F(ScreensTest, ShotsOfEveryTargetMoveTheScreensOn) {
    const QString shot = QString::fromStdString(home.file("shot.dng"));
    ASSERT_TRUE(writeShot(shot.toStdString(), "Testcam", "Testcam T1", 300, 200));
    const LastShotCase cases[] = {
        {false, "profilingPage", "  Place the Grid"},
        {true, "filmCurveMissing", "  Film Curve Missing"},
    };
    for (const LastShotCase& c : cases) {
        SCOPED_TRACE(c.page);
        engine.reset();
        facade.reset();
        QFile::remove(jobPath("Studio 5"));
        addJob("Studio 5");
        QByteArray text = readAll(jobPath("Studio 5"));
        text.replace("<Job_IsC1InsteadOfDCP>true<",
                     c.captureOne ? "<Job_IsC1InsteadOfDCP>true<" : "<Job_IsC1InsteadOfDCP>false<");
        QFile file(jobPath("Studio 5"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        MessageLog::clear();
        load();
        run("Script.goFrontPage(false)");
        QQuickItem* overlay = findItem(window->contentItem(), "jobInfoDrop");
        ASSERT_NE(overlay, nullptr);
        ASSERT_TRUE(
            waitForEvent([&] { return overlay->property("jobName").toString() == "Studio 5"; }));
        // One shot for each of the job's two targets.
        for (int target = 0; target < 2 && !shows(c.page); ++target) {
            facade->currentJob.insert("imageProgress", 0);
            QMetaObject::invokeMethod(overlay, "take",
                                      Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(shot))));
            waitForEvent([&] {
                return shows(c.page) || (target == 0 &&
                                         facade->currentJob.value("imageProgress").toInt() == 100);
            });
            settle();
        }
        EXPECT_TRUE(shows(c.page));
        EXPECT_EQ(window->title(), c.title);
        QObject* image = find("chartImage");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->property("shot").toString(), shot);
        EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    }
}

// A closed name dialogue takes no key: a job duplicated as "Ghost" with Return and then deleted
// stays deleted whatever Return is pressed next, and after CANCEL on the save dialogue a Return
// asks nothing. Escape cancels the dialogue shown, once.
TEST_F(ScreensTest, ClosedNameDialogTakesNoKey) {
    installChart();
    addJob("Alpha");
    load();
    run("Script.goManageJobs()");
    ASSERT_TRUE(click("duplicateJob_Alpha"));
    QObject* duplicate = find("duplicateJobDialog");
    ASSERT_NE(duplicate, nullptr);
    ASSERT_TRUE(duplicate->property("visible").toBool());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    typeText("Ghost");
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(duplicate->property("visible").toBool());
    ASSERT_TRUE(QFileInfo::exists(jobPath("Ghost")));
    ASSERT_TRUE(click("deleteJob_Ghost"));
    ASSERT_TRUE(click("deleteJobAlertAccept"));
    ASSERT_FALSE(QFileInfo::exists(jobPath("Ghost")));
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(window, Qt::Key_Return);
        settle();
    }
    EXPECT_FALSE(QFileInfo::exists(jobPath("Ghost")));
    EXPECT_FALSE(facade->makeJobsUIXMLString(false).contains("Ghost"));

    // The save dialogue of the job, cancelled: back in the job editor, Return saves nothing and
    // asks nothing.
    ASSERT_TRUE(click("editJob_Alpha"));
    ASSERT_TRUE(shows("selectTargets"));
    ASSERT_TRUE(click("selectTargetsNext"));
    ASSERT_TRUE(click("furtherProfiling"));
    QObject* save = find("saveJobDialog");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->property("visible").toBool());
    ASSERT_TRUE(click("saveJobDialogCancel"));
    EXPECT_FALSE(save->property("visible").toBool());
    const QByteArray alpha = readAll(jobPath("Alpha"));
    run("Script.goManageJobs()");
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(shows("alertJobExists"));
    EXPECT_FALSE(shows("alertRenameSaveJob"));
    EXPECT_TRUE(shows("manageJobs"));
    EXPECT_EQ(readAll(jobPath("Alpha")), alpha);

    // Escape cancels the dialogue shown, and only that one.
    run("manageJobs.askDuplicate('Alpha')");
    ASSERT_TRUE(duplicate->property("visible").toBool());
    QSignalSpy rejected(duplicate, SIGNAL(rejected()));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(duplicate->property("visible").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(jobPath("Alpha Copy")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// Each row of SHOTS shows its own shot and is marked while it shows, the first shot as much as
// the last; the same file dropped again is shown again on its own row, not listed twice; each
// shot keeps the turn given to it when another was shown meanwhile.
TEST_F(ScreensTest, ShotRowsChooseTheirShot) {
    addCameraJob("Alpha");
    load();
    run("VelmorixQt.setCurrentJob('Alpha', 'tileView', true); VelmorixQt.refreshCurrentJob4UI()");
    auto* image = qobject_cast<CppImageWidget*>(find("chartImage"));
    ASSERT_NE(image, nullptr);
    QStringList shots;
    for (int k = 0; k < 3; ++k) {
        shots << QString::fromStdString(home.file("shot " + std::to_string(k + 1) + ".dng"));
        ASSERT_TRUE(writeShot(shots.last().toStdString(), "Testcam", "Testcam T1", 300 + 20 * k, 200));
    }
    // The shot shown once its load and placement are over, and the row marked for it.
    const auto shownAfter = [&](const std::function<void()>& act) {
        QSignalSpy placed(image, &CppImageWidget::signalIsLastShotChanged);
        act();
        EXPECT_TRUE(waitForEvent([&] { return !placed.isEmpty(); }));
        settle();
        return image->shot();
    };
    const auto markedRow = [&] {
        const QStringList rows = facade->currentJob.value("currentTargetShots")
                                     .toString()
                                     .split("</shot>", Qt::SkipEmptyParts);
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row].contains("<shot current='true'>"))
                return row;
        return -1;
    };
    for (const QString& shot : shots)
        EXPECT_EQ(shownAfter([&] { facade->dropShot(shot); }), shot);
    run("Script.goProfiling(false)");
    ASSERT_EQ(markedRow(), 2);
    for (const int row : {0, 1, 2, 0}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(shownAfter([&] { ASSERT_TRUE(click(QStringLiteral("profilingShot_%1").arg(row))); }),
                  shots[row]);
        EXPECT_EQ(markedRow(), row);
    }
    EXPECT_EQ(shownAfter([&] { facade->dropShot(shots[1]); }), shots[1]);
    EXPECT_EQ(markedRow(), 1);
    keepScreen("shot-rows");
    EXPECT_EQ(facade->getCurrentJob()->getCurrentTargetInfo()->shots, shots);
    settle();
    EXPECT_TRUE(shownOrNull("profilingShot_2"));
    EXPECT_FALSE(driver.shownNow("profilingShot_3"));

    // The second shot turned, the first shown, the second again: still turned, the first not.
    image->setAction("rotateCW");
    EXPECT_EQ(image->gridItem()->rotationAngle(), 90);
    EXPECT_EQ(shownAfter([&] { ASSERT_TRUE(click("profilingShot_0")); }), shots[0]);
    EXPECT_EQ(image->gridItem()->rotationAngle(), 0);
    EXPECT_EQ(shownAfter([&] { ASSERT_TRUE(click("profilingShot_1")); }), shots[1]);
    EXPECT_EQ(image->gridItem()->rotationAngle(), 90);
    EXPECT_EQ(markedRow(), 1);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

struct UnderAlertCase {
    const char* dialogue;
    // Shows the screen, then the buttons that open the dialogue.
    const char* screen;
    std::vector<const char*> buttons;
};

// While an alert shows no key reaches what lies beneath it. A name refused with the program's
// alert is not sent again by Return, Escape does not cancel the dialogue, and nothing typed
// reaches its field. The alert with OK alone closes on Return and on Escape and gives the keys
// back to the dialogue; an alert with a choice takes no Return and closes on Escape as its
// cancelling choice.
TEST_F(ScreensTest, NoKeyReachesADialogueUnderAnAlert) {
    installChart();
    addJob("Alpha");
    load();
    run("VelmorixQt.setCurrentJob('Alpha', 'edit', true); VelmorixQt.refreshCurrentJob4UI()");
    facade->saveSet("Daylight");
    ASSERT_TRUE(facade->doesSetExist("Daylight"));
    const auto warnings = [] {
        int count = 0;
        for (const QString& line : MessageLog::messages())
            count += line.startsWith("WARNING:") ? 1 : 0;
        return count;
    };
    const UnderAlertCase cases[] = {
        {"saveJobDialog", "Script.goSelectTargets()", {"selectTargetsNext", "furtherProfiling"}},
        {"duplicateJobDialog", "Script.goManageJobs()", {"duplicateJob_Alpha"}},
        {"duplicateSetDialog", "Script.goSelectTargets(); selectTargets.showExpert()",
         {"duplicateSet"}},
    };
    for (const UnderAlertCase& c : cases) {
        SCOPED_TRACE(c.dialogue);
        run(c.screen);
        for (const char* button : c.buttons)
            ASSERT_TRUE(click(button));
        QQuickItem* dialog = findItem(window->contentItem(), c.dialogue, true);
        ASSERT_NE(dialog, nullptr);
        QSignalSpy cancelled(dialog, SIGNAL(rejected()));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        typeText("../x");
        MessageLog::clear();
        QTest::keyClick(window, Qt::Key_Return);
        settle();
        ASSERT_TRUE(shows("alertWarning"));
        EXPECT_EQ(warnings(), 1);
        keepScreen(QStringLiteral("alert-over-%1").arg(c.dialogue));

        QTest::keyClick(window, Qt::Key_Return);
        settle();
        EXPECT_FALSE(shows("alertWarning")) << "Return closes an alert with OK alone";
        EXPECT_EQ(warnings(), 1) << "and sends the name no second time";
        EXPECT_TRUE(dialog->isVisible());

        QTest::keyClick(window, Qt::Key_Return);
        settle();
        ASSERT_TRUE(shows("alertWarning")) << "the keys are the dialogue's again";
        EXPECT_EQ(warnings(), 2);
        typeText("zz");
        QTest::keyClick(window, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(shows("alertWarning")) << "Escape closes an alert with OK alone";
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(cancelled.count(), 0);
        EXPECT_EQ(dialog->property("name").toString(), "../x");

        // The program's critical alert over the dialogue, as when the job cannot be written.
        facade->alertCritical("Saving the job", "The job could not be saved.");
        settle();
        ASSERT_TRUE(shows("alertCritical"));
        QTest::keyClick(window, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(shows("alertCritical"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(cancelled.count(), 0);
        QTest::keyClick(window, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(cancelled.count(), 1);
    }

    // A question: Return chooses nothing, Escape its cancelling choice.
    run("Script.goManageJobs()");
    ASSERT_TRUE(click("deleteJob_Alpha"));
    ASSERT_TRUE(shows("deleteJobAlert"));
    QSignalSpy deleting(find("deleteJobAlert"), SIGNAL(accepted()));
    QSignalSpy kept(find("deleteJobAlert"), SIGNAL(rejected()));
    QTest::keyClick(window, Qt::Key_Return);
    typeText("x");
    settle();
    EXPECT_TRUE(shows("deleteJobAlert"));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shows("deleteJobAlert"));
    EXPECT_EQ(deleting.count(), 0);
    EXPECT_EQ(kept.count(), 1);
    EXPECT_TRUE(QFileInfo::exists(jobPath("Alpha")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// A set changed since it was applied, its name marked " (*)", is duplicated under its own name:
// the dialogue offers "Studio set Copy", not the mark.
TEST_F(ScreensTest, DuplicateOfAModifiedSetIsOfferedWithoutTheMark) {
    addJob("Alpha");
    load();
    run("VelmorixQt.setCurrentJob('Alpha', 'edit', true); VelmorixQt.refreshCurrentJob4UI()");
    facade->saveSet("Studio set");
    run("Script.goSelectTargets(); selectTargets.showExpert()");
    run("currentJob.expertSetName = Script.modifiedSetName(currentJob.expertSetName)");
    ASSERT_EQ(facade->currentJob.value("expertSetName").toString(), "Studio set (*)");
    ASSERT_TRUE(click("duplicateSet"));
    QQuickItem* dialog = findItem(window->contentItem(), "duplicateSetDialog", true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("name").toString(), "Studio set Copy");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// The film-curve field takes a TIFF only, whatever the length of the name given; anything else
// is refused with the reason.
TEST_F(ScreensTest, FilmCurveFieldTakesTiffsOnly) {
    load();
    run("Script.goFilmCurveExtraction()");
    QObject* drop = find("filmCurveDrop");
    ASSERT_NE(drop, nullptr);
    const struct {
        const char* path;
        bool taken;
    } cases[] = {{"abc", false}, {"abcd", false}, {"/shots/a.tif.dng", false},
                 {"/shots/chart.TIF", true}, {"/shots/chart.tiff", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QVariant taken;
        ASSERT_TRUE(QMetaObject::invokeMethod(drop, "take", Q_RETURN_ARG(QVariant, taken),
                                              Q_ARG(QVariant, QString::fromLatin1(c.path))));
        settle();
        EXPECT_EQ(taken.toBool(), c.taken);
        EXPECT_EQ(shows("alertGeneric"), !c.taken);
        QMetaObject::invokeMethod(find("alertGeneric"), "close");
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// Started for the first time with a chart photograph and no job to take it, the program says
// so on the front page instead of leaving the photograph aside without a word.
TEST_F(ScreensTest, CommandLineShotWithoutAJobIsAnswered) {
    const QString shot = QString::fromStdString(home.file("first.dng"));
    ASSERT_TRUE(writeShot(shot.toStdString(), "Testcam", "Testcam T1", 300, 200));
    load({"velmorix", "-chartImage", shot});
    if (shows("intro")) {
        ASSERT_TRUE(click("introSkip"));
    }
    ASSERT_TRUE(shows("frontPage"));
    ASSERT_TRUE(waitForEvent([&] { return shows("alertWarning"); }));
    const QString message = facade->currentJob.value("alertWarningMessage").toString();
    EXPECT_TRUE(message.contains(shot)) << message.toStdString();
    EXPECT_TRUE(message.contains("no job")) << message.toStdString();
    keepScreen("command-line-shot-without-job");
    EXPECT_EQ(facade->getCurrentJob(), nullptr);
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// The note a padlock press shows is no warning: the log takes it as information, at every press.
TEST_F(ScreensTest, LockNoteIsNoWarning) {
    addJob("Alpha");
    load();
    run("VelmorixQt.setCurrentJob('Alpha', 'edit', true); VelmorixQt.refreshCurrentJob4UI()");
    run("Script.goSelectTargets(); selectTargets.showExpert()");
    // The padlock closed, then the locked parameter pressed.
    for (const char* press : {"lock_profileOptimization", "combo_profileOptimization"}) {
        SCOPED_TRACE(press);
        MessageLog::clear();
        ASSERT_TRUE(click(press));
        ASSERT_TRUE(shows("parameterLockedAlert"));
        int notes = 0;
        for (const MessageLog::Entry& entry : MessageLog::entries()) {
            if (!entry.text.contains("Parameter is locked"))
                continue;
            ++notes;
            EXPECT_EQ(entry.type, QtDebugMsg) << entry.text.toStdString();
            EXPECT_TRUE(entry.text.startsWith("INFORMATION:")) << entry.text.toStdString();
        }
        EXPECT_EQ(notes, 1);
        ASSERT_TRUE(click("parameterLockedAlertAccept"));
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// Jobs of one chart show one picture in the strip under the slider: each is told by its name
// under the picture, whole and inside the strip, and by the tip over it.
TEST_F(ScreensTest, JobsStripNamesItsJobs) {
    const QStringList names{"Alpha", "Beta", "Gamma"};
    for (const QString& name : names)
        addJob(name);
    load();
    run("Script.goJobsSlide()");
    QQuickItem* strip = driver.shown("jobsNavigation");
    ASSERT_NE(strip, nullptr);
    keepScreen("jobs-strip");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* item = driver.shown("jobsNavigationItem_" + name);
        ASSERT_NE(item, nullptr);
        QQuickItem* label = findItem(item, "jobsNavigationName_" + name, true);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), name);
        EXPECT_FALSE(label->property("truncated").toBool());
        const QRectF shown = label->mapRectToItem(strip, QRectF(0, 0, label->width(), label->height()));
        EXPECT_TRUE(QRectF(0, 0, strip->width(), strip->height()).contains(shown));
        int tips = 0;
        for (QQuickItem* child : item->childItems())
            tips += QString::fromLatin1(child->metaObject()->className()).startsWith("Tip_") &&
                    child->property("text").toString() == name;
        EXPECT_EQ(tips, 1);
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

struct ReasonCase {
    const char* dialogue;
    // Shows the screen, then the button that opens the dialogue (none: the screen opened it).
    const char* screen;
    const char* button;
    // A name that is refused with a reason shown under the field.
    const char* taken;
};

// The reason a name was refused goes as soon as the name in the field changes, in the name
// dialogue of the jobs and in the set dialogues.
TEST_F(ScreensTest, NameDialogReasonFollowsTheName) {
    addJob("Alpha");
    addJob("Beta");
    load();
    run("VelmorixQt.setCurrentJob('Alpha', 'edit', true); VelmorixQt.refreshCurrentJob4UI()");
    facade->saveSet("Daylight");
    ASSERT_TRUE(facade->doesSetExist("Daylight"));
    const ReasonCase cases[] = {
        {"duplicateJobDialog", "Script.goManageJobs()", "duplicateJob_Alpha", "Beta"},
        {"duplicateSetDialog", "Script.goSelectTargets(); selectTargets.showExpert()",
         "duplicateSet", "Daylight"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.dialogue);
        run(c.screen);
        ASSERT_TRUE(click(c.button));
        // Screens shown in more than one place have a dialogue each: the one shown is meant.
        QQuickItem* dialog = findItem(window->contentItem(), c.dialogue, true);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        typeText(c.taken);
        QTest::keyClick(window, Qt::Key_Return);
        settle();
        ASSERT_TRUE(dialog->property("visible").toBool());
        const QString reason = dialog->property("error").toString();
        EXPECT_FALSE(reason.isEmpty());
        QQuickItem* shown = findItem(dialog, QLatin1String(c.dialogue) + "Error");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->property("text").toString(), reason);
        QTest::keyClick(window, Qt::Key_X);
        settle();
        EXPECT_EQ(dialog->property("name").toString(), QLatin1String(c.taken) + "x");
        EXPECT_EQ(dialog->property("error").toString(), QString());
        EXPECT_EQ(shown->property("text").toString(), QString());
        QTest::keyClick(window, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(dialog->property("visible").toBool());
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// A job edited again after BACK is shown as it is stored: the chart it holds is selected, NEXT
// takes it on, and the reference shown is the job's own, not the one chosen before BACK.
TEST_F(ScreensTest, JobEditedAgainIsLive) {
    installChart();
    load();
    run("VelmorixQt.setCurrentJob('New Job', 'new job', true); VelmorixQt.refreshCurrentJob4UI()");
    run("Script.goSelectTargets()");
    // The job is edited later than the screens' echoes of its save.
    qint64 now = 0;
    facade->setClock([&now] { return now; });
    ASSERT_NO_FATAL_FAILURE(saveNewJob("Alpha"));
    ASSERT_TRUE(QFileInfo::exists(jobPath("Alpha")));
    now = 60000;
    const QString ownReference = facade->findFacadeTarget("ColorChecker24")->referenceName;
    ASSERT_FALSE(ownReference.isEmpty());
    const QString other = zv_Application::getTemplatesPath() + "/other reference.cgats";
    ASSERT_TRUE(QFile::copy(VELMOR_FIXTURE_DIR "/colorchecker24_reference_lab.cgats", other));

    run("Script.goManageJobs()");
    ASSERT_TRUE(click("editJob_Alpha"));
    ASSERT_TRUE(shows("selectTargets"));
    run(QStringLiteral("VelmorixQt.changeTargetReferenceFile('ColorChecker24', '%1')")
            .arg(QUrl::fromLocalFile(other).toString()));
    ASSERT_TRUE(facade->allTargets.value("xml").toString().contains("other reference.cgats"));
    ASSERT_TRUE(click("removeTarget_ColorChecker24"));
    QQuickItem* next = findItem(window->contentItem(), "selectTargetsNext");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isEnabled());
    ASSERT_TRUE(click("selectTargetsBack"));
    ASSERT_TRUE(shows("manageJobs"));

    ASSERT_TRUE(click("editJob_Alpha"));
    ASSERT_TRUE(shows("selectTargets"));
    EXPECT_EQ(facade->currentJob.value("targetCount").toInt(), 1);
    EXPECT_TRUE(facade->currentJob.value("targets").toString().contains("ColorChecker24"));
    QQuickItem* chosen = shownOrNull("selectTarget_ColorChecker24");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->property("text").toString(), "ALREADY SELECTED");
    EXPECT_TRUE(next->isEnabled());
    const QString cards = facade->allTargets.value("xml").toString();
    EXPECT_TRUE(cards.contains(ownReference)) << cards.toStdString();
    EXPECT_FALSE(cards.contains("other reference.cgats")) << cards.toStdString();
    ASSERT_TRUE(click("selectTargetsNext"));
    EXPECT_TRUE(shows("selectTargetsFurther"));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// The welcome page gives the version About gives; the jobs slide says where jobs switched off
// are, as the front page does; an empty set list says that there are no sets.
TEST_F(ScreensTest, SmallTextsSayWhatIs) {
    addJob("Alpha");
    load();
    run("Script.goIntroPage(0)");
    QQuickItem* version = findItem(window->contentItem(), "introVersion", true);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->property("text").toString(),
              "Version " + QCoreApplication::applicationVersion());
    EXPECT_EQ(QCoreApplication::applicationVersion(), "5.2.2");

    run("Script.goFrontPage(false)");
    facade->jobDisabled("Alpha");
    for (const char* page : {"Script.goFrontPage(false)", "Script.goJobsSlide()"}) {
        SCOPED_TRACE(page);
        run(page);
        const QString name = shows("frontPage") ? "frontNoJobs" : "slideNoJobs";
        QQuickItem* said = nullptr;
        ASSERT_TRUE(waitForEvent(
            [&] { return (said = findItem(window->contentItem(), name, true)) != nullptr; }));
        EXPECT_TRUE(said->property("text").toString().contains("JOB EDITOR"))
            << said->property("text").toString().toStdString();
    }

    run("VelmorixQt.setCurrentJob('Alpha', 'edit', true); VelmorixQt.refreshCurrentJob4UI()");
    run("Script.goSelectTargets(); selectTargets.showExpert()");
    ASSERT_EQ(facade->allSets.value("list").toString(), QString());
    ASSERT_TRUE(click("setListButton"));
    QQuickItem* none = findItem(window->contentItem(), "setListEmpty", true);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->property("text").toString(), "No sets saved yet");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// Every screen draws: the grabbed window is not one flat colour. With VELMOR_SCREENS_DIR set,
// the pictures are kept there for a look.
TEST_F(ScreensTest, EveryScreenDraws) {
    addJob("Studio 5");
    load();
    const QString keep = qEnvironmentVariable("VELMOR_SCREENS_DIR");
    const char* const calls[] = {
        "Script.goFrontPage(false)", "Script.goIntroPage(0)", "Script.goIntroPage(1)",
        "Script.goIntroPage(2)", "Script.goIntroPage(3)", "Script.goIntroPage(4)",
        "Script.goJobsSlide()", "Script.goManageJobs()",
        "VelmorixQt.setCurrentJob('Studio 5', 'summary', true); VelmorixQt.refreshCurrentJob4UI(); "
        "Script.goTargetOverview(2)",
        "Script.goSelectTargets()", "selectTargets.showExpert()", "Script.goFilmCurveMissing()",
        "Script.goFilmCurveExtraction()", "Script.goProfiling(false)", "Script.goProfiling(true)",
        "currentJob.progressValue = 50; Script.goProfilingProgress(null)",
    };
    int n = 0;
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        run(call);
        QTest::qWait(100);
        const QImage image = grab();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(1200, 800));
        const QImage small = image.scaled(60, 40);
        QSet<QRgb> colours;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x)
                colours.insert(small.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 3);
        if (!keep.isEmpty())
            image.save(QStringLiteral("%1/screen-%2.png").arg(keep).arg(n, 2, 10, QLatin1Char('0')));
        ++n;
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
}

// The program as a person starts it, under a virtual X server: the front page of its jobs in a
// window of 1200 x 800 and not one message from the screens. Skipped without the X tools.
TEST(ScreensUnderX, ProgramOpensOnTheFrontPage) {
    for (const char* tool : {"xvfb-run", "xwd", "convert"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    TempDir out;
    const QString picture = QString::fromStdString(out.file("front.png"));
    QProcess shot;
    shot.start(QStringLiteral(VELMOR_WINDOW_SHOT),
               {QStringLiteral(VELMOR_PROGRAM), picture,
                QStringLiteral(VELMOR_FIXTURE_DIR "/jobs/Studio 5.xml"),
                QStringLiteral(VELMOR_FIXTURE_DIR "/jobs/R&D <1>.xml")});
    ASSERT_TRUE(shot.waitForFinished(120000));
    const QString screenMessages = QString::fromUtf8(shot.readAllStandardOutput());
    EXPECT_EQ(shot.exitCode(), 0) << shot.readAllStandardError().toStdString();
    EXPECT_TRUE(screenMessages.isEmpty()) << screenMessages.toStdString();
    const QImage image(picture);
    ASSERT_EQ(image.size(), QSize(1200, 800));
    // The white tool bar under the menu, the grey page and the orange frame of the job in front.
    EXPECT_EQ(QColor(image.pixel(600, 30)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(600, 120)), QColor("#ECEFF1"));
    int orange = 0;
    for (int y = 150; y < 600; ++y)
        orange += QColor(image.pixel(600, y)) == QColor("#E65100") ? 1 : 0;
    EXPECT_GT(orange, 0);
}

} // namespace

