/*
 * Starts a profiling run for the bound job and follows it to its end. startProfiling checks the
 * job, gathers its settings and calls createProfile, whose result code goes to
 * reportCreateProfileResult; code 0 alone marks a run as started. From then on the
 * catchProfileCreation handlers take over: progress goes into the currentJob map of the facade,
 * and error, abort and success each pass through endRun, which clears the flags runStarted_ and
 * cancelRequested_. A profile that is done is evaluated first, since the quality record and the
 * success message build on that evaluation.
 */
#include "CppImageWidget.h"

#include "CppImageWidget_Private.h"
#include "NameRefusal.h"
#include "base/ResultCodes.h"
#include "requests/ProfileSettingsRecord.h"
#include "zv_Application.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"
#include "zv_ProfilingThreadMgrIF.h"
#include "zv_jobExpertSettingsIF.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

// The Capture One profile type code of the profiling run.
constexpr int kCaptureOneProfileType = 7;
// The ICC profile type for which startProfiling turns the XYZ connection space down when not all
// shots are raw.
constexpr int kIccScannerType = 3;
// Results of createProfile; 0 to 4 are matched as plain numbers in reportCreateProfileResult.
// After 5 alone startProfiling leaves the progress value as it is, because that value belongs to
// the run still going.
constexpr int kProfilingRunning = 5;
constexpr int kProfileNameRefused = 6;
constexpr int kRunRefused = 7;

} // namespace

// Reached from goOnAfterShot once no further target awaits a shot. The first target is selected
// before the reference data is looked at, because getCurrentTargetInfo follows the selection. The
// alert only informs the user; nothing is blocked here.
void CppImageWidget::prepareProfilingStage() {
    zv_Job* job = boundJob();
    VelmorixQt* owner = facade();
    if (!job || !owner)
        return;
    owner->showProfileNameOf(*job);
    if (!job->targetInfos().isEmpty() && job->targetInfos().first())
        owner->selectTarget4Profiling(0);
    const zv_targetInfo* info = job->getCurrentTargetInfo();
    if (!info || info->referenceData.isEmpty())
        owner->alertCritical(QStringLiteral("Error"), QStringLiteral("No Reference Data in job!"));
}

// The refusals come before any setting is read, so createProfile is reached only by a job that has
// its film curve and whose grids all lie on a chart. runStarted_ is not set here but in
// reportCreateProfileResult, once createProfile has answered 0.
void CppImageWidget::startProfiling() {
    zv_Job* job = boundJob();
    if (!job) {
        // The progress screen is up: it must learn that nothing runs.
        if (VelmorixQt* owner = facade()) {
            owner->currentJob.insert(QStringLiteral("progressValue"), 0);
            owner->alertCritical(QStringLiteral("Profiling did not start"),
                                 QStringLiteral("No job is bound to the photograph. Go back, "
                                                "choose the job and start again."));
        }
        return;
    }
    // A Capture One profile stands on the camera's film curve, never on the default one: the
    // user gives the TIFF it is read from first, whichever way the kind was chosen.
    if (job->lacksExtractedFilmCurve()) {
        askForFilmCurve();
        return;
    }
    // Patches measured where no chart lies would make a profile that only looks made.
    if (const QString refusal = gridRefusal(*job); !refusal.isEmpty()) {
        if (VelmorixQt* owner = facade()) {
            owner->currentJob.insert(QStringLiteral("progressValue"), 0);
            owner->alertCritical(QStringLiteral("The grid lies on nothing"), refusal);
        }
        return;
    }
    const zv_jobExpertSettingsIF& expert = *job->getExpertSettings();
    const bool allRaw = job->areAllChartImagesRaw();
    const bool allTransfer = job->allChartImagesHaveTransferFunction();
    ProfileSettingsRecord settings;
    settings.illuminantMode = expert.getCameraIlluminantEnum();
    settings.observer = expert.getObserverEnum();
    // Raw shots take the Capture One code or the camera profile type, as the job asks. Other shots
    // take the Capture One code only when every one of them has a transfer function: with two
    // TIFFs of which one lacks it, allTransfer is false and the ICC profile type is used.
    if (allRaw)
        settings.profileType = job->isC1InsteadOfDCP() ? kCaptureOneProfileType
                                                       : expert.getCameraProfileTypeEnum();
    else
        settings.profileType = allTransfer ? kCaptureOneProfileType : expert.getICCProfileTypeEnum();
    settings.greyWeight = expert.getGrayWeightEnum();
    settings.reserved = 0;
    settings.exposureOffset = float(expert.getExposureOffsetValue());
    settings.whiteMapBalanced = 0;

    bool applyTransfer = allTransfer;
    double gamma = 1.0;
    // Raw shots meant for Capture One, with a chart file that is neither ICC nor TXT, get the
    // transfer function applied as well, and with gamma 1.8. In the remaining cases gamma stays
    // 1.0 and allTransfer alone decides.
    if (allRaw && job->isC1InsteadOfDCP() && !job->isChartFileICC() && !job->isChartFileTXT()) {
        applyTransfer = true;
        gamma = 1.8;
    }
    // The setting holds a name without folder or ending, so the file is searched for: "my.light"
    // matches "my.light.icc", as completeBaseName cuts at the last dot only. The comparison heeds
    // upper and lower case. Without a match the path stays empty, and createProfile is called with
    // that.
    QString illuminantFile;
    const QString illuminantText = expert.getIlluminantICC();
    if (!illuminantText.isEmpty()) {
        const QDir folder(zv_Application::getIlluminantsPath());
        // The listing is unsorted, so of two files that differ only in their ending either may be
        // met first, and the first one met is taken.
        for (const QFileInfo& file :
             folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Unsorted)) {
            if (file.completeBaseName() == illuminantText) {
                illuminantFile = file.absoluteFilePath();
                break;
            }
        }
    }
    // The user's wish for XYZ holds for raw shots whatever the ICC type. For other shots it is
    // dropped with type 3: a TIFF job of that type passes false even if XYZ is set.
    const bool xyz = expert.isConnectionSpaceXYZ() &&
                     (allRaw || expert.getICCProfileTypeEnum() != kIccScannerType);
    QString profileName;
    // The view's rotation goes along because the patch grid lies on the photograph as turned in
    // the view; without a grid item the angle is 0.
    const int result = job->createProfile(
        profileName, xyz, expert.getOptimizationEnum(),
        csContext::Illuminant(expert.getICCIlluminantEnum()), illuminantFile, &settings,
        applyTransfer, job->getFilmCurveBezier(), job->getFilmCurveSpline(), gamma, 0.0,
        gridItem_ ? gridItem_->rotationAngle() : 0);
    // A new run counts from 0 and a refused one must show no progress, so both reset the value.
    // The reset is done before the result is reported, so the alert appears over a progress screen
    // already at rest.
    VelmorixQt* owner = facade();
    if (owner && result != kProfilingRunning)
        owner->currentJob.insert(QStringLiteral("progressValue"), 0);
    reportCreateProfileResult(result, profileName);
}

// Returns an empty string when every target's grid lies on its chart, which startProfiling takes
// as leave to go on. Otherwise the text is about the first target at fault; the user meets the
// next one on the next attempt.
QString CppImageWidget::gridRefusal(const zv_Job& job) {
    const zv_targetInfoList& targets = job.targetInfos();
    for (int k = 0; k < targets.size(); ++k) {
        QString why;
        switch (job.gridPlacement(k)) {
        case zv_Job::GridPlacement::onChart:
            // This goes on with the loop over the targets, not merely past the switch. The other
            // cases break out to the return below and so end the search.
            continue;
        case zv_Job::GridPlacement::noShot:
            why = QStringLiteral("no shot is loaded. Drop the photograph of its chart");
            break;
        case zv_Job::GridPlacement::offShot:
            why = QStringLiteral("the corners of the grid lie off the photograph or on one "
                                 "another. Place them on the corner patches of the chart");
            break;
        case zv_Job::GridPlacement::spansShot:
            why = QStringLiteral("no chart was found on its shot, and its grid still spans the "
                                 "whole photograph. Place the grid's corners on the corner "
                                 "patches of the chart");
            break;
        }
        const zv_targetInfo* info = targets.at(k);
        // Targets are counted from 1 for the user, so index 1 reads "target 2". Name and reason
        // are filled in by one arg call, so a percent sign with a digit inside the name is not
        // taken for a place marker.
        return QStringLiteral("No profile is made: for target %1 (%2) %3, then start profiling "
                              "again.")
            .arg(k + 1)
            .arg(info ? info->name : QString(), why);
    }
    return QString();
}

// Code 0 alone changes the state of the run. The other codes leave runStarted_ untouched, so after
// code 5 the run that is still going can be cancelled as before.
void CppImageWidget::reportCreateProfileResult(int result, const QString& profileName) {
    VelmorixQt* owner = facade();
    if (!owner)
        return;
    switch (result) {
    // The figures of the former profile are dropped when a new run begins. cancelRequested_ must
    // be false from here on, or catchProfileCreationDone would treat this run's success as an
    // abort.
    case 0:
        clearStatistics();
        runStarted_ = true;
        cancelRequested_ = false;
        emit signalIsProfilingChanged();
        break;
    case 1:
        owner->alertCritical(QStringLiteral("Failed to write intermediate files"),
                             QStringLiteral("Failed to write files for profile '%1'.").arg(profileName));
        break;
    case 2:
        owner->alertCritical(
            QStringLiteral("Bad pixel data"),
            QStringLiteral("Bad pixel data for profile '%1', did you position the grid correctly?")
                .arg(profileName));
        break;
    case 3:
        owner->alertCritical(QStringLiteral("Empty target"),
                             QStringLiteral("Target contains no samples for profile '%1'.").arg(profileName));
        break;
    case 4:
        owner->alertCritical(
            QStringLiteral("Cannot find destination directory"),
            QStringLiteral("No directory '%1' found.").arg(job_ ? job_->getProfileFolder() : QString()));
        break;
    case kProfilingRunning:
        // The running computation goes on undisturbed; its progress stays shown.
        owner->alertWarning(QStringLiteral("Profiling is running"),
                            QStringLiteral("A profile is being computed already; wait for it or "
                                           "cancel it before starting another."));
        break;
    // The refused name is read from the job, where the user set it; profileName stands in only
    // when there is no job. Name and reason go into one arg call, so a name such as "50%2" is
    // shown as typed.
    case kProfileNameRefused: {
        const QString name = job_ ? job_->getProfileName() : profileName;
        owner->alertCritical(QStringLiteral("Profile name refused"),
                             QStringLiteral("\"%1\" cannot be the name of a profile: %2")
                                 .arg(name, nameRefusal(name)));
        break;
    }
    case kRunRefused:
        owner->alertCritical(QStringLiteral("Profiling did not start"),
                             QStringLiteral("The profiling run refused the data of profile '%1'. "
                                            "Start profiling again.")
                                 .arg(profileName));
        break;
    default:
        break;
    }
}

// Only asks for the end: runStarted_ stays true until one of the catch handlers reports how the
// run ended. The request is noted before stop is called, so a run that completes in the meantime
// is still treated as cancelled.
void CppImageWidget::cancelProfiling() {
    if (!runStarted_)
        return;
    cancelRequested_ = true;
    zv_ProfilingThreadMgrIF::instance()->stop();
}

// The common end of failed, aborted and completed runs. Both flags are cleared before the signal
// goes out, so whoever reads them in answer to it sees no run. A caller that needs
// cancelRequested_ has to read it before calling this.
void CppImageWidget::endRun() {
    runStarted_ = false;
    cancelRequested_ = false;
    emit signalIsProfilingChanged();
}

// Folder and name are joined without a separator, so the folder has to end with one;
// catchProfileCreationDone joins its path in the same way. Without a job the result is empty.
QString CppImageWidget::profileFilePath() const {
    return job_ ? job_->getProfileFolder() + job_->getProfileName() + QLatin1Char('.') +
                      job_->getProfileExtension()
                : QString();
}

void CppImageWidget::catchProfileCreationProgress(double fraction) {
    if (VelmorixQt* owner = facade())
        owner->currentJob.insert(QStringLiteral("progressValue"),
                                 QString::number(fraction * 100.0, 'g', 6));
}

// Gives the advice for a code with which the engine refused the data. A code that is not in the
// table gives an empty string, and catchProfileCreationError then shows the bare number. A new
// engine code needs its own row here to get advice.
QString CppImageWidget::refusalText(int code) {
    static const std::pair<int, const char*> texts[] = {
        {EngineResult::BlackShot,
         "The shot is black: no patch of the chart shows any light. Expose longer or open the "
         "lens (or add light), check the lens cap and load the new shot."},
        {EngineResult::ClippedShot,
         "The shot is clipped: every patch, the darkest too, is at full white. Expose shorter or "
         "close the lens down so that the white patch is bright but not clipped, and load the new "
         "shot."},
        {EngineResult::FlatShot,
         "The shot is flat: in one colour channel all patches read the same. Check that the grid "
         "lies on the chart's patches and that the chart is evenly lit and well exposed, then try "
         "again."},
        {EngineResult::TooFewPatches,
         "Too few patches of the chart could be measured to make a profile. Place the grid over "
         "the chart's patches, or photograph the whole chart, and try again."},
        {EngineResult::BadValue,
         "Some measured or reference values are not numbers. Place the grid on the chart again, "
         "check the chart's reference data, and try again."},
        {EngineResult::NoNeutralWhite,
         "No neutral white patch that is not clipped was found. Expose so that the white patch "
         "is bright but not clipped, under neutral light, and load the new shot."},
        {EngineResult::SetsDoNotMatch,
         "The measured patches do not match the chart's reference data. Check that the job's "
         "chart is the one photographed, with its own reference file."},
        {EngineResult::OutOfMemory,
         "Memory ran out while computing the profile. Close other programs and try again."},
        {EngineResult::CouldNotStart,
         "No profile was made: the measured and reference data of the chart could not be read. "
         "Start profiling again."},
    };
    for (const auto& [refused, text] : texts)
        if (refused == code)
            return QString::fromUtf8(text);
    return QString();
}

void CppImageWidget::catchProfileCreationError(int code) {
    endRun();
    QString message;
    // These two codes are about a file that could not be written, so the path is what helps the
    // user. Other codes are looked up in refusalText.
    if (code == 1001) {
        message = QStringLiteral("Could not write profile '%1'").arg(profileFilePath());
    } else if (code == 1002) {
        message = QStringLiteral("Could not write buffer '%1'").arg(profileFilePath());
    } else {
        // What is wrong and what to do first; the number after it, for support.
        message = QStringLiteral("Profile creation returned an error code %1").arg(code);
        const QString refusal = refusalText(code);
        if (!refusal.isEmpty())
            message = refusal + QStringLiteral("\n\n") + message;
    }
    if (VelmorixQt* owner = facade())
        owner->alertCritical(QStringLiteral("An error occured"), message);
}

// Also called by catchProfileCreationDone for a run that completed after the user had cancelled
// it, so both ways end with the same state and the same message.
void CppImageWidget::catchProfileCreationAborted() {
    endRun();
    if (VelmorixQt* owner = facade())
        owner->alertWarning(QStringLiteral("Aborted by user"),
                            QStringLiteral("Profile creation aborted by user"));
}

// The order counts: cancelRequested_ is read before endRun clears it, and the profile is evaluated
// before its figures are recorded and its kind is noted. path may be a bare file name or a full
// path.
void CppImageWidget::catchProfileCreationDone(const QString& path) {
    // A run that ended before the request to cancel it reached the worker is cancelled all the
    // same: the user asked to go back to the grid, and the profile written is not shown.
    if (cancelRequested_) {
        catchProfileCreationAborted();
        return;
    }
    endRun();
    // Set ahead of evaluateProfile, so that the intent is in place when the patches are measured
    // through the new profile.
    if (gridItem_)
        gridItem_->setRenderingIntentToLab(kRYN_ColorWorldIF::eRenderingIntent(3));
    // A path with a slash is taken as it is; a bare name is put behind the job's folder, so
    // "Cam.icc" in "/p/" becomes "/p/Cam.icc". Without a job there is no folder to add.
    const QString full =
        path.contains(QLatin1Char('/')) || !job_ ? path : job_->getProfileFolder() + path;
    evaluateProfile(full);
    VelmorixQt* owner = facade();
    if (!owner)
        return;
    owner->setLastProfile(full);
    owner->refreshProfiles4UI();
    zv_Job* job = boundJob();
    // currentStatistics_ is null when the profile could not be read or no patch was measured; then
    // no result is recorded. The verdict uses the unrounded mean: with a threshold of 2.0, a mean
    // of 2.04 is recorded as failed although the text shows 2.0.
    if (job && currentStatistics_) {
        const QString metric = job->getExpertSettings()->getProfileOptimization();
        owner->recordQualityResult(
            job, QStringLiteral("%1, mean %2 %3")
                     .arg(deltaEIsGood() ? QStringLiteral("passed") : QStringLiteral("failed"),
                          metric, QString::number(meanDeltaE_, 'f', 1)));
    }
    // Where the profile went: the user looks for it there, and in another program; and, when
    // it is of another kind than asked, why.
    kindNote_ = zv_ProfilingThreadMgrIF::instance()->lastKindNote();
    // Type 2 is the job's own number for Capture One here, not the code 7 that startProfiling puts
    // into the settings. Without a job the text for camera profiles is used.
    QString message = successText(job && job->getProfileType() == 2, QFileInfo(full));
    if (!kindNote_.isEmpty())
        message += QStringLiteral("\n\n") + kindNote_;
    owner->alertInformation(QStringLiteral("SUCCESS!"), message);
}

// The folder is shown in the platform's own spelling, with backslashes on Windows, so that the
// user can paste it into a file manager.
QString CppImageWidget::successText(bool captureOne, const QFileInfo& written) {
    const QString folder = QDir::toNativeSeparators(written.absolutePath());
    if (captureOne)
        return QStringLiteral("Enjoy your ICC Profile for Capture One\n\nProfile: %1\nFolder: "
                              "%2\n\nCapture One finds it in this folder: choose it as the ICC "
                              "Profile in the Base Characteristics of your photographs.")
            .arg(written.fileName(), folder);
    return QStringLiteral("Enjoy your Digital Camera Profile in Adobe® ACR and "
                          "Lightroom\n\nProfile: %1\nFolder: %2")
        .arg(written.fileName(), folder);
}
