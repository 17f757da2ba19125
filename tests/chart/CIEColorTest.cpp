/*
 * Checks how CIEColor keeps Lab, XYZ and an optional spectrum consistent under a csContext, which
 * supplies the white point and the observer. Colours are built from a triple or from reflectances,
 * then given another context or spectrum, and the stored values are read back. Only a spectral
 * colour is recomputed when its context changes; one built from Lab keeps its numbers. Little CMS
 * and published white points serve as independent references, with exact comparison where nothing
 * may be recalculated.
 */
#include "CIEColor.h"
#include "colorimetry/Spectrum.h"
#include "colorimetry/csContext.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <vector>

namespace {

// Little CMS's D50 white (96.42, 100, 82.49) differs from the context's published one in the
// fourth digit; a tolerance of this order covers the difference on the Y = 100 scale.
constexpr double kXyzTolerance = 0.05;

// The count must not be negative, since the cast would turn it into a huge size.
std::vector<double> flatSpectrum(int count, double value) {
    return std::vector<double>(static_cast<size_t>(count), value);
}

// A null context selects the default one, whose address context() then returns. Without a spectrum
// the count and end getters give -1 and spectrumValue() gives 0 instead of reading through a null
// pointer.
TEST(CIEColorTest, WhitePointOfTheDefaultContextIsNeutralAtFullLightness) {
    const csContext& context = csContext::defaultContext();
    const CIEColor white(CIEColor::XYZ, static_cast<float>(context.whiteX()),
                         static_cast<float>(context.whiteY()), static_cast<float>(context.whiteZ()),
                         nullptr);
    EXPECT_NEAR(white.lab()[0], 100.0, 1e-3);
    EXPECT_NEAR(white.lab()[1], 0.0, 1e-3);
    EXPECT_NEAR(white.lab()[2], 0.0, 1e-3);
    EXPECT_EQ(white.context(), &context);
    EXPECT_EQ(white.spectrum(), nullptr);
    EXPECT_EQ(white.spectrumCount(), -1);
    EXPECT_EQ(white.spectrumEnd(), -1);
    EXPECT_EQ(white.spectrumValue(0), 0.0f);
}

TEST(CIEColorTest, LabAndXyzAgreeWithLittleCms) {
    const cmsCIELab samples[] = {{50.0, 0.0, 0.0},
                                 {37.99, 13.56, 14.06},
                                 {96.54, -0.43, 1.19},
                                 {28.78, 14.18, -50.30},
                                 {5.0, 20.0, -30.0}};
    for (const cmsCIELab& lab : samples) {
        SCOPED_TRACE(testing::Message() << lab.L << " " << lab.a << " " << lab.b);
        cmsCIEXYZ expected;
        // Little CMS puts the white at Y = 1, hence the factor 100 in the comparisons below.
        cmsLab2XYZ(cmsD50_XYZ(), &expected, &lab);
        const CIEColor fromLab(CIEColor::Lab, static_cast<float>(lab.L), static_cast<float>(lab.a),
                               static_cast<float>(lab.b), nullptr);
        EXPECT_NEAR(fromLab.xyz()[0], expected.X * 100.0, kXyzTolerance);
        EXPECT_NEAR(fromLab.xyz()[1], expected.Y * 100.0, kXyzTolerance);
        EXPECT_NEAR(fromLab.xyz()[2], expected.Z * 100.0, kXyzTolerance);

        // Goes back from the colour's own XYZ, not from that of Little CMS, so the same white is
        // used both ways. The difference between the whites cancels out and the tighter 1e-3 can
        // be asked for.
        const CIEColor fromXyz(CIEColor::XYZ, fromLab.xyz()[0], fromLab.xyz()[1], fromLab.xyz()[2],
                               nullptr);
        EXPECT_NEAR(fromXyz.lab()[0], lab.L, 1e-3);
        EXPECT_NEAR(fromXyz.lab()[1], lab.a, 1e-3);
        EXPECT_NEAR(fromXyz.lab()[2], lab.b, 1e-3);
    }
}

TEST(CIEColorTest, UnknownColourSpaceGivesAZeroColourInsteadOfEndingTheProcess) {
    for (int space : {2, 3, -1}) {
        SCOPED_TRACE(space);
        // The triple is not zero, so zeros in the result show that the arguments were not simply
        // stored.
        const CIEColor colour(static_cast<CIEColor::ColorSpace>(space), 50.0f, 10.0f, 10.0f,
                              nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(colour.lab()[i], 0.0f);
            EXPECT_EQ(colour.xyz()[i], 0.0f);
        }
        EXPECT_EQ(colour.spectrum(), nullptr);
    }
}

// Each case spoils one argument and leaves the others usable, so each check is reached by itself.
// The colour still calls itself Spectral although spectrum() is null, so callers must test the
// pointer, not the space.
TEST(CIEColorTest, UnusableSpectraGiveAZeroColourWithoutSpectrum) {
    const std::vector<double> values = flatSpectrum(36, 0.5);
    struct Case {
        const char* what;
        const double* values;
        int count, start, step;
    };
    const Case cases[] = {
        {"count -1", values.data(), -1, 380, 10},  {"count 0", values.data(), 0, 380, 10},
        {"no values", nullptr, 36, 380, 10},       {"step 0", values.data(), 36, 380, 0},
        {"step -10", values.data(), 36, 380, -10}, {"start -5", values.data(), 36, -5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CIEColor colour(c.values, c.count, c.start, c.step, nullptr);
        EXPECT_EQ(colour.spectrum(), nullptr);
        EXPECT_EQ(colour.space(), CIEColor::Spectral);
        EXPECT_EQ(colour.spectrumCount(), -1);
        EXPECT_EQ(colour.xyz()[1], 0.0f);
        EXPECT_EQ(colour.lab()[0], 0.0f);
    }
}

TEST(CIEColorTest, SpectraAreIntegratedAsReflectancesUnderTheContext) {
    // A perfect reflector shows the published whites of D50 and D65 (CIE 15, 2-degree observer).
    const std::vector<double> one = flatSpectrum(36, 1.0);
    // 36 values in steps of 10 from 380 reach 730.
    CIEColor colour(one.data(), 36, 380, 10, nullptr);
    EXPECT_NEAR(colour.xyz()[0], 96.422, kXyzTolerance);
    EXPECT_NEAR(colour.xyz()[1], 100.0, kXyzTolerance);
    EXPECT_NEAR(colour.xyz()[2], 82.521, kXyzTolerance);
    EXPECT_NEAR(colour.lab()[0], 100.0, 1e-3);

    const csContext d65(csContext::D65, csContext::CIE1931_2Degree);
    // The colour keeps the address, not a copy, and integrates its stored spectrum again at once:
    // the white moves from Z 82.521 to 108.883. It remains neutral because Lab is taken relative
    // to the new white.
    colour.setContext(&d65);
    EXPECT_EQ(colour.context(), &d65);
    EXPECT_NEAR(colour.xyz()[0], 95.047, kXyzTolerance);
    EXPECT_NEAR(colour.xyz()[2], 108.883, kXyzTolerance);
    EXPECT_NEAR(colour.lab()[1], 0.0, 1e-3);

    // Null returns to the default context and recomputes too, so Z is back at its first value.
    colour.setContext(nullptr);
    EXPECT_EQ(colour.context(), &csContext::defaultContext());
    EXPECT_NEAR(colour.xyz()[2], 82.521, kXyzTolerance);
}

// The comparisons are exact because nothing may be recomputed. X depends on the white, so deriving
// it again from the same Lab under D65 would give another number.
TEST(CIEColorTest, AnotherContextLeavesAColourFromLabUnchanged) {
    CIEColor colour(CIEColor::Lab, 60.0f, 20.0f, -30.0f, nullptr);
    const float x = colour.xyz()[0];
    const csContext d65(csContext::D65, csContext::CIE1931_2Degree);
    colour.setContext(&d65);
    EXPECT_EQ(colour.lab()[0], 60.0f);
    EXPECT_EQ(colour.lab()[1], 20.0f);
    EXPECT_EQ(colour.xyz()[0], x);
}

// The end is the last wavelength, not one past it: 400 + 3 * 20 = 460. An index beyond the last
// value gives that last value, so 4 and 1000 both read 0.4.
TEST(CIEColorTest, SpectrumGettersAndIndexPastTheEnd) {
    const double values[] = {0.1, 0.2, 0.3, 0.4};
    const CIEColor colour(values, 4, 400, 20, nullptr);
    EXPECT_EQ(colour.spectrumCount(), 4);
    EXPECT_EQ(colour.spectrumStart(), 400);
    EXPECT_EQ(colour.spectrumStep(), 20);
    EXPECT_EQ(colour.spectrumEnd(), 460);
    EXPECT_FLOAT_EQ(colour.spectrumValue(1), 0.2f);
    EXPECT_FLOAT_EQ(colour.spectrumValue(4), 0.4f);
    EXPECT_FLOAT_EQ(colour.spectrumValue(1000), 0.4f);
}

TEST(CIEColorTest, OwnSpectrumHandedBackChangesNothingEvenAfterResampling) {
    std::vector<double> ramp;
    for (int i = 0; i < 36; ++i) {
        ramp.push_back(0.05 + i * 0.02);
    }
    CIEColor colour(ramp.data(), 36, 380, 10, nullptr);
    const float L = colour.lab()[0];
    const float b = colour.lab()[2];

    // This pointer leads to the colour's own spectrum, so resampling through it changes what the
    // getters report, but not the Lab already calculated.
    Spectrum* own = colour.spectrum();
    own->resample(31, 400, 10, 0, 0);
    // The colour has to recognise its own pointer. Releasing the old spectrum first and copying
    // afterwards would read freed memory, and recomputing would shift L and b, as 31 values from
    // 400 now cover less than the ramp did.
    colour.setSpectrum(own);
    EXPECT_EQ(colour.spectrum(), own);
    EXPECT_EQ(colour.lab()[0], L);
    EXPECT_EQ(colour.lab()[2], b);
    EXPECT_EQ(colour.spectrumStart(), 400);

    // A spectrum from outside is copied and recomputes the colour.
    const Spectrum flat(std::vector<float>(36, 1.0f).data(), 36, 380, 10);
    colour.setSpectrum(&flat);
    EXPECT_NE(colour.spectrum(), &flat);
    EXPECT_NEAR(colour.lab()[0], 100.0, 1e-3);

    // Null does not reset the colour: the lightness of the flat spectrum stays.
    colour.setSpectrum(nullptr);
    EXPECT_NEAR(colour.lab()[0], 100.0, 1e-3);
}

// L 20 corresponds to a Y of about 3, so 50 can only come from the half reflectance and not from
// the old Lab.
TEST(CIEColorTest, SpectrumMakesAColourFromLabSpectral) {
    CIEColor colour(CIEColor::Lab, 20.0f, 0.0f, 0.0f, nullptr);
    const Spectrum half(std::vector<float>(36, 0.5f).data(), 36, 380, 10);
    colour.setSpectrum(&half);
    EXPECT_EQ(colour.space(), CIEColor::Spectral);
    EXPECT_NEAR(colour.xyz()[1], 50.0, kXyzTolerance);
}

} // namespace
