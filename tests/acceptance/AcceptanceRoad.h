#pragma once

// The program's window as the acceptance run drives it: the program brought up as main() brings
// it up, and the fixture every road of the run derives from. Each road (a test suite) goes its
// steps in order; a step whose forerunner in the same road did not pass is skipped. Every screen
// passed is kept as a PNG in the build folder.
#include "ChartShot.h"
#include "ExternalTool.h"
#include "ItemRoad.h"
#include "MessageLog.h"
#include "ScreenDriver.h"
#include "SplashClosing.h"
#include "UrlRecorder.h"

#include "ApplicationServices.h"
#include "CppImageWidget.h"
#include "PatchGrid.h"
#include "VelmorixQt.h"
#include "VelmorixStart.h"
#include "kRYNClient.h"
#include "kRYNFramework.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_XmlSettings.h"
#include "zv_Application.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"
#include "zv_JobListIF.h"
#include "zv_PreferencesDialog.h"
#include "zv_Settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>


#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

// Skips the step unless the given step of this road passed.
#define AFTER_STEP(step)                                                                           \
    if (reachedStep() < (step))                                                                    \
    GTEST_SKIP() << "step " << (step) << " did not pass"

// The charts the program ships, as NEW lists them, by name and picture file.
inline const char* const kShippedCharts[][2] = {
    {"ColorChecker Classic", "ColorCheckerClassic.png"},
    {"ColorChecker Digital SG", "ColorCheckerDigitalSG.png"}};

// The program as its main() brings it up, without the splash: services, framework, facade with
// the preferences' receiver, screens. Ends in the reverse order.
struct Program {
    // The arguments stand for the program's command line when given.
    explicit Program(const QStringList& arguments = {}) {
        auto* application = qobject_cast<zv_Application*>(QCoreApplication::instance());
        application->setServices(&services);
        kRYNFramework::instance();
        facade = std::make_unique<VelmorixQt>();
        if (!arguments.isEmpty())
            facade->setCommandLine(arguments);
        zv_PreferencesDialog::setThresholdReceiver(facade.get(),
                                                   SLOT(catchDeltaEThresholdsChanged()));
        engine = startVelmorix(*application, *facade, QApplication::applicationDirPath() + '/');
        if (engine->rootObjects().size() == 1)
            window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        driver.setWindow(window);
    }
    ~Program() {
        engine.reset();
        facade.reset();
    }
    CppImageWidget* chartImage() const {
        return window ? window->findChild<CppImageWidget*>(QStringLiteral("chartImage")) : nullptr;
    }
    zv_Job* job() const {
        CppImageWidget* item = chartImage();
        return item ? qobject_cast<zv_Job*>(item->job()) : nullptr;
    }
    QString title() const { return window->title(); }
    QString key(const char* name) const {
        return facade->currentJob.value(QLatin1String(name)).toString();
    }

    ApplicationServices services;
    std::unique_ptr<VelmorixQt> facade;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    ScreenDriver driver;
};

// The fixture of every road: one program at a time, the session's messages and the URLs opened
// on the desktop, kept from the road's first step to its last.
class WindowRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance())
            return;
        zv_Settings::instance()->setShowIntro(false);
        log = new MessageLog(MessageLog::Levels::AsConfigured);
        fileOpens = new UrlRecorder(QStringLiteral("file"));
        webOpens = new UrlRecorder(QStringLiteral("https"));
    }
    static void TearDownTestSuite() {
        program.reset();
        delete webOpens;
        delete fileOpens;
        delete log;
        webOpens = nullptr;
        fileOpens = nullptr;
        log = nullptr;
    }
    void SetUp() override {
        if (!QCoreApplication::instance())
            GTEST_SKIP() << "no X server (DISPLAY is not set; CTest runs this under xvfb-run)";
    }
    // A script error of the screens fails the step in which it happened, whatever the step
    // looked at: a call to a function that does not exist shows nowhere else. Qt's own controls
    // are not the screens: a control's style panel is gone only while the control is torn down,
    // and reading it then is Qt's affair.
    void TearDown() override {
        static const QRegularExpression scriptError(
            QStringLiteral("TypeError|ReferenceError|is not a function|is not defined"));
        static const QRegularExpression panelGone(QStringLiteral(
            "^file:///usr/lib/[^ ]*/qt5/qml/QtQuick/Controls/[^ ]*: TypeError: Cannot read "
            "property '[^']*' of null$"));
        static QSet<QString> reported;
        QStringList errors;
        for (const QString& message : MessageLog::messages()) {
            if (message.contains(scriptError) && !message.contains(panelGone) &&
                !reported.contains(message)) {
                reported.insert(message);
                errors << message;
            }
        }
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }
    static std::string road() {
        return ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    }
    // The last step of this road that passed; AFTER_STEP reads it.
    static int reachedStep() { return reached()[road()]; }
    // A step marks its own pass; the next ones run only after it.
    void passed(int step) {
        if (!HasFailure())
            reached()[road()] = step;
    }
    static ScreenDriver& ui() { return program->driver; }
    static QQuickWindow* window() { return program->window; }
    // Messages that name a screen document: every one is a fault of the screens.
    static QStringList screenMessages() { return MessageLog::containing("qrc:/qml/"); }
    // The window as drawn, kept as <number>-<name>.png in the build folder.
    static QImage keep(const char* name) {
        ScreenDriver::settle();
        const QImage image = window()->grabWindow();
        image.save(QStringLiteral(VELMOR_ACCEPTANCE_SCREENS "/%1-%2.png")
                       .arg(++shots, 2, 10, QLatin1Char('0'))
                       .arg(QLatin1String(name)));
        return image;
    }
    static bool startProgram(const QStringList& arguments = {}) {
        program.reset();
        program = std::make_unique<Program>(arguments);
        if (!window())
            return false;
        window()->requestActivate();
        return waitForEvent([] { return window()->isExposed(); }) &&
               waitForEvent([] { return window()->isActive(); });
    }
    static QByteArray readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static QString jobPath(const QString& name) {
        return zv_Application::getJobsPath() + QLatin1Char('/') + name + QLatin1String(".xml");
    }
    // NEW, the 24-patch chart selected, NEXT and EXPERT: the expert page of a new job.
    static bool openNewJobsExpertPage() {
        return ui().click(QStringLiteral("newJob")) &&
               ui().click(QStringLiteral("selectTarget_") + kShippedCharts[0][0]) &&
               ui().click(QStringLiteral("selectTargetsNext")) &&
               ui().click(QStringLiteral("furtherExpert")) &&
               ui().shown(QStringLiteral("jobExpertPage")) != nullptr;
    }
    // PROFILING, the name typed over the one offered, OK: true once the front page shows.
    static bool saveJobForProfiling(const QString& name) {
        if (!ui().click(QStringLiteral("furtherProfiling")) ||
            !ui().shown(QStringLiteral("saveJobDialogField")))
            return false;
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : name)
            QTest::keyClick(window(), c.toLatin1());
        return ui().click(QStringLiteral("saveJobDialogOk")) &&
               waitForEvent([] { return ui().shows("frontPage"); });
    }
    // The text of the shown control of that name.
    static QString text(const char* name) {
        QQuickItem* item = ui().shown(QLatin1String(name));
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // Types into the shown text field of that name, over what it held.
    static void typeInto(const QString& name, const QString& text) {
        QQuickItem* field = ui().shown(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        ASSERT_TRUE(ui().click(name));
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
        ScreenDriver::settle();
    }
    // The set-name field of the expert settings shown.
    static QString setField() {
        QQuickItem* field = ui().shownNow(QStringLiteral("setNameField"));
        return field ? field->property("text").toString() : QStringLiteral("<none>");
    }
    // The target chosen on the grid screen.
    static int chosenTarget() { return program->key("currentTarget").toInt(); }
    // A new job of the first shipped chart, `instances` times, saved under `name` from
    // "PROFILING". True once the front page shows it in front.
    static bool newJob(const QString& name, int instances) {
        const QString chart = QString::fromLatin1(kShippedCharts[0][0]);
        if (!ui().click(QStringLiteral("newJob")) ||
            !ui().click(QStringLiteral("selectTarget_") + chart))
            return false;
        for (int more = 1; more < instances; ++more) {
            if (!ui().click(QStringLiteral("addTarget_") + chart) ||
                !ui().click(QStringLiteral("multiTargetAlertAccept")))
                return false;
        }
        if (!ui().click(QStringLiteral("selectTargetsNext")) ||
            !ui().click(QStringLiteral("furtherProfiling")))
            return false;
        QQuickItem* field = ui().shown(QStringLiteral("saveJobDialogField"));
        if (!field)
            return false;
        field->setProperty("text", name);
        if (!ui().click(QStringLiteral("saveJobDialogOk")))
            return false;
        QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
        return drop && waitForEvent([&] { return drop->property("jobName").toString() == name; });
    }
    // The profiling run's answer on the progress screen: success is its information alert
    // "SUCCESS!"; a failure brings the alert that says why.
    static ::testing::AssertionResult profilingSucceeds() {
        const auto answered = [] {
            return !program->key("alertInformationTitle").isEmpty() ||
                   !program->key("alertCriticalTitle").isEmpty() ||
                   !program->key("alertWarningTitle").isEmpty();
        };
        if (!waitForEvent(answered))
            return ::testing::AssertionFailure() << "the run never answered";
        if (program->key("alertInformationTitle") == QLatin1String("SUCCESS!"))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << program->key("alertCriticalTitle").toStdString() << ": "
               << program->key("alertCriticalMessage").toStdString()
               << program->key("alertWarningTitle").toStdString() << ": "
               << program->key("alertWarningMessage").toStdString();
    }
    // A raw photograph of the chart, as Testcam T1 takes it, at `fileName` under the home
    // folder; empty without the shared chart data.
    static QString writeShot(const QString& fileName,
                             const ChartShotSettings& shot = ItemRoad::upsideDownShot()) {
        if (shot.patchRgb.empty())
            return {};
        const QString path = QDir::homePath() + QStringLiteral("/shots/") + fileName;
        QDir().mkpath(QFileInfo(path).absolutePath());
        return ItemRoad::writeShot(shot, path) ? path : QString();
    }
    // The shot dropped on the job; true once the grid shows its photograph.
    static bool shotOnTheGrid(const QString& job, const QString& shot) {
        program->facade->currentJob.insert(QStringLiteral("imageProgress"), 0);
        return dropOnJob(job, {shot}) && waitForEvent([] { return ui().shows("profilingPage"); }) &&
               waitForEvent([] { return program->key("imageProgress").toInt() == 100; });
    }
    // From the grid: the kind chosen on "Save Profile" when it is offered, START PROFILING,
    // the questions a second run meets answered; true once quality control shows.
    static ::testing::AssertionResult profileAndCheck(const char* kind) {
        // The questions come first: the screen they ask over stays shown under them.
        for (int press = 0; press < 8 && !ui().shows("profilingProgress"); ++press) {
            if (ui().shows("alertJobExists")) {
                ui().click(QStringLiteral("alertJobExistsAccept"));
            } else if (ui().shows("profileExistsAlert")) {
                ui().click(QStringLiteral("profileExistsAlertAccept"));
            } else if (ui().shows("profilingExpert")) {
                if (!ui().click(QLatin1String(kind)) || !ui().click(QStringLiteral("expertSave")))
                    return ::testing::AssertionFailure() << "no " << kind << " on Save Profile";
            } else if (!ui().shows("profilingPage")) {
                keep("profiling-lost");
                return ::testing::AssertionFailure() << "the road left the grid: " << program->title().toStdString();
            } else {
                ui().click(QStringLiteral("gridNext"));
            }
        }
        const ::testing::AssertionResult made = profilingSucceeds();
        if (!made)
            return made;
        if (!ui().click(QStringLiteral("progressAlertInformationAccept")) ||
            !waitForEvent([] { return program->title() == "  Quality Control"; }))
            return ::testing::AssertionFailure() << "no quality control";
        return ::testing::AssertionSuccess();
    }
    // The middles of the chart's patches on the grid screen, in window coordinates, row by row.
    static QList<QPoint> patchMiddles() {
        CppImageWidget* item = program->chartImage();
        const zv_ImagePatchGridWidget* view = item->gridItem();
        PatchGrid& grid = *program->job()->getCurrentPatchGrid();
        const QTransform toPhoto = view->rotationTransform(false).inverted();
        QList<QPoint> middles;
        for (int row = 0; row < grid.rows(); ++row) {
            for (int column = 0; column < grid.columns(); ++column) {
                grid.computeSampleQuad(column, row, 0.5);
                grid.mapSampleQuad(toPhoto);
                QPointF middle;
                for (int i = 0; i < 4; ++i)
                    middle += view->imageToWidget(grid.sampleQuadPoint(i)) / 4.0;
                middles << item->mapToScene(middle).toPoint();
            }
        }
        return middles;
    }
    // What exiftool's validation warns of in a DNG camera profile; empty without exiftool.
    static std::string dcpWarnings(const QString& dcp) {
        if (!ExternalTool::available("exiftool"))
            return {};
        const std::string said = ExternalTool::run(
            "exiftool -validate -warning -a -m " + ExternalTool::quote(dcp.toStdString()) + " 2>&1");
        return said.find("Warning") == std::string::npos ? std::string() : said;
    }
    // Scrolls the views that hold a shown item until the item lies within them, as a person
    // scrolls to a tile before clicking it.
    static void bringIntoView(QQuickItem* item) {
        for (QQuickItem* view = item->parentItem(); view; view = view->parentItem()) {
            if (!view->property("contentY").isValid() || !view->property("contentHeight").isValid())
                continue;
            const double top = item->mapToItem(view, QPointF(0, 0)).y();
            const double shift = top - (view->height() - item->height()) / 2;
            const double most = std::max(0.0, view->property("contentHeight").toDouble() - view->height());
            view->setProperty("contentY", std::clamp(view->property("contentY").toDouble() + shift,
                                                      0.0, most));
        }
        ScreenDriver::settle();
    }
    // The job editor's tile tool of that job, its tile scrolled to first: the editor's grid
    // makes tiles only near its view, in the order of the program's job list.
    static QQuickItem* jobTool(const QString& tool, const QString& job) {
        QQuickItem* grid = ui().shown(QStringLiteral("manageJobsGrid"));
        zv_JobListIF* jobs = program->facade->getJobList();
        for (int i = 0; grid && jobs && i < jobs->count(); ++i) {
            if (jobs->getJobAt(i)->getDisplayName() == job)
                QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, i),
                                          Q_ARG(int, 1 /* GridView.Center */));
        }
        ScreenDriver::settle();
        QQuickItem* item = ui().shown(tool + job);
        if (item)
            bringIntoView(item);
        return item;
    }
    // The job of that name in front of the front page, a tile beside it clicked when needed, and
    // files dropped on it.
    static bool dropOnJob(const QString& job, const QStringList& paths) {
        QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
        if (!drop ||
            !waitForEvent([&] { return !drop->property("jobName").toString().isEmpty(); }))
            return false;
        if (drop->property("jobName").toString() != job &&
            !ui().click(QStringLiteral("jobTile_") + job))
            return false;
        if (!waitForEvent([&] { return drop->property("jobName").toString() == job; }))
            return false;
        dropFiles(drop, paths);
        return true;
    }
    // Files dragged from the desktop onto the middle of a shown item and dropped there.
    static void dropFiles(QQuickItem* item, const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &move);
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &dropped);
        ScreenDriver::settle();
    }

    // Answers the modal dialogue of that type once it shows: it runs an event loop of its own,
    // so it is looked at from a timer of that loop; `poll` lives as long as the wait.
    template <typename Dialog, typename Answer>
    static void answerWhenShown(QTimer& poll, Answer answer) {
        QObject::connect(&poll, &QTimer::timeout, [&poll, answer] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            ScreenDriver::settle();
            answer(dialog);
        });
        poll.start(100);
    }
    // Answers the next modal file dialogue: `answer` gets the dialogue and its name field.
    // Polls while the returned timer lives.
    static std::unique_ptr<QTimer>
    answerFileDialogue(std::function<void(QFileDialog&, QLineEdit&)> answer) {
        auto poll = std::make_unique<QTimer>();
        answerWhenShown<QFileDialog>(*poll, [answer](QFileDialog* chooser) {
            if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                answer(*chooser, *name);
        });
        return poll;
    }

    static inline std::unique_ptr<Program> program;
    static inline MessageLog* log = nullptr;
    static inline UrlRecorder* fileOpens = nullptr;
    static inline UrlRecorder* webOpens = nullptr;
    static inline int shots = 0;

private:
    static std::map<std::string, int>& reached() {
        static std::map<std::string, int> steps;
        return steps;
    }
};
