/*
 * Pins down what RawImage promises its callers: sizes, sample layout, text handling, refusal of
 * bad sizes, scaling and ownership. Each test builds small images whose sample values can be
 * worked out by hand, then compares exact results. The scaling tests share one ramp builder, so
 * their expected factors follow from its channel maxima. The tests keep no shared state and can
 * run in any order.
 */
#include "RawImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// An 8-bit RGB image whose channel maxima are 100, 200 and 50 (and one black channel when
// asked), filled from a small ramp.
RawImage rampImage(bool blackThirdChannel = false) {
    RawImage image(4, 2, 3, 8, "M", nullptr, nullptr);
    const uint8_t maxima[3] = {100, 200, static_cast<uint8_t>(blackThirdChannel ? 0 : 50)};
    // The step y * 4 + x runs from 0 to 7, so pixel (0, 0) is black and pixel (3, 1) holds the
    // maxima exactly. In between, integer division rounds down: channel 1 at step 3 is 200 * 3 / 7
    // = 85.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                image.setSample8(x, y, c, static_cast<uint8_t>(maxima[c] * (y * 4 + x) / 7));
    return image;
}

} // namespace

TEST(RawImageTest, InitSetsSizesTypeAndTexts) {
    RawImage image;
    EXPECT_EQ(image.bitsPerSample(), 8);
    EXPECT_EQ(image.bytesPerSample(), 1);
    // An image that holds no samples reports false from release; the filled one further down
    // reports true.
    EXPECT_FALSE(image.release());

    // Full sizes of 0 fall back to the image's own width and height. A row takes 4 * 3 * 2 = 24
    // bytes, and null texts read back as empty strings, not as null.
    ASSERT_TRUE(image.init(4, 3, 3, 16, "C", nullptr, nullptr, 0, 0));
    EXPECT_EQ(image.sampleType(), 2);
    EXPECT_EQ(image.fullWidth(), 4);
    EXPECT_EQ(image.fullHeight(), 3);
    EXPECT_EQ(image.bytesPerRow(), 24u);
    EXPECT_STREQ(image.make(), "C");
    EXPECT_STREQ(image.model(), "");
    EXPECT_STREQ(image.uniqueCameraModel(), "");

    // Texts are cut to 63 characters, so a longer name is shortened and init still succeeds.
    const std::string longName(100, 'x');
    ASSERT_TRUE(image.init(2000, 1333, 3, 16, nullptr, longName.c_str(), "U", 6000, 4000));
    EXPECT_EQ(std::strlen(image.model()), 63u);
    EXPECT_EQ(image.fullWidth(), 6000);
    // The info text gives the stored size, not the full size of 6000 x 4000.
    EXPECT_STREQ(image.infoText(), "image width=2000, height=1333, channels=3, bits=16\n");

    // Release clears sizes and type but keeps the texts, so they can still be read from an emptied
    // image.
    EXPECT_TRUE(image.release());
    EXPECT_EQ(image.sampleType(), 0);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.channels(), 0);
    EXPECT_STREQ(image.uniqueCameraModel(), "U");
}

TEST(RawImageTest, SampleTypesAndIndexRule) {
    struct Case {
        uint16_t bits;
        int type, bytes;
    };
    for (const Case& c : {Case{8, 1, 1}, Case{16, 2, 2}, Case{32, 3, 4}}) {
        SCOPED_TRACE(c.bits);
        RawImage image(5, 4, 2, c.bits, nullptr, nullptr, nullptr);
        EXPECT_EQ(image.sampleType(), c.type);
        EXPECT_EQ(image.bytesPerSample(), c.bytes);
        EXPECT_EQ(image.bitsPerSample(), c.bits);
        EXPECT_EQ(image.bytesPerRow(), size_t(5 * 2 * c.bytes));
        // Sample (x, y, c) lies at (width * y + x) * channels + c of its own family's array.
        const auto* base = image.row8(0);
        // Rows and pixels are compared as byte addresses against row8(0), which therefore has to
        // give the buffer's start for 16-bit and float images too. For 16 bits, row 3 starts 3 * 5
        // * 2 * 2 = 60 bytes in.
        const auto* row = c.type == 1   ? image.row8(3)
                          : c.type == 2 ? reinterpret_cast<const uint8_t*>(image.row16(3))
                                        : reinterpret_cast<const uint8_t*>(image.rowFloat(3));
        const auto* pixel = c.type == 1 ? image.pixel8(3, 2)
                            : c.type == 2
                                ? reinterpret_cast<const uint8_t*>(image.pixel16(3, 2))
                                : reinterpret_cast<const uint8_t*>(image.pixelFloat(3, 2));
        EXPECT_EQ(row - base, 3 * 5 * 2 * c.bytes);
        EXPECT_EQ(pixel - base, (5 * 2 + 3) * 2 * c.bytes);
    }
    RawImage image(3, 2, 3, 16, nullptr, nullptr, nullptr);
    std::vector<uint16_t> samples(18);
    // Each value carries its index in both bytes. Sample (1, 0, 2) has index (3 * 0 + 1) * 3 + 2 =
    // 5 and holds 0x0505, so its high byte is 5.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(0x0101 * i);
    image.setSamples(samples.data());
    EXPECT_EQ(image.sample16(2, 1, 1), samples[(3 * 1 + 2) * 3 + 1]);
    EXPECT_EQ(image.sample16At(7), samples[7]);
    EXPECT_EQ(image.sampleHighByte(1, 0, 2), samples[5] >> 8);
}

TEST(RawImageTest, BadSizesAndFailedAllocationLeaveItEmpty) {
    struct Case {
        int width, height;
        uint16_t channels, bits;
    };
    const int huge = std::numeric_limits<int>::max();
    const Case cases[] = {
        {4, 4, 3, 12},           // bits other than 8, 16, 32
        {-1, 4, 3, 8},           // negative width
        {huge, huge, 65535, 32}, // a size that overflows size_t
        {huge, huge, 1, 8},      // fits size_t, not memory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " bits " +
                     std::to_string(c.bits));
        // Starting from a valid 2 x 2 image shows that a failed init also drops the earlier
        // contents.
        RawImage image(2, 2, 1, 8, nullptr, nullptr, nullptr);
        EXPECT_FALSE(image.init(c.width, c.height, c.channels, c.bits, "M", nullptr, nullptr));
        EXPECT_EQ(image.sampleType(), 0);
        EXPECT_EQ(image.width(), 0);
        // Unlike init, create signals failure with a null pointer. The unique_ptr frees the image
        // should one come back after all.
        EXPECT_EQ(std::unique_ptr<RawImage>(RawImage::create(c.width, c.height, c.channels, c.bits,
                                                             nullptr, nullptr, nullptr)),
                  nullptr);
    }
}

TEST(RawImageTest, StretchToFullRange) {
    struct Case {
        bool perChannel;
        bool blackChannel;
        double factors[3];
    };
    // The factors are 255 over a maximum: the overall one gives 255 / 200 = 1.275, the separate
    // ones 255 / 100 = 2.55, 1.275 and 255 / 50 = 5.1. A maximum of 0 has no such quotient, hence
    // factor 1.
    const Case cases[] = {
        {false, false, {1.275, 1.275, 1.275}},
        {true, false, {2.55, 1.275, 5.1}},
        {true, true, {2.55, 1.275, 1.0}}, // an all-black channel stays as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.perChannel ? "per channel" : "one factor") +
                     (c.blackChannel ? ", black channel" : ""));
        const RawImage before = rampImage(c.blackChannel);
        RawImage image = before;
        ASSERT_TRUE(image.stretchToFullRange(c.perChannel));
        // Results round to nearest: channel 0 at step 1 is 14, and 14 * 1.275 + 0.5 = 18.35 gives
        // 18.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(image.sample8(x, y, ch),
                              static_cast<int>(before.sample8(x, y, ch) * c.factors[ch] + 0.5));
    }
    // Float and empty images are refused.
    RawImage floats(2, 2, 3, 32, nullptr, nullptr, nullptr);
    EXPECT_FALSE(floats.stretchToFullRange(true));
    RawImage empty;
    EXPECT_FALSE(empty.stretchToFullRange(false));
}

TEST(RawImageTest, ChannelMinMaxAndScaleChannels) {
    RawImage image = rampImage();
    int minima[3], maxima[3];
    ASSERT_TRUE(image.channelMinMax(minima, maxima, 3));
    EXPECT_EQ(maxima[0], 100);
    EXPECT_EQ(maxima[1], 200);
    EXPECT_EQ(minima[2], 0);
    // The count may be smaller than the image's channel count but not larger, and a null minima
    // array is simply not filled.
    EXPECT_FALSE(image.channelMinMax(minima, maxima, 4));
    EXPECT_TRUE(image.channelMinMax(nullptr, maxima, 2));

    const double factors[2] = {0.5, 1.0};
    ASSERT_TRUE(image.scaleChannels(factors, 2));
    EXPECT_EQ(image.sample8(3, 1, 0), 50);  // channel 0 halved
    EXPECT_EQ(image.sample8(3, 1, 1), 200); // channel 1 kept
    EXPECT_EQ(image.sample8(3, 1, 2), 50);  // channel 2 left alone
    // The array has two entries, so a count of 4 has to be refused before any factor is read.
    EXPECT_FALSE(image.scaleChannels(factors, 4));

    RawImage floats(1, 1, 2, 32, nullptr, nullptr, nullptr);
    floats.setSampleFloat(0, 0, 0, 0.25f);
    floats.setSampleFloat(0, 0, 1, 0.5f);
    // Float samples are not clamped: 0.5 * -1 stays -0.5.
    const double triple[2] = {3.0, -1.0};
    ASSERT_TRUE(floats.scaleChannels(triple, 2));
    EXPECT_FLOAT_EQ(floats.sampleFloat(0, 0, 0), 0.75f);
    EXPECT_FLOAT_EQ(floats.sampleFloat(0, 0, 1), -0.5f);
    // Float images are not scanned: minima stay 65535 and maxima 0.
    ASSERT_TRUE(floats.channelMinMax(minima, maxima, 2));
    EXPECT_EQ(minima[0], 65535);
    EXPECT_EQ(maxima[1], 0);
}

TEST(RawImageTest, CopiesCloneAndSwapOwnTheirSamples) {
    RawImage source(3, 2, 3, 16, "Make", "Model", "Unique", 30, 20);
    source.setSample16(2, 1, 2, 4321);
    RawImage copy(source);
    // Changing the source after the copy would show through if both used the same buffer.
    source.setSample16(2, 1, 2, 1);
    EXPECT_EQ(copy.sample16(2, 1, 2), 4321);
    EXPECT_EQ(copy.fullWidth(), 30);
    EXPECT_STREQ(copy.uniqueCameraModel(), "Unique");

    // The caller owns the clone. Null gives null, while an empty image gives a new empty image.
    std::unique_ptr<RawImage> clone(RawImage::clone(&copy));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->sample16(2, 1, 2), 4321);
    EXPECT_EQ(RawImage::clone(nullptr), nullptr);
    const RawImage empty;
    std::unique_ptr<RawImage> emptyClone(RawImage::clone(&empty));
    ASSERT_NE(emptyClone, nullptr);
    EXPECT_EQ(emptyClone->sampleType(), 0);

    RawImage other(1, 1, 1, 8, "Other", nullptr, nullptr);
    // Swap exchanges sizes and texts along with the samples, so copy ends up as the 1 x 1 image.
    other.swap(copy);
    EXPECT_EQ(other.sample16(2, 1, 2), 4321);
    EXPECT_STREQ(copy.make(), "Other");
    EXPECT_EQ(copy.width(), 1);
}
