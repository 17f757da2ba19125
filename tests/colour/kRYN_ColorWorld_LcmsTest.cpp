/*
 * Tests a Little CMS colour world against fixed L*a*b* numbers, ArgyllCMS, a transform built
 * directly with lcms2, and its own results across layouts and bit depths. A test opens a source
 * and a destination profile, creates a world from that pair and a rendering intent, then sends
 * doubles or images through it and compares what comes out. Profiles are declared before the
 * worlds built from their raw pointers, so a world is destroyed before its profiles. Buffers
 * wrapped by images likewise outlive those images. ASSERT guards what later lines dereference or
 * index, while EXPECT lets the remaining comparisons run.
 */
#include "kRYN_ColorWorld_Lcms.h"
#include "ColourFixtures.h"
#include "DcpTestWriter.h"
#include "RgbTestProfiles.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImage.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMath.h"
#include "kRYN_ColorProfileDCP.h"
#include "kRYN_ColorProfile_Lcms.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace colourtest;
using Profile = std::unique_ptr<kRYN_ColorProfileIF>;
using World = std::unique_ptr<kRYN_ColorWorld_Lcms>;
using Image = std::unique_ptr<kRYN_ColorImageIF>;

// Both sides of the Argyll comparison read this same file, so a difference cannot come from two
// differing sRGB profiles.
const char* const kArgyllSrgb = "/usr/share/color/argyll/ref/sRGB.icm";

Profile builtInSrgb() {
    return Profile(kRYN_openColorProfileFromData(kRYN_ColorProfile_Lcms::builtInSRGBProfile()));
}

// Straight-line distance between two L*a*b* triples: (50, 3, 4) against (50, 0, 0) gives 5.
double deltaE76(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The expected values are relative to the D50 white of the profile connection space, which is why
// RGB white lands on exactly 100, 0, 0 under intent 1, relative colorimetric.
TEST(ColorWorld, SrgbPrimariesAndWhiteInLab) {
    ScopedHome home;
    const Profile srgb = builtInSrgb();
    const Profile lab(kRYN_openGenericLabProfile());
    ASSERT_TRUE(srgb && lab);
    const World world(kRYN_ColorWorld_Lcms::create(srgb.get(), lab.get(), 1));
    ASSERT_TRUE(world);
    // Four interleaved triples: red, green, blue and white. The expected array follows the same
    // order, so pixel i starts at index 3 * i in both.
    const double rgb[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    const double expected[] = {54.29, 80.81, 69.89,   87.82, -79.28, 80.99,
                               29.57, 68.29, -112.03, 100,   0,      0};
    double out[12];
    ASSERT_TRUE(world->rgbToLab(rgb, out, 4));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(deltaE76(out + 3 * i, expected + 3 * i), 0.05);
    }

    // And back: L*a*b* to RGB gives the primaries again.
    const World back(kRYN_ColorWorld_Lcms::create(lab.get(), srgb.get(), 1));
    ASSERT_TRUE(back);
    double rgbBack[12];
    // The input is the computed L*a*b*, not the two-decimal table above, so the rounding of the
    // table does not add to the round-trip error.
    ASSERT_TRUE(back->labToRGB(out, rgbBack, 4));
    // The tolerance of 0.002 on a 0 to 1 scale is about half of one 8-bit step (1/255 is roughly
    // 0.0039).
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(rgbBack[i], rgb[i], 2e-3);
}

TEST(ColorWorld, AgreesWithArgyllOverAnRgbGrid) {
    // Needs both the tool and its reference profile; if either is absent the test is skipped
    // instead of failing.
    if (QStandardPaths::findExecutable("xicclu").isEmpty() || !QFile::exists(kArgyllSrgb))
        GTEST_SKIP() << "ArgyllCMS (xicclu, argyll-ref) is not installed";
    ScopedHome home;
    const Profile srgb(kRYN_openColorProfile(kArgyllSrgb));
    const Profile lab(kRYN_openGenericLabProfile());
    ASSERT_TRUE(srgb && lab);
    const World world(kRYN_ColorWorld_Lcms::create(srgb.get(), lab.get(), 1));
    ASSERT_TRUE(world);

    // Five levels per channel give 125 colours. Quarters are exact in binary and print in full as
    // text, so both engines get identical inputs. The two containers are filled in the same loop,
    // which is what lets output line i be matched with triple i later.
    std::vector<double> rgb;
    QByteArray input;
    for (int r = 0; r <= 4; ++r)
        for (int g = 0; g <= 4; ++g)
            for (int b = 0; b <= 4; ++b) {
                rgb.insert(rgb.end(), {r / 4.0, g / 4.0, b / 4.0});
                input += QByteArray::number(r / 4.0) + ' ' + QByteArray::number(g / 4.0) + ' ' +
                         QByteArray::number(b / 4.0) + '\n';
            }
    QProcess xicclu;
    // The options have to describe the same conversion as the world above: relative colorimetric,
    // L*a*b* output, forward direction. Verbosity 0 leaves bare numbers, which the three-field
    // check below depends on.
    xicclu.start("xicclu", {"-ir", "-pl", "-ff", "-v0", kArgyllSrgb});
    xicclu.write(input);
    // Closing the input gives xicclu its end of file. Without it the process would keep waiting
    // for more colours and the wait below would run into its 30-second limit.
    xicclu.closeWriteChannel();
    ASSERT_TRUE(xicclu.waitForFinished(30000));
    // Trimming drops the final newline; otherwise the split would yield an extra empty entry and
    // the count would be 126 instead of 125.
    const QList<QByteArray> lines = xicclu.readAllStandardOutput().trimmed().split('\n');
    const size_t count = rgb.size() / 3;
    ASSERT_EQ(size_t(lines.size()), count);

    std::vector<double> ours(rgb.size());
    ASSERT_TRUE(world->rgbToLab(rgb.data(), ours.data(), count));
    for (size_t i = 0; i < count; ++i) {
        const QList<QByteArray> fields = lines[int(i)].simplified().split(' ');
        // Stops the test before the three fields are indexed if a line has some other shape.
        ASSERT_EQ(fields.size(), 3);
        const double theirs[3] = {fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()};
        SCOPED_TRACE(lines[int(i)].toStdString());
        EXPECT_LT(deltaE76(&ours[3 * i], theirs), 0.1);
    }
}

// Requires byte-for-byte equality with a transform made here from the same profile bytes. That
// works only if intent, pixel formats and flags all correspond, so a change to how the world sets
// up its transform can fail this test even when the colours still look right.
TEST(ColorWorld, ImagesAgreeWithLittleCmsOwnTransform) {
    const QByteArray wide = wideGamutProfile();
    const QByteArray srgbBytes = kRYN_ColorProfile_Lcms::builtInSRGBProfile();
    const Profile source(kRYN_openColorProfileFromData(wide));
    const Profile destination(kRYN_openColorProfileFromData(srgbBytes));
    // The bit depths describe the images given to the world, and the lcms2 formats describe the
    // same memory to the reference transform. The two must agree in every row of the table.
    struct Case {
        int intent;
        int inBits, outBits;
        cmsUInt32Number inFormat, outFormat;
    };
    // The rows cover the four combinations of 8 and 16 bits. Intent 7 is outside the ICC range of
    // 0 to 3 and has to behave like intent 0.
    for (const Case& c :
         {Case{0, 16, 8, TYPE_RGB_16, TYPE_RGB_8}, Case{1, 8, 8, TYPE_RGB_8, TYPE_RGB_8},
          Case{3, 16, 16, TYPE_RGB_16, TYPE_RGB_16}, Case{7, 8, 16, TYPE_RGB_8, TYPE_RGB_16}}) {
        SCOPED_TRACE(testing::Message() << c.intent << " " << c.inBits << " " << c.outBits);
        const World world(kRYN_ColorWorld_Lcms::create(source.get(), destination.get(), c.intent));
        ASSERT_TRUE(world);
        // A row of 37 RGB pixels takes 111 bytes at 8 bits, not a multiple of four, so any row
        // padding would show up. The fill loop, the reference transform and the final comparison
        // all treat the 185 pixels as one unbroken run from row 0.
        const int width = 37, height = 5;
        const Image in(kRYN_createColorImage(width, height, sig("RGB "), c.inBits, 3, 0, false));
        const Image out(kRYN_createColorImage(width, height, sig("RGB "), c.outBits, 3, 0, false));
        const int inBytes = width * height * 3 * (c.inBits / 8);
        // A repeatable byte pattern that wraps at 256: i = 10 gives 370 + 1 = 371, stored as 115.
        // For 16-bit input, two neighbouring bytes make up one sample.
        for (int i = 0; i < inBytes; ++i)
            in->rowAddress(0)[i] = quint8(i * 37 + i / 7);
        ASSERT_TRUE(world->transformImage(in.get(), out.get()));

        cmsHPROFILE a = cmsOpenProfileFromMem(wide.constData(), cmsUInt32Number(wide.size()));
        cmsHPROFILE b =
            cmsOpenProfileFromMem(srgbBytes.constData(), cmsUInt32Number(srgbBytes.size()));
        // The intent goes through the world's own mapping because lcms2 would not take 7 as an ICC
        // intent. The precalculation flag influences low-order bits, so it matters to an exact
        // comparison.
        cmsHTRANSFORM t = cmsCreateTransform(a, c.inFormat, b, c.outFormat,
                                             kRYN_ColorWorld_Lcms::platformIntent(c.intent),
                                             cmsFLAGS_HIGHRESPRECALC);
        std::vector<quint8> expected(size_t(width * height * 3 * (c.outBits / 8)));
        cmsDoTransform(t, in->rowAddress(0), expected.data(), cmsUInt32Number(width * height));
        cmsDeleteTransform(t);
        cmsCloseProfile(a);
        cmsCloseProfile(b);
        EXPECT_EQ(std::memcmp(out->rowAddress(0), expected.data(), expected.size()), 0);
    }
    // Intents outside 0 to 3, on either side, fall back to 0, while 2 and 3 pass through
    // unchanged.
    EXPECT_EQ(kRYN_ColorWorld_Lcms::platformIntent(7), 0);
    EXPECT_EQ(kRYN_ColorWorld_Lcms::platformIntent(-1), 0);
    EXPECT_EQ(kRYN_ColorWorld_Lcms::platformIntent(2), 2);
    EXPECT_EQ(kRYN_ColorWorld_Lcms::platformIntent(3), 3);
}

// Rows read in place (packed, BGRA, reversed) and rows copied (channels spread out) give the
// same bytes.
TEST(ColorWorld, InPlaceAndCopiedRowsGiveTheSameBytes) {
    const Profile source(kRYN_openColorProfileFromData(wideGamutProfile()));
    const Profile destination = builtInSrgb();
    const World world(kRYN_ColorWorld_Lcms::create(source.get(), destination.get(), 0));
    ASSERT_TRUE(world);
    const int width = 19, height = 3;
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const int bytes = bits / 8;
        // Channel c of pixel x in row y, the same for every layout.
        auto value = [](int y, int x, int c) {
            // The product is cut to 16 bits. For y = 0, x = 0, c = 1 it is 407381, which becomes
            // 14165; an 8-bit image then keeps the low byte, 85.
            return quint16((y * 7919 + x * 104729 + c * 31337) * 13);
        };
        struct Layout {
            const char* name;
            // Counted in samples, not bytes. firstChannel is where channel 0 sits inside a pixel:
            // with a channel stride of -1 it is 2, so channels 0, 1 and 2 are at offsets 2, 1 and
            // 0.
            qint64 pixelStride, channelStride, firstChannel;
        };
        const Layout layouts[] = {
            {"packed", 3, 1, 0},     {"extra after", 4, 1, 0},
            {"reversed", 3, -1, 2},  {"reversed, extra", 4, -1, 2},
            {"spread out", 6, 2, 0}, {"reversed, two extra", 5, -1, 2},
        };
        std::vector<std::vector<quint8>> results;
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(layout.name);
            const qint64 pixel = layout.pixelStride * bytes, channel = layout.channelStride * bytes;
            std::vector<quint8> inBuffer(size_t(width * height * pixel));
            // The 0xA5 fill makes bytes that the transform did not write recognisable afterwards.
            std::vector<quint8> outBuffer(size_t(width * height * pixel), 0xA5);
            // The base address is that of channel 0 in the first pixel, not the start of the
            // buffer. With a negative channel stride, starting at the buffer's beginning would put
            // channels 1 and 2 before it.
            kRYN_ColorImage in(inBuffer.data() + layout.firstChannel * bytes, width, height,
                               sig("RGB "), bits, 3, width * pixel, pixel, channel);
            kRYN_ColorImage out(outBuffer.data() + layout.firstChannel * bytes, width, height,
                                sig("RGB "), bits, 3, width * pixel, pixel, channel);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const quint16 v = value(y, x, c);
                        if (bytes == 1)
                            *in.sampleAddress(y, x, c) = quint8(v);
                        else
                            std::memcpy(in.sampleAddress(y, x, c), &v, 2);
                    }
            ASSERT_TRUE(world->transformImage(&in, &out));
            // Gathers the output in pixel and channel order whatever the memory layout, so vectors
            // from different layouts can be compared directly.
            std::vector<quint8> samples;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        samples.insert(samples.end(), out.sampleAddress(y, x, c),
                                       out.sampleAddress(y, x, c) + bytes);
            results.push_back(samples);
            // Extra channels are left alone.
            if (layout.pixelStride == 4 && layout.channelStride == 1) {
                // Looks at the fourth sample of the first pixel: byte 3 at 8 bits, byte 6 at 16
                // bits.
                EXPECT_EQ(outBuffer[size_t(3 * bytes)], 0xA5);
            }
        }
        // The packed layout, at index 0, is the reference for the others.
        for (size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[i], results[0]) << layouts[i].name;
    }
}

TEST(ColorWorld, XyzAndLabImagesInProcess) {
    ScopedHome home;
    const Profile xyz(kRYN_openGenericXYZProfile());
    const Profile lab(kRYN_openGenericLabProfile());
    const World world(kRYN_ColorWorld_Lcms::create(xyz.get(), lab.get(), 0));
    ASSERT_TRUE(world);
    // XYZ words use 32768 for 1.0. The first pixel is the D50 white (31596 / 32768 is about
    // 0.9642), the second is black and the third an ordinary colour.
    const quint16 pixels[] = {31596, 32768, 27040, 0, 0, 0, 16000, 12000, 9000};
    quint16 labWords[9], xyzBack[9];
    // The cast only satisfies the parameter type. The array is const, so this image may serve as a
    // source but not as a destination.
    const Image in(kRYN_createColorImageOnBuffer(const_cast<quint16*>(pixels), 3, 1, sig("XYZ "),
                                                 16, 3, 0, false));
    const Image out(kRYN_createColorImageOnBuffer(labWords, 3, 1, sig("Lab "), 16, 3, 0, false));
    ASSERT_TRUE(world->transformImage(in.get(), out.get()));
    // White should be L* 100, stored as 65535, with a* and b* at 0, stored as 32768.
    EXPECT_NEAR(labWords[0], 65535, 1);
    EXPECT_NEAR(labWords[1], 32768, 1);
    EXPECT_NEAR(labWords[2], 32768, 1);
    EXPECT_EQ(labWords[3], 0);

    // The third pixel against Little CMS's own L*a*b*, within 0.05 for the white's rounding.
    const cmsCIEXYZ x = {16000 / 32768.0, 12000 / 32768.0, 9000 / 32768.0};
    cmsCIELab expected;
    // A null white point makes lcms2 use its own D50 white.
    cmsXYZ2Lab(nullptr, &expected, &x);
    EXPECT_NEAR(labWords[6] / 65535.0 * 100, expected.L, 0.05);
    // Undoes the a* and b* encoding, in which one unit is 256 words: 33024 decodes to 1.
    EXPECT_NEAR((labWords[7] / 32768.0 - 1) * 128, expected.a, 0.05);
    EXPECT_NEAR((labWords[8] / 32768.0 - 1) * 128, expected.b, 0.05);

    const World back(kRYN_ColorWorld_Lcms::create(lab.get(), xyz.get(), 0));
    const Image labImage(
        kRYN_createColorImageOnBuffer(labWords, 3, 1, sig("Lab "), 16, 3, 0, false));
    const Image xyzImage(
        kRYN_createColorImageOnBuffer(xyzBack, 3, 1, sig("XYZ "), 16, 3, 0, false));
    ASSERT_TRUE(back->transformImage(labImage.get(), xyzImage.get()));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(xyzBack[i], pixels[i], 2) << i;
}

TEST(ColorWorld, XyzWordsToRgbBytesRoundAsBefore) {
    ScopedHome home;
    const Profile xyz(kRYN_openGenericXYZProfile());
    const Profile srgb = builtInSrgb();
    const World world(kRYN_ColorWorld_Lcms::create(xyz.get(), srgb.get(), 1));
    ASSERT_TRUE(world);
    const int width = 64;
    std::vector<quint16> pixels;
    // A nearly grey ramp from black to about the D50 white; the last pixel is 31500, 32760, 27090,
    // so nothing wraps at 16 bits.
    for (int i = 0; i < width; ++i)
        pixels.insert(pixels.end(), {quint16(i * 500), quint16(i * 520), quint16(i * 430)});
    std::vector<quint16> words(pixels.size());
    std::vector<quint8> bytes(pixels.size());
    const Image in(
        kRYN_createColorImageOnBuffer(pixels.data(), width, 1, sig("XYZ "), 16, 3, 0, false));
    const Image out16(
        kRYN_createColorImageOnBuffer(words.data(), width, 1, sig("RGB "), 16, 3, 0, false));
    const Image out8(
        kRYN_createColorImageOnBuffer(bytes.data(), width, 1, sig("RGB "), 8, 3, 0, false));
    ASSERT_TRUE(world->transformImage(in.get(), out16.get()));
    ASSERT_TRUE(world->transformImage(in.get(), out8.get()));
    // The 8-bit result must equal the 16-bit result narrowed by this rule. Word 128 gives 0 and
    // word 129 gives 1; 65535 would give 256, hence the cap at 255.
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(bytes[i], std::min((words[i] + 127) >> 8, 255)) << i;

    // And from RGB bytes: each byte b is the word 257 b.
    std::vector<quint16> fromBytes(pixels.size()), fromWords(pixels.size());
    // Uses the bytes produced by the first half, so that transform must already have run. Widening
    // maps 255 to 65535, keeping full scale at full scale.
    std::vector<quint16> widened(bytes.begin(), bytes.end());
    for (quint16& w : widened)
        w = quint16(w * 257);
    const World toXyz(kRYN_ColorWorld_Lcms::create(srgb.get(), xyz.get(), 1));
    const Image rgb8(
        kRYN_createColorImageOnBuffer(bytes.data(), width, 1, sig("RGB "), 8, 3, 0, false));
    const Image rgb16(
        kRYN_createColorImageOnBuffer(widened.data(), width, 1, sig("RGB "), 16, 3, 0, false));
    const Image xyzA(
        kRYN_createColorImageOnBuffer(fromBytes.data(), width, 1, sig("XYZ "), 16, 3, 0, false));
    const Image xyzB(
        kRYN_createColorImageOnBuffer(fromWords.data(), width, 1, sig("XYZ "), 16, 3, 0, false));
    ASSERT_TRUE(toXyz->transformImage(rgb8.get(), xyzA.get()));
    ASSERT_TRUE(toXyz->transformImage(rgb16.get(), xyzB.get()));
    for (size_t i = 0; i < fromBytes.size(); ++i)
        EXPECT_EQ(fromBytes[i], fromWords[i]) << i;
}

TEST(ColorWorld, RefusesWhatItCannotDo) {
    ScopedHome home;
    const Profile srgb = builtInSrgb();
    const Profile lab(kRYN_openGenericLabProfile());
    const Profile xyz(kRYN_openGenericXYZProfile());
    DcpTestWriter dcpWriter;
    const Profile dcp(kRYN_openColorProfileFromData(dcpWriter.bytes()));
    // Confirms that the DCP profile really opened, so the refusals below concern its kind and not
    // a null pointer.
    ASSERT_TRUE(dcp && dcp->isDCP());

    EXPECT_FALSE(kRYN_ColorWorld_Lcms::create(srgb.get(), dcp.get(), 0));
    EXPECT_FALSE(kRYN_ColorWorld_Lcms::create(dcp.get(), srgb.get(), 0));
    EXPECT_FALSE(kRYN_ColorWorld_Lcms::create(nullptr, srgb.get(), 0));
    EXPECT_FALSE(kRYN_createColorWorld(srgb.get(), nullptr, 0));
    // An out-of-range intent, unlike a missing profile, is no reason for refusal.
    std::unique_ptr<kRYN_ColorWorldIF> viaFactory(kRYN_createColorWorld(srgb.get(), lab.get(), 9));
    EXPECT_TRUE(viaFactory);

    const World world(kRYN_ColorWorld_Lcms::create(srgb.get(), lab.get(), 0));
    ASSERT_TRUE(world);
    double in[6] = {0.5, 0.5, 0.5, 1, 1, 1}, out[6];
    EXPECT_FALSE(world->rgbToLab(in, out, 0));
    EXPECT_FALSE(world->rgbToLab(nullptr, out, 1));
    EXPECT_FALSE(world->rgbToLab(in, nullptr, 1));
    // The world runs from RGB to L*a*b*, so calls for the reverse direction or for another source
    // space must fail even with valid buffers.
    EXPECT_FALSE(world->labToRGB(in, out, 1));
    EXPECT_FALSE(world->cmykToLab(in, out, 1));
    EXPECT_FALSE(world->xyzToRGB(in, out, 1));
    // The same buffers succeed with a matching call, which shows that the failures above came from
    // the arguments or the direction.
    EXPECT_TRUE(world->rgbToLab(in, out, 2));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN and huge values must not make the call fail; what they convert to is left unchecked.
    const double odd[3] = {nan, 1e300, -1e300};
    EXPECT_TRUE(world->rgbToLab(odd, out, 1));

    struct Case {
        const char* name;
        int width1, width2;
        const char* space1;
        int bits1;
        const char* space2;
        int bits2;
    };
    // Each row pairs images that an RGB to L*a*b* world must turn down, through size, depth or
    // colour space.
    const Case cases[] = {
        {"unequal widths", 4, 5, "RGB ", 8, "Lab ", 8},
        {"8-bit XYZ", 4, 4, "RGB ", 8, "XYZ ", 8},
        {"16-bit CMYK", 4, 4, "RGB ", 8, "CMYK", 16},
        {"HSV", 4, 4, "RGB ", 8, "HSV ", 8},
        {"wrong source space", 4, 4, "Lab ", 8, "Lab ", 8},
        {"XYZ to Lab not through XYZ words", 4, 4, "RGB ", 16, "XYZ ", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image a(kRYN_createColorImage(c.width1, 2, sig(c.space1), c.bits1, 3, 0, false));
        const Image b(kRYN_createColorImage(c.width2, 2, sig(c.space2), c.bits2, 3, 0, false));
        EXPECT_FALSE(world->transformImage(a.get(), b.get()));
    }
    const Image rgb(kRYN_createColorImage(4, 2, sig("RGB "), 8, 3, 0, false));
    EXPECT_FALSE(world->transformImage(rgb.get(), nullptr));
    const Image twoChannels(kRYN_createColorImage(4, 2, sig("RGB "), 8, 2, 0, false));
    const Image labImage(kRYN_createColorImage(4, 2, sig("Lab "), 8, 3, 0, false));
    EXPECT_FALSE(world->transformImage(twoChannels.get(), labImage.get()));
    // The counterpart to the refusals: the same RGB image and the same L*a*b* destination work
    // once they are paired.
    EXPECT_TRUE(world->transformImage(rgb.get(), labImage.get()));
}

} // namespace
