#include "FacadeFixture.h"

#include "zv_JobListIF.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

using FacadeViewTest = FacadeTest;

// How many receivers the job's image progress has, as Qt lists them (the facade is the only one).
int progressConnections(QObject* job) {
    MessageLog log;
    job->dumpObjectInfo();
    int count = 0;
    bool inSignal = false;
    for (const QString& line : log.messages()) {
        if (line.contains("signal:") || line.contains("SIGNALS IN"))
            inSignal = line.contains("chartImageProgress(double)");
        else if (inSignal)
            ++count;
    }
    return count;
}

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
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(*facade);
        EXPECT_EQ(facade->currentJob.value(c.key).toString(), c.expected.toString());
    }
    EXPECT_EQ(facade->getCurrentJob()->getProfileName(), "Velmorix1234");
    EXPECT_EQ(facade->targetMultiplicity("no such chart"), 0);
}

// A drag reported twice keeps its first start and its last end.
TEST_F(FacadeViewTest, MovedJobPrepareKeepsFirstFromAndLastTo) {
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        addJob(name);
    start();
    facade->setSortingJobsAuto(false);
    facade->movedJobPrepare("Alpha", 0, 1);
    facade->movedJobPrepare("Alpha", 1, 2);
    facade->movedJobNow();
    EXPECT_EQ(facade->fixedJobsList(), QStringList({"Beta", "Gamma", "Alpha"}));
    facade->movedJobReset();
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
    const QString info = facade->currentJob.value("info").toString();
    bool reentered = false;
    QObject::connect(facade.get(), &VelmorixQt::currentJobIndexChanged, [&] {
        if (reentered)
            return;
        reentered = true;
        facade->infoParamChanged("CREATOR", "second");
        facade->applySet("any");
    });
    MessageLog log;
    EXPECT_TRUE(facade->saveCurrentJob(false)); // publishes the index under the lock
    EXPECT_TRUE(reentered);
    EXPECT_EQ(facade->currentJob.value("info").toString(), info);
    EXPECT_EQ(log.containing("nothing done").size(), 2);
}

} // namespace

namespace {

// Records what the desktop services are asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// The manual in the user's language, else the English one; the folder of the profile made last.
TEST_F(FacadeViewTest, ManualAndProfileFolderOpenThroughTheDesktop) {
    start();
    OpenedUrls opened;
    facade->showProfileInFinder("ignored");
    EXPECT_TRUE(opened.urls.isEmpty()); // no profile made yet
    facade->setLastProfile(home.file("profiles/made.icc").c_str());
    facade->showProfileInFinder("ignored");
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toLocalFile(), QString(home.file("profiles").c_str()));

    const QString manuals = zv_Application::getManualsPath();
    const bool hadManuals = QFileInfo::exists(manuals);
    ASSERT_FALSE(hadManuals) << "the manuals folder beside the test program is the test's own";
    facade->openPDFManual(); // no folder: nothing
    EXPECT_EQ(opened.urls.size(), 1);
    QDir().mkpath(manuals);
    QFile english(manuals + "/EN - Tolvenaris Velmorix.pdf");
    ASSERT_TRUE(english.open(QIODevice::WriteOnly));
    english.close();
    zv_Settings::instance()->setLanguage("de");
    facade->openPDFManual();
    QDir(manuals).removeRecursively();
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[1].toLocalFile(), english.fileName());
}

} // namespace

#include "FacadeViewTest.moc"
