/*
 * Holds the state the screens bind to and fills it at start: property maps for sizes, jobs, sets,
 * targets and profiles, plus the job being worked on. The constructor publishes the object through
 * instance(), but init() has to run before the maps and the fallback job can be relied on. From
 * there, refreshProfiles4UI() derives the offered profiles from the current job, and the alert
 * functions write their texts into the currentJob map as well as the log. workingJob() is the way
 * to the job in use, falling back to a default one when none is current.
 */
#include "VelmorixQt.h"

#include "DataFolders.h"
#include "UiLog.h"
#include "data/Config.h"
#include "kRYN_CameraProfiles.h"
#include "kRYN_ColorFactories.h"
#include "zv_Application.h"
#include "zv_Job.h"
#include "zv_JobListIF.h"
#include "zv_Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace {

// Not owned: the constructor sets it and the destructor clears it, so the facade built last is the
// one found.
VelmorixQt* theFacade = nullptr;

// The font sizes the screens use, in points at the reference resolution.
constexpr int kFontSizes[] = {10, 12, 13, 14, 15, 16, 18, 20, 22, 24, 30, 40, 60};

// A profile of the camera whatever blanks either name holds: the job's profile names are the
// camera's name with blanks ("Canon EOS Kiss X4 Studio"), its film curves without them.
bool isProfileOfCamera(const QString& profileName, const QString& camera) {
    // Copies are stripped because remove() edits in place. "Cam X4 Studio" becomes "CamX4Studio",
    // which starts with "CamX4"; an empty camera name matches every profile.
    return QString(profileName).remove(QLatin1Char(' ')).startsWith(
        QString(camera).remove(QLatin1Char(' ')));
}

// The canonical path resolves links and relative parts, so two spellings of one file compare
// equal. It is empty for a file that does not exist, and two missing files must not count as the
// same.
bool isSameFile(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

VelmorixQt::VelmorixQt(QObject* parent) : QObject(parent) {
    // Started before the default clock can be called, since elapsed() means nothing on a timer
    // that is not running.
    monotonic_.start();
    clock_ = [this] { return monotonic_.elapsed(); };
    commandLine_ = QCoreApplication::arguments();
    theFacade = this;
    // QQmlPropertyMap emits valueChanged for writes from QML only, so the insert() calls in this
    // class do not come back as user edits.
    connect(&currentJob, &QQmlPropertyMap::valueChanged, this, &VelmorixQt::catchCurrentJobEdited);
}

VelmorixQt::~VelmorixQt() {
    // A facade built later may have taken the place already, and its registration must survive
    // this one's end.
    if (theFacade == this)
        theFacade = nullptr;
    delete jobList_;
    delete fallbackJob_;
    deleteAllTargets();
}

// Null before the first facade is built and after the registered one is destroyed, so callers have
// to test it.
VelmorixQt* VelmorixQt::instance() {
    return theFacade;
}

void VelmorixQt::setClock(std::function<qint64()> clock) {
    clock_ = std::move(clock);
}

void VelmorixQt::setCommandLine(const QStringList& arguments) {
    commandLine_ = arguments;
}

// The order matters. The fallback job comes first so that workingJob() has something to return,
// the data folders are made before the job list is opened on them, and the disabled and sorted
// lists are applied before the XML strings are built from the jobs. The initial keys come last and
// leave alone the alerts raised on the way.
void VelmorixQt::init(const QString& programPath) {
    startFreshFallbackJob();
    if (zv_Settings::instance()->hasSortingJobsAuto())
        sortingJobsAuto_ = zv_Settings::instance()->getSortingJobsAuto();

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 dots per inch are assumed, which gives a scale of 1.
    initRatios(screen ? screen->logicalDotsPerInchX() : 96.0);
    initPropsMap();
    updatePatchInfoLimits();
    resetColorPicker();

    prepareDataFolders();

    OldGui_initJobs(programPath);
    applyDisabledJobsList();
    loadAndApplySortedJobsList(false);
    allJobs.insert(QStringLiteral("xml"), makeJobsUIXMLString(false));
    allEnabledJobs.insert(QStringLiteral("xml"), makeJobsUIXMLString(true));
    // -1 stands for no selection, since 0 would be the first job.
    allJobs.insert(QStringLiteral("currentIndex"), -1);
    allEnabledJobs.insert(QStringLiteral("currentIndex"), -1);
    allSets.insert(QStringLiteral("list"), makeSetsListString());
    loadTargetsFolder();
    publishAllTargets();
    // The key exists before the refresh, which then replaces the empty list with the offered
    // names.
    allProfiles.insert(QStringLiteral("list"), QString());
    refreshProfiles4UI();

    lastProfilePath_.clear();
    compareProfilePath_.clear();
    compareProfileActive_ = false;
    jobJustSaved_ = false;
    setInitialCurrentJobKeys();
}

void VelmorixQt::prepareDataFolders() {
    // A fresh install has no data folder yet, and every save and list needs its folders.
    const QStringList unmade = DataFolders::make();
    // Missing folders end the function here: the templates would have nowhere to go, and a second
    // alert would only repeat the trouble.
    if (!unmade.isEmpty()) {
        QStringList shown;
        for (const QString& folder : unmade)
            shown << QDir::toNativeSeparators(folder);
        alertCritical(tr("Data folder"),
                      tr("These folders of your data could not be made:\n%1\nJobs, targets and "
                         "sets cannot be saved or read there. Check that the folder can be "
                         "written, then start the program again.")
                          .arg(shown.join(QLatin1Char('\n'))));
        return;
    }
    const QStringList uninstalled =
        DataFolders::installTemplates(zv_Application::getResourcesPath() + QStringLiteral("/Templates"));
    if (!uninstalled.isEmpty())
        alertWarning(tr("Targets"),
                     tr("The charts that come with the program could not be installed into:\n%1")
                         .arg(QDir::toNativeSeparators(zv_Application::getTemplatesPath())));
}

void VelmorixQt::setInitialCurrentJobKeys() {
    // A flat list of alternating keys and values, so an entry is added as a pair; a single extra
    // item would shift all pairs after it.
    const QVariantList keys = {
        QStringLiteral("name"), QStringLiteral("unnamed"),
        QStringLiteral("profileName"), QStringLiteral("unnamed"),
        QStringLiteral("progressValue"), 0,
        QStringLiteral("targets"), QString(),
        QStringLiteral("currentTargetShots"), QString(),
        QStringLiteral("currentTarget"), 0,
        QStringLiteral("currentTargetIcon"), QString(),
        QStringLiteral("previousTargetIcon"), QString(),
        QStringLiteral("currentTint"), QString(),
        QStringLiteral("previousTint"), QString(),
        QStringLiteral("targetCount"), 0,
        QStringLiteral("info"), QString(),
        QStringLiteral("expertSetName"), QString(),
        QStringLiteral("expert"), QString(),
        QStringLiteral("C1TifProgress"), 0,
        QStringLiteral("imageProgress"), 0,
        QStringLiteral("imageLoading"), false,
        QStringLiteral("profileNameTag"), QString(),
        QStringLiteral("alertCriticalTitle"), QString(),
        QStringLiteral("alertCriticalMessage"), QString(),
        QStringLiteral("alertWarningTitle"), QString(),
        QStringLiteral("alertWarningMessage"), QString(),
        QStringLiteral("alertInformationTitle"), QString(),
        QStringLiteral("alertInformationMessage"), QString(),
    };
    // Steps by two, and the i + 1 test keeps the value's index inside the list.
    for (int i = 0; i + 1 < keys.size(); i += 2) {
        const QString key = keys[i].toString();
        // An alert raised while starting (no data folder) stays for the screens to show.
        if (key.startsWith(QLatin1String("alert")) && currentJob.contains(key))
            continue;
        currentJob.insert(key, keys[i + 1]);
    }
}

// The reference size and unit are fixed, so only the font factor depends on the screen: 96 dots
// per inch give 0.72, 192 give 0.36. A density of 0 or below is taken as 96.
void VelmorixQt::initRatios(double dotsPerInch) {
    refWidth_ = 1200.0;
    refHeight_ = 800.0;
    screenUnit_ = 1.0;
    const double scale = (dotsPerInch > 0.0 ? dotsPerInch : 96.0) / 96.0;
    fontFactor_ = 0.72 / scale;
}

void VelmorixQt::initPropsMap() {
    // The cast drops the fraction: at factor 0.72, size 10 gives 7.2 and is stored as 7 under
    // "FT_10".
    for (int size : kFontSizes)
        props.insert(QStringLiteral("FT_%1").arg(size), static_cast<int>(fontFactor_ * size));
    props.insert(QStringLiteral("test"), false);
    // The larger side, 1200, ends both series. Keys exist for multiples of 5 only, from "u0" to
    // "u1200" and likewise for "p", so a screen asking for "u7" finds nothing.
    const int last = static_cast<int>(std::max(refWidth_, refHeight_));
    for (int i = 0; i <= last; i += 5)
        props.insert(QStringLiteral("u%1").arg(i), screenUnit_ * i);
    for (int i = 0; i <= last; i += 5)
        props.insert(QStringLiteral("p%1").arg(i), i);
}

void VelmorixQt::OldGui_initJobs(const QString& programPath) {
    QString folder = QDir::fromNativeSeparators(programPath);
    // Keeps everything up to the last slash: "/opt/app/prog" becomes "/opt/app/". A path without a
    // slash gives -1 + 1 = 0, hence an empty folder, and the working directory stays as it is.
    folder.truncate(folder.lastIndexOf(QLatin1Char('/')) + 1);
    if (!folder.isEmpty() && !QDir::setCurrent(folder))
        qCWarning(lcUi) << Q_FUNC_INFO << "cannot change to the program folder" << folder;

    // The engine's configuration is read by every run without a lock: set once, before any.
    static const bool configured = [] {
        // Runs inside the initialiser of a static, so a second facade in the same process does not
        // configure the engine again.
        Config::instance()->init(zv_Application::getTempPath().toStdString(),
                                 zv_Application::getTemplatesPath().toStdString(),
                                 zv_Application::getAboutText().toStdString());
        return true;
    }();
    Q_UNUSED(configured);

    // Owned by the facade and deleted in its destructor.
    jobList_ = zv_JobListIF::create(zv_Application::getJobsPath(),
                                    zv_Application::getFilmCurvesPath(),
                                    zv_Application::getTempPath());
    // Written only while the settings hold no such list, so a stored choice is not overwritten at
    // start.
    if (!zv_Settings::instance()->hasDisabledJobsList())
        saveDisabledJobsList(true);
}

// Chooses the kind of profile that fits the current job, publishes the names and then settles
// which profile is compared with. Without a current job of type zv_Job the list gathered earlier
// is kept and published again.
void VelmorixQt::refreshProfiles4UI() {
    if (const zv_Job* job = qobject_cast<const zv_Job*>(currentJob_)) {
        // A job on DCP chart data makes a camera profile, whatever its shots; the test comes
        // first because a job without decoded shots counts as having a transfer function.
        const bool raw = job->areAllChartImagesRaw();
        const bool dcpData = job->isChartFileDCPData();
        if (!dcpData && (job->allChartImagesHaveTransferFunction() ||
                         (raw && job->isC1InsteadOfDCP()))) {
            // These jobs get input profiles, narrowed to the camera the job's profile is named
            // after.
            const QString camera = job->getProfileBaseName();
            profiles_ = kRYN_getInputProfileList({});
            profiles_.remove_if(
                [&](const auto& profile) { return !isProfileOfCamera(profile.first, camera); });
        } else if (dcpData || raw) {
            // Chart data for camera profiles, or raw shots that did not take the branch above, are
            // offered camera profiles.
            profiles_ = kRYN_getCameraProfileList();
        } else {
            // Other shots are not tied to a camera here, so the whole input list is offered.
            profiles_ = kRYN_getInputProfileList({});
        }
    }
    QStringList names;
    for (const auto& profile : profiles_)
        names << offeredProfileName(profile.first);
    // The screens receive one string, with "|" between the names.
    allProfiles.insert(QStringLiteral("list"), names.join(QLatin1Char('|')));
    // The profile compared with is the one just made when it is listed (its name may also be
    // another profile's), else the one chosen when that is still offered, else the first.
    if (!compareProfilePath_.isEmpty()) {
        // Compared by file rather than by name, since two listed profiles can share a name.
        for (const auto& profile : profiles_) {
            if (isSameFile(profile.second, compareProfilePath_)) {
                currentJob.insert(QStringLiteral("compareProfileName"),
                                  offeredProfileName(profile.first));
                // Returning here keeps the name check below from replacing the choice just made.
                return;
            }
        }
    }
    const QString compare = currentJob.value(QStringLiteral("compareProfileName")).toString();
    // value(0) yields an empty string for an empty list, where an index access would be out of
    // range.
    if (!names.contains(compare))
        selectedProfileCompareChanged(names.value(0));
}

// The argument is ignored: the folder opened is the one holding the profile last set by
// setLastProfile(), and nothing happens before there is one.
void VelmorixQt::showProfileInFinder(const QString&) {
    if (lastProfilePath_.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(lastProfilePath_).absolutePath()));
}

int VelmorixQt::refWidth() const {
    return static_cast<int>(refWidth_);
}

int VelmorixQt::refHeight() const {
    return static_cast<int>(refHeight_);
}

// Setting the comparison path too makes the next refreshProfiles4UI() select this profile,
// provided it is in the list.
void VelmorixQt::setLastProfile(const QString& path) {
    lastProfilePath_ = path;
    compareProfilePath_ = path;
}

// Every alert leaves its line in the log, so that a refusal or an abort can be found afterwards;
// the information of a good road is written only when debug lines are asked for.
void VelmorixQt::logAlert(const QString& kind, const QString& title,
                          const QString& message) const {
    // A kind other than the two named ones is logged as a warning, so a misspelt kind still leaves
    // a line.
    if (kind == QLatin1String("Critical"))
        qCCritical(lcUi).noquote() << "CRITICAL:" << title << ":" << message;
    else if (kind == QLatin1String("Information"))
        qCDebug(lcUi).noquote() << "INFORMATION:" << title << ":" << message;
    else
        qCWarning(lcUi).noquote() << "WARNING:" << title << ":" << message;
}

void VelmorixQt::alertCritical(const QString& title, const QString& message) {
    logAlert(QStringLiteral("Critical"), title, message);
    // The title goes in before the message, so a screen reacting to the new message already reads
    // the title that belongs to it.
    currentJob.insert(QStringLiteral("alertCriticalTitle"), title);
    currentJob.insert(QStringLiteral("alertCriticalMessage"), message);
}

void VelmorixQt::alertWarning(const QString& title, const QString& message) {
    logAlert(QStringLiteral("Warning"), title, message);
    // Warnings have their own pair of keys, so they do not overwrite a critical alert still
    // waiting to be shown.
    currentJob.insert(QStringLiteral("alertWarningTitle"), title);
    currentJob.insert(QStringLiteral("alertWarningMessage"), message);
}

void VelmorixQt::alertInformation(const QString& title, const QString& message) {
    logAlert(QStringLiteral("Information"), title, message);
    // The texts reach the screens even when the log line is suppressed, as the two paths are
    // independent.
    currentJob.insert(QStringLiteral("alertInformationTitle"), title);
    currentJob.insert(QStringLiteral("alertInformationMessage"), message);
}

// Does not wait for the lock, so a slot called at the wrong moment gives up instead of blocking
// the screens. After true the mutex is held and the caller must unlock it; after false it must
// leave the job alone and not unlock. The slot's name serves only the log line.
bool VelmorixQt::tryLockFacade(const char* slot) {
    if (mutex_.tryLock())
        return true;
    qCWarning(lcUi) << slot << "called while the job is being changed; nothing done";
    return false;
}

// A pointer that workingJob() returned for the earlier fallback job is dangling after this call,
// so callers have to fetch it again.
void VelmorixQt::startFreshFallbackJob() {
    // Every new job starts from the defaults: the kind, the information and the parameters a
    // job made before was given must not reach the next one and its profile.
    delete fallbackJob_;
    fallbackJob_ = new zv_Job(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
}

// The cast gives null both for no current job and for an object of another type, and either leads
// to the fallback job. The facade keeps ownership of that one. The picture provider dereferences
// the result untested, so init() must have made the fallback job by then.
zv_Job* VelmorixQt::workingJob() const {
    if (auto* job = qobject_cast<zv_Job*>(currentJob_))
        return job;
    return fallbackJob_;
}
