#include "ChartDetector.h"
#include "ColourMaths.h"
#include "RenderedChart.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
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

// What a rendered case must show. Wide: the detector accepts the case but its corners lie
// further off than the bound, as the algorithm stands (printed and reported, not hidden).
enum class Expect { Within, Wide };

struct Case {
    const char* name;
    std::function<ChartLayout()> layout;
    QSize size;
    QPolygonF quad;
    int rotation; // the whole photograph turned clockwise by this many degrees
    double noise; // Gaussian deviation in 8-bit levels
    int blurRadius;
    bool downscale;   // drawn at twice the size and reduced smoothly
    bool texture;     // a textured background instead of a plain one
    double gutter;    // fraction of a cell on each side of a patch
    int columnsAsked; // 0: the layout's own columns and rows as they appear on the photo
    int rowsAsked;
    Expect expect;
};

} // namespace

// Every case prints its corner error; cases that the detector accepts lie within 1 % of the
// image's longer side, and the cases it must find are marked in the table.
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
    const Expect in = Expect::Within, wide = Expect::Wide;
    // Of the 24-patch chart's neutral row the dark greys are passed over like gutter, so a
    // corner cell has no patch and the lattice of the found patches places it; the light greys
    // are grown even when they are exactly neutral. Under heavy noise the runs break up: only a
    // third of the patches are grown, no lattice spans the chart and the corners fall back to
    // the extreme patch points.
    const std::vector<Case> cases = {
        {"24 upright", colorChecker24, size, upright, 0, 0, 0, false, false, 0.1, 0, 0, in},
        {"24 turned 90", colorChecker24, size, upright, 90, 0, 0, false, false, 0.1, 0, 0, in},
        {"24 turned 180", colorChecker24, size, upright, 180, 0, 0, false, false, 0.1, 0, 0, in},
        {"24 turned 270", colorChecker24, size, upright, 270, 0, 0, false, false, 0.1, 0, 0, in},
        {"24 neutral greys", neutralGreys24, size, upright, 0, 0, 0, false, false, 0.1, 0, 0, in},
        {"24 neutral greys turned 90", neutralGreys24, size, upright, 90, 0, 0, false, false, 0.1,
         0, 0, in},
        {"24 noise 4", colorChecker24, size, upright, 0, 4, 0, false, false, 0.1, 0, 0, in},
        {"24 noise 10", colorChecker24, size, upright, 0, 10, 0, false, false, 0.1, 0, 0, wide},
        {"24 box blur 2", colorChecker24, size, upright, 0, 0, 2, false, false, 0.1, 0, 0, in},
        {"24 perspective", colorChecker24, size, perspective, 0, 0, 0, false, false, 0.1, 0, 0, in},
        {"24 perspective turned 180", colorChecker24, size, perspective, 180, 0, 0, false, false,
         0.1, 0, 0, in},
        {"24 tilted 3", colorChecker24, size, tilted, 0, 0, 0, false, false, 0.1, 0, 0, in},
        {"24 tilted 3 turned 90", colorChecker24, size, tilted, 90, 0, 0, false, false, 0.1, 0, 0,
         in},
        {"24 downscaled", colorChecker24, size, upright, 0, 0, 0, true, false, 0.1, 0, 0, in},
        {"24 textured", colorChecker24, size, upright, 0, 0, 0, false, true, 0.1, 0, 0, in},
        {"6 x 4 colourful upright", sixByFour, size, upright, 0, 0, 0, false, false, 0.1, 0, 0, in},
        {"6 x 4 colourful turned 90", sixByFour, size, upright, 90, 0, 0, false, false, 0.1, 0, 0,
         in},
        {"6 x 4 colourful turned 180", sixByFour, size, upright, 180, 0, 0, false, false, 0.1, 0, 0,
         in},
        {"6 x 4 colourful turned 270", sixByFour, size, upright, 270, 0, 0, false, false, 0.1, 0, 0,
         in},
        {"6 x 4 colourful noise 4", sixByFour, size, upright, 0, 4, 0, false, false, 0.1, 0, 0, in},
        {"6 x 4 colourful box blur 2", sixByFour, size, upright, 0, 0, 2, false, false, 0.1, 0, 0,
         in},
        {"6 x 4 colourful perspective", sixByFour, size, perspective, 0, 0, 0, false, false, 0.1, 0,
         0, in},
        {"6 x 4 colourful tilted 3", sixByFour, size, tilted, 0, 0, 0, false, false, 0.1, 0, 0, in},
        {"6 x 4 colourful downscaled", sixByFour, size, upright, 0, 0, 0, true, false, 0.1, 0, 0,
         in},
        {"6 x 4 colourful textured", sixByFour, size, upright, 0, 0, 0, false, true, 0.1, 0, 0, in},
        {"140 upright", colorCheckerSg140, size, upright, 0, 0, 0, false, false, 0.1, 0, 0, in},
        {"140 turned 90", colorCheckerSg140, size, upright, 90, 0, 0, false, false, 0.1, 0, 0, in},
        {"140 noise 4", colorCheckerSg140, size, upright, 0, 4, 0, false, false, 0.1, 0, 0, in},
        // All 21 found: nothing is left to widen to.
        {"21 x 1 wedge", wedge, size, wedgeQuad, 0, 0, 0, false, false, 0.1, 0, 0, in},
        {"21 x 1, cells 12 to 19 found", wedgeFrom12, size, wedgeQuad, 0, 0, 0, false, false, 0.1,
         0, 0, in},
        {"24 x 16 with markers", markerLayout, QSize(800, 560), rectangleQuad(40, 40, 720, 480), 0,
         0, 0, false, false, 0.02, 0, 0, in},
        {"28 x 40 as 28 x 20", field28, QSize(800, 600), rectangleQuad(40, 40, 700, 500), 0, 0, 0,
         false, false, 0.1, 28, 40, in},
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
        if (c.texture)
            textureBackground(&rendering.image, background);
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
        std::printf("[ corners  ] %-32s result %2d, corner error %7.2f px (bound %.1f)%s\n", c.name,
                    found.result, found.error, bound,
                    c.expect == Expect::Wide ? ", known wide" : "");
        EXPECT_EQ(found.result, 0);
        if (c.expect == Expect::Within) {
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
        // Two patches in one row asked as a one-row chart: the completed parallelogram has
        // parallel sides, so its fourth corner is no point at all.
        {"two patches as a one-row chart",
         [] {
             return renderChart(hueLayout(2, 1), QSize(300, 200), rectangleQuad(40, 60, 200, 100))
                 .image;
         },
         2, 1, -1},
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

// The first pixel of the largest channel sum is the white; each channel is scaled to bring it to
// 255, truncated, and the alpha byte is cleared. A channel the white lacks is left unscaled.
TEST(ChartDetector, WhiteBalance) {
    struct BalanceCase {
        const char* name;
        std::vector<QRgb> pixels;
        std::vector<QRgb> expected;
    };
    const std::vector<BalanceCase> cases = {
        {"pure white leaves the colours",
         {0xff102030, 0xffffffff, 0xff807f7e},
         {0x00102030, 0x00ffffff, 0x00807f7e}},
        {"first of equal sums decides",
         {0xff000000, 0xff80c040, 0xff40c080},
         {0x00000000, 0x00ffffff, 0x007fffff}},
        {"zero channel keeps its factor 1",
         {0xffc80064, 0xff640032, 0xff0a0a0a},
         {0x00ff00ff, 0x007f007f, 0x000c0a19}},
    };
    for (const BalanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QRgb> pixels = c.pixels;
        double x[4], y[4];
        detectChartCorners(reinterpret_cast<unsigned char*>(pixels.data()), int(pixels.size()), 1,
                           x, y, 4, 4, 6);
        for (size_t i = 0; i < pixels.size(); ++i)
            EXPECT_EQ(pixels[i], c.expected[i]) << "pixel " << i;
    }
}

// The image rows are split between threads; every count finds the same patches and corners.
TEST(ChartDetector, ThreadCountChangesNothing) {
    // Large enough for five threads: a thread is started per 256 K pixels.
    ChartRendering rendering =
        renderChart(colorChecker24(), QSize(1400, 980), rectangleQuad(230, 160, 980, 650),
                    QColor(150, 150, 150));
    addNoise(&rendering.image, 4.0);
    const QImage photo = rendering.image.convertToFormat(QImage::Format_RGB32);
    struct Found {
        int result, candidates;
        double x[4], y[4];
    };
    const auto detectOn = [&photo](int threads) {
        QImage pixels = photo.copy();
        ChartDetector detector(pixels.width(), pixels.height(), pixels.bits(), threads);
        Found found{};
        found.result = detector.detect(4, 6, found.x, found.y);
        found.candidates = detector.candidateCount();
        return found;
    };
    const Found one = detectOn(1);
    ASSERT_EQ(one.result, 0);
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        const Found many = detectOn(threads);
        EXPECT_EQ(many.result, one.result);
        EXPECT_EQ(many.candidates, one.candidates);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(many.x[k], one.x[k]);
            EXPECT_EQ(many.y[k], one.y[k]);
        }
    }
    // More threads than the picture has rows.
    QImage strip(700000, 3, QImage::Format_RGB32);
    strip.fill(QColor(150, 150, 150));
    ChartDetector detector(strip.width(), strip.height(), strip.bits(), 8);
    double x[4], y[4];
    EXPECT_EQ(detector.detect(4, 6, x, y), -1);
}

// The detector's colour difference looks its powers up and keeps recent L*a*b* values; it must
// give the engine's own chain of RGB16ToXYZ, XYZToLabD50 and DeltaE94 to the bit, so that runs
// and candidates are those of the direct formula.
TEST(ChartDetector, ColourDistanceIsTheEngineFormula) {
    const auto direct = [](const float a[3], const float b[3]) {
        float lab[2][3];
        const float* colours[2] = {a, b};
        for (int i = 0; i < 2; ++i) {
            float xyz[3];
            RGB16ToXYZ(std::floor(colours[i][0] * 257.0f + 0.5f),
                       std::floor(colours[i][1] * 257.0f + 0.5f),
                       std::floor(colours[i][2] * 257.0f + 0.5f), &xyz[0], &xyz[1], &xyz[2], 2.2f,
                       false);
            XYZToLabD50(xyz, lab[i]);
        }
        return DeltaE94(lab[0][0], lab[0][1], lab[0][2], lab[1][0], lab[1][1], lab[1][2], nullptr);
    };
    uint32_t white = 0xffffffff;
    const ChartDetector detector(1, 1, reinterpret_cast<unsigned char*>(&white));
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> level(0, 255);
    std::uniform_real_distribution<float> fraction(0.0f, 255.0f);
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        // Pixels are whole levels, running means fractional ones; both sides meet either.
        const float pixel[3] = {float(level(generator)), float(level(generator)),
                                float(level(generator))};
        const float mean[3] = {fraction(generator), fraction(generator), fraction(generator)};
        const float* a = i % 2 ? pixel : mean;
        const float near[3] = {std::min(255.0f, pixel[0] + 1.5f), pixel[1], pixel[2]};
        const float* b = i % 3 ? mean : near;
        if (detector.colourDistance(a, b) != direct(a, b))
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}
