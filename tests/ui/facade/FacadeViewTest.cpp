#include "FacadeFixture.h"

#include "zv_Job.h"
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

// Each alert leaves its kind, title and message in the screens' log category, so a refusal or
// an abort can be found afterwards; the information of a good road is a debug line, written only
// when asked for.
TEST_F(FacadeViewTest, AlertsLeaveTheirLineInTheLog) {
    start();
    struct Case {
        std::function<void(VelmorixQt&)> alert;
        QtMsgType level;
        const char* line;
    };
    const Case cases[] = {
        {[](VelmorixQt& f) { f.alertCritical("Profile creation", "It was aborted"); },
         QtCriticalMsg, "CRITICAL: Profile creation : It was aborted"},
        {[](VelmorixQt& f) { f.alertWarning("Reference file", "Refused"); }, QtWarningMsg,
         "WARNING: Reference file : Refused"},
        {[](VelmorixQt& f) { f.alertInformation("SUCCESS!", "Done"); }, QtDebugMsg,
         "INFORMATION: SUCCESS! : Done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MessageLog log;
        c.alert(*facade);
        const QList<MessageLog::Entry> entries = log.entries();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.at(0).text, c.line);
        EXPECT_EQ(entries.at(0).type, c.level);
        EXPECT_EQ(entries.at(0).category, "velmor.ui");
    }
    MessageLog asConfigured(MessageLog::Levels::AsConfigured);
    facade->alertInformation("SUCCESS!", "Done");
    EXPECT_TRUE(asConfigured.entries().isEmpty()) << asConfigured.text().toStdString();
}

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
        {"a load starts from nothing",
         [](VelmorixQt& f) { f.catchImageProgress(0.5); f.catchImageLoading(true); },
         "imageProgress", 0},
        {"loading shown", [](VelmorixQt& f) { f.catchImageLoading(true); }, "imageLoading", true},
        {"loading ended", [](VelmorixQt& f) { f.catchImageLoading(false); }, "imageLoading", false},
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

// Records what the desktop services are asked to open for one scheme.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    explicit OpenedUrls(const QString& scheme = "file") : scheme_(scheme) {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;
private:
    QString scheme_;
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

// The film-curve help opens the manual's section on Capture One that ships with the program (in
// the user's language, else in English), the whole manual where the section is missing, and
// nothing, and never a web address, without a manual.
TEST_F(FacadeViewTest, FilmCurveHelpOpensTheManualsCaptureOneSection) {
    start();
    OpenedUrls opened;
    OpenedUrls web("https");
    const QString manuals = zv_Application::getManualsPath();
    ASSERT_FALSE(QFileInfo::exists(manuals))
        << "the manuals folder beside the test program is the test's own";
    facade->helpFilmCurveExtraction();
    EXPECT_TRUE(opened.urls.isEmpty());
    QDir().mkpath(manuals);
    const auto place = [&](const char* name) {
        QFile file(manuals + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    };
    const QString whole = place("EN - Tolvenaris Velmorix.pdf");
    facade->helpFilmCurveExtraction();
    const QString section = place("EN - Tolvenaris Velmorix - Capture One.pdf");
    zv_Settings::instance()->setLanguage("de");
    facade->helpFilmCurveExtraction();
    const QString german = place("DE - Tolvenaris Velmorix - Capture One.pdf");
    facade->helpFilmCurveExtraction();
    QDir(manuals).removeRecursively();
    ASSERT_EQ(opened.urls.size(), 3);
    EXPECT_EQ(opened.urls[0].toLocalFile(), whole);
    EXPECT_EQ(opened.urls[1].toLocalFile(), section);
    EXPECT_EQ(opened.urls[2].toLocalFile(), german);
    EXPECT_TRUE(web.urls.isEmpty());
}

// Custom illuminants: every readable file of the folder by its name without the last suffix; a
// name that would split the list is left out.
TEST_F(FacadeViewTest, CustomIlluminantsAreTheFilesOfTheFolder) {
    start();
    EXPECT_EQ(facade->getCustomIlluminants(), ""); // no folder
    const QDir folder(zv_Application::getIlluminantsPath());
    ASSERT_TRUE(folder.mkpath("Sub"));
    EXPECT_EQ(facade->getCustomIlluminants(), ""); // a folder is no illuminant
    for (const char* name : {"Tungsten 3200.csv", "LED v1.2.txt", "plain", "a|b.csv", ".hidden"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    }
    MessageLog log;
    QStringList names = facade->getCustomIlluminants().split('|');
    names.sort();
    EXPECT_EQ(names, QStringList({"LED v1.2", "Tungsten 3200", "plain"}));
    EXPECT_EQ(log.containing("a|b.csv").size(), 1);
}

// Two lights need spectral references on every target; the job judged is the one the screens
// work on, whatever name is passed.
TEST_F(FacadeViewTest, TwoLightsWithoutSpectralReferences) {
    addJob("Alpha");
    start();
    struct Case {
        const char* what;
        std::function<void(VelmorixQt&)> act;
        bool expected;
    };
    const auto spectral = [](VelmorixQt& f) {
        for (zv_targetInfo* target : qobject_cast<zv_Job*>(f.getCurrentJob())->targetInfos())
            target->referenceData = "NUMBER_OF_FIELDS\t41\n";
    };
    const auto light = [](const char* text) {
        return [text](VelmorixQt& f) { f.expertParamChanged("cameraIlluminant", text, false); };
    };
    const Case cases[] = {
        {"fallback job, As Shot", [](VelmorixQt&) {}, false},
        {"fallback job, two lights, no targets", light("D65 + Std. Illuminant A"), false},
        {"Alpha, Daylight", [](VelmorixQt& f) { f.setCurrentJob("Alpha", "dropped", false); }, false},
        {"Alpha, two lights, measured references", light("D65 + Std. Illuminant A"), true},
        {"Alpha, two lights, spectral references", spectral, false},
        {"Alpha, As Shot", light("As Shot"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(*facade);
        EXPECT_EQ(facade->isJobD65StdAWithoutSpectral("Nobody"), c.expected);
    }
}

// A threshold edited in the preferences reaches the quality-control limits; the receiver is a
// slot without arguments, as the dialog's signals are.
TEST_F(FacadeViewTest, ThresholdChangesReachThePatchInfoLimits) {
    start();
    struct Limit {
        const char* key;
        double initial;
        std::function<void(double)> set;
        double edited;
    };
    zv_Settings* settings = zv_Settings::instance();
    const Limit limits[] = {
        {"limLG", 2.5, [&](double v) { settings->setNeutralLightThreshold(v); }, 1.5},
        {"limCG", 2.5, [&](double v) { settings->setNeutralChromaThreshold(v); }, 2.0},
        {"limEG", 3.5, [&](double v) { settings->setNeutralDeltaEThreshold(v); }, 3.0},
        {"limE1", 5.0, [&](double v) { settings->setColorDeltaEThresholdLower(v); }, 4.0},
        {"limE2", 10.0, [&](double v) { settings->setColorDeltaEThresholdUpper(v); }, 8.5},
    };
    for (const Limit& limit : limits) {
        EXPECT_EQ(facade->qaPatchInfo.value(limit.key).type(), QVariant::Double) << limit.key;
        EXPECT_DOUBLE_EQ(facade->qaPatchInfo.value(limit.key).toDouble(), limit.initial) << limit.key;
        limit.set(limit.edited);
    }
    EXPECT_DOUBLE_EQ(facade->qaPatchInfo.value("limE2").toDouble(), 10.0); // not before the signal
    ASSERT_TRUE(QMetaObject::invokeMethod(facade.get(), "catchDeltaEThresholdsChanged"));
    for (const Limit& limit : limits)
        EXPECT_DOUBLE_EQ(facade->qaPatchInfo.value(limit.key).toDouble(), limit.edited) << limit.key;
}

} // namespace

#include "FacadeViewTest.moc"
