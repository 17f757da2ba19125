/*
 * Checks the cubic Bezier evaluation and the lookup tables that a BezierCurve fills from control
 * points or from a gamma exponent. The constructor already leaves a filled table; a test that
 * wants another shape overwrites the public fields and must call build() again before it reads the
 * table. Points are given on a 0 to 100 scale and the expected entries follow by scaling them to
 * table units, with a tolerance of one or two steps for sampling and rounding. The last tests
 * cover curves that have no table, where build() has to return without touching memory.
 */
#include "numerics/BezierCurve.h"
#include "base/ResultCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Writes straight into the curve's arrays without a bound check, so the list must not exceed
// kMaxPoints. The table stays as it was until the caller runs build().
void setPoints(BezierCurve& curve, std::initializer_list<std::pair<float, float>> points) {
    int i = 0;
    for (const auto& [x, y] : points) {
        curve.x[i] = x;
        curve.y[i] = y;
        ++i;
    }
    curve.pointCount = i;
}

TEST(BezierPoint, EndsAndMiddle) {
    const float xs[4] = {0, 10, 30, 40};
    const float ys[4] = {5, 25, -5, 8};
    float x, y;
    bezierPoint(xs, ys, 0, &x, &y);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 5);
    bezierPoint(xs, ys, 1, &x, &y);
    EXPECT_FLOAT_EQ(x, 40);
    EXPECT_FLOAT_EQ(y, 8);
    // B(1/2) = (P0 + 3 P1 + 3 P2 + P3) / 8.
    bezierPoint(xs, ys, 0.5f, &x, &y);
    // The weights 1, 3, 3, 1 give x = (0 + 30 + 90 + 40) / 8 = 20 and y = (5 + 75 - 15 + 8) / 8 =
    // 9.125.
    EXPECT_FLOAT_EQ(x, 20);
    EXPECT_FLOAT_EQ(y, 9.125f);
}

TEST(BezierCurve, GammaCurve) {
    int16_t result = -1;
    BezierCurve curve(1, 2.2f, 4096, 65535, &result);
    ASSERT_EQ(result, EngineResult::Success);
    ASSERT_NE(curve.table, nullptr);
    EXPECT_EQ(curve.table[0], 0);
    EXPECT_EQ(curve.table[4095], 65535);
    // Adding 0.5 before the truncation rounds to the nearest integer: 0.50012 to the power 2.2 is
    // about 0.21775, which gives entry 14271.
    EXPECT_EQ(curve.table[2048], static_cast<int>(std::pow(2048.0 / 4095.0, 2.2) * 65535 + 0.5));
    for (int i = 1; i < 4096; ++i)
        ASSERT_GE(curve.table[i], curve.table[i - 1]) << i;
}

TEST(BezierCurve, SamplingStepFollowsTableSize) {
    // The limits 256 and 4096 belong to the coarser step. A step of 0.001 takes about 1000 samples
    // over a unit interval, enough for 256 entries, while 65536 entries need the 100000 samples of
    // the finest step.
    EXPECT_FLOAT_EQ(BezierCurve::samplingStep(256), 0.001f);
    EXPECT_FLOAT_EQ(BezierCurve::samplingStep(257), 0.0001f);
    EXPECT_FLOAT_EQ(BezierCurve::samplingStep(4096), 0.0001f);
    EXPECT_FLOAT_EQ(BezierCurve::samplingStep(4097), 0.00001f);
    EXPECT_FLOAT_EQ(BezierCurve::samplingStep(65536), 0.00001f);
}

TEST(BezierCurve, DefaultPointsAreTheIdentity) {
    for (int32_t size : {256, 4096, 65536}) {
        SCOPED_TRACE(size);
        int16_t result = -1;
        BezierCurve curve(size, &result);
        ASSERT_EQ(result, EngineResult::Success);
        EXPECT_FLOAT_EQ(curve.gamma, -1.0f);
        EXPECT_EQ(curve.pointCount, 5);
        // Inner entries may be one off through rounding, but the two ends have to be exact.
        for (int32_t k = 0; k < size; ++k)
            ASSERT_LE(std::abs(curve.table[k] - k), 1) << k;
        EXPECT_EQ(curve.table[0], 0);
        EXPECT_EQ(curve.table[size - 1], size - 1);
    }
}

// A bending tone curve passes through its points, keeps its ends and never falls.
TEST(BezierCurve, SmoothCurveThroughPointsIsMonotone) {
    int16_t result;
    BezierCurve curve(4096, &result);
    ASSERT_EQ(result, EngineResult::Success);
    setPoints(curve, {{0, 0}, {10, 30}, {40, 62}, {70, 85}, {100, 100}});
    curve.build();
    // The first position holds the mean of the samples that round to it.
    EXPECT_LE(curve.table[0], 1);
    EXPECT_EQ(curve.table[4095], 4095);
    for (int k = 1; k < 4096; ++k)
        ASSERT_GE(curve.table[k], curve.table[k - 1]) << k;
    // Only the inner points are compared here, as the ends have their own checks above. The factor
    // 40.95 is 4095 / 100, so the point (40, 62) is looked up at entry 1638 and expected near
    // 2538.9.
    for (int i = 1; i < 4; ++i) {
        const int position = static_cast<int>(std::lround(curve.x[i] * 40.95f));
        EXPECT_NEAR(curve.table[position], curve.y[i] * 40.95f, 2.0) << i;
    }
    // Not a polyline: between the first two points the curve lies off the chord.
    EXPECT_NE(curve.table[205], static_cast<int>(std::lround(15 * 40.95f)));
}

// The spectral refinement's use: many points on a 65536-entry table with a lower output range.
TEST(BezierCurve, ManyPointsOnALargeTable) {
    int16_t result;
    BezierCurve curve(65536, &result);
    ASSERT_EQ(result, EngineResult::Success);
    const int n = 41;
    for (int i = 0; i < n; ++i) {
        // The points stand 2.5 apart in x, and y stays between 5 and 45, so the output never
        // reaches the upper half of the range.
        curve.x[i] = i * 100.0f / (n - 1);
        curve.y[i] = 25.0f + 20.0f * std::sin(i * 0.3f);
    }
    curve.pointCount = n;
    curve.build();
    for (int i = 0; i < n; ++i) {
        // The 41 points are spread evenly over the indices 0 to 65535; point 1 falls at 1638.375
        // and is read at entry 1638.
        const long index = std::lround(i * 65535.0 / (n - 1));
        EXPECT_NEAR(curve.table[index], curve.y[i] * 655.35f, 2.0) << i;
    }
}

// Degenerate settings give a table within the output range; the sanitizers watch the writes.
TEST(BezierCurve, DegenerateInputsStayInsideTheTable) {
    // The change runs on a freshly constructed curve, so a case sets just the fields it spoils and
    // keeps the defaults for the rest.
    struct Case {
        std::string name;
        std::function<void(BezierCurve&)> change;
    };
    const Case cases[] = {
        {"coincident points",
         [](BezierCurve& c) {
             setPoints(c, {{50, 20}, {50, 80}, {50, 40}});
         }},
        {"all points the same",
         [](BezierCurve& c) {
             setPoints(c, {{30, 30}, {30, 30}, {30, 30}, {30, 30}});
         }},
        {"points out of order",
         [](BezierCurve& c) {
             setPoints(c, {{100, 100}, {20, 70}, {80, 10}, {0, 0}});
         }},
        {"values out of range",
         [](BezierCurve& c) {
             setPoints(c, {{-40, -50}, {50, 300}, {250, 120}});
         }},
        {"not a number",
         [](BezierCurve& c) {
             setPoints(c, {{0, 0}, {NAN, 50}, {100, NAN}});
         }},
        {"infinite",
         [](BezierCurve& c) {
             setPoints(c, {{0, 0}, {INFINITY, 50}, {100, -INFINITY}});
         }},
        {"one point",
         [](BezierCurve& c) {
             setPoints(c, {{40, 60}});
         }},
        {"no points", [](BezierCurve& c) { c.pointCount = 0; }},
        {"negative point count", [](BezierCurve& c) { c.pointCount = -7; }},
        {"more points than fit",
         [](BezierCurve& c) {
             // The arrays are filled up to kMaxPoints while the count claims 5000, so build() has
             // to limit the count to the storage before it reads the points.
             for (int i = 0; i < BezierCurve::kMaxPoints; ++i)
                 c.x[i] = c.y[i] = i;
             c.pointCount = 5000;
         }},
        {"empty x range", [](BezierCurve& c) { c.xMax = c.xMin; }},
        {"empty y range", [](BezierCurve& c) { c.yMax = c.yMin; }},
        {"output range beyond 16 bits",
         [](BezierCurve& c) {
             c.outputMin = -500;
             c.outputMax = 1e9f;
         }},
        {"inverted output range",
         [](BezierCurve& c) {
             c.outputMin = 200;
             c.outputMax = 10;
         }},
        {"gamma mode, zero output",
         [](BezierCurve& c) {
             c.gammaMode = 1;
             c.gamma = 2.2f;
             c.outputMax = 0;
         }},
        {"gamma mode, negative gamma",
         [](BezierCurve& c) {
             c.gammaMode = 1;
             c.gamma = -2.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two is the smallest size that has a table, and 4097 is the first one to use the finest
        // sampling step.
        for (int32_t size : {2, 3, 256, 4097}) {
            SCOPED_TRACE(size);
            int16_t result;
            BezierCurve curve(size, &result);
            ASSERT_EQ(result, EngineResult::Success);
            c.change(curve);
            curve.build();
            // The bound follows each case: an outputMax of 1e9 is cut to 65535, and the inverted
            // range 200 to 10 allows entries up to 200, since the larger of the two limits counts.
            // The extra 0.5 admits rounding.
            const float top = std::max(0.0f, std::min(curve.outputMax, 65535.0f));
            for (int32_t k = 0; k < size; ++k)
                ASSERT_LE(curve.table[k], std::max(top, curve.outputMin) + 0.5f) << k;
        }
    }
}

TEST(BezierCurve, TableSizeBelowTwoHasNoTable) {
    for (int32_t size : {1, 0, -5, INT32_MIN}) {
        SCOPED_TRACE(size);
        int16_t result = 0;
        BezierCurve curve(size, &result);
        EXPECT_EQ(result, EngineResult::IndexOutOfRange);
        EXPECT_EQ(curve.table, nullptr);
        EXPECT_EQ(curve.workTable, nullptr);
        // Without a table, build() must return before its first write.
        curve.build();
        // The gamma constructor applies the same size rule, and a null result pointer is accepted.
        BezierCurve gammaCurve(1, 2.2f, size, 65535, nullptr);
        EXPECT_EQ(gammaCurve.table, nullptr);
    }
}

TEST(BezierCurve, FreeTablesThenBuildDoesNothing) {
    BezierCurve curve(256, nullptr);
    // Freeing also resets the pointers, which is how the following build() knows there is nothing
    // to fill and the second freeTables() does not release the memory twice.
    curve.freeTables();
    EXPECT_EQ(curve.table, nullptr);
    curve.build();
    curve.freeTables();
}

} // namespace
