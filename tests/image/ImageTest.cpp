/*
 * Checks loading pictures into an Image and drawing them as pixmaps. Small pictures from Qt or
 * synthetic raws from CfaDngWriter go through loadImage, after which the raw samples are compared;
 * createPixmapFromRawImage must then run before the pixmaps and levels can be read. Cancelling is
 * driven by StopAfter, which counts how often the image asks. The short path service is shared by
 * all images, so its test takes it away again.
 */
#include "Image.h"
#include "CfaDngWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

QString qpath(const std::string& path) {
    return QString::fromStdString(path);
}

// A picture whose every pixel differs, so that swapped channels or rows show.
QImage gradient(int width, int height) {
    // Red follows the column, green the row and blue both: pixel (10, 3) is (70, 33, 13).
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, (x + y) % 256));
    return picture;
}

// Callbacks that cancel once more than limit questions have been asked: a limit of 5 answers no
// five times and yes from the sixth on, and the default 0 cancels at the first. The context given
// to setCallbacks must point to a live StopAfter.
struct StopAfter {
    int calls = 0;
    int limit = 0;
    static void progress(void*, double) {}
    static bool abort(void* context) {
        auto* self = static_cast<StopAfter*>(context);
        return ++self->calls > self->limit;
    }
};

} // namespace

TEST(ImageTest, LoadResultByExtensionAndSize) {
    TempDir dir;
    const std::string tiffHead = "II*\0" + std::string(16, 'x');
    struct Case {
        const char* name;
        std::string bytes; // empty: no file
        Image::imageLoadingE expected;
    };
    // The extension picks the reader, and the reader decides how a failure is named: a missing or
    // very short picture file is unreadable, while anything that goes to the raw decoder simply
    // fails.
    const Case cases[] = {
        {"short.tif", "II*\0abc", Image::imageUnreadable}, // fewer than 10 bytes
        {"missing.jpg", "", Image::imageUnreadable},
        {"short.xyz", "abc", Image::imageFailed},            // unknown extension: raw
        {"noextension", "abcdefghijkl", Image::imageFailed}, // no point: raw
        {"random.png", std::string(64, '\x5A'), Image::imageFailed},
        {"CHART.TIF", tiffHead, Image::imageFailed}, // TIFF by its lower-cased extension, which
                                                     // this build does not read yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes.empty() ? dir.file(c.name) : dir.write(c.name, c.bytes);
        Image image;
        EXPECT_EQ(image.loadImage(qpath(path), false), c.expected);
        // A failed load leaves no samples and no image type behind.
        EXPECT_EQ(image.rawImage().sampleType(), 0);
        EXPECT_EQ(image.rawImageType(), Image::typeNone);
    }
}

TEST(ImageTest, QtPicturesOfDepth32LoadUnreduced) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* format;
        int width, height;
        bool exact; // lossless formats keep every sample
    };
    // The sizes are not square, so that swapped width and height would show. The JPEG's 2600
    // columns exceed the 2000 to which a raw would be held.
    const Case cases[] = {
        {"chart.png", "PNG", 40, 30, true},
        {"chart.bmp", "BMP", 33, 17, true},
        {"wide.JPG", "JPEG", 2600, 40, false}, // a JPEG is never reduced, whatever its size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = gradient(c.width, c.height);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(picture.save(qpath(path), c.format));
        const QImage stored(qpath(path)); // what Qt reads back, JPEG losses included
        Image image;
        image.setDecodeProgressEnd(0.5);
        ASSERT_EQ(image.loadImage(qpath(path), true), Image::imageLoaded);
        const RawImage& samples = image.rawImage();
        // Sample type 1 is the eight-bit form that sample8 reads; raws arrive as type 2 and are
        // read with sample16.
        ASSERT_EQ(samples.sampleType(), 1);
        EXPECT_EQ(samples.width(), c.width);
        EXPECT_EQ(samples.height(), c.height);
        EXPECT_EQ(samples.fullWidth(), c.width);
        EXPECT_EQ(samples.channels(), 3);
        EXPECT_EQ(image.rawImageType(), Image::typeRgb);
        EXPECT_FALSE(image.decodedFromRaw());
        // A JPEG changes the samples when it is saved, so it is compared with Qt's own reading of
        // the same file; the lossless formats are held to the picture they were made from.
        const QImage& reference = c.exact ? picture : stored;
        for (int y = 0; y < c.height; y += 7)
            for (int x = 0; x < c.width; x += 5) {
                const QRgb pixel = reference.pixel(x, y);
                ASSERT_EQ(samples.sample8(x, y, 0), qRed(pixel));
                ASSERT_EQ(samples.sample8(x, y, 1), qGreen(pixel));
                ASSERT_EQ(samples.sample8(x, y, 2), qBlue(pixel));
            }
    }
}

TEST(ImageTest, PicturesOfOtherDepthsAreRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        QImage::Format format;
    };
    const Case cases[] = {
        {"grey.png", QImage::Format_Grayscale8},
        {"palette.png", QImage::Format_Indexed8},
        {"deep.png", QImage::Format_RGBA64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = gradient(16, 16).convertToFormat(c.format);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(picture.save(qpath(path), "PNG"));
        // Checks the premise first: had Qt widened the file to 32 bits on reading, a refusal would
        // not be about the depth.
        ASSERT_NE(QImage(qpath(path)).depth(), 32) << "Qt reads the file back at depth 32";
        Image image;
        EXPECT_EQ(image.loadImage(qpath(path), false), Image::imageFailed);
    }
}

TEST(ImageTest, CancelledQtLoadFailsEmpty) {
    TempDir dir;
    const std::string path = dir.file("cancel.png");
    ASSERT_TRUE(gradient(20, 20).save(qpath(path), "PNG"));
    Image image;
    StopAfter stop;
    // Lets the first five questions pass, so that the load is stopped on its way and not before it
    // begins.
    stop.limit = 5;
    image.setCallbacks(&StopAfter::abort, &StopAfter::progress, &stop);
    EXPECT_EQ(image.loadImage(qpath(path), false), Image::imageFailed);
    // Rows already copied before the cancel must not remain as half a picture.
    EXPECT_EQ(image.rawImage().sampleType(), 0);
}

TEST(ImageTest, PixmapsOfAnEightBitPicture) {
    TempDir dir;
    const std::string path = dir.file("pixmap.png");
    const QImage picture = gradient(24, 12);
    ASSERT_TRUE(picture.save(qpath(path), "PNG"));
    Image image;
    ASSERT_EQ(image.loadImage(qpath(path), false), Image::imageLoaded);
    image.createPixmapFromRawImage();
    ASSERT_FALSE(image.pixmap().isNull());
    // The stretched pixmap and its levels belong to raw decodes, so a PNG gets the plain pixmap
    // alone.
    EXPECT_TRUE(image.prettyPixmap().isNull());
    EXPECT_FALSE(image.levels().valid);
    const QImage shown = image.pixmap().toImage();
    // The mask drops the alpha byte, which may differ between the two images without any change of
    // colour.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, picture.pixel(x, y) & 0xFFFFFF);
    double values[3] = {0.5, 0.5, 0.5};
    EXPECT_FALSE(image.applyPixmapLevels(values, 3)); // no levels without a raw decode
    // A refusal leaves the caller's values as they were.
    EXPECT_EQ(values[0], 0.5);
}

namespace {

// A 120 x 80 raw picture of the scene (black 0, white 65535, so that the decoded samples equal
// the raw values) loaded, with its pixmaps made.
bool loadRawWithPixmaps(const std::function<double(int, int, int)>& scene, Image* image) {
    CfaDngSettings settings;
    settings.width = 120;
    settings.height = 80;
    settings.blackLevel = 0;
    settings.whiteLevel = 65535;
    settings.scene = scene;
    TempDir dir;
    const std::string path = dir.file("scene.dng");
    // The file is loaded only if it could be written, and false covers a failure of either step.
    if (!CfaDngWriter::write(path, settings) ||
        image->loadImage(qpath(path), false) != Image::imageLoaded)
        return false;
    // Levels and pretty pixmap come from this call, not from the load, so the callers could not
    // check them without it.
    image->createPixmapFromRawImage();
    return true;
}

} // namespace

TEST(ImageTest, PrettyPixmapStretchesEachRawChannelWithGamma) {
    // A grey ramp from 1000 to 5000 with flat ends: demosaicing keeps a smooth ramp inside its
    // range, so the channels span exactly 1000 to 5000. With black 0 and white 65535 the
    // decoded samples equal the raw values.
    Image image;
    ASSERT_TRUE(loadRawWithPixmaps(
        [](int x, int, int) {
            // Columns 0 to 10 hold 1000 and columns 110 to 119 hold 5000. Each end covers over 8 %
            // of the picture, so the 0.5 % and 99.5 % points fall on exactly these two values.
            // Column 60 gives t = 0.5 and a raw value of 3000.
            const double t = std::clamp((x - 10) / 100.0, 0.0, 1.0);
            return (1000 + 4000 * t) / 65535.0;
        },
        &image));
    const PixmapLevels& levels = image.levels();
    ASSERT_TRUE(levels.valid);
    EXPECT_EQ(levels.black[0], 1000);
    EXPECT_EQ(levels.white[0], 5000);
    EXPECT_DOUBLE_EQ(levels.gamma, 1 / 2.2);
    const QImage pretty = image.prettyPixmap().toImage();
    // (60, 40) is a red photosite of the RGGB mosaic: its red sample is the raw value.
    ASSERT_EQ(image.rawImage().sample16(60, 40, 0), 3000);
    EXPECT_EQ(qRed(pretty.pixel(60, 40)), 186); // floor(0.5^(1/2.2) x 255 + 0.5)
    EXPECT_EQ(qRed(pretty.pixel(2, 40)), 0);
    EXPECT_EQ(qRed(pretty.pixel(118, 40)), 255);
    // The plain pixmap shows the high bytes.
    EXPECT_EQ(qRed(image.pixmap().toImage().pixel(60, 40)), 3000 >> 8);

    // The values are fractions of the full 16-bit range, one for each channel. The middle one
    // becomes (3000 - 1000) / 4000 = 0.5 and is then raised to the power 1/2.2.
    double values[3] = {1000 / 65535.0, 3000 / 65535.0, 5000 / 65535.0};
    ASSERT_TRUE(image.applyPixmapLevels(values, 3));
    EXPECT_NEAR(values[0], 0.0, 1e-9);
    EXPECT_NEAR(values[1], std::pow(0.5, 1 / 2.2), 1e-9);
    EXPECT_NEAR(values[2], 1.0, 1e-9);
    double below[1] = {0.0}; // under the black level
    ASSERT_TRUE(image.applyPixmapLevels(below, 1));
    EXPECT_EQ(below[0], 0.0);
    // More values than the three channels are refused, and so is a null pointer with a count; a
    // count of 0 has nothing to do and succeeds.
    double four[4] = {0, 0, 0, 0};
    EXPECT_FALSE(image.applyPixmapLevels(four, 4));
    EXPECT_FALSE(image.applyPixmapLevels(nullptr, 1));
    EXPECT_TRUE(image.applyPixmapLevels(four, 0));
}

// The pretty pixmap's levels sit at the 0.5 % and 99.5 % points of each channel: a small
// highlight (here 0.1 % of the picture) does not set the white of the whole view.
TEST(ImageTest, PrettyPixmapLevelsIgnoreASmallHighlight) {
    Image image;
    ASSERT_TRUE(loadRawWithPixmaps(
        [](int x, int y, int) {
            // A patch of 3 x 3 is 9 of 9600 pixels, about 0.09 %, well under the 0.5 % left out at
            // the top.
            if (x >= 60 && x < 63 && y >= 40 && y < 43)
                return 0.9;
            return x < 60 ? 0.1 : 0.2;
        },
        &image));
    const PixmapLevels& levels = image.levels();
    ASSERT_TRUE(levels.valid);
    for (int c = 0; c < 3; ++c) {
        // The two halves cover the picture almost equally, so black falls in the 0.1 half and
        // white in the 0.2 half. The tolerance of 1 % of the range leaves room for demosaicing.
        EXPECT_NEAR(levels.black[c], 0.1 * 65535, 0.01 * 65535) << "channel " << c;
        EXPECT_NEAR(levels.white[c], 0.2 * 65535, 0.01 * 65535) << "channel " << c;
    }
    // The highlight is drawn white, the lighter half just below it.
    const QImage pretty = image.prettyPixmap().toImage();
    EXPECT_EQ(qGreen(pretty.pixel(61, 41)), 255);
    EXPECT_GE(qGreen(pretty.pixel(100, 20)), 250);
    EXPECT_EQ(qGreen(pretty.pixel(20, 20)), 0);
}

TEST(ImageTest, FlatRawChannelsDrawBlackInsteadOfDividingByZero) {
    CfaDngSettings settings;
    settings.width = 64;
    settings.height = 48;
    TempDir dir;
    const std::string path = dir.file("flat.dng");
    ASSERT_TRUE(CfaDngWriter::write(path, settings));
    Image image;
    ASSERT_EQ(image.loadImage(qpath(path), false), Image::imageLoaded);
    image.createPixmapFromRawImage();
    ASSERT_TRUE(image.levels().valid);
    // With white equal to black, 1 / (white - black) has no value. A scale of 0 takes its place
    // and sends each sample to 0, while the levels still count as valid.
    EXPECT_EQ(image.levels().scale[0], 0.0);
    EXPECT_EQ(image.prettyPixmap().toImage().pixel(10, 10) & 0xFFFFFF, 0u);
    double values[3] = {0.5, 0.5, 0.5};
    ASSERT_TRUE(image.applyPixmapLevels(values, 3));
    // Any input times the scale of 0 is 0, and 0 to the power gamma stays 0.
    EXPECT_EQ(values[0], 0.0);
}

TEST(ImageTest, CancelledPixmapCreationKeepsThePixmaps) {
    TempDir dir;
    const std::string path = dir.file("keep.png");
    ASSERT_TRUE(gradient(16, 16).save(qpath(path), "PNG"));
    Image image;
    ASSERT_EQ(image.loadImage(qpath(path), false), Image::imageLoaded);
    image.createPixmapFromRawImage();
    const qint64 before = image.pixmap().cacheKey();
    StopAfter stop;
    // Set after the load and the first pixmap, as a StopAfter with limit 0 would have cancelled
    // those too.
    image.setCallbacks(&StopAfter::abort, &StopAfter::progress, &stop);
    image.createPixmapFromRawImage();
    // An unchanged cache key means the same pixmap contents: a cancelled run must not replace them
    // with a partial drawing.
    EXPECT_EQ(image.pixmap().cacheKey(), before);
}

TEST(ImageTest, CopiesAndSwapsAreDeep) {
    TempDir dir;
    const std::string path = dir.file("copy.png");
    ASSERT_TRUE(gradient(8, 8).save(qpath(path), "PNG"));
    Image image;
    ASSERT_EQ(image.loadImage(qpath(path), false), Image::imageLoaded);
    const char profile[] = "profile";
    // The length leaves out the literal's terminating NUL, so the profile is the seven letters
    // alone.
    image.setSourceFileData(profile, 7);
    Image copy(image);
    image.rawImage().setSample8(0, 0, 0, 99);
    // The pixel's red starts at 0, so 99 in the copy could come only from shared sample memory.
    EXPECT_NE(copy.rawImage().sample8(0, 0, 0), 99);
    EXPECT_EQ(copy.profileBytes(), QByteArray("profile"));
    Image other;
    other.swap(copy);
    // The swap hands the empty state of other to copy, where a plain assignment would have left
    // copy with its picture.
    EXPECT_EQ(copy.rawImage().sampleType(), 0);
    EXPECT_EQ(other.rawImage().width(), 8);
    // Null data clears the profile whatever length comes with it; the pointer must not be read.
    other.setSourceFileData(nullptr, 5);
    EXPECT_TRUE(other.profileBytes().isEmpty());
}

TEST(ImageTest, FloatSamplesAreDrawnScaledAndClamped) {
    TempDir dir;
    const std::string path = dir.file("float.png");
    ASSERT_TRUE(gradient(4, 4).save(qpath(path), "PNG"));
    // The PNG is loaded first so that the image counts as RGB; init then replaces its samples with
    // two float pixels.
    Image image;
    ASSERT_EQ(image.loadImage(qpath(path), false), Image::imageLoaded);
    // An RGB picture held as floats, as floating-point TIFFs arrive.
    ASSERT_TRUE(image.rawImage().init(2, 1, 3, 32, nullptr, nullptr, nullptr));
    // Drawn by rounding value x 255 and clamping: 0.5 gives 127.5 and so 128, 1.5 is held at 255,
    // and both -0.2 and NaN become 0.
    const float samples[6] = {0.5f, 1.5f, -0.2f, std::nanf(""), 1.0f, 0.0f};
    image.rawImage().setSamples(samples);
    image.createPixmapFromRawImage();
    const QImage shown = image.pixmap().toImage();
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, qRgb(128, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(1, 0) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);
}

TEST(ImageTest, PathsPassThroughTheShortPathService) {
    TempDir dir;
    const std::string real = dir.file("real.dng");
    CfaDngSettings settings;
    settings.width = 32;
    settings.height = 24;
    ASSERT_TRUE(CfaDngWriter::write(real, settings));
    QString asked;
    Image::setShortPathService([&](const QString& path) {
        asked = path;
        return qpath(real);
    });
    Image image;
    const Image::imageLoadingE result = image.loadImage("/no/such/folder/shot.dng", false);
    // Removed before anything is checked. The lambda refers to local variables of this test, and a
    // service left in place would be called by later loads after those are gone.
    Image::setShortPathService(nullptr);
    EXPECT_EQ(result, Image::imageLoaded);
    EXPECT_EQ(asked, "/no/such/folder/shot.dng");
    // Without the service the same path fails, so the success above came from the path it
    // returned.
    EXPECT_EQ(image.loadImage("/no/such/folder/shot.dng", false), Image::imageFailed);
}
