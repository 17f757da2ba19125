/*
 * Checks how an illuminant spectrum is thinned to at most 120 values: the step grows by the first
 * factor that fits, and the values at multiples of that factor are kept, starting with the first.
 */
#include "requests/BuildOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ReduceIlluminantSpectrum, FactorsAndRanges) {
    struct Case {
        int count;
        int32_t start, step;
        int32_t expectedStep, expectedEnd;
        int expectedValues;
    };
    // A factor f keeps (count - 1) / f + 1 values. For 471 values, f = 5 keeps 95 and ends at 360
    // + 94 * 5 = 830; for 2401, f = 20 would still keep 121.
    const Case cases[] = {
        {81, 380, 5, 5, 780, 81},     // fits: unchanged
        {120, 300, 1, 1, 419, 120},   // exactly 120
        {121, 300, 1, 5, 420, 25},    // factor 5
        {471, 360, 1, 5, 830, 95},    // 1 nm 360-830: factor 5
        {601, 300, 1, 10, 900, 61},   // (600 / 5 + 1 = 121) > 120: factor 10
        {2401, 300, 1, 40, 2700, 61}, // factor 5, 10, 20 too large; 40 fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<double> values(c.count);
        // Each value equals its index, so a kept value tells which input it came from.
        for (int i = 0; i < c.count; ++i)
            values[i] = i;
        BuildOptions options{};
        reduceIlluminantSpectrum(values.data(), c.count, c.start, c.step, options);
        EXPECT_EQ(options.illuminantStart, c.start);
        EXPECT_EQ(options.illuminantStep, c.expectedStep);
        EXPECT_EQ(options.illuminantEnd, c.expectedEnd);
        const int factor = c.expectedStep / c.step;
        for (int i = 0; i < c.expectedValues; ++i)
            ASSERT_EQ(options.illuminantValues[i], i * factor);
    }
}

TEST(ReduceIlluminantSpectrum, NoSpectrumClearsTheFields) {
    BuildOptions options{};
    // The stale start must be cleared although the call passes 380 and 5.
    options.illuminantStart = 380;
    reduceIlluminantSpectrum(nullptr, 0, 380, 5, options);
    EXPECT_EQ(options.illuminantStart, 0);
    EXPECT_EQ(options.illuminantStep, 0);
}

} // namespace
