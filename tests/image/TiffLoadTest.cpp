/*
 * Writes small TIFF files with known samples, loads them through Image and checks what comes out.
 * Most tests describe a file with a TiffLayout, let writeTiff put it into a TempDir, and hand the
 * same layout to expectSamples, which recomputes each expected value with sampleValue, so no
 * reference pictures are needed. Files whose contents have to be set by hand, or whose header must
 * promise more than they hold, are written through libtiff directly. A refused or cancelled load
 * is checked by its status and, in most cases, by a sample type of 0. Two tests depend on external
 * programs and skip themselves when their search for them fails.
 */
#include "Image.h"
#include "MessageLog.h"
#include "TempDir.h"
#include "TiffWriter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The loaded sample c of output pixel (x, y) as a double.
double loaded(const Image& image, int x, int y, int c) {
    const RawImage& raw = image.rawImage();
    // A double holds 8-bit, 16-bit and float samples exactly, so callers may compare for equality.
    // The default branch would also take type 0, the state after a failed load, so this is for
    // pictures that have loaded.
    switch (raw.sampleType()) {
    case 1:
        return raw.sample8(x, y, c);
    case 2:
        return raw.sample16(x, y, c);
    default:
        return raw.sampleFloat(x, y, c);
    }
}

// Every output pixel against the source pixel the size rule keeps.
void expectSamples(const Image& image, const TiffLayout& layout, int factor, int channels,
                   bool invertFrom4 = false) {
    const RawImage& raw = image.rawImage();
    // Integer division drops an incomplete last block: 4001 columns at factor 2 give 2000. These
    // are ASSERTs because the loops below would otherwise read outside the picture or compare the
    // wrong pixels. They leave only this helper; the calling test goes on.
    ASSERT_EQ(raw.width(), int(layout.width) / factor);
    ASSERT_EQ(raw.height(), int(layout.height) / factor);
    ASSERT_EQ(raw.channels(), channels);
    // Used only for inverted channels; an 8-bit sample of 10 is then expected as 245.
    const double full = layout.bits == 8 ? 255 : 65535;
    for (int y = 0; y < raw.height(); ++y)
        for (int x = 0; x < raw.width(); ++x)
            for (int c = 0; c < channels; ++c) {
                // Reduction keeps the first pixel of each block and does not average: at factor 3,
                // output pixel (1, 2) must equal source pixel (3, 6).
                double expected =
                    sampleValue(layout, uint32_t(x * factor), uint32_t(y * factor), c);
                if (invertFrom4 && c >= 4)
                    expected = full - expected;
                // Floats may differ by a few units in the last place; integer samples must match
                // exactly.
                if (layout.format == SAMPLEFORMAT_IEEEFP)
                    ASSERT_FLOAT_EQ(float(loaded(image, x, y, c)), float(expected))
                        << x << "," << y << "," << c;
                else
                    ASSERT_EQ(loaded(image, x, y, c), expected) << x << "," << y << "," << c;
            }
}

TEST(TiffLoad, LayoutsLoadTheirSamples) {
    TempDir dir;
    struct Case {
        const char* name;
        TiffLayout layout;
        // Channels of the loaded picture, which can be fewer than the samples per pixel in the
        // file.
        int channels;
        // The expected rawImageType(): in this table 1 goes with RGB, 2 with separated inks, 3
        // with CIELab and 5 with grey.
        int kind;
    };
    const Case cases[] = {
        {"8-bit RGB, one strip", layout([](TiffLayout&) {}), 3, 1},
        {"16-bit RGB, strips of 1 row", layout([](TiffLayout& s) {
             s.bits = 16;
             s.rowsPerStrip = 1;
         }),
         3, 1},
        {"16-bit RGB, strips of 7, LZW, big-endian", layout([](TiffLayout& s) {
             s.bits = 16;
             // Seven does not divide the default height of 20, so the strips hold 7, 7 and 6 rows
             // and the short last strip is covered too.
             s.rowsPerStrip = 7;
             s.compression = COMPRESSION_LZW;
             s.bigEndian = true;
         }),
         3, 1},
        {"8-bit RGB, Deflate, strips of 7", layout([](TiffLayout& s) {
             s.compression = COMPRESSION_ADOBE_DEFLATE;
             s.rowsPerStrip = 7;
         }),
         3, 1},
        {"RGBA", layout([](TiffLayout& s) {
             // Four samples are stored per pixel but three channels are expected, so the loader
             // has to step over the fourth sample. Copying without the step would shift every
             // pixel after the first.
             s.samples = 4;
             s.extraSamples = 1;
         }),
         3, 1},
        {"16-bit CMYK", layout([](TiffLayout& s) {
             s.samples = 4;
             s.bits = 16;
             s.photometric = PHOTOMETRIC_SEPARATED;
         }),
         4, 2},
        {"6 inks", layout([](TiffLayout& s) {
             s.samples = 6;
             s.photometric = PHOTOMETRIC_SEPARATED;
         }),
         6, 2},
        {"32-bit float RGB, big-endian", layout([](TiffLayout& s) {
             s.bits = 32;
             s.format = SAMPLEFORMAT_IEEEFP;
             s.bigEndian = true;
             s.rowsPerStrip = 3;
         }),
         3, 1},
        {"grey", layout([](TiffLayout& s) {
             s.samples = 1;
             s.photometric = PHOTOMETRIC_MINISBLACK;
         }),
         1, 5},
        {"CIELab of L* alone", layout([](TiffLayout& s) {
             s.samples = 1;
             s.photometric = PHOTOMETRIC_CIELAB;
         }),
         1, 3},
        {"16-bit CIELab of L* and one more sample", layout([](TiffLayout& s) {
             s.samples = 2;
             s.bits = 16;
             s.photometric = PHOTOMETRIC_CIELAB;
         }),
         2, 3},
    };
    // The cases share one file name, so each write replaces the file before. The Image is new each
    // time, so nothing from an earlier case can make a later one pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("layout.tif");
        ASSERT_TRUE(writeTiff(path, c.layout));
        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
        EXPECT_EQ(image.rawImageType(), c.kind);
        // Only the six-ink case has more than four samples. Its channels 4 and 5 are expected as
        // 255 minus the stored value, while channels 0 to 3, like those of plain CMYK, are
        // expected as stored.
        expectSamples(image, c.layout, 1, c.channels, c.layout.samples > 4);
    }
}

TEST(TiffLoad, ReductionBySizeRule) {
    TempDir dir;
    struct Case {
        uint32_t width, height;
        int factor;
    };
    // In each case the factor is the smallest that brings the longer side to 2000 or less after
    // integer division: 2000 stays, 6000 / 3 = 2000, and 4001 / 2 = 2000. The last case is only 10
    // rows high, so it shows that the width alone can force a reduction.
    for (const Case& c : {Case{2000, 1333, 1}, Case{6000, 4000, 3}, Case{4001, 10, 2}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TiffLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        // 64 is not a multiple of 3, so at factor 3 the kept rows do not start at the top of every
        // strip. The second strip begins at row 64, and its first kept row is 66. Counting rows
        // afresh in each strip would fail here.
        layout.rowsPerStrip = 64;
        layout.compression = COMPRESSION_LZW;
        const std::string path = dir.file("big.tif");
        ASSERT_TRUE(writeTiff(path, layout));
        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
        // The full size stays that of the file even when the samples are reduced: 6000 here
        // against a width() of 2000.
        EXPECT_EQ(image.rawImage().fullWidth(), int(c.width));
        EXPECT_EQ(image.rawImage().fullHeight(), int(c.height));
        expectSamples(image, layout, c.factor, 3);
    }
}

TEST(TiffLoad, UnsupportedLayoutsAreRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        TiffLayout layout;
    };
    // Depth and sample format have to be judged together: 32 bits are refused here as integers but
    // load as floats in the layouts test, and 16 bits load as integers but are refused as floats.
    const Case cases[] = {
        {"planar", layout([](TiffLayout& s) { s.planar = true; })},
        {"tiled", layout([](TiffLayout& s) { s.tiled = true; })},
        {"1-bit", layout([](TiffLayout& s) {
             s.bits = 1;
             s.samples = 1;
             s.photometric = PHOTOMETRIC_MINISBLACK;
         })},
        {"4-bit", layout([](TiffLayout& s) { s.bits = 4; })},
        {"32-bit integer", layout([](TiffLayout& s) { s.bits = 32; })},
        {"16-bit float", layout([](TiffLayout& s) {
             s.bits = 16;
             s.format = SAMPLEFORMAT_IEEEFP;
         })},
        {"64-bit float", layout([](TiffLayout& s) {
             s.bits = 64;
             s.format = SAMPLEFORMAT_IEEEFP;
         })},
        {"a strip so narrow that the size rule leaves no column", layout([](TiffLayout& s) {
             // Bringing 65280 rows below 2000 takes a factor of 33 (65280 / 33 = 1978), and 12 /
             // 33 is 0 columns.
             s.width = 12;
             s.height = 65280;
             s.samples = 1;
             s.photometric = PHOTOMETRIC_MINISBLACK;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("refused.tif");
        // Writing must succeed first, so that the failure expected below comes from loading and
        // not from a file that was never made.
        ASSERT_TRUE(writeTiff(path, c.layout));
        Image image;
        EXPECT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageFailed);
        EXPECT_EQ(image.rawImage().sampleType(), 0);
    }
}

// L* 50, a* -20, b* 30 in both depths decode to the same L*a*b* through the ICC encodings.
TEST(TiffLoad, CieLabDecodesToItsLab) {
    TempDir dir;
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const std::string path = dir.file("lab.tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        for (uint32_t y = 0; y < 2; ++y) {
            if (bits == 8) {
                // TIFF stores 8-bit a* and b* as signed bytes, L* as an unsigned one. The L* value
                // 128 does not fit int8_t, so the loop below puts it in after the copy. The ICC
                // encoding is offset by 128, so -20 must load as 108 and 30 as 158.
                const int8_t row[12] = {-128 + 0, -20, 30, 0, -20, 30, 0, -20, 30, 0, -20, 30};
                std::vector<uint8_t> bytes(12);
                std::memcpy(bytes.data(), row, 12);
                for (int x = 0; x < 4; ++x)
                    bytes[size_t(3 * x)] = 128; // L* 50.2
                TIFFWriteScanline(tif, bytes.data(), y, 0);
            } else {
                // In 16 bits a* and b* are signed and scaled by 256, while L* is unsigned and
                // passes through int16_t only as a bit pattern. With the ICC offset of 32768, a* =
                // -5120 must load as 27648, and (27648 / 32768 - 1) * 128 is exactly -20.
                std::vector<int16_t> row;
                for (int x = 0; x < 4; ++x)
                    row.insert(row.end(),
                               {int16_t(uint16_t(32768)), int16_t(-20 * 256), int16_t(30 * 256)});
                TIFFWriteScanline(tif, row.data(), y, 0);
            }
        }
        // Closing writes out the buffered strip and the directory, so it has to come before the
        // load.
        TIFFClose(tif);

        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
        EXPECT_EQ(image.rawImageType(), 3);
        const RawImage& raw = image.rawImage();
        double L, a, b;
        // Pixel (3, 1) is the last one, so a wrong step between pixels or rows would show up here.
        if (bits == 8) {
            L = raw.sample8(3, 1, 0) / 255.0 * 100.0;
            a = raw.sample8(3, 1, 1) - 128.0;
            b = raw.sample8(3, 1, 2) - 128.0;
            // Little CMS's 8-bit Lab encoding is the same.
            const uint8_t words[3] = {raw.sample8(3, 1, 0), raw.sample8(3, 1, 1),
                                      raw.sample8(3, 1, 2)};
            // A transform from Lab to Lab changes only the encoding, so it decodes the loaded
            // bytes independently of the arithmetic above. L* is 128 / 255 * 100 = 50.196, within
            // the tolerance around 50.2.
            cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
            cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_8, lab, TYPE_Lab_DBL, 0, 0);
            cmsCIELab decoded;
            cmsDoTransform(t, words, &decoded, 1);
            cmsDeleteTransform(t);
            cmsCloseProfile(lab);
            EXPECT_NEAR(decoded.L, 50.2, 0.01);
            EXPECT_NEAR(decoded.a, -20, 0.01);
            EXPECT_NEAR(decoded.b, 30, 0.01);
            EXPECT_NEAR(L, 50.2, 0.01);
        } else {
            L = raw.sample16(3, 1, 0) / 65535.0 * 100.0;
            a = (raw.sample16(3, 1, 1) / 32768.0 - 1) * 128;
            b = (raw.sample16(3, 1, 2) / 32768.0 - 1) * 128;
            EXPECT_NEAR(L, 50, 0.001);
        }
        EXPECT_NEAR(a, -20, 1e-9);
        EXPECT_NEAR(b, 30, 1e-9);
    }
}

// An ICC profile with a 'cprt' text and, optionally, a 'P1MX' tag; `outside` points the
// copyright tag past the end of the profile.
std::vector<uint8_t> iccWith(const std::string& copyright, bool marker, bool outside = false) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", copyright.c_str());
    cmsWriteTag(profile, cmsSigCopyrightTag, text);
    cmsMLUfree(text);
    if (marker) {
        // Twelve bytes with the terminating zero: the type signature, four reserved bytes and four
        // bytes of content. The tag is written raw because Little CMS has no handler for this
        // signature.
        const char data[12] = "data\0\0\0\0\0\0\0";
        cmsWriteRawTag(profile, cmsTagSignature(0x50314D58), data, 12);
    }
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size; the second fills the buffer.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    if (outside) {
        // After the 128-byte ICC header comes a big-endian tag count, then from byte 132 entries
        // of 12 bytes: signature, offset and size, 4 bytes each. For the third tag the entry
        // starts at 156 and its offset at 160. Changing only the top byte of the offset leaves the
        // rest of the profile valid.
        const uint32_t count =
            uint32_t(bytes[128]) << 24 | bytes[129] << 16 | bytes[130] << 8 | bytes[131];
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* entry = &bytes[132 + 12 * i];
            if (std::memcmp(entry, "cprt", 4) == 0)
                entry[4] = 0x7F; // offset near 2^31
        }
    }
    return bytes;
}

TEST(TiffLoad, ProfileTransferFunctionAndTexts) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> icc;
        bool own;
    };
    const Case cases[] = {
        {"name and marker", iccWith("Copyright Tolvenaris GmbH", true), true},
        {"name only", iccWith("Copyright Tolvenaris GmbH", false), false},
        {"marker only", iccWith("Copyright somebody", true), false},
        {"copyright outside the profile", iccWith("Copyright Tolvenaris GmbH", true, true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout layout;
        layout.icc = c.icc;
        layout.transferFunction = true;
        layout.make = "Velmor";
        // The model repeats the make in front and ends in blanks; both must be gone from
        // modelText().
        layout.model = "Velmor Chart Camera  ";
        const std::string path = dir.file("profiled.tif");
        ASSERT_TRUE(writeTiff(path, layout));
        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
        EXPECT_EQ(image.profileBytes().size(), int(c.icc.size()));
        EXPECT_EQ(image.profileIsOwn(), c.own);
        EXPECT_EQ(image.transferFunction().channelCount(), 3);
        // One entry for each value of an 8-bit sample, 2^8 = 256.
        EXPECT_EQ(image.transferFunction().entryCount(), 256);
        EXPECT_EQ(image.transferFunction().channelTable(1)[100], 200);
        EXPECT_EQ(image.makeText(), "Velmor");
        EXPECT_EQ(image.modelText(), "Chart Camera");
    }
}

TEST(TiffLoad, ExifWrittenByExiftool) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    TempDir dir;
    // EXIF numbers are stored in the byte order of the file, so both orders have to be read.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        TiffLayout layout;
        layout.bigEndian = bigEndian;
        const std::string path = dir.file("exif.tif");
        ASSERT_TRUE(writeTiff(path, layout));
        QProcess exiftool;
        exiftool.start("exiftool", {"-overwrite_original", "-ExposureTime=1/125", "-FNumber=8",
                                    "-ISO=200", "-FocalLength=50", QString::fromStdString(path)});
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        ASSERT_EQ(exiftool.exitCode(), 0);
        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
        EXPECT_EQ(image.info().isoSpeed, 200);
        // The quotient is compared and not the two parts, since the same time can be stored as
        // 1/125 or 10/1250.
        EXPECT_NEAR(double(image.info().exposureTime.numerator) /
                        image.info().exposureTime.denominator,
                    1.0 / 125, 1e-9);
        EXPECT_NEAR(double(image.info().fNumber.numerator) / image.info().fNumber.denominator, 8,
                    1e-9);
    }
}

TEST(TiffLoad, ToolsFilesLoad) {
    if (QStandardPaths::findExecutable("tiffcp").isEmpty() ||
        QStandardPaths::findExecutable("convert").isEmpty())
        GTEST_SKIP() << "tiffcp or ImageMagick is not installed";
    TempDir dir;
    TiffLayout layout;
    layout.bits = 16;
    const std::string source = dir.file("source.tif"), copied = dir.file("copied.tif");
    ASSERT_TRUE(writeTiff(source, layout));
    // tiffcp: big-endian, LZW, strips of 7 rows.
    ASSERT_EQ(
        QProcess::execute("tiffcp", {"-B", "-c", "lzw", "-r", "7", QString::fromStdString(source),
                                     QString::fromStdString(copied)}),
        0);
    // The dump proves that the copy really has the byte order and strips asked for; otherwise the
    // load below might test an ordinary file. The strip height may be stored as SHORT or LONG, as
    // TIFF allows both.
    QProcess dump;
    dump.start("tiffdump", {QString::fromStdString(copied)});
    ASSERT_TRUE(dump.waitForFinished(30000));
    const QByteArray listing = dump.readAllStandardOutput();
    EXPECT_TRUE(listing.contains("Magic: 0x4d4d")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("RowsPerStrip (278) SHORT (3) 1<7>") ||
                listing.contains("RowsPerStrip (278) LONG (4) 1<7>"))
        << listing.toStdString();
    Image image;
    ASSERT_EQ(image.loadImage(QString::fromStdString(copied), false), Image::imageLoaded);
    // The copy changes only how the samples are stored, so the layout of the source still predicts
    // every value.
    expectSamples(image, layout, 1, 3);

    // ImageMagick: a flat 16-bit colour, Deflate.
    const std::string flat = dir.file("flat.tif");
    ASSERT_EQ(QProcess::execute("convert", {"-size", "40x30", "xc:rgb(10%,50%,90%)", "-depth", "16",
                                            "-compress", "zip", QString::fromStdString(flat)}),
              0);
    Image magick;
    ASSERT_EQ(magick.loadImage(QString::fromStdString(flat), false), Image::imageLoaded);
    // 10%, 50% and 90% of 65535 are 6553.5, 32767.5 and 58981.5; the tolerance of 2 allows for
    // rounding. Pixel (39, 29) is the last of the 40 x 30.
    EXPECT_NEAR(magick.rawImage().sample16(39, 29, 0), 6554, 2);
    EXPECT_NEAR(magick.rawImage().sample16(39, 29, 1), 32768, 2);
    EXPECT_NEAR(magick.rawImage().sample16(39, 29, 2), 58982, 2);
}

TEST(TiffLoad, DamagedFilesAndCancellation) {
    TempDir dir;
    TiffLayout layout;
    layout.width = 64;
    layout.height = 40;
    layout.rowsPerStrip = 8;
    const std::string path = dir.file("whole.tif");
    ASSERT_TRUE(writeTiff(path, layout));
    std::string bytes;
    {
        // Binary mode keeps the byte count exact, so the cut below removes just the last 500
        // bytes.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    // Strips stop short of their rows.
    const std::string truncated = dir.write("truncated.tif", bytes.substr(0, bytes.size() - 500));
    // One Image serves all the loads of this test, so each must also cope with what the failed
    // load before it left behind.
    Image image;
    // libtiff's complaint goes to the diagnostics, not to standard error as a bare line.
    {
        MessageLog log(MessageLog::Levels::AsConfigured);
        // The capture has to surround the load; GetCapturedStderr also ends it. The message looked
        // for afterwards names the libtiff function that reads the directory.
        testing::internal::CaptureStderr();
        EXPECT_EQ(image.loadImage(QString::fromStdString(truncated), false), Image::imageFailed);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(MessageLog::containing("libtiff TIFFFetchDirectory").isEmpty());
    }
    EXPECT_EQ(image.rawImage().sampleType(), 0);
    EXPECT_FALSE(image.loadError().isEmpty());

    // A header claiming 60000 x 60000 pixels in one strip.
    TiffLayout huge;
    // At three bytes per pixel this claims 10.8 billion bytes, more than 32 bits can count, while
    // the file holds three.
    huge.width = 60000;
    huge.height = 60000;
    huge.rowsPerStrip = 60000;
    const std::string hugePath = dir.file("huge.tif");
    {
        TIFF* tif = TIFFOpen(hugePath.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, huge.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, huge.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, huge.height);
        const uint8_t nothing[3] = {};
        // A raw strip is stored as given, without being checked against the size the tags imply,
        // which is how header and data can disagree. The cast is needed because libtiff takes a
        // pointer to non-const data.
        TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(nothing), 3);
        TIFFClose(tif);
    }
    EXPECT_EQ(image.loadImage(QString::fromStdString(hugePath), false), Image::imageFailed);

    // A small file claiming 65280 float samples per pixel: refused at its first strip, before a
    // picture of gigabytes is made.
    const std::string manyPath = dir.file("many-samples.tif");
    {
        TIFF* tif = TIFFOpen(manyPath.c_str(), "w");
        // One row claims 6 * 65280 * 4 = 1566720 bytes and the first strip of four rows 6266880,
        // but only 96 are stored. All 4100 rows would come to about 6.4 GB.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 6);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4100);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 65280);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        const uint8_t nothing[96] = {};
        TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(nothing), sizeof nothing);
        TIFFClose(tif);
    }
    EXPECT_EQ(image.loadImage(QString::fromStdString(manyPath), false), Image::imageFailed);
    EXPECT_EQ(image.rawImage().sampleType(), 0);

    // Cancelled after the first strip: no samples, no transfer function, no texts.
    TiffLayout withTexts = layout;
    withTexts.make = "Velmor";
    withTexts.transferFunction = true;
    const std::string textsPath = dir.file("texts.tif");
    ASSERT_TRUE(writeTiff(textsPath, withTexts));
    struct Counter {
        int strips = 0;
    } counter;
    // The context pointer given last comes back to the callback, which counts its calls and
    // already answers true, meaning cancel, on the first.
    image.setCallbacks([](void* context) { return ++static_cast<Counter*>(context)->strips >= 1; },
                       [](void*, double) {}, &counter);
    EXPECT_EQ(image.loadImage(QString::fromStdString(textsPath), false), Image::imageFailed);
    // Exactly one call: the loader must stop at the first true and not ask again.
    EXPECT_EQ(counter.strips, 1);
    EXPECT_EQ(image.rawImage().sampleType(), 0);
    // The file does contain a transfer function and a make, so empty results show that a cancelled
    // load gives out nothing it may have read.
    EXPECT_EQ(image.transferFunction().channelCount(), 0);
    EXPECT_TRUE(image.makeText().isEmpty());
}

} // namespace

namespace {

// Floating-point RGB photographs load as RGB pictures with float samples and are drawn.
TEST(TiffLoad, FloatRgbIsDrawn) {
    TempDir dir;
    TiffLayout layout;
    layout.bits = 32;
    layout.format = SAMPLEFORMAT_IEEEFP;
    const std::string path = dir.file("float.tif");
    ASSERT_TRUE(writeTiff(path, layout));
    Image image;
    ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
    EXPECT_EQ(image.rawImageType(), Image::typeRgb);
    // Type 3 marks float samples, the kind that loaded() reads in its default branch.
    EXPECT_EQ(image.rawImage().sampleType(), 3);
    // Drawing works from the raw samples, so it has to follow a successful load. The default
    // layout is 30 x 20 and needs no reduction, so the pixmap has the same size.
    image.createPixmapFromRawImage();
    EXPECT_EQ(image.pixmap().width(), 30);
    EXPECT_EQ(image.pixmap().height(), 20);
}

} // namespace
