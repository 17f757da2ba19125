/*
 * Loads a raw shot and its TIFF into a real job, then checks that the patch grid item takes
 * geometry and report statistics from that job. Loading is asynchronous, so the fixture waits for
 * each signal before going on.
 */
#include "JobImageSupport.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "zv_ImagePatchGridWidget.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// A real job with a decoded raw shot and the Capture One TIFF of it, loaded as the screens load
// them; the items read both from the job itself.
class JobImagesInItemsTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running on a half-loaded job.
    void SetUp() override {
        const std::string shot = files.file("shot.dng");
        ASSERT_TRUE(writeShot(shot, "Testcam", "Testcam T1", 600, 400));
        const std::string tiff = files.file("shot.tif");
        ASSERT_TRUE(writeCaptureOneTiff(tiff, "Testcam", "Testcam T1", 1200, 800, true));
        job = targetJob(QStringLiteral("ColorChecker 24"));
        // The spy must exist before loading starts, or the signal could be missed.
        QSignalSpy loaded(job.get(), &zv_JobIF::chartImageLoaded);
        job->setChartImagePath(QString::fromStdString(shot));
        ASSERT_TRUE(waitForEvent([&] { return !loaded.isEmpty(); }));
        ASSERT_TRUE(loaded.first().at(0).toBool());
        QSignalSpy tiffLoaded(job.get(), &zv_JobIF::chartC1TifLoaded);
        job->setC1TifPathAndLoad(QString::fromStdString(tiff));
        ASSERT_TRUE(waitForEvent([&] { return !tiffLoaded.isEmpty(); }));
        ASSERT_EQ(tiffLoaded.first().at(0).toInt(), 0);
        item.setHostItem(&host);
    }

    // Members are destroyed in reverse order: the item goes before the host and job it refers to,
    // and the folder goes last.
    TempDir files;
    std::unique_ptr<zv_Job> job;
    TestHost host;
    zv_ImagePatchGridWidget item;
};

TEST_F(JobImagesInItemsTest, PhotographAndTiffOfTheJobMapOntoEachOther) {
    const RawImage& photo = job->getChartRawImage();
    const RawImage& tiff = job->getLoadedC1TifRawImage();
    ASSERT_GT(photo.width(), 0);
    ASSERT_EQ(tiff.width(), 1200);
    // The photograph as the chart image item hands it over once the job has loaded it.
    item.setPixmap(&job->getChartPixmap(), &photo);
    EXPECT_TRUE(item.rotationTransform(true).isIdentity()) << "no job bound yet";
    item.setJob(job.get());
    // The TIFF's far corner must land on the photograph's, whatever size the shot was decoded to.
    const QPointF corner = item.rotationTransform(true).map(QPointF(1200, 800));
    EXPECT_NEAR(corner.x(), photo.width(), 1e-6);
    EXPECT_NEAR(corner.y(), photo.height(), 1e-6);
}

TEST_F(JobImagesInItemsTest, StatisticsNameTheJobsCameraAndExposure) {
    item.setJob(job.get());
    item.updateStatistics();
    const zv_ReportStatistics& statistics = item.reportStatistics();
    EXPECT_EQ(statistics.cameraName, job->getProfileBaseName());
    // Without this, two empty names would pass as equal.
    EXPECT_FALSE(statistics.cameraName.isEmpty());
    ASSERT_EQ(statistics.imageInfos.size(), 1);
    EXPECT_EQ(statistics.imageInfos[0].isoSpeed, 200);
    ASSERT_EQ(statistics.targetFileNames, QStringList{QStringLiteral("shot.dng")});
}

} // namespace
