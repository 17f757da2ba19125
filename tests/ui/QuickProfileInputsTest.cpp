/*
 * Drives the white factor, third value maximum, measurement and profile input steps of a patch
 * grid item on a 24-patch chart whose patch values are set by hand. The fixture wires one item to
 * a job, which hands it the chart, the grid and a 60 x 40 photo. The tests then change patches or
 * the job's pointers, call one step, and read the result back from the item, the chart or the
 * job's records. Item and chart keep state between calls, so table cases and loops restore it
 * before each run.
 */
#include "TestJob.h"
#include "UiTestSupport.h"
#include "zv_ImagePatchGridWidget.h"

#include "data/Config.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The preparation steps and refusals of the quick profile on hand-set patch values.
class QuickProfileInputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetConfig()->init(QDir::tempPath().toStdString(), QDir::tempPath().toStdString(),
                          "Velmorix tests");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a chart
        // that did not load.
        ASSERT_TRUE(chartData.loadColorChecker());
        photo16.reset(RawImage::create(60, 40, 3, 16, "", "", "", 0, 0));
        photo8.reset(RawImage::create(60, 40, 3, 8, "", "", "", 0, 0));
        grid.setImageSize(QSize(60, 40));
        grid.setGridSize(4, 6);
        // The corners span the whole photo, so each of the 6 x 4 cells covers 10 x 10 pixels and
        // every patch has pixels until a test moves the grid.
        grid.setCorners(QPoint(0, 0), QPoint(60, 0), QPoint(0, 40), QPoint(60, 40));
        job.target = &chartData.target;
        job.grid = &grid;
        job.photo = photo16.get();
        // The item reaches chart, grid and photo through the job, so a test can swap them later by
        // assigning the job's pointers.
        item.setJob(&job);
    }

    PatchIF* patch(int column, int row) {
        return chartData.target.patch(unsigned(column), unsigned(row));
    }

    void setPatch(int column, int row, const char* control, int type, int primary,
                  double r, double g, double b) {
        // Only the three measured values are written here; what setValue3 stored in the patch is
        // left alone.
        PatchIF* p = patch(column, row);
        p->setControl(QString::fromLatin1(control));
        p->setType(type);
        p->setPrimary(primary);
        p->setValueCount(3);
        p->setValue(0, r);
        p->setValue(1, g);
        p->setValue(2, b);
    }

    // Brings all 24 patches to the same dark, non-neutral state, so that a neutral patch exists
    // only where a test places one.
    void resetPatches() {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 6; ++column)
                setPatch(column, row, "N", 0, 0, 1000, 1000, 1000);
    }

    // Members are destroyed in reverse order: the item goes before the job it points to, and the
    // job before the grid, photos and chart it borrows.
    LoadedChart chartData;
    std::unique_ptr<RawImage> photo16;
    std::unique_ptr<RawImage> photo8;
    PatchGrid grid;
    TestJob job;
    zv_ImagePatchGridWidget item;
};

TEST_F(QuickProfileInputsTest, WhiteFactorTable) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool eightBit;
        bool cleared;
        double white[3];  // the values the factors come from
    } cases[] = {
        {"\"GBW\" patches: their mean",
         [this] {
             // Red is (30000 + 34000) / 2 = 32000. The brighter "GB" and "LC" patches below must
             // not enter the mean.
             setPatch(0, 3, "GBW", 2, 8, 30000, 40000, 20000);
             setPatch(1, 3, "GBW", 2, 8, 34000, 44000, 30000);
             setPatch(2, 3, "GB", 2, 0, 60000, 60000, 60000);
             setPatch(3, 0, "LC", 3, 0, 50000, 50000, 50000);
         },
         false, false, {32000, 42000, 25000}},
        {"\"GBW\" of an 8-bit photo: the brightest",
         [this] {
             setPatch(0, 3, "GBW", 2, 8, 30000, 40000, 20000);
             // This patch is higher in every channel, so its values are expected unaveraged; a
             // mean would give 32000 in red.
             setPatch(1, 3, "GBW", 2, 8, 34000, 44000, 30000);
         },
         true, false, {34000, 44000, 30000}},
        {"no \"GBW\": the bright \"LC\" mean",
         [this] {
             // Reference L* 65.7 and 70.7; the L* 38.0 patch does not count.
             setPatch(1, 0, "LC", 3, 0, 20000, 30000, 10000);
             setPatch(5, 0, "LC", 3, 0, 24000, 34000, 14000);
             // Were this patch counted, the red mean would rise from 22000 to about 34667.
             setPatch(0, 0, "LC", 3, 0, 60000, 1000, 1000);
             // Brighter than both "LC" patches, yet unused: "GB" serves only when no better white
             // is there.
             setPatch(2, 3, "GB", 2, 0, 60000, 60000, 60000);
         },
         false, false, {22000, 32000, 12000}},
        {"only \"GB\": the first brightest",
         [this] {
             setPatch(1, 3, "GB", 2, 0, 20000, 30000, 10000);
             setPatch(2, 3, "GB", 2, 0, 30000, 40000, 20000);
             // Ties with the patch before it in both maximum (40000) and sum (90000), so the order
             // of the patches decides. The still brighter "I" patch is passed over.
             setPatch(3, 3, "GB", 2, 0, 40000, 30000, 20000);
             setPatch(4, 3, "I", 1, 0, 60000, 60000, 60000);
         },
         false, false, {30000, 40000, 20000}},
        {"a zero value clears the factors",
         [this] { setPatch(0, 3, "GBW", 2, 8, 30000, 0, 20000); }, false, true, {}},
        {"a patch off the photograph is no white",
         [this] { setPatch(0, 3, "GBW", 2, 8, std::nan(""), 1, 1); }, false, true, {}},
        {"no neutral patch at all", [] {}, false, true, {}},
    };
    for (const Case& c : cases) {
        resetPatches();
        c.setUp();
        // The bit depth of the job's photo alone separates the first two cases, whose "GBW"
        // patches are identical.
        job.photo = c.eightBit ? photo8.get() : photo16.get();
        chartData.target.setFactorCount(3);
        // Starting from 7, a factor that was neither computed nor cleared shows up as a failure.
        for (unsigned i = 0; i < 3; ++i)
            chartData.target.setFactor(i, 7.0);
        item.computeWhiteFactors(&grid, &chartData.target);
        if (c.cleared) {
            EXPECT_FALSE(chartData.target.factorsValid(3)) << c.name;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(chartData.target.factor(unsigned(i)), 0.0) << c.name;
                EXPECT_EQ(item.displayChannelFactor(i), 0.0) << c.name;
            }
            // Cleared cases leave the white at zeros, so the division below would be 0 / 0.
            continue;
        }
        const double maxv = std::max({c.white[0], c.white[1], c.white[2]});
        for (int i = 0; i < 3; ++i) {
            // The strongest channel gets factor 1 and the others are raised to it: 32000, 42000,
            // 25000 gives 1.3125, 1 and 1.68. Chart and item must hold the same factors.
            EXPECT_DOUBLE_EQ(chartData.target.factor(unsigned(i)), maxv / c.white[i]) << c.name;
            EXPECT_DOUBLE_EQ(item.displayChannelFactor(i), maxv / c.white[i]) << c.name;
        }
    }
}

TEST_F(QuickProfileInputsTest, MaxThirdValueTakesTheLowerChannelOnTies) {
    resetPatches();
    patch(0, 0)->setValue3(0, 500.0);
    // Channels 2 and 1 share the maximum of 900, with the higher channel met first, so taking the
    // first patch found would give 2 instead of 1.
    patch(1, 0)->setValue3(2, 900.0);
    patch(2, 0)->setValue3(1, 900.0);
    // Type 1 takes the patch out of the search; otherwise its 5000 would win.
    patch(3, 0)->setType(1);
    patch(3, 0)->setValue3(0, 5000.0);
    item.findMaxThirdValue(&grid, &chartData.target);
    EXPECT_DOUBLE_EQ(item.maxThird(), 900.0);
    EXPECT_EQ(item.maxThirdChannelIndex(), 1);
}

TEST_F(QuickProfileInputsTest, NothingToMeasureGivesMinusOneAndChangesNothing) {
    float mean = 5.0f;
    // An item without a job must refuse too, and overwrite the caller's 5 with -1.
    zv_ImagePatchGridWidget lone;
    lone.doMeasurement(&mean);
    EXPECT_EQ(mean, -1.0f);
    EXPECT_EQ(lone.buildQuickProfile(true), -1.0f);
    EXPECT_EQ(lone.measurePatches(nullptr, nullptr, true), -1.0f);

    resetPatches();
    chartData.target.setFactorCount(3);
    chartData.target.setFactor(0, 2.0);
    for (auto clear : {std::function<void()>([this] { job.grid = nullptr; }),
                       std::function<void()>([this] { job.target = nullptr; })}) {
        // Both pointers are restored first, so each round lacks exactly one of them.
        job.grid = &grid;
        job.target = &chartData.target;
        clear();
        mean = 5.0f;
        item.doMeasurement(&mean);
        EXPECT_EQ(mean, -1.0f);
        EXPECT_EQ(item.buildQuickProfile(true), -1.0f);
    }
    EXPECT_EQ(chartData.target.factor(0), 2.0);
    // The refusal comes before the job is asked to read a chart file or save the grid.
    EXPECT_TRUE(job.reads.empty());
    EXPECT_TRUE(job.savedRotations.empty());
}

TEST_F(QuickProfileInputsTest, AllPatchesIgnoredInstallsNothing) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column)
            setPatch(column, row, "I", 1, 0, 1000, 1000, 1000);
    float mean = 5.0f;
    item.doMeasurement(&mean);
    EXPECT_EQ(mean, -1.0f);
    EXPECT_TRUE(job.savedRotations.empty());
    // The stored mean reads 10 here, while the measurement itself reports -1.
    EXPECT_DOUBLE_EQ(item.quickProfileMeanDeltaE(), 10.0);
}

// A grid dragged partly off the photograph: the patches with no pixel on it measure NaN and enter
// the quick profile as ignored entries, never as numbers.
TEST_F(QuickProfileInputsTest, PatchesOffThePhotographAreIgnored) {
    resetPatches();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            for (int c = 0; c < 3; ++c)
                photo16->setSample16(x, y, c, uint16_t(20000 + 300 * x + 700 * y + 5000 * c));
    // The grid now runs from x = -30 to 30 in columns 10 pixels wide, so columns 0 to 2 lie left
    // of the photo: 3 x 4 = 12 patches.
    grid.setCorners(QPoint(-30, 0), QPoint(30, 0), QPoint(-30, 40), QPoint(30, 40));
    float mean = 0.0f;
    item.doMeasurement(&mean);
    const double ones[3] = {1.0, 1.0, 1.0};
    const QuickProfileInput input = item.makeQuickProfileInput(ones, 1.0, false);
    int off = 0;
    for (int column = 0; column < 6; ++column)
        for (int row = 0; row < 4; ++row) {
            // Entries run down the columns: column 3, row 1 is entry 13, with its device values at
            // 39 to 41.
            const size_t k = size_t(column * 4 + row);
            const bool measured = std::isfinite(patch(column, row)->value(0));
            EXPECT_EQ(input.ignore[k] != 0, !measured) << column << "," << row;
            if (!measured) {
                ++off;
                EXPECT_EQ(input.controls[3 * k], 'I');
            }
            // Holds for ignored entries as well: their NaN must not reach the device values.
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(std::isfinite(input.device[3 * k + size_t(c)]));
        }
    EXPECT_EQ(off, 12) << "the left half of the grid lies off the photograph";
}

} // namespace
