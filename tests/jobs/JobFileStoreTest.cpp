/*
 * Makes saves go wrong midway and checks that the disk still holds whole content. The first three
 * tests let a child process do the saving, so that a kill or a size limit does not hit the test
 * program; StoreFolder gives the child its texts and judges the folder afterwards. The last two
 * call JobFileStore directly, for the backup and for a job read from a damaged file. TemplatesHome
 * comes first in each test, so a child inherits its environment.
 */
#include "JobFixtures.h"
#include "zv_JobList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {

// Two job texts of several megabytes that differ throughout, and a folder holding the job file
// with A in it.
class StoreFolder {
public:
    StoreFolder() {
        a_ = bigJob("A", 'a');
        b_ = bigJob("B", 'b');
        writeText(textA(), a_);
        writeText(textB(), b_);
        QDir().mkpath(jobs());
        writeText(jobFile(), a_);
    }
    QString jobs() const { return path("jobs"); }
    QString jobFile() const { return jobs() + "/Studio.xml"; }
    QString textA() const { return path("A.txt"); }
    QString textB() const { return path("B.txt"); }
    const QByteArray& a() const { return a_; }
    const QByteArray& b() const { return b_; }

    // Runs the child with the job file and the two texts, then the given arguments.
    std::unique_ptr<QProcess> start(const QStringList& arguments) const {
        // Only errors go straight to the test's own output; standard output stays readable here,
        // which the stage test needs. QProcess kills a child still running when it is destroyed,
        // so a test that gives up early leaves none behind.
        auto child = std::make_unique<QProcess>();
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(VELMOR_JOB_STORE_CHILD, QStringList{jobFile(), textA(), textB()} + arguments);
        EXPECT_TRUE(child->waitForStarted(10000));
        return child;
    }

    // Whatever happened to the saving process, the job file and its backup hold A or B whole,
    // nothing else looks like a job file, and the list reads one job.
    void expectWhole() const {
        const QByteArray job = readBytes(jobFile());
        // Compared inside EXPECT_TRUE so that a failure prints a size and not megabytes of text. A
        // cut file or a mix of both texts equals neither A nor B.
        EXPECT_TRUE(job == a_ || job == b_) << "job file of " << job.size() << " bytes";
        const QString backup = JobFileStore::backupPath(jobFile());
        if (QFile::exists(backup)) {
            const QByteArray kept = readBytes(backup);
            EXPECT_TRUE(kept == a_ || kept == b_) << "backup of " << kept.size() << " bytes";
        }
        // Folders and special files count too. The pattern must match the whole name, so
        // Studio.xml.bak or a leftover with another ending does not show up here.
        EXPECT_EQ(QDir(jobs()).entryList({"*.xml"}, QDir::AllEntries | QDir::System),
                  QStringList({"Studio.xml"}));
        const std::unique_ptr<zv_JobListIF> list(
            zv_JobListIF::create(jobs(), QString(), QString()));
        ASSERT_EQ(list->count(), 1);
        EXPECT_FALSE(list->getJobAt(0)->isBroken());
    }

private:
    QString path(const QString& name) const {
        return QString::fromStdString(dir_.path().string()) + "/" + name;
    }
    static QByteArray bigJob(const char* id, char fill) {
        // The filler alone is 3 << 20 = 3145728 bytes: time enough for a kill to land inside a
        // write, and three times what the limit test allows.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Job>\n\t<Job_HumanReadable>Studio"
               "</Job_HumanReadable>\n\t<Job_ID>" +
               QByteArray(id) + "</Job_ID>\n\t<!-- " + QByteArray(3 << 20, fill) + " -->\n</Job>\n";
    }

    TempDir dir_;
    QByteArray a_;
    QByteArray b_;
};

TEST(JobFileStore, AKillDuringSavesLeavesTheOldOrTheNewFileWhole) {
    TemplatesHome home;
    StoreFolder folder;
    // The job file is not reset between rounds: each starts from the A or B that the last kill
    // left.
    for (int delay : {0, 30, 100, 300, 600}) {
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        const auto child = folder.start({"loop"});
        QThread::msleep(static_cast<unsigned long>(delay));
        child->kill();
        ASSERT_TRUE(child->waitForFinished(10000));
        folder.expectWhole();
    }
}

TEST(JobFileStore, AKillAtEachStageLeavesTheOldFile) {
    TemplatesHome home;
    StoreFolder folder;
    for (const char* stage : {"temporary", "backup", "rename"}) {
        SCOPED_TRACE(stage);
        writeText(folder.jobFile(), folder.b());
        const auto child = folder.start({"stop", stage});
        // The child prints the stage's name once it gets there, and the kill waits for that, so no
        // delay has to be guessed. Even at "rename" the file must still be B.
        ASSERT_TRUE(child->waitForReadyRead(30000));
        EXPECT_EQ(child->readAllStandardOutput().trimmed(), QByteArray(stage));
        child->kill();
        ASSERT_TRUE(child->waitForFinished(10000));
        EXPECT_EQ(readBytes(folder.jobFile()), folder.b());
        folder.expectWhole();
    }
}

TEST(JobFileStore, FailedWritesReportFalseAndKeepTheOldFile) {
    TemplatesHome home;
    StoreFolder folder;
    writeText(folder.jobFile(), folder.b());
    const auto child = folder.start({"limit", QString::number(1 << 20)});
    ASSERT_TRUE(child->waitForFinished(30000));
    EXPECT_EQ(child->exitCode(), 0) << "the store claimed a write beyond the size limit";
    EXPECT_EQ(readBytes(folder.jobFile()), folder.b());
    folder.expectWhole();

    // A folder that is a regular file: refused whoever runs the test.
    const QString throughFile = folder.jobFile() + "/inner.xml";
    QString error;
    EXPECT_FALSE(JobFileStore::save(throughFile, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(folder.jobFile()), folder.b());
}

TEST(JobFileStore, KeepsThePreviousContentAsBackup) {
    TemplatesHome home;
    TempDir dir;
    const QString path = QString::fromStdString(dir.file("Set.xml"));
    ASSERT_TRUE(JobFileStore::save(path, "first"));
    EXPECT_FALSE(QFile::exists(JobFileStore::backupPath(path)));
    ASSERT_TRUE(JobFileStore::save(path, "second"));
    // One earlier version is kept: after the second save the backup holds "first", and this third
    // save replaces that with "second".
    ASSERT_TRUE(JobFileStore::save(path, "third"));
    EXPECT_EQ(readBytes(path), "third");
    EXPECT_EQ(readBytes(JobFileStore::backupPath(path)), "second");
    EXPECT_EQ(QDir(QString::fromStdString(dir.path().string())).entryList(QDir::Files),
              QStringList({"Set.xml", "Set.xml.bak"}));
}

TEST(JobFileStore, ABrokenJobsOwnFileIsNeverWrittenOver) {
    TemplatesHome home;
    TempDir dir;
    const QString own = QString::fromStdString(dir.file("cut.xml"));
    ASSERT_TRUE(QFile::copy(jobFixture("cut.xml"), own));
    const QByteArray before = readBytes(own);
    const auto job = readJob(own);
    ASSERT_TRUE(job->isBroken());
    EXPECT_FALSE(JobFileStore::saveJob(*job, own));
    // The same file spelled differently: comparing the two paths as plain text would let this save
    // through.
    EXPECT_FALSE(JobFileStore::saveJob(*job, QString::fromStdString(dir.path().string()) +
                                                 "/./cut.xml"));
    EXPECT_EQ(readBytes(own), before);
    EXPECT_FALSE(QFile::exists(JobFileStore::backupPath(own)));

    const QString other = QString::fromStdString(dir.file("cut copy.xml"));
    EXPECT_TRUE(JobFileStore::saveJob(*job, other));
    // Without xmllint, the skip inside the helper returns from the helper alone. The steps below
    // still run, though the test is then marked as skipped.
    expectXmllintAccepts(QString::fromUtf8(readBytes(other)), false);

    // Once its file reads whole again, the job may write it.
    ASSERT_TRUE(QFile::remove(own));
    ASSERT_TRUE(QFile::copy(jobFixture("one-jobinfo.xml"), own));
    job->readFromXML(own);
    EXPECT_FALSE(job->isBroken());
    EXPECT_TRUE(JobFileStore::saveJob(*job, own));
}

} // namespace
