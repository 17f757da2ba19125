#include "VelmorixQt.h"

#include "JobFileStore.h"
#include "NameRefusal.h"
#include "UiLog.h"
#include "zv_Application.h"
#include "zv_Job.h"
#include "zv_JobListIF.h"
#include "zv_Settings.h"
#include "zv_ShotViewIF.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <mutex>

namespace {

// A stored list of names: "|"-joined, empty parts dropped.
QStringList splitStored(const QString& text) {
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

zv_Job* VelmorixQt::jobAt(int index) const {
    return jobList_ ? qobject_cast<zv_Job*>(jobList_->getJobAt(index)) : nullptr;
}

zv_Job* VelmorixQt::findJob(const QString& name, int* index, int* enabledIndex) const {
    int enabled = 0;
    for (int i = 0; jobList_ && i < jobList_->count(); ++i) {
        zv_Job* job = jobAt(i);
        if (!job)
            continue;
        if (job->getDisplayName() == name) {
            if (index)
                *index = i;
            if (enabledIndex)
                *enabledIndex = enabled;
            return job;
        }
        if (job->enabled)
            ++enabled;
    }
    if (index)
        *index = -1;
    if (enabledIndex)
        *enabledIndex = -1;
    return nullptr;
}

QString VelmorixQt::jobFilePath(const QString& displayName) const {
    return zv_Application::getJobsPath() + QLatin1Char('/') + displayName + QLatin1String(".xml");
}

bool VelmorixQt::writeJobFile(const zv_JobIF& job, const QString& path) {
    QString error;
    if (JobFileStore::saveJob(job, path, &error))
        return true;
    alertCritical(tr("Saving the job"),
                  tr("The job could not be saved to\n%1\n%2")
                      .arg(QDir::toNativeSeparators(path), error));
    return false;
}

QString VelmorixQt::makeJobsUIXMLString(bool onlyEnabled) const {
    QString text = QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<jobs>\n");
    for (int i = 0; jobList_ && i < jobList_->count(); ++i) {
        const zv_Job* job = jobAt(i);
        if (job && (!onlyEnabled || job->enabled))
            text += job->makeUIXMLString();
    }
    return text + QStringLiteral("</jobs>\n");
}

void VelmorixQt::recordQualityResult(zv_Job* job, const QString& result) {
    if (!job || job->isBroken() || findJob(job->getDisplayName()) != job)
        return;
    job->setLastProfileResult(job->getProfileType(), result);
    if (writeJobFile(*job, jobFilePath(job->getDisplayName())))
        refreshJobs4UI();
}

void VelmorixQt::refreshJobs4UI() {
    allJobs.insert(QStringLiteral("xml"), makeJobsUIXMLString(false));
    allEnabledJobs.insert(QStringLiteral("xml"), makeJobsUIXMLString(true));
    setCurrentJobToUI();
}

// Only the program's current job is shown as current: after the job list is read anew there is
// none, whatever name the view still holds, until a screen chooses one.
void VelmorixQt::setCurrentJobToUI() {
    int index = -1;
    int enabledIndex = -1;
    if (currentJob_)
        findJob(currentJob_->getDisplayName(), &index, &enabledIndex);
    allJobs.insert(QStringLiteral("currentIndex"), index);
    allEnabledJobs.insert(QStringLiteral("currentIndex"), enabledIndex);
    emit currentJobIndexChanged();
}

void VelmorixQt::jobEnabled(const QString& name) {
    if (zv_Job* job = findJob(name)) {
        job->enabled = true;
        saveDisabledJobsList(false);
        refreshJobs4UI();
    }
}

void VelmorixQt::jobDisabled(const QString& name) {
    if (zv_Job* job = findJob(name)) {
        job->enabled = false;
        saveDisabledJobsList(false);
        refreshJobs4UI();
    }
}

void VelmorixQt::saveDisabledJobsList(bool fromInitialFlags) {
    QStringList names;
    for (int i = 0; jobList_ && i < jobList_->count(); ++i) {
        const zv_Job* job = jobAt(i);
        if (job && (fromInitialFlags ? job->isInitiallyDisabled() : !job->enabled))
            names << job->getDisplayName();
    }
    zv_Settings::instance()->setDisabledJobsList(names.join(QLatin1Char('|')));
}

void VelmorixQt::applyDisabledJobsList() {
    const QStringList disabled = splitStored(zv_Settings::instance()->getDisabledJobsList());
    for (int i = 0; jobList_ && i < jobList_->count(); ++i) {
        if (zv_Job* job = jobAt(i))
            job->enabled = !disabled.contains(job->getDisplayName());
    }
}

void VelmorixQt::releaseJobList() {
    // The chart image item must not keep a job of the list that goes.
    if (imageItem_)
        imageItem_->setJobByName(QString());
    currentJob_ = nullptr;
    delete jobList_;
    jobList_ = nullptr;
}

void VelmorixQt::reloadJobList() {
    releaseJobList();
    // The list read anew has no current job, and the next choice of the screens is taken: the
    // echo of a job saved before is over (a save sets its guard after reading the list).
    jobJustSaved_ = false;
    jobList_ = zv_JobListIF::create(zv_Application::getJobsPath(),
                                    zv_Application::getFilmCurvesPath(),
                                    zv_Application::getTempPath());
    applyDisabledJobsList();
}

bool VelmorixQt::setCurrentJob(const QString& name, const QString& origin, bool force) {
    const bool newJob = origin == QLatin1String("new job");
    // The screens' echo of a job just saved is not taken. NEW, pressed however soon after, is
    // (else the new job would be the saved one, edited and saved under another name), and so is
    // the choice of the job a save makes itself.
    if (jobJustSaved_ && !newJob && origin != QLatin1String("save new")) {
        if (clock_() - jobJustSavedAt_ <= 2000)
            return true;
        jobJustSaved_ = false;
    }
    if (origin == QLatin1String("FrontPage"))
        QTimer::singleShot(100, this, &VelmorixQt::processCommandLineArgs);
    if (!force && currentJob_ && currentJob_->getDisplayName() == name)
        return !currentJobRefreshed_;

    currentJobRefreshed_ = false;
    currentJob_ = nullptr;
    int position = 0;
    if (!newJob) {
        int index = -1;
        currentJob_ = findJob(name, &index);
        position = currentJob_ ? index : (jobList_ ? jobList_->count() : 0);
    } else {
        startFreshFallbackJob();
        allTargets.insert(QStringLiteral("xml"), makeAllTargetsUIXMLString());
        currentJob.insert(QStringLiteral("targetCount"), 0);
        currentJob.insert(QStringLiteral("targets"),
                          makeTargetsUIXMLString(fallbackJob_->targetInfos(), 0));
        currentJob.insert(QStringLiteral("currentTargetShots"), fallbackJob_->makeShotsUIXMLString(0));
    }

    currentJob.insert(QStringLiteral("name"), name);
    int index = -1;
    int enabledIndex = -1;
    findJob(name, &index, &enabledIndex);
    currentJob.insert(QStringLiteral("index"), static_cast<uint>(position));
    allJobs.insert(QStringLiteral("currentIndex"), index);
    allEnabledJobs.insert(QStringLiteral("currentIndex"), enabledIndex);

    if (currentJob_)
        currentJob_->clearAllShots();
    // The target pictures and tints of the job before must not stay on the screens.
    setTargets4UIAnimation(-1, 0);
    if (imageItem_)
        imageItem_->resetShotState(false);
    // Every view of the jobs shows the current one, whichever screen chose it.
    emit currentJobIndexChanged();
    emit currentJobNameChanged();
    return !currentJobRefreshed_;
}

bool VelmorixQt::setCurrentEnabledJobByIndex(int index, const QString& origin, bool force) {
    int count = 0;
    for (int i = 0; jobList_ && i < jobList_->count(); ++i) {
        const zv_Job* job = jobAt(i);
        if (!job || !job->enabled)
            continue;
        if (count++ == index)
            return setCurrentJob(job->getDisplayName(), origin, force);
    }
    return false;
}

bool VelmorixQt::doesJobExist(const QString& jobName) const {
    const zv_Job* job = findJob(jobName);
    return job && !job->getJobFilePath().isEmpty() && QFileInfo::exists(job->getJobFilePath());
}

bool VelmorixQt::isJobModified(const QString& jobName) const {
    const zv_Job* job = findJob(jobName);
    if (!job)
        return false;
    zv_Job stored(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
    stored.readFromXML(jobFilePath(jobName));
    return stored.makeExportXMLString() != job->makeExportXMLString();
}

void VelmorixQt::duplicateJob(const QString& jobName, const QString& newName) {
    zv_Job* job = findJob(jobName);
    if (!job) {
        qCDebug(lcUi) << "Could not duplicate job " << jobName;
        return;
    }
    if (job->isBroken()) {
        alertCritical(tr("Duplicate job"),
                      tr("The file of \"%1\" could not be read; it cannot be duplicated.").arg(jobName));
        return;
    }
    if (warnOfRefusedName(newName, tr("Duplicate job"), tr("job")))
        return;
    const QString path = jobFilePath(newName);
    if (findJob(newName) || QFileInfo::exists(path)) {
        alertWarning(tr("Duplicate job"), tr("A job named \"%1\" exists already.").arg(newName));
        return;
    }
    // The duplicate is a job of its own: its own ID (under which its grids are kept), and no
    // quality result until it is profiled itself.
    const QString sourceID = job->getJobID();
    const int lastProfileType = job->getLastProfileType();
    const QString qualityResult = job->getQualityResult();
    job->setHumanReadableName(newName);
    job->setJobID(newName);
    job->setLastProfileResult(-1, QString());
    const bool written = writeJobFile(*job, path);
    job->setHumanReadableName(jobName);
    job->setJobID(sourceID);
    job->setLastProfileResult(lastProfileType, qualityResult);
    if (!written)
        return;
    job->copyShotFiles(sourceID, newName);
    reloadJobList();
    setCurrentJob(newName, QStringLiteral("duplicate"), false);
    loadAndApplySortedJobsList(true);
    saveSortedJobsList();
}

void VelmorixQt::deleteJob(const QString& name) {
    const zv_Job* job = findJob(name);
    if (!job) {
        qCDebug(lcUi) << "job not found" << name;
        return;
    }
    const QString path = job->getJobFilePath();
    // The job then stays listed, and the screen says that it cannot be deleted.
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path)) {
        qCWarning(lcUi).noquote() << Q_FUNC_INFO << "the job file could not be removed:"
                                  << QDir::toNativeSeparators(path);
        return;
    }
    saveDisabledJobsList(false);
    reloadJobList();
    loadAndApplySortedJobsList(true);
    saveSortedJobsList();
}

bool VelmorixQt::isJobNameRefused(const QString& name) {
    return warnOfRefusedName(name, tr("Saving the job"), tr("job"));
}

bool VelmorixQt::warnOfRefusedName(const QString& name, const QString& title,
                                   const QString& noun) {
    const QString why = nameRefusal(name);
    if (why.isEmpty())
        return false;
    alertWarning(title, tr("\"%1\" cannot be the name of a %2: %3").arg(name, noun, why));
    return true;
}

bool VelmorixQt::saveCurrentJob(bool isC1InsteadOfDCP, bool overwrite) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return false;
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);

    zv_Job* source = workingJob();
    const QString name = currentJob.value(QStringLiteral("name")).toString();
    const bool asNew = !currentJob_ || name != currentJob_->getDisplayName();
    // A listed job saved under a new name is renamed: the photographs, grids and runs of the
    // session stay with the job the user works on, and the job under the former name stays as
    // its file and its own grid files keep it.
    const bool renaming = asNew && currentJob_;
    if (source->isBroken()) {
        alertCritical(tr("Saving the job"),
                      tr("The file of this job could not be read; it is kept as it is and the job "
                         "is not saved over it."));
        return false;
    }
    zv_Job* replaced = nullptr;
    if (asNew) {
        if (isJobNameRefused(name))
            return false;
        replaced = findJob(name);
        if (!overwrite && (replaced || QFileInfo::exists(jobFilePath(name)))) {
            alertWarning(tr("Saving the job"), tr("A job named \"%1\" exists already.").arg(name));
            return false;
        }
    }
    if (asNew && !renaming) {
        // The replacement is the job the user works on: it is listed like any new one, even
        // where the job it replaces was disabled.
        if (replaced)
            replaced->enabled = true;
        jobList_->addEmptyJob();
        zv_Job* job = jobAt(jobList_->count() - 1);
        job->setJobID(name);
        job->setHumanReadableName(name);
        job->setExpertSetName(source->expertSetName());
        static_cast<zv_jobExpertSettings&>(*job->getExpertSettings()) =
            static_cast<const zv_jobExpertSettings&>(*source->getExpertSettings());
        job->jobInfo() = source->jobInfo();
        for (const zv_targetInfo* target : source->targetInfos()) {
            auto* copy = new zv_targetInfo;
            *copy = *target;
            job->targetInfos().append(copy);
        }
        job->initFromFirstTargetInfo();
        currentJob_ = job;
        currentJob.insert(QStringLiteral("index"), static_cast<uint>(jobList_->count() - 1));
    }
    auto* job = qobject_cast<zv_Job*>(currentJob_);
    const QString formerName = job->getDisplayName();
    const QString formerID = job->getJobID();
    const QString formerPath = job->getJobFilePath();
    const QString formerProfileName = job->getProfileName();
    if (renaming)
        job->rename(name);
    job->setC1InsteadOfDCP(isC1InsteadOfDCP);
    job->setTargetIlluminant(currentJob.value(QStringLiteral("illuminantCamera")).toString());

    const QString path = jobFilePath(job->getDisplayName());
    if (!writeJobFile(*job, path)) {
        if (renaming) {
            // Nothing was copied yet: the names alone go back.
            job->rename(formerName);
            job->setJobID(formerID);
            job->setProfileName(formerProfileName);
        } else if (asNew) {
            // The unsaved new job goes; the job it was made from stays current.
            const QString sourceName = source == fallbackJob_ ? QString() : source->getDisplayName();
            reloadJobList();
            currentJob_ = sourceName.isEmpty() ? nullptr : findJob(sourceName);
            loadAndApplySortedJobsList(false);
        }
        return false;
    }
    if (renaming)
        job->copyShotFiles(formerID, name);
    job->readFromXML(path);
    if (renaming)
        relistAfterRename(job, replaced, formerPath);
    saveSortedJobsList();
    if (renaming) {
        saveDisabledJobsList(false);
        loadAndApplySortedJobsList(false);
        int index = -1;
        findJob(name, &index);
        currentJob.insert(QStringLiteral("index"), static_cast<uint>(index));
        if (!job->getProfileName().isEmpty())
            setProfileName(job->getProfileName(),
                           currentJob.value(QStringLiteral("profileNamePrefix")).toString().size());
        jobJustSaved_ = true;
        jobJustSavedAt_ = clock_();
    } else if (asNew) {
        saveDisabledJobsList(false);
        reloadJobList();
        loadAndApplySortedJobsList(false);
        setCurrentJob(name, QStringLiteral("save new"), true);
        jobJustSaved_ = true;
        jobJustSavedAt_ = clock_();
    } else {
        job->updateTargetMultiplicity();
    }
    refreshJobs4UI();
    return true;
}

void VelmorixQt::relistAfterRename(zv_Job* renamed, const zv_Job* replaced,
                                   const QString& formerPath) {
    // The job whose file the renamed one took over leaves the list.
    for (int i = 0; replaced && jobList_ && i < jobList_->count(); ++i) {
        if (jobAt(i) == replaced) {
            jobList_->removeJob(i);
            break;
        }
    }
    // The job as its file keeps it under the former name is listed again, enabled or not as it
    // was; the renamed job is listed like a new one.
    if (!formerPath.isEmpty() && QFileInfo::exists(formerPath)) {
        jobList_->addEmptyJob();
        zv_Job* former = jobAt(jobList_->count() - 1);
        former->readFromXML(formerPath);
        former->enabled = renamed->enabled;
    }
    renamed->enabled = true;
}

void VelmorixQt::reloadJob(const QString& name) {
    zv_Job* job = findJob(name);
    if (!job) {
        qCDebug(lcUi) << "Could not find job " << name;
        return;
    }
    // The targets are read again only from a file that still reads whole; otherwise the job
    // would lose them and stay unsaveable.
    const QString path = jobFilePath(name);
    zv_Job stored(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
    stored.readFromXML(path);
    if (stored.isBroken()) {
        alertWarning(tr("Reload job"),
                     tr("The file of \"%1\" could not be read again; the job is kept as it is:\n%2")
                         .arg(name, QDir::toNativeSeparators(path)));
        return;
    }
    deleteAllTargetInfos(job->targetInfos());
    job->readFromXML(path);
    refreshJobs4UI();
    // The job as it is stored is the one shown: every key of "currentJob" is published again,
    // so that a screen that makes it current once more (no refresh then) shows it whole.
    currentJob_ = job;
    currentJob.insert(QStringLiteral("name"), job->getDisplayName());
    refreshCurrentJob4UI();
    publishAllTargets();
}

QStringList VelmorixQt::buildDefaultSortList() const {
    QStringList names;
    for (int i = 0; jobList_ && i < jobList_->count(); ++i) {
        if (const zv_Job* job = jobAt(i))
            names << job->getDisplayName();
    }
    return names;
}

bool VelmorixQt::checkSortedListIntegrity(QStringList& list) const {
    QStringList checked;
    bool changed = false;
    for (const QString& name : list) {
        if (!findJob(name) || checked.contains(name)) {
            changed = true;
            continue;
        }
        checked << name;
    }
    for (const QString& name : buildDefaultSortList()) {
        if (!checked.contains(name)) {
            checked << name;
            changed = true;
        }
    }
    list = checked;
    return changed;
}

void VelmorixQt::loadAndApplySortedJobsList(bool refreshUI) {
    const zv_Settings* settings = zv_Settings::instance();
    autoJobsList_ = settings->hasAutoJobsList() ? splitStored(settings->getAutoJobsList())
                                                : buildDefaultSortList();
    fixedJobsList_ = settings->hasFixedJobsList() ? splitStored(settings->getFixedJobsList())
                                                  : buildDefaultSortList();
    checkSortedListIntegrity(autoJobsList_);
    checkSortedListIntegrity(fixedJobsList_);
    applySortedJobsList(refreshUI, false);
}

void VelmorixQt::applySortedJobsList(bool refreshUI, bool onlyIfChanged) {
    if (jobList_)
        jobList_->sortJobList(sortingJobsAuto_ ? autoJobsList_ : fixedJobsList_);
    if (onlyIfChanged && !jobsListChanged_)
        return;
    if (refreshUI) {
        refreshJobs4UI();
        jobsListChanged_ = false;
    }
}

void VelmorixQt::saveSortedJobsList() {
    checkSortedListIntegrity(autoJobsList_);
    checkSortedListIntegrity(fixedJobsList_);
    zv_Settings::instance()->setAutoJobsList(autoJobsList_.join(QLatin1Char('|')));
    zv_Settings::instance()->setFixedJobsList(fixedJobsList_.join(QLatin1Char('|')));
    jobsListChanged_ = true;
}

bool VelmorixQt::isSortingJobsAuto() const {
    return sortingJobsAuto_;
}

void VelmorixQt::setSortingJobsAuto(bool isAuto) {
    sortingJobsAuto_ = isAuto;
    applySortedJobsList(true, false);
    jobsListChanged_ = false;
    emit sortingJobsChanged();
    zv_Settings::instance()->setSortingJobsAuto(isAuto);
}

void VelmorixQt::justUsedJob(const QString& jobName) {
    autoJobsList_.removeAll(jobName);
    autoJobsList_.prepend(jobName);
    if (sortingJobsAuto_)
        applySortedJobsList(true, false);
    saveSortedJobsList();
}

void VelmorixQt::movedJob(const QString& jobName, int indexFrom, int indexTo) {
    const int size = fixedJobsList_.size();
    if (indexFrom < 0 || indexFrom >= size || indexTo < 0 || indexTo >= size) {
        qCDebug(lcUi) << "Indexes out of range";
        return;
    }
    if (indexFrom == indexTo)
        return;
    fixedJobsList_.move(indexFrom, indexTo);
    fixedJobsList_[indexTo] = jobName;
    if (jobList_)
        jobList_->sortJobList(sortingJobsAuto_ ? autoJobsList_ : fixedJobsList_);
    saveSortedJobsList();
}

void VelmorixQt::movedJobNow() {
    if (!movedJobName_.isEmpty() && movedJobFrom_ >= 0 && movedJobTo_ >= 0 &&
        movedJobFrom_ != movedJobTo_)
        movedJob(movedJobName_, movedJobFrom_, movedJobTo_);
}

void VelmorixQt::processCommandLineArgs() {
    if (commandLineProcessed_)
        return;
    commandLineProcessed_ = true;
    const QString chartImage = zv_Application::getChartImageArgument(commandLine_);
    if (chartImage.isEmpty())
        return;
    QString jobName = zv_Application::getJobNameArgument(commandLine_);
    if (jobName.isEmpty()) {
        if (!currentJob_) {
            qCDebug(lcUi) << Q_FUNC_INFO << "no job is current and none is named; the chart image"
                          << chartImage << "is not dropped";
            alertWarning(tr("Shot"),
                         tr("The chart photograph given at the start is not taken: there is no "
                            "job to take it.\n%1\nMake a job with NEW, then drop the photograph "
                            "on it.")
                             .arg(QDir::toNativeSeparators(chartImage)));
            return;
        }
        jobName = currentJob_->getDisplayName();
    }
    if (setCurrentJob(jobName, QStringLiteral("dropped"), false))
        refreshCurrentJob4UI();
    dropShot(chartImage);
}
