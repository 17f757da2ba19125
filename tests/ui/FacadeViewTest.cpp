/*
 * Drives the facade's slots as the user interface would and checks what they leave in its
 * currentJob map, in the fixed job order and in the job's signal connections. The tests share a
 * sequence: add jobs, start the facade, choose the current job, then call slots. Connections are
 * counted from Qt's own object dump, and refused calls from the message log.
 */
#include "FacadeFixture.h"

#include "zv_JobListIF.h"

namespace {

using FacadeViewTest = FacadeTest;

// How many receivers the job's image progress has, as Qt lists them (the facade is the only one).
int progressConnections(QObject* job) {
    // Must exist before the dump, whose lines it collects.
    MessageLog log;
    job->dumpObjectInfo();
    int count = 0;
    bool inSignal = false;
    // Receivers are listed below the heading of their signal, so lines count from the progress
    // signal's heading up to the next signal or the list of incoming connections.
    for (const QString& line : log.messages()) {
        if (line.contains("signal:") || line.contains("SIGNALS IN"))
            inSignal = line.contains("chartImageProgress(double)");
        else if (inSignal)
            ++count;
    }
    return count;
}

// One slot call and the value it must leave under `key`, compared as text, so the number 99 and
// the string "99" are equal.
struct KeyCase {
    const char* what;
    std::function<void(VelmorixQt&)> act;
    const char* key;
    QVariant expected;
};

TEST_F(FacadeViewTest, SlotsWriteTheirKeys) {
    addJob("Alpha");
    start();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    // Progress is cut to whole per cent, not rounded: 0.999 gives 99 and 0.257 gives 25. The name
    // is split after 7 characters, "Velmori" and "x1234".
    const KeyCase cases[] = {
        {"profile name prefix", [](VelmorixQt& f) { f.setProfileName("Velmorix1234", 7); },
         "profileNamePrefix", "Velmori"},
        {"profile name rest", [](VelmorixQt& f) { f.setProfileName("Velmorix1234", 7); },
         "profileName", "x1234"},
        {"progress cut", [](VelmorixQt& f) { f.catchImageProgress(0.999); }, "imageProgress", 99},
        {"loading done", [](VelmorixQt& f) { f.catchImageLoading(false); }, "imageProgress", 100},
        {"loading on keeps", [](VelmorixQt& f) { f.catchImageProgress(0.5); f.catchImageLoading(true); },
         "imageProgress", 50},
        {"C1 progress", [](VelmorixQt& f) { f.catchC1TifProgress(0.257); }, "C1TifProgress", 25},
        {"warning cleared by refresh",
         [](VelmorixQt& f) { f.alertWarning("W", "m"); f.refreshCurrentJob4UI(); },
         "alertWarningTitle", ""},
        {"message stays", [](VelmorixQt& f) { f.alertWarning("W", "m"); f.refreshCurrentJob4UI(); },
         "alertWarningMessage", "m"},
        {"tag", [](VelmorixQt& f) { f.setProfileNameTag("C1"); }, "profileNameTag", "C1"},
        {"expert edit empties the set name",
         [](VelmorixQt& f) { f.refreshCurrentJob4UI(); f.expertParamChanged("nothing", "x", false); },
         "expertSetName", ""},
        {"refresh counts targets", [](VelmorixQt& f) { f.refreshCurrentJob4UI(); }, "targetCount", 2},
    };
    // All cases act on one facade, so what a case leaves behind is still there for those after it.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(*facade);
        EXPECT_EQ(facade->currentJob.value(c.key).toString(), c.expected.toString());
    }
    // The split concerns the map alone; the job keeps the whole name.
    EXPECT_EQ(facade->getCurrentJob()->getProfileName(), "Velmorix1234");
    EXPECT_EQ(facade->targetMultiplicity("no such chart"), 0);
}

// A drag reported twice keeps its first start and its last end.
TEST_F(FacadeViewTest, MovedJobPrepareKeepsFirstFromAndLastTo) {
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        addJob(name);
    start();
    facade->setSortingJobsAuto(false);
    // The two reports together mean 0 to 2. Going by the second alone, 1 to 2, would give Alpha,
    // Gamma, Beta.
    facade->movedJobPrepare("Alpha", 0, 1);
    facade->movedJobPrepare("Alpha", 1, 2);
    facade->movedJobNow();
    EXPECT_EQ(facade->fixedJobsList(), QStringList({"Beta", "Gamma", "Alpha"}));
    facade->movedJobReset();
    // Nothing is pending after the reset. Moving 0 to 2 once more would give Gamma, Alpha, Beta.
    facade->movedJobNow();
    EXPECT_EQ(facade->fixedJobsList(), QStringList({"Beta", "Gamma", "Alpha"}));
}

// Refreshing twice leaves one connection; another job takes the connection over.
TEST_F(FacadeViewTest, RefreshesConnectTheProgressOnce) {
    addJob("Alpha");
    addJob("Beta");
    start();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->refreshCurrentJob4UI();
    facade->refreshCurrentJob4UI();
    // Kept so that the old job's connections can still be counted once Beta is current.
    zv_JobIF* alpha = facade->getCurrentJob();
    EXPECT_EQ(progressConnections(alpha), 1);
    emit alpha->chartImageProgress(0.42);
    EXPECT_EQ(facade->currentJob.value("imageProgress").toInt(), 42);

    facade->setCurrentJob("Beta", "FrontPage", false);
    facade->refreshCurrentJob4UI();
    EXPECT_EQ(progressConnections(alpha), 0);
    EXPECT_EQ(progressConnections(facade->getCurrentJob()), 1);
}

// A slot that a QML handler re-enters while the job is being changed does nothing instead of
// waiting on itself.
TEST_F(FacadeViewTest, ReenteredSlotChangesNothing) {
    addJob("Alpha");
    start();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->refreshCurrentJob4UI();
    facade->infoParamChanged("CREATOR", "first");
    // Taken after the first edit, so a second one getting through would show as a difference.
    const QString info = facade->currentJob.value("info").toString();
    bool reentered = false;
    QObject::connect(facade.get(), &VelmorixQt::currentJobIndexChanged, [&] {
        if (reentered)
            return;
        // Set before the calls, so that a repeated signal cannot start them again.
        reentered = true;
        facade->infoParamChanged("CREATOR", "second");
        facade->applySet("any");
    });
    MessageLog log;
    EXPECT_TRUE(facade->saveCurrentJob(false)); // publishes the index under the lock
    EXPECT_TRUE(reentered);
    EXPECT_EQ(facade->currentJob.value("info").toString(), info);
    // One message from each of the two refused slots.
    EXPECT_EQ(log.containing("nothing done").size(), 2);
}

} // namespace
