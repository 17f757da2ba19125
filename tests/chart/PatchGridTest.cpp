#include "PatchGrid.h"
#include "CellTarget.h"
#include "RawImage.h"
#include "TargetIF.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The handles of a grid placed by its corners: 6 columns, 4 rows.
PatchGrid placedGrid(QPoint topLeft, QPoint topRight, QPoint bottomLeft, QPoint bottomRight) {
    PatchGrid grid;
    grid.setImageSize(QSize(800, 600));
    grid.setGridSize(4, 6);
    grid.setCorners(topLeft, topRight, bottomLeft, bottomRight);
    return grid;
}

} // namespace

TEST(PatchGrid, NewGridIsEmpty) {
    PatchGrid grid;
    EXPECT_EQ(grid.imageWidth(), -1);
    EXPECT_EQ(grid.imageHeight(), -1);
    EXPECT_EQ(grid.rows(), 0);
    EXPECT_EQ(grid.columns(), 0);
    EXPECT_TRUE(grid.isStageOne());
    EXPECT_TRUE(grid.isNothingFixed());
    EXPECT_EQ(grid.sampleStep, 3);
    // Without rows and columns every node lies in the lower right quarter and is its first
    // handle, the centre: no division by 0.
    grid.setHandle(8, QPoint(3, 4));
    EXPECT_EQ(grid.gridNode(2, 1), QPoint(3, 4));
}

// Nodes and sample quads worked by hand on a rectangle (cells of 100 pixels) and on a skewed
// quadrilateral (top-left (0, 0), top-right (600, 0), bottom-left (0, 400), bottom-right
// (600, 600); centre (300, 250)).
TEST(PatchGrid, NodesAndSampleQuads) {
    PatchGrid rectangle =
        placedGrid(QPoint(100, 50), QPoint(700, 50), QPoint(100, 450), QPoint(700, 450));
    PatchGrid skewed = placedGrid(QPoint(0, 0), QPoint(600, 0), QPoint(0, 400), QPoint(600, 600));
    struct NodeCase {
        PatchGrid* grid;
        unsigned x, y;
        QPoint expected;
    };
    const std::vector<NodeCase> nodes = {
        {&rectangle, 0, 0, {100, 50}},  {&rectangle, 2, 1, {300, 150}},
        {&rectangle, 3, 2, {400, 250}}, {&rectangle, 6, 4, {700, 450}},
        {&skewed, 1, 1, {100, 108}},    {&skewed, 3, 2, {300, 250}},
        {&skewed, 4, 3, {400, 400}},    {&skewed, 6, 4, {600, 600}},
        {&skewed, 1, 0, {100, 0}},      {&skewed, 0, 1, {0, 100}},
    };
    for (const NodeCase& c : nodes) {
        SCOPED_TRACE(testing::Message() << "node " << c.x << ", " << c.y);
        EXPECT_EQ(c.grid->gridNode(c.x, c.y), c.expected);
    }
    // interpolate directly: the skewed grid's top-left quarter at (1, 1).
    EXPECT_EQ(
        skewed.interpolate(QPoint(0, 0), QPoint(300, 0), QPoint(0, 200), QPoint(300, 250), 1, 1),
        QPoint(100, 108));

    struct QuadCase {
        PatchGrid* grid;
        int column, row;
        QPoint expected[4];
    };
    const std::vector<QuadCase> quads = {
        {&rectangle, 0, 0, {{125, 75}, {175, 75}, {175, 125}, {125, 125}}},
        {&rectangle, 5, 3, {{625, 375}, {675, 375}, {675, 425}, {625, 425}}},
        {&skewed, 0, 0, {{25, 27}, {75, 25}, {75, 81}, {25, 75}}},
    };
    for (const QuadCase& c : quads) {
        SCOPED_TRACE(testing::Message() << "cell " << c.column << ", " << c.row);
        c.grid->computeSampleQuad(c.column, c.row, 0.5);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.grid->sampleQuadPoint(i), c.expected[i]) << "corner " << i;
    }
    rectangle.computeSampleQuad(0, 0, 0.5);
    rectangle.mapSampleQuad(QTransform::fromScale(2, 2));
    // The sample quad stays in grid pixels; only the mapped quad follows the transform.
    EXPECT_EQ(rectangle.sampleQuadPoint(0), QPoint(125, 75));
}

// Which handles follow a moved one, in both stages, with and without fixed flags. The grid
// starts as the rectangle (0, 0) - (600, 400): midpoints (300, 0), (600, 200), (300, 400),
// (0, 200), centre (300, 200).
TEST(PatchGrid, UpdateHandles) {
    struct Case {
        const char* name;
        bool stageTwo;
        std::vector<int> fixed;
        int moved;
        QPoint to;
        QPoint expected[9];
    };
    const std::vector<Case> cases = {
        {"stage one, corner 0, nothing fixed",
         false,
         {},
         0,
         {20, 30},
         {{20, 30},
          {310, 30},
          {600, 30},
          {600, 215},
          {600, 400},
          {310, 400},
          {20, 400},
          {20, 215},
          {310, 215}}},
        {"stage one, corner 0, corner 2 fixed",
         false,
         {2},
         0,
         {20, 30},
         {{20, 30},
          {310, 15},
          {600, 0},
          {600, 200},
          {600, 400},
          {310, 400},
          {20, 400},
          {20, 215},
          {310, 208}}},
        {"stage one, corner 4, midpoints fixed but following",
         false,
         {1, 3, 5, 7, 8},
         4,
         {640, 420},
         {{0, 0},
          {320, 0},
          {640, 0},
          {640, 210},
          {640, 420},
          {320, 420},
          {0, 420},
          {0, 210},
          {320, 210}}},
        {"stage two, corner 4, nothing fixed",
         true,
         {},
         4,
         {650, 450},
         {{0, 0},
          {300, 0},
          {600, 0},
          {625, 225},
          {650, 450},
          {325, 425},
          {0, 400},
          {0, 200},
          {313, 213}}},
        {"stage two, corner 4, midpoint 5 and centre fixed",
         true,
         {5, 8},
         4,
         {650, 450},
         {{0, 0},
          {300, 0},
          {600, 0},
          {625, 225},
          {650, 450},
          {300, 400},
          {0, 400},
          {0, 200},
          {300, 200}}},
        {"stage two, all (-1) overrides fixed midpoints",
         true,
         {1, 8},
         -1,
         {},
         {{0, 0},
          {300, 0},
          {600, 0},
          {600, 200},
          {600, 400},
          {300, 400},
          {0, 400},
          {0, 200},
          {300, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchGrid grid = placedGrid(QPoint(0, 0), QPoint(600, 0), QPoint(0, 400), QPoint(600, 400));
        grid.clearFixed();
        if (c.stageTwo)
            grid.setStageTwo();
        for (int i : c.fixed)
            grid.setFixed(i);
        if (c.moved >= 0)
            grid.setHandle(c.moved, c.to);
        else
            grid.setHandle(1, QPoint(5, 5));
        grid.updateHandles(c.moved);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(grid.handle(i), c.expected[i]) << "handle " << i;
    }
}

TEST(PatchGrid, SelectionAndCopies) {
    PatchGrid grid = placedGrid(QPoint(10, 20), QPoint(500, 40), QPoint(0, 300), QPoint(520, 330));
    // Corners that are not axis-aligned stay as given and fixed.
    EXPECT_EQ(grid.handle(2), QPoint(500, 40));
    EXPECT_TRUE(grid.isFixed(0) && grid.isFixed(2) && grid.isFixed(4) && grid.isFixed(6));
    EXPECT_FALSE(grid.isFixed(1));
    grid.setFixed(8);
    grid.setStageTwo();
    grid.resetSelection();
    EXPECT_TRUE(grid.isStageOne());
    EXPECT_FALSE(grid.isFixed(8));
    EXPECT_TRUE(grid.isFixed(0));

    grid.setHandleClamped(3, QPoint(-5, 900));
    EXPECT_EQ(grid.handle(3), QPoint(0, 600));
    grid.resetCorners();
    EXPECT_EQ(grid.handle(4), QPoint(800, 600));

    PatchGrid copy;
    copy.sampleStep = 5;
    copy.copyFrom(&grid);
    EXPECT_EQ(copy.handle(4), QPoint(800, 600));
    EXPECT_EQ(copy.rows(), 4);
    EXPECT_EQ(copy.sampleStep, 5);
    copy.copyFrom(nullptr);
    EXPECT_EQ(copy.columns(), 6);

    // Indexes outside the handles are ignored and read as nothing.
    grid.setHandle(9, QPoint(1, 1));
    grid.setFixed(-1);
    EXPECT_EQ(grid.handle(9), QPoint());
    EXPECT_FALSE(grid.isFixed(12));
}

// Saved grids come back; a file of another name, rotation or size is refused.
TEST(PatchGrid, FileRoundTripAndRefusals) {
    TempDir dir;
    const QString utf8Name = QStringLiteral("Kärtchen mit Leerzeichen – 東京.NEF");
    const QString latin1Name = QStringLiteral("Gr\u00fcn \u00e9t\u00e9.tif");
    PatchGrid saved = placedGrid(QPoint(10, 20), QPoint(500, 40), QPoint(0, 300), QPoint(520, 330));
    saved.setFixed(8);
    saved.setStageTwo();
    const QString path = QString::fromStdString(dir.file("grid ü.txt"));
    ASSERT_TRUE(saved.saveToFile(path, utf8Name, 90, false));

    const QPixmap rightSize(800, 600), otherSize(600, 800);
    struct Case {
        const char* name;
        QString imageName;
        int angle;
        const QPixmap* pixmap;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"same name, angle and size", utf8Name, 90, &rightSize, true},
        {"nothing to check", QString(), -1, nullptr, true},
        {"another name", QStringLiteral("other.NEF"), 90, &rightSize, false},
        {"another angle", utf8Name, 180, &rightSize, false},
        {"another size", utf8Name, 90, &otherSize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchGrid loaded;
        EXPECT_EQ(loaded.loadFromFile(path, c.imageName, c.angle, c.pixmap), c.expected);
        // A refused file is read no further than the line that refuses it.
        EXPECT_EQ(loaded.isStageTwo(), c.expected);
        if (c.expected) {
            for (int i = 0; i < 9; ++i) {
                EXPECT_EQ(loaded.handle(i), saved.handle(i)) << "handle " << i;
                EXPECT_EQ(loaded.isFixed(i), saved.isFixed(i)) << "flag " << i;
            }
        }
    }

    // A file written elsewhere in Latin-1 is read as Latin-1.
    const QString latin1Path = QString::fromStdString(dir.file("latin1 gr\u00fcn.txt"));
    QFile latin1(latin1Path);
    ASSERT_TRUE(latin1.open(QIODevice::WriteOnly));
    latin1.write("FILENAME\t" + latin1Name.toLatin1() + "\nPOSITION\t4\t7\t8\t1\n");
    latin1.close();
    PatchGrid fromLatin1;
    EXPECT_TRUE(fromLatin1.loadFromFile(latin1Path, latin1Name, -1, nullptr));
    EXPECT_EQ(fromLatin1.handle(4), QPoint(7, 8));

    // A new grid has no size: no IMAGESIZE line. Appending keeps what was there.
    PatchGrid empty;
    ASSERT_TRUE(empty.saveToFile(path, QString(), -1, true));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("FILENAME\t" + utf8Name.toUtf8() + "\nIMAGESIZE\t800\t600\n"));
    EXPECT_EQ(text.count("IMAGESIZE"), 1);
    EXPECT_EQ(text.count("SELECTIONSTATUS"), 2);

    // Nowhere to write or read; a name that would break its line.
    const QString nowhere = QString::fromStdString(dir.file("missing/grid.txt"));
    EXPECT_FALSE(saved.saveToFile(nowhere, utf8Name, 0, false));
    EXPECT_FALSE(saved.saveToFile(path, QStringLiteral("two\nlines"), 0, false));
    EXPECT_FALSE(empty.loadFromFile(nowhere, QString(), -1, nullptr));
}

// Damaged grid files end in a result; bad POSITION lines are skipped with a diagnostic.
TEST(PatchGrid, DamagedFiles) {
    TempDir dir;
    const std::string megabyteLine(1 << 20, 'x');
    const QString none;
    struct Case {
        const char* name;
        std::string bytes;
        QString imageName;
        int angle;
        bool expected;
        QPoint handle4; // handle 4 afterwards; it starts at (1, 1)
    };
    const std::vector<Case> cases = {
        {"empty", "", none, -1, true, {1, 1}},
        {"empty, name asked", "", QStringLiteral("a.tif"), -1, false, {1, 1}},
        {"index 9", "POSITION\t9\t5\t5\t1\n", none, -1, true, {1, 1}},
        {"missing parts", "POSITION\t4\t5\n", none, -1, true, {1, 1}},
        {"non-numeric", "POSITION\t4\tfive\t5\t0\n", none, -1, true, {1, 1}},
        {"huge coordinate", "POSITION\t4\t2147483647\t5\t0\n", none, -1, true, {1, 1}},
        {"good after bad", "POSITION\t4\tx\t5\t0\nPOSITION\t4\t6\t7\t0\n", none, -1, true, {6, 7}},
        {"CRLF lines",
         "FILENAME\ta b.tif\r\nPOSITION\t4\t6\t7\t0\r\n",
         QStringLiteral("a b.tif"),
         -1,
         true,
         {6, 7}},
        {"positions before the name wait for it",
         "POSITION\t4\t6\t7\t0\nFILENAME\ta.tif\n",
         QStringLiteral("a.tif"),
         -1,
         true,
         {1, 1}},
        {"binary bytes",
         std::string("\0\xff\xfe\x01POSITION\t4\x00\t3", 14) + "\n\x80\x81",
         none,
         -1,
         true,
         {1, 1}},
        {"1 MB line",
         "POSITION\t4\t" + megabyteLine + "\t2\t0\nPOSITION\t4\t3\t3\t0\n",
         none,
         -1,
         true,
         {3, 3}},
        {"IMAGESIZE unreadable, not asked",
         "IMAGESIZE\tx\nPOSITION\t4\t3\t3\t0\n",
         none,
         -1,
         true,
         {3, 3}},
        {"larger than any grid file",
         "POSITION\t4\t3\t3\t0\n" + std::string(17 << 20, ' '),
         none,
         -1,
         false,
         {1, 1}},
        {"ROTATIONANGLE unreadable, asked",
         "ROTATIONANGLE\tninety\nPOSITION\t4\t3\t3\t0\n",
         none,
         90,
         false,
         {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("damaged.txt");
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        PatchGrid grid;
        grid.setHandle(4, QPoint(1, 1));
        EXPECT_EQ(grid.loadFromFile(QString::fromStdString(file), c.imageName, c.angle, nullptr),
                  c.expected);
        EXPECT_EQ(grid.handle(4), c.handle4);
    }
    // Neither a FIFO nor a device is read: both are refused at once, the grid unchanged, and
    // nothing is appended to them.
    for (const std::string& path : {dir.fifo("pipe.txt"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        PatchGrid grid;
        grid.setHandle(4, QPoint(1, 1));
        EXPECT_FALSE(grid.loadFromFile(QString::fromStdString(path), QString(), -1, nullptr));
        EXPECT_EQ(grid.handle(4), QPoint(1, 1));
        EXPECT_FALSE(grid.saveToFile(QString::fromStdString(path), QString(), -1, true));
    }
}

namespace {

// An image of the given sample bits whose every sample is `inside`, except column 0 and row 0,
// which hold `edge`.
std::unique_ptr<RawImage> uniformImage(int width, int height, uint16_t channels, uint16_t bits,
                                       double inside, double edge) {
    auto image = std::make_unique<RawImage>(width, height, channels, bits, "", "", "");
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double v = (x == 0 || y == 0) ? edge : inside;
            for (int c = 0; c < channels; ++c) {
                if (bits == 8)
                    image->setSample8(x, y, c, uint8_t(v));
                else if (bits == 16)
                    image->setSample16(x, y, c, uint16_t(v));
                else
                    image->setSampleFloat(x, y, c, float(v));
            }
        }
    }
    return image;
}

} // namespace

// Means and noise on a 16-bit scale from images of every sample type and channel count; the
// image's column 0 and row 0 never count; a quad with no pixel in the image leaves the cell
// unmeasured (NaN), not black.
TEST(PatchGrid, Measurement) {
    struct Case {
        const char* name;
        uint16_t channels, bits;
        double inside, edge;
        QTransform transform;
        double expectedMean; // NaN: unmeasured
    };
    const double unmeasured = std::nan("");
    const std::vector<Case> cases = {
        {"8-bit times 257", 3, 8, 200, 0, {}, 200 * 257.0},
        {"16-bit", 3, 16, 40000, 0, {}, 40000},
        {"16-bit full scale, no rounding below zero", 3, 16, 65535, 65535, {}, 65535},
        {"12 channels", 12, 16, 1234, 0, {}, 1234},
        {"float times 65535", 3, 32, 0.25, 0, {}, 0.25 * 65535},
        {"float above 1 clamped", 3, 32, 2.0, 0, {}, 65535},
        {"float below 0 clamped", 3, 32, -1.0, 0, {}, 0},
        {"quad wholly outside", 3, 16, 1000, 0, QTransform::fromTranslate(5000, 5000), unmeasured},
        {"quad left and above the image", 3, 16, 1000, 0, QTransform::fromTranslate(-5000, -5000),
         unmeasured},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = uniformImage(120, 90, c.channels, c.bits, c.inside, c.edge);
        // One cell covering the whole image, so that its quad reaches column 0 and row 0.
        PatchGrid grid;
        grid.setImageSize(QSize(120, 90));
        grid.setGridSize(1, 1);
        grid.setCorners(QPoint(-60, -45), QPoint(180, -45), QPoint(-60, 135), QPoint(180, 135));
        CellTarget target(1, 1);
        grid.computeSampleQuad(0, 0, 0.5);
        grid.mapSampleQuad(c.transform);
        for (bool second : {false, true})
            grid.measurePatch(0, 0, &target, image.get(), second);
        grid.measurePatch3(0, 0, &target, image.get());
        const PatchIF* patch = target.patch(0, 0);
        ASSERT_EQ(patch->valueCount(), c.channels);
        for (int ch = 0; ch < c.channels; ++ch) {
            const double values[3] = {patch->value(ch), patch->value2(ch), patch->value3(ch)};
            for (double v : values) {
                if (std::isnan(c.expectedMean))
                    EXPECT_TRUE(std::isnan(v));
                else
                    EXPECT_NEAR(v, c.expectedMean, 1e-6 * c.expectedMean + 1e-9);
            }
        }
        for (double noise : {patch->noise(), patch->noise2(), patch->noise3()})
            EXPECT_EQ(noise, 0.0);
    }
}

TEST(PatchGrid, MeasurementWithoutImageOrPatch) {
    PatchGrid grid = placedGrid(QPoint(0, 0), QPoint(60, 0), QPoint(0, 40), QPoint(60, 40));
    CellTarget target(6, 4);
    const auto image = uniformImage(80, 60, 3, 16, 500, 500);
    grid.computeSampleQuad(2, 1, 0.5);
    grid.measurePatch(2, 1, &target, image.get(), false);
    // A half-step scan still sees a uniform patch exactly.
    EXPECT_DOUBLE_EQ(target.patch(2, 1)->value(1), 500.0);
    // Without an image set C reads 0; a missing image for sets A and B changes nothing.
    grid.measurePatch3(2, 1, &target, nullptr);
    EXPECT_EQ(target.patch(2, 1)->value3(0), 0.0);
    RawImage empty;
    grid.measurePatch(2, 1, &target, &empty, false);
    EXPECT_DOUBLE_EQ(target.patch(2, 1)->value(1), 500.0);
    // Cells beyond the chart have no patch: nothing is stored and nothing breaks.
    grid.computeSampleQuad(6, 4, 0.5);
    grid.measurePatch(6, 4, &target, image.get(), false);
    grid.measurePatch(6, 4, nullptr, image.get(), false);
    grid.sampleStep = 0;
    grid.computeSampleQuad(0, 0, 0.5);
    grid.measurePatch(0, 0, &target, image.get(), false);
    EXPECT_DOUBLE_EQ(target.patch(0, 0)->value(0), 500.0);
}

namespace {

// 100 x 100 pixels, rows alternating between 1000 and 3000 in every channel.
RawImage alternatingRows() {
    RawImage image(100, 100, 3, 16, "", "", "");
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            for (int c = 0; c < 3; ++c)
                image.setSample16(x, y, c, y % 2 ? 3000 : 1000);
    return image;
}

// One cell over the whole of a 100 x 100 image, its sample quad computed.
PatchGrid oneCellOf100() {
    PatchGrid grid;
    grid.setImageSize(QSize(100, 100));
    grid.setGridSize(1, 1);
    grid.setCorners(QPoint(0, 0), QPoint(100, 0), QPoint(0, 100), QPoint(100, 100));
    grid.computeSampleQuad(0, 0, 0.5);
    return grid;
}

} // namespace

// Rows alternating between 1000 and 3000 under a quad of 50 rows: mean 2000 and a deviation of
// 1000 in every channel, so a noise of 1000.
TEST(PatchGrid, NoiseIsThePixelDeviation) {
    const RawImage image = alternatingRows();
    PatchGrid grid = oneCellOf100();
    ASSERT_EQ(grid.sampleQuadPoint(0), QPoint(25, 25));
    ASSERT_EQ(grid.sampleQuadPoint(2), QPoint(75, 75));
    CellTarget target(1, 1);
    grid.measurePatch(0, 0, &target, &image, false);
    EXPECT_DOUBLE_EQ(target.patch(0, 0)->value(2), 2000.0);
    EXPECT_DOUBLE_EQ(target.patch(0, 0)->noise(), 1000.0);
}

// Film values are the mean of the curve over the pixels of set A, not the curve of their mean;
// measuring set A again drops them, and a quad with no pixel in the image leaves them absent.
TEST(PatchGrid, FilmValuesAreTheMeanOfTheCurvedPixels) {
    const RawImage image = alternatingRows();
    PatchGrid grid = oneCellOf100();
    CellTarget target(1, 1);
    const PatchGridIF::FilmCurve film = [](int c, double sample) {
        return (c + 1) * 256.0 * std::sqrt(sample);
    };
    const PatchIF& patch = *target.patch(0, 0);
    // Before set A the patch holds no values to go with film values.
    grid.measureFilmValues(0, 0, &target, image, film);
    EXPECT_TRUE(std::isnan(patch.filmValue(0)));

    grid.measurePatch(0, 0, &target, &image, false);
    EXPECT_TRUE(std::isnan(patch.filmValue(0)));
    grid.measureFilmValues(0, 0, &target, image, film);
    for (int c = 0; c < 3; ++c) {
        const double meanOfCurve = (film(c, 1000.0) + film(c, 3000.0)) / 2.0;
        EXPECT_NEAR(patch.filmValue(c), meanOfCurve, 1e-9 * meanOfCurve) << c;
        EXPECT_GT(std::fabs(patch.filmValue(c) - film(c, 2000.0)), 1.0) << c;
    }
    grid.measurePatch(0, 0, &target, &image, false);
    EXPECT_TRUE(std::isnan(patch.filmValue(1)));

    grid.measureFilmValues(0, 0, &target, image, film);
    grid.mapSampleQuad(QTransform::fromTranslate(5000, 5000));
    grid.measureFilmValues(0, 0, &target, image, film);
    EXPECT_TRUE(std::isnan(patch.filmValue(2)));
    // No patch there, or an empty image: nothing breaks.
    grid.measureFilmValues(3, 3, &target, image, film);
    grid.measureFilmValues(0, 0, nullptr, image, film);
    grid.measureFilmValues(0, 0, &target, RawImage(), film);
}

// Corners that coincide or lie on one line span no area: every cell is unmeasured, nothing breaks.
TEST(PatchGrid, DegenerateCorners) {
    const auto image = uniformImage(120, 90, 3, 16, 700, 700);
    struct Case {
        const char* name;
        QPoint corners[4];
    };
    const std::vector<Case> cases = {
        {"all at one point", {{50, 50}, {50, 50}, {50, 50}, {50, 50}}},
        {"on one line", {{0, 40}, {100, 40}, {20, 40}, {110, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchGrid grid = placedGrid(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
        CellTarget target(6, 4);
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 6; ++col) {
                grid.computeSampleQuad(col, r, 0.5);
                grid.measurePatch(col, r, &target, image.get(), false);
                EXPECT_TRUE(std::isnan(target.patch(unsigned(col), unsigned(r))->value(0)));
                EXPECT_EQ(target.patch(unsigned(col), unsigned(r))->noise(), 0.0);
            }
        }
    }
}
