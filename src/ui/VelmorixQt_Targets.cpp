#include "VelmorixQt.h"

#include "CppTargetIconProvider.h"
#include "UiLog.h"
#include "zv_Application.h"
#include "zv_Job.h"
#include "zv_Settings.h"
#include "zv_ShotViewIF.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <mutex>

namespace {

// The camera illuminant code of two shots, one in daylight and one in tungsten light.
constexpr int kCameraIlluminantD65StdA = 1;

// The image item's illuminant modes: 5000 K, 3000 K and 6500 K.
constexpr int kIlluminantMode5000K = 1;
constexpr int kIlluminantMode3000K = 2;
constexpr int kIlluminantMode6500K = 3;

bool hasTints(zv_Job& job) {
    return job.getExpertSettings()->getCameraIlluminantEnum() == kCameraIlluminantD65StdA;
}

// Pictures, profiles and texts are dropped with the shots but are no camera raw files.
bool isShotFileName(const QString& path) {
    static const char* const notShots[] = {".bmp", ".dcp", ".icc",  ".jpg", ".jpeg",
                                           ".png", ".tif", ".tiff", ".txt"};
    const QString lower = path.toLower();
    for (const char* ending : notShots)
        if (lower.endsWith(QLatin1String(ending)))
            return false;
    return true;
}

const zv_targetInfo* targetAt(const zv_Job& job, int index) {
    const zv_targetInfoList& targets = job.targetInfos();
    return index >= 0 && index < targets.size() ? targets.at(index) : nullptr;
}

// The path a local-file URL or a path names; empty for another URL.
QString localPath(const QString& urlOrPath) {
    const QUrl url(urlOrPath);
    if (url.isLocalFile())
        return url.toLocalFile();
    return url.scheme().size() <= 1 ? urlOrPath : QString(); // no scheme, or a drive letter
}

// The local file a URL or path names; empty when it names no readable file.
QString readableLocalFile(const QString& urlOrPath) {
    const QString path = localPath(urlOrPath);
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable() ? info.absoluteFilePath()
                                                                 : QString();
}

} // namespace

void VelmorixQt::loadTargetsFolder() {
    deleteAllTargets();
    const QDir folder(zv_Application::getTargetsPath());
    if (!folder.exists())
        return;
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.xml")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        auto* target = new zv_targetInfo;
        target->fromXMLText(file.absoluteFilePath());
        // A file that does not read as a target would be offered as a chart without a name.
        if (target->name.isEmpty()) {
            qCWarning(lcUi) << Q_FUNC_INFO << "no target description in" << file.absoluteFilePath();
            delete target;
            continue;
        }
        targets_.append(target);
    }
}

void VelmorixQt::deleteAllTargets() {
    deleteAllTargetInfos(targets_);
}

zv_targetInfo* VelmorixQt::findFacadeTarget(const QString& name) const {
    return findTargetInfo(targets_, name);
}

QString VelmorixQt::makeAllTargetsUIXMLString() {
    const zv_Job* job = workingJob();
    QString text = QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<targets>\n");
    for (int i = 0; i < targets_.size(); ++i) {
        zv_targetInfo* target = targets_.at(i);
        target->selected = findTargetInfo(job->targetInfos(), target->name) != nullptr;
        text += target->makeUIXMLString(true, false, i, false);
    }
    return text + QStringLiteral("</targets>\n");
}

int VelmorixQt::getFirstSelectedTargetIndex() const {
    const zv_Job* job = workingJob();
    for (int i = 0; i < targets_.size(); ++i)
        if (findTargetInfo(job->targetInfos(), targets_.at(i)->name))
            return i;
    return 0;
}

void VelmorixQt::publishAllTargets() {
    // Emptied first, so that the screens read the list again even when its text is unchanged.
    allTargets.insert(QStringLiteral("xml"), QString());
    allTargets.insert(QStringLiteral("xml"), makeAllTargetsUIXMLString());
    allTargets.insert(QStringLiteral("firstSelectedIndex"), getFirstSelectedTargetIndex());
}

QString VelmorixQt::targetTint(zv_Job& job, int index) {
    const zv_targetInfo* target = targetAt(job, index);
    if (!target || !hasTints(job))
        return QString();
    return target->isClone ? QStringLiteral("yellow") : QStringLiteral("blue");
}

void VelmorixQt::setTargets4UIAnimation(int previous, int current) {
    zv_Job* job = workingJob();
    const bool tints = hasTints(*job);
    QString previousIcon;
    QString currentIcon;
    QString previousTint;
    QString currentTint;
    if (const zv_targetInfo* target = targetAt(*job, previous)) {
        previousIcon = CppTargetIconProvider::workingJobPictureUrl(target->name, previous);
        previousTint = targetTint(*job, previous);
    }
    if (const zv_targetInfo* target = targetAt(*job, current)) {
        currentIcon = CppTargetIconProvider::workingJobPictureUrl(target->name, current);
        currentTint = targetTint(*job, current);
    }
    if (tints) {
        if (previousTint.isEmpty())
            previousTint = QStringLiteral("blue");
        if (currentTint.isEmpty())
            currentTint = QStringLiteral("blue");
    }
    currentJob.insert(QStringLiteral("previousTint"), previousTint);
    currentJob.insert(QStringLiteral("currentTint"), currentTint);
    currentJob.insert(QStringLiteral("currentTarget"), job->getCurrentTargetIndex());
    currentJob.insert(QStringLiteral("previousTargetIcon"), previousIcon);
    currentJob.insert(QStringLiteral("currentTargetIcon"), currentIcon);
}

QString VelmorixQt::getTargetTint(const QString& jobName, int targetIndex) const {
    zv_Job* job = findJob(jobName);
    const QString tint = job ? targetTint(*job, targetIndex) : QString();
    return tint.isEmpty() ? QStringLiteral("transparent") : tint;
}

QString VelmorixQt::currentTargetShotsXML(const zv_Job& job) const {
    const zv_targetInfo* target = job.getCurrentTargetInfo();
    const int shown = target && imageItem_ ? target->shots.lastIndexOf(imageItem_->shot()) : 0;
    return job.makeShotsUIXMLString(qMax(shown, 0));
}

void VelmorixQt::targetSelected(const QString& name) {
    changeTargetSelection(name, true);
}

void VelmorixQt::targetUnselected(const QString& name) {
    changeTargetSelection(name, false);
}

void VelmorixQt::changeTargetSelection(const QString& name, bool selected) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    zv_Job* job = workingJob();
    zv_targetInfoList& targets = job->targetInfos();
    zv_targetInfo* found = findTargetInfo(targets, name);
    if (!found) {
        const zv_targetInfo* chart = selected ? findFacadeTarget(name) : nullptr;
        if (!chart)
            return;
        auto* added = new zv_targetInfo;
        *added = *chart;
        replaceTargetInfo(targets, added);
    } else if (selected) {
        // The profiling run holds no more shots of one chart than this.
        if (found->targetMultiplicity >= zv_targetInfo::kMaxMultiplicity) {
            qCWarning(lcUi) << Q_FUNC_INFO << name << "has the most shots a chart can have";
            return;
        }
        for (zv_targetInfo* target : filterTargetInfosByName(targets, name))
            ++target->targetMultiplicity;
        job->updateTargetMultiplicity();
    } else if (found->targetMultiplicity > 1) {
        for (zv_targetInfo* target : filterTargetInfosByName(targets, name))
            if (target->targetMultiplicity > 1)
                --target->targetMultiplicity;
        job->updateTargetMultiplicity();
    } else {
        removeTargetInfo(targets, found);
    }
    refreshExpertKeys();
    currentJob.insert(QStringLiteral("targetCount"), targets.size());
    currentJob.insert(QStringLiteral("targets"), makeTargetsUIXMLString(targets, 0));
    currentJob.insert(QStringLiteral("currentTargetShots"), currentTargetShotsXML(*job));
    allJobs.insert(QStringLiteral("xml"), makeJobsUIXMLString(false));
    allEnabledJobs.insert(QStringLiteral("xml"), makeJobsUIXMLString(true));
    emit targetSelectionCompleted();
}

bool VelmorixQt::selectNextTarget4Drop() {
    zv_Job* job = workingJob();
    const int next = job->getCurrentTargetIndex() + 1;
    if (next >= job->targetInfos().size())
        return false;
    job->setCurrentTargetIndex(next);
    setTargets4UIAnimation(next - 1, next);
    emit imagePreLoaded();
    // The screens' change of target takes its time before the image counts as loaded.
    QTimer::singleShot(100, this, &VelmorixQt::readyToSelectNextTarget);
    return true;
}

QUrl VelmorixQt::shotFolder() const {
    return QUrl::fromLocalFile(zv_Application::firstExistingFolder(
        {zv_Settings::instance()->getShotFolder(),
         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
         zv_Application::getHomePath()}));
}

void VelmorixQt::dropShot(const QString& shotUrl) {
    // The screens drop URLs; the command line gives a path.
    const QString shotPath = localPath(shotUrl);
    const QString named = QDir::toNativeSeparators(shotPath.isEmpty() ? shotUrl : shotPath);
    // Even a refused file's folder is where the user looks for shots.
    if (!shotPath.isEmpty())
        zv_Settings::instance()->setShotFolder(QFileInfo(shotPath).absolutePath());
    if (!isShotFileName(shotUrl)) {
        qCDebug(lcUi) << Q_FUNC_INFO << "not a camera raw file:" << shotUrl;
        alertWarning(tr("Shot"),
                     tr("This file cannot be profiled:\n%1\nChart photographs are taken as camera "
                        "raw files (DNG, CR2, CR3, NEF, ARW, ORF, RAF, RW2, PEF and the other raw "
                        "formats); JPEG, PNG, BMP and TIFF pictures, profiles and texts are not.")
                         .arg(named));
        return;
    }
    // A shot that cannot be read would stay in the job as a shot of its target.
    const QFileInfo file(shotPath);
    if (!file.isFile() || !file.isReadable()) {
        qCWarning(lcUi) << Q_FUNC_INFO << "no readable file:" << shotUrl;
        alertWarning(tr("Shot"), tr("The dropped file cannot be read:\n%1").arg(named));
        return;
    }
    // Every drop is answered: a shot taken, or why not.
    const auto notTaken = [&](const QString& why) {
        alertWarning(tr("Shot"), tr("The shot is not taken:\n%1\n%2").arg(named, why));
    };
    if (!tryLockFacade(Q_FUNC_INFO)) {
        notTaken(tr("The job is being changed. Drop the shot again."));
        return;
    }
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    zv_Job* job = workingJob();
    const int current = job->getCurrentTargetIndex();
    zv_targetInfo* target = job->getCurrentTargetInfo();
    if (!target) {
        qCWarning(lcUi) << Q_FUNC_INFO << "target" << current
                        << "of the job does not exist; the shot" << shotPath << "is not taken";
        notTaken(tr("The job has no chart to take it: choose the job's charts first."));
        return;
    }
    if (!imageItem_) {
        qCWarning(lcUi) << Q_FUNC_INFO << "no chart image item; the shot" << shotPath
                        << "is not taken";
        notTaken(tr("The screens are not ready for it. Drop the shot again."));
        return;
    }
    // A file already among the target's shots is shown and placed again on its own row: listed
    // twice, its two rows would be one shot under one mark, turn and grid.
    if (!target->shots.contains(shotPath))
        target->addShot(shotPath);
    imageItem_->setShot(shotPath);
    currentJob.insert(QStringLiteral("targets"),
                      makeTargetsUIXMLString(job->targetInfos(), current));
    currentJob.insert(QStringLiteral("currentTargetShots"), currentTargetShotsXML(*job));
}

void VelmorixQt::catchImageLoaded(bool ok, const QString& message) {
    if (ok)
        return;
    auto* job = qobject_cast<zv_Job*>(sender());
    if (!job)
        job = workingJob();
    const QString path = job->getChartImagePaths().value(job->getCurrentTargetIndex());
    qCWarning(lcUi) << Q_FUNC_INFO << "the shot" << path << "could not be loaded" << message;
    // The chart image item tells the user of the shot it shows; without one the facade does.
    if (!imageItem())
        alertWarning(tr("Shot"), tr("The shot could not be read as a camera raw file:\n%1")
                                     .arg(QDir::toNativeSeparators(path)));
    // The dropped shot that failed is taken back: the target would be profiled without pixels.
    zv_targetInfo* target = job->getCurrentTargetInfo();
    if (!target || path.isEmpty() || target->shots.isEmpty() || target->shots.last() != path)
        return;
    target->shots.removeLast();
    if (job != currentJob_)
        return;
    currentJob.insert(QStringLiteral("targets"),
                      makeTargetsUIXMLString(job->targetInfos(), job->getCurrentTargetIndex()));
    currentJob.insert(QStringLiteral("currentTargetShots"), currentTargetShotsXML(*job));
}

void VelmorixQt::dropC1Tif(const QString& tifUrl) {
    const QString path = localPath(tifUrl);
    if (path.isEmpty() || !imageItem_) {
        qCDebug(lcUi) << Q_FUNC_INFO << "not taken:" << tifUrl;
        return;
    }
    imageItem_->setC1TifPath(path);
}

void VelmorixQt::selectTarget4Profiling(int index) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    zv_Job* job = workingJob();
    job->setCurrentTargetIndex(0);
    if (const zv_targetInfo* target = targetAt(*job, index)) {
        job->setCurrentTargetIndex(index);
        // The shot the target's grid lies on, which its profile was measured on: another one
        // would be loaded and placed anew, under the figures and the screens.
        loadShot4Profiling(qMax(target->shots.lastIndexOf(job->getChartImagePath(index)), 0));
    } else {
        qCWarning(lcUi) << Q_FUNC_INFO << "no target" << index;
    }
    // The grid screen steps through the targets from the one chosen here.
    currentJob.insert(QStringLiteral("currentTarget"), job->getCurrentTargetIndex());
}

void VelmorixQt::loadShot4Profiling(int index) {
    auto* job = qobject_cast<zv_Job*>(currentJob_);
    if (!job)
        return;
    const int current = job->getCurrentTargetIndex();
    const zv_targetInfo* target = targetAt(*job, current);
    if (!target || index < 0 || index >= target->shots.size() || !imageItem_)
        return;
    int mode = kIlluminantMode5000K;
    if (hasTints(*job))
        mode = current == 0 ? kIlluminantMode6500K : kIlluminantMode3000K;
    imageItem_->loadShot(target->shots.at(index), mode);
    currentJob.insert(QStringLiteral("targets"),
                      makeTargetsUIXMLString(job->targetInfos(), current));
    currentJob.insert(QStringLiteral("currentTargetShots"), currentTargetShotsXML(*job));
}

void VelmorixQt::changeTargetReferenceFile(const QString& targetName, const QString& url) {
    zv_targetInfo* chart = findFacadeTarget(targetName);
    if (!chart) {
        qCWarning(lcUi) << Q_FUNC_INFO << "no target" << targetName;
        return;
    }
    // A reference that cannot be read would leave the chart without its reference data.
    const QString path = readableLocalFile(url);
    if (path.isEmpty()) {
        qCWarning(lcUi) << Q_FUNC_INFO << "no readable reference file:" << url;
        alertWarning(tr("Reference file"),
                     tr("The reference file cannot be read; \"%1\" keeps its reference:\n%2")
                         .arg(targetName, url));
        return;
    }
    // A file that does not hold this chart's patches would be taken as its reference and fail
    // only when a profile is made: it is refused here, with the reason.
    zv_targetInfo candidate;
    candidate = *chart;
    candidate.referenceUrlToLocalPath(path);
    const QString refusal = zv_Job::referenceRefusal(candidate, candidate.referenceData);
    if (!refusal.isEmpty()) {
        alertWarning(tr("Reference file"),
                     tr("\"%1\" is not a reference of %2: %3\n%2 keeps its reference.")
                         .arg(QFileInfo(path).fileName(), targetName, refusal));
        return;
    }
    chart->referenceUrlToLocalPath(path);
    zv_Job* job = workingJob();
    for (zv_targetInfo* target : filterTargetInfosByName(job->targetInfos(), targetName))
        target->referenceUrlToLocalPath(path);
    allTargets.insert(QStringLiteral("xml"), makeAllTargetsUIXMLString());
    allTargets.insert(QStringLiteral("firstSelectedIndex"), getFirstSelectedTargetIndex());
    refreshExpertKeys();
}

void VelmorixQt::overwriteAllTargetReferenceFilesWithJob(const zv_Job* job) {
    if (!job)
        return;
    for (const zv_targetInfo* target : job->targetInfos()) {
        zv_targetInfo* chart = target->isClone ? nullptr : findFacadeTarget(target->name);
        if (!chart || target->referenceFilePath.isEmpty())
            continue;
        if (!readableLocalFile(target->referenceFilePath).isEmpty()) {
            chart->referenceUrlToLocalPath(target->referenceFilePath);
            continue;
        }
        // The job's file is gone: the chart takes the reference data the job embeds rather
        // than an empty text read from nowhere.
        chart->referenceFilePath = target->referenceFilePath;
        chart->referenceFolder = target->referenceFolder;
        chart->referenceName = target->referenceName;
        chart->referenceData = target->referenceData;
    }
}
