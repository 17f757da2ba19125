#include "FacadeFixture.h"

#include "zv_Job.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

class FacadeSetsTest : public FacadeTest {
protected:
    static QString setPath(const QString& name) {
        return zv_Application::getSetsPath() + QLatin1Char('/') + name + QLatin1String(".xml");
    }
    static void writeSet(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(zv_Application::getSetsPath());
        QFile file(setPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QString cameraType(zv_JobIF* job) {
        return static_cast<const zv_jobExpertSettings&>(*job->getExpertSettings())
            .getValue("ExpertProfileTypeCamera");
    }
};

// A set saved from a job: no declaration, the job's parameter block, "</Set>" and an empty line;
// it passes xmllint, is listed, and applied to an empty job gives it the same parameters.
TEST_F(FacadeSetsTest, SavedSetReadsBackIntoAnotherJob) {
    addJob("Alpha");
    start();
    EXPECT_EQ(facade->allSets.value("list").toString(), ""); // no sets folder
    facade->setCurrentJob("Alpha", "FrontPage", false);
    zv_JobIF* alpha = facade->getCurrentJob();
    ASSERT_EQ(cameraType(alpha), "Repro+");
    facade->saveSet("Studio (*)");
    const QByteArray text = readAll(setPath("Studio"));
    EXPECT_EQ(text,
              "<Set>\n" +
                  static_cast<const zv_jobExpertSettings&>(*alpha->getExpertSettings())
                      .makeExportXMLString()
                      .toUtf8() +
                  "</Set>\n\n");
    EXPECT_FALSE(text.contains("<?xml"));
    EXPECT_FALSE(text.contains("JobInfo"));
    EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "Studio");
    EXPECT_EQ(facade->allSets.value("list").toString(), "Studio");
    EXPECT_TRUE(facade->doesSetExist("Studio (*)"));
    if (QStandardPaths::findExecutable("xmllint").isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    EXPECT_TRUE(xmllintAccepts(setPath("Studio")));

    facade->setCurrentJob("new job", "new job", false);
    facade->refreshCurrentJob4UI();
    const QString before = facade->currentJob.value("expert").toString();
    facade->applySet("Studio");
    EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "Studio");
    EXPECT_NE(facade->currentJob.value("expert").toString(), before);
    EXPECT_TRUE(facade->currentJob.value("expert").toString().contains("Repro+"));
    // Saved again from the empty job, the set is the same text.
    facade->saveSet("Copy");
    EXPECT_EQ(readAll(setPath("Copy")), text);
    facade->deleteSet("Copy");

    facade->deleteSet("Studio");
    EXPECT_FALSE(QFileInfo::exists(setPath("Studio")));
    EXPECT_EQ(facade->allSets.value("list").toString(), "");
}

// A set holds the parameters, never the job's custom information; deleting the set a job uses
// leaves the job without a set name, deleting another keeps it.
TEST_F(FacadeSetsTest, SetsLeaveTheInformationAndForgetDeletedNames) {
    addJob("Alpha");
    start();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->infoParamChanged("CREATOR", "Ann Example");
    facade->saveSet("Studio");
    facade->saveSet("Other");
    const QByteArray text = readAll(setPath("Studio"));
    EXPECT_FALSE(text.contains("JobInfo")) << text.toStdString();
    EXPECT_FALSE(text.contains("Ann Example")) << text.toStdString();
    EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "Other");

    facade->deleteSet("Studio");
    EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "Other");
    facade->deleteSet("Other");
    EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "");
    EXPECT_EQ(qobject_cast<zv_Job*>(facade->getCurrentJob())->expertSetName(), "");
    EXPECT_EQ(facade->allSets.value("list").toString(), "");

    // The set shown marked as modified (a parameter changed since) is deleted by its plain name.
    facade->saveSet("Loft");
    facade->expertParamChanged("exposureOffset", "1", false);
    facade->currentJob.insert("expertSetName", "Loft (*)");
    facade->deleteSet("Loft (*)");
    EXPECT_FALSE(QFileInfo::exists(setPath("Loft")));
    EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "");
    EXPECT_EQ(facade->allSets.value("list").toString(), "");
}

// A save that fails over an older file of the name leaves that file and the job's set name as
// they were: the job records a set only when the set holds its parameters.
TEST_F(FacadeSetsTest, SetNameKeptOnlyWhenSaved) {
    addJob("Alpha");
    start();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->saveSet("Loft");
    const QByteArray older = "<Set>\n</Set>\n";
    writeSet("Studio", older);
    // A folder where the save keeps the present file's backup: no write permission, which root
    // would pass, but a rename that fails for anyone.
    ASSERT_TRUE(QDir().mkpath(setPath("Studio") + ".bak"));
    for (const char* name : {"Studio", "Studio (*)"}) {
        SCOPED_TRACE(name);
        facade->currentJob.insert("alertCriticalTitle", QString());
        facade->saveSet(name);
        EXPECT_EQ(alert("Critical"), "Save set");
        EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "Loft");
        EXPECT_EQ(qobject_cast<zv_Job*>(facade->getCurrentJob())->expertSetName(), "Loft");
        EXPECT_EQ(readAll(setPath("Studio")), older);
    }

    ASSERT_TRUE(QDir(setPath("Studio") + ".bak").removeRecursively());
    facade->currentJob.insert("alertCriticalTitle", QString());
    facade->saveSet("Studio");
    EXPECT_EQ(alert("Critical"), "");
    EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "Studio");
    EXPECT_EQ(readAll(setPath("Studio")), readAll(setPath("Loft")));
}

struct SetFileCase {
    const char* name;
    QByteArray bytes;
    bool parametersApplied;
    bool nameApplied;
};

TEST_F(FacadeSetsTest, SetFilesAreAppliedOnlyWhenSound) {
    const QByteArray block = "<ExpertSettings>\n<ExpertProfileTypeCamera>Repro+"
                             "</ExpertProfileTypeCamera>\n</ExpertSettings>\n";
    const SetFileCase cases[] = {
        {"v1.2", "<Set>\n" + block + "</Set>\n", true, true},
        {"rooted job", "<Job>\n" + block + "</Job>\n", false, false},
        {"two blocks", "<Set>\n" + block + block + "</Set>\n", false, true},
        {"empty", "", false, false},
        {"binary", QByteArray("\x00\xff\x10<Set>", 8), false, false},
        {"not xml", "this is no XML", false, false},
    };
    start();
    for (const SetFileCase& c : cases)
        writeSet(c.name, c.bytes);
    EXPECT_EQ(facade->makeSetsListString(), "binary|empty|not xml|rooted job|two blocks|v1.2");
    for (const SetFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        facade.reset();
        start();
        facade->refreshCurrentJob4UI();
        zv_Job fresh(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
        const QString defaults = static_cast<const zv_jobExpertSettings&>(*fresh.getExpertSettings())
                                     .getValue("ExpertProfileTypeCamera");
        ASSERT_NE(defaults, "Repro+");
        facade->currentJob.insert("expertSetName", QString("before"));
        facade->applySet(c.name);
        const QString expert = facade->currentJob.value("expert").toString();
        EXPECT_EQ(expert.contains("Repro+"), c.parametersApplied);
        EXPECT_EQ(facade->currentJob.value("expertSetName").toString(),
                  c.nameApplied ? QString(c.name) : QString("before"));
    }
}

TEST_F(FacadeSetsTest, BadSetNamesAreRefused) {
    start();
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"", "empty or only blanks"}, {" ", "empty or only blanks"},
                 {".x", "begin with \".\""},   {"a/b", R"(contain "/", "\" or "|")"},
                 {"a\\b", "contain"},          {"a|b", "contain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        facade->currentJob.insert("alertWarningTitle", QString());
        facade->saveSet(c.name);
        EXPECT_EQ(alert("Warning"), "Save set");
        const QString message = facade->currentJob.value("alertWarningMessage").toString();
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("\"%1\" cannot be the name of a set: ").arg(c.name)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.why)) << message.toStdString();
    }
    EXPECT_EQ(facade->makeSetsListString(), "");
    EXPECT_TRUE(QDir(zv_Application::getDataPath()).entryList({"*.xml"}, QDir::Files).isEmpty());
}

// A name typed for a new set names nothing to delete: the question "Are you sure ?" is not
// asked, the warning says so, and the stored sets stay; the same name marked as modified alike.
TEST_F(FacadeSetsTest, DeletingASetNeverStoredSaysSo) {
    addJob("Alpha");
    start();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->saveSet("Studio");
    for (const char* name : {"Loft", "Loft (*)"}) {
        SCOPED_TRACE(name);
        facade->currentJob.insert("alertWarningTitle", QString());
        EXPECT_TRUE(facade->isSetDeletionRefused(name));
        EXPECT_EQ(alert("Warning"), "Delete set");
        EXPECT_EQ(facade->currentJob.value("alertWarningMessage").toString(),
                  "There is no stored set named \"Loft\".");
        facade->currentJob.insert("alertWarningTitle", QString());
        facade->deleteSet(name);
        EXPECT_EQ(alert("Warning"), "Delete set");
        EXPECT_EQ(facade->makeSetsListString(), "Studio");
        EXPECT_EQ(facade->currentJob.value("expertSetName").toString(), "Studio");
    }
    facade->currentJob.insert("alertWarningTitle", QString());
    EXPECT_FALSE(facade->isSetDeletionRefused("Studio"));
    EXPECT_EQ(alert("Warning"), "");
}

} // namespace
