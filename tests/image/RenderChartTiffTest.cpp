/*
 * Checks RenderChartTiff from the outside: a test writes a generated target text into a temporary
 * folder, has the chart drawn, and reads the TIFF back. Pixels are compared through libtiff and
 * ImageMagick, tags through tiffdump and exiftool, so the writer is judged by independent readers.
 * Expected colours rely on the text generator, where the red value identifies the record. Failure
 * tests also count the folder's entries, so they depend on knowing exactly which files they put
 * there. Tests that need an outside tool skip themselves, or leave out that part, when it is not
 * installed.
 */
#include "RenderChartTiff.h"
#include "ExternalTool.h"
#include "FileSizeLimit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// Marks a place with no record. Being negative, it cannot collide with a record index.
constexpr int kWhite = -1;

// A target text in the CGATS form the worker writes: record i has the device values
// (10 i, 255 - 10 i, 5) so that its red sample names it (2570 i at full scale 255).
std::string targetText(int records, const std::string& header = "",
                       std::optional<std::string> comment = std::nullopt,
                       const std::string& space = "RGB") {
    // Header lines come before the comment block and both precede the field list. Sample names
    // count from 1 while the device values use i from 0, so the line starting with 3 belongs to
    // record 2.
    std::ostringstream text;
    text << "CGATS.17\n" << header;
    if (comment)
        text << "BEGIN_COMMENT\n" << *comment << "\nEND_COMMENT\n";
    text << "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID ";
    if (space == "RGB")
        text << "RGB_R RGB_G RGB_B\n";
    else
        text << "CMYK_C CMYK_M CMYK_Y CMYK_K\n";
    text << "END_DATA_FORMAT\nNUMBER_OF_SETS " << records << "\nBEGIN_DATA\n";
    for (int i = 0; i < records; ++i) {
        text << i + 1 << ' ' << 10 * i << ' ' << 255 - 10 * i << " 5";
        if (space != "RGB")
            text << " 7";
        text << '\n';
    }
    text << "END_DATA\n";
    return text.str();
}

// The picture as libtiff reads it.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples;

    // Samples are interleaved, three to a pixel. With width 640, pixel (2, 1) starts at (640 + 2)
    // * 3 = 1926. Coordinates are not checked, so callers stay inside width and height.
    Rgb at(uint32_t x, uint32_t y) const {
        const std::size_t i = (std::size_t(y) * width + x) * 3;
        return {samples[i], samples[i + 1], samples[i + 2]};
    }

    // Gives nullopt only when the file cannot be opened. The buffer is sized for three 16-bit
    // samples per pixel, so this reader suits charts of that form and not TIFFs in general.
    static std::optional<Picture> read(const std::string& path) {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        if (!tiff)
            return std::nullopt;
        Picture picture;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &picture.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &picture.height);
        picture.samples.resize(std::size_t(picture.width) * picture.height * 3);
        for (uint32_t y = 0; y < picture.height; ++y)
            TIFFReadScanline(tiff, &picture.samples[std::size_t(y) * picture.width * 3], y, 0);
        TIFFClose(tiff);
        return picture;
    }
};

// Tag number to the values tiffdump prints between angle brackets. Its lines read
// "ImageWidth (256) SHORT (3) 1<640>", or for tags it has no name for "50708 (0xc614) ASCII ...".
std::map<int, std::string> tiffdumpTags(const std::string& path) {
    std::map<int, std::string> tags;
    std::istringstream output(ExternalTool::run("tiffdump " + ExternalTool::quote(path)));
    std::string line;
    while (std::getline(output, line)) {
        // Taking the first opening and the last closing bracket keeps a text value whole even if
        // it contains a bracket itself. Lines without a value, such as a directory heading, are
        // skipped.
        const std::size_t open = line.find('<'), close = line.rfind('>');
        const std::size_t paren = line.find(" (");
        if (open == std::string::npos || close < open || paren == std::string::npos)
            continue;
        // For a named tag the decimal number stands in the parentheses, two characters after the
        // found position. For an unnamed one it starts the line, and the parentheses hold
        // hexadecimal, which atoi would read as 0 because it stops at the x.
        const bool unnamed = std::isdigit(static_cast<unsigned char>(line[0])) != 0;
        const int tag = std::atoi(unnamed ? line.c_str() : line.c_str() + paren + 2);
        tags[tag] = line.substr(open + 1, close - open - 1);
    }
    return tags;
}

// One pixel as ImageMagick reads it; its text output starts "0,0: (r,g,b)".
Rgb magickPixel(const std::string& path, int x, int y) {
    const std::string output =
        ExternalTool::run("convert " + ExternalTool::quote(path) + " -crop 1x1+" +
                          std::to_string(x) + "+" + std::to_string(y) + " -depth 16 txt:-");
    // These values stay if the tool fails or prints something else, and they match no real colour,
    // so the comparison fails instead of passing by chance.
    Rgb rgb{-1, -1, -1};
    const std::size_t at = output.find("0,0: (");
    if (at != std::string::npos)
        std::sscanf(output.c_str() + at, "0,0: (%d,%d,%d)", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// Counts direct entries, files and folders alike; the empty braces stand for the end iterator.
std::size_t entries(const fs::path& folder) {
    return std::size_t(std::distance(fs::directory_iterator(folder), {}));
}

TEST(RenderChartTiff, TagsAsTiffdumpAndExiftoolReadThem) {
    if (!ExternalTool::available("tiffdump"))
        GTEST_SKIP() << "tiffdump (libtiff-tools) is not installed";
    struct Case {
        const char* name;
        std::string header;
        std::string make, model;
        std::optional<std::string> unique;
    };
    // The camera texts must be found in any order, without their quotes and with either line
    // ending. An empty unique model counts as none.
    const Case cases[] = {
        {"all camera texts, the unique model first",
         "UniqueCameraModel=Velmor VX 1\nCameraMake='Velmor Optics'\nCameraModel=VX 1\r\n",
         "Velmor Optics", "VX 1", "Velmor VX 1"},
        {"no camera texts", "", "", "", std::nullopt},
        {"empty unique model", "UniqueCameraModel=\nCameraMake=M\n", "M", "", std::nullopt},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = dir.write("target.txt", targetText(24, c.header));
        const std::string tiff = dir.file("chart.tif");
        // Six columns and four rows of 100 pixels plus a 20-pixel frame on each side give 640 x
        // 440.
        ASSERT_EQ(RenderChartTiff(text.c_str(), tiff.c_str(), 6, 4, 100), 0);

        const std::map<int, std::string> tags = tiffdumpTags(tiff);
        // In TIFF terms: width, height, 16 bits for each of three samples, LZW compression, RGB,
        // three samples per pixel, one row per strip, and interleaved samples.
        const std::map<int, std::string> expected = {{256, "640"}, {257, "440"}, {258, "16 16 16"},
                                                     {259, "5"},   {262, "2"},   {277, "3"},
                                                     {278, "1"},   {284, "1"}};
        for (const auto& [tag, value] : expected)
            EXPECT_EQ(tags.count(tag) ? tags.at(tag) : "absent", value) << "tag " << tag;
        // Make and model (271 and 272) are written even when empty, whereas the unique camera
        // model (50708) appears only when there is a text for it.
        EXPECT_EQ(tags.count(271), 1u);
        EXPECT_EQ(tags.count(272), 1u);
        EXPECT_EQ(tags.count(50708), c.unique ? 1u : 0u);

        // Only the remaining checks of this case need exiftool; the tag checks above have already
        // run.
        if (!ExternalTool::available("exiftool"))
            continue;
        const std::string exif = ExternalTool::run(
            "exiftool -a -G1 -s -Make -Model -UniqueCameraModel " + ExternalTool::quote(tiff));
        // The run of spaces matches the padded name column of exiftool's -s output. With an empty
        // text the search still proves that the tag is there.
        EXPECT_NE(exif.find("Make                            : " + c.make), std::string::npos)
            << exif;
        EXPECT_NE(exif.find("Model                           : " + c.model), std::string::npos)
            << exif;
        EXPECT_EQ(exif.find("UniqueCameraModel") != std::string::npos, c.unique.has_value())
            << exif;
        if (c.unique) {
            EXPECT_NE(exif.find(": " + *c.unique), std::string::npos) << exif;
        }
    }
}

TEST(RenderChartTiff, PlacesEveryRecordOnItsSquareInsideABlackFrame) {
    struct Case {
        const char* name;
        int records, columns, rows;
        std::string header;
        std::optional<std::string> comment;
        int chartColumns, chartRows;
        std::vector<int> places; // record shown at each place, row by row
    };
    std::vector<int> rowOrder24(24), columnOrder24(24);
    for (int i = 0; i < 24; ++i) {
        rowOrder24[i] = i;
        // Place i lies in column i % 6 and row i / 6, and each column takes four records. Place 7
        // is column 1, row 1, so it shows record 1 * 4 + 1 = 5.
        columnOrder24[i] = (i % 6) * 4 + i / 6;
    }
    const std::string byColumns = "ORIGINATOR \"TOP_LEFT BY_COLUMNS\"\n";
    // Without a comment line the row count is records / columns rounded down: 22 / 6 gives 3 rows,
    // and records 18 to 21 are not drawn although 4 rows were asked for. A number in the comment
    // line replaces the column count and rounds rows up, so 22 records fill 4 rows and leave two
    // white places. Filling by columns puts those at the bottom of the last column. Both words of
    // the originator line are needed for that order.
    const Case cases[] = {
        {"24 records in rows", 24, 6, 4, "", std::nullopt, 6, 4, rowOrder24},
        {"24 records by columns", 24, 6, 4, byColumns, std::nullopt, 6, 4, columnOrder24},
        {"22 records: rows follow the records",
         22,
         6,
         4,
         "",
         std::nullopt,
         6,
         3,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {"22 records with a comment line of 6 columns",
         22,
         6,
         4,
         "",
         "6",
         6,
         4,
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,     11,
          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, kWhite, kWhite}},
        {"22 records by columns with a comment line of 6 columns",
         22,
         6,
         4,
         byColumns,
         "6",
         6,
         4,
         {0, 4, 8,  12, 16, 20,     1, 5, 9,  13, 17, 21,
          2, 6, 10, 14, 18, kWhite, 3, 7, 11, 15, 19, kWhite}},
        {"comment line gives 8 columns", 24, 6, 4, "", "8 patches per row", 8, 3, rowOrder24},
        {"comment line without a number is no column count", 24, 6, 4, "", "hand-made", 6, 4,
         rowOrder24},
        {"only one of the two words", 24, 6, 4, "ORIGINATOR BY_COLUMNS\n", std::nullopt, 6, 4,
         rowOrder24},
    };
    TempDir dir;
    constexpr int n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            dir.write("target.txt", targetText(c.records, c.header, c.comment));
        const std::string tiff = dir.file("chart.tif");
        ASSERT_EQ(RenderChartTiff(text.c_str(), tiff.c_str(), c.columns, c.rows, n), 0);
        const std::optional<Picture> picture = Picture::read(tiff);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, uint32_t(n * c.chartColumns + 40));
        ASSERT_EQ(picture->height, uint32_t(n * c.chartRows + 40));
        ASSERT_EQ(c.places.size(), std::size_t(c.chartColumns * c.chartRows));
        for (uint32_t y = 0; y < picture->height; ++y) {
            for (uint32_t x = 0; x < picture->width; ++x) {
                // Column and row mean something only inside the frame. Beyond it they can be
                // negative or one too large, which is why they are used as an index only after the
                // frame test.
                const int column = (int(x) - 20) / n, row = (int(y) - 20) / n;
                const bool frame =
                    x < 20 || y < 20 || x >= picture->width - 20 || y >= picture->height - 20;
                Rgb expected{0, 0, 0};
                if (!frame) {
                    const int record = c.places[std::size_t(row * c.chartColumns + column)];
                    // A value of 255 maps to 65535, a factor of 257. Record 3 has device values
                    // (30, 225, 5) and so becomes (7710, 57825, 1285).
                    expected = record == kWhite
                                   ? Rgb{65535, 65535, 65535}
                                   : Rgb{2570 * record, 257 * (255 - 10 * record), 5 * 257};
                }
                // ASSERT ends the test at the first wrong pixel; a misplaced patch would otherwise
                // report hundreds of failures.
                ASSERT_EQ(picture->at(x, y), expected) << "x " << x << " y " << y;
            }
        }
    }
}

TEST(RenderChartTiff, ImageMagickSeesFrameAndPatchCentres) {
    if (!ExternalTool::available("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    const std::string text =
        dir.write("target.txt", targetText(22, "ORIGINATOR \"TOP_LEFT BY_COLUMNS\"\n", "6"));
    const std::string tiff = dir.file("chart.tif");
    ASSERT_EQ(RenderChartTiff(text.c_str(), tiff.c_str(), 6, 4, 100), 0);
    struct Case {
        int x, y;
        Rgb rgb;
    };
    // A patch centre lies at 20 + 100 * column + 50, so (570, 170) is column 5, row 1. The frame
    // points sit on its edges: x 19 is the last frame pixel on the left and x 620 the first on the
    // right.
    const Case cases[] = {
        {0, 0, {0, 0, 0}},
        {639, 439, {0, 0, 0}},
        {19, 200, {0, 0, 0}},
        {70, 70, {0, 65535, 1285}},              // record 0 at the top left
        {170, 70, {4 * 2570, 257 * 215, 1285}},  // record 4 right of it
        {70, 170, {2570, 257 * 245, 1285}},      // record 1 below it
        {570, 170, {21 * 2570, 257 * 45, 1285}}, // record 21 at the top of the last column
        {570, 270, {65535, 65535, 65535}},       // an empty place
        {570, 370, {65535, 65535, 65535}},       // the other one
        {620, 419, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(magickPixel(tiff, c.x, c.y), c.rgb);
    }
    // The format string ends without a newline, so the output can be compared as a whole.
    const std::string identify =
        ExternalTool::run("identify -format '%w %h %z' " + ExternalTool::quote(tiff));
    EXPECT_EQ(identify, "640 440 16");
}

TEST(RenderChartTiff, SamplesScaleToTheFullScaleAndClamp) {
    struct Case {
        const char* header;
        const char* value;
        int sample;
    };
    // Samples are value / full scale * 65535, cut down and not rounded: 127.5 / 255 gives 32767.5
    // and is stored as 32767. Values outside the scale are clamped. A range that is zero,
    // negative, not finite or not a number leaves the scale at 255; if -7 or infinity were used as
    // given, 255 would come out as 0 instead of 65535.
    const Case cases[] = {
        {"", "255", 65535},
        {"", "0", 0},
        {"", "127.5", 32767},
        {"", "-5", 0},
        {"", "300", 65535},
        {"DataRange=65535\n", "257", 257},
        {"DataRange=65535\n", "65535", 65535},
        {"MaxValue=100\n", "255", 65535},
        {"DataRange=1000\nMaxValue=4095\n", "4095", 65535},
        {"DataRange=0.5\n", "0.25", 32767},
        {"DataRange= +1.5e3\r\n", "750", 32767},
        {"DataRange=0\n", "255", 65535},
        {"DataRange=-7\n", "255", 65535},
        {"DataRange=nan\n", "255", 65535},
        {"DataRange=inf\n", "255", 65535},
        {"DataRange=1e999\n", "255", 65535},
        {"DataRange=words\n", "255", 65535},
        {"MaxValue=0\nDataRange=65535\n", "65535", 65535},
    };
    // Numbers in the text are read the same under a decimal-comma locale.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // In this locale the C library's number parsing stops at the point: 127.5 would be read as 127
    // and give 32639 instead of 32767.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + c.value);
        // One record carries the value in red and blue with green at 0, so a mix-up of channels
        // shows as well.
        const std::string text = dir.write(
            "one.txt", std::string("CGATS.17\n") + c.header +
                           "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\n"
                           "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 " +
                           c.value + " 0 " + c.value + "\nEND_DATA\n");
        const std::string tiff = dir.file("one.tif");
        ASSERT_EQ(RenderChartTiff(text.c_str(), tiff.c_str(), 1, 1, 2), 0);
        const std::optional<Picture> picture = Picture::read(tiff);
        ASSERT_TRUE(picture);
        // The 2-pixel patch begins right after the frame, so these two points are its opposite
        // corners.
        EXPECT_EQ(picture->at(20, 20), (Rgb{c.sample, 0, c.sample}));
        EXPECT_EQ(picture->at(21, 21), (Rgb{c.sample, 0, c.sample}));
    }
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(german) << "de_DE.UTF-8 missing: the table ran in the C locale only";
}

TEST(RenderChartTiff, RefusesBadInputAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::optional<std::string> text; // none: the file does not exist
        int columns, rows, pixels;
        const char* tiffName;
    };
    const std::string full = targetText(24);
    std::string unreadable = full;
    // The leading newline ties the match to the start of a line, and 11 is the length of the
    // replaced text. The word nan is one that common number parsers accept, yet it must be refused
    // as a device value.
    unreadable.replace(unreadable.find("\n3 20 235 5"), 11, "\n3 nan 235 5");
    // The size cases lie just past what is accepted: 656 patches of 100 pixels plus the frame make
    // 65640 pixels, in width or in height. Thirty columns for 24 records are refused too, since
    // not even one row could be filled.
    const Case cases[] = {
        {"missing text", std::nullopt, 6, 4, 100, "chart.tif"},
        {"empty text", "", 6, 4, 100, "chart.tif"},
        {"no records", targetText(0), 6, 4, 100, "chart.tif"},
        {"garbage", "\x01\x02 not a target \xff\n", 6, 4, 100, "chart.tif"},
        {"CMYK records", targetText(24, "", std::nullopt, "CMYK"), 6, 4, 100, "chart.tif"},
        {"a value that is not a number", unreadable, 6, 4, 100, "chart.tif"},
        {"columns 0", full, 0, 4, 100, "chart.tif"},
        {"columns -1", full, -1, 4, 100, "chart.tif"},
        {"pixels per patch 0", full, 6, 4, 0, "chart.tif"},
        {"comment line 0", targetText(24, "", "0"), 6, 4, 100, "chart.tif"},
        {"comment line -3", targetText(24, "", "-3"), 6, 4, 100, "chart.tif"},
        {"100000 columns", full, 100000, 1, 100, "chart.tif"},
        {"comment line 100000", targetText(24, "", "100000"), 6, 4, 100, "chart.tif"},
        {"one column too wide", targetText(656), 656, 1, 100, "chart.tif"},
        {"too high", targetText(656), 1, 656, 100, "chart.tif"},
        {"more columns than records", full, 30, 4, 100, "chart.tif"},
        {"TIFF folder does not exist", full, 6, 4, 100, "missing/chart.tif"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text ? dir.write("target.txt", *c.text) : dir.file("absent.txt");
        const std::string tiff = dir.file(c.tiffName);
        EXPECT_NE(RenderChartTiff(text.c_str(), tiff.c_str(), c.columns, c.rows, c.pixels), 0);
        EXPECT_FALSE(fs::exists(tiff));
        // Only the target text may remain, so a temporary file left behind by a failed run would
        // be noticed, not just a chart under its final name.
        EXPECT_EQ(entries(dir.path()), c.text ? 1u : 0u);
        // Each case has to start with an empty folder for the count to hold. When the text was
        // never written, remove just returns false.
        fs::remove(dir.file("target.txt"));
    }

    // The widest chart that fits is still drawn.
    const std::string widest = dir.write("target.txt", targetText(654));
    EXPECT_EQ(RenderChartTiff(widest.c_str(), dir.file("wide.tif").c_str(), 654, 1, 100), 0);
}

TEST(RenderChartTiff, AFullDiskFailsAndKeepsTheEarlierChart) {
    TempDir dir;
    const std::string text = dir.write("target.txt", targetText(24));
    const std::string tiff = dir.file("chart.tif");
    ASSERT_EQ(RenderChartTiff(text.c_str(), tiff.c_str(), 6, 4, 10), 0);
    // The size of the first, successful chart is the reference for showing that the failed run did
    // not touch it.
    const auto earlier = fs::file_size(tiff);
    {
        // The limit applies only within this block. A chart of 2440 x 1640 pixels with one strip
        // per row cannot fit into 4096 bytes, so writing has to fail partway.
        FileSizeLimit fullDisk(4096);
        EXPECT_NE(RenderChartTiff(text.c_str(), tiff.c_str(), 6, 4, 400), 0);
    }
    EXPECT_EQ(fs::file_size(tiff), earlier);
    // The target text and the earlier chart are the two entries; a partly written file would be a
    // third.
    EXPECT_EQ(entries(dir.path()), 2u);
    const std::optional<Picture> picture = Picture::read(tiff);
    ASSERT_TRUE(picture);
    // The first chart is 6 * 10 + 40 = 100 pixels wide and the failed one would have been 2440, so
    // the width tells which of them is on disk.
    EXPECT_EQ(picture->width, 100u);
}

} // namespace
