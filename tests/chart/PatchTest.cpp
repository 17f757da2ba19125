/*
 * Exercises one chart patch on its own: what it reads before anything is set, how a colour given
 * as Lab, XYZ or spectrum becomes the other forms, and how its per-channel arrays behave when
 * counts change. Each test builds its own patches, so no state passes between tests. Array writes
 * count only after the matching count call, and colours derived from a spectrum follow both its
 * samples and the context in use. LittleCMS supplies the independent Lab to XYZ result.
 */
#include "Patch.h"
#include "colorimetry/Spectrum.h"
#include "colorimetry/csContext.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <vector>

namespace {

TEST(PatchTest, FreshPatchReadsAsEmpty) {
    const Patch patch;
    EXPECT_TRUE(patch.name().isEmpty());
    EXPECT_FALSE(patch.name().isNull());
    EXPECT_TRUE(patch.control().isNull());
    EXPECT_EQ(patch.type(), 0);
    EXPECT_EQ(patch.primary(), 0);
    // Runs from one below the first index to one past the third, so out-of-range reads must also
    // give zero.
    for (int i = -1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(patch.lab(i), 0.0f);
        EXPECT_EQ(patch.xyz(i), 0.0f);
        EXPECT_EQ(patch.value(i), 0.0);
        EXPECT_EQ(patch.value2(i), 0.0);
        EXPECT_EQ(patch.value3(i), 0.0);
        EXPECT_EQ(patch.flag(i), 0);
    }
    EXPECT_EQ(patch.noise(), 0.0);
    EXPECT_EQ(patch.noise2(), 0.0);
    EXPECT_EQ(patch.noise3(), 0.0);
    EXPECT_EQ(patch.valueCount(), 0);
    EXPECT_FALSE(patch.hasSpectrum());
    EXPECT_EQ(patch.spectrum(), nullptr);
    EXPECT_EQ(patch.spectrumStart(), 0);
    EXPECT_EQ(patch.spectrumEnd(), 0);
    EXPECT_EQ(patch.spectrumStep(), 0);
}

TEST(PatchTest, LabAndXyzColoursUseTheDefaultContext) {
    Patch patch;
    patch.setLab(52.0, -20.0, 35.0);
    EXPECT_FALSE(patch.hasSpectrum());
    // A colour without a spectrum reports -1 for the wavelength range, whereas a fresh patch
    // reports 0.
    EXPECT_EQ(patch.spectrumStart(), -1);
    EXPECT_EQ(patch.spectrumEnd(), -1);
    EXPECT_EQ(patch.spectrumStep(), -1);
    EXPECT_EQ(patch.lab(3), 0.0f);
    EXPECT_FLOAT_EQ(patch.lab(1), -20.0f);

    const cmsCIELab lab = {52.0, -20.0, 35.0};
    cmsCIEXYZ expected;
    cmsLab2XYZ(cmsD50_XYZ(), &expected, &lab);
    // LittleCMS puts the white's Y at 1.0 and the patch at 100, hence the factor. For L 52, Y is
    // ((52 + 16) / 116)^3, about 0.2014, so the patch should read about 20.14.
    EXPECT_NEAR(patch.xyz(0), expected.X * 100.0, 0.05);
    EXPECT_NEAR(patch.xyz(1), expected.Y * 100.0, 0.05);
    EXPECT_NEAR(patch.xyz(2), expected.Z * 100.0, 0.05);

    // This is the D50 white itself, so L must come out as 100 and b as 0, while the XYZ reads back
    // as given.
    patch.setXYZ(96.422, 100.0, 82.521);
    EXPECT_NEAR(patch.lab(0), 100.0, 1e-3);
    EXPECT_NEAR(patch.lab(2), 0.0, 1e-3);
    EXPECT_FLOAT_EQ(patch.xyz(2), 82.521f);
}

TEST(PatchTest, ValueCountGrowsWithoutLosingValues) {
    struct Case {
        int firstCount;
        int secondCount;
        int expectedCount;
        std::vector<double> expectedValues; // set A after the second count, indexes 0..4
        // Set A when the count then grows to 5, past the storage: new zeroed arrays receive
        // only the values within the count.
        std::vector<double> grownValues;
    };
    // One table serves three arrays, because the second and third sets hold 10 and 100 times set
    // A. In the last row the negative count is taken as 0, yet the old values stay readable until
    // growth past the storage drops them.
    const Case cases[] = {
        {3, 3, 3, {1.0, 2.0, 3.0, 0.0, 0.0}, {1.0, 2.0, 3.0, 0.0, 0.0}},
        {3, 4, 4, {1.0, 2.0, 3.0, 0.0, 0.0}, {1.0, 2.0, 3.0, 0.0, 0.0}},
        // Shrinking keeps the storage: the third value stays readable and returns with growth
        // within it, but not with growth past it.
        {3, 2, 2, {1.0, 2.0, 3.0, 0.0, 0.0}, {1.0, 2.0, 0.0, 0.0, 0.0}},
        {3, -1, 0, {1.0, 2.0, 3.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstCount << " then " << c.secondCount);
        const auto fill = [&c](Patch& patch) {
            patch.setValueCount(c.firstCount);
            for (int i = 0; i < c.firstCount; ++i) {
                patch.setValue(i, i + 1.0);
                patch.setValue2(i, 10.0 * (i + 1));
                patch.setValue3(i, 100.0 * (i + 1));
            }
            patch.setValueCount(c.secondCount);
        };
        Patch patch;
        fill(patch);
        EXPECT_EQ(patch.valueCount(), c.expectedCount);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(patch.value(i), c.expectedValues[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(patch.value2(i), 10.0 * c.expectedValues[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(patch.value3(i), 100.0 * c.expectedValues[static_cast<size_t>(i)]) << i;
        }
        // Going back to 3 stays within the storage, so the third value is 3.0 again even after a
        // count of 2 or 0.
        patch.setValueCount(3);
        EXPECT_EQ(patch.value(2), 3.0);

        // Needs a second patch: the first has just returned to a count of 3, so growing it to 5
        // would carry three values over and hide the effect of the smaller count.
        Patch grown;
        fill(grown);
        grown.setValueCount(5);
        EXPECT_EQ(grown.valueCount(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(grown.value(i), c.grownValues[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(grown.value2(i), 10.0 * c.grownValues[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(grown.value3(i), 100.0 * c.grownValues[static_cast<size_t>(i)]) << i;
        }
    }
}

// Film values are absent (NaN) until set, also where the count grows, and outside the storage.
TEST(PatchTest, FilmValuesAbsentUntilSet) {
    Patch patch;
    EXPECT_TRUE(std::isnan(patch.filmValue(0)));
    patch.setValueCount(3);
    patch.setFilmValue(1, 5.0);
    // Index 3 is one past the last of three values, so this write must vanish rather than show up
    // as 7.
    patch.setFilmValue(3, 7.0);
    EXPECT_TRUE(std::isnan(patch.filmValue(0)));
    EXPECT_EQ(patch.filmValue(1), 5.0);
    EXPECT_TRUE(std::isnan(patch.filmValue(3)));
    EXPECT_TRUE(std::isnan(patch.filmValue(-1)));
    patch.setValueCount(5);
    EXPECT_EQ(patch.filmValue(1), 5.0);
    EXPECT_TRUE(std::isnan(patch.filmValue(4)));
}

TEST(PatchTest, WritesOutsideTheArraysAreIgnored) {
    Patch patch;
    // No count is set yet, so the write is dropped; it must not reappear at index 0 once the count
    // becomes 2.
    patch.setValue(0, 5.0);
    patch.setValueCount(2);
    patch.setValue(2, 5.0);
    patch.setValue2(-1, 5.0);
    patch.setValue3(100, 5.0);
    EXPECT_EQ(patch.value(2), 0.0);
    EXPECT_EQ(patch.value(0), 0.0);

    patch.setFlag(0, 'x');
    patch.setFlagCount(3);
    patch.setFlag(1, 7);
    patch.setFlag(3, 9);
    EXPECT_EQ(patch.flag(0), 0);
    EXPECT_EQ(patch.flag(1), 7);
    EXPECT_EQ(patch.flag(3), 0);
    // Unlike the value count, a new flag count clears what was stored: flag 1 is still within
    // range but loses its 7.
    patch.setFlagCount(2);
    EXPECT_EQ(patch.flag(1), 0);
    patch.setFlagCount(-4);
    EXPECT_EQ(patch.flag(0), 0);

    patch.setNoise(0.5);
    patch.setNoise2(0.25);
    patch.setNoise3(0.125);
    EXPECT_EQ(patch.noise(), 0.5);
    EXPECT_EQ(patch.noise2(), 0.25);
    EXPECT_EQ(patch.noise3(), 0.125);
}

TEST(PatchTest, SpectrumScalingAndResampling) {
    Patch patch;
    const std::vector<double> percent(36, 80.0);
    // 36 samples from 380 in steps of 10 end at 380 + 35 * 10 = 730.
    patch.setSpectrum(percent.data(), 36, 380, 10, nullptr);
    EXPECT_TRUE(patch.hasSpectrum());
    EXPECT_EQ(patch.spectrumStart(), 380);
    EXPECT_EQ(patch.spectrumEnd(), 730);
    EXPECT_EQ(patch.spectrumStep(), 10);

    // Scaling turns 80 percent into the fraction 0.8 and recalculates the colour: a flat 0.8
    // reflectance gives Y 80, as 1.0 stands for the full white.
    patch.scaleSpectrum(0.01);
    ASSERT_TRUE(patch.hasSpectrum());
    EXPECT_FLOAT_EQ(patch.spectrum()->values()[5], 0.8f);
    EXPECT_NEAR(patch.xyz(1), 80.0, 0.01);
    const float L = patch.lab(0);
    const float a = patch.lab(1);

    patch.resampleSpectrum(31, 400, 10);
    EXPECT_EQ(patch.spectrumStart(), 400);
    EXPECT_EQ(patch.spectrumEnd(), 700);
    EXPECT_EQ(patch.spectrum()->count(), 31u);
    // Compared exactly, because resampling to 400..700 must leave the colour as it was although
    // samples are cut off at both ends.
    EXPECT_EQ(patch.lab(0), L);
    EXPECT_EQ(patch.lab(1), a);
}

TEST(PatchTest, ScalingWithoutSpectrumChangesNothing) {
    Patch empty;
    empty.scaleSpectrum(0.01);
    empty.resampleSpectrum(31, 400, 10);
    empty.setContext(nullptr);
    EXPECT_EQ(empty.spectrumStart(), 0);
    EXPECT_EQ(empty.lab(0), 0.0f);

    Patch fromLab;
    fromLab.setLab(40.0, 10.0, -10.0);
    // Without a spectrum the factor must not reach the Lab values; otherwise L would fall from 40
    // to 0.4.
    fromLab.scaleSpectrum(0.01);
    fromLab.resampleSpectrum(31, 400, 10);
    EXPECT_FALSE(fromLab.hasSpectrum());
    EXPECT_FLOAT_EQ(fromLab.lab(0), 40.0f);
    EXPECT_FLOAT_EQ(fromLab.lab(2), -10.0f);
}

TEST(PatchTest, ContextOfTheSpectrumIsKeptThroughScaling) {
    const csContext d65(csContext::D65, csContext::CIE1931_2Degree);
    Patch patch;
    const std::vector<double> two(36, 2.0);
    patch.setSpectrum(two.data(), 36, 380, 10, &d65);
    // 2.0 * 0.5 makes a reflectance of 1.0 throughout, so the XYZ is the white of the context. Z
    // tells the lights apart: 108.883 for D65, and 82.521 for the D50 default that a null context
    // selects.
    patch.scaleSpectrum(0.5);
    EXPECT_NEAR(patch.xyz(2), 108.883, 0.05);
    patch.setContext(nullptr);
    EXPECT_NEAR(patch.xyz(2), 82.521, 0.05);
}

} // namespace
