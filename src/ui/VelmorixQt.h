#pragma once

#include "kRYN_ProfileLists.h"
#include "zv_targetInfo.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class CppZoomedArea;
class zv_ImageWidget;
class zv_Job;
class zv_JobIF;
class zv_JobListIF;
class zv_ShotViewIF;

// The one object through which the QML screens reach the program: the job list, the current
// job, the sets and profiles, and the property maps the screens read. Made in main() after the
// application object (its maps and the screen resolution need it) and destroyed before it.
// GUI thread only.
class VelmorixQt : public QObject {
    Q_OBJECT
public:
    explicit VelmorixQt(QObject* parent = nullptr);
    // Deletes the job list and the fallback job; their loaders finish first.
    ~VelmorixQt() override;
    VelmorixQt(const VelmorixQt&) = delete;
    VelmorixQt& operator=(const VelmorixQt&) = delete;

    // The facade that exists now; null before main() made it and after it is gone.
    static VelmorixQt* instance();

    // Everything the screens read before the first one loads.
    void init(const QString& programPath);
    // The screen scale from a horizontal resolution; 0 or less counts as 96.
    void initRatios(double dotsPerInch);
    void initPropsMap();
    void OldGui_initJobs(const QString& programPath);

    // Milliseconds of a monotonic clock; the guard after saving a new job reads it.
    void setClock(std::function<qint64()> clock);

    zv_JobIF* getCurrentJob() const { return currentJob_; }
    zv_JobListIF* getJobList() const { return jobList_; }

    // The alerts the screens show while their title is not empty; the title goes first.
    void alertCritical(const QString& title, const QString& message);
    void alertWarning(const QString& title, const QString& message);
    void alertInformation(const QString& title, const QString& message);
    // The profile made last, shown by showProfileInFinder; it becomes the compare profile too.
    void setLastProfile(const QString& path);

    QQmlPropertyMap props;
    QQmlPropertyMap currentJob;
    QQmlPropertyMap allJobs;
    QQmlPropertyMap allEnabledJobs;
    QQmlPropertyMap allTargets;
    QQmlPropertyMap allSets;
    QQmlPropertyMap allProfiles;
    QQmlPropertyMap qaPatchInfo;
    QQmlPropertyMap qaColorPicker;

signals:
    void sortingJobsChanged();
    // The next target is shown; imageLoaded follows once its animation had its 100 ms.
    void imagePreLoaded();
    void imageLoaded();
    void currentJobIndexChanged();
    // A job became current and its run-time state was reset.
    void currentJobNameChanged();
    // resetRuntime refreshed the screens' view of the current job.
    void currentJobReset();
    void currentJobLostFocus();
    void setShowIntroMessage(bool show);
    // The job's targets and the lists that show them are published after a selection change.
    void targetSelectionCompleted();

public slots:
    // Current-job view.
    void showIntroMenuActivated(bool show);
    void openPDFManual();
    bool isVersionVelmorix() const { return true; }
    QString versionStr(int decimals) const;
    bool isJobD65StdAWithoutSpectral(const QString& jobName) const;
    bool isIntroEnabled() const;
    void setEnabledIntro(bool show);
    void menuAction_Preferences();
    void menuAction_switchIntro();
    void menuAction_CheckForUpdates();
    void menuAction_Support();
    void menuAction_About();
    bool isQMLMenuEnabled() const { return true; }
    void signalCurrentJobLostFocus();
    void refreshCurrentJob4UI();
    void resetRuntime(bool imageOnly, bool updateUI);
    void expertParamChanged(const QString& name, const QString& value, bool temporaryChange);
    void expertParamLockChanged(const QString& name, bool locked);
    void infoParamChanged(const QString& name, const QString& value);
    int targetMultiplicity(const QString& name) const;
    // Hands a Capture One TIFF (a local-file URL or a path) to the image item, which loads it
    // for the current job; anything else is ignored.
    void dropC1Tif(const QString& tifUrl);
    QString getCustomIlluminants() const;
    bool isExpertModeLocked() const;
    void clearTemporaries();
    void storePreviousMainTitle(const QString& title);
    QString getPreviousMainTitle() const;
    void helpFilmCurveExtraction();
    void setProfilingStage(const QString& stage);
    QString getProfilingStage() const;
    bool isChartImageFileICC() const;
    void setProfileName(const QString& profileName, int prefixLength);
    void setProfileNameTag(const QString& profileNameTag);
    bool doesProfileExist(const QString& profileName);
    // Why no profile can take that name (prefix and name whole), worded to end a sentence;
    // empty when one can. The screens say it where the name is typed.
    QString profileNameRefusal(const QString& profileName) const;
    // Receives every threshold change of the preferences.
    void catchDeltaEThresholdsChanged();
    void catchC1TifProgress(double fraction);
    void catchImageProgress(double fraction);
    void catchImageLoading(bool loading);
    void loadOptions();
    void saveOptions();
    void movedJobReset();
    void movedJobPrepare(const QString& jobName, int indexFrom, int indexTo);
    void lockApplicationSize(bool lock);
    void readyToSelectNextTarget();

    // Quality control (VelmorixQt_QA.cpp). While the colour picker shows, no patch information
    // does.
    void catchPatchInfo(bool show, int x, int y, bool isGrey, QColor refColor, QColor profColor,
                        double refL, double refA, double refB, double refC, double refH,
                        double profL, double profA, double profB, double profC, double profH,
                        double delL, double delA, double delB, double delC, double delH,
                        double delE, double avgDE, double maxDE);
    void catchColorPicker(int x, int y);
    // The argument is not used.
    void toggleColorPicker(bool selectedColor);
    void hideColorPicker();
    // A name that is no offered profile empties the compare path.
    void selectedProfileCompareChanged(const QString& profileName);
    void setCompareProfileActiveChecked(bool checked);

    // Jobs.
    // `overwrite`: the user confirmed that the job may take the name of another job, whose
    // file it then replaces (the other job's last content kept as the store's backup).
    bool saveCurrentJob(bool isC1InsteadOfDCP, bool overwrite = false);
    // True, with the warning that says why, when no job can take that name.
    bool isJobNameRefused(const QString& name);
    void duplicateJob(const QString& jobName, const QString& newName);
    bool doesJobExist(const QString& jobName) const;
    bool isJobModified(const QString& jobName) const;
    void deleteJob(const QString& name);
    void processCommandLineArgs();
    bool setCurrentJob(const QString& name, const QString& origin, bool force);
    bool setCurrentEnabledJobByIndex(int index, const QString& origin, bool force);
    void setCurrentJobToUI();
    void jobEnabled(const QString& name);
    void jobDisabled(const QString& name);
    void loadAndApplySortedJobsList(bool refreshUI);
    QStringList buildDefaultSortList() const;
    bool checkSortedListIntegrity(QStringList& list) const;
    void applySortedJobsList(bool refreshUI, bool onlyIfChanged);
    void saveSortedJobsList();
    bool isSortingJobsAuto() const;
    void setSortingJobsAuto(bool isAuto);
    void movedJobNow();
    void movedJob(const QString& jobName, int indexFrom, int indexTo);
    void justUsedJob(const QString& jobName);
    void refreshJobs4UI();

    // Expert-parameter sets.
    void applySet(const QString& name);
    void saveSet(const QString& name);
    bool doesSetExist(const QString& name) const;
    void duplicateSet(const QString& name, const QString& newName);
    void deleteSet(const QString& name);
    // True, with the warning that says why, when no set of that name can be deleted: asked
    // before the user is asked to confirm.
    bool isSetDeletionRefused(const QString& name);

    // Targets and shots (VelmorixQt_Targets.cpp).
    void targetSelected(const QString& name);
    void targetUnselected(const QString& name);
    bool selectNextTarget4Drop();
    void setTargets4UIAnimation(int previous, int current);
    // Appends a camera raw file (a local-file URL or a path) to the current target's shots and
    // shows it; a file that cannot be read is refused with a warning.
    void dropShot(const QString& shotUrl);
    // Where the dialogue that chooses a shot opens: the folder of the shot chosen last, else
    // the pictures folder, else the home folder.
    QUrl shotFolder() const;
    void selectTarget4Profiling(int index);
    void loadShot4Profiling(int index);
    // A URL or path that names no readable file is refused with a warning.
    void changeTargetReferenceFile(const QString& targetName, const QString& url);
    QString getTargetTint(const QString& jobName, int targetIndex) const;
    void reloadJob(const QString& name);
    // A dropped shot the job could not decode is reported and taken back from its target.
    void catchImageLoaded(bool ok, const QString& message);

    // Start-up.
    void showProfileInFinder(const QString& profileName);
    int refWidth() const;
    int refHeight() const;
    void refreshProfiles4UI();
    // The one log line of every alert, the program's own and those the screens raise;
    // `kind` is "Critical", "Warning" or "Information".
    void logAlert(const QString& kind, const QString& title, const QString& message) const;

public:
    // The job's profile name as the grid screen shows it: the fixed prefix of the kind its
    // loaded shots make, the job's own part, and the kind's tag ("ICC", "DCP" or "C1").
    void showProfileNameOf(const zv_Job& job);
    QStringList autoJobsList() const { return autoJobsList_; }
    QStringList fixedJobsList() const { return fixedJobsList_; }
    bool isCurrentJobRefreshed() const { return currentJobRefreshed_; }
    QString makeJobsUIXMLString(bool onlyEnabled) const;
    // Keeps the kind of a listed job's new profile and the result of its quality evaluation in
    // the job's file and shows them on its tile.
    void recordQualityResult(zv_Job* job, const QString& result);
    QString makeSetsListString() const;

    // The five colour-difference limits of "qaPatchInfo", from the settings.
    void updatePatchInfoLimits();
    // The profiles offered for comparison: (name, path), as "allProfiles" lists them.
    const kRYN_ProfileList& profiles() const { return profiles_; }
    // The program's arguments, the program first; start-up takes the application's.
    void setCommandLine(const QStringList& arguments);

private:
    kRYN_ProfileList profiles_;
    QStringList commandLine_;

private slots:
    // A value the screens wrote into "currentJob": the kind of profile reaches the job at once,
    // so that what the job makes, checks and saves is the kind the screen shows.
    void catchCurrentJobEdited(const QString& key, const QVariant& value);

private:
    // The job the screens work on: the current one, else the fallback.
    zv_Job* workingJob() const;
    // Replaces the fallback job by one with the defaults, for a new job.
    void startFreshFallbackJob();
    zv_Job* findJob(const QString& name, int* index = nullptr, int* enabledIndex = nullptr) const;
    zv_Job* jobAt(int index) const;
    void saveDisabledJobsList(bool fromInitialFlags);
    void applyDisabledJobsList();
    void releaseJobList();
    void reloadJobList();
    // After the current job was saved under a new name: the job whose file it replaced (may be
    // null) leaves the list, and the job as stored at formerPath comes back into it.
    void relistAfterRename(zv_Job* renamed, const zv_Job* replaced, const QString& formerPath);
    QString jobFilePath(const QString& displayName) const;
    // True, with a warning titled `title` that says why, when no file of the program can be
    // named `name`; `noun` names what it would have named ("job", "set").
    bool warnOfRefusedName(const QString& name, const QString& title, const QString& noun);
    // Writes the job's file; on failure the critical alert names the path.
    bool writeJobFile(const zv_JobIF& job, const QString& path);
    // Takes the facade's mutex unless a slot already holds it; a re-entered slot then changes
    // nothing.
    bool tryLockFacade(const char* slot);
    void refreshExpertKeys();
    // Makes the data folders and installs the shipped templates; a failure raises an alert.
    void prepareDataFolders();
    void setInitialCurrentJobKeys();

    QStringList autoJobsList_;
    QStringList fixedJobsList_;
    bool sortingJobsAuto_ = true;
    bool jobsListChanged_ = false;
    QString movedJobName_;
    int movedJobFrom_ = -1;
    int movedJobTo_ = -1;
    bool commandLineProcessed_ = false;
    double screenUnit_ = 1.0;
    double fontFactor_ = 0.72;
    double refWidth_ = 1200.0;
    double refHeight_ = 800.0;
    zv_JobListIF* jobList_ = nullptr;
    zv_JobIF* currentJob_ = nullptr;
    zv_Job* fallbackJob_ = nullptr;
    QString lastProfilePath_;
    QString profileNameTag_;
    QString previousMainTitle_;
    QString profilingStage_;
    bool currentJobRefreshed_ = false;
    bool jobJustSaved_ = false;
    qint64 jobJustSavedAt_ = 0;
    std::function<qint64()> clock_;
    QElapsedTimer monotonic_;
    QMutex mutex_;
    // The job whose loaders report to the view; null when none or deleted.
    QPointer<zv_JobIF> connectedJob_;

    // Quality control: the patch under the mouse, the colour picker with its magnifier and the
    // profile the photos are compared with (VelmorixQt_QA.cpp).
public:
    // The one magnifier; it registers itself when QML makes it.
    void setZoomedArea(CppZoomedArea* zoomedArea);
    CppZoomedArea* zoomedArea() const;
    // The picture the colour picker samples: the chart image item's grid item.
    void setPickerImage(zv_ImageWidget* image);
    void resetColorPicker();
    QString compareProfilePath() const { return compareProfilePath_; }
    // The name under which a listed profile is offered: without ".dcp" or ".icc".
    static QString offeredProfileName(const QString& listedName);

signals:
    // The chart image item shows the photos through this profile; an empty path: through none.
    void evaluateProfileRequested(const QString& profilePath);

private:
    friend class CppTargetIconProvider;
    QPointer<CppZoomedArea> zoomedArea_;
    QPointer<zv_ImageWidget> pickerImage_;
    QString compareProfilePath_;
    bool compareProfileActive_ = false;

    // Targets and shots (VelmorixQt_Targets.cpp).
public:
    // The one chart image item; it registers itself and unregisters (null) before it goes.
    void setImageItem(zv_ShotViewIF* item) { imageItem_ = item; }
    zv_ShotViewIF* imageItem() const { return imageItem_; }
    // The charts of the targets folder, in the order of the folder listing.
    const zv_targetInfoList& targets() const { return targets_; }
    void loadTargetsFolder();
    void deleteAllTargets();
    // Marks each chart selected when the job holds one of its name.
    QString makeAllTargetsUIXMLString();
    int getFirstSelectedTargetIndex() const;
    zv_targetInfo* findFacadeTarget(const QString& name) const;
    void overwriteAllTargetReferenceFilesWithJob(const zv_Job* job);

private:
    // Writes the job's parameters as the set of that name; false, with the alert or warning
    // that says why, when the file was not written.
    bool writeSet(const QString& name);
    void changeTargetSelection(const QString& name, bool selected);
    // The shots of the job's current target with the image item's shot marked current.
    QString currentTargetShotsXML(const zv_Job& job) const;
    void publishAllTargets();
    // The tint of a job's target: empty for a job without tints.
    static QString targetTint(zv_Job& job, int index);
    zv_targetInfoList targets_;
    zv_ShotViewIF* imageItem_ = nullptr;
};
