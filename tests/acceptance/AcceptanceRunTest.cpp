// The DNG camera profile road of docs/acceptance.md through the program's real window: from a new
// job over a dropped raw photograph to the profile, its quality control and report, and a
// restart; besides it, the splash, the menus' panels, the manual, the target card, the command
// line, refused pictures and the front page's tiles.
#include "AcceptanceRoad.h"

namespace {

const QString kJob = QStringLiteral("Accept 1");
const QString kProfile = QStringLiteral("Testcam T1 Accept 1");

class AcceptanceRun : public WindowRoad {
protected:
    // The run's job once more under another name (a job is named by its file).
    static bool copyTheJob(const QString& name) {
        QFile::remove(jobPath(name));
        return QFile::copy(jobPath(kJob), jobPath(name));
    }

    // The session log's warnings from its entry `first` on. The virtual X server, which has no
    // window manager, at times refuses a focus request; the X platform's word on that is no
    // problem of the program.
    static QStringList warningsFrom(int first) {
        QStringList warnings;
        const QList<MessageLog::Entry> entries = MessageLog::entries();
        for (int i = first; i < entries.size(); ++i) {
            const MessageLog::Entry& entry = entries.at(i);
            if (entry.type != QtDebugMsg && entry.type != QtInfoMsg &&
                entry.category != QLatin1String("qt.qpa.xcb"))
                warnings << entry.category + QStringLiteral(": ") + entry.text;
        }
        return warnings;
    }

    static inline ChartShotSettings shot;
    static inline QString shotPath;
    static inline QByteArray savedJob;
    // Standard error is kept from the first start to the report: the session's log holds every
    // diagnostic of the logging categories, so nothing may land there.
    static inline bool stderrKept = false;
};

TEST_F(AcceptanceRun, Step1_StartsOnTheFrontPage) {
    // The private home names no update service: the program asks nobody.
    EXPECT_TRUE(kRYNFramework::instance()->getPrefsValue(QStringLiteral("updateServiceUrl"), false)
                    .isEmpty());
    testing::internal::CaptureStderr();
    stderrKept = true;
    ASSERT_TRUE(startProgram());
    EXPECT_EQ(program->title(), "  Select your Job");
    EXPECT_TRUE(ui().shows("frontPage"));
    EXPECT_FALSE(ui().shows("intro"));
    EXPECT_EQ(window()->size(), QSize(1200, 800));
    EXPECT_TRUE(QFileInfo(zv_Application::getJobsPath()).isDir());
    EXPECT_TRUE(ui().shown(QStringLiteral("frontNoJobs")));
    keep("front-page");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(1);
}

TEST_F(AcceptanceRun, Step2_NewJobIsSavedAndInFront) {
    AFTER_STEP(1);
    ASSERT_TRUE(ui().click(QStringLiteral("newJob")));
    EXPECT_EQ(program->title(), "  New Job - Select your Target");
    // The shipped charts, installed by the first start, each with its own picture.
    for (const auto& [chart, file] : kShippedCharts) {
        QQuickItem* picture = ui().shown(QStringLiteral("targetPicture_") + chart);
        ASSERT_NE(picture, nullptr) << chart;
        EXPECT_TRUE(waitForEvent([&] { return picture->property("status").toInt() == 1; }))
            << chart; // Image.Ready
        EXPECT_EQ(picture->property("source").toUrl().toLocalFile(),
                  zv_Application::getTargetsPath() + QLatin1Char('/') + QLatin1String(file));
    }
    ASSERT_TRUE(ui().click(QStringLiteral("selectTarget_") + kShippedCharts[0][0]));
    EXPECT_EQ(program->facade->currentJob.value("targetCount").toInt(), 1);
    keep("select-target");
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    keep("further");
    ASSERT_TRUE(ui().click(QStringLiteral("furtherProfiling")));
    ASSERT_TRUE(ui().shown(QStringLiteral("saveJobDialogField")));
    QQuickItem* field = ui().shown(QStringLiteral("saveJobDialogField"));
    EXPECT_EQ(field->property("text").toString(), "New Job");
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : kJob)
        QTest::keyClick(window(), c.toLatin1());
    EXPECT_TRUE(waitForEvent([&] { return field->property("text").toString() == kJob; }))
        << field->property("text").toString().toStdString();
    keep("job-name");
    ASSERT_TRUE(ui().click(QStringLiteral("saveJobDialogOk")));
    EXPECT_FALSE(ui().shows("saveJobDialog"));
    EXPECT_TRUE(ui().shows("frontPage"));
    EXPECT_EQ(program->title(), "  Select your Job");

    ASSERT_TRUE(QFileInfo::exists(jobPath(kJob)));
    zv_Job read(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
    read.readFromXML(jobPath(kJob));
    EXPECT_FALSE(read.isBroken());
    EXPECT_EQ(read.targetInfos().size(), 1);
    EXPECT_EQ(read.getDisplayName(), kJob);
    EXPECT_TRUE(ui().shown(QStringLiteral("jobName_") + kJob));
    QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(waitForEvent([&] { return drop->property("jobName").toString() == kJob; }));
    keep("front-with-job");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

TEST_F(AcceptanceRun, Step3_DroppedShotOpensTheGrid) {
    AFTER_STEP(2);
    shot = ItemRoad::upsideDownShot();
    if (shot.patchRgb.empty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    shotPath = QDir::homePath() + QStringLiteral("/shots/chart.dng");
    QDir().mkpath(QFileInfo(shotPath).absolutePath());
    ASSERT_TRUE(ItemRoad::writeShot(shot, shotPath));

    QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
    ASSERT_NE(drop, nullptr);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(shotPath)});
    const QPoint at = drop->mapToScene(QPointF(drop->width() / 2, drop->height() / 2)).toPoint();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &move);
    keep("dragging");
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &dropped);
    ASSERT_TRUE(waitForEvent([] { return program->key("imageProgress").toInt() == 100; }));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Place the Grid");
    zv_Job* job = program->job();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->getProfileName(), kProfile);
    EXPECT_EQ(program->key("profileNamePrefix") + program->key("profileName"), kProfile);
    EXPECT_EQ(program->key("profileNameTag"), "DCP");
    EXPECT_TRUE(program->chartImage()->isLastShot());
    // The job's target shows its own picture beside the photograph.
    EXPECT_TRUE(MessageLog::containing("no target picture").isEmpty())
        << MessageLog::containing("no target picture").join('\n').toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(3);
}

TEST_F(AcceptanceRun, Step4_GridLiesOnTheUprightChart) {
    AFTER_STEP(3);
    CppImageWidget* item = program->chartImage();
    zv_ImagePatchGridWidget* grid = item->gridItem();
    EXPECT_EQ(grid->rotationAngle(), 180);
    // Drawing the photo in the window builds the quick profile of the placed grid.
    EXPECT_TRUE(waitForEvent([&] { return grid->quickProfileMeanDeltaE() < 10.0; }))
        << "quick mean " << grid->quickProfileMeanDeltaE() << MessageLog::text().toStdString();
    // The handles on the turned pixmap back to photograph pixels; the decode may be reduced.
    const QSize pixmap = grid->pixmapSize();
    ASSERT_FALSE(pixmap.isEmpty());
    const double reduction = double(shot.width) / pixmap.width();
    const QTransform back = grid->rotationTransform(false).inverted() *
                            QTransform::fromScale(reduction, double(shot.height) / pixmap.height());
    QPointF lattice[4];
    ChartShot::latticeCorners(shot, lattice);
    const PatchGrid* patchGrid = program->job()->getCurrentPatchGrid();
    ASSERT_NE(patchGrid, nullptr);
    const int handleOf[4] = {0, 2, 6, 4};
    const double tolerance = 4.0 * reduction;
    for (int k = 0; k < 4; ++k) {
        const QPointF corner = back.map(QPointF(patchGrid->handle(handleOf[k])));
        EXPECT_NEAR(corner.x(), lattice[k].x(), tolerance) << "corner " << k;
        EXPECT_NEAR(corner.y(), lattice[k].y(), tolerance) << "corner " << k;
    }
    // The patches' squares show the measured colours as the photograph does: no near-black ones.
    const QStringList unlike = ItemRoad::patchSquaresUnlikeThePhotograph(
        keep("place-the-grid"), *item, *program->job()->getCurrentPatchGrid(),
        item->mapToScene(QPointF(0, 0)).toPoint());
    EXPECT_TRUE(unlike.isEmpty()) << unlike.join('\n').toStdString();
    passed(4);
}

// The zoom slider of the grid screen follows the zoom buttons and zooms when moved.
TEST_F(AcceptanceRun, Step4_ZoomSliderFollowsTheZoom) {
    AFTER_STEP(4);
    zv_ImagePatchGridWidget* photo = program->chartImage()->gridItem();
    QQuickItem* slider = ui().shown(QStringLiteral("zoomSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isEnabled());
    const double fitted = photo->scale();
    const auto sliderZoom = [&] { return std::exp(slider->property("value").toDouble()); };
    EXPECT_NEAR(sliderZoom(), fitted, 1e-6 * fitted);
    ASSERT_TRUE(ui().click(QStringLiteral("toolZoomIn")));
    EXPECT_NEAR(photo->scale(), fitted * 1.25, 1e-9);
    EXPECT_TRUE(waitForEvent([&] { return std::abs(sliderZoom() - photo->scale()) < 1e-6; }))
        << sliderZoom() << " for " << photo->scale();
    keep("zoomed-in");
    // Moved on (a click three quarters along), the slider zooms the photo to its own value.
    const double zoomedIn = photo->scale();
    const QPointF along = slider->mapToScene(QPointF(slider->width() * 0.75, slider->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, along.toPoint());
    EXPECT_TRUE(waitForEvent([&] { return photo->scale() > zoomedIn; })) << photo->scale();
    EXPECT_NEAR(photo->scale(), sliderZoom(), 1e-6 * photo->scale());
    keep("zoom-slider-moved");
    photo->setScaleFactor(fitted);
    EXPECT_TRUE(waitForEvent([&] { return std::abs(sliderZoom() - fitted) < 1e-6; }));
}

TEST_F(AcceptanceRun, Step5_ProfilingSucceeds) {
    AFTER_STEP(4);
    zv_Job* job = program->job();
    const QString dcp = job->getProfileFolder() + kProfile + QStringLiteral(".dcp");
    // The bars' fill: every value the screens are given as the engine reports its progress.
    const auto fill = ui().watch(QStringLiteral("currentJob.progressValue"));
    const auto progress = [&fill] {
        QSet<double> values;
        for (const QVariant& value : fill->taken)
            values.insert(value.toDouble());
        return values;
    };
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    // The expert step comes once before profiling unless expert mode is locked.
    if (ui().shows("profilingExpert")) {
        EXPECT_EQ(program->title(), "  Save Profile");
        keep("save-profile");
        ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    }
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingProgress"); }));
    EXPECT_EQ(program->title(), "  Creating Profile... ");
    bool kept = false;
    const bool answered = waitForEvent([&] {
        if (!kept && progress().size() > 2) {
            keep("creating-profile");
            kept = true;
        }
        return !program->key("alertInformationTitle").isEmpty() ||
               !program->key("alertCriticalTitle").isEmpty();
    });
    ASSERT_TRUE(answered);
    EXPECT_EQ(program->key("alertInformationTitle"), "SUCCESS!")
        << program->key("alertCriticalMessage").toStdString();
    EXPECT_GT(progress().size(), 2) << "the bars did not move";
    ASSERT_TRUE(ui().shown(QStringLiteral("progressAlertInformationAccept")));
    keep("success");
    EXPECT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    EXPECT_TRUE(ItemRoad::engineLeftovers(QDir::homePath()).isEmpty())
        << ItemRoad::engineLeftovers(QDir::homePath()).join(' ').toStdString();
    EXPECT_EQ(dcpWarnings(dcp), "");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(5);
}

TEST_F(AcceptanceRun, Step6_QualityControl) {
    AFTER_STEP(5);
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Quality Control");
    CppImageWidget* item = program->chartImage();
    EXPECT_TRUE(waitForEvent([&] { return !item->deltaEStatistics().isEmpty(); }));
    EXPECT_TRUE(item->deltaEStatistics().endsWith(QStringLiteral("(ΔE 2000)")))
        << item->deltaEStatistics().toStdString();
    QQuickItem* dot = ui().shown(QStringLiteral("deltaEDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->property("color").value<QColor>(), QColor("lightgreen"));
    keep("quality-control");

    // The slider's ends mark no patch and every patch.
    zv_ImagePatchGridWidget* grid = item->gridItem();
    const QMap<double, int>& histogram = *grid->getStatistics();
    ASSERT_FALSE(histogram.isEmpty());
    QQuickItem* slider = ui().shown(QStringLiteral("qaSlider"));
    ASSERT_NE(slider, nullptr);
    const QPointF left = slider->mapToScene(QPointF(1, slider->height() / 2));
    const QPointF right = slider->mapToScene(QPointF(slider->width() - 1, slider->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, left.toPoint());
    EXPECT_TRUE(waitForEvent([&] { return grid->deltaColorsLimit() < histogram.firstKey(); }))
        << grid->deltaColorsLimit();
    const QString lowest = item->deltaEValue();
    keep("quality-slider-low");
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, right.toPoint());
    EXPECT_TRUE(waitForEvent([&] { return grid->deltaColorsLimit() > histogram.lastKey(); }))
        << grid->deltaColorsLimit();
    EXPECT_NE(item->deltaEValue(), lowest);
    keep("quality-slider-high");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(6);
}

TEST_F(AcceptanceRun, Step7_ReportIsPrinted) {
    AFTER_STEP(6);
    // The home has no desktop folder: the dialogue offers the documents folder, and the name is
    // typed without its ending.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString pdf = documents + QStringLiteral("/Accept 1 report.pdf");
    fileOpens->urls.clear();
    // The save dialogue is modal: answered from the event loop it runs, once it shows.
    QString dialogue;
    QString folder;
    QString suggested;
    const auto poll = answerFileDialogue([&](QFileDialog& chooser, QLineEdit& name) {
        dialogue = chooser.windowTitle();
        folder = chooser.directory().absolutePath();
        suggested = name.text();
        chooser.grab().save(QStringLiteral(VELMOR_ACCEPTANCE_SCREENS "/report-dialogue.png"));
        name.selectAll();
        QTest::keyClicks(&name, QStringLiteral("Accept 1 report"));
        QTest::keyClick(&name, Qt::Key_Return);
    });
    ASSERT_TRUE(ui().click(QStringLiteral("qaReport")));
    ASSERT_TRUE(waitForEvent([&] { return !dialogue.isEmpty(); })) << "no dialogue opened";
    EXPECT_EQ(dialogue, "PDF Report File Name");
    EXPECT_EQ(QDir(folder), QDir(documents));
    EXPECT_EQ(suggested, kProfile + QStringLiteral(".pdf"));
    EXPECT_TRUE(program->key("alertCriticalTitle").isEmpty())
        << program->key("alertCriticalMessage").toStdString();
    ASSERT_TRUE(waitForEvent([&] { return QFileInfo::exists(pdf); }));
    // Its folder and the report itself were opened on the desktop.
    EXPECT_TRUE(waitForEvent([&] { return fileOpens->urls.size() >= 2; }));
    ASSERT_EQ(fileOpens->urls.size(), 2);
    EXPECT_EQ(QDir(fileOpens->urls.at(0).toLocalFile()), QDir(documents));
    EXPECT_EQ(fileOpens->urls.at(1), QUrl::fromLocalFile(pdf));
    if (!ExternalTool::available("pdftotext") || !ExternalTool::available("pdfinfo"))
        GTEST_SKIP() << "no poppler tools to read the report";
    const QString text = QString::fromStdString(
        ExternalTool::run("pdftotext -layout " + ExternalTool::quote(pdf.toStdString()) + " -"));
    EXPECT_TRUE(text.contains(QStringLiteral("Testcam T1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(kJob)) << text.toStdString();
    const zv_ReportStatistics& statistics = program->chartImage()->gridItem()->reportStatistics();
    ASSERT_EQ(statistics.patches.size(), 24);
    for (const zv_ReportPatch& patch : statistics.patches)
        EXPECT_TRUE(text.contains(patch.name)) << patch.name.toStdString();
    const std::string info = ExternalTool::run("pdfinfo " + ExternalTool::quote(pdf.toStdString()));
    EXPECT_TRUE(QString::fromStdString(info).contains(QRegularExpression("Pages:\\s+1\n"))) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    passed(7);
}

// From start to report a normal session says little on the diagnostic channel, nothing at
// warning level and nothing on standard error: it met no real problem.
TEST_F(AcceptanceRun, Step7_SessionLogStaysQuiet) {
    const std::string bare = stderrKept ? testing::internal::GetCapturedStderr() : std::string();
    stderrKept = false;
    AFTER_STEP(7);
    EXPECT_EQ(bare, "");
    int lines = 0;
    for (const MessageLog::Entry& entry : MessageLog::entries())
        lines += entry.text.count(QLatin1Char('\n')) + 1;
    RecordProperty("diagnosticLines", lines);
    const QStringList warnings = warningsFrom(0);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_LT(lines, 20) << MessageLog::text().toStdString();
}

TEST_F(AcceptanceRun, Step8_RestartKeepsTheJob) {
    AFTER_STEP(2);
    savedJob = readAll(jobPath(kJob));
    // A job file cut short: listed, never written over.
    const QByteArray cut = savedJob.left(savedJob.size() / 2);
    {
        QFile bad(jobPath(QStringLiteral("bad")));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(cut);
    }
    ASSERT_TRUE(startProgram());
    EXPECT_EQ(program->title(), "  Select your Job");
    QQuickItem* name = ui().shown(QStringLiteral("jobName_") + kJob);
    ASSERT_NE(name, nullptr);
    if (reachedStep() >= 6) {
        // The tile tells what the job made and how its profile fared, from the job's file.
        QQuickItem* tile = name->parentItem()->parentItem();
        EXPECT_EQ(tile->property("profileType").toString(), "DNG");
        EXPECT_TRUE(tile->property("qcSet").toString().contains(QStringLiteral("mean ΔE 2000 ")))
            << tile->property("qcSet").toString().toStdString();
        keep("restart-front-page");
    }
    ASSERT_TRUE(ui().click(QStringLiteral("toggleJobEditor")));
    EXPECT_TRUE(ui().shows("manageJobs"));
    EXPECT_TRUE(ui().shown(QStringLiteral("editJob_bad")));
    keep("restart-manage-jobs");
    ASSERT_TRUE(ui().click(QStringLiteral("toggleProfiling")));
    program.reset();
    EXPECT_EQ(readAll(jobPath(kJob)), savedJob);
    EXPECT_EQ(readAll(jobPath(QStringLiteral("bad"))), cut);
    passed(8);
}

// The program started without arguments shows its splash over the start and closes it by
// itself after about four seconds.
TEST_F(AcceptanceRun, SplashClosesByItself) {
    kRYNClient_splashPanel();
    QSplashScreen* splash = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QSplashScreen*>(widget))
            splash = found->isVisible() ? found : splash;
    }
    ASSERT_NE(splash, nullptr) << "no splash shows";
    SplashClosing closing(*splash, 4000);
    EXPECT_GE(splash->width(), 200);
    // Its picture is kept when the machine shows it before the four seconds are out.
    (void)waitForEvent([&] {
        return closing.fired() || (splash->windowHandle() && splash->windowHandle()->isExposed());
    });
    if (!closing.fired())
        splash->grab().save(QStringLiteral(VELMOR_ACCEPTANCE_SCREENS "/splash.png"));
    closing.expectClosesOnTheTimer();
}

struct PanelCase {
    const char* menuItem;
    const char* picture;
};

// About, Support and Preferences open from the menus as dialogues of their own, and close.
TEST_F(AcceptanceRun, MenuPanelsOpenAndClose) {
    ASSERT_TRUE(startProgram());
    const PanelCase cases[] = {{"menuAbout", "panel-about"},
                               {"menuSupport", "panel-support"},
                               {"menuPreferences", "panel-preferences"}};
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.menuItem);
        QObject* item = ui().find(c.menuItem);
        ASSERT_NE(item, nullptr);
        // The panel is modal: looked at and closed from the event loop it runs.
        QString title;
        QSize size;
        QTimer poll;
        answerWhenShown<QDialog>(poll, [&](QDialog* panel) {
            title = panel->windowTitle();
            size = panel->size();
            panel->grab().save(QStringLiteral(VELMOR_ACCEPTANCE_SCREENS "/%1.png")
                                   .arg(QLatin1String(c.picture)));
            panel->reject();
        });
        ASSERT_TRUE(QMetaObject::invokeMethod(item, "trigger"));
        EXPECT_TRUE(waitForEvent([&size] { return !size.isEmpty(); })) << "no panel opened";
        EXPECT_FALSE(title.isEmpty());
        EXPECT_TRUE(waitForEvent([] { return QApplication::activeModalWidget() == nullptr; }))
            << "the panel stays";
        EXPECT_TRUE(ui().shows("frontPage"));
    }
    EXPECT_TRUE(webOpens->urls.isEmpty());
    program.reset();
}

// The manual set at build time opens from the intro's "OPEN PDF MANUAL" and from Help, and
// poppler reads it: its chapters are there.
TEST_F(AcceptanceRun, ManualOpensFromTheIntroAndHelp) {
    const QString folder = QApplication::applicationDirPath();
    const QString manual = folder + QStringLiteral("/Resources/manual Tolvenaris Velmorix.pdf");
    ASSERT_TRUE(QFileInfo::exists(manual));
    ASSERT_TRUE(startProgram());
    fileOpens->urls.clear();
    ui().run(QStringLiteral("setShowIntro(true)"));
    ASSERT_TRUE(ui().click(QStringLiteral("introOpenManual")));
    keep("intro");
    ui().run(QStringLiteral("setShowIntro(false)"));
    qobject_cast<zv_Application*>(QCoreApplication::instance())->catchActionHelp();
    ASSERT_TRUE(waitForEvent([] { return fileOpens->urls.size() >= 2; }));
    EXPECT_EQ(fileOpens->urls.at(0),
              QUrl::fromLocalFile(folder + QStringLiteral("/PDF Manuals/EN - Tolvenaris Velmorix.pdf")));
    EXPECT_EQ(readAll(fileOpens->urls.at(0).toLocalFile()), readAll(manual));
    EXPECT_EQ(fileOpens->urls.at(1), QUrl::fromLocalFile(manual));
    program.reset();
    if (!ExternalTool::available("pdftotext") || !ExternalTool::available("pdfinfo"))
        GTEST_SKIP() << "no poppler tools to read the manual";
    const QString text = QString::fromStdString(
        ExternalTool::run("pdftotext " + ExternalTool::quote(manual.toStdString()) + " -"));
    for (const char* chapter :
         {"Velmorix User Manual", "Lighting and shooting a chart", "The road from a new job to the report",
          "Profile kinds and when to choose which", "Reading the quality screen and the report",
          "Where Velmorix keeps your files", "Charts and reference files", "When the chart is not found"})
        EXPECT_TRUE(text.contains(QLatin1String(chapter))) << chapter;
    const QString info =
        QString::fromStdString(ExternalTool::run("pdfinfo " + ExternalTool::quote(manual.toStdString())));
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Velmorix User Manual\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

// SELECT frames the card and counts the job's instances of the chart; a second instance makes a
// multitargeting job and is asked for first; "-" takes instances away down to none.
TEST_F(AcceptanceRun, TargetCardShowsItsInstances) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(ui().click(QStringLiteral("newJob")));
    QQuickItem* select = ui().shown(QStringLiteral("selectTarget_") + kShippedCharts[0][0]);
    ASSERT_NE(select, nullptr);
    const auto targetCount = [] { return program->facade->currentJob.value("targetCount").toInt(); };
    const auto instances = [] {
        QQuickItem* count = ui().shownNow(QStringLiteral("targetInstances_") + kShippedCharts[0][0]);
        return count ? count->property("text").toString() : QStringLiteral("<none>");
    };
    EXPECT_EQ(select->property("text").toString(), "SELECT");
    EXPECT_FALSE(ui().shownNow(QStringLiteral("addTarget_") + kShippedCharts[0][0]));

    ASSERT_TRUE(ui().click(QStringLiteral("selectTarget_") + kShippedCharts[0][0]));
    EXPECT_EQ(targetCount(), 1);
    EXPECT_EQ(select->property("text").toString(), "ALREADY SELECTED");
    QQuickItem* card = ui().shown(QStringLiteral("targetCard_") + kShippedCharts[0][0]);
    ASSERT_NE(card, nullptr);
    const QObject* frame = card->property("border").value<QObject*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->property("color").value<QColor>(), QColor("#E65100"));
    EXPECT_EQ(instances(), "1");
    QQuickItem* add = ui().shown(QStringLiteral("addTarget_") + kShippedCharts[0][0]);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->property("text").toString(), "CLICK TO ADD MORE INSTANCES");
    QQuickItem* remove = ui().shown(QStringLiteral("removeTarget_") + kShippedCharts[0][0]);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->property("text").toString(), "CLICK TO DESELECT / REMOVE INSTANCES");
    keep("target-selected");
    // Pressed again, the selected card adds nothing.
    ASSERT_TRUE(ui().click(QStringLiteral("selectTarget_") + kShippedCharts[0][0]));
    EXPECT_EQ(targetCount(), 1);

    ASSERT_TRUE(ui().click(QStringLiteral("addTarget_") + kShippedCharts[0][0]));
    ASSERT_TRUE(ui().shown(QStringLiteral("multiTargetAlert")));
    QQuickItem* question = ui().shown(QStringLiteral("multiTargetAlertTitle"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->property("text").toString(), "ATTENTION");
    keep("multitargeting-question");
    ASSERT_TRUE(ui().click(QStringLiteral("multiTargetAlertReject")));
    EXPECT_FALSE(ui().shows("multiTargetAlert"));
    EXPECT_EQ(targetCount(), 1);
    ASSERT_TRUE(ui().click(QStringLiteral("addTarget_") + kShippedCharts[0][0]));
    ASSERT_TRUE(ui().click(QStringLiteral("multiTargetAlertAccept")));
    EXPECT_EQ(targetCount(), 2);
    EXPECT_EQ(instances(), "2");
    keep("target-two-instances");

    ASSERT_TRUE(ui().click(QStringLiteral("removeTarget_") + kShippedCharts[0][0]));
    EXPECT_EQ(targetCount(), 1);
    EXPECT_EQ(select->property("text").toString(), "ALREADY SELECTED");
    EXPECT_EQ(instances(), "1");
    ASSERT_TRUE(ui().click(QStringLiteral("removeTarget_") + kShippedCharts[0][0]));
    EXPECT_EQ(targetCount(), 0);
    EXPECT_EQ(select->property("text").toString(), "SELECT");
    EXPECT_FALSE(ui().shownNow(QStringLiteral("removeTarget_") + kShippedCharts[0][0]));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

// A shot given with "-chartImage" while the intro shows waits for the front page, then goes to
// its job; skipping the intro leaves "Show Intro" on.
TEST_F(AcceptanceRun, CommandLineShotWaitsForTheIntro) {
    AFTER_STEP(3);
    zv_Settings::instance()->setShowIntro(true);
    const int logged = MessageLog::entries().size();
    ASSERT_TRUE(startProgram({QStringLiteral("velmorix"), QStringLiteral("-chartImage"), shotPath,
                              QStringLiteral("-jobName"), kJob}));
    EXPECT_TRUE(ui().shows("intro"));
    keep("intro-with-shot");
    ASSERT_TRUE(ui().click(QStringLiteral("introSkip")));
    EXPECT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }))
        << "the shot was not dropped";
    EXPECT_EQ(program->title(), "  Place the Grid");
    ASSERT_NE(program->chartImage(), nullptr);
    EXPECT_EQ(program->chartImage()->shot(), shotPath);
    EXPECT_EQ(program->key("name"), kJob);
    EXPECT_TRUE(program->facade->isIntroEnabled());
    // The shot shown again finds its grid where it was placed, at its own turn, without a word
    // (the job file that Step 8 cut short is reported, rightly).
    const QStringList warnings =
        warningsFrom(logged).filter(QRegularExpression("^(?!.*/Jobs/bad\\.xml: )"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    keep("command-line-shot");
    program.reset();
    zv_Settings::instance()->setShowIntro(false);
}

// A picture the program cannot profile, dropped or chosen in the browse dialogue, is refused
// aloud with its name and the kinds that are taken; the dialogue offers those kinds first.
TEST_F(AcceptanceRun, PicturesThatCannotBeProfiledAreRefused) {
    AFTER_STEP(2);
    const QString jpeg = QDir::homePath() + QStringLiteral("/shots/chart.jpg");
    QDir().mkpath(QFileInfo(jpeg).absolutePath());
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(120, 80, 60));
    ASSERT_TRUE(picture.save(jpeg));
    ASSERT_TRUE(startProgram());
    QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
    ASSERT_NE(drop, nullptr);
    ASSERT_TRUE(waitForEvent([&] { return !drop->property("jobName").toString().isEmpty(); }));
    const auto refused = [&] {
        QQuickItem* message = ui().shown(QStringLiteral("alertWarningMessage"));
        const QString text = message ? message->property("text").toString() : QString();
        return text.contains(jpeg) && text.contains(QStringLiteral("camera raw files"));
    };

    dropFiles(drop, {jpeg});
    EXPECT_TRUE(refused()) << MessageLog::text().toStdString();
    keep("refused-drop");
    ASSERT_TRUE(ui().click(QStringLiteral("alertWarningAccept")));
    EXPECT_FALSE(ui().shows("alertWarning"));
    EXPECT_TRUE(ui().shows("frontPage"));

    // The browse dialogue is modal: answered from the event loop it runs.
    QStringList filters;
    const auto poll = answerFileDialogue([&](QFileDialog& chooser, QLineEdit& name) {
        filters = chooser.nameFilters();
        chooser.grab().save(QStringLiteral(VELMOR_ACCEPTANCE_SCREENS "/browse-dialogue.png"));
        chooser.selectNameFilter(filters.value(1));
        name.setText(jpeg);
        QTest::keyClick(&name, Qt::Key_Return);
    });
    ASSERT_TRUE(ui().click(QStringLiteral("jobInfoBrowse")));
    ASSERT_TRUE(waitForEvent([&] { return !filters.isEmpty(); }));
    ASSERT_EQ(filters.size(), 2) << filters.join('|').toStdString();
    EXPECT_TRUE(filters.at(0).startsWith(QStringLiteral("Camera raw files (")));
    for (const char* kind : {"*.dng", "*.cr2", "*.nef", "*.arw"})
        EXPECT_TRUE(filters.at(0).contains(QLatin1String(kind))) << kind;
    EXPECT_EQ(filters.at(1), "All files (*)");
    EXPECT_TRUE(waitForEvent(refused)) << MessageLog::text().toStdString();
    keep("refused-browse");
    ASSERT_TRUE(ui().click(QStringLiteral("alertWarningAccept")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

// Job names holding "<", ">", "&", "%" or "#" keep the picture of their target on the front
// page: the name is used literally in every picture id.
TEST_F(AcceptanceRun, JobNamesKeepTheirTargetPicture) {
    AFTER_STEP(2);
    const QString name = QStringLiteral("R&D <Lab> %3C #2");
    ASSERT_TRUE(copyTheJob(name));
    MessageLog::clear();
    ASSERT_TRUE(startProgram());
    QQuickItem* icon = ui().shown(QStringLiteral("jobIcon_") + name);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(waitForEvent([&] { return icon->property("status").toInt() != 2; }));
    EXPECT_EQ(icon->property("status").toInt(), 1) << "Image.status";
    keep("front-markup-name");
    EXPECT_TRUE(MessageLog::containing("no target picture").isEmpty())
        << MessageLog::containing("no target picture").join('\n').toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

// A click on a job beside the one in front brings it to the front and makes it the program's
// job; a click on the job in front browses for its chart photograph, as the drop field says.
TEST_F(AcceptanceRun, FrontPageTileClickChoosesOrBrowses) {
    AFTER_STEP(2);
    const QString other = QStringLiteral("Accept 2");
    ASSERT_TRUE(copyTheJob(other));
    ASSERT_TRUE(startProgram());
    QQuickItem* view = ui().shown(QStringLiteral("frontJobs"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForEvent([&] { return view->property("count").toInt() >= 2; }));
    QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
    ASSERT_NE(drop, nullptr);
    ASSERT_TRUE(waitForEvent([&] { return !drop->property("jobName").toString().isEmpty(); }));
    const auto inFront = [&](const QString& job) {
        QQuickItem* tile = ui().shownNow(QStringLiteral("jobTile_") + job);
        if (!tile)
            return false;
        const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
        const QPointF middle = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
        return std::abs(centre.x() - middle.x()) < 2.0;
    };
    const QString front = drop->property("jobName").toString();
    ASSERT_TRUE(waitForEvent([&] { return inFront(front); }));
    const QString side = front == kJob ? other : kJob;
    keep("front-before-click");
    ASSERT_TRUE(ui().click(QStringLiteral("jobTile_") + side));
    EXPECT_TRUE(waitForEvent([&] { return inFront(side); })) << "the clicked job stays aside";
    EXPECT_EQ(program->key("name"), side);
    EXPECT_EQ(drop->property("jobName").toString(), side);
    keep("front-after-click");

    // The browse dialogue is modal: looked at and closed from the event loop it runs.
    QString dialogue;
    QTimer poll;
    answerWhenShown<QFileDialog>(poll, [&](QFileDialog* chooser) {
        dialogue = chooser->windowTitle();
        chooser->reject();
    });
    ASSERT_TRUE(ui().click(QStringLiteral("jobTile_") + side));
    EXPECT_TRUE(waitForEvent([&] { return !dialogue.isEmpty(); }))
        << "a click on the job in front opened nothing";
    EXPECT_EQ(dialogue, "Please choose a file");
    EXPECT_TRUE(inFront(side));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

} // namespace
