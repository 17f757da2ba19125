/*
 * Tests the colour conversions and colour-difference formulas against published pairs, hand-worked
 * values and Little CMS. Conversions that have an inverse are also run forwards and back, so an
 * error in one direction cannot go unnoticed unless the other cancels it, which the fixed values
 * guard against. The edge cases pin down what callers receive for black, neutral colours, NaN and
 * out-of-range input, and which variants clamp. Tests that need the colour-difference files skip
 * themselves when the data cannot be read; the others depend on no files and no shared state.
 */
#include "colorimetry/ColourMaths.h"
#include "PublishedCsv.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// White on the scale where Y is 100; Little CMS gets it divided by 100.
constexpr float kD50[3] = {96.422f, 100.0f, 82.521f};

std::string colourDifferenceFile(const char* name) {
    return std::string(VELMOR_TESTDATA_DIR) + "/colour-difference/" + name;
}

// Sharma, Wu and Dalal (2005), Table 1.
TEST(DeltaE2000, ReproducesTheSharmaPairs) {
    const std::string path = colourDifferenceFile("ciede2000_sharma2005.csv");
    const auto rows = PublishedCsv::readFile(path).numericRows();
    // No rows is treated as absent data, so the test reports a skip instead of a failure.
    if (rows.empty())
        GTEST_SKIP() << "published CIEDE2000 pairs not found at " << path;
    ASSERT_EQ(rows.size(), 34u);
    for (const auto& r : rows) {
        SCOPED_TRACE("pair " + std::to_string(static_cast<int>(r[0])));
        // Column 0 is the pair number, columns 1 to 3 the first colour, 4 to 6 the second, and
        // column 7 the published difference.
        const float L1 = r[1], a1 = r[2], b1 = r[3], L2 = r[4], a2 = r[5], b2 = r[6];
        EXPECT_NEAR(DeltaE2000(L1, a1, b1, L2, a2, b2, nullptr, false), r[7], 1e-4);
        // Swapping the colours must not change the result, although the mean hue and the rotation
        // term are awkward to keep symmetric near the 0 and 360 degree boundary.
        EXPECT_NEAR(DeltaE2000(L2, a2, b2, L1, a1, b1, nullptr, false), r[7], 1e-4);
    }
}

TEST(DeltaE76, ReproducesTheCrossCheckPairs) {
    const std::string path = colourDifferenceFile("delta_e_76_94_cmc_crosscheck.csv");
    const auto rows = PublishedCsv::readFile(path).numericRows();
    if (rows.empty())
        GTEST_SKIP() << "colour-difference cross-check not found at " << path;
    for (const auto& r : rows) {
        SCOPED_TRACE("pair " + std::to_string(static_cast<int>(r[0])));
        EXPECT_NEAR(DeltaE76(r[1], r[2], r[3], r[4], r[5], r[6], nullptr), r[7], 1e-3);
        // The file's CIE94 weights by the first chroma and these chromas differ, so it cannot
        // check the symmetric variant; what it can check is that the order does not matter.
        EXPECT_NEAR(DeltaE94(r[1], r[2], r[3], r[4], r[5], r[6], nullptr),
                    DeltaE94(r[4], r[5], r[6], r[1], r[2], r[3], nullptr), 1e-3);
    }
}

TEST(DeltaE76, ComponentsAreLightnessChromaAndHueAngleDifferences) {
    float c[3];
    // The differences in L, a and b are 10, -10 and 10, hence sqrt(300). Both chromas are 10 and
    // the hues are 90 and 0 degrees, so the components are 10, 0 and 90. The last is an angle, so
    // the components do not combine to the returned difference.
    EXPECT_NEAR(DeltaE76(60, 0, 10, 50, 10, 0, c), std::sqrt(300.0f), 1e-5);
    EXPECT_NEAR(c[0], 10.0f, 1e-6);
    EXPECT_NEAR(c[1], 0.0f, 1e-6);
    EXPECT_NEAR(c[2], 90.0f, 1e-4);
}

// Little CMS is an independent implementation; single against double precision.
TEST(DeltaE, AgreesWithLittleCmsOnAGrid) {
    // The grid includes a and b of 0 and 0.5 either side of it, where chroma is tiny and the hue
    // angle is undefined or changes quickly.
    const float Ls[] = {5, 35, 50, 72, 98};
    const float abs[] = {-90, -40, -7, -0.5f, 0, 0.5f, 7, 40, 90};
    const cmsCIELab second[] = {{50, 0, 0}, {40, 20, -30}, {85, -60, 75}, {20, 3, 2}};
    for (const cmsCIELab& lab2 : second)
        for (float L : Ls)
            for (float a : abs)
                for (float b : abs) {
                    SCOPED_TRACE(testing::Message() << L << " " << a << " " << b << " vs " << lab2.L
                                                    << " " << lab2.a << " " << lab2.b);
                    const cmsCIELab lab1 = {L, a, b};
                    const float L2 = lab2.L, a2 = lab2.a, b2 = lab2.b;
                    // The three ones are the weights for lightness, chroma and hue, which leave
                    // the formula unscaled.
                    const double e00 = cmsCIE2000DeltaE(&lab1, &lab2, 1, 1, 1);
                    // The tolerance grows with the difference because single-precision error does:
                    // at a difference of 100 it is 0.002.
                    EXPECT_NEAR(DeltaE2000(L, a, b, L2, a2, b2, nullptr, false), e00,
                                1e-3 + 1e-5 * e00);
                    const double e76 = cmsDeltaE(&lab1, &lab2);
                    EXPECT_NEAR(DeltaE76(L, a, b, L2, a2, b2, nullptr), e76, 1e-4 * (1 + e76));
                }
}

TEST(DeltaE2000, LightnessWeightAndComponents) {
    float c[3];
    // Pure lightness difference around L = 35: S_L = 1 + 0.015 * 225 / sqrt(245).
    EXPECT_NEAR(DeltaE2000(40, 0, 0, 30, 0, 0, c, false), 8.226249f, 1e-4);
    // The mean lightness is 35, so S_L = 1 + 3.375 / 15.652 = 1.2156 and 10 / 1.2156 = 8.2262. The
    // component is the weighted difference, not the raw 10.
    EXPECT_NEAR(c[0], 8.226249f, 1e-4);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    // This variant holds S_L at 1, so the same pair gives the full 10.
    EXPECT_NEAR(DeltaE2000SL1(40, 0, 0, 30, 0, 0, c), 10.0f, 1e-5);
    EXPECT_NEAR(c[0], 10.0f, 1e-5);
    // Swapping the colours turns the component negative: it is first minus second, while the
    // returned difference has no sign.
    DeltaE2000SL1(30, 0, 0, 40, 0, 0, c);
    EXPECT_NEAR(c[0], -10.0f, 1e-5);
    // Around L = 50 the lightness weight is 1 either way.
    EXPECT_FLOAT_EQ(DeltaE2000SL1(55, 10, -20, 45, 12, -25, nullptr),
                    DeltaE2000(55, 10, -20, 45, 12, -25, nullptr, false));
}

// CIE94 with the geometric mean of the chromas: equal chromas are the published formula, other
// pairs are worked by hand.
TEST(DeltaE94, SymmetricVariantByHand) {
    struct Case {
        float lab1[3], lab2[3];
        float dE, dL, dCw, dHw;
    };
    const Case cases[] = {
        // C1 = C2 = 5: SC = 1.225, SH = 1.075, dH = sqrt(2).
        {{50, 3, 4}, {50, 4, 3}, 1.3155475f, 0.0f, 0.0f, 1.3155475f},
        // C1 = 50, C2 = 20, Cm = sqrt(1000); t = 400.
        {{60, 30, 40}, {55, 0, 20}, 19.034548f, 5.0f, 12.381218f, 13.565377f},
        {{55, 0, 20}, {60, 30, 40}, 19.034548f, -5.0f, -12.381218f, 13.565377f},
    };
    // For the second case the chroma difference is 30 and SC = 1 + 0.045 * 31.623 = 2.423, giving
    // 12.381. The squared hue difference is 900 + 400 - 900 = 400, so 20 / 1.4743 gives 13.565.
    // With the lightness difference of 5, the root of the summed squares is 19.035.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lab1[0] << " " << c.lab1[1] << " " << c.lab1[2]);
        float comps[3];
        EXPECT_NEAR(
            DeltaE94(c.lab1[0], c.lab1[1], c.lab1[2], c.lab2[0], c.lab2[1], c.lab2[2], comps), c.dE,
            1e-4);
        EXPECT_NEAR(comps[0], c.dL, 1e-4);
        EXPECT_NEAR(comps[1], c.dCw, 1e-4);
        // Lightness and chroma components change sign when the colours are swapped, but the hue
        // component stays positive, as the third case shows.
        EXPECT_NEAR(comps[2], c.dHw, 1e-4);
    }
}

TEST(DeltaE94, IdenticalColoursGiveZeroWithNegativeZeroHueTerm) {
    float c[3];
    EXPECT_EQ(DeltaE94(50, 20, -30, 50, 20, -30, c), 0.0f);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[2], 0.0f);
    // Negative zero compares equal to zero, so the check above cannot tell them apart; only the
    // sign bit shows it.
    EXPECT_TRUE(std::signbit(c[2]));
}

TEST(XYZToLab, HandValuesAgainstD50) {
    struct Case {
        float XYZ[3];
        float Lab[3];
    };
    // In the last case all three ratios lie in the linear part, where the offset 16 / 116 cancels
    // between channels: a = 500 * 7.787 * (-0.051855 + 0.05) = -7.224. Lightness would be about
    // -45 and is raised to 0. Without the clamp, the case with Z = 0 would give b = 200 * (1 - 16
    // / 116) = 172.4.
    const Case cases[] = {
        {{96.422f, 100, 82.521f}, {100, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{48.211f, 50, 41.2605f}, {76.06926f, 0, 0}},    // t = 0.5: 116 * 0.5^(1/3) - 16
        {{17.75975f, 18.41865f, 15.19917f}, {50, 0, 0}}, // Y = (66 / 116)^3
        {{0.533718f, 0.553526f, 0.456774f}, {5, 0, 0}},  // linear part: L = 903.3 Y
        {{96.422f, 100, 0}, {100, 0, 127.996f}},         // b clamped
        {{300, 100, 82.521f}, {100, 127.996f, 0}},       // a clamped
        {{0, 100, 82.521f}, {100, -128, 0}},             // a clamped below
        {{-5, -5, -5}, {0, -7.22394f, 16.49386f}},       // L clamped; a, b from the linear part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.XYZ[0] << " " << c.XYZ[1] << " " << c.XYZ[2]);
        float Lab[3];
        XYZToLabD50(c.XYZ, Lab);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Lab[i], c.Lab[i], 2e-3);
        // The general function with D50 passed in must match the one with the white built in,
        // clamps included.
        XYZToLab(c.XYZ, Lab, kD50);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Lab[i], c.Lab[i], 2e-3);
    }
    float Lab[3];
    // The temporary array lives until the end of the full expression, so its pointer stays valid
    // for the call. The unclamped value of a is about 230.
    XYZToLabD50Unclamped(std::array<float, 3>{300, 100, 82.521f}.data(), Lab);
    EXPECT_GT(Lab[1], 127.996f);
}

TEST(XYZToLab, OtherWhite) {
    const float d65[3] = {95.047f, 100, 108.883f};
    float Lab[3];
    // A white measured against itself must be neutral. Had the function ignored its third argument
    // and used D50, a and b would be far from 0.
    XYZToLab(d65, Lab, d65);
    EXPECT_NEAR(Lab[0], 100, 1e-4);
    EXPECT_NEAR(Lab[1], 0, 1e-4);
    EXPECT_NEAR(Lab[2], 0, 1e-4);
}

TEST(LabToXYZ, HandValuesAndClamps) {
    float X, Y, Z;
    // (50 + 16) / 116 = 0.56897, and its cube 0.184187 times each component of the white gives the
    // three values.
    LabToXYZD50Split(50, 0, 0, &X, &Y, &Z);
    EXPECT_NEAR(X, 17.75975f, 1e-3);
    EXPECT_NEAR(Y, 18.41865f, 1e-3);
    EXPECT_NEAR(Z, 15.19917f, 1e-3);
    // L = 5 lies on the linear segment, where Y = 100 * 5 / 903.3 = 0.5535; the cube would give a
    // different result.
    LabToXYZD50Split(5, 0, 0, &X, &Y, &Z);
    EXPECT_NEAR(Y, 0.553526f, 1e-4);
    LabToXYZD50Split(100, 0, 0, &X, &Y, &Z);
    EXPECT_NEAR(X, 96.422f, 1e-3);
    EXPECT_NEAR(Z, 82.521f, 1e-3);

    float XYZ[3];
    // Unclamped, Y would be 100 * (316 / 116)^3, about 2021; this function stops at 200.
    LabToXYZD50(std::array<float, 3>{300, 0, 0}.data(), XYZ);
    EXPECT_FLOAT_EQ(XYZ[1], 200.0f);
    LabToXYZD50(std::array<float, 3>{0, 0, 300}.data(), XYZ);
    EXPECT_FLOAT_EQ(XYZ[2], 0.0f);
    // The split form leaves out-of-range results alone. The Z term is 16 / 116 - 300 / 200 =
    // -1.362, so Z is negative here where the array form above returned 0.
    LabToXYZD50Split(0, 0, 300, &X, &Y, &Z);
    EXPECT_LT(Z, 0.0f);
}

// Little CMS's own Lab conversions with the same white, on the 0..1 scale.
TEST(XYZToLab, RoundTripsAndAgreesWithLittleCms) {
    // Little CMS works with a white of Y = 1, so the white is scaled down here and its results are
    // scaled up by 100 below.
    const cmsCIEXYZ white = {kD50[0] / 100, kD50[1] / 100, kD50[2] / 100};
    for (float L = 0; L <= 100; L += 12.5f)
        for (float a = -100; a <= 100; a += 25)
            for (float b = -100; b <= 100; b += 25) {
                SCOPED_TRACE(testing::Message() << L << " " << a << " " << b);
                float XYZ[3];
                LabToXYZD50Split(L, a, b, &XYZ[0], &XYZ[1], &XYZ[2]);
                const cmsCIELab lab = {L, a, b};
                cmsCIEXYZ ref;
                cmsLab2XYZ(&white, &ref, &lab);
                EXPECT_NEAR(XYZ[0], ref.X * 100, 1e-3);
                EXPECT_NEAR(XYZ[1], ref.Y * 100, 1e-3);
                EXPECT_NEAR(XYZ[2], ref.Z * 100, 1e-3);

                float back[3];
                // With the unclamped form no clamp can mask a deviation, for instance at L = 100.
                XYZToLabD50Unclamped(XYZ, back);
                EXPECT_NEAR(back[0], L, 2e-3);
                EXPECT_NEAR(back[1], a, 2e-3);
                EXPECT_NEAR(back[2], b, 2e-3);

                float C, h;
                LabToLCh(a, b, &C, &h);
                const cmsCIELab lab2 = {L, a, b};
                cmsCIELCh lch;
                cmsLab2LCh(&lch, &lab2);
                EXPECT_NEAR(C, lch.C, 1e-3);
                // At zero chroma the hue has no meaning, so the two libraries need not agree on
                // it. Rebuilding a and b below still covers that point.
                if (lch.C > 0) {
                    EXPECT_NEAR(h, lch.h, 1e-3);
                }
                const float rad = h * 3.14159265f / 180.0f;
                EXPECT_NEAR(C * std::cos(rad), a, 1e-3);
                EXPECT_NEAR(C * std::sin(rad), b, 1e-3);
            }
}

TEST(LabToLCh, HueQuadrantsAndAxes) {
    struct Case {
        float a, b, C, h;
    };
    // Hue must come out from 0 up to 360 degrees, not as the signed angle of an arctangent: for
    // (-3, -4) it is 180 + 53.1301 = 233.1301.
    const Case cases[] = {
        {0, -5, 5, 270},       {0, 5, 5, 90},          {0, 0, 0, 0},
        {5, 0, 5, 0},          {-5, 0, 5, 180},        {3, 4, 5, 53.1301f},
        {-3, 4, 5, 126.8699f}, {-3, -4, 5, 233.1301f}, {3, -4, 5, 306.8699f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        float C, h;
        LabToLCh(c.a, c.b, &C, &h);
        EXPECT_NEAR(C, c.C, 1e-5);
        EXPECT_NEAR(h, c.h, 1e-3);
        LabToLChScaled(c.a, c.b, &C, &h);
        // The scaled form maps the full circle to 100, so 270 degrees becomes 75. Only the hue is
        // compared.
        EXPECT_NEAR(h, c.h / 3.6f, 1e-3);
    }
}

TEST(XYZToxyY, ChromaticityAndBlack) {
    float x, y, Y;
    XYZToxyY(96.422f, 100, 82.521f, &x, &y, &Y);
    EXPECT_NEAR(x, 0.345669f, 1e-5);
    EXPECT_NEAR(y, 0.358496f, 1e-5);
    EXPECT_FLOAT_EQ(Y, 100.0f);
    // Black has a sum of 0, which leaves the chromaticity undefined. The function returns the D50
    // chromaticity, rounded to four digits, instead of dividing by zero.
    XYZToxyY(0, 0, 0, &x, &y, &Y);
    EXPECT_FLOAT_EQ(x, 0.3457f);
    EXPECT_FLOAT_EQ(y, 0.3585f);
    EXPECT_FLOAT_EQ(Y, 0.0f);

    float X, Z;
    xyYToXYZ(0.345669f, 0.358496f, 100, &X, &Y, &Z);
    EXPECT_NEAR(X, 96.422f, 1e-2);
    EXPECT_NEAR(Y, 100.0f, 1e-5);
    EXPECT_NEAR(Z, 82.521f, 1e-2);
    // A y of 0 would be a divisor. The result is black, and even the given Y of 50 is dropped.
    xyYToXYZ(0.3, 0, 50, &X, &Y, &Z);
    EXPECT_EQ(X, 0.0f);
    EXPECT_EQ(Y, 0.0f);
    EXPECT_EQ(Z, 0.0f);
}

TEST(RGB16ToXYZ, WhiteBlackAndClamps) {
    float X, Y, Z;
    RGB16ToXYZ(65535, 65535, 65535, &X, &Y, &Z, 2.2f, false);
    EXPECT_NEAR(X, 92.97f, 5e-3);
    EXPECT_NEAR(Y, 100.0f, 5e-3);
    EXPECT_NEAR(Z, 68.07f, 5e-3);
    // The last argument changes where full-scale RGB lands: with true it is the D50 white, with
    // false X and Z are lower while Y is still 100.
    RGB16ToXYZ(65535, 65535, 65535, &X, &Y, &Z, 2.2f, true);
    EXPECT_NEAR(X, 96.422f, 1e-3);
    EXPECT_NEAR(Y, 100.0f, 1e-3);
    EXPECT_NEAR(Z, 82.521f, 1e-3);
    RGB16ToXYZ(0, 0, 0, &X, &Y, &Z, 2.2f, true);
    EXPECT_EQ(X, 0.0f);
    EXPECT_EQ(Y, 0.0f);
    EXPECT_EQ(Z, 0.0f);
    // Blue alone has a negative Y; far above full scale every component stops at 150.
    RGB16ToXYZ(0, 0, 65535, &X, &Y, &Z, 1.0f, false);
    EXPECT_EQ(Y, 0.0f);
    // 200000 / 65535 is about 3.05, and its 2.2 power about 11.6, so white would land far above
    // the limit of 150.
    RGB16ToXYZ(200000, 200000, 200000, &X, &Y, &Z, 2.2f, true);
    EXPECT_EQ(X, 150.0f);
    EXPECT_EQ(Y, 150.0f);
    EXPECT_EQ(Z, 150.0f);
    // Negative inputs keep their sign through the power.
    RGB16ToXYZ(-65535, 0, 0, &X, &Y, &Z, 2.2f, false);
    // A plain pow() of a negative base with exponent 2.2 is NaN, which would fail here. Keeping
    // the sign gives a negative X, which is then raised to 0.
    EXPECT_EQ(X, 0.0f);
}

TEST(HSV, TextbookValues) {
    struct Case {
        float rgb[3];
        float h, s, v;
    };
    // Hue is in degrees. Black returns -1 for its undefined hue, while other greys return 0. For
    // (1, 0, 0.25) the hue is 60 * (0 - 0.25) / 1 = -15, brought into range as 345.
    const Case cases[] = {
        {{0, 0, 0}, -1, 0, 0},
        {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
        {{1, 1, 1}, 0, 0, 1},
        {{1, 0, 0}, 0, 1, 1},
        {{0, 1, 0}, 120, 1, 1},
        {{0, 0, 1}, 240, 1, 1},
        {{1, 1, 0}, 60, 1, 1},
        {{0, 1, 1}, 180, 1, 1},
        {{1, 0, 1}, 300, 1, 1},
        {{1, 0, 0.25f}, 345, 1, 1},
        {{0.5f, 0.25f, 0.25f}, 0, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2]);
        HSVColour hsv;
        RGBToHSV(c.rgb, &hsv);
        EXPECT_NEAR(hsv.hue, c.h, 1e-4);
        EXPECT_NEAR(hsv.saturation, c.s, 1e-6);
        EXPECT_NEAR(hsv.value, c.v, 1e-6);
        float rgb[3];
        // The converted colour goes straight back, so the inverse has to accept the hue of -1 that
        // black produces.
        HSVToRGB(hsv, rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], c.rgb[i], 1e-6);
    }
}

TEST(HSV, HueWrapsAt360) {
    struct Case {
        float hue;
        float rgb[3];
    };
    // A hue of 420 acts as 60 and -60 as 300. The tiny negative hue is the delicate one: adding
    // 360 in single precision rounds to exactly 360, so wrapping once can still leave a value
    // outside the range. NaN falls back to red.
    const Case cases[] = {
        {360, {1, 0, 0}},    {720, {1, 0, 0}},        {420, {1, 1, 0}}, {-60, {1, 0, 1}},
        {-1e-7f, {1, 0, 0}}, {359.99997f, {1, 0, 0}}, {NAN, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        float rgb[3];
        HSVToRGB(HSVColour{c.hue, 1, 1}, rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], c.rgb[i], 1e-4);
    }
}

TEST(HSL, TextbookValues) {
    struct Case {
        float rgb[3];
        float h, l, s;
    };
    // Inputs run to 255 and lightness and saturation to 100. For (255, 191.25, 191.25) the
    // extremes are 1 and 0.75, so lightness is 87.5 and saturation 0.25 / (2 - 1.75) = 1. The last
    // case gives plain red only if inputs are limited to 0..255 first; otherwise its lightness
    // would be about 54.9.
    const Case cases[] = {
        {{255, 0, 0}, 0, 50, 100},
        {{0, 255, 0}, 120, 50, 100},
        {{0, 0, 255}, 240, 50, 100},
        {{255, 255, 0}, 60, 50, 100},
        {{255, 0, 255}, 300, 50, 100},
        {{0, 0, 0}, 0, 0, 0},
        {{255, 255, 255}, 0, 100, 0},
        {{128, 128, 128}, 0, 50.196f, 0},
        {{255, 0, 1}, 359.765f, 50, 100},
        {{191.25f, 63.75f, 63.75f}, 0, 50, 50},
        {{255, 191.25f, 191.25f}, 0, 87.5f, 100},
        {{300, -20, 0}, 0, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2]);
        float h, l, s;
        RGBToHSL(c.rgb, &h, &l, &s);
        EXPECT_NEAR(h, c.h, 1e-2);
        EXPECT_NEAR(l, c.l, 1e-3);
        EXPECT_NEAR(s, c.s, 1e-3);
    }
}

TEST(HLS, EightAndSixteenBit) {
    struct Case {
        uint8_t rgb[3];
        uint8_t h, l, s;
    };
    // Textbook HLS on 0..255; hues rounded down where the integer rule truncates.
    const Case cases[] = {
        {{255, 0, 0}, 0, 127, 255},    {{0, 255, 0}, 85, 127, 255}, {{0, 0, 255}, 170, 127, 255},
        {{100, 100, 100}, 0, 100, 0},  {{0, 0, 0}, 0, 0, 0},        {{255, 200, 200}, 0, 227, 255},
        {{255, 0, 10}, 254, 127, 255}, {{64, 32, 32}, 0, 48, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.rgb[0]) << " " << int(c.rgb[1]) << " " << int(c.rgb[2]));
        uint8_t h, l, s;
        RGB8ToHLS(c.rgb[0], c.rgb[1], c.rgb[2], &h, &l, &s);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(s, c.s);
        uint16_t h16, l16, s16;
        // The low byte is dropped: any 16-bit value of the same 8-bit step gives the same result.
        const auto wide = [](uint8_t v) {
            return static_cast<uint16_t>(v * 257 + (v < 255 ? 200 : 0));
        };
        RGB16ToHLS(wide(c.rgb[0]), wide(c.rgb[1]), wide(c.rgb[2]), &h16, &l16, &s16);
        // The 16-bit results are the 8-bit ones times 257, which maps 255 exactly to 65535 but
        // adds no finer resolution.
        EXPECT_EQ(h16, c.h * 257);
        EXPECT_EQ(l16, c.l * 257);
        EXPECT_EQ(s16, c.s * 257);
    }
}

TEST(HLS, SixteenBitOrderIsHueLightnessSaturation) {
    uint16_t first, second, third;
    // Pure green gives three different results, 21845, 32639 and 65535, so an exchange of any two
    // outputs is caught.
    RGB16ToHLS(0, 65535, 0, &first, &second, &third);
    EXPECT_EQ(first, 85 * 257);
    EXPECT_EQ(second, 127 * 257);
    EXPECT_EQ(third, 65535);
}

TEST(DcpHSV, WhiteAndRoundTrips) {
    HSVColour hsv;
    XYZToDcpHSV(kD50, &hsv, false);
    EXPECT_NEAR(hsv.saturation, 0.0f, 2e-3);
    EXPECT_NEAR(hsv.value, 1.0f, 2e-3);

    float XYZ[3];
    // With saturation 0 the hue of 123 must have no influence, and a value of 1 gives white.
    DcpHSVToXYZ(HSVColour{123, 0, 1}, XYZ, true);
    EXPECT_NEAR(XYZ[0], 96.4f, 1e-3);
    EXPECT_NEAR(XYZ[1], 100.0f, 1e-3);
    EXPECT_NEAR(XYZ[2], 82.5f, 1e-3);

    const float colours[][3] = {{20, 25, 15}, {40, 30, 10}, {10, 12, 30}, {5, 5, 4}};
    for (const auto& c : colours)
        for (bool coded : {false, true}) {
            SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2] << coded);
            // Both calls get the same flag; a value written under one setting and read under the
            // other would not return the original colour.
            XYZToDcpHSV(c, &hsv, coded);
            DcpHSVToXYZ(hsv, XYZ, coded);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(XYZ[i], c[i], 0.05f);
        }
    // sRGB decoding of the value: 0.5 encoded is 0.2140 linear.
    DcpHSVToXYZ(HSVColour{0, 0, 0.2140f}, XYZ, true);
    // The flags differ on purpose of the check: in the round trips above the encoding cancels out,
    // whereas here 0.2140 goes in with true and must come back as 0.5 with false.
    XYZToDcpHSV(XYZ, &hsv, false);
    EXPECT_NEAR(hsv.value, 0.5f, 1e-3);
}

TEST(InterpolateTable, LookupAndBounds) {
    InterpolationTable table{};
    const float pairs[][2] = {{0, 10}, {10, 20}, {20, 20}, {40, 0}};
    table.count = 4;
    for (int i = 0; i < 4; ++i) {
        table.pairs[i][0] = pairs[i][0];
        table.pairs[i][1] = pairs[i][1];
    }
    struct Case {
        float x, y;
    };
    // Between points the result is linear: 5 lies halfway from 10 to 20 and gives 15, and 30
    // halfway from 20 to 0 gives 10. Outside the table the end values are held, and NaN gives the
    // last one.
    const Case cases[] = {{-5, 10}, {0, 10}, {5, 15}, {10, 20}, {15, 20},
                          {30, 10}, {40, 0}, {99, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(InterpolateTable(c.x, table), c.y);
    }

    // With no usable points the input comes back unchanged, so an empty table acts as the identity
    // rather than as zero.
    table.count = 0;
    EXPECT_FLOAT_EQ(InterpolateTable(7, table), 7);
    table.count = -3;
    EXPECT_FLOAT_EQ(InterpolateTable(7, table), 7);
    for (int i = 0; i < kInterpolationTableCapacity; ++i) {
        table.pairs[i][0] = static_cast<float>(i);
        table.pairs[i][1] = static_cast<float>(2 * i);
    }
    // The count now exceeds the array. It has to be limited to the capacity, or the lookup would
    // read past the pairs; the last stored point, with y = 2x, gives the expected end value.
    table.count = 32767;
    EXPECT_FLOAT_EQ(InterpolateTable(1000, table), 2.0f * (kInterpolationTableCapacity - 1));
    EXPECT_FLOAT_EQ(InterpolateTable(2.5f, table), 5.0f);
}

} // namespace

namespace {

TEST(SelectDeltaE, FormulaIndex) {
    // Pair 1 of Sharma, Wu and Dalal (2005): CIEDE2000 2.0425.
    const std::string path =
        std::string(VELMOR_TESTDATA_DIR) + "/colour-difference/ciede2000_sharma2005.csv";
    std::ifstream in(path);
    if (!in)
        GTEST_SKIP() << "no " << path;
    std::string line;
    // Skips blank lines, comments and the header, which starts with p. The loop stops with the
    // first data row left in the line, which is why its body is empty.
    while (std::getline(in, line) && (line.empty() || line[0] == '#' || line[0] == 'p'))
        ;
    std::istringstream row(line);
    std::string field;
    std::vector<double> values;
    while (std::getline(row, field, ','))
        values.push_back(std::stod(field));
    // Fatal on mismatch, because the indices up to 7 below are used without further checks.
    ASSERT_EQ(values.size(), 8u);
    const float lab1[3] = {static_cast<float>(values[1]), static_cast<float>(values[2]),
                           static_cast<float>(values[3])};
    const float lab2[3] = {static_cast<float>(values[4]), static_cast<float>(values[5]),
                           static_cast<float>(values[6])};
    EXPECT_NEAR(selectDeltaE(2, lab1, lab2), values[7], 1e-4);
    // Equal lightness: S_L does not matter.
    EXPECT_NEAR(selectDeltaE(3, lab1, lab2), values[7], 1e-4);
    // Index 0 is the plain distance; the lightness term is left out because it is zero for this
    // pair.
    EXPECT_NEAR(selectDeltaE(0, lab1, lab2),
                std::sqrt(std::pow(values[2] - values[5], 2) + std::pow(values[3] - values[6], 2)),
                1e-4);
    // Only the sign is checked for index 1, as the file holds no value for that formula.
    EXPECT_GT(selectDeltaE(1, lab1, lab2), 0.0f);
    // An index outside 0 to 3 returns 0, which a caller cannot tell from two identical colours.
    EXPECT_EQ(selectDeltaE(4, lab1, lab2), 0.0f);
    EXPECT_EQ(selectDeltaE(-1, lab1, lab2), 0.0f);
}

} // namespace
