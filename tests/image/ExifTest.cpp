/*
 * Checks how Exif data and ICC profiles are read from memory blocks, open files and whole JPEGs.
 * Bytes writes numbers in either byte order, and exifBlock uses it to build a small TIFF structure
 * with known values at fixed offsets. Tests then alter single fields by offset before parsing, so
 * moving a value in exifBlock breaks those offsets. The JPEG tests that need exiftool take its
 * output as the second opinion and skip where it is absent; the ICC chunk table builds its
 * segments by hand.
 */
#include "ExternalTool.h"
#include "Image.h"
#include "ImageInfo.h"
#include "SwapBytes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QString>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

// A byte string addressed by offset, with numbers stored in the byte order fixed at construction.
// Writes may come in any order and may overlap: the string grows with zero bytes to hold the
// furthest one, and a later write replaces what stood there.
class Bytes {
public:
    explicit Bytes(bool bigEndian) : bigEndian_(bigEndian) {}
    void put16(size_t at, uint16_t v) {
        grow(at + 2);
        // Big-endian puts the high byte first: 400 (0x0190) becomes 01 90 in MM order and 90 01 in
        // II order.
        for (int i = 0; i < 2; ++i)
            data[at + i] = static_cast<char>(v >> (bigEndian_ ? 8 * (1 - i) : 8 * i));
    }
    void put32(size_t at, uint32_t v) {
        grow(at + 4);
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<char>(v >> (bigEndian_ ? 8 * (3 - i) : 8 * i));
    }
    void putText(size_t at, const std::string& text) {
        grow(at + text.size());
        data.replace(at, text.size(), text);
    }
    // Lays out one 12-byte directory entry: tag, type, count, then the four-byte field that holds
    // either the value or the offset of the data. Entries in a directory therefore start 12 bytes
    // apart, as at 10, 22 and 34 below.
    void entry(size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(at, tag);
        put16(at + 2, type);
        put32(at + 4, count);
        put32(at + 8, value);
    }
    std::string data;

private:
    void grow(size_t size) {
        if (data.size() < size)
            data.resize(size, '\0');
    }
    bool bigEndian_;
};

// The TIFF structure of an Exif block: IFD0 with Make, Model and the EXIF pointer at 8, the
// EXIF directory at 74 and its six values from 152 on (192 bytes in all).
Bytes exifBlock(bool bigEndian) {
    Bytes b(bigEndian);
    b.putText(0, bigEndian ? "MM" : "II");
    b.put16(2, 42);
    b.put32(4, 8);
    b.put16(8, 3);
    b.entry(10, 271, 2, 8, 50);
    b.entry(22, 272, 2, 16, 58);
    b.entry(34, 34665, 4, 1, 74);
    b.put32(46, 0);
    // The explicit length keeps the terminating NUL, at which a plain literal would end. The eight
    // bytes agree with the count in the entry at 10, and the text fills 50 to 58, where the model
    // begins.
    b.putText(50, std::string("Velmor \0", 8));
    b.putText(58, std::string("Velmor X1  \0\0\0\0\0", 16));
    b.put16(74, 6);
    b.entry(76, 33434, 5, 1, 152);
    b.entry(88, 33437, 5, 1, 160);
    // The value field is cleared first and the number laid over it. Writing 400 as a 32-bit value
    // would give 00 00 01 90 in MM order, whose first two bytes read as 0.
    b.entry(100, 34855, 3, 1, 0);
    b.put16(108, 400); // a SHORT stands in the first two bytes of the value field
    b.entry(112, 37377, 10, 1, 168);
    b.entry(124, 37378, 5, 1, 176);
    b.entry(136, 37386, 5, 1, 184);
    b.put32(148, 0);
    // Five numerator and denominator pairs of eight bytes each, in the order of the offsets 152,
    // 160, 168, 176 and 184 given above. The third is log2(125), about 6.965784, which is the APEX
    // form of the 1/125 s exposure.
    const uint32_t values[] = {1, 125, 56, 10, 6965784, 1000000, 497, 100, 50, 1};
    for (int i = 0; i < 10; ++i)
        b.put32(152 + 4 * i, values[i]);
    return b;
}

// What one parse gives back. The fields start out false and invalid or empty, so a value the
// parser skips can be told from one it read.
struct Parsed {
    bool result = false;
    ImageInfo info;
    QString make, model;
};

// A negative size stands for the whole block; any other is passed on as given, and must not exceed
// the bytes that block holds.
Parsed parse(const std::string& block, int size = -1) {
    Parsed p;
    p.result = Image::parseExifTiffBlock(&p.info, reinterpret_cast<const uint8_t*>(block.data()),
                                         size < 0 ? static_cast<int>(block.size()) : size, &p.make,
                                         &p.model);
    return p;
}

void expectRational(const Rational& r, int32_t numerator, int32_t denominator) {
    EXPECT_EQ(r.numerator, numerator);
    EXPECT_EQ(r.denominator, denominator);
}

} // namespace

TEST(ExifTest, SwapBytes32ReversesTheFourBytes) {
    struct Case {
        uint32_t value;
        uint32_t swapped;
    };
    // The value with both its top and bottom bits set would show a shift that drags the sign
    // along. Each pair is checked both ways, as swapping twice must give the value back.
    const Case cases[] = {
        {0x12345678u, 0x78563412u}, {0x000000FFu, 0xFF000000u}, {0x0000FF00u, 0x00FF0000u},
        {0u, 0u},                   {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x80000001u, 0x01000080u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(swapBytes32(c.value), c.swapped);
        EXPECT_EQ(swapBytes32(c.swapped), c.value);
    }
}

TEST(ExifTest, ExifBlockInEitherByteOrder) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const Parsed p = parse(exifBlock(bigEndian).data);
        ASSERT_TRUE(p.result);
        expectRational(p.info.exposureTime, 1, 125);
        expectRational(p.info.fNumber, 56, 10);
        EXPECT_EQ(p.info.isoSpeed, 400);
        expectRational(p.info.shutterSpeed, 6965784, 1000000);
        expectRational(p.info.aperture, 497, 100);
        expectRational(p.info.focalLength, 50, 1);
        // The text ends at the first NUL, but the blanks before it stay: the parser does not trim.
        // Trimming happens in the loaded image's makeText and modelText.
        EXPECT_EQ(p.make, "Velmor ");
        EXPECT_EQ(p.model, "Velmor X1  ");
    }
}

// Damage to one field must cost that field and whatever hangs on it, not the rest. The result is
// false just for a bad header or a block too short to hold one; a directory that cannot be reached
// still gives true, with nothing filled in.
TEST(ExifTest, MalformedBlocksAreBoundedAndSkipped) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        int size; // -1: the whole block
        bool result;
        // Whether each value is still expected to be read after the change.
        bool exposure, fNumber, make, iso;
    };
    // The offsets follow from exifBlock: 80 is the count of the exposure entry (76 + 4), 18 the
    // make's offset (10 + 8) and 42 the EXIF pointer (34 + 8). A directory at 191 has one byte
    // left for its two-byte count. Cutting at 114 keeps the ISO entry, which ends at 112 and
    // carries its value inside, but loses the rationals from 152 on.
    const Case cases[] = {
        {"exposure count 2 ignored", [](Bytes& b) { b.put32(80, 2); }, -1, true, false, true, true,
         true},
        {"rational beyond the block", [](Bytes& b) { b.put32(92, 0xFFFFFFF0u); }, -1, true, true,
         false, true, true},
        {"rational straddling the end", [](Bytes& b) { b.put32(92, 188); }, -1, true, true, false,
         true, true},
        {"make beyond the block", [](Bytes& b) { b.put32(18, 0x7FFFFFFF); }, -1, true, true, true,
         false, true},
        {"make count runs past the end", [](Bytes& b) { b.put32(14, 1000); }, -1, true, true, true,
         false, true},
        {"EXIF pointer beyond the block", [](Bytes& b) { b.put32(42, 5000); }, -1, true, false,
         false, true, false},
        {"huge EXIF entry count", [](Bytes& b) { b.put16(74, 0xFFFF); }, -1, true, true, true, true,
         true},
        {"first directory beyond the end", [](Bytes& b) { b.put32(4, 4000); }, -1, true, false,
         false, false, false},
        {"first directory at the last byte", [](Bytes& b) { b.put32(4, 191); }, -1, true, false,
         false, false, false},
        {"cut after the ISO entry", [](Bytes&) {}, 114, true, false, false, true, true},
        {"wrong magic", [](Bytes& b) { b.putText(0, "IM"); }, -1, false, false, false, false,
         false},
        {"not 42", [](Bytes& b) { b.put16(2, 43); }, -1, false, false, false, false, false},
        {"shorter than a header", [](Bytes&) {}, 7, false, false, false, false, false},
    };
    for (bool bigEndian : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? " MM" : " II"));
            Bytes block = exifBlock(bigEndian);
            c.change(block);
            // A copy of exactly the given size, so that the sanitizer sees any read past it.
            const std::string bytes =
                block.data.substr(0, c.size < 0 ? block.data.size() : size_t(c.size));
            const Parsed p = parse(bytes);
            EXPECT_EQ(p.result, c.result);
            EXPECT_EQ(p.info.exposureTime.isValid(), c.exposure);
            EXPECT_EQ(p.info.fNumber.isValid(), c.fNumber);
            EXPECT_EQ(!p.make.isEmpty(), c.make);
            EXPECT_EQ(p.info.isoSpeed == 400, c.iso);
        }
    // A null block with a claimed length of 100 must be refused without being read.
    EXPECT_FALSE(Image::parseExifTiffBlock(nullptr, nullptr, 100, nullptr, nullptr));
    EXPECT_FALSE(Image::readExifIfdFromMemory(nullptr, nullptr, 0, 10, false));
}

// The same directory read through a QIODevice. Its value offsets count from the start of the
// device, which here is also the start of the TIFF structure.
TEST(ExifTest, ExifDirectoryOfAnOpenFile) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        QByteArray bytes = QByteArray::fromStdString(exifBlock(bigEndian).data);
        // QBuffer works on the array it is given rather than on a copy, so bytes must outlive it.
        // The truncation further down changes what this buffer sees too, which is why a fresh one
        // is opened for the cut data.
        QBuffer file(&bytes);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ImageInfo info;
        ASSERT_TRUE(Image::readExifIfd(&info, &file, 74, bigEndian));
        expectRational(info.exposureTime, 1, 125);
        expectRational(info.focalLength, 50, 1);
        EXPECT_EQ(info.isoSpeed, 400);

        ImageInfo outside;
        EXPECT_FALSE(Image::readExifIfd(&outside, &file, 191, bigEndian)); // short count read
        EXPECT_FALSE(Image::readExifIfd(&outside, &file, -1, bigEndian));
        bytes.truncate(158); // the directory whole, most rationals cut off
        QBuffer cut(&bytes);
        ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
        ImageInfo partial;
        ASSERT_TRUE(Image::readExifIfd(&partial, &cut, 74, bigEndian));
        EXPECT_FALSE(partial.exposureTime.isValid()); // 152..160 runs past 158
        // The ISO value lies inside its directory entry, so it survives although the rationals it
        // stands among do not.
        EXPECT_EQ(partial.isoSpeed, 400);
    }
}

TEST(ExifTest, JpegExifWrittenByExiftoolMatchesItsReading) {
    if (!ExternalTool::available("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    TempDir dir;
    for (const char* order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        const std::string path = dir.file(std::string("exif") + order + ".jpg");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(qRgb(120, 130, 140));
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPEG"));
        int code = 0;
        // The quoted values keep their trailing blanks through the shell, so that the trimming
        // checked at the end has something to remove.
        ExternalTool::run("exiftool -q -overwrite_original -ExifByteOrder=" + std::string(order) +
                              " '-Make=Velmor ' '-Model=Velmor X1  ' -ExposureTime=1/250"
                              " -FNumber=8 -ISO=800 -FocalLength=35 -ShutterSpeedValue=1/250"
                              " -ApertureValue=8 " +
                              ExternalTool::quote(path),
                          &code);
        ASSERT_EQ(code, 0);
        // With -n the values come as plain numbers and with -s under their tag names, so each line
        // splits into a name, a colon and a number.
        std::istringstream read(ExternalTool::run(
            "exiftool -n -s -ExposureTime -FNumber -ISO -FocalLength -ShutterSpeedValue "
            "-ApertureValue " +
            ExternalTool::quote(path)));
        std::map<std::string, double> expected;
        std::string name, colon;
        double value = 0;
        while (read >> name >> colon >> value)
            expected[name] = value;
        // Looking up a missing name with operator[] would insert 0 without a word, so all six must
        // be there before they are compared.
        ASSERT_EQ(expected.size(), 6u);

        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
        const ImageInfo& info = image.info();
        // The cast comes before the division: 1/250 as integers would be 0.
        auto asDouble = [](const Rational& r) { return double(r.numerator) / r.denominator; };
        EXPECT_DOUBLE_EQ(asDouble(info.exposureTime), expected["ExposureTime"]);
        EXPECT_DOUBLE_EQ(asDouble(info.fNumber), expected["FNumber"]);
        EXPECT_EQ(info.isoSpeed, expected["ISO"]);
        EXPECT_DOUBLE_EQ(asDouble(info.focalLength), expected["FocalLength"]);
        // exiftool -n shows the APEX values as the times and f-numbers they stand for.
        EXPECT_NEAR(std::pow(2.0, -asDouble(info.shutterSpeed)), expected["ShutterSpeedValue"],
                    1e-6);
        // For f/8 the APEX aperture is 6, as the square root of 2 to the sixth power is 8. The
        // tolerance leaves room for rounding in the stored fraction.
        EXPECT_NEAR(std::pow(std::sqrt(2.0), asDouble(info.aperture)), expected["ApertureValue"],
                    1e-4);
        // Trailing blanks go, and the make leaves the front of the model.
        EXPECT_EQ(image.makeText(), "Velmor");
        EXPECT_EQ(image.modelText(), "X1");
    }
}

TEST(ExifTest, LargeIccProfileFromThreeChunksComesBackWhole) {
    if (!ExternalTool::available("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    TempDir dir;
    // An ICC header (size, display class, RGB, 'acsp', no tags) and a body that a misordered join
    // would garble.
    std::string profile(140000, '\0');
    // The profile's header takes 128 bytes and its tag count, left at 0, four more, so the body
    // starts at 132. The i / 251 term keeps the pattern from repeating every 256 bytes.
    for (size_t i = 132; i < profile.size(); ++i)
        profile[i] = static_cast<char>(i * 7 + i / 251);
    // The size field is big-endian: 140000 is 0x000222E0, stored as 00 02 22 E0.
    for (int i = 0; i < 4; ++i)
        profile[static_cast<size_t>(i)] = static_cast<char>(140000 >> (8 * (3 - i)));
    profile.replace(12, 12, "mntrRGB XYZ ");
    profile.replace(36, 4, "acsp");
    const std::string iccPath = dir.write("big.icc", profile);
    const std::string path = dir.file("icc.jpg");
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPEG"));
    // exiftool warns that the profile has no tags and writes it all the same.
    ExternalTool::run("exiftool -q -q -overwrite_original '-ICC_Profile<=" + iccPath + "' " +
                      ExternalTool::quote(path));
    // Makes sure that exiftool wrote the profile and split it. A JPEG segment's 16-bit length
    // leaves at most 65535 - 2 - 14 = 65519 profile bytes, so 140000 need three chunks.
    ASSERT_NE(ExternalTool::run("exiftool -v2 " + ExternalTool::quote(path))
                  .find("ICC_Profile chunk 3 of 3"),
              std::string::npos);
    Image image;
    ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
    EXPECT_EQ(image.profileBytes().size(), static_cast<int>(profile.size()));
    // Compared as a plain truth value, since EXPECT_EQ would print both long strings on a failure.
    EXPECT_TRUE(image.profileBytes().toStdString() == profile);
}

TEST(ExifTest, IccChunkTable) {
    // Builds one APP2 segment. The length counts its own two bytes but not the marker: a payload
    // of "AAA" makes a body of 12 + 2 + 3 = 17 bytes and a length of 19.
    auto segment = [](int sequence, int count, const std::string& payload) {
        const std::string body =
            std::string("ICC_PROFILE\0", 12) + char(sequence) + char(count) + payload;
        const size_t length = body.size() + 2;
        return std::string("\xFF\xE2", 2) + char(length >> 8) + char(length & 0xFF) + body;
    };
    struct Case {
        const char* name;
        std::string segments;
        std::string profile;
    };
    // An empty profile means that the caller's array must stay as it was. In the case too short
    // for a chunk, the length 16 covers itself and the 14 header bytes, which leaves no payload. A
    // length below 2 cannot even cover itself, and the good segment after it must not be picked
    // up.
    const Case cases[] = {
        {"in order", segment(1, 2, "AAA") + segment(2, 2, "BB"), "AAABB"},
        {"out of order", segment(3, 3, "C") + segment(1, 3, "A") + segment(2, 3, "B"), "ABC"},
        {"a duplicate takes the first empty slot", segment(1, 2, "A") + segment(1, 2, "X"), "AX"},
        {"one missing", segment(1, 3, "A") + segment(3, 3, "C"), ""},
        {"count 0", segment(1, 0, "A"), ""},
        {"sequence 0", segment(0, 2, "A") + segment(1, 2, "B") + segment(2, 2, "C"), ""},
        {"sequence above count", segment(3, 2, "A") + segment(1, 2, "B"), ""},
        {"too short for a chunk",
         std::string("\xFF\xE2\x00\x10", 4) + "ICC_PROFILE" + std::string("\0\x01\x01", 3), ""},
        {"segment cut short", segment(1, 1, "ABC").substr(0, 10), ""},
        {"length below 2", std::string("\xFF\xE2\x00\x01", 4) + segment(1, 1, "A"), ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The small APP0 segment ahead of the chunks has to be stepped over by its length of 4,
        // which covers itself and the two bytes "zz".
        const std::string path = dir.write(
            "chunks.jpg", std::string("\xFF\xD8", 2) + std::string("\xFF\xE0\x00\x04zz", 6) +
                              c.segments + std::string("\xFF\xD9", 2));
        // A filled array shows the difference between leaving it alone and clearing it.
        QByteArray profile("untouched");
        ImageInfo info;
        // The result is true even for unusable chunks: it tells that the file was read as a JPEG,
        // not that a profile was found.
        EXPECT_TRUE(Image::readExifFromJpeg(QString::fromStdString(path), &profile, &info, nullptr,
                                            nullptr));
        EXPECT_EQ(profile.toStdString(), c.profile.empty() ? "untouched" : c.profile);
    }
    const std::string notJpeg = dir.write("plain.jpg", "not a jpeg at all");
    QByteArray profile;
    EXPECT_FALSE(Image::readExifFromJpeg(QString::fromStdString(notJpeg), &profile, nullptr,
                                         nullptr, nullptr));
}
