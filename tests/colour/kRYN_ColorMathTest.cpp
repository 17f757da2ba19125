/*
 * Checks the colour arithmetic helpers: colour differences, chroma and hue, temperature tables,
 * HSV, XYZ and Lab, the sRGB curve, 3 x 3 matrices and the 16-bit Lab encoding. Expected values
 * come from CSV tables, from small examples worked by hand, or from Little CMS run on the same
 * input. The tests share no state, and several conversions are also run back to their input.
 */
#include "kRYN_ColorMath.h"
#include "Lab16.h"
#include "PublishedCsv.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<std::string>> readCsv(const std::string& relativePath) {
    return PublishedCsv::read(relativePath).rows;
}

// Cells as numbers in the C locale.
double num(const std::string& text) {
    return PublishedCsv::number(text);
}

TEST(ColorMath, Ciede2000ReproducesSharmaPairs) {
    const auto rows = readCsv("colour-difference/ciede2000_sharma2005.csv");
    // The row count is asserted since a loop over an empty table would pass without checking
    // anything.
    ASSERT_EQ(rows.size(), 34u);
    for (const auto& row : rows) {
        SCOPED_TRACE("pair " + row[0]);
        const double lab1[3] = {num(row[1]), num(row[2]), num(row[3])};
        const double lab2[3] = {num(row[4]), num(row[5]), num(row[6])};
        const double expected = num(row[7]);
        EXPECT_NEAR(kRYN_colorDifference(lab1, lab2, 2, nullptr, nullptr, nullptr), expected, 1e-4);
        // Two things at once: the total does not depend on the order of the colours, and a method
        // number outside 0 to 3, here 99, gives the same as method 2.
        EXPECT_NEAR(kRYN_colorDifference(lab2, lab1, 99, nullptr, nullptr, nullptr), expected,
                    1e-4);
    }
}

TEST(ColorMath, Cie76AndCie94AgainstCrossCheckAndWorkedExamples) {
    const auto rows = readCsv("colour-difference/delta_e_76_94_cmc_crosscheck.csv");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        SCOPED_TRACE("pair " + row[0]);
        const double lab1[3] = {num(row[1]), num(row[2]), num(row[3])};
        const double lab2[3] = {num(row[4]), num(row[5]), num(row[6])};
        const double expected = num(row[7]);
        EXPECT_NEAR(kRYN_colorDifference(lab1, lab2, 0, nullptr, nullptr, nullptr), expected,
                    expected * 1e-6);
    }

    // Sides of 3 and 4 in a* and b*, so the CIE76 distance is exactly 5.
    const double grey[3] = {50, 0, 0}, warm[3] = {50, 3, 4};
    EXPECT_DOUBLE_EQ(kRYN_colorDifference(grey, warm, 0, nullptr, nullptr, nullptr), 5.0);

    // Equal chromas of 10: S_C = 1.45, S_H = 1.15 and a hue part of sqrt(200).
    const double red[3] = {50, 10, 0}, yellow[3] = {50, 0, 10};
    double d1, d2, d3;
    // With equal chromas the chroma part vanishes and hue alone remains: 14.142 / 1.15 = 12.298.
    EXPECT_NEAR(kRYN_colorDifference(red, yellow, 1, &d1, &d2, &d3), std::sqrt(200.0) / 1.15, 1e-5);
    EXPECT_EQ(d1, 0.0);
    EXPECT_NEAR(d2, 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(d3), std::sqrt(200.0) / 1.15, 1e-5);
    EXPECT_NEAR(kRYN_colorDifference(yellow, red, 1, nullptr, nullptr, nullptr),
                std::sqrt(200.0) / 1.15, 1e-5);
}

TEST(ColorMath, ComponentsAreFirstMinusSecond) {
    const double lab1[3] = {60, 20, 10}, lab2[3] = {50, 10, 5};
    struct Case {
        int method;
    };
    // Methods 0 to 3 are CIE76, CIE94, CIEDE2000 and CIEDE2000 with a lightness weight of 1. Both
    // colours have the hue angle atan(0.5), so the third component is near zero and its sign is
    // not checked.
    for (const Case& c : {Case{0}, Case{1}, Case{2}, Case{3}}) {
        SCOPED_TRACE(c.method);
        double d1, d2, d3;
        kRYN_colorDifference(lab1, lab2, c.method, &d1, &d2, &d3);
        EXPECT_GT(d1, 0.0);
        EXPECT_GT(d2, 0.0);
        double e1, e2, e3;
        kRYN_colorDifference(lab2, lab1, c.method, &e1, &e2, &e3);
        EXPECT_NEAR(d1, -e1, 1e-4);
        EXPECT_NEAR(d2, -e2, 1e-4);

        double z1 = 1, z2 = 1, z3 = 1;
        EXPECT_EQ(kRYN_colorDifference(lab1, lab1, c.method, &z1, &z2, &z3), 0.0);
        EXPECT_EQ(z1, 0.0);
        EXPECT_EQ(z2, 0.0);
        EXPECT_EQ(z3, 0.0);
    }
}

// The CIELAB differences: their squares add up to CIE76's, whatever the hues, and dH* is a
// length along the hue circle, not the hue angle's difference (a near-white patch whose hue
// angle is far off differs little).
TEST(ColorMath, LabDifferencesAddUpToCie76) {
    // The signs follow first minus second along the hue circle. Red to yellow: chromas of 10 a
    // quarter turn apart give -2 x 10 x sin(45 degrees) = -14.142. Across the negative a* axis: 2
    // x sqrt(101) x sin(atan(0.1)) = 2, which is the whole b* step.
    const struct {
        const char* name;
        double lab1[3];
        double lab2[3];
        double dC;
        double dH;
    } cases[] = {
        {"red to yellow", {50, 10, 0}, {50, 0, 10}, 0.0, -std::sqrt(200.0)},
        {"yellow to red", {50, 0, 10}, {50, 10, 0}, 0.0, std::sqrt(200.0)},
        // The hue turns by a small angle through 180 degrees, not by nearly a full turn.
        {"across the negative a axis", {50, -10, -1}, {50, -10, 1}, 0.0,
         2.0 * std::sqrt(101.0) * std::sin(std::atan(0.1))},
        // dH* is given by the sum of squares only.
        {"near white, hues far apart", {95, 0.6, 0.1}, {96, 0.3, 0.5},
         std::hypot(0.6, 0.1) - std::hypot(0.3, 0.5), std::nan("")},
        {"one grey", {50, 0, 0}, {50, 3, 4}, -5.0, 0.0},
        {"alike", {60, 20, 10}, {60, 20, 10}, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kRYN_LabDifferences d = kRYN_labDifferences(c.lab1, c.lab2);
        EXPECT_DOUBLE_EQ(d.dL, c.lab1[0] - c.lab2[0]);
        EXPECT_DOUBLE_EQ(d.da, c.lab1[1] - c.lab2[1]);
        EXPECT_DOUBLE_EQ(d.db, c.lab1[2] - c.lab2[2]);
        EXPECT_NEAR(d.dC, c.dC, 1e-9);
        // NaN marks an expectation that is left out; compared directly it would fail, as NaN is
        // near nothing.
        if (!std::isnan(c.dH))
            EXPECT_NEAR(d.dH, c.dH, 1e-9);
        EXPECT_NEAR(d.dL * d.dL + d.dC * d.dC + d.dH * d.dH,
                    std::pow(kRYN_colorDifference(c.lab1, c.lab2, 0, nullptr, nullptr, nullptr), 2),
                    1e-4);
    }
    // The hue angles are about 9 and 59 degrees, but with chromas near 0.6 the hue length comes to
    // about 0.50.
    const double nearWhite[3] = {95, 0.6, 0.1}, otherHue[3] = {96, 0.3, 0.5};
    EXPECT_LT(std::fabs(kRYN_labDifferences(nearWhite, otherHue).dH), 0.6);
}

TEST(ColorMath, LightnessWeightOneChangesOnlyTheLightnessTerm) {
    const double lab1[3] = {80, 10, 10}, lab2[3] = {70, 10, 10};
    double full, l1;
    const double de00 = kRYN_colorDifference(lab1, lab2, 2, &full, nullptr, nullptr);
    const double sl1 = kRYN_colorDifference(lab1, lab2, 3, &l1, nullptr, nullptr);
    // Lbar' = 75: S_L = 1 + 0.015 x 625 / sqrt(645).
    const double SL = 1.0 + 0.015 * 625.0 / std::sqrt(645.0);
    // S_L is about 1.369, so CIEDE2000 gives 7.304 while method 3 keeps 10. The first component
    // equals the total because a* and b* are the same in both colours.
    EXPECT_NEAR(sl1, 10.0, 1e-5);
    EXPECT_NEAR(de00, 10.0 / SL, 1e-5);
    EXPECT_NEAR(full, 10.0 / SL, 1e-5);
    EXPECT_NEAR(l1, 10.0, 1e-5);
}

TEST(ColorMath, ChromaAndHueInHundredthsOfATurn) {
    struct Case {
        float a, b, chroma, degrees;
    };
    // Hue is measured from the +a* axis and stays non-negative: (1, -1) is 315 degrees, or 87.5,
    // rather than -45. The neutral point, which has no hue, gives 0.
    for (const Case& c :
         {Case{0, -5, 5, 270}, Case{0, 5, 5, 90}, Case{0, 0, 0, 0}, Case{-3, 0, 3, 180},
          Case{1, 1, std::sqrt(2.0f), 45}, Case{1, -1, std::sqrt(2.0f), 315}}) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        float chroma, hue;
        kRYN_chromaHue(c.a, c.b, &chroma, &hue);
        EXPECT_FLOAT_EQ(chroma, c.chroma);
        EXPECT_NEAR(hue, c.degrees * 0.27777777f, 1e-4);
    }
    float chroma, hue;
    kRYN_chromaHue(0, -5, &chroma, &hue);
    // The loop's tolerance would accept 75 itself; 270 degrees has to come out strictly below it
    // in float.
    EXPECT_LT(hue, 75.0f);
}

// The two functions number the same illuminants differently: D65 is 3 for the first and 21 for the
// second. A number with no listed temperature gives 0.
TEST(ColorMath, TemperatureTables) {
    EXPECT_EQ(kRYN_illuminantTemperature(2), 3000.0);
    EXPECT_EQ(kRYN_illuminantTemperature(4), 0.0);
    EXPECT_EQ(kRYN_lightSourceTemperature(21), 6500.0);
    EXPECT_EQ(kRYN_lightSourceTemperature(17), 3000.0);
    EXPECT_EQ(kRYN_lightSourceTemperature(0), 0.0);

    // The D illuminants are listed at the nominal temperature of their daylight-locus entries.
    const auto rows = readCsv("cct/cie_daylight_locus_chromaticities.csv");
    struct Case {
        const char* name;
        int illuminant, lightSource;
    };
    // Counts the comparisons made, because a name absent from the table would otherwise skip its
    // checks unnoticed.
    int checked = 0;
    for (const Case& c :
         {Case{"D50", 1, 23}, Case{"D55", 17, 20}, Case{"D65", 3, 21}, Case{"D75", 18, 22}}) {
        SCOPED_TRACE(c.name);
        for (const auto& row : rows) {
            if (row[0] != c.name || row[1] != "nominal")
                continue;
            EXPECT_EQ(kRYN_illuminantTemperature(c.illuminant), num(row[2]));
            EXPECT_EQ(kRYN_lightSourceTemperature(c.lightSource), num(row[2]));
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4);
}

TEST(ColorMath, HsvConversions) {
    struct Case {
        double hue, saturation, value;
        double rgb[3];
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Hue runs in sixths of a turn, so 1 is yellow, 4 is blue, and -1 and 5 are both magenta.
    // Awkward input still has a defined result: a NaN saturation gives grey, and a hue that is
    // infinite or NaN gives red. For -1e-17, adding 6 rounds to exactly 6, which has to count as
    // 0.
    for (const Case& c :
         {Case{1, 1, 1, {1, 1, 0}}, Case{-1, 1, 1, {1, 0, 1}}, Case{5, 1, 1, {1, 0, 1}},
          Case{0, 0, 0.4, {0.4, 0.4, 0.4}}, Case{2, nan, 0.3, {0.3, 0.3, 0.3}},
          Case{4, 1, 1, {0, 0, 1}}, Case{6, 1, 1, {1, 0, 0}}, Case{6e300, 1, 1, {1, 0, 0}},
          Case{inf, 1, 1, {1, 0, 0}}, Case{-inf, 1, 1, {1, 0, 0}}, Case{nan, 1, 1, {1, 0, 0}},
          Case{-1e-17, 1, 1, {1, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.saturation);
        double rgb[3];
        kRYN_hsvToRgb(rgb, c.hue, c.saturation, c.value);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], c.rgb[i], 1e-12);
    }

    struct Back {
        double rgb[3];
        double hue, saturation, value;
    };
    // For (0.2, 0.8, 0.5): value 0.8, saturation 0.6 / 0.8 = 0.75, hue 2 + 0.3 / 0.6 = 2.5. Black
    // and grey have no spread between channels to divide by, so their hue is 0; magenta is 5, not
    // -1.
    for (const Back& c :
         {Back{{0, 0, 0}, 0, 0, 0}, Back{{0.5, 0.5, 0.5}, 0, 0, 0.5}, Back{{1, 0, 1}, 5, 1, 1},
          Back{{0.2, 0.8, 0.5}, 2.5, 0.75, 0.8}, Back{{1, 1, 0}, 1, 1, 1}}) {
        double h, s, v;
        kRYN_rgbToHsv(c.rgb, &h, &s, &v);
        EXPECT_NEAR(h, c.hue, 1e-12);
        EXPECT_NEAR(s, c.saturation, 1e-12);
        EXPECT_NEAR(v, c.value, 1e-12);
        double back[3];
        kRYN_hsvToRgb(back, h, s, v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], c.rgb[i], 1e-12);
    }
}

TEST(ColorMath, LabAndXyzAgreeWithLittleCms) {
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    const double white[3] = {d50->X, d50->Y, d50->Z};
    // The white from cmsD50_XYZ has Y = 1, and the samples use that scale. They cover both
    // branches of the Lab curve, split at a ratio of about 0.008856: (0.04, 0.005, 0.02) has Y
    // below it and X and Z above. Black and a colour brighter than white are included.
    const double samples[][3] = {{0.9642, 1.0, 0.8249}, {0.2, 0.3, 0.1}, {0.001, 0.002, 0.003},
                                 {0.5, 0.2, 0.7},       {0.0, 0.0, 0.0}, {0.04, 0.005, 0.02},
                                 {1.2, 1.1, 0.9}};
    for (const auto& xyz : samples) {
        SCOPED_TRACE(testing::Message() << xyz[0] << " " << xyz[1] << " " << xyz[2]);
        double lab[3];
        kRYN_xyzToLab(xyz, lab, white);
        const cmsCIEXYZ in = {xyz[0], xyz[1], xyz[2]};
        cmsCIELab expected;
        cmsXYZ2Lab(d50, &expected, &in);
        EXPECT_NEAR(lab[0], expected.L, 1e-9);
        EXPECT_NEAR(lab[1], expected.a, 1e-9);
        EXPECT_NEAR(lab[2], expected.b, 1e-9);

        double back[3];
        kRYN_labToXyz(lab, back, white);
        cmsCIEXYZ lcmsBack;
        cmsLab2XYZ(d50, &lcmsBack, &expected);
        EXPECT_NEAR(back[0], xyz[0], 1e-9);
        EXPECT_NEAR(back[1], xyz[1], 1e-9);
        EXPECT_NEAR(back[2], xyz[2], 1e-9);
        EXPECT_NEAR(back[1], lcmsBack.Y, 1e-9);
    }
    double lab[3], xyz[3];
    kRYN_xyzToLab(white, lab, white);
    EXPECT_NEAR(lab[0], 100.0, 1e-12);
    EXPECT_NEAR(lab[1], 0.0, 1e-12);
    const double whiteLab[3] = {100, 0, 0};
    kRYN_labToXyz(whiteLab, xyz, white);
    EXPECT_NEAR(xyz[2], white[2], 1e-12);
}

TEST(ColorMath, SrgbCurveAgreesWithLittleCmsParametricCurve) {
    // IEC 61966-2-1 as Little CMS's type-4 parametric curve.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    // The parameters are, in order, exponent, scale, offset, slope of the linear part and the
    // threshold below which that part applies.
    cmsToneCurve* decode = cmsBuildParametricToneCurve(nullptr, 4, params);
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(kRYN_srgbEncode(0.0), 0.0);
    EXPECT_NEAR(kRYN_srgbEncode(1.0), 1.0, 1e-15);
    for (double x = 0.0; x <= 1.0; x += 1.0 / 64) {
        SCOPED_TRACE(x);
        // Little CMS evaluates in float, hence 1e-6 here against 1e-12 for the round trip in
        // double.
        EXPECT_NEAR(kRYN_srgbDecode(x), cmsEvalToneCurveFloat(decode, float(x)), 1e-6);
        EXPECT_NEAR(kRYN_srgbDecode(kRYN_srgbEncode(x)), x, 1e-12);
    }
    cmsFreeToneCurve(decode);
}

TEST(ColorMath, MatrixHelpers) {
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    const double zero[9] = {};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double notFinite[9] = {nan, 0, 0, 0, 1, 0, 0, 0, 1};
    // The sevens reveal a write: on failure the output must be left as it was.
    double out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    for (const double* m : {singular, zero, notFinite}) {
        EXPECT_FALSE(kRYN_invertMatrix(m, out));
        EXPECT_EQ(out[0], 7.0);
    }

    double diagonal[9];
    EXPECT_EQ(kRYN_diagonalMatrix(4.0, diagonal), 3);
    ASSERT_TRUE(kRYN_invertMatrix(diagonal, out));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], i % 4 == 0 ? 0.25 : 0.0);

    // sRGB's RGB-to-XYZ (D50): the inverse times the matrix is the identity.
    const double m[9] = {0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141};
    ASSERT_TRUE(kRYN_invertMatrix(m, out));
    // Matrices are stored row by row, so column c is at c, 3 + c and 6 + c; the inverse times that
    // column gives column c of the identity.
    for (int c = 0; c < 3; ++c) {
        const double column[3] = {m[c], m[3 + c], m[6 + c]};
        double product[3];
        kRYN_multiplyMatrixVector(out, column, product);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(product[r], r == c ? 1.0 : 0.0, 1e-12);
    }

    const double v[3] = {1, 2, 3};
    double mv[3], scaled[3], blended[9], copy[9], identity[9];
    kRYN_multiplyMatrixVector(m, v, mv);
    EXPECT_NEAR(mv[1], 0.2225 + 2 * 0.7169 + 3 * 0.0606, 1e-15);
    EXPECT_EQ(kRYN_scaleVector(2.0, v, scaled), v);
    EXPECT_EQ(scaled[2], 6.0);
    kRYN_identityMatrix(identity);
    // On the diagonal 0.25 x 0.4361 + 0.75 = 0.859; off it the identity adds nothing.
    kRYN_blendMatrices(0.25, m, 0.75, identity, blended);
    EXPECT_NEAR(blended[0], 0.25 * 0.4361 + 0.75, 1e-15);
    EXPECT_NEAR(blended[1], 0.25 * 0.3851, 1e-15);
    kRYN_copyMatrix(m, copy);
    kRYN_zeroMatrix(identity);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(copy[i], m[i]);
        EXPECT_EQ(identity[i], 0.0);
    }
}

TEST(Lab16, EncodingAgreesWithLittleCmsAndRoundsSafely) {
    struct Case {
        double lab[3];
        uint16_t words[3];
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // L* scales by 65535 / 100 and a*, b* map to (value + 128) x 256: L* 50 gives 32767.5, rounded
    // up to 32768, and a* -20 gives 108 x 256 = 27648. At 128 the product is 65536, which is
    // clamped to 65535, and NaN becomes 0.
    for (const Case& c :
         {Case{{100, 0, 0}, {65535, 32768, 32768}}, Case{{0, -128, -128}, {0, 0, 0}},
          Case{{50, 128, 128}, {32768, 65535, 65535}}, Case{{200, 300, -300}, {65535, 65535, 0}},
          Case{{nan, nan, nan}, {0, 0, 0}}, Case{{50, -20, 30}, {32768, 27648, 40448}}}) {
        SCOPED_TRACE(testing::Message() << c.lab[0] << " " << c.lab[1] << " " << c.lab[2]);
        uint16_t L, a, b;
        LabToLab16(c.lab, &L, &a, &b);
        EXPECT_EQ(L, c.words[0]);
        EXPECT_EQ(a, c.words[1]);
        EXPECT_EQ(b, c.words[2]);
    }
    uint16_t onlyA = 0;
    const double lab[3] = {50, 10, 0};
    // Null outputs are skipped; a* 10 gives 138 x 256 = 35328.
    LabToLab16(lab, nullptr, &onlyA, nullptr);
    EXPECT_EQ(onlyA, 35328);

    // Little CMS's float-to-16-bit Lab formatter uses the same version 4 encoding for L*; its
    // a*, b* step is 257 per unit where ours is 256, so they agree at the neutral axis only.
    double L, a, b;
    for (uint16_t w : {uint16_t(0), uint16_t(1000), uint16_t(32768), uint16_t(65535)}) {
        Lab16ToLab(w, 32768, 32768, &L, &a, &b);
        // Neutral a*, b* is 0x8080 for Little CMS, 128 x 257, but 32768 = 128 x 256 here, so each
        // side gets its own word for zero.
        const cmsUInt16Number words[3] = {w, 0x8080, 0x8080};
        cmsCIELab expected;
        cmsLabEncoded2Float(&expected, words);
        EXPECT_NEAR(L, expected.L, 1e-9);
        EXPECT_EQ(a, 0.0);
        EXPECT_EQ(b, 0.0);
    }
}

} // namespace
