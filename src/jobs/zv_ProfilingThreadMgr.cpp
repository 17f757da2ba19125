/*
 * Turns the events of one worker thread into Qt signals and keeps the manager's state consistent
 * around each run. Callers fill a job table through setJobCount() and setJob(), then call start().
 * Progress and the run's end come back as custom events handled in customEvent(). The flag runOn_
 * ties it together: start() sets it, only the delivery of an end event clears it, and while it is
 * set the table and start() are refused. Shutdown goes through stopAndWait(), which needs the
 * thread finished before the pending events are sent.
 */
#include "zv_ProfilingThreadMgr.h"

#include "JobsLog.h"
#include "MyAbortEvent.h"
#include "MyDoneEvent.h"
#include "MyProgressEvent.h"
#include "MyTextEvent.h"
#include "data/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards only the pointer below, during creation and deletion; the manager's own members are not
// covered by it.
QMutex gManagerMutex;
zv_ProfilingThreadMgr* gManager = nullptr;

// Null becomes nullopt, so a value not given stays distinct from an empty string.
std::optional<std::string> copyOf(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// A deep copy through T's copy constructor, null staying null, so the caller's object need not
// outlive the call. For const char* arguments overload resolution prefers the plain function
// above.
template <typename T> std::unique_ptr<T> copyOf(const T* value) {
    return value ? std::make_unique<T>(*value) : nullptr;
}

} // namespace

zv_ProfilingThreadMgrIF* zv_ProfilingThreadMgrIF::instance() {
    return zv_ProfilingThreadMgr::instance();
}

zv_ProfilingThreadMgr* zv_ProfilingThreadMgr::instance() {
    QMutexLocker lock(&gManagerMutex);
    if (!gManager) {
        gManager = new zv_ProfilingThreadMgr;
        // A computation must not outlive the event loop, nor the manager the application.
        if (QCoreApplication* application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, gManager,
                    &zv_ProfilingThreadMgr::stopAndWait);
        // Qt runs post routines while the application object is being destroyed, so the manager is
        // deleted even if aboutToQuit was never emitted.
        qAddPostRoutine(&zv_ProfilingThreadMgr::destroyInstance);
    }
    return gManager;
}

void zv_ProfilingThreadMgr::destroyInstance() {
    QMutexLocker lock(&gManagerMutex);
    delete gManager;
    gManager = nullptr;
}

zv_ProfilingThreadMgr::zv_ProfilingThreadMgr() : thread_(this) {}

zv_ProfilingThreadMgr::~zv_ProfilingThreadMgr() {
    // The thread must have ended before the member thread_ is destroyed, because destroying a
    // running QThread is a fatal error.
    stopAndWait();
}

bool zv_ProfilingThreadMgr::isRunning() const {
    return runOn_;
}

void zv_ProfilingThreadMgr::stop() {
    // This only requests the end and returns at once; runOn_ stays set until the end event has
    // been handled.
    if (thread_.isRunning())
        thread_.abort();
}

void zv_ProfilingThreadMgr::stopAndWait() {
    stop();
    // Returns immediately when the thread was never started or has already finished, so an idle
    // manager passes straight through.
    thread_.wait();
    // The event loop that would deliver the run's end is over: the end is delivered now.
    QCoreApplication::sendPostedEvents(this);
}

bool zv_ProfilingThreadMgr::refusedWhileRunOn(const char* function) const {
    if (runOn_)
        qCWarning(lcJobs, "zv_ProfilingThreadMgr::%s(): a run is on", function);
    return runOn_;
}

void zv_ProfilingThreadMgr::start() {
    if (refusedWhileRunOn("start"))
        return;
    runOn_ = true;
    // An abort request from an earlier run is cleared before the thread starts, so the new run
    // cannot see it.
    thread_.clearAbort();
    thread_.start(QThread::InheritPriority);
}

bool zv_ProfilingThreadMgr::setJobCount(int n) {
    // The short circuit leaves the table untouched while a run is on.
    return !refusedWhileRunOn("setJobCount") && thread_.setJobCount(n);
}

bool zv_ProfilingThreadMgr::setJob(
    int index, const char* referencePath, const char* measurementPath, const char* outputPath,
    bool transmissive, bool negative, bool greyPreservation, bool switch1, bool xyzConnectionSpace,
    bool cameraProfile, bool extraFlag, int optimisationMetric, const char* cameraModel,
    const Spectrum* illuminant, const ProfileOptionsRecord* optionsOverride,
    const TransferFunction* toneCurve, const TargetTable* targetTable,
    const ProfileSettingsRecord* settings, const char* workingFolder, const char* copyright,
    const char* imageInformation, const char* jobText) {
    if (refusedWhileRunOn("setJob"))
        return false;
    // The entry is completed locally and then moved into the table in one step; the result of
    // thread_.setJob() is passed on to the caller.
    MyThread::Entry entry;
    entry.referencePath = copyOf(referencePath);
    entry.measurementPath = copyOf(measurementPath);
    entry.outputPath = copyOf(outputPath);
    entry.transmissive = transmissive;
    entry.negative = negative;
    entry.greyPreservation = greyPreservation;
    entry.switch1 = switch1;
    entry.xyzConnectionSpace = xyzConnectionSpace;
    entry.cameraProfile = cameraProfile;
    entry.extraFlag = extraFlag;
    entry.optimisationMetric = optimisationMetric;
    entry.cameraModel = copyOf(cameraModel);
    entry.illuminant = copyOf(illuminant);
    entry.optionsOverride = copyOf(optionsOverride);
    entry.toneCurve = copyOf(toneCurve);
    entry.targetTable = copyOf(targetTable);
    entry.settings = copyOf(settings);
    entry.workingFolder = copyOf(workingFolder);
    entry.copyright = copyOf(copyright);
    entry.imageInformation = copyOf(imageInformation);
    entry.jobText = copyOf(jobText);
    return thread_.setJob(index, std::move(entry));
}

QString zv_ProfilingThreadMgr::intermediateBaseName(const QString& profilePath) {
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole text.
    QString name = profilePath.mid(profilePath.lastIndexOf(QLatin1Char('/')) + 1);
    const QLatin1String endings[] = {QLatin1String(".dcp"), QLatin1String(".icc"),
                                     QLatin1String(".icm")};
    for (const QLatin1String& ending : endings)
        if (name.endsWith(ending, Qt::CaseInsensitive)) {
            // Only one final ending is cut in any case, then the second loop removes the
            // lower-case ones left. "a.icc.ICM" becomes "a.icc" and then "a", while "a.ICC.v2.icm"
            // becomes "a.ICC.v2" and stays so.
            name.chop(ending.size());
            break;
        }
    for (const QLatin1String& ending : endings)
        name.remove(ending, Qt::CaseSensitive);
    return name;
}

void zv_ProfilingThreadMgr::removeIntermediateFiles(const QString& profilePath) {
    const std::string& temporary = Config::instance()->tempFolder();
    // An empty path would make QDir mean the current directory, and the removals below would hit
    // files there.
    if (temporary.empty()) {
        qCWarning(lcJobs,
                  "zv_ProfilingThreadMgr::removeIntermediateFiles(): no temporary folder set");
        return;
    }
    const QDir folder(QFile::decodeName(QByteArray::fromStdString(temporary)));
    const QString name = intermediateBaseName(profilePath);
    // A path such as "x/.icc" leaves an empty base name; the check keeps bare names like ".pix"
    // from being removed.
    if (!name.isEmpty())
        for (const char* suffix : {".pix", ".cie", "_out.cie"})
            QFile::remove(folder.filePath(name + QLatin1String(suffix)));
    QFile::remove(folder.filePath(QStringLiteral("CamData.CIE")));
}

void zv_ProfilingThreadMgr::customEvent(QEvent* event) {
    switch (static_cast<int>(event->type())) {
    case MyProgressEvent::kType:
        // Per mille to a fraction: 250 is emitted as 0.25.
        emit signalProfileCreationProgress(static_cast<MyProgressEvent*>(event)->perMille() /
                                           1000.0);
        break;
    case MyDoneEvent::kType: {
        // The end event is the thread's last act, and no other run starts before it is
        // delivered: the wait is for this run's last steps only. Once it is over, the listeners
        // may at once set up and start the next run.
        thread_.wait();
        runOn_ = false;
        const auto* done = static_cast<MyDoneEvent*>(event);
        // Cleaning up and storing the note come before the signal, so a listener that calls
        // lastKindNote() gets this run's note. The clean-up happens for failed runs too.
        removeIntermediateFiles(done->path());
        lastKindNote_ = done->kindNote();
        if (done->result() == 0)
            emit signalProfileCreationDone(done->path());
        else
            emit signalProfileCreationError(done->result());
        break;
    }
    case MyAbortEvent::kType:
        // Same order as for a finished run: wait, clear the flag, then emit, so a listener may
        // call start() directly. lastKindNote_ keeps its earlier value.
        thread_.wait();
        runOn_ = false;
        emit signalProfileCreationAborted();
        break;
    // Known but not forwarded; the case keeps these events out of the unknown-event message below.
    case MyTextEvent::kType:
        break;
    default:
        qCDebug(lcJobs, "zv_ProfilingThreadMgr::customEvent(): unknown custom event.");
        break;
    }
}
