/*
 * Checks the lookup table that turns 16-bit samples into display bytes. Levels built by levelsOf
 * go into a PixmapToneTable, whose answers are held against powerReference, the same curve
 * computed with one power for each sample. Hand-worked points and the rounding of single values
 * follow.
 */
#include "PixmapToneTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The pretty pixmap's byte as drawn with one power per sample: floor(pow(level, gamma) x 255 +
// 0.5) on 0..255, levels below black taken as 0.
int powerReference(int sample, int black, double scale, double gamma) {
    // The clamp at 0 comes before the power, since a negative base with a fractional exponent
    // gives NaN.
    const double level = std::max(0.0, (sample - black) * scale);
    return int(std::clamp(std::floor(std::pow(level, gamma) * 255.0 + 0.5), 0.0, 255.0));
}

PixmapLevels levelsOf(const int black[3], const int white[3], double gamma) {
    PixmapLevels levels;
    for (int c = 0; c < 3; ++c) {
        levels.black[c] = black[c];
        levels.white[c] = white[c];
        // A channel from 1000 to 5000 gets 1/4000; a flat one gets 0 instead of a division by
        // zero.
        levels.scale[c] = white[c] > black[c] ? 1.0 / (white[c] - black[c]) : 0.0;
    }
    levels.gamma = gamma;
    levels.valid = true;
    return levels;
}

TEST(PixmapToneTable, EverySampleWithinOneLevelOfThePowerAtEachGammaAndLevels) {
    struct Levels {
        int black[3];
        int white[3];
    };
    // Full range, and channels stretched over parts of it (one flat, drawn black).
    const Levels settings[] = {{{0, 0, 0}, {65535, 65535, 65535}},
                               {{1000, 2500, 7000}, {5000, 60000, 7000}}};
    for (const double gamma : {1 / 2.2, 1 / 1.8, 1.0})
        for (const Levels& s : settings) {
            const PixmapLevels levels = levelsOf(s.black, s.white, gamma);
            const PixmapToneTable table(levels);
            for (int c = 0; c < 3; ++c) {
                int largest = 0;
                for (int sample = 0; sample <= 65535; ++sample)
                    largest = std::max(largest, std::abs(table.shown(c, uint16_t(sample)) -
                                                         powerReference(sample, s.black[c],
                                                                        levels.scale[c], gamma)));
                // Checked once per channel, after all 65536 samples, so a bad table gives one
                // failure and not thousands.
                EXPECT_LE(largest, 1) << "gamma " << gamma << ", channel " << c << ", black "
                                      << s.black[c] << ", white " << s.white[c];
            }
        }
}

TEST(PixmapToneTable, ChannelFrom1000To5000AsTheLevelsDefineIt) {
    const int black[3] = {1000, 1000, 1000}, white[3] = {5000, 5000, 5000};
    const PixmapToneTable table(levelsOf(black, white, 1 / 2.2));
    EXPECT_EQ(table.shown(0, 0), 0);
    EXPECT_EQ(table.shown(0, 1000), 0);
    EXPECT_EQ(table.shown(0, 3000), 186); // floor(0.5^(1/2.2) x 255 + 0.5)
    EXPECT_EQ(table.shown(0, 5000), 255);
    // Samples above the white level stay at 255.
    EXPECT_EQ(table.shown(2, 65535), 255);
}

TEST(PixmapToneTable, BytesOfValuesOutsideTheRange) {
    // NaN needs its own answer, as converting it to an integer is undefined.
    EXPECT_EQ(PixmapToneTable::toByte(std::nan("")), 0);
    EXPECT_EQ(PixmapToneTable::toByte(-3.0), 0);
    EXPECT_EQ(PixmapToneTable::toByte(0.49), 0);
    // Halves round up, so 0.5 gives 1 and 254.5 gives 255.
    EXPECT_EQ(PixmapToneTable::toByte(0.5), 1);
    EXPECT_EQ(PixmapToneTable::toByte(254.5), 255);
    EXPECT_EQ(PixmapToneTable::toByte(1e9), 255);
}

} // namespace
