/*
 * Checks the cubic spline against values worked out by hand. Points go in through setPoint or
 * setPoints, and value computes what it needs on demand, so most tests never call calculate. That
 * call matters only for choosing the end conditions, and a later change of the points undoes the
 * choice. The remaining tests pin down how points are ordered, replaced, inverted and refused.
 */
#include "kRYN_Spline1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Points = std::vector<std::pair<double, double>>;

// Points are set in the order given, so callers can pass them unsorted to test the sorting.
kRYN_Spline1 splineThrough(const Points& points) {
    kRYN_Spline1 spline;
    for (const auto& [x, y] : points)
        spline.setPoint(x, y);
    return spline;
}

// Expected values worked out by hand from the tridiagonal natural-spline solution.
TEST(kRYN_Spline1, ValuesOfSmallSplines) {
    struct Case {
        const char* what;
        Points points;
        double x;
        double scale;
        double expected;
    };
    // The scale multiplies the result, 0.6875 x 2 = 1.375, except with no points, where x comes
    // back as it is: 2.0 despite a scale of 10.
    const Case cases[] = {
        {"two points: the chord", {{0, 0}, {1, 1}}, 0.5, 1.0, 0.5},
        // y2 = (0, -3, 0): 0.5 + (0.125 - 0.5) x (-3) / 6
        {"hump, natural ends", {{0, 0}, {1, 1}, {2, 0}}, 0.5, 1.0, 0.6875},
        {"hump, scaled", {{0, 0}, {1, 1}, {2, 0}}, 0.5, 2.0, 1.375},
        // the last interval's cubic at a = -1, b = 2: -1 + (8 - 2) x 0 / 6
        {"beyond the last point: extrapolated", {{0, 0}, {1, 1}, {2, 0}}, 3.0, 1.0, -1.0},
        {"line: inside", {{0, 1}, {1, 3}, {2, 5}, {4, 9}}, 3.0, 1.0, 7.0},
        {"line: extrapolated", {{0, 1}, {1, 3}, {2, 5}, {4, 9}}, 5.0, 1.0, 11.0},
        {"line: before the first point", {{0, 1}, {1, 3}, {2, 5}, {4, 9}}, -1.0, 1.0, -1.0},
        {"both ends 1.0: exactly 1.0", {{0.5, 1}, {1, 1}}, 0.75, 1.0, 1.0},
        {"no points: identity, unscaled", {}, 2.0, 10.0, 2.0},
        {"one point: its y", {{1, 0.3}}, 7.0, 1.0, 0.3},
        {"one point: its y scaled", {{1, 0.3}}, 7.0, 2.0, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kRYN_Spline1 spline = splineThrough(c.points);
        EXPECT_NEAR(spline.value(c.x, c.scale), c.expected, 1e-6);
    }
}

// Zero end slopes: the two-point spline is the Hermite cubic 3t^2 - 2t^3.
TEST(kRYN_Spline1, ClampedEndsGiveZeroEndSlopes) {
    kRYN_Spline1 spline = splineThrough({{0, 0}, {1, 1}});
    spline.calculate(false);
    // 3 x 0.0625 - 2 x 0.015625 = 0.15625, where natural ends would give 0.25. The middle value is
    // 0.5 either way and cannot tell the two apart.
    EXPECT_NEAR(spline.value(0.25), 0.15625, 1e-6);
    EXPECT_NEAR(spline.value(0.5), 0.5, 1e-6);
    spline.setPoint(1, 1); // any change returns to natural ends
    EXPECT_NEAR(spline.value(0.25), 0.25, 1e-6);
}

TEST(kRYN_Spline1, PointsAreSortedUniqueAndReplaced) {
    kRYN_Spline1 spline = splineThrough({{2, 0}, {0, 0}, {1, 1}});
    EXPECT_EQ(spline.count(), 3);
    EXPECT_DOUBLE_EQ(spline.x(0), 0.0);
    EXPECT_DOUBLE_EQ(spline.x(2), 2.0);
    EXPECT_NEAR(spline.value(0.5), 0.6875, 1e-6);

    spline.setPoint(1, 0);
    EXPECT_EQ(spline.count(), 3);
    EXPECT_DOUBLE_EQ(spline.y(1), 0.0);
    // The value asked for above has already computed the curve. If its second derivative of -3
    // were kept after the replacement, this would read 0.1875.
    EXPECT_NEAR(spline.value(0.5), 0.0, 1e-12);

    // An index outside the points reads as 0.0.
    EXPECT_DOUBLE_EQ(spline.x(-1), 0.0);
    EXPECT_DOUBLE_EQ(spline.y(3), 0.0);

    // setPoints merges instead of starting afresh: x = 1 is replaced and x = 5 added to 0, 1 and
    // 2, which makes four.
    spline.setPoints({{1, 1}, {5, 5}});
    EXPECT_EQ(spline.count(), 4);
    spline.clear();
    EXPECT_TRUE(spline.isEmpty());
    EXPECT_DOUBLE_EQ(spline.value(0.4), 0.4);
}

TEST(kRYN_Spline1, InvertedKeepsTheLargestXOfEqualYs) {
    kRYN_Spline1 inverse = splineThrough({{0, 0}, {1, 0.5}, {2, 0.5}}).inverted();
    ASSERT_EQ(inverse.count(), 2);
    EXPECT_DOUBLE_EQ(inverse.x(0), 0.0);
    EXPECT_DOUBLE_EQ(inverse.y(0), 0.0);
    EXPECT_DOUBLE_EQ(inverse.x(1), 0.5);
    EXPECT_DOUBLE_EQ(inverse.y(1), 2.0);
}

TEST(kRYN_Spline1, DegenerateInputsAreSafe) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    kRYN_Spline1 spline;
    spline.setPoint(nan, 1);
    spline.setPoint(1, inf);
    spline.setPoint(-inf, 0);
    EXPECT_TRUE(spline.isEmpty());

    // The constructor drops the NaN entry as setPoint does, leaving the line from (0, 0) to (2,
    // 2).
    spline = kRYN_Spline1(QMap<double, double>{{0, 0}, {1, nan}, {2, 2}});
    EXPECT_EQ(spline.count(), 2);
    EXPECT_NEAR(spline.value(1.5), 1.5, 1e-6);

    // One point: nothing to compute, the coordinates read as 0.0.
    kRYN_Spline1 single = splineThrough({{3, 4}});
    EXPECT_DOUBLE_EQ(single.x(0), 0.0);

    // Points closer than single precision resolves, and coordinates near the double range.
    kRYN_Spline1 close = splineThrough({{0.0, 2.0}, {1e-50, 4.0}});
    // The interval has no usable width, so the mean of both values is returned: (2 + 4) / 2 = 3.
    EXPECT_DOUBLE_EQ(close.value(0.0), 3.0);
    kRYN_Spline1 wide = splineThrough({{-1e300, 0}, {1e300, 1}});
    EXPECT_TRUE(std::isfinite(wide.value(0.0)));
    EXPECT_TRUE(std::isnan(splineThrough({{0, 0}, {1, 1}}).value(nan)));
}

} // namespace
