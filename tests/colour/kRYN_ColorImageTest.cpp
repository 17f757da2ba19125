/*
 * Checks images that either own their samples or view pixels held elsewhere, both reached through
 * one interface. A sample is found from row, pixel and channel strides, and a negative channel
 * stride lets blue-first memory be read as red, green, blue. On top of this addressing come white
 * balance factors, the legacy Lab encoding, row copies between depths, and factors with curves
 * applied in place. Since most operations change the samples, tests fill the image again before a
 * new calculation. Input that cannot be used is answered with false or null.
 */
#include "ColourFixtures.h"
#include "kRYN_BezierLut.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_Spline1.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace colourtest;
using Image = std::unique_ptr<kRYN_ColorImageIF>;

const quint32 rgb = sig("RGB ");
const quint32 lab = sig("Lab ");

// sampleAddress() gives a byte pointer. Copying the two bytes avoids reading them through a
// quint16 pointer, which would break the aliasing rules.
quint16 sample16(const kRYN_ColorImageIF& image, int row, int column, int channel) {
    quint16 v;
    std::memcpy(&v, image.sampleAddress(row, column, channel), sizeof v);
    return v;
}

void setSample16(kRYN_ColorImageIF& image, int row, int column, int channel, quint16 v) {
    std::memcpy(image.sampleAddress(row, column, channel), &v, sizeof v);
}

// Fills every sample of an 8-bit image with one value per channel.
void fill8(kRYN_ColorImageIF& image, std::vector<quint8> values) {
    // Goes through sampleAddress(), so values[0] is always the first logical channel, whatever the
    // order in memory. The vector needs a value for each channel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < image.channels(); ++c)
                *image.sampleAddress(y, x, c) = values[c];
}

TEST(ColorImage, ViewsOnBgraPixelsReadRgb) {
    QImage picture(2, 1, QImage::Format_ARGB32);
    const quint8 pixels[8] = {10, 20, 30, 255, 11, 21, 31, 255}; // B G R A, B G R A
    std::memcpy(picture.bits(), pixels, sizeof pixels);
    Image view(kRYN_createColorImageOnQImage(picture, rgb));
    ASSERT_TRUE(view);
    // Pixel 1 starts at byte 4 and its red lies 2 further, so byte 6 is read; blue is byte 4
    // itself.
    EXPECT_EQ(*view->sampleAddress(0, 1, 0), 31); // R1
    EXPECT_EQ(*view->sampleAddress(0, 1, 2), 11); // B1
    EXPECT_EQ(view->rowStride(), 8);
    EXPECT_EQ(view->channelStride(), -1);

    quint8 buffer[4] = {1, 2, 3, 4}; // B G R A
    // With reversed order the pointer must name the first logical channel, here red at byte 2, and
    // the others lie below it. The one extra channel is alpha, which makes the pixel stride 3 + 1
    // = 4.
    Image onBuffer(kRYN_createColorImageOnBuffer(buffer + 2, 1, 1, rgb, 8, 3, 1, true));
    ASSERT_TRUE(onBuffer);
    EXPECT_EQ(*onBuffer->sampleAddress(0, 0, 0), 3);
    EXPECT_EQ(*onBuffer->sampleAddress(0, 0, 1), 2);
    EXPECT_EQ(*onBuffer->sampleAddress(0, 0, 2), 1);
    EXPECT_EQ(onBuffer->pixelStride(), 4);

    // RGBA8888 has 32 bits per pixel as well, but red comes first in memory, so the depth alone is
    // not enough to be accepted.
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_Grayscale8,
                                  QImage::Format_RGB16, QImage::Format_RGBA8888}) {
        QImage other(2, 2, format);
        EXPECT_EQ(kRYN_createColorImageOnQImage(other, rgb), nullptr) << format;
    }
    QImage null;
    EXPECT_EQ(kRYN_createColorImageOnQImage(null, rgb), nullptr);
}

// Every sample of an owning image, in either channel order, lies in its buffer (the sanitizer
// watches) and keeps what was written.
TEST(ColorImage, OwningImagesHoldEverySample) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Image image(kRYN_createColorImage(5, 3, rgb, 16, 3, 1, reversed));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->channelStride(), reversed ? -2 : 2);
        // Three channels and one extra at 2 bytes each make 8, whereas bytesPerPixel() below
        // leaves the extra one out and gives 6.
        EXPECT_EQ(image->pixelStride(), 8);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < 3; ++c)
                    setSample16(*image, y, x, c, quint16(y * 100 + x * 10 + c));
        // The pattern gives each sample its own value: the last is 2 x 100 + 4 x 10 + 2 = 242. The
        // first still reading 0 shows that no later write landed on it.
        EXPECT_EQ(sample16(*image, 2, 4, 2), 242);
        EXPECT_EQ(sample16(*image, 0, 0, 0), 0);
        EXPECT_EQ(image->bytesPerPixel(), 6);
        EXPECT_EQ(image->bitsPerPixel(), 48);
        EXPECT_TRUE(image->is16Bit());
    }
}

// Shapes without samples do nothing and succeed where there is nothing to refuse; unusable depths
// and too few channels are refused.
TEST(ColorImage, BadShapesAreRefusedSafely) {
    struct Case {
        const char* what;
        int width, height, bits, channels;
        // Expected answers of the two Lab conversions, of a row copy in either direction, and of
        // applyFactorsAndCurves().
        bool labOk, copyOk, applyOk;
    };
    const Case cases[] = {
        {"width 0", 0, 4, 8, 3, true, false, true},
        {"negative width", -3, 4, 8, 3, true, false, true},
        {"height 0", 4, 0, 8, 3, true, false, true},
        {"depth 0", 4, 4, 0, 3, false, false, false},
        {"depth 17", 4, 4, 17, 3, false, false, false},
        {"depth 32", 4, 4, 32, 3, false, false, false},
        {"negative depth", 4, 4, -9, 3, false, false, false},
        {"one-channel RGB", 4, 4, 8, 1, false, true, true},
        {"no channel", 4, 4, 8, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image(kRYN_createColorImage(c.width, c.height, rgb, c.bits, c.channels, 0, false));
        ASSERT_TRUE(image);
        // A sound 4 x 4 partner: where the case is 4 x 4 too, a refused copy can come only from
        // its depth or channels. The empty shapes fail on width or on the missing row 0.
        Image other(kRYN_createColorImage(4, 4, rgb, 8, 3, 0, false));
        fill8(*other, {1, 2, 3});
        double factors[3] = {};
        // Refused in every row: there are no samples, the depth is unusable, or fewer than three
        // channels exist.
        EXPECT_FALSE(image->rgbBalanceFactors(factors));
        EXPECT_EQ(image->labToLegacyLab16(), c.labOk);
        EXPECT_EQ(image->legacyLab16ToLab(), c.labOk);
        EXPECT_EQ(image->copyRow(other.get(), 0, 0), c.copyOk);
        EXPECT_EQ(other->copyRow(image.get(), 0, 0), c.copyOk);
        EXPECT_EQ(image->applyFactorsAndCurves(nullptr, nullptr, nullptr, 2.2, 1.0), c.applyOk);
    }
    // Sizes no memory can hold give no object.
    EXPECT_EQ(kRYN_createColorImage(INT_MAX, INT_MAX, rgb, 16, INT_MAX, 0, false), nullptr);
    // 2^20 x 2^20 pixels of 6 bytes are 6 TiB. The product in the call before is about 2^94 and
    // does not even fit 64 bits, so the size must be checked before it is used.
    EXPECT_EQ(kRYN_createColorImage(1 << 20, 1 << 20, rgb, 16, 3, 0, false), nullptr);
}

TEST(ColorImage, BalanceFactors) {
    Image image(kRYN_createColorImage(4, 2, rgb, 8, 3, 0, false));
    ASSERT_TRUE(image);
    double f[3] = {};
    fill8(*image, {128, 128, 128});
    ASSERT_TRUE(image->rgbBalanceFactors(f));
    EXPECT_DOUBLE_EQ(f[0], 1.0);
    EXPECT_DOUBLE_EQ(f[2], 1.0);

    fill8(*image, {51, 102, 153}); // mean 102: factors 2, 1, 2/3
    // The image is uniform, so a part of it gives the same factors as the whole.
    ASSERT_TRUE(image->rgbBalanceFactorsInRelativeRect(f, 0.0, 0.5, 0.0, 1.0));
    EXPECT_DOUBLE_EQ(f[0], 2.0);
    EXPECT_DOUBLE_EQ(f[1], 1.0);
    EXPECT_NEAR(f[2], 2.0 / 3.0, 1e-15);

    EXPECT_FALSE(image->rgbBalanceFactorsInRect(f, 2, 2, 0, 2)) << "empty rectangle";
    EXPECT_TRUE(image->rgbBalanceFactorsInRect(f, -5, 100, -5, 100)) << "clamped to the image";
    EXPECT_FALSE(image->rgbBalanceFactorsInRect(nullptr, 0, 4, 0, 2));
    // Converting NaN or 1e300 to int is undefined in C++, so such bounds have to be limited while
    // they are still doubles.
    EXPECT_TRUE(image->rgbBalanceFactorsInRelativeRect(f, -1e300, 1e300, std::nan(""), 2.0));
    // Green has a mean of 0, and no factor could bring it up to the common mean.
    fill8(*image, {51, 0, 153});
    EXPECT_FALSE(image->rgbBalanceFactors(f));

    // The same grey gave factors in the RGB image, so the colour space alone is the reason for the
    // refusal.
    Image labImage(kRYN_createColorImage(4, 2, lab, 8, 3, 0, false));
    fill8(*labImage, {128, 128, 128});
    EXPECT_FALSE(labImage->rgbBalanceFactors(f));
}

TEST(ColorImage, LegacyLabEncoding) {
    Image image(kRYN_createColorImage(1, 1, lab, 16, 3, 0, false));
    setSample16(*image, 0, 0, 0, 65535);
    setSample16(*image, 0, 0, 1, 0);
    setSample16(*image, 0, 0, 2, 40000);
    ASSERT_TRUE(image->labToLegacyLab16());
    // Lightness is scaled so that full scale 65535 becomes 65280 (0xFF00). The other two channels
    // only have their top bit flipped: 0 becomes 32768, and 40000 becomes 40000 - 32768 = 7232.
    EXPECT_EQ(sample16(*image, 0, 0, 0), 65280);
    EXPECT_EQ(sample16(*image, 0, 0, 1), 32768);
    EXPECT_EQ(sample16(*image, 0, 0, 2), 7232);
    ASSERT_TRUE(image->legacyLab16ToLab());
    EXPECT_EQ(sample16(*image, 0, 0, 0), 65535);
    EXPECT_EQ(sample16(*image, 0, 0, 1), 0);
    EXPECT_EQ(sample16(*image, 0, 0, 2), 40000);

    Image small(kRYN_createColorImage(1, 1, lab, 8, 3, 0, false));
    fill8(*small, {200, 0, 255});
    ASSERT_TRUE(small->labToLegacyLab16());
    // With 8 bits lightness stays as it is, and the flipped top bit turns 0 into 128 and 255 into
    // 127.
    EXPECT_EQ(*small->sampleAddress(0, 0, 0), 200);
    EXPECT_EQ(*small->sampleAddress(0, 0, 1), 128);
    EXPECT_EQ(*small->sampleAddress(0, 0, 2), 127);
    ASSERT_TRUE(small->legacyLab16ToLab());
    EXPECT_EQ(*small->sampleAddress(0, 0, 1), 0);
    EXPECT_EQ(*small->sampleAddress(0, 0, 2), 255);
}

TEST(ColorImage, RowCopiesRescaleDepth) {
    // Going from 16 to 8 bits divides by 257 and rounds: 65535 gives 255, 32768 gives 127.502 and
    // so 128, and 257 gives 1.
    Image wide(kRYN_createColorImage(2, 2, rgb, 16, 3, 0, false));
    setSample16(*wide, 1, 0, 0, 65535);
    setSample16(*wide, 1, 0, 1, 32768);
    setSample16(*wide, 1, 0, 2, 0);
    for (int c = 0; c < 3; ++c)
        setSample16(*wide, 1, 1, c, 257);
    Image narrow(kRYN_createColorImage(2, 2, rgb, 8, 4, 0, false));
    // The 9s make visible both what the copy overwrites and what it must leave alone.
    fill8(*narrow, {9, 9, 9, 9});
    ASSERT_TRUE(narrow->copyRow(wide.get(), 1, 0));
    EXPECT_EQ(*narrow->sampleAddress(0, 0, 0), 255);
    EXPECT_EQ(*narrow->sampleAddress(0, 0, 1), 128);
    EXPECT_EQ(*narrow->sampleAddress(0, 0, 2), 0);
    EXPECT_EQ(*narrow->sampleAddress(0, 0, 3), 0) << "a channel the source lacks gets 0";
    EXPECT_EQ(*narrow->sampleAddress(0, 1, 1), 1);
    EXPECT_EQ(*narrow->sampleAddress(1, 0, 0), 9) << "other rows stay";

    struct Case {
        const char* what;
        int sourceRow, destinationRow;
    };
    // Both images have two rows, so -1 and 2 are the nearest indexes outside on either side.
    for (const Case& c : {Case{"source row -1", -1, 0}, Case{"source row 2", 2, 0},
                          Case{"destination row 2", 0, 2}, Case{"destination row -1", 0, -1}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(narrow->copyRow(wide.get(), c.sourceRow, c.destinationRow));
    }
    Image other(kRYN_createColorImage(3, 2, rgb, 8, 3, 0, false));
    EXPECT_FALSE(other->copyRow(wide.get(), 0, 0)) << "widths differ";
    // The width matches here, so copyFrom() fails on the height alone.
    Image tall(kRYN_createColorImage(2, 3, rgb, 8, 3, 0, false));
    EXPECT_FALSE(tall->copyFrom(wide.get()));
    EXPECT_TRUE(narrow->copyFrom(wide.get()));
    EXPECT_TRUE(narrow->copyRows(wide.get(), 0, 5, 5));
    EXPECT_FALSE(narrow->copyRow(nullptr, 0, 0));
}

TEST(ColorImage, FactorsAndCurves) {
    Image image(kRYN_createColorImage(1, 1, rgb, 8, 3, 0, false));
    fill8(*image, {0, 128, 255});
    // Without factors and curves, and with both numbers at 1, the samples must come back
    // unchanged; the gamma step below relies on that.
    ASSERT_TRUE(image->applyFactorsAndCurves(nullptr, nullptr, nullptr, 1.0, 1.0));
    EXPECT_EQ(*image->sampleAddress(0, 0, 1), 128);

    // (128 / 255)^(1 / 2.2) x 255 = 186.4
    ASSERT_TRUE(image->applyFactorsAndCurves(nullptr, nullptr, nullptr, 2.2, 1.0));
    EXPECT_EQ(*image->sampleAddress(0, 0, 0), 0);
    EXPECT_EQ(*image->sampleAddress(0, 0, 1), 186);
    EXPECT_EQ(*image->sampleAddress(0, 0, 2), 255);

    fill8(*image, {100, 100, 100});
    // 100 x 3 = 300 exceeds 8 bits and is held at 255, not wrapped to 44.
    const double factors[3] = {0.5, 2.0, 3.0};
    ASSERT_TRUE(image->applyFactorsAndCurves(factors, nullptr, nullptr, 1.0, 1.0));
    EXPECT_EQ(*image->sampleAddress(0, 0, 0), 50);
    EXPECT_EQ(*image->sampleAddress(0, 0, 1), 200);
    EXPECT_EQ(*image->sampleAddress(0, 0, 2), 255);

    fill8(*image, {100, 200, 0});
    // The last argument multiplies all channels: 100 becomes 200, and 200 would become 400 and is
    // held at 255.
    ASSERT_TRUE(image->applyFactorsAndCurves(nullptr, nullptr, nullptr, 1.0, 2.0));
    EXPECT_EQ(*image->sampleAddress(0, 0, 0), 200);
    EXPECT_EQ(*image->sampleAddress(0, 0, 1), 255);

    // A spline dipping below zero stores 0, not a wrapped-round bright value.
    kRYN_Spline1 dip;
    dip.setPoints({{0, 0}, {0.3, -0.4}, {1, 1}});
    fill8(*image, {60, 60, 60});
    // 60/255 = 0.235 lies between the first two points, where the spline runs below zero.
    ASSERT_TRUE(image->applyFactorsAndCurves(nullptr, nullptr, &dip, 1.0, 1.0));
    EXPECT_EQ(*image->sampleAddress(0, 0, 0), 0);

    // The table's overshoot is held at the maximum; beside a spline, the spline shapes the
    // values.
    kRYN_BezierLut overshoot;
    overshoot.addPoint(0, 0);
    overshoot.addPoint(50, 100);
    overshoot.addPoint(100, 100);
    // Three entries put the middle one at 0.5, right where the curve exceeds 1; 128/255 = 0.502
    // reads next to it.
    overshoot.setTableSize(3);
    fill8(*image, {128, 128, 128});
    ASSERT_TRUE(image->applyFactorsAndCurves(nullptr, &overshoot, nullptr, 1.0, 1.0));
    EXPECT_EQ(*image->sampleAddress(0, 0, 0), 255);
    fill8(*image, {60, 60, 60});
    // The table alone would lift 60 to above 120, since 0.235 lies 0.47 of the way from entry 0 to
    // entry 1. A result of 0 therefore shows that the spline was used.
    ASSERT_TRUE(image->applyFactorsAndCurves(nullptr, &overshoot, &dip, 1.0, 1.0));
    EXPECT_EQ(*image->sampleAddress(0, 0, 0), 0);
}

TEST(ColorImage, AttachedProfileIsACopy) {
    ScopedHome home;
    std::unique_ptr<kRYN_ColorProfileIF> profile(
        kRYN_openColorProfileFromData(rgbProfile(sig("scnr"), "Camera")));
    ASSERT_TRUE(profile);
    Image image(kRYN_createColorImage(1, 1, rgb, 8, 3, 0, false));
    // The returned pointer refers to the image's own copy, so it is held raw and not deleted here.
    kRYN_ColorProfileIF* attached = image->setProfile(profile.get());
    ASSERT_TRUE(attached);
    EXPECT_NE(attached, profile.get());
    EXPECT_EQ(attached->description(), "Camera");
    // Attaching the image's own profile again must not read it after it was freed.
    kRYN_ColorProfileIF* again = image->setProfile(image->profile());
    // From here on the new pointer is the one to use; the copy behind the earlier one has been
    // replaced.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->description(), "Camera");
    // Passing null detaches the profile, and profile() then returns null as well.
    EXPECT_EQ(image->setProfile(nullptr), nullptr);
    EXPECT_EQ(image->profile(), nullptr);
}

} // namespace
