#include "FacadeFixture.h"

#include "FileSizeLimit.h"
#include "JobFileStore.h"
#include "JobImageSupport.h"
#include "PatchGrid.h"
#include "zv_Job.h"
#include "zv_JobListIF.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>

#include <utility>

namespace {

class FacadeJobsTest : public FacadeTest {
protected:
    // Alpha, Beta and Gamma, listed in that order.
    VelmorixQt& startWithThree() {
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            addJob(name);
        return start();
    }
    QStringList listedNames() const {
        QStringList names;
        for (int i = 0; i < facade->getJobList()->count(); ++i)
            names << facade->getJobList()->getJobAt(i)->getDisplayName();
        return names;
    }
};

struct StoredOrderCase {
    const char* stored; // null: not stored
    QStringList expected;
};

// Stored orders are cleaned before use: unknown names, doubles and empty parts go, missing jobs
// are appended in list order.
TEST_F(FacadeJobsTest, StoredOrdersAreCleanedBeforeUse) {
    const StoredOrderCase cases[] = {
        {"Gamma|Delta|Alpha|Gamma", {"Gamma", "Alpha", "Beta"}},
        {"", {"Alpha", "Beta", "Gamma"}},
        {"||Beta||", {"Beta", "Alpha", "Gamma"}},
        {nullptr, {"Alpha", "Beta", "Gamma"}},
    };
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        addJob(name);
    for (const StoredOrderCase& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(not stored)");
        facade.reset();
        zv_Settings::destroy();
        QSettings().clear();
        if (c.stored)
            zv_Settings::instance()->setAutoJobsList(c.stored);
        start();
        EXPECT_EQ(facade->autoJobsList(), c.expected);
        EXPECT_EQ(listedNames(), c.expected);
    }
    QStringList stored = {"Gamma", "Delta", "Alpha", "Gamma"};
    EXPECT_TRUE(facade->checkSortedListIntegrity(stored));
    EXPECT_EQ(stored, QStringList({"Gamma", "Alpha", "Beta"}));
    EXPECT_FALSE(facade->checkSortedListIntegrity(stored));
}

struct MoveCase {
    int from;
    int to;
    QStringList expected;
};

TEST_F(FacadeJobsTest, MovedJobShiftsTheUserOrder) {
    const MoveCase cases[] = {
        {0, 2, {"Beta", "Gamma", "Alpha"}},  // down
        {2, 0, {"Gamma", "Alpha", "Beta"}},  // up
        {1, 1, {"Alpha", "Beta", "Gamma"}},  // equal: nothing
        {0, 3, {"Alpha", "Beta", "Gamma"}},  // indexTo = size: out of range
        {-1, 0, {"Alpha", "Beta", "Gamma"}}, // negative
    };
    startWithThree();
    facade->setSortingJobsAuto(false);
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        facade->movedJob("Alpha", 0, 0); // restore
        zv_Settings::instance()->setFixedJobsList("Alpha|Beta|Gamma");
        facade->loadAndApplySortedJobsList(false);
        MessageLog log;
        const QString moved = facade->fixedJobsList().value(c.from);
        facade->movedJob(moved, c.from, c.to);
        EXPECT_EQ(facade->fixedJobsList(), c.expected);
        EXPECT_EQ(listedNames(), c.expected);
        const bool outOfRange = c.to >= 3 || c.from < 0;
        EXPECT_EQ(!log.containing("Indexes out of range").isEmpty(), outOfRange);
    }
}

// The last used job goes first; the order, the sorting mode and the disabled jobs survive a
// new facade over the same settings.
TEST_F(FacadeJobsTest, OrdersAndFlagsSurviveANewFacade) {
    startWithThree();
    facade->justUsedJob("Gamma");
    EXPECT_EQ(listedNames(), QStringList({"Gamma", "Alpha", "Beta"}));
    facade->jobDisabled("Alpha");
    facade->jobDisabled("Nobody");
    EXPECT_FALSE(facade->allEnabledJobs.value("xml").toString().contains("<jobName>Alpha<"));
    facade->setSortingJobsAuto(false);
    EXPECT_EQ(listedNames(), QStringList({"Alpha", "Beta", "Gamma"}));
    facade->movedJob("Gamma", 2, 0);

    start();
    EXPECT_FALSE(facade->isSortingJobsAuto());
    EXPECT_EQ(listedNames(), QStringList({"Gamma", "Alpha", "Beta"}));
    EXPECT_EQ(facade->autoJobsList(), QStringList({"Gamma", "Alpha", "Beta"}));
    const QString enabled = facade->allEnabledJobs.value("xml").toString();
    EXPECT_EQ(enabled.count("</job>"), 2);
    EXPECT_EQ(facade->allJobs.value("xml").toString().count("</job>"), 3);
    EXPECT_TRUE(facade->setCurrentEnabledJobByIndex(0, "FrontPage", false));
    EXPECT_EQ(facade->currentJob.value("name").toString(), "Gamma");
    EXPECT_EQ(facade->allEnabledJobs.value("currentIndex").toInt(), 0);
    EXPECT_FALSE(facade->setCurrentEnabledJobByIndex(2, "FrontPage", false));
}

// A job's tile shows the kind of the last profile made and the result of its quality evaluation
// as the job has them, before and after a new start; never a fixed text, and "?" until a
// profile is made.
TEST_F(FacadeJobsTest, TilesShowTheJobsKindAndLastQualityResult) {
    startWithThree();
    // The tiles read the job entries' own elements, as the screens' jobs model queries them.
    const auto tile = [&](const QString& name, const char* element) {
        QDomDocument document;
        EXPECT_TRUE(document.setContent(facade->allJobs.value("xml").toString()));
        const QDomNodeList jobs = document.documentElement().elementsByTagName("job");
        for (int i = 0; i < jobs.size(); ++i) {
            const QDomElement job = jobs.at(i).toElement();
            if (job.firstChildElement("jobName").text() == name)
                return job.firstChildElement(element).text();
        }
        return QStringLiteral("<no tile>");
    };
    // Nothing loaded, nothing made: neither is known yet.
    EXPECT_EQ(tile("Beta", "profileType"), "?");
    EXPECT_EQ(tile("Beta", "qcSet"), "not evaluated yet");

    auto* beta = dynamic_cast<zv_Job*>(facade->getJobList()->getJobAt(1));
    ASSERT_NE(beta, nullptr);
    // The shots loaded would make a DNG camera profile: none is made yet.
    beta->setProfileType(1);
    facade->refreshJobs4UI();
    EXPECT_EQ(tile("Beta", "profileType"), "?");
    facade->recordQualityResult(beta, QStringLiteral("passed, mean ΔE 2000 3.1"));
    EXPECT_EQ(tile("Beta", "profileType"), "DNG");
    EXPECT_EQ(tile("Beta", "qcSet"), "passed, mean ΔE 2000 3.1");
    EXPECT_EQ(tile("Alpha", "qcSet"), "not evaluated yet");

    start();
    EXPECT_EQ(tile("Beta", "profileType"), "DNG");
    EXPECT_EQ(tile("Beta", "qcSet"), "passed, mean ΔE 2000 3.1");
    EXPECT_EQ(tile("Gamma", "profileType"), "?");
}

TEST_F(FacadeJobsTest, SetCurrentJobCases) {
    startWithThree();
    qint64 now = 0;
    facade->setClock([&] { return now; });

    // Unknown name: no current job, index past the end.
    EXPECT_TRUE(facade->setCurrentJob("Nobody", "FrontPage", false));
    EXPECT_EQ(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(facade->currentJob.value("index").toUInt(), 3u);
    EXPECT_EQ(facade->allJobs.value("currentIndex").toInt(), -1);

    EXPECT_TRUE(facade->setCurrentJob("Beta", "FrontPage", false));
    ASSERT_NE(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(facade->currentJob.value("index").toUInt(), 1u);
    EXPECT_EQ(facade->allJobs.value("currentIndex").toInt(), 1);
    facade->refreshCurrentJob4UI();
    EXPECT_TRUE(facade->isCurrentJobRefreshed());
    zv_JobIF* beta = facade->getCurrentJob();
    // Same name without force: nothing changes, the answer is !refreshed.
    EXPECT_FALSE(facade->setCurrentJob("Beta", "dropped", false));
    EXPECT_EQ(facade->getCurrentJob(), beta);
    EXPECT_TRUE(facade->setCurrentJob("Beta", "dropped", true));

    EXPECT_TRUE(facade->setCurrentJob("new job", "new job", false));
    EXPECT_EQ(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(facade->currentJob.value("index").toUInt(), 0u);
    EXPECT_EQ(facade->currentJob.value("targetCount").toInt(), 0);

    // The 2000 ms after saving a new job: the screens' call changes nothing.
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->currentJob.insert("name", QString("Delta"));
    ASSERT_TRUE(facade->saveCurrentJob(false));
    ASSERT_EQ(facade->getCurrentJob()->getDisplayName(), "Delta");
    now += 2000;
    EXPECT_TRUE(facade->setCurrentJob("Beta", "FrontPage", false));
    EXPECT_EQ(facade->getCurrentJob()->getDisplayName(), "Delta");
    now += 1;
    EXPECT_TRUE(facade->setCurrentJob("Beta", "FrontPage", false));
    EXPECT_EQ(facade->getCurrentJob()->getDisplayName(), "Beta");
}

// The command line is acted on 100 ms after the front page makes a job current, once per run:
// neither a second front page nor a direct call goes back to the named job.
TEST_F(FacadeJobsTest, CommandLineIsActedOnOnce) {
    startWithThree();
    facade->setCommandLine({"velmorix", "-chartImage", "/shots/one.NEF", "-jobName", "Beta"});
    facade->setCurrentJob("Alpha", "FrontPage", false);
    ASSERT_EQ(facade->getCurrentJob()->getDisplayName(), "Alpha"); // not yet
    ASSERT_TRUE(waitForEvent([&] { return facade->getCurrentJob()->getDisplayName() == "Beta"; }));
    EXPECT_TRUE(facade->isCurrentJobRefreshed());
    facade->setCurrentJob("Gamma", "FrontPage", false);
    settle(250);
    facade->processCommandLineArgs();
    EXPECT_EQ(facade->getCurrentJob()->getDisplayName(), "Gamma");

    struct Case {
        const char* what;
        QStringList arguments;
        const char* current;  // made current first; null: none
        const char* expected; // null: no current job
        bool notDropped;
    };
    const Case cases[] = {
        {"no image, name alone", {"-jobName", "Beta"}, "Alpha", "Alpha", false},
        {"current job takes it", {"-chartImage", "/shots/one.NEF"}, "Gamma", "Gamma", false},
        {"unknown job", {"-chartImage", "/shots/one.NEF", "-jobName", "Nobody"}, "Alpha", nullptr,
         false},
        {"no job to take it", {"-chartImage", "/shots/one.NEF"}, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        facade->setCommandLine(QStringList{"velmorix"} + c.arguments);
        if (c.current)
            facade->setCurrentJob(c.current, "dropped", false);
        MessageLog log;
        facade->processCommandLineArgs();
        zv_JobIF* current = facade->getCurrentJob();
        EXPECT_EQ(current ? current->getDisplayName() : QString(), QString(c.expected));
        EXPECT_EQ(log.containing("is not dropped").size(), c.notDropped ? 1 : 0);
        // A photograph not taken is not left aside without a word.
        if (c.notDropped) {
            EXPECT_TRUE(alert("Warning").contains("Shot") &&
                        facade->currentJob.value("alertWarningMessage")
                            .toString()
                            .contains("/shots/one.NEF"))
                << alert("Warning").toStdString();
        }
    }
}

// Reloading a job drops its unsaved target changes and makes it current; an unknown name, a
// missing or unreadable file change nothing.
TEST_F(FacadeJobsTest, ReloadJobReadsItsFileAgain) {
    startWithThree();
    addJob("Broken", "cut.xml");
    start();
    facade->setCurrentJob("Beta", "FrontPage", false);
    const auto job = [&](const char* name) {
        for (int i = 0; i < facade->getJobList()->count(); ++i)
            if (facade->getJobList()->getJobAt(i)->getDisplayName() == name)
                return qobject_cast<zv_Job*>(facade->getJobList()->getJobAt(i));
        return static_cast<zv_Job*>(nullptr);
    };
    const auto dropLastTarget = [&](const char* name) {
        zv_targetInfoList& targets = job(name)->targetInfos();
        delete targets.takeLast();
    };
    ASSERT_TRUE(QFile::remove(jobPath("Gamma")));
    struct Case {
        const char* name;
        int targetsBefore;
        int targetsAfter;
        const char* current;
        bool alerts;
    };
    const Case cases[] = {
        {"Alpha", 1, 2, "Alpha", false},
        {"Nobody", -1, -1, "Alpha", false},
        {"Gamma", 1, 1, "Alpha", true}, // its file was removed
        {"Broken", 0, 0, "Alpha", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.targetsBefore >= 0 && job(c.name)->targetInfos().size() > c.targetsBefore)
            dropLastTarget(c.name);
        facade->currentJob.insert("alertWarningTitle", QString());
        MessageLog log;
        facade->reloadJob(c.name);
        if (c.targetsAfter >= 0)
            EXPECT_EQ(job(c.name)->targetInfos().size(), c.targetsAfter);
        else
            EXPECT_EQ(log.containing("Could not find job").size(), 1);
        ASSERT_NE(facade->getCurrentJob(), nullptr);
        EXPECT_EQ(facade->getCurrentJob()->getDisplayName(), c.current);
        EXPECT_EQ(alert("Warning").isEmpty(), !c.alerts);
    }
    EXPECT_FALSE(job("Alpha")->isBroken());
    EXPECT_FALSE(job("Gamma")->isBroken());
}

// The job list reloaded while the current job's shot decodes: that job is deleted only after
// its loader stopped, no job or file is lost, and no late signal reaches a deleted job.
TEST_F(FacadeJobsTest, JobListReloadedWhileAShotDecodes) {
    TempDir shots;
    const std::string shot = shots.file("large.dng");
    ASSERT_TRUE(writeShot(shot, "Testcam", "Testcam T1", 3000, 2000));
    startWithThree();
    qint64 now = 0;
    facade->setClock([&] { return now; });
    const QByteArray alpha = readAll(jobPath("Alpha"));
    struct Case {
        const char* what;
        std::function<void(VelmorixQt&)> reload;
        QStringList jobs;
    };
    const Case cases[] = {
        {"duplicate", [](VelmorixQt& f) { f.duplicateJob("Beta", "Beta twin"); },
         {"Alpha", "Beta", "Beta twin", "Gamma"}},
        {"save as new",
         [](VelmorixQt& f) {
             f.currentJob.insert("name", QString("Alpha new"));
             EXPECT_TRUE(f.saveCurrentJob(false));
         },
         {"Alpha", "Alpha new", "Beta", "Beta twin", "Gamma"}},
        {"delete", [](VelmorixQt& f) { f.deleteJob("Gamma"); },
         {"Alpha", "Alpha new", "Beta", "Beta twin"}},
        {"reload the decoding job", [](VelmorixQt& f) { f.reloadJob("Alpha"); },
         {"Alpha", "Alpha new", "Beta", "Beta twin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        now += 10000; // past the guard after saving a new job
        ASSERT_TRUE(facade->setCurrentJob("Alpha", "dropped", true));
        auto* job = qobject_cast<zv_Job*>(facade->getCurrentJob());
        QSignalSpy loading(job, &zv_JobIF::chartImageLoading);
        QSignalSpy loaded(job, &zv_JobIF::chartImageLoaded);
        job->setChartImagePath(QString::fromStdString(shot));
        ASSERT_EQ(loading.size(), 1);
        ASSERT_TRUE(loaded.isEmpty()) << "the shot decoded before the list was reloaded";
        c.reload(*facade);
        settle(100);
        QStringList names = listedNames();
        names.sort();
        EXPECT_EQ(names, c.jobs);
        for (const QString& name : c.jobs)
            EXPECT_TRUE(QFileInfo::exists(jobPath(name))) << name.toStdString();
        EXPECT_EQ(readAll(jobPath("Alpha")), alpha);
    }
    // The reloaded job kept its loader: the shot lands on it.
    auto* alphaJob = qobject_cast<zv_Job*>(facade->getCurrentJob());
    ASSERT_NE(alphaJob, nullptr);
    ASSERT_TRUE(waitForEvent([&] { return alphaJob->getChartRawImage().width() > 0; }));
    EXPECT_EQ(alphaJob->targetInfos().size(), 2);
}

TEST_F(FacadeJobsTest, SavedFilesPassXmllintAndReadBackEqual) {
    startWithThree();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->refreshCurrentJob4UI();
    EXPECT_FALSE(facade->isJobModified("Alpha"));
    facade->infoParamChanged("CREATOR", "R&D <lab> \"x\"");
    EXPECT_TRUE(facade->isJobModified("Alpha"));
    ASSERT_TRUE(facade->saveCurrentJob(false));
    EXPECT_FALSE(facade->isJobModified("Alpha"));
    EXPECT_TRUE(facade->doesJobExist("Alpha"));
    EXPECT_FALSE(facade->doesJobExist("Nobody"));
    EXPECT_FALSE(facade->isJobModified("Nobody"));

    // Renamed in the screen: a second file, the first kept.
    const QByteArray alpha = readAll(jobPath("Alpha"));
    facade->currentJob.insert("name", QString("Alpha copy"));
    ASSERT_TRUE(facade->saveCurrentJob(true));
    EXPECT_EQ(readAll(jobPath("Alpha")), alpha);
    facade->setClock([] { return 1000000; });
    facade->duplicateJob("Beta", "Beta twin");
    for (const QString name : {"Alpha", "Alpha copy", "Beta twin"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = jobPath(name);
        if (QStandardPaths::findExecutable("xmllint").isEmpty())
            GTEST_SKIP() << "xmllint is not installed";
        EXPECT_TRUE(xmllintAccepts(path));
        zv_Job readBack(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
        readBack.readFromXML(path);
        EXPECT_FALSE(readBack.isBroken());
        EXPECT_EQ(readBack.makeExportXMLString(),
                  facade->getJobList() ? qobject_cast<zv_Job*>(
                                             facade->getJobList()->getJobAt(
                                                 facade->buildDefaultSortList().indexOf(name)))
                                             ->makeExportXMLString()
                                       : QString());
    }
    EXPECT_EQ(facade->getJobList()->count(), 5);
}

// The current job saved under a new name is the same job, renamed: the shots and the profile
// name of the session stay with it (a profile name after the job's name follows it), the job as
// its file keeps it is listed again under the former name, enabled or not as it was; a job whose
// file a confirmed rename replaces leaves the list.
TEST_F(FacadeJobsTest, RenamedJobKeepsItsSessionAndTheFormerStaysListed) {
    startWithThree();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->refreshCurrentJob4UI();
    facade->jobDisabled("Alpha");
    auto* live = qobject_cast<zv_Job*>(facade->getCurrentJob());
    ASSERT_NE(live, nullptr);
    ASSERT_FALSE(live->targetInfos().isEmpty());
    live->targetInfos().first()->shots = QStringList{"session.dng"};
    facade->setProfileName("Cam Alpha", 4);
    facade->infoParamChanged("CREATOR", "Renamer");
    const QByteArray alpha = readAll(jobPath("Alpha"));

    facade->currentJob.insert("name", QString("Alpha renamed"));
    ASSERT_TRUE(facade->saveCurrentJob(false));
    EXPECT_EQ(facade->getCurrentJob(), live);
    EXPECT_EQ(live->getDisplayName(), "Alpha renamed");
    EXPECT_EQ(live->getJobFilePath(), jobPath("Alpha renamed"));
    EXPECT_EQ(live->targetInfos().first()->shots, QStringList{"session.dng"});
    EXPECT_EQ(live->getProfileName(), "Cam Alpha renamed");
    EXPECT_EQ(facade->currentJob.value("profileNamePrefix").toString(), "Cam ");
    EXPECT_EQ(facade->currentJob.value("profileName").toString(), "Alpha renamed");
    EXPECT_TRUE(live->enabled);
    EXPECT_EQ(readAll(jobPath("Alpha")), alpha);
    QStringList names = listedNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"Alpha", "Alpha renamed", "Beta", "Gamma"}));
    const int former = listedNames().indexOf("Alpha");
    ASSERT_GE(former, 0);
    auto* stored = qobject_cast<zv_Job*>(facade->getJobList()->getJobAt(former));
    EXPECT_NE(stored, live);
    EXPECT_FALSE(stored->enabled);
    EXPECT_NE(stored->jobInfo().makeUIXMLString(), live->jobInfo().makeUIXMLString());
    EXPECT_EQ(facade->currentJob.value("index").toInt(), listedNames().indexOf("Alpha renamed"));

    // Onto another job's name, once confirmed: that job's object goes, its file is the renamed
    // job's now.
    facade->currentJob.insert("name", QString("Beta"));
    EXPECT_FALSE(facade->saveCurrentJob(false));
    ASSERT_TRUE(facade->saveCurrentJob(false, true));
    EXPECT_EQ(facade->getCurrentJob(), live);
    EXPECT_EQ(listedNames().count("Beta"), 1);
    EXPECT_EQ(facade->getJobList()->getJobAt(listedNames().indexOf("Beta")), live);
    EXPECT_EQ(facade->getJobList()->count(), 4);
    EXPECT_TRUE(listedNames().contains("Alpha renamed"));
    EXPECT_TRUE(readAll(jobPath("Beta")).contains("Renamer"));
}

struct RefusedNameCase {
    const char* name;
    QString message; // of the warning; a refused name's own message ends with the reason
};

// Names that would leave the folder, hide the file, split a stored list, or take an existing
// job's file are refused with a warning that says what is wrong; nothing on disk changes.
TEST_F(FacadeJobsTest, BadAndTakenNamesAreRefused) {
    const QString blank =
        R"(cannot be the name of a job: a name must not be empty or only blanks.)";
    const QString dot = R"(cannot be the name of a job: a name must not begin with ".".)";
    const QString characters =
        R"(cannot be the name of a job: a name must not contain "/", "\" or "|".)";
    const RefusedNameCase cases[] = {
        {"", R"("" )" + blank},
        {"   ", R"("   " )" + blank},
        {".hidden", R"(".hidden" )" + dot},
        {"..\\up", R"("..\up" )" + dot},
        {"Table/Test", R"("Table/Test" )" + characters},
        {"x\\y", R"("x\y" )" + characters},
        {"x|y", R"("x|y" )" + characters},
        {"Gamma", R"(A job named "Gamma" exists already.)"},
    };
    startWithThree();
    const QByteArray gamma = readAll(jobPath("Gamma"));
    const QStringList before = QDir(zv_Application::getJobsPath()).entryList(QDir::Files);
    for (const RefusedNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        facade->currentJob.insert("alertWarningTitle", QString());
        facade->duplicateJob("Alpha", c.name);
        EXPECT_EQ(alert("Warning"), "Duplicate job");
        EXPECT_EQ(facade->currentJob.value("alertWarningMessage").toString(), c.message);

        facade->currentJob.insert("alertWarningTitle", QString());
        facade->setCurrentJob("Beta", "FrontPage", true);
        facade->currentJob.insert("name", QString(c.name));
        EXPECT_FALSE(facade->saveCurrentJob(false));
        EXPECT_EQ(alert("Warning"), "Saving the job");
        EXPECT_EQ(facade->currentJob.value("alertWarningMessage").toString(), c.message);
    }
    EXPECT_EQ(readAll(jobPath("Gamma")), gamma);
    EXPECT_EQ(QDir(zv_Application::getJobsPath()).entryList(QDir::Files), before);
    EXPECT_EQ(facade->getJobList()->count(), 3);
}

// A new job starts from the defaults, also when NEW follows a save at once: the kind and the
// custom information of the job made before it are not the next one's, in the screens' keys and
// in its file.
TEST_F(FacadeJobsTest, NewJobStartsFromTheDefaults) {
    startWithThree();
    qint64 now = 0;
    facade->setClock([&] { return now; });
    facade->setCurrentJob("New Job", "new job", true);
    facade->refreshCurrentJob4UI();
    facade->currentJob.insert("isC1InsteadOfDCP", true);
    facade->infoParamChanged("CREATOR", "Ann Example");
    facade->infoParamChanged("COPYRIGHT", "Copyright Ann Example");
    facade->currentJob.insert("name", QString("First"));
    ASSERT_TRUE(facade->saveCurrentJob(true));
    EXPECT_TRUE(readAll(jobPath("First")).contains("<InfoCreator>Ann Example<"));

    // NEW at once after the save, within the time the screens' echo of a save is not taken.
    EXPECT_TRUE(facade->setCurrentJob("New Job", "new job", true));
    EXPECT_EQ(facade->getCurrentJob(), nullptr);
    facade->refreshCurrentJob4UI();
    EXPECT_FALSE(facade->currentJob.value("isC1InsteadOfDCP").toBool());
    EXPECT_FALSE(facade->currentJob.value("info").toString().contains("Ann Example"));
    EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "");
    facade->currentJob.insert("name", QString("Second"));
    ASSERT_TRUE(facade->saveCurrentJob(facade->currentJob.value("isC1InsteadOfDCP").toBool()));
    ASSERT_NE(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(facade->getCurrentJob()->getDisplayName(), "Second");
    const QByteArray second = readAll(jobPath("Second"));
    EXPECT_TRUE(second.contains("<Job_IsC1InsteadOfDCP>false<")) << second.toStdString();
    EXPECT_FALSE(second.contains("JobInfo")) << second.toStdString();
}

// A new job given an existing job's name replaces that job only once the user confirmed it:
// its file goes through the store, which keeps the old content as the backup, and one job of
// the name stays, current and listed.
TEST_F(FacadeJobsTest, ConfirmedOverwriteReplacesTheOtherJob) {
    startWithThree();
    facade->jobDisabled("Gamma");
    const QByteArray gamma = readAll(jobPath("Gamma"));
    zv_Job old(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
    old.readFromXML(jobPath("Gamma"));
    ASSERT_FALSE(old.targetInfos().isEmpty());

    facade->setCurrentJob("New Job", "new job", true);
    facade->currentJob.insert("name", QString("Gamma"));
    EXPECT_FALSE(facade->saveCurrentJob(false));
    EXPECT_EQ(readAll(jobPath("Gamma")), gamma);
    EXPECT_FALSE(QFileInfo::exists(JobFileStore::backupPath(jobPath("Gamma"))));

    facade->currentJob.insert("alertWarningTitle", QString());
    ASSERT_TRUE(facade->saveCurrentJob(false, true));
    EXPECT_EQ(readAll(JobFileStore::backupPath(jobPath("Gamma"))), gamma);
    zv_Job replacement(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
    replacement.readFromXML(jobPath("Gamma"));
    EXPECT_FALSE(replacement.isBroken());
    EXPECT_TRUE(replacement.targetInfos().isEmpty());
    EXPECT_EQ(listedNames(), QStringList({"Alpha", "Beta", "Gamma"}));
    auto* current = qobject_cast<zv_Job*>(facade->getCurrentJob());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getDisplayName(), "Gamma");
    EXPECT_TRUE(current->targetInfos().isEmpty());
    EXPECT_TRUE(current->enabled);
    EXPECT_FALSE(zv_Settings::instance()->getDisabledJobsList().contains("Gamma"));
    EXPECT_TRUE(alert("Warning").isEmpty());
}

// A failed write keeps the old file and alerts; a job whose file could not be read is never
// written over it.
TEST_F(FacadeJobsTest, FailedAndBrokenSavesKeepTheFile) {
    startWithThree();
    addJob("Broken", "cut.xml");
    start();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->infoParamChanged("CREATOR", QString(20000, QLatin1Char('x')));
    const QByteArray alpha = readAll(jobPath("Alpha"));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(facade->saveCurrentJob(false));
    }
    EXPECT_EQ(alert("Critical"), "Saving the job");
    EXPECT_TRUE(facade->currentJob.value("alertCriticalMessage").toString().contains("Alpha.xml"));
    EXPECT_EQ(readAll(jobPath("Alpha")), alpha);
    // Saved as new, the failed write leaves no new job behind and the old one current.
    facade->currentJob.insert("name", QString("Alpha new"));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(facade->saveCurrentJob(false));
    }
    EXPECT_FALSE(QFileInfo::exists(jobPath("Alpha new")));
    EXPECT_EQ(facade->getJobList()->count(), 4);
    ASSERT_NE(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(facade->getCurrentJob()->getDisplayName(), "Alpha");

    const QByteArray broken = readAll(jobPath("Broken"));
    facade->setCurrentJob("Broken", "FrontPage", false);
    ASSERT_NE(facade->getCurrentJob(), nullptr);
    ASSERT_TRUE(facade->getCurrentJob()->isBroken());
    facade->currentJob.insert("alertCriticalTitle", QString());
    EXPECT_FALSE(facade->saveCurrentJob(false));
    EXPECT_FALSE(alert("Critical").isEmpty());
    EXPECT_EQ(readAll(jobPath("Broken")), broken);
    facade->duplicateJob("Broken", "Broken copy");
    EXPECT_FALSE(QFileInfo::exists(jobPath("Broken copy")));
}

TEST_F(FacadeJobsTest, DeleteRemovesFileAndJob) {
    startWithThree();
    facade->setCurrentJob("Beta", "FrontPage", false);
    facade->deleteJob("Nobody");
    EXPECT_EQ(facade->getJobList()->count(), 3);
    facade->deleteJob("Beta");
    EXPECT_FALSE(QFileInfo::exists(jobPath("Beta")));
    EXPECT_EQ(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(listedNames(), QStringList({"Alpha", "Gamma"}));
    EXPECT_EQ(zv_Settings::instance()->getAutoJobsList(), "Alpha|Gamma");
}

// The lists show as current only the program's current job: a reload leaves none, though the
// view still names the job that was current, and a copy made current is shown where it stands.
TEST_F(FacadeJobsTest, ListsShowOnlyTheCurrentJobAsCurrent) {
    startWithThree();
    const auto shownAsCurrent = [&] {
        return std::make_pair(facade->allJobs.value("currentIndex").toInt(),
                              facade->allEnabledJobs.value("currentIndex").toInt());
    };
    facade->setCurrentJob("Gamma", "FrontPage", false);
    facade->deleteJob("Alpha");
    EXPECT_EQ(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(facade->currentJob.value("name").toString(), "Gamma");
    EXPECT_EQ(shownAsCurrent(), std::make_pair(-1, -1));
    facade->refreshCurrentJob4UI();
    EXPECT_EQ(shownAsCurrent(), std::make_pair(-1, -1));

    facade->duplicateJob("Gamma", "Gamma twin");
    ASSERT_NE(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(facade->getCurrentJob()->getDisplayName(), "Gamma twin");
    const int twin = listedNames().indexOf("Gamma twin");
    EXPECT_EQ(shownAsCurrent(), std::make_pair(twin, twin));

    // Once the list is read anew, the screens' next choice is taken even just after a save.
    facade->setClock([] { return qint64(0); });
    facade->currentJob.insert("name", QString("Delta"));
    ASSERT_TRUE(facade->saveCurrentJob(false));
    facade->deleteJob("Gamma");
    EXPECT_TRUE(facade->setCurrentJob("Beta", "FrontPage", false));
    ASSERT_NE(facade->getCurrentJob(), nullptr);
    EXPECT_EQ(facade->getCurrentJob()->getDisplayName(), "Beta");
}

// The grid of a shot placed at `corner`, as the grid screen saves it for the job; the job then
// forgets its shots, as it does between sessions.
void saveGridOfShot(zv_Job& job, const QString& shot, QPoint corner) {
    job.setCurrentTargetIndex(0);
    job.setCurrentChartImagePath(shot);
    PatchGrid& grid = *job.getCurrentPatchGrid();
    grid.setImageSize(QSize(600, 400));
    grid.setGridSize(4, 6);
    grid.setCorners(corner, QPoint(550, 30), QPoint(40, 380), QPoint(560, 370));
    ASSERT_TRUE(job.savePatchGrid(0));
    job.clearAllShots();
}

// Where the job's grid of the shot starts: its first corner, (-1, -1) when it has none.
QPoint loadedCorner(zv_Job& job, const QString& shot) {
    job.setCurrentTargetIndex(0);
    job.setCurrentChartImagePath(shot);
    job.getCurrentPatchGrid()->setHandle(0, QPoint(-1, -1));
    const QPoint corner = job.loadPatchGrid(0) ? job.getCurrentPatchGrid()->handle(0) : QPoint(-1, -1);
    job.clearAllShots();
    return corner;
}

// A duplicate is a job of its own: its own ID, copies of its source's grids (so it starts each
// shot where its source is, and neither moves the other's), and no quality result of its source
// on its tile or in its file.
TEST_F(FacadeJobsTest, DuplicateJobHasItsOwnGrids) {
    startWithThree();
    const auto job = [&](const char* name) {
        return qobject_cast<zv_Job*>(facade->getJobList()->getJobAt(listedNames().indexOf(name)));
    };
    const QString shot = QString::fromStdString(home.file("IMG_1.CR2"));
    const QString other = QString::fromStdString(home.file("IMG_2.CR2"));
    ASSERT_NO_FATAL_FAILURE(saveGridOfShot(*job("Alpha"), shot, QPoint(20, 20)));
    ASSERT_NO_FATAL_FAILURE(saveGridOfShot(*job("Alpha"), other, QPoint(25, 25)));
    job("Alpha")->setProfileType(1);
    facade->recordQualityResult(job("Alpha"), QStringLiteral("QC passed, mean ΔE 2000 1.4"));
    const QString alphaID = job("Alpha")->getJobID();

    facade->duplicateJob("Alpha", "Alpha Copy");
    ASSERT_NE(job("Alpha Copy"), nullptr);
    const QString copyID = job("Alpha Copy")->getJobID();
    EXPECT_NE(copyID, alphaID);
    EXPECT_EQ(job("Alpha")->getJobID(), alphaID);
    EXPECT_EQ(loadedCorner(*job("Alpha Copy"), shot), QPoint(20, 20));
    EXPECT_EQ(loadedCorner(*job("Alpha Copy"), other), QPoint(25, 25));

    // Each moves its own grid only.
    ASSERT_NO_FATAL_FAILURE(saveGridOfShot(*job("Alpha Copy"), shot, QPoint(40, 40)));
    EXPECT_EQ(loadedCorner(*job("Alpha"), shot), QPoint(20, 20));
    ASSERT_NO_FATAL_FAILURE(saveGridOfShot(*job("Alpha"), other, QPoint(30, 30)));
    EXPECT_EQ(loadedCorner(*job("Alpha Copy"), other), QPoint(25, 25));
    EXPECT_EQ(loadedCorner(*job("Alpha Copy"), shot), QPoint(40, 40));

    // Not profiled yet: its tile and its file say so; its source keeps its own result.
    const QString tiles = facade->makeJobsUIXMLString(false);
    EXPECT_EQ(tiles.count("QC passed"), 1) << tiles.toStdString();
    EXPECT_EQ(job("Alpha Copy")->getQualityResult(), QString());
    EXPECT_FALSE(readAll(jobPath("Alpha Copy")).contains("QC passed"));
    EXPECT_TRUE(readAll(jobPath("Alpha")).contains("QC passed"));
    EXPECT_EQ(job("Alpha")->getQualityResult(), "QC passed, mean ΔE 2000 1.4");

    // Read again in a new session, each is still its own.
    start();
    EXPECT_EQ(job("Alpha Copy")->getJobID(), copyID);
    EXPECT_EQ(loadedCorner(*job("Alpha Copy"), shot), QPoint(40, 40));
    EXPECT_EQ(loadedCorner(*job("Alpha"), shot), QPoint(20, 20));
}

// A listed job saved under a new name leaves the job under its former name whole: the new name
// gets copies of the grids and Capture One TIFF links, the former keeps its own on disk and finds
// them when listed again from its file, in this session and the next, and neither changes the
// other's. A save that fails leaves both as they were.
TEST_F(FacadeJobsTest, SavedUnderNewNameKeepsTheOldJobWhole) {
    startWithThree();
    const auto job = [&](const char* name) {
        return qobject_cast<zv_Job*>(facade->getJobList()->getJobAt(listedNames().indexOf(name)));
    };
    const QString shot = QString::fromStdString(home.file("IMG_1.CR2"));
    ASSERT_NO_FATAL_FAILURE(saveGridOfShot(*job("Alpha"), shot, QPoint(20, 20)));
    const QString alphaID = job("Alpha")->getJobID();
    const auto kept = [&](const QString& id, const char* extension) {
        return readAll(zv_Job::shotFile(shot, id, QLatin1String(extension)));
    };
    {
        QFile link(zv_Job::shotFile(shot, alphaID, QStringLiteral("c1tif")));
        ASSERT_TRUE(link.open(QIODevice::WriteOnly));
        link.write((shot + QStringLiteral("\n/photos/alpha.tif\n")).toUtf8());
    }
    const QByteArray grid = kept(alphaID, "rst");
    const QByteArray link = kept(alphaID, "c1tif");
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->refreshCurrentJob4UI();
    auto* live = qobject_cast<zv_Job*>(facade->getCurrentJob());
    ASSERT_NE(live, nullptr);
    live->targetInfos().first()->shots = QStringList{shot};
    facade->setProfileName("Cam Alpha", 4);
    facade->currentJob.insert("name", QString("Alpha renamed"));

    facade->infoParamChanged("CREATOR", QString(20000, QLatin1Char('x')));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(facade->saveCurrentJob(false));
    }
    EXPECT_EQ(facade->getCurrentJob(), live);
    EXPECT_EQ(live->getDisplayName(), "Alpha");
    EXPECT_EQ(live->getJobID(), alphaID);
    EXPECT_EQ(live->getProfileName(), "Cam Alpha");
    EXPECT_FALSE(QFileInfo::exists(jobPath("Alpha renamed")));
    EXPECT_EQ(kept(alphaID, "rst"), grid);
    EXPECT_EQ(kept(alphaID, "c1tif"), link);
    for (const char* extension : {"rst", "c1tif"})
        EXPECT_FALSE(QFileInfo::exists(
            zv_Job::shotFile(shot, QStringLiteral("Alpha renamed"), QLatin1String(extension))))
            << extension;

    facade->infoParamChanged("CREATOR", "Renamer");
    ASSERT_TRUE(facade->saveCurrentJob(false));
    ASSERT_EQ(live->getDisplayName(), "Alpha renamed");
    EXPECT_EQ(kept(alphaID, "rst"), grid);
    EXPECT_EQ(kept(alphaID, "c1tif"), link);
    EXPECT_EQ(kept(live->getJobID(), "rst"), grid);
    EXPECT_EQ(kept(live->getJobID(), "c1tif"), link);
    ASSERT_NE(job("Alpha"), nullptr);
    EXPECT_EQ(job("Alpha")->getJobID(), alphaID);
    EXPECT_EQ(loadedCorner(*job("Alpha"), shot), QPoint(20, 20));
    EXPECT_EQ(loadedCorner(*job("Alpha renamed"), shot), QPoint(20, 20));
    ASSERT_NO_FATAL_FAILURE(saveGridOfShot(*job("Alpha renamed"), shot, QPoint(40, 40)));
    EXPECT_EQ(loadedCorner(*job("Alpha"), shot), QPoint(20, 20));

    // Read again in a new session, each is still whole.
    start();
    EXPECT_EQ(loadedCorner(*job("Alpha"), shot), QPoint(20, 20));
    EXPECT_EQ(kept(job("Alpha")->getJobID(), "c1tif"), link);
    EXPECT_EQ(loadedCorner(*job("Alpha renamed"), shot), QPoint(40, 40));
    EXPECT_EQ(kept(job("Alpha renamed")->getJobID(), "c1tif"), link);
}

} // namespace
