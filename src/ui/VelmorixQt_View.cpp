/*
 * Carries the screens' requests to the working job, the settings and the application object, and
 * writes the results into the property maps that the screens read. refreshCurrentJob4UI rewrites
 * the whole picture of the job, while the smaller setters change the job and then rewrite just the
 * entries they touch, so that job and map stay in step. Parameter, lock and info edits first take
 * the facade's mutex and are dropped when it cannot be had. The current job's loading signals come
 * back through the catch methods into the same map. The image item may be absent, so its uses are
 * guarded.
 */
#include "VelmorixQt.h"

#include "NameRefusal.h"
#include "UiLog.h"
#include "zv_Application.h"
#include "zv_DeltaEThresholds.h"
#include "zv_Job.h"
#include "zv_Settings.h"
#include "zv_ShotViewIF.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QFileInfo>

#include <mutex>

namespace {

// The camera illuminant code of two shots, one in daylight and one in tungsten light.
constexpr int kCameraIlluminantD65StdA = 1;

// Opens the manual shipped with the program, or its `part` (the ending of its file's name), in
// the user's language, else in English; false when there is none.
bool openManual(const QString& part) {
    const QDir folder(zv_Application::getManualsPath());
    // Both places are filled by one arg call, so a percent sign in the first value is not taken
    // for a place marker. With language "de" and an empty part the name starts with "DE" and has
    // ".pdf" straight after the program's name; if that file is missing, the "EN" one is tried.
    const QString pattern = QStringLiteral("%1 - Tolvenaris Velmorix%2.pdf");
    for (const QString& language :
         {zv_Settings::instance()->getLanguage().toUpper(), QStringLiteral("EN")}) {
        const QString path = folder.filePath(pattern.arg(language, part));
        if (QFileInfo::exists(path)) {
            // The result of openUrl is not read: true means that the file exists, not that a
            // viewer showed it.
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            return true;
        }
    }
    return false;
}

} // namespace

void VelmorixQt::showIntroMenuActivated(bool show) {
    emit setShowIntroMessage(show);
}

QString VelmorixQt::versionStr(int decimals) const {
    return zv_Application::getVersionString(decimals);
}

bool VelmorixQt::isIntroEnabled() const {
    return zv_Settings::instance()->getShowIntro();
}

void VelmorixQt::setEnabledIntro(bool show) {
    zv_Settings::instance()->setShowIntro(show);
}

// Sends the opposite of the stored choice without storing it; the setting itself changes through
// setEnabledIntro.
void VelmorixQt::menuAction_switchIntro() {
    emit setShowIntroMessage(!zv_Settings::instance()->getShowIntro());
}

// The menu actions are the application object's; a test's plain application has none.
void VelmorixQt::menuAction_Preferences() {
    if (auto* application = qobject_cast<zv_Application*>(QCoreApplication::instance()))
        application->catchActionPreferences();
}

void VelmorixQt::menuAction_CheckForUpdates() {
    if (auto* application = qobject_cast<zv_Application*>(QCoreApplication::instance()))
        application->catchActionUpdate();
}

void VelmorixQt::menuAction_Support() {
    if (auto* application = qobject_cast<zv_Application*>(QCoreApplication::instance()))
        application->catchActionSupport();
}

void VelmorixQt::menuAction_About() {
    if (auto* application = qobject_cast<zv_Application*>(QCoreApplication::instance()))
        application->catchActionAbout();
}

void VelmorixQt::openPDFManual() {
    openManual(QString());
}

void VelmorixQt::signalCurrentJobLostFocus() {
    emit currentJobLostFocus();
}

// Rewrites the expert entries of the map from the settings as they are now. Nothing updates these
// entries by itself, so a method that changes a parameter, a lock or the profile tag has to call
// this afterwards.
void VelmorixQt::refreshExpertKeys() {
    zv_Job* job = workingJob();
    const auto& expert = static_cast<const zv_jobExpertSettings&>(*job->getExpertSettings());
    const bool spectral = job->hasSpectralReferenceData();
    // Two texts are made from the same settings: this one without a tag, the trimmed one with
    // profileNameTag_. The trimmed text is therefore out of date as soon as the tag changes.
    currentJob.insert(QStringLiteral("expert"), expert.makeUIXMLString(false, spectral, QString()));
    currentJob.insert(QStringLiteral("expertTrimmed"),
                      expert.makeUIXMLString(true, spectral, profileNameTag_));
    currentJob.insert(QStringLiteral("expertAllAllLocked"), expert.isAllLockedAll());
    currentJob.insert(QStringLiteral("expertRemoveAllTab"), true);
    currentJob.insert(QStringLiteral("expertIccAllLocked"), expert.isAllLockedIcc());
    currentJob.insert(QStringLiteral("expertCameraAllLocked"), expert.isAllLockedCamera());
    currentJob.insert(QStringLiteral("expertC1AllLocked"), expert.isAllLockedC1());
}

void VelmorixQt::refreshCurrentJob4UI() {
    zv_Job* job = workingJob();
    // With no current job the log says NONE, yet the entries below are still filled, from the job
    // that workingJob() gives.
    qCDebug(lcUi) << "REFRESHCURRENTJOB4UI is:"
                  << (currentJob_ ? job->getDisplayName() : QStringLiteral("NONE"));
    // Comes before the target infos are turned into text below, so that the text is made from the
    // updated state.
    job->updateTargetMultiplicity();
    const zv_jobExpertSettingsIF& expert = *job->getExpertSettings();
    currentJob.insert(QStringLiteral("illuminantCamera"), expert.getIlluminantCamera());
    currentJob.insert(QStringLiteral("illuminantICC"), expert.getIlluminantICC());
    currentJob.insert(QStringLiteral("isC1InsteadOfDCP"), job->isC1InsteadOfDCP());
    currentJob.insert(QStringLiteral("expertSetName"), job->expertSetName());
    refreshExpertKeys();
    currentJob.insert(QStringLiteral("info"), job->jobInfo().makeUIXMLString());
    const int current = job->getCurrentTargetIndex();
    currentJob.insert(QStringLiteral("targets"), makeTargetsUIXMLString(job->targetInfos(), current));
    currentJob.insert(QStringLiteral("currentTargetShots"), job->makeShotsUIXMLString(0));
    currentJob.insert(QStringLiteral("targetCount"), job->targetInfos().size());
    currentJob.insert(QStringLiteral("currentTarget"), current);
    // The alert titles are emptied at each refresh, so that an alert raised for an earlier state
    // does not stay with the new one.
    currentJob.insert(QStringLiteral("alertCriticalTitle"), QString());
    currentJob.insert(QStringLiteral("alertWarningTitle"), QString());
    currentJob.insert(QStringLiteral("alertInformationTitle"), QString());
    setTargets4UIAnimation(-1, current);
    overwriteAllTargetReferenceFilesWithJob(job);
    allTargets.insert(QStringLiteral("xml"), makeAllTargetsUIXMLString());
    allTargets.insert(QStringLiteral("firstSelectedIndex"), getFirstSelectedTargetIndex());
    setCurrentJobToUI();

    // The loaders of one job report here: a refresh never doubles a connection.
    if (connectedJob_ && connectedJob_ != currentJob_) {
        // The null signal and slot drop every connection from the old job to this object,
        // including any made elsewhere. This also runs when there is no current job any more,
        // since connectedJob_ still holds the old one.
        disconnect(connectedJob_, nullptr, this, nullptr);
        // The end of a load of the job left behind no longer arrives.
        currentJob.insert(QStringLiteral("imageLoading"), false);
    }
    connectedJob_ = currentJob_;
    if (currentJob_) {
        // UniqueConnection can recognise a repeated connection only between member functions; with
        // a lambda as the receiver each refresh would add another call.
        connect(currentJob_, &zv_JobIF::chartC1TifProgress, this,
                &VelmorixQt::catchC1TifProgress, Qt::UniqueConnection);
        connect(currentJob_, &zv_JobIF::chartImageProgress, this,
                &VelmorixQt::catchImageProgress, Qt::UniqueConnection);
        connect(currentJob_, &zv_JobIF::chartImageLoading, this,
                &VelmorixQt::catchImageLoading, Qt::UniqueConnection);
        connect(currentJob_, &zv_JobIF::chartImageLoaded, this, &VelmorixQt::catchImageLoaded,
                Qt::UniqueConnection);
    }
    if (imageItem_)
        imageItem_->setJobByName(job->getDisplayName());
    currentJobRefreshed_ = true;
    qCDebug(lcUi) << "REFRESHCURRENTJOB4UI done";
}

// With imageOnly the job keeps its shots and just the image item is reset. The map is refreshed
// before currentJobReset goes out, so that its receivers already find the new entries.
void VelmorixQt::resetRuntime(bool imageOnly, bool updateUI) {
    qCDebug(lcUi) << "RESET RUNTIME";
    if (!imageOnly && currentJob_)
        currentJob_->clearAllShots();
    if (imageItem_)
        imageItem_->resetShotState(imageOnly);
    if (updateUI) {
        refreshCurrentJob4UI();
        emit currentJobReset();
    }
}

void VelmorixQt::catchC1TifProgress(double fraction) {
    // The cast cuts off the decimals: 0.756 becomes 75 and 0.999 becomes 99, so 100 appears only
    // once the fraction reaches 1.
    currentJob.insert(QStringLiteral("C1TifProgress"), static_cast<int>(fraction * 100));
}

void VelmorixQt::catchImageProgress(double fraction) {
    currentJob.insert(QStringLiteral("imageProgress"), static_cast<int>(fraction * 100));
}

// A load starts from nothing: the progress of the shot before it is not this one's.
void VelmorixQt::catchImageLoading(bool loading) {
    // Progress is written before the loading flag, so whoever reacts to the flag already finds 0
    // at the start. At the end it is set to 100 even if the last report stayed below that.
    currentJob.insert(QStringLiteral("imageProgress"), loading ? 0 : 100);
    currentJob.insert(QStringLiteral("imageLoading"), loading);
}

void VelmorixQt::expertParamChanged(const QString& name, const QString& value, bool temporaryChange) {
    // A call that does not get the lock is given up, not queued: neither the job nor the map
    // changes.
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    // adopt_lock takes over a mutex that this thread already holds, which is what a true result of
    // tryLockFacade must mean. The guard does not lock again; it unlocks when the method ends.
    // Leaving out the check above would unlock a mutex that was never taken.
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    zv_Job* job = workingJob();
    static_cast<zv_jobExpertSettings&>(*job->getExpertSettings())
        .applyProfileTypeICCRule(name, value, temporaryChange);
    // After a single parameter has been changed the settings no longer go by the name of a set.
    // The name is emptied in the job and in the map together, for temporary changes as well. A
    // change of lock leaves the name alone.
    job->setExpertSetName(QString());
    currentJob.insert(QStringLiteral("expertSetName"), QString());
    refreshExpertKeys();
}

void VelmorixQt::expertParamLockChanged(const QString& name, bool locked) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    static_cast<zv_jobExpertSettings&>(*workingJob()->getExpertSettings()).setLockedByUIId(name, locked);
    refreshExpertKeys();
}

void VelmorixQt::infoParamChanged(const QString& name, const QString& value) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    zv_Job* job = workingJob();
    job->jobInfo().setItem(name, value);
    currentJob.insert(QStringLiteral("info"), job->jobInfo().makeUIXMLString());
}

int VelmorixQt::targetMultiplicity(const QString& name) const {
    return filterTargetInfosByName(workingJob()->targetInfos(), name).size();
}

// Tells whether all expert settings that matter for the present profile tag are locked. An empty
// tag makes every group count. With "DCP", ignoreCamera is false while ignoreC1 and ignoreIcc are
// true, so only the camera group of the three is taken into account. A tag that is none of the
// three texts ignores all three groups.
bool VelmorixQt::isExpertModeLocked() const {
    const bool any = profileNameTag_.isEmpty();
    const bool ignoreCamera = !(any || profileNameTag_ == QLatin1String("DCP"));
    const bool ignoreC1 = !(any || profileNameTag_ == QLatin1String("C1"));
    const bool ignoreIcc = !(any || profileNameTag_ == QLatin1String("ICC"));
    qCDebug(lcUi) << "ignore Camera=" << (ignoreCamera ? "yes" : "no")
                  << "ignore C1=" << (ignoreC1 ? "yes" : "no")
                  << " ignore ICC=" << (ignoreIcc ? "yes" : "no");
    zv_Job* job = workingJob();
    return static_cast<const zv_jobExpertSettings&>(*job->getExpertSettings())
        .isAllLocked(ignoreCamera, ignoreC1, ignoreIcc, job->hasSpectralReferenceData());
}

void VelmorixQt::clearTemporaries() {
    static_cast<zv_jobExpertSettings&>(*workingJob()->getExpertSettings()).clearTemporaries();
    refreshExpertKeys();
}

void VelmorixQt::storePreviousMainTitle(const QString& title) {
    previousMainTitle_ = title;
}

QString VelmorixQt::getPreviousMainTitle() const {
    return previousMainTitle_;
}

// The stage is recognised by its exact text, so the text passed in by the screens and the one
// compared here must change together. Any other text counts as a stage outside quality control.
void VelmorixQt::setProfilingStage(const QString& stage) {
    profilingStage_ = stage;
    // Done outside the image item's block, so the picker is hidden even while no image item
    // exists.
    if (stage == QLatin1String("Quality Control"))
        qaColorPicker.insert(QStringLiteral("visible"), false);
    if (imageItem_) {
        const bool qualityControl = stage == QLatin1String("Quality Control");
        imageItem_->setGridMovable(!qualityControl);
        // A grid hidden to look at the photo shows again at every stage.
        imageItem_->setGridVisible(true);
        imageItem_->setLightnessControlVisible(!qualityControl);
        imageItem_->setRenderingIntentToLab(qualityControl ? 3 : 1);
        // Comes after the rendering intent has been set for the stage; in quality control the
        // chart image profile is not applied from here.
        if (!qualityControl)
            imageItem_->applyChartImageProfile();
    }
    qCDebug(lcUi) << "PROFILING STAGE:" << stage;
}

QString VelmorixQt::getProfilingStage() const {
    return profilingStage_;
}

bool VelmorixQt::isChartImageFileICC() const {
    return currentJob_ && currentJob_->isChartFileICC();
}

// Splits the name for the screens while the job gets it whole. For example "CamX_Studio" with a
// prefix length of 5 gives "CamX_" as the prefix and "Studio" as the name.
void VelmorixQt::setProfileName(const QString& profileName, int prefixLength) {
    qCDebug(lcUi) << "setProfileName";
    currentJob.insert(QStringLiteral("profileNamePrefix"), profileName.left(prefixLength));
    currentJob.insert(QStringLiteral("profileName"), profileName.mid(qMax(prefixLength, 0)));
    if (currentJob_)
        currentJob_->setProfileName(profileName);
}

void VelmorixQt::catchCurrentJobEdited(const QString& key, const QVariant& value) {
    // Of all the entries, only this one is carried back into the job here; edits of other keys end
    // at this line.
    if (key != QLatin1String("isC1InsteadOfDCP"))
        return;
    zv_Job* job = workingJob();
    if (!job)
        return;
    job->setC1InsteadOfDCP(value.toBool());
    // While the raw chart image has sample type 0 only the flag is stored, and the profile name on
    // show stays as it was.
    if (job->getChartRawImage().sampleType() != 0)
        showProfileNameOf(*job);
}

void VelmorixQt::showProfileNameOf(const zv_Job& job) {
    // The order belongs to the values of outputProfileType(), which is used as the index without a
    // check: 0 is ICC, 1 is DCP, 2 is C1. A new profile type needs its tag here, at the same
    // position.
    static const char* const tags[] = {"ICC", "DCP", "C1"};
    setProfileNameTag(QLatin1String(tags[job.outputProfileType()]));
    // A name given whole, without the camera's part, is the job's part all through.
    const QString name = job.getProfileName();
    const QString prefix = job.getProfileNamePrefix();
    setProfileName(name, name.startsWith(prefix) ? prefix.size() : 0);
}

void VelmorixQt::setProfileNameTag(const QString& profileNameTag) {
    qCDebug(lcUi) << "setProfileNameTag";
    // Stored before the refresh, because the trimmed expert text is built from this member.
    profileNameTag_ = profileNameTag;
    currentJob.insert(QStringLiteral("profileNameTag"), profileNameTag);
    if (currentJob_)
        refreshExpertKeys();
}

QString VelmorixQt::profileNameRefusal(const QString& profileName) const {
    return nameRefusal(profileName);
}

bool VelmorixQt::doesProfileExist(const QString& profileName) {
    // Although the method asks a question, it also leaves the name in the map, whether or not a
    // job is there. Without a current job the answer is false.
    currentJob.insert(QStringLiteral("compareProfileName"), profileName);
    const auto* job = qobject_cast<const zv_Job*>(currentJob_);
    return job && job->doesProfileFileExist(profileName);
}

bool VelmorixQt::isJobD65StdAWithoutSpectral(const QString&) const {
    // The screens ask before saving, and saving takes the job they work on.
    zv_Job* job = workingJob();
    // The null check has to stay first, since the other conditions read from the job.
    return job && job->getExpertSettings()->getCameraIlluminantEnum() == kCameraIlluminantD65StdA &&
           !job->hasSpectralReferenceData();
}

// Gives the names in one text, separated by "|", in whatever order the folder lists them; a folder
// without usable files gives an empty text.
QString VelmorixQt::getCustomIlluminants() const {
    QStringList names;
    const QFileInfoList files = QDir(zv_Application::getIlluminantsPath())
                                    .entryInfoList(QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        // The name picks the file again when a profile is made: all but the last suffix, and
        // never a "|", which would split the list.
        const QString name = file.completeBaseName();
        // "lamp.v2.txt" is offered as "lamp.v2", whereas ".txt" has nothing before its last dot
        // and is left out with a warning.
        if (name.isEmpty() || name.contains(QLatin1Char('|'))) {
            qCWarning(lcUi) << Q_FUNC_INFO << "illuminant file not offered:" << file.fileName();
            continue;
        }
        names << name;
    }
    return names.join(QLatin1Char('|'));
}

void VelmorixQt::helpFilmCurveExtraction() {
    // The manual's section on the film curve, else the whole manual.
    if (!openManual(QStringLiteral(" - Capture One")))
        openManual(QString());
}

void VelmorixQt::updatePatchInfoLimits() {
    const zv_DeltaEThresholds limits = zv_DeltaEThresholds::fromSettings();
    qaPatchInfo.insert(QStringLiteral("limLG"), limits.neutralLight);
    qaPatchInfo.insert(QStringLiteral("limCG"), limits.neutralChroma);
    qaPatchInfo.insert(QStringLiteral("limEG"), limits.neutralDeltaE);
    qaPatchInfo.insert(QStringLiteral("limE1"), limits.colorLower);
    qaPatchInfo.insert(QStringLiteral("limE2"), limits.colorUpper);
}

// Renews the limits in the map first and then tells the image item, so both follow the same change
// of settings.
void VelmorixQt::catchDeltaEThresholdsChanged() {
    updatePatchInfoLimits();
    if (imageItem_)
        imageItem_->catchDeltaEThresholdsChanged();
}


void VelmorixQt::loadOptions() {
    // Without a stored value the member keeps what it already holds.
    if (zv_Settings::instance()->hasSortingJobsAuto())
        sortingJobsAuto_ = zv_Settings::instance()->getSortingJobsAuto();
}

void VelmorixQt::saveOptions() {
    zv_Settings::instance()->setSortingJobsAuto(sortingJobsAuto_);
}

void VelmorixQt::movedJobReset() {
    movedJobName_.clear();
    // Minus one marks that no move has begun; movedJobPrepare tests for a negative start.
    movedJobFrom_ = -1;
    movedJobTo_ = -1;
}

void VelmorixQt::movedJobPrepare(const QString& jobName, int indexFrom, int indexTo) {
    movedJobName_ = jobName;
    // Only the first call of a move sets the start, later ones just shift the goal. Steps from 2
    // to 3 and then from 3 to 5 leave 2 and 5. movedJobReset must run between two moves, or the
    // second keeps the start of the first.
    if (movedJobFrom_ < 0)
        movedJobFrom_ = indexFrom;
    movedJobTo_ = indexTo;
}

void VelmorixQt::lockApplicationSize(bool) {}

void VelmorixQt::readyToSelectNextTarget() {
    emit imageLoaded();
}
