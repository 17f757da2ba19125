#include "FacadeFixture.h"

#include "ChartScene.h"
#include "ChartShot.h"
#include "EventWait.h"
#include "JobImageSupport.h"
#include "MessageLog.h"
#include "TiffWriter.h"

#include "CppImageWidget.h"
#include "MyDoneEvent.h"
#include "PatchGrid.h"
#include "VelmorixStart.h"
#include "base/ResultCodes.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"
#include "zv_ProfilingThreadMgr.h"

#include "UrlRecorder.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHoverEvent>
#include <QLineEdit>
#include <QLineF>
#include <QPainter>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

class CppImageWidgetTest : public FacadeTest {
protected:
    // The facade over two jobs whose first target is the 24-patch chart; the item bound to
    // "Chart A".
    void bindItem() {
        addCameraJob(QStringLiteral("Chart A"));
        addCameraJob(QStringLiteral("Chart B"));
        start();
        item = std::make_unique<CppImageWidget>();
        bindTo(QStringLiteral("Chart A"));
        ASSERT_NE(item->job(), nullptr);
        ASSERT_NE(item->gridItem(), nullptr);
        item->setWidth(600);
        item->setHeight(400);
    }
    void bindTo(const QString& name) {
        facade->setCurrentJob(name, QString(), true);
        facade->refreshCurrentJob4UI();
    }
    zv_Job* job() const { return qobject_cast<zv_Job*>(item->job()); }
    QString value(const char* key) const { return facade->currentJob.value(key).toString(); }

    // A raw photograph of the chart turned clockwise by rotation, its patches shuffled when
    // asked (a chart that fits the job's reference at no turn); false without chart data.
    bool writeShot(const QString& path, int rotation, bool drawChart = true, int width = 3000,
                   int height = 2000, bool shuffled = false) {
        shot = ChartShotSettings();
        shot.width = width;
        shot.height = height;
        shot.rotation = rotation;
        shot.drawChart = drawChart;
        shot.patchRgb = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Canon_EOS_5D_Mark_III", "D50");
        if (shot.patchRgb.empty())
            return false;
        if (shuffled) {
            const auto upright = shot.patchRgb;
            for (size_t k = 0; k < upright.size(); ++k)
                shot.patchRgb[k] = upright[k * 5 % upright.size()];
        }
        CfaDngSettings dng = ChartShot::dngSettings(shot);
        dng.make = "Testcam";
        dng.model = "Testcam T1";
        dng.uniqueCameraModel = "Testcam T1";
        return CfaDngWriter::write(path.toStdString(), dng);
    }
    // Drops a shot on the item and waits for the end of its orientation search.
    bool showAndWait(const QString& path) {
        QSignalSpy done(item.get(), &CppImageWidget::signalIsLastShotChanged);
        QSignalSpy repaints(item->gridItem(), &QckWidget::hostRepaintRequested);
        item->setShot(QUrl::fromLocalFile(path).toString());
        const bool shown = waitForEvent([&] { return !done.isEmpty(); });
        repaintsWhileShown = repaints.size();
        return shown;
    }

    // The corner handles on the turned pixmap, back in photograph pixels, lie on the chart's
    // lattice corners: each on its own, or with `anyCorner` on some corner.
    void expectGridOnTheChart(bool anyCorner = false) {
        zv_ImagePatchGridWidget* grid = item->gridItem();
        const QSize pixmap = grid->pixmapSize();
        const QTransform back = grid->rotationTransform(false).inverted() *
                                QTransform::fromScale(double(shot.width) / pixmap.width(),
                                                      double(shot.height) / pixmap.height());
        QPointF lattice[4];
        ChartShot::latticeCorners(shot, lattice);
        const PatchGrid* patchGrid = job()->getCurrentPatchGrid();
        const int handleOf[4] = {0, 2, 6, 4};
        const double tolerance = 0.01 * std::max(shot.width, shot.height);
        for (int k = 0; k < 4; ++k) {
            const QPointF corner = back.map(QPointF(patchGrid->handle(handleOf[k])));
            const QPointF* on = &lattice[k];
            if (anyCorner)
                on = std::min_element(lattice, lattice + 4, [&](QPointF a, QPointF b) {
                    return QLineF(a, corner).length() < QLineF(b, corner).length();
                });
            EXPECT_NEAR(corner.x(), on->x(), tolerance) << "corner " << k;
            EXPECT_NEAR(corner.y(), on->y(), tolerance) << "corner " << k;
        }
    }

    std::unique_ptr<CppImageWidget> item;
    ChartShotSettings shot;
    int repaintsWhileShown = 0;
};

TEST_F(CppImageWidgetTest, ActionsActOnTheGridItem) {
    bindItem();
    zv_ImagePatchGridWidget* grid = item->gridItem();
    QSignalSpy mask(item.get(), &CppImageWidget::signalIsMaskExtendedChanged);
    QSignalSpy gridShown(item.get(), &CppImageWidget::signalIsGridVisibleChanged);
    struct Case {
        const char* action;
        std::function<void()> check;
    };
    double scale = grid->scale();
    const Case cases[] = {
        {"zoomIn", [&] { EXPECT_GT(grid->scale(), scale); }},
        {"zoomOut", [&] { EXPECT_DOUBLE_EQ(grid->scale(), scale); }},
        {"rotateCW", [&] { EXPECT_EQ(grid->rotationAngle(), 90); }},
        {"rotateCW", [&] { EXPECT_EQ(item->rememberedRotation(item->shot()), 180); }},
        {"rotateCCW", [&] { EXPECT_EQ(grid->rotationAngle(), 90); }},
        {"toggleMaskExtended",
         [&] {
             EXPECT_TRUE(item->isMaskExtended());
             EXPECT_EQ(mask.size(), 1);
         }},
        {"toggleMaskExtended", [&] { EXPECT_FALSE(item->isMaskExtended()); }},
        {"togglePicker", [&] { EXPECT_TRUE(facade->qaColorPicker.value("visible").toBool()); }},
        {"toggleGrid",
         [&] {
             EXPECT_FALSE(grid->isGridVisible());
             EXPECT_FALSE(item->isGridVisible());
             EXPECT_EQ(gridShown.size(), 1);
             EXPECT_EQ(grid->rotationAngle(), 90);
         }},
        {"toggleGrid", [&] { EXPECT_TRUE(item->isGridVisible()); }},
        {"enablePickerW", [&] { EXPECT_DOUBLE_EQ(grid->scale(), scale); }},
        {"enablePickerRGB", [&] { EXPECT_EQ(mask.size(), 2); }},
        {"cancelProfiling", [&] { EXPECT_TRUE(alert("Warning").isEmpty()); }},
        {"ZoomIn", [&] { EXPECT_DOUBLE_EQ(grid->scale(), scale); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        item->setAction(QString::fromLatin1(c.action));
        EXPECT_EQ(item->action(), QString::fromLatin1(c.action));
        c.check();
    }
    // A grid hidden during placement is drawn again for quality control.
    item->setAction(QStringLiteral("toggleGrid"));
    ASSERT_FALSE(item->isGridVisible());
    facade->setProfilingStage(QStringLiteral("Quality Control"));
    EXPECT_TRUE(item->isGridVisible());
}

TEST_F(CppImageWidgetTest, ProfileRequestsAndRunsAreAlerted) {
    bindItem();
    job()->setProfileName(QStringLiteral("Cam Chart"));
    const QString file = job()->getProfileFolder() + QStringLiteral("Cam Chart.") +
                         job()->getProfileExtension();
    struct Case {
        std::function<void()> act;
        const char* kind;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {[&] { item->reportCreateProfileResult(1, "P"); }, "Critical",
         "Failed to write intermediate files", "Failed to write files for profile 'P'."},
        {[&] { item->reportCreateProfileResult(2, "P"); }, "Critical", "Bad pixel data",
         "Bad pixel data for profile 'P', did you position the grid correctly?"},
        {[&] { item->reportCreateProfileResult(3, "P"); }, "Critical", "Empty target",
         "Target contains no samples for profile 'P'."},
        {[&] { item->reportCreateProfileResult(4, "P"); }, "Critical",
         "Cannot find destination directory",
         QStringLiteral("No directory '%1' found.").arg(job()->getProfileFolder())},
        {[&] { item->reportCreateProfileResult(5, "P"); }, "Warning", "Profiling is running",
         "A profile is being computed already; wait for it or cancel it before starting "
         "another."},
        // The name the user typed, and why no file can have it.
        {[&] {
             job()->setProfileName(QStringLiteral("../Cam"));
             item->reportCreateProfileResult(6, "../Cam.dcp");
             job()->setProfileName(QStringLiteral("Cam Chart"));
         },
         "Critical", "Profile name refused",
         R"("../Cam" cannot be the name of a profile: a name must not begin with ".".)"},
        {[&] { item->reportCreateProfileResult(7, "P"); }, "Critical", "Profiling did not start",
         "The profiling run refused the data of profile 'P'. Start profiling again."},
        {[&] { item->catchProfileCreationError(1001); }, "Critical", "An error occured",
         QStringLiteral("Could not write profile '%1'").arg(file)},
        {[&] { item->catchProfileCreationError(1002); }, "Critical", "An error occured",
         QStringLiteral("Could not write buffer '%1'").arg(file)},
        {[&] { item->catchProfileCreationError(7); }, "Critical", "An error occured",
         "Profile creation returned an error code 7"},
        {[&] { item->catchProfileCreationAborted(); }, "Warning", "Aborted by user",
         "Profile creation aborted by user"},
        // The success names the profile's file and folder.
        {[&] { item->catchProfileCreationDone("Made.dcp"); }, "Information", "SUCCESS!",
         QStringLiteral("Enjoy your Digital Camera Profile in Adobe® ACR and Lightroom\n\n"
                        "Profile: Made.dcp\nFolder: %1")
             .arg(QDir::toNativeSeparators(QDir(job()->getProfileFolder()).absolutePath()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        for (const char* kind : {"Critical", "Warning", "Information"})
            facade->currentJob.insert(QStringLiteral("alert%1Title").arg(kind), QString());
        c.act();
        EXPECT_EQ(alert(c.kind), c.title);
        EXPECT_EQ(value(QStringLiteral("alert%1Message").arg(c.kind).toLatin1()), c.message);
    }
    // A bare file name is in the job's profile folder: the facade shows that folder.
    UrlRecorder recorder(QStringLiteral("file"));
    facade->showProfileInFinder(QString());
    ASSERT_FALSE(recorder.urls.isEmpty());
    EXPECT_EQ(QDir(recorder.urls.first().toLocalFile()), QDir(job()->getProfileFolder()));
}

// A Capture One profile is never started on the default film curve: the screens are sent to
// the film-curve question instead. Once made, the success says what it is and where Capture
// One finds it.
TEST_F(CppImageWidgetTest, CaptureOneProfileAsksForItsFilmCurveAndSaysWhereItIs) {
    bindItem();
    job()->setC1InsteadOfDCP(true);
    ASSERT_TRUE(job()->lacksExtractedFilmCurve());
    QSignalSpy asked(item.get(), &CppImageWidget::signalIsFilmCurveMissingChanged);
    QSignalSpy progress(zv_ProfilingThreadMgr::instance(),
                        &zv_ProfilingThreadMgrIF::signalProfileCreationProgress);
    facade->currentJob.insert(QStringLiteral("progressValue"), QStringLiteral("untouched"));
    item->setAction(QStringLiteral("startProfiling"));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(item->isFilmCurveMissing());
    EXPECT_EQ(value("progressValue"), QStringLiteral("untouched")) << "a run was started";
    for (const char* kind : {"Critical", "Warning", "Information"})
        EXPECT_TRUE(alert(kind).isEmpty()) << kind;
    QCoreApplication::processEvents();
    EXPECT_TRUE(progress.isEmpty());

    // The kind a loaded raw shot gives a Capture One job.
    job()->setProfileType(2);
    item->catchProfileCreationDone(QStringLiteral("Made.icc"));
    EXPECT_EQ(alert("Information"), QStringLiteral("SUCCESS!"));
    EXPECT_EQ(value("alertInformationMessage"),
              QStringLiteral("Enjoy your ICC Profile for Capture One\n\nProfile: Made.icc\n"
                             "Folder: %1\n\nCapture One finds it in this folder: choose it as "
                             "the ICC Profile in the Base Characteristics of your photographs.")
                  .arg(QDir::toNativeSeparators(
                      QDir(job()->getProfileFolder()).absolutePath())));
}

// A shot the engine refuses is alerted with what is wrong and what to do, the code after it.
TEST_F(CppImageWidgetTest, RefusedShotsSayWhatIsWrongAndWhatToDo) {
    bindItem();
    const std::pair<int, const char*> cases[] = {
        {EngineResult::BlackShot, "The shot is black: no patch of the chart shows any light. "
                                  "Expose longer"},
        {EngineResult::ClippedShot, "The shot is clipped: every patch, the darkest too, is at "
                                    "full white. Expose shorter"},
        {EngineResult::FlatShot, "The shot is flat: in one colour channel all patches read the "
                                 "same."},
        {EngineResult::TooFewPatches, "Too few patches of the chart could be measured"},
        {EngineResult::BadValue, "Some measured or reference values are not numbers."},
        {EngineResult::NoNeutralWhite, "No neutral white patch that is not clipped was found."},
        {EngineResult::SetsDoNotMatch, "The measured patches do not match the chart's "
                                       "reference data."},
        {EngineResult::OutOfMemory, "Memory ran out while computing the profile."},
        {EngineResult::CouldNotStart, "No profile was made: the measured and reference data of "
                                      "the chart could not be read."},
    };
    for (const auto& [code, sentence] : cases) {
        SCOPED_TRACE(code);
        facade->currentJob.insert(QStringLiteral("alertCriticalTitle"), QString());
        item->catchProfileCreationError(code);
        EXPECT_EQ(alert("Critical"), QStringLiteral("An error occured"));
        const QString message = value("alertCriticalMessage");
        EXPECT_TRUE(message.startsWith(QLatin1String(sentence))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(
            QStringLiteral("\n\nProfile creation returned an error code %1").arg(code)))
            << message.toStdString();
    }
}

// A run that computed nothing made no profile: the item alerts an error, never a success.
TEST_F(CppImageWidgetTest, ARunThatMadeNoProfileIsNoSuccess) {
    bindItem();
    auto* manager = zv_ProfilingThreadMgr::instance();
    QSignalSpy error(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationError);
    QSignalSpy done(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationDone);
    ASSERT_TRUE(manager->setJobCount(1));
    manager->start();
    ASSERT_TRUE(waitForEvent([&] { return !error.isEmpty() || !done.isEmpty(); }));
    EXPECT_EQ(alert("Information"), QString());
    EXPECT_EQ(alert("Critical"), QStringLiteral("An error occured"));
    EXPECT_TRUE(value("alertCriticalMessage").startsWith(QStringLiteral("No profile was made")))
        << value("alertCriticalMessage").toStdString();
    EXPECT_EQ(error.size(), 1);
}

// A matrix profile made where a table was asked for: the success and the report say so and why.
TEST_F(CppImageWidgetTest, AMatrixMadeForATableIsToldInTheSuccessAndTheReport) {
    bindItem();
    auto* manager = zv_ProfilingThreadMgr::instance();
    const QString note = QStringLiteral("A matrix profile was made, not the look-up-table "
                                        "profile asked for");
    const QString made = job()->getProfileFolder() + QStringLiteral("Made.icc");
    QSignalSpy done(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationDone);
    BuildResults figures{};
    figures.tableRefusedRecords = 144;
    figures.tableRefusedColours = 24;
    QCoreApplication::postEvent(manager, new MyDoneEvent(0, made, MyThread::kindNote(figures)));
    ASSERT_TRUE(waitForEvent([&] { return !done.isEmpty(); }));
    EXPECT_EQ(alert("Information"), QStringLiteral("SUCCESS!"));
    const QString message = value("alertInformationMessage");
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Enjoy your Digital Camera Profile in Adobe® ACR and Lightroom\n\n")));
    EXPECT_TRUE(message.contains(QStringLiteral("\n\n") + note)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("the chart's 144 measured patches hold 24 "
                                                "distinct colours, too few for a table")))
        << message.toStdString();
    const QString asMeasured = item->gridItem()->reportStatistics().profileTypeText;
    const QString type = item->reportStatistics().profileTypeText;
    EXPECT_TRUE(type.startsWith(asMeasured + QStringLiteral(" - ") + note)) << type.toStdString();

    // The table asked for and made: nothing more is said.
    done.clear();
    facade->currentJob.insert(QStringLiteral("alertInformationTitle"), QString());
    QCoreApplication::postEvent(manager, new MyDoneEvent(0, made, MyThread::kindNote({})));
    ASSERT_TRUE(waitForEvent([&] { return !done.isEmpty(); }));
    EXPECT_FALSE(value("alertInformationMessage").contains(note));
    EXPECT_EQ(item->reportStatistics().profileTypeText, asMeasured);
}

TEST_F(CppImageWidgetTest, ProgressAndStartShowInTheJobMap) {
    bindItem();
    item->catchProfileCreationProgress(0.123456789);
    EXPECT_EQ(value("progressValue"), QStringLiteral("12.3457"));
    facade->currentJob.insert(QStringLiteral("alertWarningTitle"), QString());
    item->reportCreateProfileResult(0, "P");
    EXPECT_TRUE(alert("Warning").isEmpty());
    EXPECT_TRUE(alert("Critical").isEmpty());
}

TEST_F(CppImageWidgetTest, FilmCurveErrorsHaveTheirTexts) {
    bindItem();
    QSignalSpy changed(item.get(), &CppImageWidget::signalErrorExtractFilmCurveChanged);
    const char* const texts[] = {
        "Could not read the Capture One TIFF!",
        "File is not a Capture One TIFF!",
        "File is from wrong camera!",
        "File has wrong aspect ratio!",
        "File is not the TIFF of this shot: its grey patches do not brighten with the shot's!",
        "File is not the TIFF of this shot: the film curve read from it does not rise!",
        "The film curve read from the TIFF could not be saved in the film-curve folder!",
        "The film curve read from the TIFF could not be saved in the film-curve folder!"};
    for (int code = 1; code <= 8; ++code) {
        item->catchC1TifLoaded(code);
        EXPECT_EQ(item->errorExtractFilmCurve(), QString::fromLatin1(texts[code - 1])) << code;
    }
    EXPECT_EQ(changed.size(), 7);
    // The loader's reason stands under the refusal.
    item->catchC1TifLoaded(1, QStringLiteral("The file is empty: it holds no picture."));
    EXPECT_EQ(item->errorExtractFilmCurve(),
              "Could not read the Capture One TIFF!\nThe file is empty: it holds no picture.");
}

TEST_F(CppImageWidgetTest, StatisticsLineAndTheOverallLimit) {
    bindItem();
    QSignalSpy changed(item.get(), &CppImageWidget::signalDeltaEChanged);
    item->catchStatistics(1.04, 5.0, 8.26);
    EXPECT_TRUE(item->deltaEIsGood());
    const QString metric = job()->getExpertSettings()->getProfileOptimization();
    EXPECT_EQ(item->deltaEStatistics(),
              QStringLiteral("10%/mean/90% ΔE: 1.0 / 5.0 / 8.3\n(") + metric + ")");
    EXPECT_EQ(item->deltaLabel(), metric + ":");
    // Without a statistics set there is no quantile to show.
    EXPECT_TRUE(item->deltaEValue().isEmpty());
    item->catchStatistics(1.0, 5.01, 9.0);
    EXPECT_FALSE(item->deltaEIsGood());
    zv_Settings::instance()->setOverallDeltaEThreshold(6.0);
    EXPECT_TRUE(item->deltaEIsGood());
    facade->catchDeltaEThresholdsChanged();
    EXPECT_EQ(changed.size(), 3);
}

// With no profile to evaluate (none chosen to compare with, or one that does not open) there is
// no figure, no label and no pass, only the note that says why; figures clear the note.
TEST_F(CppImageWidgetTest, NothingToEvaluateGivesNoFigure) {
    bindItem();
    const struct {
        const char* path;
        const char* note;
    } cases[] = {{"", "Nothing to compare: choose a profile under COMPARE PROFILE."},
                 {"/nowhere/Gone.icc", "Nothing to compare: the profile \"Gone.icc\" could not be read."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        item->catchStatistics(1.0, 2.0, 3.0);
        ASSERT_TRUE(item->deltaEIsGood());
        EXPECT_EQ(item->deltaENote(), "");
        QSignalSpy changed(item.get(), &CppImageWidget::signalDeltaEChanged);
        item->evaluateProfile(QString::fromLatin1(c.path));
        EXPECT_EQ(item->deltaENote(), QString::fromLatin1(c.note));
        EXPECT_FALSE(item->deltaEIsGood());
        EXPECT_EQ(item->deltaEStatistics(), "");
        EXPECT_EQ(item->deltaEValue(), "");
        EXPECT_EQ(item->deltaLabel(), "");
        EXPECT_FALSE(changed.isEmpty());
    }
}

// The patch information shows while the mouse is over the photograph, not after it left.
TEST_F(CppImageWidgetTest, PatchInfoGoesWhenTheMouseLeaves) {
    bindItem();
    facade->catchPatchInfo(true, 10, 20, false, Qt::white, Qt::gray, 96.5, 0, 0, 0, 0, 88.3, 0, 0,
                           0, 0, -8.2, 0, 0, 0, 0, 5.1, 3.1, 9.5);
    ASSERT_TRUE(facade->qaPatchInfo.value("visible").toBool());
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(10, 20));
    QCoreApplication::sendEvent(item.get(), &leave);
    EXPECT_FALSE(facade->qaPatchInfo.value("visible").toBool());
}

TEST_F(CppImageWidgetTest, DeltaSwitchesReachTheGridItem) {
    bindItem();
    item->setRedDeltaChecked(false);
    EXPECT_FALSE(item->redDelta());
    EXPECT_FALSE(item->gridItem()->isRedDeltaColorsEnabled());
    item->setGreenDeltaChecked(false);
    EXPECT_FALSE(item->gridItem()->isGreenDeltaColorsEnabled());
    EXPECT_TRUE(item->gridItem()->isYellowDeltaColorsEnabled());
}

// A new binding leaves no grid item of the old one behind, and the picker samples the new one.
TEST_F(CppImageWidgetTest, ANewBindingReplacesTheGridItem) {
    bindItem();
    QPointer<zv_ImagePatchGridWidget> first = item->gridItem();
    bindTo(QStringLiteral("Chart A"));
    EXPECT_EQ(item->gridItem(), first.data());
    bindTo(QStringLiteral("Chart B"));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(item->gridItem(), nullptr);
    EXPECT_EQ(item->job()->getDisplayName(), QStringLiteral("Chart B"));
    // Unbound, the item keeps nothing of the job and paints nothing.
    QPointer<zv_ImagePatchGridWidget> second = item->gridItem();
    item->setJobByName(QString());
    EXPECT_EQ(item->job(), nullptr);
    EXPECT_TRUE(second.isNull());
    QImage screen(600, 400, QImage::Format_ARGB32);
    screen.fill(Qt::black);
    QPainter painter(&screen);
    item->paint(&painter);
    item->setAction(QStringLiteral("rotateCW"));
    painter.end();
    EXPECT_EQ(screen.pixel(300, 200), QColor(Qt::black).rgb());
}

// A shot that cannot be read is alerted with its path and why, in the photographer's words.
TEST_F(CppImageWidgetTest, AShotThatCannotBeReadIsAlertedWithWhy) {
    bindItem();
    const QString folder = QString::fromStdString(home.path());
    ASSERT_TRUE(writeShot(folder + "/whole.dng", 0, true, 600, 400));
    QFile whole(folder + "/whole.dng");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray dng = whole.readAll();
    // A sensor's mosaic kept as a plain 16-bit grey TIFF, without the camera's tags.
    const QString mosaicTiff = folder + "/mosaic.tif";
    ASSERT_TRUE(writeTiff(mosaicTiff.toStdString(), layout([](TiffLayout& l) {
                              l.samples = 1;
                              l.bits = 16;
                              l.photometric = PHOTOMETRIC_MINISBLACK;
                          })));
    QFile mosaicFile(mosaicTiff);
    ASSERT_TRUE(mosaicFile.open(QIODevice::ReadOnly));
    const QByteArray mosaic = mosaicFile.readAll();
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(&jpeg, "JPG"));
    struct Case {
        const char* file;
        QByteArray bytes; // none: no file at all
        const char* why;
    };
    const Case cases[] = {
        {"missing.dng", QByteArray(), "cannot be opened"},
        {"empty.dng", QByteArray(""), "The file is empty"},
        {"truncated.dng", dng.left(dng.size() / 2), "cut short while being copied"},
        {"headeronly.dng", dng.left(8), "cut short while being copied"},
        {"notes.dng", "Not a photograph: a few words typed into a text file.\n",
         "not a raw photograph this program can read, although its name ends in \".dng\""},
        {"short.dng", "ab", "not a raw photograph this program can read"},
        {"mosaic.dng", mosaic,
         "holds a TIFF picture, not the camera's raw data, although its "
         "name ends in \".dng\""},
        {"picture.dng", jpeg.data(), "holds a JPEG picture, not the camera's raw data"},
    };
    MessageLog log(MessageLog::Levels::AsConfigured);
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
        if (!c.bytes.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        facade->currentJob.insert(QStringLiteral("alertWarningTitle"), QString());
        item->setShot(QUrl::fromLocalFile(path).toString());
        ASSERT_TRUE(waitForEvent([&] { return !alert("Warning").isEmpty(); }));
        EXPECT_EQ(alert("Warning"), QStringLiteral("Could not read shot"));
        const QString message = value("alertWarningMessage");
        EXPECT_TRUE(message.startsWith(path + QStringLiteral("\n\n"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.why))) << message.toStdString();
    }
    // The decoder's own words reach the diagnostics only, in the program's categories, never
    // standard error as bare lines.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const MessageLog::Entry& entry : MessageLog::entries())
        EXPECT_TRUE(entry.category.startsWith(QLatin1String("velmor.")))
            << entry.text.toStdString();
}

TEST_F(CppImageWidgetTest, AReplacedLoadIsNotAlerted) {
    bindItem();
    const QString path = QString::fromStdString(home.path()) + "/chart.dng";
    if (!writeShot(path, 0, true, 1500, 1000))
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    QSignalSpy loading(job(), &zv_JobIF::chartImageLoading);
    item->setShot(QString::fromStdString(home.path()) + "/missing.dng");
    ASSERT_TRUE(showAndWait(path));
    // Every load started has ended and reported: a late alert of the replaced one would be in.
    ASSERT_TRUE(waitForEvent([&loading] { return loadsEnded(loading); }));
    EXPECT_TRUE(alert("Warning").isEmpty()) << value("alertWarningMessage").toStdString();
}

// The view turns until the chart stands upright, and the grid sits on the chart's lattice.
TEST_F(CppImageWidgetTest, OrientationSearchFindsTheChart) {
    bindItem();
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const QString path =
            QString::fromStdString(home.path()) + QStringLiteral("/turned%1.dng").arg(rotation);
        if (!writeShot(path, rotation))
            GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
        ASSERT_TRUE(showAndWait(path));
        zv_ImagePatchGridWidget* grid = item->gridItem();
        EXPECT_EQ(grid->rotationAngle(), ChartShot::uprightViewRotation(shot));
        EXPECT_EQ(item->rememberedRotation(path), grid->rotationAngle());
        EXPECT_LE(item->cornerDetections(), 2);
        // The search shows nothing until its end.
        EXPECT_EQ(repaintsWhileShown, 1);
        expectGridOnTheChart();
    }
}

// Turned left or right, the photo takes its grid along: every corner handle stays on the same
// photograph point, so the same patches are measured at every angle.
TEST_F(CppImageWidgetTest, RotationTakesTheGridAlong) {
    bindItem();
    if (!writeShot(QString::fromStdString(home.file("turned.dng")), 180, true, 1500, 1000))
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(showAndWait(QString::fromStdString(home.file("turned.dng"))));
    zv_ImagePatchGridWidget* grid = item->gridItem();
    ASSERT_EQ(grid->rotationAngle(), 180);
    const float placed = grid->quickProfileMeanDeltaE();
    ASSERT_LT(placed, 10.0);
    const char* const turns[] = {"rotateCCW", "rotateCW", "rotateCCW", "rotateCCW",
                                 "rotateCW",  "rotateCW", "rotateCW",  "rotateCCW"};
    int angle = 180;
    for (const char* turn : turns) {
        angle = (angle + (turn[7] == 'W' ? 90 : 270)) % 360;
        SCOPED_TRACE(std::string(turn) + " to " + std::to_string(angle));
        item->setAction(QLatin1String(turn));
        ASSERT_EQ(grid->rotationAngle(), angle);
        expectGridOnTheChart();
        QImage screen(600, 400, QImage::Format_ARGB32);
        QPainter painter(&screen);
        item->paint(&painter);
        painter.end();
        EXPECT_TRUE(waitForEvent([&] { return grid->quickProfileMeanDeltaE() < 10.0; }))
            << grid->quickProfileMeanDeltaE();
        EXPECT_NEAR(grid->quickProfileMeanDeltaE(), placed, 0.2);
    }
}

// A grid stored for a shot at one turn of the view is that turn's: at another the shot's grid is
// placed where the chart is found, not where the stored one lies, on the photo or off it.
TEST_F(CppImageWidgetTest, AStoredGridServesOnlyItsOwnTurn) {
    bindItem();
    const QString path = QString::fromStdString(home.path()) + QStringLiteral("/upright.dng");
    if (!writeShot(path, 0))
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(showAndWait(path));
    zv_ImagePatchGridWidget* grid = item->gridItem();
    const int found = grid->rotationAngle();
    PatchGrid* patchGrid = job()->getCurrentPatchGrid();
    const QPoint corner = patchGrid->handle(0);
    const QPoint moved = corner + QPoint(300, 200);
    patchGrid->setHandle(0, moved);
    const int other = (found + 90) % 360;
    ASSERT_TRUE(job()->savePatchGrid(other));
    item->placeAndMeasure(nullptr);
    EXPECT_EQ(patchGrid->handle(0), corner);
    grid->setRotationAngle(other);
    item->placeAndMeasure(nullptr);
    EXPECT_EQ(patchGrid->handle(0), moved);
}

// A chart whose corners are found but whose patches fit the reference at no turn stays unturned
// on the grid of its corners. Turned, that grid is laid again as at the new turn, its first patch
// at the new top-left: on the chart's corners where they are found (with the chart's rows across
// the view), else over the whole photo. Once moved by hand, it turns with the photo like any
// grid the user placed.
TEST_F(CppImageWidgetTest, AGridThatFitsNoTurnIsLaidAgainWhenTurned) {
    bindItem();
    const QString path = QString::fromStdString(home.file("shuffled.dng"));
    if (!writeShot(path, 0, true, 1500, 1000, true))
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(showAndWait(path));
    zv_ImagePatchGridWidget* grid = item->gridItem();
    ASSERT_EQ(grid->rotationAngle(), 0);
    ASSERT_GE(grid->quickProfileMeanDeltaE(), 10.0) << "the shuffled chart fits";
    PatchGrid* patchGrid = job()->getCurrentPatchGrid();
    ASSERT_NE(patchGrid->handle(0), QPoint(0, 0)) << "no chart found";
    const auto firstPatchAtTopLeft = [&] {
        return patchGrid->handle(0).x() < patchGrid->handle(2).x() &&
               patchGrid->handle(0).y() < patchGrid->handle(6).y();
    };
    ASSERT_TRUE(firstPatchAtTopLeft());

    for (const char* turn : {"rotateCW", "rotateCW", "rotateCCW", "rotateCCW"}) {
        SCOPED_TRACE(turn);
        item->setAction(QLatin1String(turn));
        EXPECT_TRUE(firstPatchAtTopLeft());
        if (grid->rotationAngle() % 180 == 0)
            expectGridOnTheChart(true);
        else
            EXPECT_EQ(patchGrid->handle(0), QPoint(0, 0));
    }
    patchGrid->setHandle(0, patchGrid->handle(0) + QPoint(3, 2));
    item->setAction(QStringLiteral("rotateCW"));
    EXPECT_FALSE(firstPatchAtTopLeft()) << "the grid placed by hand was laid again";
}

// Without a chart the photo stays unturned and the grid spans it.
TEST_F(CppImageWidgetTest, APhotoWithoutChartStaysUnturned) {
    bindItem();
    const QString path = QString::fromStdString(home.path()) + "/grey.dng";
    if (!writeShot(path, 0, false, 1500, 1000))
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(showAndWait(path));
    EXPECT_EQ(item->gridItem()->rotationAngle(), 0);
    const QSize pixmap = item->gridItem()->pixmapSize();
    const PatchGrid* grid = job()->getCurrentPatchGrid();
    EXPECT_EQ(grid->handle(0), QPoint(0, 0));
    EXPECT_EQ(grid->handle(2), QPoint(pixmap.width(), 0));
    EXPECT_EQ(grid->handle(4), QPoint(pixmap.width(), pixmap.height()));
    EXPECT_EQ(grid->handle(6), QPoint(0, pixmap.height()));
    // Turned, the photo is spanned again from its new top-left corner: the chart turned upright
    // meets the grid's first patch there.
    item->setAction(QStringLiteral("rotateCW"));
    EXPECT_EQ(grid->handle(0), QPoint(0, 0));
    EXPECT_EQ(grid->handle(2), QPoint(pixmap.height(), 0));
    EXPECT_EQ(grid->handle(4), QPoint(pixmap.height(), pixmap.width()));
    EXPECT_EQ(grid->handle(6), QPoint(0, pixmap.width()));
}

// No profile is made from a grid on nothing: on a photo without a chart the grid that spans it
// is no placement, kept in no file; START PROFILING says so and what to do, and starts nothing.
// Placed by hand, the grid is profiled.
TEST_F(CppImageWidgetTest, NoProfileFromAGridOnNothing) {
    bindItem();
    const QString path = QString::fromStdString(home.path()) + "/nothing.dng";
    if (!writeShot(path, 0, false, 1500, 1000))
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(showAndWait(path));
    EXPECT_EQ(job()->gridPlacement(0), zv_Job::GridPlacement::spansShot);
    EXPECT_FALSE(QFileInfo::exists(zv_Job::shotFile(path, job()->getJobID(), "rst")));
    facade->currentJob.insert(QStringLiteral("alertCriticalTitle"), QString());
    item->setAction(QStringLiteral("startProfiling"));
    EXPECT_EQ(alert("Critical"), "The grid lies on nothing");
    EXPECT_EQ(value("alertCriticalMessage"),
              "No profile is made: for target 1 (" + job()->targetInfos().at(0)->name +
                  ") no chart was found on its shot, and its grid still spans the whole "
                  "photograph. Place the grid's corners on the corner patches of the chart, then "
                  "start profiling again.");
    EXPECT_FALSE(item->isProfiling());

    PatchGrid* grid = job()->getCurrentPatchGrid();
    grid->setHandle(0, grid->handle(0) + QPoint(40, 30));
    EXPECT_EQ(job()->gridPlacement(0), zv_Job::GridPlacement::onChart);
    EXPECT_EQ(CppImageWidget::gridRefusal(*job()), QString());
}

// A shot turned a quarter either way profiles as often as asked: after the run, its evaluation
// and BACK to the grid, the grid still lies on the turned photograph, and START PROFILING starts
// the next run instead of calling the grid one on nothing.
TEST_F(CppImageWidgetTest, TurnedShotProfilesAgain) {
    bindItem();
    auto* manager = zv_ProfilingThreadMgr::instance();
    zv_ImagePatchGridWidget* grid = item->gridItem();
    // The profile made lies in the camera-profile folder that every test of the run shares.
    QString made;
    const auto removeMade = qScopeGuard([&made] { QFile::remove(made); });
    for (const auto& [turn, angle] : {std::pair{"rotateCW", 90}, std::pair{"rotateCCW", 270}}) {
        SCOPED_TRACE(turn);
        // Each turn starts on the front page, as the screens start a round.
        bindTo(QStringLiteral("Chart A"));
        const QString path = QString::fromStdString(home.path()) + "/upright-" + turn + ".dng";
        if (!writeShot(path, 0, true, 1500, 1000))
            GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
        QSignalSpy placed(item.get(), &CppImageWidget::signalIsLastShotChanged);
        facade->dropShot(path);
        ASSERT_TRUE(waitForEvent([&] { return !placed.isEmpty(); }));
        ASSERT_EQ(grid->rotationAngle(), 0);
        item->setAction(QLatin1String(turn));
        ASSERT_EQ(grid->rotationAngle(), angle);
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            // START PROFILING: the job saved, then the item's action.
            ASSERT_TRUE(facade->saveCurrentJob(false, false));
            for (const char* kind : {"Critical", "Warning", "Information"})
                facade->currentJob.insert(QStringLiteral("alert%1Title").arg(kind), QString());
            QSignalSpy done(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationDone);
            item->setAction(QStringLiteral("startProfiling"));
            ASSERT_TRUE(alert("Critical").isEmpty()) << alert("Critical").toStdString() << ": "
                                                     << value("alertCriticalMessage").toStdString();
            ASSERT_TRUE(item->isProfiling());
            ASSERT_TRUE(waitForEvent([&] { return !done.isEmpty() && !item->isProfiling(); }));
            made = done.first().first().toString();
            EXPECT_EQ(alert("Information"), QStringLiteral("SUCCESS!"));
            EXPECT_EQ(job()->gridPlacement(0), zv_Job::GridPlacement::onChart);
            // OK leads to quality control, BACK to the grid, still turned and on the chart.
            facade->currentJob.insert(QStringLiteral("alertInformationTitle"), QString());
            facade->setProfilingStage(QStringLiteral("Quality Control"));
            facade->resetRuntime(true, false);
            facade->setProfilingStage(QStringLiteral("Adjust the Mask"));
            EXPECT_EQ(grid->rotationAngle(), angle);
            expectGridOnTheChart();
            const PatchGrid* patchGrid = job()->getCurrentPatchGrid();
            const QSize shown = grid->pixmapSize().transposed();
            EXPECT_EQ(QSize(patchGrid->imageWidth(), patchGrid->imageHeight()), shown);
        }
    }
}

// A threaded scene graph paints on its render thread while the GUI thread waits: the quick
// profile of the placed grid is then built on the GUI thread, never on the painting one.
TEST_F(CppImageWidgetTest, PaintOffTheGuiThreadBuildsTheQuickProfileAfterwards) {
    bindItem();
    const QString path = QString::fromStdString(home.path()) + "/chart.dng";
    if (!writeShot(path, 180, true, 1500, 1000))
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(showAndWait(path));
    zv_ImagePatchGridWidget* grid = item->gridItem();
    // Bound again, the grid has no quick profile until the next paint.
    grid->setJob(grid->job());
    ASSERT_GE(grid->quickProfileMeanDeltaE(), 10.0);
    MessageLog log;
    QImage screen(600, 400, QImage::Format_ARGB32);
    std::thread render([&] {
        QPainter painter(&screen);
        item->paint(&painter);
    });
    render.join();
    EXPECT_TRUE(MessageLog::containing("off the GUI thread").isEmpty());
    EXPECT_TRUE(waitForEvent([&] { return grid->quickProfileMeanDeltaE() < 10.0; }))
        << grid->quickProfileMeanDeltaE();
}

// Showing the loaded shot again decodes nothing; another path is loaded.
TEST_F(CppImageWidgetTest, LoadShotDecodesOnlyAnotherPhoto) {
    bindItem();
    const QString path = QString::fromStdString(home.path()) + "/chart.dng";
    if (!writeShot(path, 180, true, 1500, 1000))
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(showAndWait(path));
    QSignalSpy loading(job(), &zv_JobIF::chartImageLoading);
    item->gridItem()->setRotationAngle(0);
    item->loadShot(path, 1);
    EXPECT_EQ(item->shot(), path);
    // The remembered rotation comes back.
    EXPECT_EQ(item->gridItem()->rotationAngle(), 180);
    const QString other = QString::fromStdString(home.path()) + "/other.dng";
    ASSERT_TRUE(QFile::copy(path, other));
    QSignalSpy loaded(job(), &zv_JobIF::chartImageLoaded);
    item->loadShot(other, 1);
    EXPECT_TRUE(waitForEvent([&] { return !loaded.isEmpty() && loadsEnded(loading); }));
    // The one load is the other photo's.
    EXPECT_EQ(loading.size(), 2);
}

TEST_F(CppImageWidgetTest, AReportThatCannotBeWrittenIsAlertedAndNotOpened) {
    bindItem();
    UrlRecorder recorder(QStringLiteral("file"));
    const QString path = QString::fromStdString(home.path()) + "/no such folder/report.pdf";
    EXPECT_FALSE(item->writeReportTo(path));
    EXPECT_EQ(alert("Critical"), QStringLiteral("Could not write the report"));
    EXPECT_EQ(value("alertCriticalMessage"), path);
    EXPECT_TRUE(recorder.urls.isEmpty());
}

struct ReportFolderCase {
    bool desktop;
    const char* offered;
};

// "REPORT" asks where to save in a folder that exists (the desktop, else the documents) under
// the profile's name, and completes a name typed without ".pdf"; cancelled, nothing is written.
TEST_F(CppImageWidgetTest, ReportDialogueOffersAnExistingFolderAndThePdfEnding) {
    bindItem();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QFileInfo(documents).isDir());
    const ReportFolderCase cases[] = {{false, "documents"}, {true, "desktop"}};
    for (const ReportFolderCase& c : cases) {
        SCOPED_TRACE(c.offered);
        const QString desktop = zv_Application::getDesktopPath();
        if (c.desktop) {
            ASSERT_TRUE(QDir().mkpath(desktop));
        }
        ASSERT_EQ(QFileInfo(desktop).isDir(), c.desktop);
        QString folder;
        QString name;
        QString suffix;
        QTimer::singleShot(200, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* field = chooser ? chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                                  : nullptr;
            if (!field)
                return;
            folder = chooser->directory().absolutePath();
            name = field->text();
            suffix = chooser->defaultSuffix();
            chooser->reject();
        });
        item->setAction(QStringLiteral("writeReport"));
        EXPECT_EQ(QDir(folder), QDir(c.desktop ? desktop : documents));
        EXPECT_EQ(name, job()->getProfileName() + QStringLiteral(".pdf"));
        EXPECT_EQ(suffix, "pdf");
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    }
}

// The screens make the item by its QML type; it registers with the facade while it lives.
TEST_F(CppImageWidgetTest, ScreensMakeTheItemByItsType) {
    auto engine = startProgram();
    ASSERT_NE(engine, nullptr);
    QQmlComponent component(engine.get());
    component.setData(R"(
import QtQuick 2.3
import CppImage 1.0
CppImageWidget { width: 400; height: 300; qaSliderValue: 0.25; action: "zoomIn" }
)",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* created = qobject_cast<CppImageWidget*>(root.get());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(facade->imageItem(), static_cast<zv_ShotViewIF*>(created));
    EXPECT_DOUBLE_EQ(root->property("qaSliderValue").toDouble(), 0.25);
    EXPECT_EQ(root->property("action").toString(), QStringLiteral("zoomIn"));
    EXPECT_TRUE(root->property("greenDelta").toBool());
    EXPECT_FALSE(root->property("isLastShot").toBool());
    root.reset();
    EXPECT_EQ(facade->imageItem(), nullptr);
}

} // namespace
