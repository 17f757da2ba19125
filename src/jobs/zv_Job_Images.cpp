/*
 * Loads a job's chart photographs and Capture One TIFFs on worker threads, and derives the camera
 * name, profile name, output kind and film curve from them. A request goes into a loader block
 * with a rising number; startLoading turns the latest one into a worker that fills the block's
 * image. The success handler must swap that image into its target's slot before the finished
 * handler empties the block. A loaded shot calls for the TIFF kept for it, and a newly loaded TIFF
 * counts as checked once takeFilmCurveFromC1Tif accepts its greys.
 */
#include "zv_Job.h"

#include "JobsLog.h"
#include "LoadFailure.h"
#include "NameRefusal.h"
#include "PatchIF.h"
#include "kRYN_ColorCurve.h"
#include "zv_LoadImageWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// The pause before a start is tried again that found a worker still running, or a TIFF's shot
// still loading.
constexpr int retryMilliseconds = 100;

// The size before reduction where the image records one, else the size of the pixels held.
QSize fullSizeOf(const Image& image) {
    const RawImage& raw = image.rawImage();
    return raw.fullWidth() > 0 && raw.fullHeight() > 0 ? QSize(raw.fullWidth(), raw.fullHeight())
                                                       : QSize(raw.width(), raw.height());
}

bool isHasselbladWithSizeSuffix(const QString& name) {
    return name == QLatin1String("Hasselblad H4D") || name == QLatin1String("Hasselblad H5D");
}

// The shorter side decides, so a turned picture gets the same suffix: 8000 x 6000 gives "-50",
// 6700 x 9000 gives "-60".
QString hasselbladSuffix(const QSize& size) {
    return std::min(size.width(), size.height()) < 6500 ? QStringLiteral("-50")
                                                        : QStringLiteral("-60");
}

QString withoutSpaces(QString text) {
    return text.remove(QLatin1Char(' '));
}

// The Capture One TIFF checked against a shot is kept beside the shot's patch grid, for the job
// and the shot's whole path: another job on the shot, or a shot of the same file name in another
// folder, has its own.
void keepCheckedC1Tif(const QString& job, const QString& shot, const QString& tif) {
    // QSaveFile puts the new file in place at commit, so a write that fails midway leaves an
    // earlier record whole. The record is two lines: the shot's path, then the TIFF's.
    QSaveFile file(zv_Job::shotFile(shot, job, QStringLiteral("c1tif")));
    if (file.fileName().isEmpty() || !file.open(QIODevice::WriteOnly) ||
        file.write((shot + QLatin1Char('\n') + tif + QLatin1Char('\n')).toUtf8()) < 0 ||
        !file.commit())
        qCWarning(lcJobs, "zv_Job: the Capture One TIFF of %s is not kept for a new session",
                  qUtf8Printable(shot));
}

// The file names the shot it was checked against. Where the job keeps none, one kept by an
// earlier version for the shot alone (under its whole path, else its bare name) is read; it
// counts only for that very shot.
QString checkedC1TifOf(const QString& job, const QString& shot) {
    // Bounds the read, so that an unexpectedly large file under this name is not taken into memory
    // whole.
    constexpr qint64 kMaxBytes = 65536;
    const QString extension = QStringLiteral("c1tif");
    QString path;
    for (const QString& kept : {zv_Job::shotFile(shot, job, extension),
                                zv_Job::shotFile(shot, QString(), extension),
                                zv_Job::formerShotFile(shot, extension)})
        if (!kept.isEmpty() && QFileInfo::exists(kept)) {
            // The first file that exists decides. When it names another shot, the later places are
            // not tried and the shot has no TIFF.
            path = kept;
            break;
        }
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(file.read(kMaxBytes)).split(QLatin1Char('\n'));
    return lines.size() >= 2 && lines.at(0) == shot ? lines.at(1) : QString();
}

// The camera's part of a profile's name, without blanks for Capture One as its film curve is
// named. The user cannot change it: a model text that could not name a file (a leading ".", a
// "/") is made into one that can.
QString cameraPartOfProfileName(const QString& cameraName, bool captureOne) {
    return safeName(captureOne ? withoutSpaces(cameraName) : cameraName);
}

} // namespace

// The steps build on one another: the make goes before a model that does not begin with it, then
// come the size suffix, the characters a file name cannot hold, and the shorter vendor texts. A
// camera profile's name ends there; other kinds are shortened further. The make "NIKON
// CORPORATION" with the model "NIKON D800" first gives "NIKON CORPORATION NIKON D800" and then
// "Nikon D800".
QString zv_Job::makeCameraProfileName(const QString& make, const QString& model,
                                      const QSize& imageSize, bool cameraProfile) {
    QString name;
    if (!make.isEmpty() && !model.startsWith(make))
        name = make;
    if (!name.isEmpty())
        name += QLatin1Char(' ');
    name += model;
    if (isHasselbladWithSizeSuffix(name))
        name += hasselbladSuffix(imageSize);
    // Whatever follows one of these prefixes is cut off, so the variants of such a model share one
    // name.
    for (const char* prefix : {"Leaf AFi-II 7", "Leaf Aptus-II 10R"})
        if (name.startsWith(QLatin1String(prefix)))
            name = QLatin1String(prefix);
    // Must run before the table below: its entry "Sinar eShutter_ Sinarback" counts on the
    // underscore put in here.
    for (QChar& c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    const std::pair<const char*, const char*> common[] = {
        {"NIKON CORPORATION NIKON", "Nikon"}, {"Leica Camera AG LEICA", "Leica"},
        {"M (Typ 240)", "M240"},              {"Sinar eShutter_ Sinarback", "Sinarback"},
        {"SONY", "Sony"},                     {"Fujifilm X100", "Fujifilm FinePix X100"},
    };
    for (const auto& r : common)
        name.replace(QLatin1String(r.first), QLatin1String(r.second));
    if (cameraProfile)
        return name;
    // These look for the spelling the table has made: "SONY NEX-5" has become "Sony NEX-5" by now
    // and ends as "Sony NEX5". "Sony ILCE-7" ends as "Sony A7".
    name.replace(QLatin1String("Sony NEX-"), QLatin1String("Sony NEX"));
    name.replace(QLatin1String("ILCE-"), QLatin1String("A"));
    name.replace(QLatin1String("ILCA-"), QLatin1String("A"));
    // Tested before "Canon EOS", which these names begin with too. "Canon EOS-1D Mark IV" becomes
    // "CanonEOS1D Mk4".
    if (name.startsWith(QLatin1String("Canon EOS-1D"))) {
        name.replace(QLatin1String("Canon EOS-1D"), QLatin1String("CanonEOS1D"));
        name.replace(QLatin1String("Mark IV"), QLatin1String("Mk4"));
        name.replace(QLatin1String("Mark III"), QLatin1String("MKIII"));
        name.replace(QLatin1String("Mark II"), QLatin1String("MKII"));
    } else if (name.startsWith(QLatin1String("Canon EOS"))) {
        name.replace(QLatin1String("Mark IV"), QLatin1String("Mk4"));
        // "Mark III" has to go before "Mark II", which is its beginning: the other order would
        // turn "Canon EOS 5D Mark III" into "Canon EOS 5D Mk2I" instead of "Canon EOS 5D Mk3".
        name.replace(QLatin1String("Mark III"), QLatin1String("Mk3"));
        name.replace(QLatin1String("Mark II"), QLatin1String("Mk2"));
    } else if (name.startsWith(QLatin1String("Canon PowerShot"))) {
        name.replace(QLatin1String("Canon PowerShot"), QLatin1String("Canon"));
        name.replace(QLatin1String("Mark II"), QLatin1String("mkII"));
    }
    return name;
}

// The camera part with its separator: "Canon EOS 5D Mk3" gives "CanonEOS5DMk3-" for Capture One
// and "Canon EOS 5D Mk3 " otherwise. Without a camera the prefix is empty, not a lone separator.
QString zv_Job::makeProfileNamePrefix(const QString& cameraName, bool captureOne) {
    const QString camera = cameraPartOfProfileName(cameraName, captureOne);
    if (camera.isEmpty())
        return QString();
    return camera + (captureOne ? QLatin1Char('-') : QLatin1Char(' '));
}

// Without a job part the separator is left out too, so that the name does not end in a hyphen or a
// blank.
QString zv_Job::makeProfileName(const QString& cameraName, bool captureOne,
                                const QString& jobPart) {
    if (jobPart.isEmpty())
        return cameraPartOfProfileName(cameraName, captureOne);
    return makeProfileNamePrefix(cameraName, captureOne) + jobPart;
}

QString zv_Job::getProfileNamePrefix() const {
    return makeProfileNamePrefix(getProfileBaseName(), outputProfileType() == 2);
}

// Compares the aspect ratios by cross products, which avoids dividing by a zero height. The
// products may differ by 0.5 % of their sum, about 1 % of either. For 6000 x 4000 against 5990 x
// 4000 they are 24,000,000 and 23,960,000: the difference of 40,000 is below the limit of 239,800.
// A picture turned by 90 degrees, 4000 x 6000 against 6000 x 4000, gives 16,000,000 and 36,000,000
// and does not match.
bool zv_Job::aspectsMatch(const QSize& tifSize, const QSize& shotSize) {
    const auto a = int64_t(double(tifSize.width()) * double(shotSize.height()));
    const auto b = int64_t(double(shotSize.width()) * double(tifSize.height()));
    return double(std::llabs(a - b)) <= 0.005 * double(a + b);
}

// To be called once, before the first load: without these connections a start that is put off
// would never be tried again. The timers are single-shot, and startLoading sets them again as long
// as it has to wait.
void zv_Job::initLoaders() {
    for (LoaderBlock* block : {&chartLoader_, &c1TifLoader_}) {
        block->retry.setSingleShot(true);
        block->retry.setInterval(retryMilliseconds);
    }
    connect(&chartLoader_.retry, &QTimer::timeout, this, &zv_Job::startChartImageLoading);
    connect(&c1TifLoader_.retry, &QTimer::timeout, this, &zv_Job::startChartC1TifLoading);
}

// Takes the pointers out of the block under its mutex, so that a second call, such as a finished
// handler arriving after stopLoader, finds no worker and returns. The calling thread is held until
// the worker's thread has ended.
void zv_Job::releaseWorker(LoaderBlock& block) {
    zv_LoadImageWorker* worker = nullptr;
    QThread* thread = nullptr;
    {
        QMutexLocker lock(&block.mutex);
        worker = std::exchange(block.worker, nullptr);
        thread = std::exchange(block.thread, nullptr);
    }
    if (!worker)
        return;
    // No lock is held while another thread finishes.
    thread->quit();
    // The worker may still be inside its load until this returns, so neither object can be deleted
    // earlier.
    thread->wait();
    delete worker;
    delete thread;
}

// The timer stops first, so that no new load begins while the old one is ended. The cancel request
// keeps the wait in releaseWorker short, and the mutex keeps the worker in place while it is
// asked.
void zv_Job::stopLoader(LoaderBlock& block) {
    block.retry.stop();
    {
        QMutexLocker lock(&block.mutex);
        if (block.worker)
            block.worker->requestCancel();
    }
    releaseWorker(block);
}

// Both workers write into images held by the loader blocks, so they must have ended before the
// job's members go.
zv_Job::~zv_Job() {
    stopLoader(chartLoader_);
    stopLoader(c1TifLoader_);
    deleteAllTargetInfos(targets_);
}

// The old picture goes at once: until the new one has loaded, the target has a path but an image
// without samples. The patch grid is reset because it was placed on the former shot.
void zv_Job::setChartImagePath(const QString& path) {
    Image().swap(chartImages_.at(size_t(currentTargetIndex_)));
    chartImagePaths_[currentTargetIndex_] = path;
    if (path.isEmpty())
        return;
    resetPatchGrid();
    {
        QMutexLocker lock(&chartLoader_.mutex);
        chartLoader_.requestTarget = currentTargetIndex_;
        chartLoader_.requestPath = path;
        // The new number marks the request as not yet served, so even the same path given twice is
        // loaded again.
        ++chartLoader_.requestNumber;
    }
    startChartImageLoading();
}

void zv_Job::setC1TifPathAndLoad(const QString& path) {
    // The TIFF held stays until the new one is taken.
    requestC1TifLoad(currentTargetIndex_, path, false);
}

// `reload` tells a TIFF fetched again with its shot from one the user gave; it decides later what
// happens to the TIFF held and which signal reports the result. The block holds a single request:
// a call made before the last one has started overwrites its target and path.
void zv_Job::requestC1TifLoad(int target, const QString& path, bool reload) {
    {
        QMutexLocker lock(&c1TifLoader_.mutex);
        c1TifLoader_.requestTarget = target;
        c1TifLoader_.requestPath = path;
        c1TifLoader_.requestIsReload = reload;
        ++c1TifLoader_.requestNumber;
    }
    startChartC1TifLoading();
}

// Loads on the calling thread and is done on return, unlike the background loads. The path is
// stored even when the load fails.
void zv_Job::setC1TifPath(const QString& path) {
    c1TifDirectPaths_[currentTargetIndex_] = path;
    Image& image = c1TifDirectImages_.at(size_t(currentTargetIndex_));
    if (image.loadImage(path, false) == Image::imageLoaded)
        image.createPixmapFromRawImage();
    else
        qCWarning(lcJobs, "zv_Job::setC1TifPath: cannot load %s", qUtf8Printable(path));
}

void zv_Job::startChartImageLoading() {
    startLoading(chartLoader_, LoaderKind::chart);
}

void zv_Job::startChartC1TifLoading() {
    startLoading(c1TifLoader_, LoaderKind::c1Tif);
}

// Runs for each new request and each retry, and does nothing once the latest request has been
// started. When request 3 arrives while 2 is loading, 2 is cancelled and the timer set; after
// finishLoading has freed that worker, a later attempt starts 3 and both numbers are 3. Polling by
// timer keeps the GUI thread free while the old load winds down.
void zv_Job::startLoading(LoaderBlock& block, LoaderKind kind) {
    QMutexLocker lock(&block.mutex);
    if (block.requestNumber == block.runningNumber)
        return;
    // A newer request replaces the running load, which is cancelled and waited for. A start
    // that was waiting while another load began at once finds that load the latest: it runs on.
    if (block.worker) {
        block.worker->requestCancel();
        block.retry.start();
        return;
    }
    // A Capture One TIFF is checked against its shot: it waits for a shot still loading.
    if (kind == LoaderKind::c1Tif &&
        (chartLoader_.worker || chartLoader_.requestNumber != chartLoader_.runningNumber)) {
        block.retry.start();
        return;
    }
    // Emitted with the block's mutex held, so a directly connected slot should not ask for another
    // load of this kind.
    if (kind == LoaderKind::chart)
        emit chartImageLoading(true);
    else
        emit chartC1TifProgress(0.0);
    // The image is emptied before the worker gets its address. Target and reload flag are copied
    // from the request, so that the result can still be matched to them after a newer request has
    // overwritten the request fields.
    Image().swap(block.image);
    block.runningNumber = block.requestNumber;
    block.runningTarget = block.requestTarget;
    block.runningIsReload = block.requestIsReload;
    // An index outside the list gives null here, and the worker is then told 0 columns and 0 rows.
    const zv_targetInfo* info = targets_.value(block.requestTarget);
    auto* worker = new zv_LoadImageWorker(&block.image, block.requestPath, tempFolder_,
                                          expertSettings_.isWhitePointAutoExposure(),
                                          info ? info->columns : 0, info ? info->rows : 0);
    auto* thread = new QThread;
    // From here the worker belongs to the other thread: loadImage runs there, and its signals
    // reach the job's slots queued, on the job's own thread.
    worker->moveToThread(thread);
    block.worker = worker;
    block.thread = thread;
    connect(thread, &QThread::started, worker, &zv_LoadImageWorker::loadImage);
    if (kind == LoaderKind::chart) {
        connect(worker, &zv_LoadImageWorker::finished, this, &zv_Job::catchLoadChartWorkerFinished);
        connect(worker, &zv_LoadImageWorker::progress, this, &zv_Job::catchChartImageProgress);
        connect(worker, &zv_LoadImageWorker::success, this, &zv_Job::catchChartImageLoaded);
    } else {
        connect(worker, &zv_LoadImageWorker::finished, this, &zv_Job::catchLoadC1TifWorkerFinished);
        connect(worker, &zv_LoadImageWorker::progress, this, &zv_Job::catchChartC1TifProgress);
        connect(worker, &zv_LoadImageWorker::success, this, &zv_Job::catchChartC1TifLoaded);
    }
    // Started last, when the connections are in place, so that no signal of the worker is missed.
    thread->start(QThread::LowPriority);
}

void zv_Job::finishLoading(LoaderBlock& block) {
    // The worker has returned from its load: its thread ends at once.
    releaseWorker(block);
    QMutexLocker lock(&block.mutex);
    // Drops whatever the success handler did not take, such as a refused or superseded picture.
    Image().swap(block.image);
}

void zv_Job::catchLoadChartWorkerFinished() {
    // With the worker gone, a start waiting on its timer, for a newer shot or for this shot's
    // TIFF, can go ahead.
    finishLoading(chartLoader_);
    emit chartImageLoading(false);
}

void zv_Job::catchLoadC1TifWorkerFinished() {
    finishLoading(c1TifLoader_);
    // A TIFF refused or unread is not taken: its progress goes back to nothing, whatever TIFF
    // the target still holds.
    const int target = c1TifLoader_.runningTarget;
    const bool accepted = size_t(target) < c1TifBackgroundImages_.size() &&
                          c1TifBackgroundImages_[size_t(target)].rawImage().sampleType() != 0 &&
                          c1TifBackgroundPaths_.value(target) == c1TifLoader_.requestPath;
    emit chartC1TifProgress(accepted ? 1.0 : 0.0);
}

void zv_Job::catchChartImageProgress(double fraction) {
    emit chartImageProgress(fraction);
}

void zv_Job::catchChartC1TifProgress(double fraction) {
    emit chartC1TifProgress(fraction);
}

// The image of a finished load, or null when it is superseded, failed or its target has gone; a
// superseded one passes without a warning. The caller holds the block's mutex and must swap the
// image out before finishLoading empties it. Both kinds of load are measured against
// `chartImages_`, so the lists of TIFFs must be as long as that one.
Image* zv_Job::takeLoaded(LoaderBlock& block, bool success, const char* what) {
    if (block.runningNumber != block.requestNumber)
        return nullptr;
    if (!success) {
        qCWarning(lcJobs, "zv_Job: %s %s did not load", what, qUtf8Printable(block.requestPath));
        return nullptr;
    }
    if (block.runningTarget >= int(chartImages_.size())) {
        qCWarning(lcJobs, "zv_Job: the target of %s %s is gone; the picture is dropped", what,
                  qUtf8Printable(block.requestPath));
        return nullptr;
    }
    return &block.image;
}

void zv_Job::catchChartImageLoaded(bool success, const QString& failure) {
    QMutexLocker lock(&chartLoader_.mutex);
    const bool latest = chartLoader_.runningNumber == chartLoader_.requestNumber;
    Image* loaded = takeLoaded(chartLoader_, success, "the chart image");
    if (!loaded) {
        // A superseded load ends silently: the newer one will report its own result.
        if (latest) {
            lock.unlock();
            emit chartImageLoaded(false, failure);
        }
        return;
    }
    const int target = chartLoader_.runningTarget;
    loaded->swap(chartImages_.at(size_t(target)));
    // The user may have moved to another target during the load, but the name and film curve
    // helpers read the current one. The index is therefore switched to the loaded target for these
    // steps and must be put back before the function goes on.
    const int previous = currentTargetIndex_;
    currentTargetIndex_ = target;
    bool filmCurveNeeded = false;
    QString message;
    deriveOutputKind(&filmCurveNeeded, &message);

    // A profile name already set, by the user or by an earlier shot, is left alone.
    if (profileName_.isEmpty()) {
        const zv_targetInfo* info = getCurrentTargetInfo();
        QString targetName = info ? info->name : QString();
        while (targetName.endsWith(QLatin1Char(' ')))
            targetName.chop(1);
        // The job's own name goes before the target's, but a target without a name leaves the
        // profile named after the camera alone.
        const QString jobPart = targetName.isEmpty() ? QString()
                                : humanReadableName_.isEmpty() ? targetName
                                                               : humanReadableName_;
        const QString camera = getProfileBaseName();
        // The need for a film curve selects the Capture One form. With the camera "Canon EOS 5D
        // Mk3" and the job part "Chart A" the profile name is "CanonEOS5DMk3-Chart A" and the
        // second name "CanonEOS5DMk3-"; otherwise the profile name is "Canon EOS 5D Mk3 Chart A"
        // and the second name is empty.
        profileName_ = makeProfileName(camera, filmCurveNeeded, jobPart);
        secondName_ = !filmCurveNeeded ? QString()
                      : jobPart.isEmpty() ? profileName_
                                          : makeProfileNamePrefix(camera, true);
    }
    currentTargetIndex_ = previous;
    // Released before the signals, so that a slot may ask for the next shot without meeting the
    // held mutex.
    lock.unlock();
    loadC1TifOfShot(target);
    emit chartImageProgress(1.0);
    emit chartImageLoaded(true, message);
}

// Image, path and checked flag go together; a flag left behind would make the next TIFF in this
// slot pass as checked.
void zv_Job::letGoOfC1Tif(int target) {
    Image().swap(c1TifBackgroundImages_.at(size_t(target)));
    c1TifBackgroundPaths_[target].clear();
    c1TifChecked_.at(size_t(target)) = false;
}

// Makes room for a TIFF the user gave while keeping a checked one to fall back on. With A checked
// and then B and C given in turn, A is set aside for B, B is dropped for C because it was never
// checked, and a refusal of C still brings A back.
void zv_Job::setC1TifAside(int target) {
    // One TIFF given at a time waits for its greys: an earlier one still waiting is refused.
    if (c1TifSetAside_.target != target)
        putBackC1TifSetAside();
    if (c1TifChecked_.at(size_t(target))) {
        c1TifSetAside_.target = target;
        c1TifSetAside_.path = c1TifBackgroundPaths_.at(target);
        c1TifSetAside_.image.swap(c1TifBackgroundImages_.at(size_t(target)));
    }
    letGoOfC1Tif(target);
}

// Replaces the TIFF in the slot by the one set aside. It returns as checked without a new look at
// its greys, because setC1TifAside puts only checked ones here. A negative target means that
// nothing is set aside.
void zv_Job::putBackC1TifSetAside() {
    const int target = c1TifSetAside_.target;
    if (target < 0 || size_t(target) >= c1TifBackgroundImages_.size())
        return;
    c1TifSetAside_.image.swap(c1TifBackgroundImages_.at(size_t(target)));
    c1TifBackgroundPaths_[target] = c1TifSetAside_.path;
    c1TifChecked_.at(size_t(target)) = true;
    c1TifSetAside_ = SetAsideC1Tif();
}

// Brings the target's TIFF in line with a shot that has just loaded. The TIFF recorded for that
// shot stays if it is already held, with its checked state; another one is let go, and the
// recorded one, if there is one, is requested as a reload.
void zv_Job::loadC1TifOfShot(int target) {
    // A TIFF set aside was checked against the shot this one replaces.
    if (c1TifSetAside_.target == target)
        c1TifSetAside_ = SetAsideC1Tif();
    const QString tif = checkedC1TifOf(jobID_, chartImagePaths_.at(target));
    Image& accepted = c1TifBackgroundImages_.at(size_t(target));
    const bool held = accepted.rawImage().sampleType() != 0;
    if (held && c1TifBackgroundPaths_.at(target) == tif)
        return;
    // A TIFF checked against another shot of the chart would be measured on this one's grid.
    if (held)
        letGoOfC1Tif(target);
    if (!tif.isEmpty())
        requestC1TifLoad(target, tif, true);
}

// The order matters: the curves are cleared first, so that a kind without a film curve ends up
// with none, and `cameraProfile_` is set before the folder is searched, because the camera name
// that picks the curve file depends on it.
void zv_Job::deriveOutputKind(bool* filmCurveNeeded, QString* filmCurveMessage) {
    filmCurveBezier_.clear();
    filmCurveSpline_.clear();
    cameraProfile_ = makesCameraProfile();
    profileType_ = outputProfileType();
    profileExtension_ = cameraProfile_ ? QStringLiteral("dcp") : QStringLiteral("icc");
    applyFilmCurveFromFolder(filmCurveNeeded, filmCurveMessage);
}

// Fills both forms of the film curve from the camera's file, if the job needs a curve. `message`
// is set just when one is needed and none was found; it is then the camera's name without blanks.
void zv_Job::applyFilmCurveFromFolder(bool* needed, QString* message) {
    *needed = allChartImagesHaveTransferFunction() ||
              (areAllChartImagesRaw() && isC1InsteadOfDCP() && !isChartFileDCPData());
    if (!*needed)
        return;
    // "Canon EOS 5D Mk3" looks for "CanonEOS5DMk3.xml". The comparison below ignores case, so the
    // file is also found where the file system tells cases apart.
    const QString fileName = withoutSpaces(getProfileBaseName()) + QStringLiteral(".xml");
    if (!filmCurveFolder_.isEmpty() && QDir().mkpath(filmCurveFolder_)) {
        const QDir folder(filmCurveFolder_);
        for (const QString& entry :
             folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            if (entry.toUpper() != fileName.toUpper())
                continue;
            kRYN_ColorCurve curve(folder.filePath(entry));
            // A file without points in channel 0 leaves both forms empty, and the message then
            // names the camera as if there were no file.
            if (!curve.isChannelEmpty(0)) {
                // The file holds the curve from film to linear and the job works with the reverse,
                // so both forms are taken after the inversion.
                curve.invert(0);
                filmCurveBezier_ = curve.bezierLut(0);
                filmCurveBezier_.build();
                filmCurveSpline_ = curve.spline(0);
                filmCurveSpline_.calculate(true);
            }
            break;
        }
    }
    if (filmCurveBezier_.isEmpty())
        *message = fileName.left(fileName.size() - 4);
}

bool zv_Job::lacksExtractedFilmCurve() const {
    return filmCurveApplies() && filmCurveSpline_.isEmpty();
}

bool zv_Job::fitsOnCaptureOneTiffValues() const {
    if (!filmCurveApplies() || targets_.isEmpty())
        return false;
    for (size_t k = 0; k < size_t(targets_.size()); ++k) {
        // The lists run parallel to the targets; one too short, a missing chart, or a TIFF missing
        // or unchecked settles the answer for the whole job.
        if (k >= c1TifBackgroundImages_.size() || k >= charts_.size() || !charts_[k].chart ||
            c1TifBackgroundImages_[k].rawImage().sampleType() == 0 || !c1TifChecked_.at(k))
            return false;
        const Target& chart = *charts_[k].chart;
        int measured = 0;
        for (int row = 0; row < chart.rows(); ++row)
            for (int column = 0; column < chart.columns(); ++column) {
                const PatchIF* patch = chart.patch(unsigned(column), unsigned(row));
                // Ignored patches need no measured value and do not count as measured.
                if (!patch || patch->type() == PatchIF::kIgnoredType)
                    continue;
                if (patch->valueCount() != 3)
                    return false;
                for (int c = 0; c < 3; ++c)
                    if (!std::isfinite(patch->value2(c)) || !(patch->value2(c) > 0.0))
                        return false;
                ++measured;
            }
        // A chart with nothing but missing or ignored patches would otherwise pass without one
        // value having been looked at.
        if (measured == 0)
            return false;
    }
    return true;
}

// Answers the first reason to refuse the TIFF still in the loader block: 1 not loaded, 2 no
// transfer function, 3 another camera than the shot's, 4 another aspect ratio. 0 means only that
// its greys may now be checked. The caller holds the block's mutex.
int zv_Job::checkC1Tif(bool success) {
    if (!success)
        return 1;
    const Image& tif = c1TifLoader_.image;
    if (tif.transferFunction().channelCount() < 1 || tif.transferFunction().entryCount() < 1)
        return 2;
    const QSize tifSize = fullSizeOf(tif);
    const QString camera =
        makeCameraProfileName(tif.makeText(), tif.modelText(), tifSize, cameraProfile_);
    // The index is within range here: takeLoaded refuses a target beyond the list, which has
    // already led to code 1.
    const Image& shot = chartImages_.at(size_t(c1TifLoader_.runningTarget));
    const QString shotCamera =
        makeCameraProfileName(shot.makeText(), shot.modelText(), fullSizeOf(shot), cameraProfile_);
    if (camera.toUpper() != shotCamera.toUpper())
        return 3;
    if (!aspectsMatch(tifSize, fullSizeOf(shot)))
        return 4;
    return 0;
}

// The check runs on the block's image before the target's slot is touched, so a TIFF refused here
// leaves the one held as it was. An accepted one moves into the slot unchecked: a reload replaces
// what is there, while a TIFF the user gave sets a checked one aside until its own greys have been
// read.
void zv_Job::catchChartC1TifLoaded(bool success, const QString& failure) {
    QMutexLocker lock(&c1TifLoader_.mutex);
    const bool latest = c1TifLoader_.runningNumber == c1TifLoader_.requestNumber;
    if (!latest)
        return;
    const bool reload = c1TifLoader_.runningIsReload;
    const bool loaded = takeLoaded(c1TifLoader_, success, "the Capture One TIFF") != nullptr;
    const int code = checkC1Tif(loaded);
    if (code == 0) {
        const int target = c1TifLoader_.runningTarget;
        if (reload)
            letGoOfC1Tif(target);
        else
            setC1TifAside(target);
        c1TifLoader_.image.swap(c1TifBackgroundImages_.at(size_t(target)));
        c1TifBackgroundPaths_[target] = c1TifLoader_.requestPath;
        // Its greys are checked on the shot's grid before anything is taken from it.
        c1TifChecked_.at(size_t(target)) = false;
        // A TIFF the user gave is kept for its shot once its film curve has been read from it.
        if (!reload)
            c1TifAwaitingCurve_ = c1TifLoader_.requestPath;
        lock.unlock();
        emit chartC1TifProgress(1.0);
    } else {
        // The screens tell the user why; the log only notes it.
        qCDebug(lcJobs, "zv_Job: the Capture One TIFF %s is refused (code %d)",
                qUtf8Printable(c1TifLoader_.requestPath), code);
        lock.unlock();
    }
    // Only a failed read has a reason of its own to pass on; for the other codes the number says
    // it.
    const QString why = code == 1 ? LoadFailure::ofCaptureOneTiff(failure) : QString();
    if (reload)
        emit chartC1TifReloaded(code, c1TifLoader_.requestPath, why);
    else
        emit chartC1TifLoaded(code, why);
}

bool zv_Job::readsFilmCurveFromC1Tif() const {
    const size_t target = size_t(currentTargetIndex_);
    return target < c1TifBackgroundImages_.size() &&
           c1TifBackgroundImages_[target].rawImage().sampleType() != 0 &&
           !c1TifChecked_.at(target);
}

namespace {

// A film curve without points: one channel from film 0..1 to linear 0..1.
void clearFilmCurve(kRYN_ColorCurve* curve) {
    *curve = kRYN_ColorCurve();
    curve->setCurveType(QStringLiteral("n"));
    curve->setTableParameters(0.0, 1.0, 0.0, 1.0, 0);
}

// The grey curve's film values refined where its knots lie, when the refinement rises.
void refineFilmValues(kRYN_ColorCurve* curve, const zv_JobIF::FilmValueFit& fit) {
    // The points are keyed by film value and their values are linear, so the fit is given linear
    // values and answers film values. Knots 0, 0.2, 1 answered by 0, 0.5, 1 give the points (0,
    // 0), (0.5, 0.2), (1, 1). An answer of another length, such as an empty one, leaves the curve
    // as it was.
    const QList<double> knots = curve->points(0).values();
    const std::vector<double> film = fit(std::vector<double>(knots.begin(), knots.end()));
    if (film.size() != size_t(knots.size()))
        return;
    // Written as a negation so that a NaN also rejects the refinement.
    for (size_t k = 1; k < film.size(); ++k)
        if (!(film[k] > film[k - 1]))
            return;
    // Cleared only now that the answer has passed; the knots are a copy and outlive the old
    // points.
    clearFilmCurve(curve);
    for (size_t k = 0; k < film.size(); ++k)
        curve->setPoint(film[k], knots.at(int(k)), 0);
}

} // namespace

int zv_Job::c1TifGreysRefusal(const std::vector<zv_C1TifGrey>& greys, kRYN_ColorCurve* curve) {
    // A chart may hold greys alike (the borders of larger charts repeat them): only a grey
    // clearly brighter than another in the shot must be brighter in the TIFF too.
    const auto clearlyBrighter = [](double value, double than) {
        // Against 0.20 the limit is 0.221, so 0.22 counts as alike and 0.23 as brighter. The fixed
        // 0.001 keeps greys near black from being ordered by tiny differences.
        return value > 1.1 * than + 0.001;
    };
    for (int c = 0; c < 3; ++c)
        for (const zv_C1TifGrey& darker : greys)
            for (const zv_C1TifGrey& brighter : greys)
                if (clearlyBrighter(brighter.shot[c], darker.shot[c]) &&
                    !(brighter.tiff[c] > darker.tiff[c]))
                    return 5;
    const auto mean = [](const double values[3]) {
        return (values[0] + values[1] + values[2]) / 3.0;
    };
    // The caller's greys keep their order; only this copy is sorted.
    std::vector<zv_C1TifGrey> byShot = greys;
    std::sort(byShot.begin(), byShot.end(), [&](const zv_C1TifGrey& a, const zv_C1TifGrey& b) {
        return mean(a.shot) < mean(b.shot);
    });
    clearFilmCurve(curve);
    // Black and white are fixed at (0, 0) and (1, 1), so the curve covers the whole range whatever
    // greys the chart has.
    curve->setPoint(0.0, 0.0, 0);
    // Greys alike make one point, at their mean.
    for (size_t first = 0; first < byShot.size();) {
        size_t end = first;
        double tiff = 0.0;
        double shot = 0.0;
        // Each grey is compared with the first of its group, not with its neighbour, so a slow
        // ramp does not melt into one point. Shot means 0.20, 0.21 and 0.23 give one point at
        // 0.205 and start another at 0.23.
        while (end < byShot.size() &&
               !clearlyBrighter(mean(byShot[end].shot), mean(byShot[first].shot))) {
            tiff += mean(byShot[end].tiff);
            shot += mean(byShot[end].shot);
            ++end;
        }
        curve->setPoint(tiff / double(end - first), shot / double(end - first), 0);
        first = end;
    }
    curve->setPoint(1.0, 1.0, 0);
    const QMap<double, double> points = curve->points(0);
    // The map is sorted by film value, so this asks that the linear value rises with it. The fixed
    // ends take part: a grey whose shot mean is 1.0 fails against the white point.
    for (auto it = points.begin(); std::next(it) != points.end(); ++it)
        if (!(std::next(it).value() > it.value()))
            return 6;
    return 0;
}

// The curve runs through the means of the three channels, so a colour cast shows as single
// channels lying off it. Each channel of the TIFF is taken through the curve and compared with the
// same channel of the shot.
bool zv_Job::c1TifGreysNeutral(const std::vector<zv_C1TifGrey>& greys, kRYN_Spline1 toLinear) {
    // Another white balance puts each channel a fifth or more off; the greys of a TIFF balanced
    // on the chart's white lie within a percent or two where the noise does not count.
    constexpr double kTolerance = 0.05;
    double brightest = 0.0;
    for (const zv_C1TifGrey& grey : greys)
        brightest = std::max(brightest, (grey.shot[0] + grey.shot[1] + grey.shot[2]) / 3.0);
    for (const zv_C1TifGrey& grey : greys) {
        // Dark greys are left out because noise weighs more there: with the brightest at 0.8,
        // those below 0.2 are not compared.
        if ((grey.shot[0] + grey.shot[1] + grey.shot[2]) / 3.0 < brightest / 4.0)
            continue;
        for (int c = 0; c < 3; ++c) {
            const double linear = toLinear.value(grey.tiff[c], 1.0);
            // For a shot value of 0.40 the margin is 0.02: 0.41 passes and 0.43 does not. The
            // negated test also turns down a NaN.
            if (!(std::fabs(linear - grey.shot[c]) <= kTolerance * grey.shot[c]))
                return false;
        }
    }
    // Without greys, or with black ones alone, nothing shows neutrality, so the answer is no and
    // the camera's stored curve is left alone.
    return brightest > 0.0;
}

// Decides on the TIFF in the current target's slot from its greys. The curve is drawn, refined,
// judged for neutrality and stored first; the TIFF's state and the job's curve change after the
// code is final, so a refusal leaves the job's curve untouched. An accepted TIFF is marked as
// checked even when its curve is not wanted.
int zv_Job::takeFilmCurveFromC1Tif(const std::vector<zv_C1TifGrey>& greys,
                                   const FilmValueFit& fitFilmValues) {
    const int target = currentTargetIndex_;
    const QString tif = c1TifBackgroundPaths_.value(target);
    // Read before the mark is cleared. The paths are compared because the mark may belong to a
    // TIFF other than the current target's.
    const bool given = !c1TifAwaitingCurve_.isEmpty() && tif == c1TifAwaitingCurve_;
    c1TifAwaitingCurve_.clear();
    // A TIFF the user gave replaces the camera's curve; one loaded again with its shot only
    // passes its check, unless the camera has no curve stored.
    const bool takesCurve = given || !hasFilmCurve(getProfileBaseName());
    kRYN_ColorCurve curve;
    int code = c1TifGreysRefusal(greys, &curve);
    if (code == 0 && takesCurve && fitFilmValues)
        refineFilmValues(&curve, fitFilmValues);
    // Greys that are not neutral draw no curve of the camera, only a blend of its channels:
    // their TIFF is still fitted on, and the camera keeps its curve.
    const bool curveTrue = code == 0 && c1TifGreysNeutral(greys, curve.spline(0));
    if (code == 0 && takesCurve && curveTrue) {
        // The camera's curve is replaced only once the new one is whole on the disk.
        const QString path = filmCurveFile(QString());
        if (path.isEmpty() || !curve.save(path))
            code = 7;
    }
    if (code != 0) {
        qCDebug(
            lcJobs, "zv_Job: the Capture One TIFF %s is refused: %s (code %d)", qUtf8Printable(tif),
            code == 7 ? "its film curve cannot be stored" : "its greys are not the shot's", code);
        // A TIFF given in place of a checked one leaves that one as it was.
        if (c1TifSetAside_.target == target)
            putBackC1TifSetAside();
        else
            letGoOfC1Tif(target);
        emit chartC1TifProgress(0.0);
        const QString why = code == 7 ? filmCurveStoreRefusal() : QString();
        if (given)
            emit chartC1TifLoaded(code, why);
        else
            emit chartC1TifReloaded(code, tif, why);
        return code;
    }
    // The new TIFF has passed, so the earlier one is no longer needed to fall back on.
    if (c1TifSetAside_.target == target)
        c1TifSetAside_ = SetAsideC1Tif();
    // From here readsFilmCurveFromC1Tif answers false for this target, and its values may count in
    // fitsOnCaptureOneTiffValues.
    c1TifChecked_.at(size_t(target)) = true;
    // A TIFF loaded again while the camera has a curve stored ends here: its record is on the disk
    // already and the job keeps the film curve it has.
    if (!takesCurve)
        return 0;
    // The curve, the values and the link change together.
    keepCheckedC1Tif(jobID_, chartImagePaths_.at(target), tif);
    // A camera without a curve stored lends this job alone the curve of greys not neutral.
    if (curveTrue || filmCurveSpline_.isEmpty()) {
        // Inverted only after the save: the file must hold film to linear, since
        // applyFilmCurveFromFolder inverts it again when reading.
        curve.invert(0);
        setFilmCurveBezier(curve.bezierLut(0));
        setFilmCurveSpline(curve.spline(0));
    }
    if (!curveTrue) {
        qCDebug(lcJobs,
                "zv_Job: the greys of the Capture One TIFF %s are not neutral: the "
                "camera's film curve is kept",
                qUtf8Printable(tif));
        if (given)
            emit c1TifCurveNotTaken(tif);
    }
    return 0;
}

// The getters for the current shot go through here, so they need a current target index within
// range.
const Image& zv_Job::currentChartImage() const {
    return chartImages_.at(size_t(currentTargetIndex_));
}

QStringList zv_Job::getChartImageFileNames() const {
    QStringList names;
    for (const QString& path : chartImagePaths_)
        names.append(QFileInfo(path).fileName());
    return names;
}

QString zv_Job::getChartImageFileName(int target) const {
    return QFileInfo(getChartImagePath(target)).fileName();
}

const QString& zv_Job::getChartImagePath(int target) const {
    // Gives an index out of range an empty path to refer to that outlives the call. An argument of
    // -1 stands for the current target.
    static const QString none;
    const int index = target == -1 ? currentTargetIndex_ : target;
    return index >= 0 && index < chartImagePaths_.size() ? chartImagePaths_.at(index) : none;
}

QString zv_Job::getC1TifFileName() const {
    return QFileInfo(getC1TifPath()).fileName();
}

// Needs a current target index within range, where getChartImagePath would answer an empty path.
const QString& zv_Job::getC1TifPath() const {
    return c1TifDirectPaths_.at(currentTargetIndex_);
}

// The result depends on the output kind as well as on the shot: "Sony NEX-5" for a camera profile
// is "Sony NEX5" for the others. Names derived before a change of kind may therefore differ from
// those after it.
QString zv_Job::getProfileBaseName() const {
    const Image& image = currentChartImage();
    return makeCameraProfileName(image.makeText(), image.modelText(), fullSizeOf(image),
                                 cameraProfile_);
}

// Prefers the image's unique model text and falls back to the profile base name. "Hasselblad H5D"
// with a shorter side of 6700 gives "Hasselblad H5D-60".
QString zv_Job::getHasselbladSuffixName() const {
    const Image& image = currentChartImage();
    const QString& model = image.uniqueModelText();
    if (model.isEmpty())
        return getProfileBaseName();
    // The size before reduction, as for the profile base name: a reduced raw is always small.
    return isHasselbladWithSizeSuffix(model) ? model + hasselbladSuffix(getChartImageFullSize())
                                             : model;
}

const QString& zv_Job::getCameraMake() const {
    return currentChartImage().makeText();
}

const QString& zv_Job::getCameraModel() const {
    return currentChartImage().modelText();
}

QSize zv_Job::getChartImageSize() const {
    const RawImage& raw = currentChartImage().rawImage();
    return QSize(raw.width(), raw.height());
}

QSize zv_Job::getChartImageFullSize() const {
    return fullSizeOf(currentChartImage());
}

// Targets without a picture are passed over, so the answer is also true while no shot is loaded.
bool zv_Job::allChartImagesHaveTransferFunction() const {
    for (const Image& image : chartImages_)
        if (image.rawImage().width() > 0 && image.transferFunction().channelCount() < 1)
            return false;
    return true;
}

bool zv_Job::hasTransferFunction() const {
    return currentChartImage().transferFunction().channelCount() > 0;
}

// As with the transfer functions, empty slots do not count against the answer, and a job without
// pictures answers true.
bool zv_Job::areAllChartImagesRaw() const {
    for (const Image& image : chartImages_)
        if (image.rawImage().width() > 0 && !image.decodedFromRaw())
            return false;
    return true;
}

bool zv_Job::isChartImageRaw() const {
    return currentChartImage().decodedFromRaw();
}

const TransferFunction& zv_Job::getTransferFunction() const {
    return currentChartImage().transferFunction();
}

const ImageInfo& zv_Job::getImageInfo() const {
    return currentChartImage().info();
}

QList<ImageInfo> zv_Job::getImageInfos() const {
    // Beside the shots' file names, which leave out the targets without a shot.
    QList<ImageInfo> infos;
    for (int i = 0; i < chartImagePaths_.size(); ++i)
        if (!chartImagePaths_.at(i).isEmpty())
            infos.append(chartImages_.at(size_t(i)).info());
    return infos;
}

const QPixmap& zv_Job::getChartPixmap() const {
    return currentChartImage().pixmap();
}

const QPixmap& zv_Job::getChartPixmap2() const {
    return currentChartImage().prettyPixmap();
}

const QByteArray& zv_Job::getChartImageProfileBytes() const {
    return currentChartImage().profileBytes();
}

// Refers to the target's slot, whose content is swapped when a shot is set or loaded: use it at
// once rather than keep it.
const RawImage& zv_Job::getChartRawImage() const {
    return currentChartImage().rawImage();
}

// This may be a TIFF whose greys are still to be checked; readsFilmCurveFromC1Tif tells.
const RawImage& zv_Job::getLoadedC1TifRawImage() const {
    return c1TifBackgroundImages_.at(size_t(currentTargetIndex_)).rawImage();
}

const QPixmap& zv_Job::getC1TifPixmap() const {
    return c1TifDirectImages_.at(size_t(currentTargetIndex_)).pixmap();
}

// The TIFF loaded by setC1TifPath. It has its own slot, which the background load and its checks
// leave alone.
const RawImage& zv_Job::getC1TifRawImage() const {
    return c1TifDirectImages_.at(size_t(currentTargetIndex_)).rawImage();
}

// Uses the levels of the current shot, so the values must come from that shot's picture and not
// from another target's.
bool zv_Job::linearizeValues(double* values, int count) const {
    return currentChartImage().applyPixmapLevels(values, count);
}
