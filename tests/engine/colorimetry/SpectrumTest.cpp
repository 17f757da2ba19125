#include "colorimetry/Spectrum.h"
#include "colorimetry/CieTables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<float> valuesOf(const Spectrum& s) {
    return std::vector<float>(s.values(), s.values() + s.count());
}

TEST(Spectrum, ConstructionCopiesOrZeroesAndKeepsAtLeastOneValue) {
    const Spectrum empty(nullptr, 0, 380, 10);
    EXPECT_EQ(empty.count(), 1u);
    EXPECT_EQ(empty.values()[0], 0.0f);
    EXPECT_EQ(empty.start(), 380u);
    EXPECT_EQ(empty.step(), 10u);

    const Spectrum zeros(nullptr, 3, 400, 5);
    EXPECT_EQ(valuesOf(zeros), (std::vector<float>{0, 0, 0}));

    // A step of 0 would make every wavelength the same and divide by zero when resampling.
    const float two[2] = {1, 2};
    const Spectrum flatStep(two, 2, 400, 0);
    EXPECT_EQ(flatStep.step(), 1u);
    EXPECT_EQ(flatStep.resampled(1, 401, 1).values()[0], 2.0f);

    Spectrum original(two, 2, 400, 10);
    const Spectrum copy(original);
    original.scale(3.0f);
    EXPECT_EQ(valuesOf(copy), (std::vector<float>{1, 2}));
    EXPECT_EQ(valuesOf(original), (std::vector<float>{3, 6}));
    EXPECT_EQ(valuesOf(Spectrum::scaled(0.5f, copy)), (std::vector<float>{0.5f, 1}));
}

TEST(Spectrum, LinearResamplingOfD50KeepsTheTabledValues) {
    const CieSpectralTable& d50 = *CieIlluminantTable(1);
    const Spectrum table(d50.values, d50.count, d50.start, d50.step);
    const Spectrum on10 = table.resampled(36, 380, 10);
    ASSERT_EQ(on10.count(), 36u);
    for (uint32_t i = 0; i < 36; ++i) {
        EXPECT_EQ(on10.values()[i], d50.values[(380 + 10 * i - 300) / 5]) << 380 + 10 * i;
    }
}

TEST(Spectrum, ResamplingBelowAndAboveTheTable) {
    const float v[3] = {10, 20, 30};
    const Spectrum s(v, 3, 400, 10);
    // Linear: dark at and below 300 nm, rising to the first value; the last value above.
    EXPECT_EQ(valuesOf(s.resampled(3, 300, 50)), (std::vector<float>{0.0f, 5.0f, 10.0f}));
    EXPECT_EQ(s.resampled(1, 450, 10).values()[0], 30.0f);
    // Cubic with modes (0, 1): the edge values; other modes: 0.
    EXPECT_EQ(s.resampledCopy(1, 380, 10).values()[0], 10.0f);
    Spectrum zeroEdges(s);
    zeroEdges.resample(5, 390, 10, 1, 0);
    EXPECT_EQ(valuesOf(zeroEdges), (std::vector<float>{0, 10, 20, 30, 0}));
}

TEST(Spectrum, HalfwayValuesAreCorrectedForCurvature) {
    const float v[4] = {1, 2, 4, 8};
    const Spectrum s(v, 4, 400, 10);
    struct Case {
        uint32_t wavelength;
        float expected;
    };
    // Mean plus (slope before - slope after) / 16; the outer intervals use one side.
    const Case cases[] = {{405, 1.5f + (2 - 4) / 16.0f},
                          {415, 3.0f + ((2 - 1) + (4 - 8)) / 16.0f},
                          {425, 6.0f + (4 - 2) / 16.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wavelength);
        EXPECT_FLOAT_EQ(s.resampled(1, c.wavelength, 10).values()[0], c.expected);
        EXPECT_FLOAT_EQ(s.resampledCopy(1, c.wavelength, 5).values()[0], c.expected);
    }
    EXPECT_FLOAT_EQ(s.resampled(1, 415, 10).values()[0], 2.8125f);
    // Two samples: the plain mean.
    const Spectrum pair(v, 2, 400, 10);
    EXPECT_FLOAT_EQ(pair.resampled(1, 405, 10).values()[0], 1.5f);
}

// The cubic interpolation through four samples is exact for a cubic polynomial, the linear one
// for a straight line.
TEST(Spectrum, InterpolationReproducesPolynomials) {
    auto cubic = [](double w) {
        const double t = (w - 400.0) / 100.0;
        return 1.0 + 2.0 * t - 3.0 * t * t + 4.0 * t * t * t;
    };
    std::vector<float> samples;
    for (int w = 400; w <= 500; w += 10) {
        samples.push_back(static_cast<float>(cubic(w)));
    }
    Spectrum s(samples.data(), static_cast<uint32_t>(samples.size()), 400, 10);
    s.resample(61, 410, 1);
    for (uint32_t i = 0; i < s.count(); ++i) {
        const uint32_t w = 410 + i;
        if (w % 10 == 5) {
            continue; // half-way points use the corrected mean
        }
        EXPECT_NEAR(s.values()[i], cubic(w), 1e-5) << w;
    }

    // The half-way correction of the outer intervals looks at one side only and so bends even a
    // straight line there; inside, the line is kept exactly.
    const float line[5] = {10, 20, 30, 40, 50};
    const Spectrum linear(line, 5, 400, 10);
    const Spectrum fine = linear.resampled(41, 400, 1);
    for (uint32_t i = 0; i < fine.count(); ++i) {
        if (i == 5 || i == 35) {
            continue;
        }
        EXPECT_NEAR(fine.values()[i], 10.0f + i, 1e-5f) << 400 + i;
    }
}

TEST(Spectrum, FilteringToACoarserStepKeepsLevelsAndSlopes) {
    std::vector<float> ramp;
    for (int w = 360; w <= 830; ++w) {
        ramp.push_back(static_cast<float>(w) / 10.0f);
    }
    Spectrum s(ramp.data(), static_cast<uint32_t>(ramp.size()), 360, 1);
    s.resample(36, 380, 10);
    ASSERT_EQ(s.count(), 36u);
    EXPECT_EQ(s.step(), 10u);
    for (uint32_t i = 0; i < 36; ++i) {
        EXPECT_NEAR(s.values()[i], (380.0f + 10 * i) / 10.0f, 1e-4f) << 380 + 10 * i;
    }

    // Windows reaching past the table take the edge values: 0 with modes (1, 0).
    const float flat[5] = {2, 2, 2, 2, 2};
    Spectrum edges(flat, 5, 400, 1);
    edges.resample(3, 396, 4, 1, 0);
    // At 400 nm: weights 3/4, 2/4, 1/4 on edge zeros, 1, 3/4, 2/4, 1/4 on twos: 2 x 2.5 / 4.
    EXPECT_EQ(valuesOf(edges), (std::vector<float>{0.0f, 1.25f, 1.25f}));
    Spectrum kept(flat, 5, 400, 1);
    kept.resample(3, 396, 4);
    EXPECT_EQ(valuesOf(kept), (std::vector<float>{2, 2, 2}));
}

TEST(Spectrum, OperationsOnDifferentGridsUseTheCommonGrid) {
    const float a[3] = {1, 2, 3};       // 400, 410, 420
    const float b[5] = {1, 1, 1, 1, 1}; // 410 .. 430 by 5
    const Spectrum sa(a, 3, 400, 10);
    const Spectrum sb(b, 5, 410, 5);

    const Spectrum sum = Spectrum::sum(sa, sb);
    EXPECT_EQ(sum.start(), 400u);
    EXPECT_EQ(sum.step(), 5u);
    EXPECT_EQ(sum.count(), 7u);
    EXPECT_FLOAT_EQ(sum.values()[2], 3.0f); // 410: 2 + 1
    EXPECT_FLOAT_EQ(sum.values()[0], 2.0f); // 400: 1 + edge 1

    const Spectrum product = Spectrum::product(sa, sb);
    EXPECT_EQ(product.count(), 7u);
    EXPECT_FLOAT_EQ(product.values()[4], 3.0f); // 420: 3 x 1

    // The dot product of different grids is that of both linearly resampled to the common grid.
    const Spectrum ra = sa.resampled(7, 400, 5);
    const Spectrum rb = sb.resampled(7, 400, 5);
    float expected = 0.0f;
    for (int i = 0; i < 7; ++i) {
        expected += ra.values()[i] * rb.values()[i];
    }
    EXPECT_FLOAT_EQ(Spectrum::dot(sa, sb), expected);
    EXPECT_FLOAT_EQ(sa.dot(sa), 1 + 4 + 9);
}

} // namespace
