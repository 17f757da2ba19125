#include "ChartDetector.h"
#include "RenderedChart.h"
#include "colorimetry/ColourMaths.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The image's corners in the order of the detector: top-left, top-right, bottom-left,
// bottom-right, by position.
void sortCorners(QPointF corners[4]) {
    std::sort(corners, corners + 4,
              [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    if (corners[0].x() > corners[1].x())
        std::swap(corners[0], corners[1]);
    if (corners[2].x() > corners[3].x())
        std::swap(corners[2], corners[3]);
}

struct Detection {
    int result = -1;
    double error = 0.0; // largest corner distance in pixels
};

Detection detect(QImage image, const QPointF expected[4], int columns, int rows) {
    image = image.convertToFormat(QImage::Format_RGB32);
    Detection detection;
    double x[4] = {}, y[4] = {};
    detection.result =
        detectChartCorners(image.bits(), image.width(), image.height(), x, y, 4, rows, columns);
    for (int k = 0; k < 4; ++k)
        detection.error =
            std::max(detection.error, std::hypot(x[k] * image.width() - expected[k].x(),
                                                 y[k] * image.height() - expected[k].y()));
    return detection;
}

// A layout of colourful patches with the two light blue markers of the 24 x 16 chart.
ChartLayout markerLayout() {
    ChartLayout layout = hueLayout(24, 16, 180, 270);
    layout.colours[size_t(12 * 24 + 13)] = QColor::fromHsl(210, 200, 170);
    layout.colours[size_t(12 * 24 + 19)] = QColor::fromHsl(240, 200, 170);
    return layout;
}

// The 24-patch chart as the detector sees a white-balanced photograph of it: the neutral row
// exactly grey, its white the lightest thing in the picture.
ChartLayout neutralGreys24() {
    ChartLayout layout = colorChecker24();
    const int greys[6] = {243, 200, 160, 122, 85, 52};
    for (int c = 0; c < 6; ++c)
        layout.colours[size_t(18 + c)] = QColor(greys[c], greys[c], greys[c]);
    return layout;
}

// A 21-patch wedge of which only the cells first..last (inclusive) are colourful; the others
// are dark greys the detector passes over like gutter.
ChartLayout partialWedge(int first, int last) {
    ChartLayout layout = hueLayout(21, 1);
    for (int c = 0; c < 21; ++c)
        if (c < first || c > last)
            layout.colours[size_t(c)] = QColor(60 + c, 60 + c, 60 + c);
    return layout;
}

// Behind the chart: a plain colour, stripes and blotches, or a checked cloth of squares about
// the patches' size in two colours.
enum class Cloth { Plain, Lines, Checks };

struct Case {
    const char* name;
    std::function<ChartLayout()> layout;
    QSize size;
    QPolygonF quad;
    int rotation; // the whole photograph turned clockwise by this many degrees
    double noise; // Gaussian deviation in 8-bit levels
    int blurRadius;
    bool downscale;   // drawn at twice the size and reduced smoothly
    Cloth cloth;      // what lies behind the chart
    double gutter;    // fraction of a cell on each side of a patch
    int columnsAsked; // 0: the layout's own columns and rows as they appear on the photo
    int rowsAsked;
};

} // namespace

// Every case prints its corner error; every chart is found within 1 % of the image's longer
// side.
TEST(ChartDetector, FindsRenderedCharts) {
    const QSize size(600, 420);
    const QPolygonF upright = rectangleQuad(100, 70, 420, 280);
    const QPolygonF perspective(
        {QPointF(110, 60), QPointF(520, 90), QPointF(500, 360), QPointF(95, 340)});
    QTransform tilt;
    tilt.translate(300, 210).rotate(3).translate(-300, -210);
    const QPolygonF tilted = tilt.map(upright);
    const ChartLayout colourful = hueLayout(6, 4);
    const auto sixByFour = [&colourful] { return colourful; };
    const auto wedge = [] { return hueLayout(21, 1); };
    const auto wedgeFrom12 = [] { return partialWedge(12, 19); };
    const auto field28 = [] { return hueLayout(28, 20); };
    const QPolygonF wedgeQuad = rectangleQuad(30, 180, 546, 26);
    const Cloth plain = Cloth::Plain, lines = Cloth::Lines, checks = Cloth::Checks;
    // The 24-patch chart's black melts into the board: its corner cell has no patch and the
    // lattice of the found patches places it. The checked cloth is a lattice of its own, of two
    // colours only.
    const std::vector<Case> cases = {
        {"24 upright", colorChecker24, size, upright, 0, 0, 0, false, plain, 0.1, 0, 0},
        {"24 turned 90", colorChecker24, size, upright, 90, 0, 0, false, plain, 0.1, 0, 0},
        {"24 turned 180", colorChecker24, size, upright, 180, 0, 0, false, plain, 0.1, 0, 0},
        {"24 turned 270", colorChecker24, size, upright, 270, 0, 0, false, plain, 0.1, 0, 0},
        {"24 neutral greys", neutralGreys24, size, upright, 0, 0, 0, false, plain, 0.1, 0, 0},
        {"24 neutral greys turned 90", neutralGreys24, size, upright, 90, 0, 0, false, plain, 0.1,
         0, 0},
        {"24 noise 4", colorChecker24, size, upright, 0, 4, 0, false, plain, 0.1, 0, 0},
        {"24 noise 10", colorChecker24, size, upright, 0, 10, 0, false, plain, 0.1, 0, 0},
        {"24 box blur 2", colorChecker24, size, upright, 0, 0, 2, false, plain, 0.1, 0, 0},
        {"24 perspective", colorChecker24, size, perspective, 0, 0, 0, false, plain, 0.1, 0, 0},
        {"24 perspective turned 180", colorChecker24, size, perspective, 180, 0, 0, false, plain,
         0.1, 0, 0},
        {"24 tilted 3", colorChecker24, size, tilted, 0, 0, 0, false, plain, 0.1, 0, 0},
        {"24 tilted 3 turned 90", colorChecker24, size, tilted, 90, 0, 0, false, plain, 0.1, 0, 0},
        {"24 downscaled", colorChecker24, size, upright, 0, 0, 0, true, plain, 0.1, 0, 0},
        {"24 textured", colorChecker24, size, upright, 0, 0, 0, false, lines, 0.1, 0, 0},
        {"24 on a checked cloth", colorChecker24, size, tilted, 0, 2, 0, false, checks, 0.1, 0, 0},
        {"6 x 4 colourful upright", sixByFour, size, upright, 0, 0, 0, false, plain, 0.1, 0, 0},
        {"6 x 4 colourful turned 90", sixByFour, size, upright, 90, 0, 0, false, plain, 0.1, 0, 0},
        {"6 x 4 colourful turned 180", sixByFour, size, upright, 180, 0, 0, false, plain, 0.1, 0, 0},
        {"6 x 4 colourful turned 270", sixByFour, size, upright, 270, 0, 0, false, plain, 0.1, 0, 0},
        {"6 x 4 colourful noise 4", sixByFour, size, upright, 0, 4, 0, false, plain, 0.1, 0, 0},
        {"6 x 4 colourful box blur 2", sixByFour, size, upright, 0, 0, 2, false, plain, 0.1, 0, 0},
        {"6 x 4 colourful perspective", sixByFour, size, perspective, 0, 0, 0, false, plain, 0.1, 0,
         0},
        {"6 x 4 colourful tilted 3", sixByFour, size, tilted, 0, 0, 0, false, plain, 0.1, 0, 0},
        {"6 x 4 colourful downscaled", sixByFour, size, upright, 0, 0, 0, true, plain, 0.1, 0, 0},
        {"6 x 4 colourful textured", sixByFour, size, upright, 0, 0, 0, false, lines, 0.1, 0, 0},
        {"140 upright", colorCheckerSg140, size, upright, 0, 0, 0, false, plain, 0.1, 0, 0},
        {"140 turned 90", colorCheckerSg140, size, upright, 90, 0, 0, false, plain, 0.1, 0, 0},
        {"140 noise 4", colorCheckerSg140, size, upright, 0, 4, 0, false, plain, 0.1, 0, 0},
        // All 21 found: nothing is left to widen to.
        {"21 x 1 wedge", wedge, size, wedgeQuad, 0, 0, 0, false, plain, 0.1, 0, 0},
        {"21 x 1, cells 12 to 19 found", wedgeFrom12, size, wedgeQuad, 0, 0, 0, false, plain, 0.1,
         0, 0},
        {"24 x 16 with markers", markerLayout, QSize(800, 560), rectangleQuad(40, 40, 720, 480), 0,
         0, 0, false, plain, 0.02, 0, 0},
        {"2 x 1 pair", [] { return hueLayout(2, 1); }, size, rectangleQuad(40, 60, 200, 100), 0,
         0, 0, false, plain, 0.1, 0, 0},
        {"28 x 40 as 28 x 20", field28, QSize(800, 600), rectangleQuad(40, 40, 700, 500), 0, 0, 0,
         false, plain, 0.1, 28, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChartLayout layout = c.layout();
        const QColor background(150, 150, 150);
        const int scale = c.downscale ? 2 : 1;
        QPolygonF quad = c.quad;
        for (QPointF& p : quad)
            p *= scale;
        ChartRendering rendering = renderChart(layout, c.size * scale, quad, background, c.gutter);
        if (c.cloth == Cloth::Lines)
            textureBackground(&rendering.image, background);
        else if (c.cloth == Cloth::Checks)
            checkBackground(&rendering.image, background, 56 * scale, QColor(200, 60, 50),
                            QColor(230, 225, 210));
        if (c.downscale)
            rendering.image =
                rendering.image.scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPointF expected[4];
        for (int k = 0; k < 4; ++k)
            expected[k] = rendering.grid[k] / scale;
        const QTransform turn =
            QImage::trueMatrix(QTransform().rotate(c.rotation), c.size.width(), c.size.height());
        rendering.image = rendering.image.transformed(turn);
        for (QPointF& p : expected)
            p = turn.map(p);
        sortCorners(expected);
        if (c.noise > 0)
            addNoise(&rendering.image, c.noise);
        if (c.blurRadius > 0)
            boxBlur(&rendering.image, c.blurRadius);

        const bool across = c.rotation % 180 == 0;
        const int columns =
            c.columnsAsked ? c.columnsAsked : (across ? layout.columns : layout.rows);
        const int rows = c.rowsAsked ? c.rowsAsked : (across ? layout.rows : layout.columns);
        const Detection found = detect(rendering.image, expected, columns, rows);
        const double bound = 0.01 * std::max(rendering.image.width(), rendering.image.height());
        std::printf("[ corners  ] %-32s result %2d, corner error %7.2f px (bound %.1f)\n", c.name,
                    found.result, found.error, bound);
        EXPECT_EQ(found.result, 0);
        EXPECT_LE(found.error, bound);
    }
}

namespace {

// A 21-step grey wedge from light to dark whose `faded` darkest steps melt into the board, seen
// with its dark end on the right or, mirrored, on the left.
ChartLayout fadingWedge(int faded, bool darkEndLeft) {
    ChartLayout layout{21, 1, {}};
    for (int step = 0; step < 21; ++step) {
        const int level = 245 - 10 * step;
        layout.colours.push_back(step >= 21 - faded ? QColor(35, 35, 38)
                                                    : QColor(level, level, level));
    }
    if (darkEndLeft)
        std::reverse(layout.colours.begin(), layout.colours.end());
    return layout;
}

} // namespace

// A one-row chart of which one to five end patches fade into the board is found with its whole
// extent: the patches found are widened, past the end that fades, to all 21 of the wedge.
TEST(ChartDetector, OneRowChartWithFadedEnds) {
    const QSize size(600, 420);
    const QPolygonF wedgeQuad = rectangleQuad(30, 180, 546, 26);
    for (const bool darkEndLeft : {false, true}) {
        for (int faded = 1; faded <= 5; ++faded) {
            SCOPED_TRACE(std::to_string(faded) +
                         (darkEndLeft ? " faded on the left" : " faded on the right"));
            const ChartRendering rendering =
                renderChart(fadingWedge(faded, darkEndLeft), size, wedgeQuad);
            const Detection found = detect(rendering.image, rendering.grid, 21, 1);
            const double bound = 0.01 * size.width();
            std::printf("[ corners  ] 21 x 1, %d faded %-6s result %2d, corner error %7.2f px "
                        "(bound %.1f)\n",
                        faded, darkEndLeft ? "left" : "right", found.result, found.error, bound);
            EXPECT_EQ(found.result, 0);
            EXPECT_LE(found.error, bound);
        }
    }
}

namespace {

QImage blackImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

// Odd pictures end in a result, never in a crash or an endless search.
TEST(ChartDetector, OddPictures) {
    struct BadCase {
        const char* name;
        std::function<QImage()> image;
        int columns, rows;
        int expected;
    };
    const std::vector<BadCase> cases = {
        {"all black", [] { return blackImage(200, 150); }, 6, 4, -1},
        {"one patch on black",
         [] {
             QImage image = blackImage(200, 150);
             QPainter painter(&image);
             painter.fillRect(60, 40, 50, 50, QColor(200, 40, 40));
             painter.fillRect(2, 2, 3, 3, Qt::white);
             return image;
         },
         6, 4, -1},
        {"one colour",
         [] {
             QImage image(200, 150, QImage::Format_RGB32);
             image.fill(QColor(30, 160, 90));
             return image;
         },
         6, 4, -1},
        {"1 x 1",
         [] {
             QImage image(1, 1, QImage::Format_RGB32);
             image.fill(QColor(200, 40, 40));
             return image;
         },
         6, 4, -1},
        {"one row of colours",
         [] {
             QImage image =
                 renderChart(hueLayout(6, 4), QSize(300, 200), rectangleQuad(20, 20, 260, 160))
                     .image;
             return image.copy(0, 100, 300, 1);
         },
         6, 4, -1},
        {"one column of colours",
         [] {
             QImage image =
                 renderChart(hueLayout(6, 4), QSize(300, 200), rectangleQuad(20, 20, 260, 160))
                     .image;
             return image.copy(150, 0, 1, 200);
         },
         6, 4, -1},
        // No light or colourful area: dark greys on black are no chart, however far the levels
        // stretch them.
        {"dark greys on black",
         [] {
             QImage image = blackImage(300, 200);
             QPainter painter(&image);
             for (int row = 0; row < 4; ++row)
                 for (int column = 0; column < 6; ++column) {
                     const int level = 20 + 2 * (row * 6 + column);
                     painter.fillRect(30 + 40 * column, 30 + 40 * row, 32, 32,
                                      QColor(level, level, level));
                 }
             return image;
         },
         6, 4, -1},
        // A run that starts at the left edge never seeds a patch: one patch is left.
        {"second patch at the left edge",
         [] {
             QImage image = blackImage(200, 150);
             QPainter painter(&image);
             painter.fillRect(0, 40, 50, 50, QColor(40, 60, 200));
             painter.fillRect(90, 40, 50, 50, QColor(200, 40, 40));
             painter.fillRect(190, 2, 3, 3, Qt::white);
             return image;
         },
         6, 4, -1},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = c.image();
        double x[4] = {7, 7, 7, 7}, y[4] = {7, 7, 7, 7};
        EXPECT_EQ(detectChartCorners(image.bits(), image.width(), image.height(), x, y, 4, c.rows,
                                     c.columns),
                  c.expected);
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(std::isfinite(x[k]) && std::isfinite(y[k]));
            if (c.expected != 0) {
                EXPECT_EQ(x[k], 7.0);
                EXPECT_EQ(y[k], 7.0);
            }
        }
    }
    double x[4], y[4];
    QImage image = blackImage(4, 4);
    EXPECT_EQ(detectChartCorners(nullptr, 4, 4, x, y, 4, 4, 6), -1);
    EXPECT_EQ(detectChartCorners(image.bits(), 0, 4, x, y, 4, 4, 6), -1);
    EXPECT_EQ(detectChartCorners(image.bits(), 4, 4, x, y, 4, 0, 6), -1);
}

namespace {

// The pixels of an RGB32 image as the detector leaves them, without the alpha byte.
QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xffffff;
}

} // namespace

// The view is balanced from its bright, near-neutral part and stretched between the 0.5 % and
// 99.5 % points of its lightness: neither one specular pixel nor a clipped window decides, and
// a dark, warm view comes out grey and bright. The alpha byte is cleared.
TEST(ChartDetector, NormalisesLevelsAndBalance) {
    // A dim warm scene: a grey wall, a lighter grey card, a few saturated squares, one pure
    // white specular pixel and a clipped window.
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(QColor(40, 26, 12));
    {
        QPainter painter(&image);
        painter.fillRect(20, 20, 60, 60, QColor(80, 52, 24));
        painter.fillRect(100, 20, 20, 20, QColor(10, 50, 5));
        painter.fillRect(130, 20, 20, 20, QColor(60, 5, 5));
        painter.fillRect(170, 0, 30, 20, Qt::white);
    }
    image.setPixel(50, 120, qRgb(255, 255, 255));
    ChartDetector detector(image.width(), image.height(), image.bits());
    const QRgb wall = at(image, 10, 100), card = at(image, 50, 50);
    EXPECT_EQ(reinterpret_cast<const QRgb*>(image.constScanLine(100))[10] >> 24, 0u);
    // The grey wall and card come out neutral within two levels, the card near white (both
    // hold 1 % of rounding in their colours).
    for (const QRgb grey : {wall, card}) {
        EXPECT_NEAR(qRed(grey), qGreen(grey), 2);
        EXPECT_NEAR(qBlue(grey), qGreen(grey), 2);
    }
    EXPECT_GE(qGreen(card), 250);
    EXPECT_LT(qGreen(wall), qGreen(card));
    // Camera-space factors of the cast: blue lifted, red lowered.
    EXPECT_GT(detector.balance()[2], 1.5);
    EXPECT_LT(detector.balance()[0], 1.0);
    EXPECT_EQ(detector.balance()[1], 1.0);

    // A single colour throughout has no levels: nothing is found, nothing is changed.
    QImage flat(40, 30, QImage::Format_RGB32);
    flat.fill(QColor(30, 160, 90));
    double x[4] = {7, 7, 7, 7}, y[4] = {7, 7, 7, 7};
    EXPECT_EQ(detectChartCorners(flat.bits(), flat.width(), flat.height(), x, y, 4, 4, 6), -1);
    EXPECT_EQ(at(flat, 3, 3), QColor(30, 160, 90).rgb() & 0xffffff);
}

// The same chart found in views from 300 to 2000 pixels wide and in their half turns: the
// corners agree, as fractions of the view, within two view pixels; a half turn gives the
// half-turned corners in reversed order, so that corners found at 0 and 90 degrees serve 180
// and 270. A view that shows the chart on its side does not hold the asked layout.
TEST(ChartDetector, CornersFollowViewSizeAndTurns) {
    const ChartLayout chart = colorChecker24();
    const QPolygonF quad({QPointF(0.22, 0.2), QPointF(0.72, 0.24), QPointF(0.7, 0.62),
                          QPointF(0.2, 0.6)});
    const auto detectIn = [](const QImage& view, int rows, int columns, double x[4],
                             double y[4]) {
        QImage pixels = view.convertToFormat(QImage::Format_RGB32);
        return detectChartCorners(pixels.bits(), pixels.width(), pixels.height(), x, y, 4, rows,
                                  columns);
    };
    double reference[2][4] = {};
    bool haveReference = false;
    for (const int width : {300, 800, 2000}) {
        SCOPED_TRACE(width);
        const QSize size(width, width * 2 / 3);
        QPolygonF scaled;
        for (const QPointF& p : quad)
            scaled << QPointF(p.x() * size.width(), p.y() * size.height());
        ChartRendering rendering = renderChart(chart, size, scaled, QColor(120, 110, 100));
        addNoise(&rendering.image, 3.0);
        double x[4], y[4];
        ASSERT_EQ(detectIn(rendering.image, 4, 6, x, y), 0);
        const double pixel = 1.0 / width;
        if (!haveReference) {
            std::copy(x, x + 4, reference[0]);
            std::copy(y, y + 4, reference[1]);
            haveReference = true;
        }
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(x[k], reference[0][k], 2.0 * std::max(pixel, 1.0 / 300));
            EXPECT_NEAR(y[k], reference[1][k], 2.0 * std::max(pixel, 1.0 / 300) * 1.5);
            EXPECT_NEAR(x[k] * size.width(), rendering.grid[k].x(), 2.0);
            EXPECT_NEAR(y[k] * size.height(), rendering.grid[k].y(), 2.0);
        }
        double hx[4], hy[4];
        ASSERT_EQ(detectIn(rendering.image.transformed(QTransform().rotate(180)), 4, 6, hx, hy),
                  0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR((1.0 - hx[3 - k]) * size.width(), x[k] * size.width(), 2.0);
            EXPECT_NEAR((1.0 - hy[3 - k]) * size.height(), y[k] * size.height(), 2.0);
        }
        // On its side: four columns and six rows, and the half turn of that again (the largest
        // view adds nothing here but time under the sanitizers).
        if (width == 2000)
            continue;
        const QImage side = rendering.image.transformed(QTransform().rotate(90));
        double sx[4], sy[4], tx[4], ty[4];
        EXPECT_EQ(detectIn(side, 4, 6, sx, sy), -1);
        ASSERT_EQ(detectIn(side, 6, 4, sx, sy), 0);
        ASSERT_EQ(detectIn(side.transformed(QTransform().rotate(180)), 6, 4, tx, ty), 0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR((1.0 - tx[3 - k]) * side.width(), sx[k] * side.width(), 2.0);
            EXPECT_NEAR((1.0 - ty[3 - k]) * side.height(), sy[k] * side.height(), 2.0);
        }
    }
}
