/*
 * Checks the curve object through its whole cycle: points and ranges are set per channel, saved as
 * XML, loaded again, inverted, and turned into a spline or a lookup table. The curve type fixes
 * how many channels exist, so it is set before the points, and a change of type empties them.
 * Loading is strict per channel: the points that survive parsing must match the stored count, or
 * the channel ends up empty. A failed save has to leave the file already at that path untouched.
 */
#include "kRYN_ColorCurve.h"
#include "ColourFixtures.h"
#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using colourtest::xmllintAccepts;
using Points = QMap<double, double>;
using Ranges = QVector<double>;

// Binary mode keeps line ends as written, so the comparison with the expected layout is byte for
// byte.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ranges go in as x minimum, x maximum, y minimum, y maximum, then the channel.
kRYN_ColorCurve filmCurve() {
    kRYN_ColorCurve curve;
    curve.setCurveType("n");
    curve.setTableParameters(0, 1, 0, 1, 0);
    curve.setPoint(0, 0, 0);
    curve.setPoint(0.5, 0.25, 0);
    curve.setPoint(1, 1, 0);
    return curve;
}

// A curve file in the stored layout with one channel "n".
std::string curveFile(const std::string& type, const std::string& count, const std::string& lines) {
    // The count is passed apart from the lines, and as text, so that a case can make them disagree
    // or leave the count out.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kRYN_ColorCurve>\n"
           "    <Curven>\n        <curveMode>table</curveMode>\n"
           "        <table>\n" +
           lines +
           "        </table>\n"
           "        <tableParameters>\n"
           "            <numTablePoints>" +
           count +
           "</numTablePoints>\n"
           "            <xMax>1</xMax>\n            <xMin>0</xMin>\n"
           "            <yMax>2</yMax>\n            <yMin>0</yMin>\n"
           "        </tableParameters>\n    </Curven>\n"
           "    <curveType>" +
           type + "</curveType>\n</kRYN_ColorCurve>\n";
}

TEST(ColorCurve, SavesTheStoredLayoutAndLoadsItBack) {
    TempDir dir;
    const std::string path = dir.file("film.xml");
    ASSERT_TRUE(filmCurve().save(QString::fromStdString(path)));

    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<kRYN_ColorCurve>\n"
                                 "    <Curven>\n"
                                 "        <curveMode>table</curveMode>\n"
                                 "        <table>\n"
                                 "            0                         0\n"
                                 "            0.5                       0.25\n"
                                 "            1                         1\n"
                                 "        </table>\n"
                                 "        <tableParameters>\n"
                                 "            <numTablePoints>3</numTablePoints>\n"
                                 "            <xMax>1</xMax>\n"
                                 "            <xMin>0</xMin>\n"
                                 "            <yMax>1</yMax>\n"
                                 "            <yMin>0</yMin>\n"
                                 "        </tableParameters>\n"
                                 "    </Curven>\n"
                                 "    <curveType>n</curveType>\n"
                                 "</kRYN_ColorCurve>\n";
    EXPECT_EQ(contents(path), expected);
    // The first column is padded to 25 characters and followed by one space: "0.5" takes 3, so 22
    // blanks and the separator come before 0.25.
    EXPECT_NE(contents(path).find("\n            0.5" + std::string(22, ' ') + " 0.25\n"),
              std::string::npos);
    // The result is optional, and without an answer the check is passed over.
    if (const auto accepted = xmllintAccepts(path)) {
        EXPECT_TRUE(*accepted);
    }

    const kRYN_ColorCurve back(QString::fromStdString(path));
    EXPECT_EQ(back.curveType(), "n");
    EXPECT_EQ(back.points(0), (Points{{0, 0}, {0.5, 0.25}, {1, 1}}));
    EXPECT_EQ(back.tableParameters(0), (Ranges{0, 1, 0, 1}));
    // No stray temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ColorCurve, KeepsFullPrecisionAndDecimalPointsUnderAGermanLocale) {
    // Copied into a string, because later setlocale() calls may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    const QLocale previousQt;
    // Qt keeps its own default locale apart from the C one, so both are switched.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    kRYN_ColorCurve curve;
    curve.setTableParameters(0.125, 1.5, -0.25, 2.75, 1);
    // 1/3 has no finite decimal form, and 1e-7 is small enough to be written with an exponent;
    // both have to survive the text form.
    curve.setPoint(0.1, 1.0 / 3.0, 1);
    curve.setPoint(1e-7, 12345.678901234, 1);
    TempDir dir;
    const std::string path = dir.file("de.xml");
    const bool saved = curve.save(QString::fromStdString(path));
    const kRYN_ColorCurve back(QString::fromStdString(path));

    // Both locales are put back before the first ASSERT, which would leave the test and pass the
    // German settings on to later ones.
    QLocale::setDefault(previousQt);
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(saved);
    const std::string text = contents(path);
    EXPECT_NE(text.find("<xMin>0.125</xMin>"), std::string::npos);
    // Numbers are written with 15 significant digits, so 1/3 returns as 0.333333333333333 and is
    // compared with that below.
    EXPECT_NE(text.find("0.333333333333333\n"), std::string::npos);
    // Rules out the comma both as decimal sign and as digit grouping.
    EXPECT_EQ(text.find(','), std::string::npos);
    EXPECT_EQ(back.tableParameters(1), (Ranges{0.125, 1.5, -0.25, 2.75}));
    ASSERT_EQ(back.points(1).size(), 2);
    EXPECT_DOUBLE_EQ(back.points(1).value(0.1), 0.333333333333333);
    EXPECT_DOUBLE_EQ(back.points(1).value(1e-7), 12345.678901234);
    EXPECT_TRUE(back.isChannelEmpty(0));
    EXPECT_TRUE(back.isChannelEmpty(2));
}

TEST(ColorCurve, ChannelsWithoutPointsWriteNothingAndMultiChannelNamesAreIndexes) {
    TempDir dir;
    const std::string path = dir.file("multi.xml");
    kRYN_ColorCurve curve;
    curve.setCurveType("MULTICHANNEL2");
    curve.setPoint(0.5, 0.5, 1);
    ASSERT_TRUE(curve.save(QString::fromStdString(path)));
    const std::string text = contents(path);
    // Channel 0 exists in this type but has no points, so its element is left out and loading
    // finds the channel empty.
    EXPECT_EQ(text.find("<Curve0>"), std::string::npos);
    EXPECT_NE(text.find("<Curve1>"), std::string::npos);

    const kRYN_ColorCurve back(QString::fromStdString(path));
    EXPECT_EQ(back.curveType(), "MULTICHANNEL2");
    EXPECT_TRUE(back.isChannelEmpty(0));
    EXPECT_EQ(back.points(1), (Points{{0.5, 0.5}}));
    // Channel 2 lies beyond the two channels of the type; asking for it is allowed and answers
    // empty.
    EXPECT_TRUE(back.isChannelEmpty(2));
}

TEST(ColorCurve, LoadsStoredFilesAndEmptiesChannelsThatDoNotAddUp) {
    struct Case {
        const char* name;
        std::string file;
        QString type;
        Points points; // of channel 0
        Ranges ranges;
    };
    const Ranges stored{0, 1, 0, 2};
    // Four zeros are what a channel reports once it has been emptied, or when it does not exist.
    const Ranges none{0, 0, 0, 0};
    const std::string threeLines = "            0 0\n            0.5 0.25\n            1 1\n";
    // The count is compared after unusable lines are skipped and equal x values merged. "0 0", "0
    // 1", "1 1" leave two points against a count of 3, so that channel is emptied, whereas two
    // good lines beside a skipped one match a count of 2. A type without a valid channel count
    // still keeps its name, but a document that cannot be parsed or has another root gives no type
    // at all.
    const Case cases[] = {
        {"as stored", curveFile("n", "3", threeLines), "n", {{0, 0}, {0.5, 0.25}, {1, 1}}, stored},
        {"tabs, carriage returns and repeated spaces",
         curveFile("n", "2", "\t0\t\t0\r\n   1   1  \n"),
         "n",
         {{0, 0}, {1, 1}},
         stored},
        {"wrong point count", curveFile("n", "4", threeLines), "n", {}, none},
        {"missing point count", curveFile("n", "", threeLines), "n", {}, none},
        {"a line of three parts is skipped",
         curveFile("n", "2", "0 0\n0.5 0.25 9\n1 1\n"),
         "n",
         {{0, 0}, {1, 1}},
         stored},
        {"non-finite points are skipped",
         curveFile("n", "1", "nan 0.5\n0.5 inf\n-inf 1\n0.5 0.25\n"),
         "n",
         {{0.5, 0.25}},
         stored},
        {"words are skipped",
         curveFile("n", "1", "x y\n0,5 0,25\n0.5 0.25\n"),
         "n",
         {{0.5, 0.25}},
         stored},
        {"a repeated x counts once", curveFile("n", "3", "0 0\n0 1\n1 1\n"), "n", {}, none},
        {"negative channel count",
         curveFile("multiChannel-3", "3", threeLines),
         "multiChannel-3",
         {},
         none},
        {"huge channel count",
         curveFile("multiChannel99999999", "3", threeLines),
         "multiChannel99999999",
         {},
         none},
        {"malformed XML", "<kRYN_ColorCurve><curveType>n</curveType>", "", {}, none},
        {"not a curve file", "<other><curveType>n</curveType></other>", "", {}, none},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("stored.xml", c.file);
        const kRYN_ColorCurve curve(QString::fromStdString(path));
        EXPECT_EQ(curve.curveType(), c.type);
        EXPECT_EQ(curve.points(0), c.points);
        EXPECT_EQ(curve.tableParameters(0), c.ranges);
    }

    // A file that does not exist gives an empty object, with no exception.
    const kRYN_ColorCurve missing(QString::fromStdString(dir.file("absent.xml")));
    EXPECT_TRUE(missing.curveType().isEmpty());
    EXPECT_TRUE(missing.isChannelEmpty(0));
}

TEST(ColorCurve, ChannelCountsOfTypes) {
    struct Case {
        const char* type;
        int channels;
    };
    const Case cases[] = {
        {"rgb", 3},
        {"n", 1},
        {"cmyk", 4},
        {"multiChannel2", 2},
        {"MultiChannel15", 15},
        {"multichannel16", 0},
        {"multiChannel", 0},
        {"multiChannelx", 0},
        {"", 0},
        {"abcdefghijklmnop", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        kRYN_ColorCurve curve;
        curve.setCurveType(c.type);
        // Runs from one below the first channel to one past the last. Points set outside must be
        // ignored, and for a type with 0 channels that goes for index 0 too.
        for (int i = -1; i <= c.channels; ++i) {
            curve.setPoint(0.5, 0.5, i);
            EXPECT_EQ(curve.isChannelEmpty(i), i < 0 || i >= c.channels) << i;
        }
    }
}

TEST(ColorCurve, InvertsPointsAndRanges) {
    kRYN_ColorCurve curve;
    curve.setCurveType("n");
    curve.setTableParameters(0, 1, 0, 2, 0);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.2, 0.5}, {1.0, 1.0}})
        curve.setPoint(x, y, 0);
    // Each pair is swapped, (0.2, 0.5) becoming (0.5, 0.2), and so are the ranges: x 0 to 1 and y
    // 0 to 2 become x 0 to 2 and y 0 to 1.
    curve.invert(0);
    EXPECT_EQ(curve.points(0), (Points{{0, 0}, {0.5, 0.2}, {1, 1}}));
    EXPECT_EQ(curve.tableParameters(0), (Ranges{0, 2, 0, 1}));

    kRYN_ColorCurve flat;
    flat.setCurveType("n");
    // All three share y = 0.5 and so collapse into one key. 0.4 is not the last one set, which
    // tells the largest x apart from the latest.
    for (auto [x, y] : {std::pair{0.1, 0.5}, {0.4, 0.5}, {0.3, 0.5}})
        flat.setPoint(x, y, 0);
    flat.invert(0);
    EXPECT_EQ(flat.points(0), (Points{{0.5, 0.4}})); // the largest x wins
}

TEST(ColorCurve, TypeChangesClearAndTheSameTypeKeepsPoints) {
    kRYN_ColorCurve curve = filmCurve();
    // Setting the type it already has must not count as a change.
    curve.setCurveType("n");
    EXPECT_EQ(curve.points(0).size(), 3);
    curve.setCurveType("rgb");
    EXPECT_TRUE(curve.isChannelEmpty(0));
    EXPECT_EQ(curve.tableParameters(0), (Ranges{0, 0, 0, 0}));

    // clear() keeps the type name but drops the channels, so the setPoint() after it has nowhere
    // to store its point.
    curve.clear();
    EXPECT_EQ(curve.curveType(), "rgb");
    curve.setPoint(0.5, 0.5, 0);
    EXPECT_TRUE(curve.isChannelEmpty(0));
}

TEST(ColorCurve, SplineAndBezierTableFollowThePoints) {
    const kRYN_ColorCurve curve = filmCurve();
    kRYN_Spline1 spline = curve.spline(0);
    EXPECT_EQ(spline.count(), 3);
    EXPECT_DOUBLE_EQ(spline.value(0.5), 0.25);
    // A channel the type lacks gives an empty spline.
    EXPECT_TRUE(curve.spline(1).isEmpty());

    kRYN_ColorCurve single;
    single.setCurveType("n");
    single.setPoint(0, 0, 0);
    single.setPoint(0.3, 0.6, 0);
    single.setPoint(1, 1, 0);
    kRYN_BezierLut lut = single.bezierLut(0);
    // The table runs through its control points (30, 60) on its 0 to 100 scale.
    EXPECT_NEAR(lut.value(0.3), 0.6, 1.0 / 255);
    EXPECT_TRUE(single.bezierLut(5).isEmpty());
}

TEST(ColorCurve, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("film.xml");
    ASSERT_TRUE(filmCurve().save(QString::fromStdString(path)));
    const std::string old = contents(path);

    kRYN_ColorCurve unwritable;
    // Each letter of the type names a channel, so channel 1 would need "<" in its element name,
    // which XML does not allow. The point is set there to make that channel be written.
    unwritable.setCurveType("r<g");
    unwritable.setPoint(0.5, 0.5, 1);
    EXPECT_FALSE(unwritable.save(QString::fromStdString(path)));
    EXPECT_EQ(contents(path), old);

    kRYN_ColorCurve large;
    // In the padded layout a point takes at least 40 bytes, so 2000 points need some 80000, far
    // more than the limit set below.
    large.setCurveType("n");
    for (int i = 0; i < 2000; ++i)
        large.setPoint(i / 2000.0, i / 2000.0, 0);
    {
        // The limit lasts for this block only, so the checks after it run without it.
        FileSizeLimit fullDisk(old.size() + 100);
        EXPECT_FALSE(large.save(QString::fromStdString(path)));
    }
    EXPECT_EQ(contents(path), old);
    // Neither failed save may leave a temporary file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // film.xml is a plain file, so nothing can be created beneath it.
    EXPECT_FALSE(filmCurve().save(QString::fromStdString(dir.file("film.xml/inside-a-file.xml"))));
}

} // namespace
