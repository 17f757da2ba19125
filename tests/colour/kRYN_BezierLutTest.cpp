/*
 * Checks how control points on a 0 to 100 scale become an integer table and a curve read by
 * value() on a 0 to 1 scale. The table is made on demand: setters that change something discard
 * it, and table() builds it again or returns null when the points or the size are unusable.
 * Expected entries are worked out by hand where the curve allows it, and otherwise held to order
 * and range.
 */
#include "kRYN_BezierLut.h"
#include "kRYN_Spline1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A failed ASSERT leaves this helper alone, so the calling test goes on with its next check.
void expectNonDecreasing(const qint32* table, int size) {
    for (int i = 1; i < size; ++i)
        ASSERT_LE(table[i - 1], table[i]) << "entry " << i;
}

TEST(kRYN_BezierLut, DiagonalGivesTheIdentityTable) {
    kRYN_BezierLut lut;
    lut.addPoint(0, 0);
    lut.addPoint(100, 100);
    const qint32* table = lut.table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 0);     // lead-in
    EXPECT_EQ(table[255], 255); // tail
    expectNonDecreasing(table, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(table[i], i, 1) << "entry " << i;
    EXPECT_DOUBLE_EQ(lut.value(0.0), 0.0);
    EXPECT_DOUBLE_EQ(lut.value(1.0), 1.0);
}

// Two entries: only the lead-in (entry 0) and the tail (entry 1) are written, so the values in
// between follow from the linear interpolation alone.
TEST(kRYN_BezierLut, TwoEntryTableByHand) {
    kRYN_BezierLut lut;
    lut.addPoint(0, 0);
    lut.addPoint(100, 100);
    lut.setTableSize(2);
    const qint32* table = lut.table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 255);
    // With two entries, 0.5 lies halfway between entry 0 and entry 1, so the result is exact.
    EXPECT_DOUBLE_EQ(lut.value(0.5), 0.5);
    EXPECT_DOUBLE_EQ(lut.value(0.25), 0.25);
}

// The first control y is truncated to 50 before it fills entries 0 .. trunc(255 x 0.3) = 76; the
// curve itself starts in cell 76 (at 76.5) and so rewrites that entry with its untruncated y.
TEST(kRYN_BezierLut, LeadInTruncatesTheFirstY) {
    kRYN_BezierLut lut;
    lut.addPoint(30, 50.7);
    lut.addPoint(100, 100);
    const qint32* table = lut.table();
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 76; ++i)
        EXPECT_EQ(table[i], 128) << "entry " << i; // 127.5 rounded
    EXPECT_EQ(table[76], 129);                     // 50.7 x 2.55 = 129.285
    EXPECT_DOUBLE_EQ(lut.value(0.0), 0.5);
    // 75/255 falls exactly on entry 75, the last one that the lead-in fills and the curve does not
    // rewrite.
    EXPECT_DOUBLE_EQ(lut.value(75.0 / 255.0), 0.5);
    expectNonDecreasing(table, 256);
}

// The value table keeps what the curve overshoots; the integer table is clamped.
TEST(kRYN_BezierLut, ValueReadsTheUnclampedCurve) {
    kRYN_BezierLut lut;
    lut.addPoint(0, 0);
    lut.addPoint(50, 100);
    lut.addPoint(100, 100);
    lut.setTableSize(3);
    const qint32* table = lut.table();
    ASSERT_NE(table, nullptr);
    // Entry 1 of 3 stands at x = 0.5, where the curve rises above its control y of 100; the same
    // entry gives both this 255 and the value above 1 below.
    EXPECT_EQ(table[1], 255);
    EXPECT_GT(lut.value(0.5), 1.0);
}

TEST(kRYN_BezierLut, FilmCurveSequenceStaysInSixteenBits) {
    kRYN_Spline1 film;
    film.setPoints({{0, 0}, {0.25, 0.5}, {0.5, 0.73}, {0.75, 0.9}, {1, 1}});
    // Inverting swaps x and y, so the film point (0.25, 0.5) becomes (0.5, 0.25); the factor 100
    // then takes it to the table's scale.
    kRYN_Spline1 inverse = film.inverted();
    kRYN_BezierLut lut;
    for (int i = 0; i < inverse.count(); ++i)
        lut.addPoint(inverse.x(i) * 100, inverse.y(i) * 100);
    lut.setTableSize(256);
    lut.setOutputMax(65535);
    lut.build();
    const qint32* table = lut.table();
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 256; ++i) {
        ASSERT_GE(table[i], 0);
        ASSERT_LE(table[i], 65535);
    }
    expectNonDecreasing(table, 256);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 65535);
    // The inverse of the film curve maps its output 0.5 back to 0.25.
    EXPECT_NEAR(lut.value(0.5), 0.25, 0.01);
}

TEST(kRYN_BezierLut, UnchangedSettingsKeepTheTable) {
    kRYN_BezierLut lut;
    lut.addPoint(0, 0);
    lut.addPoint(100, 100);
    lut.build();
    // 256 and 255 are already in force, so neither call discards the table.
    lut.setTableSize(256);
    lut.setOutputMax(255);
    EXPECT_TRUE(lut.isBuilt());
    lut.setOutputMax(1023);
    EXPECT_FALSE(lut.isBuilt());
    // table() rebuilds here with the new maximum, so the next isBuilt() check can fail only
    // through setTableSize().
    EXPECT_EQ(lut.table()[255], 1023);
    lut.setTableSize(1024);
    EXPECT_FALSE(lut.isBuilt());
    EXPECT_NE(lut.table(), nullptr);
    lut.addPoint(50, 60);
    EXPECT_FALSE(lut.isBuilt());
}

TEST(kRYN_BezierLut, ValueClampsItsArgument) {
    kRYN_BezierLut lut;
    lut.addPoint(0, 10);
    lut.addPoint(100, 90);
    EXPECT_DOUBLE_EQ(lut.value(-1.0), lut.value(0.0));
    EXPECT_DOUBLE_EQ(lut.value(2.0), lut.value(1.0));
    // NaN compares false with both limits, yet it has to end up at the lower one and not become an
    // index.
    EXPECT_DOUBLE_EQ(lut.value(std::numeric_limits<double>::quiet_NaN()), lut.value(0.0));
}

TEST(kRYN_BezierLut, DegenerateInputsGiveNoTable) {
    struct Case {
        const char* what;
        int points;
        int tableSize;
    };
    const Case cases[] = {
        {"no point", 0, 256},
        {"one point", 1, 256},
        {"table size 0", 2, 0},
        {"negative table size", 2, -5},
        {"table too large", 2, kRYN_BezierLut::maxTableSize + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kRYN_BezierLut lut;
        if (c.points > 0)
            lut.addPoint(0, 0);
        if (c.points > 1)
            lut.addPoint(100, 100);
        lut.setTableSize(c.tableSize);
        lut.build();
        EXPECT_FALSE(lut.isBuilt());
        // table() cannot rescue what build() refused, and value() answers 0 without a table.
        EXPECT_EQ(lut.table(), nullptr);
        EXPECT_DOUBLE_EQ(lut.value(0.5), 0.0);
    }

    kRYN_BezierLut lut;
    const double inf = std::numeric_limits<double>::infinity();
    // Points with a NaN or infinite coordinate are dropped on entry, so the object still counts as
    // empty.
    lut.addPoint(std::numeric_limits<double>::quiet_NaN(), 1);
    lut.addPoint(1, inf);
    EXPECT_TRUE(lut.isEmpty());

    // Control points far outside the table must not reach beyond it.
    lut.addPoint(-1e300, -1e300);
    lut.addPoint(1e300, 1e300);
    lut.addPoint(50, 1e308);
    // Huge but finite coordinates are accepted, so a table must exist and stay within 0 to 255.
    const qint32* table = lut.table();
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 256; ++i) {
        ASSERT_GE(table[i], 0);
        ASSERT_LE(table[i], 255);
    }
}

} // namespace
