#include "FacadeFixture.h"

#include "JobImageSupport.h"
#include "kRYN_CameraProfiles.h"
#include "kRYN_ColorFactories.h"
#include "zv_Job.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <lcms2.h>

#include <functional>
#include <set>

namespace {

// Profiles installed for one test where the program looks for them, removed afterwards (the
// data folder is the test program's, shared by every test).
class InstalledProfiles {
public:
    ~InstalledProfiles() {
        for (const QString& path : paths_)
            QFile::remove(path);
    }
    // An input profile with the given description.
    bool addInputProfile(const QString& fileName, const char* description) {
        const QString path = kRYN_getColorDirectory() + fileName;
        const bool saved = writeInputProfile(path, description);
        paths_ << path;
        return saved;
    }
    // A file the camera-profile list takes by its name.
    bool addCameraProfile(const QString& fileName) {
        const QString folder = kRYN_getCameraProfileFolder();
        QDir().mkpath(folder);
        QFile file(folder + fileName);
        paths_ << file.fileName();
        return file.open(QIODevice::WriteOnly) && file.write("dcp") == 3;
    }

private:
    QStringList paths_;
};

std::set<QString> listed(const VelmorixQt& facade) {
    const QString text = facade.allProfiles.value("list").toString();
    const QStringList names = text.split('|', Qt::SkipEmptyParts);
    return {names.begin(), names.end()};
}

class FacadeProfilesTest : public FacadeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(profiles.addInputProfile("testcam.icc", "TestcamT1 studio.icc"));
        ASSERT_TRUE(profiles.addInputProfile("other.icc", "Other camera"));
        // The job's own profile names hold the camera's name with its blanks.
        ASSERT_TRUE(profiles.addInputProfile("own.icc", "Testcam T1 Studio & Co"));
        ASSERT_TRUE(profiles.addCameraProfile("Testcam T1 Studio.dcp"));
        ASSERT_TRUE(profiles.addCameraProfile("Double.dcp.dcp"));
        const std::string dng = shots.file("shot.dng");
        ASSERT_TRUE(writeShot(dng, "Testcam", "Testcam T1", 600, 400));
        rawShot = QString::fromStdString(dng);
        const std::string tif = shots.file("shot.tif");
        ASSERT_TRUE(writeTiff(tif, TiffLayout{}));
        tiffShot = QString::fromStdString(tif);
        dcpData = QString::fromStdString(shots.file("dcp data.txt"));
        QFile text(dcpData);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("CGATS.17\nDESCRIPTOR \"DCP Profile data\"\nNUMBER_OF_FIELDS 4\n"
                   "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
                   "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 0.5 0.5 0.5\nEND_DATA\n");
        text.close();
        addJob("Alpha");
        start();
    }
    zv_Job* alpha() const { return qobject_cast<zv_Job*>(facade->getCurrentJob()); }
    // Makes Alpha current with that shot decoded (or refused) and the Capture One choice.
    void shootAlpha(const QString& shot, bool c1) {
        facade->setCurrentJob("Alpha", "dropped", true);
        zv_Job* job = alpha();
        ASSERT_NE(job, nullptr);
        job->setC1InsteadOfDCP(c1);
        if (shot.isEmpty())
            return;
        QSignalSpy loaded(job, &zv_JobIF::chartImageLoaded);
        job->setChartImagePath(shot);
        ASSERT_TRUE(waitForEvent([&] { return !loaded.isEmpty(); }));
    }

    TempDir shots;
    InstalledProfiles profiles;
    QString rawShot, tiffShot, dcpData;
};

// Which profiles are offered for comparison, by what the job makes of its shots; the names lose
// ".icc" and ".dcp".
TEST_F(FacadeProfilesTest, ProfileListFollowsTheJobsShots) {
    struct Case {
        const char* what;
        QString shot;
        bool c1;
        std::set<QString> expected;
        bool exact;
    };
    const std::set<QString> input = {"TestcamT1 studio", "Other camera"};
    const std::set<QString> camera = {"Testcam T1 Studio", "Double"};
    const Case cases[] = {
        // No decoded shot counts as having a transfer function: input profiles, all of them.
        {"no shot", QString(), false, input, false},
        {"raw shot made into a DCP", rawShot, false, camera, true},
        // Capture One profiles of the camera: the camera's name begins the name, whatever the
        // blanks in either.
        {"raw shot for Capture One", rawShot, true, {"TestcamT1 studio", "Testcam T1 Studio & Co"},
         true},
        {"TIFF without transfer function", tiffShot, false, input, false},
        // DCP chart data makes a camera profile even when nothing decodes.
        {"DCP chart data", dcpData, true, camera, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shootAlpha(c.shot, c.c1);
        facade->refreshProfiles4UI();
        const std::set<QString> names = listed(*facade);
        if (c.exact) {
            EXPECT_EQ(names, c.expected);
        } else {
            for (const QString& name : c.expected)
                EXPECT_EQ(names.count(name), 1u) << name.toStdString();
            EXPECT_EQ(names.count("Testcam T1 Studio"), 0u);
        }
        const QString compare = facade->currentJob.value("compareProfileName").toString();
        EXPECT_EQ(names.count(compare), 1u) << "compare profile " << compare.toStdString();
    }

    // No current job: the list stays, and so does a compare profile still in it.
    shootAlpha(rawShot, false);
    facade->refreshProfiles4UI();
    facade->doesProfileExist("Double");
    facade->setCurrentJob("Nobody", "FrontPage", false);
    ASSERT_EQ(facade->getCurrentJob(), nullptr);
    facade->refreshProfiles4UI();
    EXPECT_EQ(listed(*facade), camera);
    EXPECT_EQ(facade->currentJob.value("compareProfileName").toString(), "Double");
    EXPECT_EQ(facade->profiles().size(), 2u);
}

// The profile just made is the one compared with once it is listed, even when another listed
// profile was chosen before; a choice made afterwards stays.
TEST_F(FacadeProfilesTest, CompareChoiceIsTheProfileJustMade) {
    shootAlpha(rawShot, false);
    facade->refreshProfiles4UI();
    facade->selectedProfileCompareChanged("Double");
    const QString made = kRYN_getCameraProfileFolder() + "Testcam T1 Studio.dcp";
    facade->setLastProfile(made);
    facade->refreshProfiles4UI();
    EXPECT_EQ(facade->currentJob.value("compareProfileName").toString(), "Testcam T1 Studio");
    EXPECT_EQ(QFileInfo(facade->compareProfilePath()), QFileInfo(made));
    facade->selectedProfileCompareChanged("Double");
    facade->refreshProfiles4UI();
    EXPECT_EQ(facade->currentJob.value("compareProfileName").toString(), "Double");

    // For Capture One too, the blanks of the camera's name in it.
    shootAlpha(rawShot, true);
    const QString own = kRYN_getColorDirectory() + "own.icc";
    facade->setLastProfile(own);
    facade->refreshProfiles4UI();
    EXPECT_EQ(facade->currentJob.value("compareProfileName").toString(), "Testcam T1 Studio & Co");
    EXPECT_EQ(QFileInfo(facade->compareProfilePath()), QFileInfo(own));
}

// The job's profile exists in the folder and with the extension of what the job makes.
TEST_F(FacadeProfilesTest, ProfileExistsInTheFolderOfItsKind) {
    QFile icc(kRYN_getProfileFolder(2) + "Made here.icc");
    ASSERT_TRUE(icc.open(QIODevice::WriteOnly));
    icc.close();
    struct Case {
        const char* what;
        QString shot;
        bool c1;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"DCP present", rawShot, false, "Testcam T1 Studio", true},
        {"DCP job, only an ICC of that name", rawShot, false, "Made here", false},
        {"ICC present", rawShot, true, "Made here", true},
        {"ICC job, only a DCP of that name", rawShot, true, "Testcam T1 Studio", false},
        {"DCP chart data", dcpData, true, "Testcam T1 Studio", true},
        {"empty name", rawShot, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shootAlpha(c.shot, c.c1);
        EXPECT_EQ(facade->doesProfileExist(c.name), c.expected);
        EXPECT_EQ(facade->currentJob.value("compareProfileName").toString(), c.name);
    }
    facade->setCurrentJob("Nobody", "FrontPage", false);
    EXPECT_FALSE(facade->doesProfileExist("Made here"));
    EXPECT_EQ(facade->currentJob.value("compareProfileName").toString(), "Made here");
    icc.remove();
}

} // namespace
