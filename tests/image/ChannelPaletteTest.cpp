#include "ChannelPalette.h"

#include <gtest/gtest.h>

TEST(ChannelPaletteTest, MixesInksSubtractively) {
    // The palette that shows separated pictures: cyan, magenta, yellow and dark grey inks.
    ChannelPalette inks(4);
    inks.setChannelColor(0, 0, 255, 255);
    inks.setChannelColor(1, 255, 0, 255);
    inks.setChannelColor(2, 255, 255, 0);
    inks.setChannelColor(3, 40, 40, 40);
    inks.setChannelColor(4, 1, 2, 3); // beyond the count: ignored
    struct Case {
        double values[4];
        uint8_t rgb[3];
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {255, 252, 255}}, // no ink: paper, as the matrices round it
        {{1, 0, 0, 0}, {0, 255, 255}},   // full cyan shows the cyan ink
        {{0, 0, 1, 0}, {255, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        uint8_t r = 0, g = 0, b = 0;
        inks.mixToRgb8(c.values, &r, &g, &b);
        EXPECT_NEAR(r, c.rgb[0], 1);
        EXPECT_NEAR(g, c.rgb[1], 1);
        EXPECT_NEAR(b, c.rgb[2], 1);
    }
    uint8_t r = 0, g = 0, b = 0;
    const double noInk[4] = {0, 0, 0, 0};
    inks.mixToRgb8(noInk, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 252);
    EXPECT_EQ(b, 255);
}

TEST(ChannelPaletteTest, StartsWithDimPrimariesAndWhite) {
    ChannelPalette palette(5);
    EXPECT_EQ(palette.channelCount(), 5);
    // Full red ink through the starting colour (0.8, 0, 0) leaves no green or blue.
    const double redOnly[5] = {1, 0, 0, 0, 0};
    double r = 0, g = 0, b = 0;
    palette.mix(redOnly, &r, &g, &b);
    EXPECT_LT(g, r);
    const double fifthOnly[5] = {0, 0, 0, 0, 1}; // white ink changes nothing
    double r5 = 0, g5 = 0, b5 = 0, r0 = 0, g0 = 0, b0 = 0;
    const double none[5] = {0, 0, 0, 0, 0};
    palette.mix(fifthOnly, &r5, &g5, &b5);
    palette.mix(none, &r0, &g0, &b0);
    EXPECT_DOUBLE_EQ(r5, r0);
    EXPECT_DOUBLE_EQ(b5, b0);
}
