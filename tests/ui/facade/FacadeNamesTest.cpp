#include "FacadeFixture.h"

#include "NameRefusal.h"
#include "kRYN_ColorCurve.h"
#include "zv_Job.h"
#include "zv_JobListIF.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <functional>

namespace {

// Every file and folder below `root` with its size, time of change and content digest.
QMap<QString, QString> snapshot(const QString& root) {
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString state = info.isDir() ? QStringLiteral("folder") : QString::number(info.size());
        state += QLatin1Char(' ') + QString::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                state += QLatin1Char(' ') +
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        entries.insert(path.mid(root.size()), state);
    }
    return entries;
}

// Names that would leave their folder, hide their file, or could not be written whole, with
// the words of the reason each is refused for.
struct BadName {
    QString name;
    const char* why;
};

const BadName kBadNames[] = {
    {"../../victim", "must not begin with \".\""},
    {"../../Jobs/Alpha", "must not begin with \".\""},
    {"..\\..\\victim", "must not begin with \".\""},
    {"..", "must not begin with \".\""},
    {".hidden", "must not begin with \".\""},
    {"Sets/../../victim", R"(must not contain "/", "\" or "|")"},
    {"a\\b", R"(must not contain "/", "\" or "|")"},
    {"a|b", R"(must not contain "/", "\" or "|")"},
    {"", "must not be empty or only blanks"},
    {"   ", "must not be empty or only blanks"},
    {QString(300, QLatin1Char('n')), "must not be longer than 200 letters"},
    {QString(150, QChar(0x00E9)), "must not be longer than 200 letters"}, // 300 bytes
    {"line\nbreak", "must not contain control characters"},
    {"tab\tname", "must not contain control characters"},
};

// One call of the screens that takes a name. With `title`, the refusal is a warning of that
// title naming the `noun`; without, the call looks the name up and answers nothing.
struct NameCall {
    const char* what;
    std::function<void(const QString&)> call;
    const char* title;
    const char* noun;
};

class FacadeNamesTest : public FacadeTest {
protected:
    void SetUp() override {
        addJob("Alpha");
        addJob("Beta");
        start();
        // Files a name that left its folder would reach: beside and above the data folder.
        const QString data = zv_Application::getDataPath();
        for (const QString& folder :
             {zv_Application::getPublicDocumentsPath(), zv_Application::getCompanyJobsPath(), data,
              zv_Application::getTemplatesPath(), zv_Application::getSetsPath(),
              zv_Application::getFilmCurvesPath()}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile victim(folder + QStringLiteral("/victim.xml"));
            ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
            victim.write("<Set>\n</Set>\n");
        }
    }
    zv_Job* beta() const { return qobject_cast<zv_Job*>(facade->getJobList()->getJobAt(1)); }
    void clearAlerts() {
        for (const char* kind : {"Warning", "Critical", "Information"})
            facade->currentJob.insert(QStringLiteral("alert%1Title").arg(kind), QString());
    }
};

// Every call of the screens that takes a name which becomes a file (jobs, their duplicates and
// renames, sets, film curves, profiles) refuses the names that would leave its folder or could
// not be written whole, with the reason; the calls that look a name up find nothing. Nothing
// in the home folder changes, the files planted where such a name would lead included.
TEST_F(FacadeNamesTest, NamesThatWouldLeaveTheirFolderAreRefused) {
    kRYN_ColorCurve curve;
    curve.setCurveType("n");
    curve.setPoint(0.0, 0.0, 0);
    curve.setPoint(1.0, 1.0, 0);
    const NameCall calls[] = {
        {"save the current job as new (also RENAME on SAVE JOB)",
         [&](const QString& name) {
             facade->setCurrentJob("Beta", "FrontPage", true);
             facade->currentJob.insert("name", name);
             EXPECT_FALSE(facade->saveCurrentJob(false));
         },
         "Saving the job", "job"},
        {"save the current job over another (OVERWRITE)",
         [&](const QString& name) {
             facade->setCurrentJob("Beta", "FrontPage", true);
             facade->currentJob.insert("name", name);
             EXPECT_FALSE(facade->saveCurrentJob(false, true));
         },
         "Saving the job", "job"},
        {"duplicate a job", [&](const QString& name) { facade->duplicateJob("Alpha", name); },
         "Duplicate job", "job"},
        {"save a set", [&](const QString& name) { facade->saveSet(name); }, "Save set", "set"},
        {"save a modified set",
         [&](const QString& name) { facade->saveSet(name + QStringLiteral(" (*)")); }, "Save set",
         "set"},
        {"duplicate a set", [&](const QString& name) { facade->duplicateSet("victim", name); },
         "Save set", "set"},
        {"apply a set", [&](const QString& name) { facade->applySet(name); }, "Apply set", "set"},
        {"delete a set", [&](const QString& name) { facade->deleteSet(name); }, "Delete set",
         "set"},
        {"ask before deleting a set",
         [&](const QString& name) { EXPECT_TRUE(facade->isSetDeletionRefused(name)); },
         "Delete set", "set"},
        {"ask for a set", [&](const QString& name) { EXPECT_FALSE(facade->doesSetExist(name)); },
         nullptr, nullptr},
        {"ask for, reload, delete, enable and disable a job",
         [&](const QString& name) {
             EXPECT_FALSE(facade->doesJobExist(name));
             EXPECT_FALSE(facade->isJobModified(name));
             facade->reloadJob(name);
             facade->deleteJob(name);
             facade->jobEnabled(name);
             facade->jobDisabled(name);
             EXPECT_EQ(facade->getJobList()->count(), 2);
         },
         nullptr, nullptr},
        {"select, unselect and re-reference a target",
         [&](const QString& name) {
             facade->targetSelected(name);
             facade->targetUnselected(name);
             facade->changeTargetReferenceFile(
                 name,
                 QUrl::fromLocalFile(zv_Application::getDataPath() + "/victim.xml").toString());
             EXPECT_EQ(facade->getTargetTint(name, 0), "transparent");
         },
         nullptr, nullptr},
        {"name and make a profile",
         [&](const QString& name) {
             facade->setCurrentJob("Beta", "FrontPage", true);
             facade->setProfileName(name, 0);
             EXPECT_FALSE(facade->doesProfileExist(name));
             QString file;
             EXPECT_EQ(beta()->createProfile(file, true, 2, csContext::D50, QString(), nullptr,
                                             false, nullptr, nullptr, 1.0, 0.0, 0),
                       6);
         },
         nullptr, nullptr},
        {"store and look up a film curve",
         [&](const QString& name) {
             EXPECT_FALSE(beta()->saveFilmCurve(curve, name));
             EXPECT_FALSE(beta()->hasFilmCurve(name));
         },
         nullptr, nullptr},
    };
    const QString home = QString::fromStdString(this->home.path().string());
    const QMap<QString, QString> before = snapshot(home);
    ASSERT_TRUE(before.contains(zv_Application::getDataPath().mid(home.size()) +
                                QStringLiteral("/victim.xml")));
    for (const NameCall& c : calls) {
        SCOPED_TRACE(c.what);
        for (const BadName& bad : kBadNames) {
            SCOPED_TRACE(bad.name.toStdString());
            clearAlerts();
            c.call(bad.name);
            if (!c.title) {
                EXPECT_EQ(alert("Warning"), "");
                EXPECT_EQ(alert("Critical"), "");
                continue;
            }
            EXPECT_EQ(alert("Warning"), c.title);
            const QString message = facade->currentJob.value("alertWarningMessage").toString();
            EXPECT_TRUE(message.startsWith(
                QStringLiteral("\"%1\" cannot be the name of a %2: ").arg(bad.name, c.noun)))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(bad.why))) << message.toStdString();
        }
    }
    const QMap<QString, QString> after = snapshot(home);
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key(), "<gone>").toStdString(), it.value().toStdString())
            << it.key().toStdString();
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_TRUE(before.contains(it.key())) << "new: " << it.key().toStdString();
}

// The longest name taken fits its file's name, with the endings and temporary names added.
TEST_F(FacadeNamesTest, TheLongestNameIsWrittenWhole) {
    const QString longest(kMaxNameBytes, QLatin1Char('n'));
    EXPECT_EQ(nameRefusal(longest), "");
    EXPECT_NE(nameRefusal(longest + QLatin1Char('n')), "");
    facade->saveSet(longest);
    EXPECT_EQ(alert("Warning"), "");
    EXPECT_EQ(alert("Critical"), "");
    EXPECT_TRUE(facade->doesSetExist(longest));
    facade->saveSet(longest); // over the first: its backup gets the longest ending
    EXPECT_EQ(alert("Critical"), "");
    facade->deleteSet(longest);
    EXPECT_FALSE(facade->doesSetExist(longest));

    facade->setCurrentJob("Beta", "FrontPage", true);
    facade->currentJob.insert("name", longest);
    EXPECT_TRUE(facade->saveCurrentJob(false));
    EXPECT_TRUE(QFileInfo::exists(jobPath(longest)));
}

} // namespace
