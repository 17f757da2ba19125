/*
 * Checks the quantile, median and mean of a histogram that maps a difference to the number of
 * patches having it. Tables of cases cover counts as weights, out-of-range and NaN quantiles, and
 * histograms without patches, which give 0.
 */
#include "DeltaEHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DeltaEHistogram, QuantileTable) {
    // The target is q times the total count. For `three` it is 1.5, which the running sum passes
    // at 2.0, giving (1.0 + 2.0) / 2; for `weighted` at 0.8 it is 3.2, giving (0.5 + 2.5) / 2.
    const QMap<double, int> four{{1.0, 1}, {2.0, 1}, {3.0, 1}, {4.0, 1}};
    const QMap<double, int> three{{1.0, 1}, {2.0, 1}, {3.0, 1}};
    const QMap<double, int> weighted{{0.5, 3}, {2.5, 1}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QMap<double, int> histogram;
        double q;
        double expected;
    } cases[] = {
        {"running sum equals the target", four, 0.5, 2.0},
        {"overshoot takes the mean with the key before", three, 0.5, 1.5},
        {"q 0 is the smallest key", four, 0.0, 1.0},
        {"negative q counts as 0", four, -3.0, 1.0},
        {"q 1 is the largest key", four, 1.0, 4.0},
        {"q above 1 counts as 1", four, 7.0, 4.0},
        {"NaN counts as 1", four, nan, 4.0},
        {"overshoot at the first key is that key", weighted, 0.5, 0.5},
        {"counts weigh", weighted, 0.8, 1.5},
        {"empty", {}, 0.5, 0.0},
        {"no patches counted", QMap<double, int>{{1.0, 0}}, 0.5, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(histogramQuantile(c.histogram, c.q), c.expected) << c.name;
    // Not 2.5: the running sum meets the target exactly at 2.0.
    EXPECT_DOUBLE_EQ(histogramMedian(four), 2.0);
}

// The mean weighs each difference by its count, as the report's average over the patches does.
TEST(DeltaEHistogram, MeanTable) {
    // For example (2 * 1 + 2 * 2 + 13) / 5 = 3.8.
    struct Case {
        const char* name;
        QMap<double, int> histogram;
        double expected;
    } cases[] = {
        {"one each", {{1.0, 1}, {2.0, 1}, {3.0, 1}}, 2.0},
        {"counts weigh", {{0.5, 3}, {2.5, 1}}, 1.0},
        {"a far difference moves the mean, not the median", {{1.0, 2}, {2.0, 2}, {13.0, 1}}, 3.8},
        {"empty", {}, 0.0},
        {"no patches counted", {{1.0, 0}}, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(histogramMean(c.histogram), c.expected) << c.name;
}
