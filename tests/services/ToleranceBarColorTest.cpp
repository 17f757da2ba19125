#include "ToleranceBarColor.h"
#include "zv_Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QColor kLightGreen(30, 255, 30);
const QColor kGreen(0, 240, 0);
const QColor kYellow(255, 255, 0);
const QColor kOrange(255, 200, 0);
const QColor kRed(255, 0, 0);

std::string text(const QColor& colour) {
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}

} // namespace

// The user's thresholds as the settings store gives them untouched (lower 5.0, upper 10.0;
// neutral lightness 2.5, chroma 2.5, delta E 3.5): the colour classes change at 3.0, 5.0, 7.2 and
// 10.0, and a neutral patch turns red beyond any of its three limits.
TEST(ToleranceBarColor, ClassesWithTheDefaultThresholds) {
    const zv_DeltaEThresholds thresholds = zv_DeltaEThresholds::fromSettings();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double deltaE, deltaL, deltaC;
        bool neutral;
        QColor expected;
    };
    const Case cases[] = {
        {2.9, 0.0, 0.0, false, kLightGreen},
        {4.9, 0.0, 0.0, false, kGreen},
        // The report passes the difference unrounded (green); the overlay, which rounds it to
        // 5.0 first, shows yellow.
        {4.96, 0.0, 0.0, false, kGreen},
        {5.0, 0.0, 0.0, false, kYellow},
        {9.9, 0.0, 0.0, false, kOrange},
        {10.0, 0.0, 0.0, false, kRed},
        {0.0, 0.0, 0.0, false, kLightGreen},
        {2.99, 0.0, 0.0, false, kLightGreen},
        {3.0, 0.0, 0.0, false, kGreen},
        {7.19, 0.0, 0.0, false, kYellow},
        {7.2, 0.0, 0.0, false, kOrange},
        {55.0, 0.0, 0.0, false, kRed},
        {nan, 0.0, 0.0, false, kRed},
        // A colour patch's own lightness and chroma differences do not count.
        {1.0, 40.0, 40.0, false, kLightGreen},
        {3.5, 2.5, 2.5, true, kGreen},
        {3.5, -2.5, -2.5, true, kGreen},
        {0.0, 0.0, 0.0, true, kGreen},
        {-3.5, 0.0, 0.0, true, kGreen},
        {3.5, 2.51, 2.5, true, kRed},
        {3.5, -2.51, 2.5, true, kRed},
        {3.5, 2.5, 2.51, true, kRed},
        {3.51, 2.5, 2.5, true, kRed},
        {nan, 0.0, 0.0, true, kRed},
        {0.0, nan, 0.0, true, kRed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toleranceBarColor(c.deltaE, c.deltaL, c.deltaC, c.neutral, thresholds),
                  c.expected)
            << "deltaE " << c.deltaE << " deltaL " << c.deltaL << " deltaC " << c.deltaC
            << (c.neutral ? " neutral" : " colour") << ": got "
            << text(toleranceBarColor(c.deltaE, c.deltaL, c.deltaC, c.neutral, thresholds));
    }
}

// Changed limits reach the classes through the store; the function takes the difference as
// given, so a caller that shows one decimal rounds first (2.96 shows as 3.0, no longer green).
TEST(ToleranceBarColor, ThresholdsFollowTheSettings) {
    zv_Settings* settings = zv_Settings::instance();
    settings->setColorDeltaEThresholdLower(3.0);
    settings->setColorDeltaEThresholdUpper(6.0);
    settings->setNeutralLightThreshold(1.0);
    const zv_DeltaEThresholds thresholds = zv_DeltaEThresholds::fromSettings();
    settings->setColorDeltaEThresholdLower(5.0);
    settings->setColorDeltaEThresholdUpper(10.0);
    settings->setNeutralLightThreshold(2.5);
    EXPECT_EQ(thresholds.colorLower, 3.0);
    EXPECT_EQ(thresholds.colorUpper, 6.0);
    EXPECT_EQ(thresholds.neutralDeltaE, 3.5);
    EXPECT_EQ(thresholds.neutralLight, 1.0);
    EXPECT_EQ(thresholds.neutralChroma, 2.5);

    EXPECT_EQ(toleranceBarColor(1.79, 0, 0, false, thresholds), kLightGreen);
    EXPECT_EQ(toleranceBarColor(2.96, 0, 0, false, thresholds), kGreen);
    EXPECT_EQ(toleranceBarColor(std::round(2.96 * 10) / 10, 0, 0, false, thresholds), kYellow);
    // 0.6 × (6 + 0.4 × 3) = 4.32
    EXPECT_EQ(toleranceBarColor(4.31, 0, 0, false, thresholds), kYellow);
    EXPECT_EQ(toleranceBarColor(4.32, 0, 0, false, thresholds), kOrange);
    EXPECT_EQ(toleranceBarColor(6.0, 0, 0, false, thresholds), kRed);
    EXPECT_EQ(toleranceBarColor(1.0, 1.0, 0, true, thresholds), kGreen);
    EXPECT_EQ(toleranceBarColor(1.0, 1.1, 0, true, thresholds), kRed);
}
