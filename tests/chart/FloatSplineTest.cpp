/*
 * Checks the cubic spline functions and the lightness curve for reference patches that is built on
 * them. naturalSplineSecondDerivatives() has to fill y2 before splineValue() can use it;
 * evaluateSpline() takes the points directly and multiplies the result by a factor. The chart
 * tests load a definition to obtain patches, set their colours, call adjustReferenceLightness()
 * and read the patches back, since it changes them in place.
 */
#include "FloatSpline.h"
#include "ChartTexts.h"
#include "colorimetry/csContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Points = std::vector<std::pair<float, float>>;

// Worked by hand: through (0,0), (1,1), (2,0) the natural spline has the second derivatives
// 0, -3, 0, so at 0.5 it is 0.5 + (0.125 - 0.5) * -3 / 6 = 0.6875. With zero end slopes two
// points give the smooth step 3t^2 - 2t^3.
TEST(FloatSpline, HandComputedValues) {
    struct Case {
        Points points;
        bool natural;
        float t;
        float expected;
    };
    // The smooth step at 0.25 is 3 * 0.0625 - 2 * 0.015625 = 0.15625. With natural ends the same
    // two points give a straight line, hence 0.25, so this pair of cases tells the two end
    // conditions apart.
    const Case cases[] = {
        {{{0, 0}, {1, 1}, {2, 0}}, true, 0.5f, 0.6875f},
        {{{0, 0}, {1, 1}, {2, 0}}, true, 1.5f, 0.6875f},
        {{{0, 0}, {1, 1}, {2, 0}}, true, 1.0f, 1.0f},
        {{{0, 0}, {1, 1}}, false, 0.5f, 0.5f},
        {{{0, 0}, {1, 1}}, false, 0.25f, 0.15625f},
        {{{0, 0}, {1, 1}}, true, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " natural " << c.natural);
        std::vector<float> x;
        std::vector<float> y;
        for (const auto& [px, py] : c.points) {
            x.push_back(px);
            y.push_back(py);
        }
        // Filled with 99 so that an entry the function fails to write distorts the value instead
        // of passing as zero.
        std::vector<float> y2(x.size(), 99.0f);
        naturalSplineSecondDerivatives(x.data(), y.data(), static_cast<int>(x.size()), c.natural,
                                       y2.data());
        EXPECT_NEAR(splineValue(x.data(), y.data(), y2.data(), static_cast<int>(x.size()), c.t),
                    c.expected, 1e-6f);
    }
    EXPECT_NEAR(evaluateSpline({{0, 0}, {1, 1}, {2, 0}}, 1.0f, 0.5f), 0.6875f, 1e-6f);
    // The second argument scales the result, not the position: 2 * 0.6875 = 1.375.
    EXPECT_NEAR(evaluateSpline({{0, 0}, {1, 1}, {2, 0}}, 2.0f, 0.5f), 1.375f, 1e-6f);
}

// The points lie on 2t + 1, where all second derivatives are zero. The positions -4 and 12 lie
// outside them and must continue the line to -7 and 25 instead of stopping at the end points.
TEST(FloatSpline, PointsOnALineGiveTheLineInsideAndBeyond) {
    // Unevenly spaced, so that a wrong interval or spacing shows.
    const Points points = {{-3, -5}, {0, 1}, {0.5f, 2}, {4, 9}, {10, 21}};
    for (const float t : {-4.0f, -3.0f, -1.0f, 0.25f, 0.5f, 3.0f, 9.99f, 10.0f, 12.0f}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(evaluateSpline(points, 1.0f, t), 2.0f * t + 1.0f, 1e-4f);
    }
}

TEST(FloatSpline, DegenerateInputsGiveValuesNotFaults) {
    // Two equal x values make an interval of width zero, which would mean a division by zero. The
    // derivatives must then all be written as 0, replacing the 7s.
    const float x[] = {1.0f, 1.0f, 2.0f};
    const float y[] = {3.0f, 4.0f, 5.0f};
    float y2[] = {7.0f, 7.0f, 7.0f};
    naturalSplineSecondDerivatives(x, y, 3, true, y2);
    for (const float v : y2) {
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_TRUE(std::isfinite(splineValue(x, y, y2, 3, 1.0f)));
    EXPECT_TRUE(std::isfinite(splineValue(x, y, y2, 3, 0.5f)));
    // A single point gives its y for any position, and no point gives 0. The same holds for
    // evaluateSpline(), where the factor still applies: 0.5 * 6 = 3.
    EXPECT_EQ(splineValue(x, y, y2, 1, 8.0f), 3.0f);
    EXPECT_EQ(splineValue(x, y, y2, 0, 8.0f), 0.0f);
    EXPECT_EQ(evaluateSpline({{2.0f, 6.0f}}, 0.5f, 9.0f), 3.0f);
    EXPECT_EQ(evaluateSpline({}, 1.0f, 9.0f), 0.0f);
}

TEST(ReferenceLightness, CurveLiftsTheMidTonesAndKeepsTheEnds) {
    // The middle point of the curve, about 49.8, is raised to about 58.8, while 0 and 100 stay
    // where they are.
    const float mid = static_cast<float>(127 / 2.55);
    const float lifted = static_cast<float>(150 / 2.55);
    struct Case {
        float L;
        float expected; // NaN: above 100, not clamped
    };
    const Case cases[] = {
        {0.0f, 0.0f},
        {100.0f, 100.0f},
        {mid, lifted},
        {110.0f, std::numeric_limits<float>::quiet_NaN()},
    };
    Chart chart;
    // The patches exist in spite of the mismatch status, and the test works with them. It stops
    // here on any other status because the loops below dereference patchAt() without a check.
    ASSERT_EQ(chart.loadDefinition(definition(repeated("N", 4))), TargetIF::PatchCountMismatch);
    for (int i = 0; i < 4; ++i) {
        chart.target.patchAt(i)->setLab(cases[i].L, 12.5, -20.25);
    }
    chart.target.adjustReferenceLightness();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].L);
        const PatchIF& patch = *chart.target.patchAt(i);
        // For 110 the test asks only that the curve continues above 100 and changes the value, not
        // for a particular number.
        if (std::isnan(cases[i].expected)) {
            EXPECT_GT(patch.lab(0), 100.0f);
            EXPECT_NE(patch.lab(0), cases[i].L);
        } else {
            EXPECT_EQ(patch.lab(0), cases[i].expected);
        }
        EXPECT_EQ(patch.lab(1), 12.5f);
        EXPECT_EQ(patch.lab(2), -20.25f);
    }
}

TEST(ReferenceLightness, XyzPatchesMoveUnmeasuredAndEmptyOnesStay) {
    Chart chart;
    ASSERT_EQ(chart.loadDefinition(definition({"N", "I", "N"})), TargetIF::PatchCountMismatch);
    PatchIF& xyzPatch = *chart.target.patchAt(0);
    PatchIF& unmeasured = *chart.target.patchAt(1);
    xyzPatch.setXYZ(20.0, 18.0, 15.0);
    unmeasured.setLab(40.0, 5.0, 5.0);
    // Read before the adjustment, which overwrites it. Y 18 is a lightness of about 49.5, so the
    // curve takes it to about 58.5.
    const float before = xyzPatch.lab(0);
    chart.target.adjustReferenceLightness();

    const float expectedL =
        evaluateSpline({{0.0f, 0.0f},
                        {static_cast<float>(127 / 2.55), static_cast<float>(150 / 2.55)},
                        {100.0f, 100.0f}},
                       1.0f, before);
    EXPECT_GT(expectedL, before);
    EXPECT_NEAR(xyzPatch.lab(0), expectedL, 1e-3);
    // The new XYZ is the lifted colour's, as Little CMS converts it back under D50.
    const cmsCIELab lab = {xyzPatch.lab(0), xyzPatch.lab(1), xyzPatch.lab(2)};
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    // Only Y is compared, because the white has Y = 100 in both systems after scaling, whereas X
    // and Z would also carry the small difference between the two D50 whites.
    EXPECT_NEAR(xyzPatch.xyz(1), xyz.Y * 100.0, 0.02);
    EXPECT_GT(xyzPatch.xyz(1), 18.0f);

    EXPECT_EQ(unmeasured.lab(0), 40.0f);
    EXPECT_EQ(chart.target.patchAt(2)->lab(0), 0.0f);
    EXPECT_EQ(chart.target.patchAt(2)->xyz(1), 0.0f);
}

} // namespace
