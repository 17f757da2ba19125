/*
 * Drives the application from a test the way a user would: a chart target is put on disk, a job is
 * made on it, a raw shot is dropped, profiled, evaluated and reported. Commands go to the facade
 * or to the image item, and answers come back through the facade's currentJob map and through
 * signals, which the waits here let through. A job must be open before dropShot, and profile must
 * have delivered a path before evaluate, which reads it from profilePath_. The steps leave their
 * durations in seconds_ as they go.
 */
#include "ItemRoad.h"

#include "CfaDngWriter.h"
#include "ChartScene.h"
#include "EventWait.h"

#include "CppImageWidget.h"
#include "PatchGrid.h"
#include "VelmorixQt.h"
#include "zv_Application.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"
#include "zv_ProfilingThreadMgrIF.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTransform>

namespace {

// Read as UTF-8; a file that cannot be opened gives a null string.
QString fixture(const char* name) {
    QFile file(QStringLiteral(VELMOR_FIXTURE_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

double secondsOf(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e9; }

} // namespace

bool ItemRoad::writeChart24(const QString& folder) {
    // Both fixture texts become XML element content, so they are escaped first. The two-argument
    // arg() fills %1 and %2 in one pass, so a percent sign followed by a digit inside the first
    // text is not taken for a place marker.
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<targetdescription>\n"
                       "<TargetInfo>\n<TargetFullResFilePath>Targets/Chart24.png"
                       "</TargetFullResFilePath>\n<TargetVendor>Velmorix tests</TargetVendor>\n"
                       "<ReferenceInfo>\n<ReferenceName>colorchecker24_reference_lab.cgats"
                       "</ReferenceName>\n<ReferenceData>\n%1</ReferenceData>\n</ReferenceInfo>\n"
                       "</TargetInfo>\n<targetdefinition>\n%2</targetdefinition>\n"
                       "<name>Chart24</name>\n<patches>24</patches>\n<pages>1</pages>\n"
                       "<rows>4</rows>\n<columns>6</columns>\n</targetdescription>\n")
            .arg(fixture("colorchecker24_reference_lab.cgats").toHtmlEscaped(),
                 fixture("colorchecker24_definition.txt").toHtmlEscaped());
    QDir().mkpath(folder);
    // Its picture as the targets' catalogue shows it: the patches on a dark board.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 30, 30));
    QPainter painter(&picture);
    // Patches step by 48 and 46 pixels, so the last one ends at 292 of 300 across and 188 of 200
    // down. The first three rows walk the hue in steps of 15 degrees, and the last row is a grey
    // series from value 240 down to 40.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column)
            painter.fillRect(10 + column * 48, 10 + row * 46, 42, 40,
                             QColor::fromHsv((row * 6 + column) * 15 % 360, row == 3 ? 0 : 160,
                                             row == 3 ? 240 - column * 40 : 200));
    // The painter has to let go of the picture before it is saved below.
    painter.end();
    QFile file(folder + QStringLiteral("/Chart24.xml"));
    return picture.save(folder + QStringLiteral("/Chart24.png")) &&
           file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

ChartShotSettings ItemRoad::upsideDownShot() {
    ChartShotSettings shot;
    shot.width = 3000;
    shot.height = 2000;
    shot.rotation = 180;
    shot.patchRgb = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Canon_EOS_5D_Mark_III", "D50");
    return shot;
}

bool ItemRoad::writeShot(const ChartShotSettings& shot, const QString& path) {
    // The camera names are set after the conversion, so they replace whatever the shot's settings
    // gave and each shot written here comes from the same camera.
    CfaDngSettings dng = ChartShot::dngSettings(shot);
    dng.make = "Testcam";
    dng.model = "Testcam T1";
    dng.uniqueCameraModel = "Testcam T1";
    return CfaDngWriter::write(path.toStdString(), dng);
}

// Searches subfolders and hidden files too and ignores case. The order is the iterator's, not
// sorted, and a file that matches two of the endings is listed twice.
QStringList ItemRoad::filesEndingIn(const QString& folder, const QStringList& endings) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        for (const QString& ending : endings)
            if (path.endsWith(ending, Qt::CaseInsensitive))
                found << path;
    }
    return found;
}

QStringList ItemRoad::engineLeftovers(const QString& folder) {
    return filesEndingIn(folder, {QStringLiteral(".pix"), QStringLiteral(".cie")});
}

QStringList ItemRoad::patchSquaresUnlikeThePhotograph(const QImage& screen,
                                                      const CppImageWidget& item, PatchGrid& grid,
                                                      QPoint itemOrigin) {
    const zv_ImagePatchGridWidget* view = item.gridItem();
    // The grid's quads are in the rotated view's coordinates; the inverse rotation takes them back
    // to the photograph, which is what imageToWidget is given below.
    const QTransform toPhoto = view->rotationTransform(false).inverted();
    const auto onScreen = [&](QPointF itemPoint) {
        return screen.pixelColor((itemPoint + itemOrigin).toPoint());
    };
    QStringList unlike;
    for (int column = 0; column < grid.columns(); ++column) {
        for (int row = 0; row < grid.rows(); ++row) {
            // Both calls work on the quad held inside the grid, which sampleQuadPoint then reads,
            // so their order matters and the grid cannot be const.
            grid.computeSampleQuad(column, row, 0.5);
            grid.mapSampleQuad(toPhoto);
            QPointF corner[4];
            QPointF centre;
            for (int i = 0; i < 4; ++i)
                centre += (corner[i] = view->imageToWidget(grid.sampleQuadPoint(i))) / 4.0;
            // The reference fills the half of corners 0, 1 and 3: halfway to corner 2 is the
            // measured colour's, a quarter beyond the square the photograph's.
            const QColor square = onScreen(centre + (corner[2] - centre) * 0.5);
            // With corner 2 at 20 pixels right of and below the centre, the square is read 10
            // pixels out and the photograph 25 pixels out, both on the same diagonal.
            const QColor photograph = onScreen(centre + (corner[2] - centre) * 1.25);
            // A difference of 12 in a channel still passes and 13 lists the patch, so an empty
            // result means that they all agree.
            if (qAbs(square.red() - photograph.red()) > 12 ||
                qAbs(square.green() - photograph.green()) > 12 ||
                qAbs(square.blue() - photograph.blue()) > 12)
                unlike << QStringLiteral("patch %1,%2: square %3, photograph %4")
                              .arg(column)
                              .arg(row)
                              .arg(square.name(), photograph.name());
        }
    }
    return unlike;
}

ItemRoad::ItemRoad() {
    // The target is on disk before the facade starts, for makeJob to select it by name.
    writeChart24(zv_Application::getTemplatesPath() + QStringLiteral("/Targets"));
    facade_ = std::make_unique<VelmorixQt>();
    facade_->init(QString());
    // Connected before the item's own slot: the engine's end, before the item evaluates.
    QObject::connect(zv_ProfilingThreadMgrIF::instance(),
                     &zv_ProfilingThreadMgrIF::signalProfileCreationDone, facade_.get(),
                     [this](const QString& path) {
                         // A path without a slash is a bare file name and is put behind the job's
                         // profile folder, with no separator added.
                         profilePath_ = path.contains(QLatin1Char('/'))
                                            ? path
                                            : job()->getProfileFolder() + path;
                         seconds_.profiling = secondsOf(profilingClock_);
                     });
    item_ = std::make_unique<CppImageWidget>();
    item_->setWidth(900);
    item_->setHeight(600);
}

ItemRoad::~ItemRoad() {
    // The item goes first, the reverse of how the two were made, whatever order the members are
    // declared in.
    item_.reset();
    facade_.reset();
}

// Null when the item holds no job or one of another type; openJob and dropShot test for that.
zv_Job* ItemRoad::job() const { return qobject_cast<zv_Job*>(item_->job()); }

QString ItemRoad::key(const char* name) const {
    // A missing key reads as an empty string, which profile takes as no alert yet.
    return facade_->currentJob.value(QLatin1String(name)).toString();
}

bool ItemRoad::makeJob(const QString& jobName) {
    facade_->setCurrentJob(jobName, QStringLiteral("new job"), true);
    facade_->targetSelected(QStringLiteral("Chart24"));
    // A failed save ends here; otherwise the job is opened again through the front page, as an
    // existing one would be.
    return facade_->saveCurrentJob(false) && openJob(jobName);
}

bool ItemRoad::openJob(const QString& jobName) {
    facade_->setCurrentJob(jobName, QStringLiteral("FrontPage"), true);
    facade_->refreshCurrentJob4UI();
    // Comparing the name tells the requested job from an earlier one the item may still hold.
    return job() && job()->getDisplayName() == jobName;
}

bool ItemRoad::dropShot(const ChartShotSettings& shot, const QString& fileName) {
    const QString folder = QDir::homePath() + QStringLiteral("/shots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    if (!writeShot(shot, path) || !job())
        return false;
    QElapsedTimer timer;
    bool decoded = false;
    // The job's last word on a load before it reports it.
    const QMetaObject::Connection loaded =
        QObject::connect(job(), &zv_JobIF::chartImageProgress, item_.get(), [&](double fraction) {
            // Just the first report of a full load sets the decoding time; later ones are ignored.
            if (fraction >= 1.0 && !decoded) {
                decoded = true;
                seconds_.decode = secondsOf(timer);
            }
        });
    timer.start();
    facade_->dropShot(path);
    // A shot of a camera without a film curve waits on its target for the Capture One TIFF.
    const bool shown = waitForEvent([&] {
        return (item_->isLastShot() || item_->isFilmCurveMissing()) &&
               facade_->currentJob.value("imageProgress").toInt() == 100;
    });
    // The slot refers to local variables, so it must be gone before this function returns, also
    // after a wait that ran out.
    QObject::disconnect(loaded);
    // What remains after decoding: 5 seconds in total with 3 for decoding give 2.
    seconds_.orientation = secondsOf(timer) - seconds_.decode;
    return shown && decoded;
}

bool ItemRoad::profile() {
    // Old alert titles are emptied first, or the wait below would end at once on the answer to an
    // earlier run.
    for (const char* kind : {"Critical", "Information"})
        facade_->currentJob.insert(QStringLiteral("alert%1Title").arg(QLatin1String(kind)),
                                   QString());
    // Read by the slot connected in the constructor, which stores the profiling time when the
    // engine reports its end.
    profilingClock_.start();
    item_->setAction(QStringLiteral("startProfiling"));
    // Either kind of alert ends the wait, so a failure is noticed without running into the limit;
    // success is then told by the title's exact text.
    const bool answered = waitForEvent([&] {
        return !key("alertInformationTitle").isEmpty() || !key("alertCriticalTitle").isEmpty();
    });
    return answered && key("alertInformationTitle") == QLatin1String("SUCCESS!");
}

void ItemRoad::evaluate() {
    QElapsedTimer timer;
    timer.start();
    // Takes the path the engine's last signal left, so profile has to come first.
    item_->evaluateProfile(profilePath_);
    seconds_.evaluation = secondsOf(timer);
}

bool ItemRoad::writeReport(const QString& pdfPath) {
    QElapsedTimer timer;
    timer.start();
    const bool written = item_->writeReportTo(pdfPath);
    // The time is stored for a failed report as well.
    seconds_.report = secondsOf(timer);
    return written;
}
