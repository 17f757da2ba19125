#include "DataFolders.h"
#include "MessageLog.h"
#include "PrivateHome.h"
#include "zv_Application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// The application over a private home, and a shipped templates folder of the test's own.
class DataFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        application_ = std::make_unique<zv_Application>(argc_, argv_);
        shipped_ = QString::fromStdString(shippedDir_.path().string());
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void write(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file of the shipped folder.
    QString shipped(const char* name) const { return shipped_ + '/' + name; }
    static QString installed(const char* name) {
        return zv_Application::getTemplatesPath() + '/' + name;
    }

    PrivateHome home_;
    MessageLog log_;
    int argc_ = 1;
    char program_[9] = "velmorix";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<zv_Application> application_;
    TempDir shippedDir_;
    QString shipped_;
};

// A fresh home gets every folder the program reads or writes; a second start changes nothing.
TEST_F(DataFoldersTest, FreshHomeGetsEveryFolder) {
    ASSERT_FALSE(QFileInfo::exists(zv_Application::getDataPath()));
    EXPECT_TRUE(DataFolders::make().isEmpty());
    const QString templates = zv_Application::getTemplatesPath();
    for (const QString& folder : {zv_Application::getDataPath(), zv_Application::getJobsPath(),
                                  templates, templates + "/Targets", templates + "/References",
                                  templates + "/Film Curves", templates + "/Illuminants",
                                  templates + "/Sets"})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_EQ(DataFolders::required().size(), 8);
    EXPECT_TRUE(DataFolders::make().isEmpty());
}

// A file where "Templates" belongs: the templates folder and every folder in it are reported,
// the jobs folder is made all the same.
TEST_F(DataFoldersTest, FileInTheWayIsReported) {
    write(zv_Application::getTemplatesPath(), "not a folder");
    const QStringList unmade = DataFolders::make();
    EXPECT_EQ(unmade, DataFolders::required().mid(2));
    EXPECT_TRUE(QFileInfo(zv_Application::getJobsPath()).isDir());
    EXPECT_EQ(read(zv_Application::getTemplatesPath()), "not a folder");
    EXPECT_EQ(MessageLog::containing("cannot make the folder").size(), unmade.size());
}

// Shipped templates land where the user has no file of their name; the user's own files, changed
// or not, stay as they are; the copies are the user's to change.
TEST_F(DataFoldersTest, ShippedTemplatesNeverReplaceTheUsers) {
    ASSERT_TRUE(DataFolders::make().isEmpty());
    write(shipped("Targets/Chart.xml"), "shipped chart");
    write(shipped("Targets/Chart.png"), "shipped picture");
    write(shipped("References/Chart_new.txt"), "shipped reference");
    write(shipped("References/Notes/SOURCES.txt"), "shipped notes");
    ASSERT_TRUE(QFile::setPermissions(shipped("Targets/Chart.png"), QFile::ReadOwner));
    write(installed("Targets/Chart.xml"), "the user's chart");
    ASSERT_TRUE(QFile::link(installed("Targets/gone.png"), installed("Targets/Chart.png")));

    EXPECT_TRUE(DataFolders::installTemplates(shipped_).isEmpty());
    EXPECT_EQ(read(installed("Targets/Chart.xml")), "the user's chart");
    EXPECT_TRUE(QFileInfo(installed("Targets/Chart.png")).isSymLink());
    EXPECT_EQ(read(installed("References/Chart_new.txt")), "shipped reference");
    EXPECT_EQ(read(installed("References/Notes/SOURCES.txt")), "shipped notes");

    // The user changes the installed reference: the next start keeps the change.
    write(installed("References/Chart_new.txt"), "the user's values");
    QFile::remove(installed("Targets/Chart.png"));
    EXPECT_TRUE(DataFolders::installTemplates(shipped_).isEmpty());
    EXPECT_EQ(read(installed("References/Chart_new.txt")), "the user's values");
    EXPECT_EQ(read(installed("Targets/Chart.png")), "shipped picture");
    EXPECT_TRUE(QFileInfo(installed("Targets/Chart.png")).isWritable());
    EXPECT_TRUE(QDir(zv_Application::getTargetsPath()).entryList({"qt_temp*"}, QDir::Files).isEmpty());
}

// Nothing shipped installs nothing; a file that cannot be copied is reported, the others land.
TEST_F(DataFoldersTest, UninstallableFileIsReported) {
    ASSERT_TRUE(DataFolders::make().isEmpty());
    EXPECT_TRUE(DataFolders::installTemplates(shipped("none")).isEmpty());
    write(shipped("Targets/Chart.xml"), "shipped chart");
    write(shipped("Blocked/Chart.txt"), "shipped reference");
    write(installed("Blocked"), "a file where a folder is shipped");
    EXPECT_EQ(DataFolders::installTemplates(shipped_), QStringList{installed("Blocked/Chart.txt")});
    EXPECT_EQ(read(installed("Targets/Chart.xml")), "shipped chart");
}

} // namespace
