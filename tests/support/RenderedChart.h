#pragma once

#include "PublishedCsv.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

// Chart photographs drawn for the tests: patches in published colours on a dark board, placed
// anywhere on the image through a quadrilateral, with the disturbances of real photographs.
struct ChartLayout {
    int columns = 0;
    int rows = 0;
    std::vector<QColor> colours; // row-major, as the chart is seen upright
};

// Published L*a*b* (D50) to 8-bit sRGB through Little CMS, relative colorimetric.
inline std::vector<QColor> labToSrgb(const std::vector<cmsCIELab>& lab) {
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(labProfile, TYPE_Lab_DBL, srgb, TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<QColor> colours;
    for (const cmsCIELab& colour : lab) {
        unsigned char rgb[3];
        cmsDoTransform(transform, &colour, rgb, 1);
        colours.emplace_back(rgb[0], rgb[1], rgb[2]);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(labProfile);
    return colours;
}

// The 24-patch chart: 6 columns, 4 rows, published colours from the shared test data.
inline ChartLayout colorChecker24() {
    const PublishedCsv table =
        PublishedCsv::read("charts/colorchecker24_reference_lab_d50_after_nov2014.csv");
    std::vector<cmsCIELab> lab;
    for (size_t i = 0; i < table.rows.size(); ++i)
        lab.push_back({table.number(i, "L"), table.number(i, "a"), table.number(i, "b")});
    return {6, 4, labToSrgb(lab)};
}

// The 140-patch chart, 14 columns by 10 rows; the published table lists it column by column.
inline ChartLayout colorCheckerSg140() {
    const PublishedCsv table =
        PublishedCsv::read("charts/colorcheckersg140_reference_lab_d50_after_nov2014.csv");
    std::vector<cmsCIELab> lab(140);
    for (size_t i = 0; i < table.rows.size() && i < 140; ++i) {
        const int column = int(table.number(i, "col")) - 1;
        const int row = int(table.number(i, "row")) - 1;
        lab[size_t(row * 14 + column)] = {table.number(i, "L"), table.number(i, "a"),
                                          table.number(i, "b")};
    }
    return {14, 10, labToSrgb(lab)};
}

// A layout of colourful patches whose hues go round the circle, for layouts without published
// values. Hues within `avoidFrom`..`avoidTo` degrees are left out.
inline ChartLayout hueLayout(int columns, int rows, int avoidFrom = -1, int avoidTo = -1) {
    ChartLayout layout{columns, rows, {}};
    const int count = columns * rows;
    for (int i = 0; i < count; ++i) {
        int hue = (i * 137) % 360;
        if (hue >= avoidFrom && hue <= avoidTo)
            hue = (hue + (avoidTo - avoidFrom) + 1) % 360;
        const int lightness = 100 + (i * 53) % 70;
        layout.colours.push_back(QColor::fromHsl(hue, 200, lightness));
    }
    return layout;
}

struct ChartRendering {
    QImage image;    // RGB32
    QPointF grid[4]; // outer corners of the patch lattice: top-left, top-right, bottom-left,
                     // bottom-right
};

// Draws `layout` so that its patch lattice fills `quad` (top-left, top-right, bottom-right,
// bottom-left in image pixels) on a background. Patches cover (1 - 2 gutter) of their cells;
// the board reaches a third of a cell beyond the lattice. A small white square near the image's
// top-left corner gives the white balance a neutral reference, as a card in a photograph does.
inline ChartRendering renderChart(const ChartLayout& layout, QSize size, const QPolygonF& quad,
                                  QColor background = QColor(150, 150, 150), double gutter = 0.1) {
    ChartRendering result;
    result.image = QImage(size, QImage::Format_RGB32);
    result.image.fill(background);
    QTransform toImage;
    const QPolygonF lattice(QRectF(0, 0, layout.columns, layout.rows));
    QTransform::quadToQuad(lattice.mid(0, 4), quad, toImage);
    {
        QPainter painter(&result.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setTransform(toImage);
        painter.setBrush(QColor(35, 35, 38));
        painter.drawRect(QRectF(-0.35, -0.35, layout.columns + 0.7, layout.rows + 0.7));
        for (int r = 0; r < layout.rows; ++r) {
            for (int c = 0; c < layout.columns; ++c) {
                painter.setBrush(layout.colours[size_t(r * layout.columns + c)]);
                painter.drawRect(QRectF(c + gutter, r + gutter, 1 - 2 * gutter, 1 - 2 * gutter));
            }
        }
        painter.resetTransform();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRect(4, 4, 12, 12), Qt::white);
    }
    result.grid[0] = toImage.map(QPointF(0, 0));
    result.grid[1] = toImage.map(QPointF(layout.columns, 0));
    result.grid[2] = toImage.map(QPointF(0, layout.rows));
    result.grid[3] = toImage.map(QPointF(layout.columns, layout.rows));
    return result;
}

// An axis-aligned quadrilateral for renderChart.
inline QPolygonF rectangleQuad(double left, double top, double width, double height) {
    return QPolygonF({QPointF(left, top), QPointF(left + width, top),
                      QPointF(left + width, top + height), QPointF(left, top + height)});
}

// Gaussian noise of the given deviation (8-bit levels) on every channel, from a fixed seed.
inline void addNoise(QImage* image, double deviation, unsigned seed = 12) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, deviation);
    for (int y = 0; y < image->height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            const auto channel = [&](int v) {
                return std::clamp(int(std::lround(v + noise(generator))), 0, 255);
            };
            line[x] =
                qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
}

// Mean over a (2 radius + 1) square, edges clamped.
inline void boxBlur(QImage* image, int radius) {
    const QImage source = image->copy();
    const int w = image->width(), h = image->height();
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < w; ++x) {
            int sum[3] = {0, 0, 0}, n = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                const QRgb* src = reinterpret_cast<const QRgb*>(
                    source.constScanLine(std::clamp(y + dy, 0, h - 1)));
                for (int dx = -radius; dx <= radius; ++dx) {
                    const QRgb p = src[std::clamp(x + dx, 0, w - 1)];
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    ++n;
                }
            }
            line[x] = qRgb(sum[0] / n, sum[1] / n, sum[2] / n);
        }
    }
}

// The pixels of the plain background colour replaced by those of `texture`.
inline void replaceBackground(QImage* image, QColor background, const QImage& texture) {
    const QRgb plain = background.rgb();
    for (int y = 0; y < image->height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image->scanLine(y));
        const QRgb* fill = reinterpret_cast<const QRgb*>(texture.constScanLine(y));
        for (int x = 0; x < image->width(); ++x)
            if ((line[x] & 0xffffff) == (plain & 0xffffff))
                line[x] = fill[x];
    }
}

// Replaces the background colour with random stripes and blotches of muted colours.
inline void textureBackground(QImage* image, QColor background, unsigned seed = 5) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> level(60, 200);
    QImage texture(image->size(), QImage::Format_RGB32);
    {
        QPainter painter(&texture);
        painter.fillRect(texture.rect(), background);
        for (int i = 0; i < 60; ++i) {
            const int v = level(generator);
            painter.setPen(QPen(QColor(v, v - 20 + level(generator) % 40, v), 3 + i % 7));
            painter.drawLine(
                level(generator) * image->width() / 200, level(generator) * image->height() / 200,
                level(generator) * image->width() / 200, level(generator) * image->height() / 200);
        }
    }
    replaceBackground(image, background, texture);
}

// A checked cloth behind the chart: squares of `side` pixels in two colours.
inline void checkBackground(QImage* image, QColor background, int side, QColor first,
                            QColor second) {
    QImage texture(image->size(), QImage::Format_RGB32);
    for (int y = 0; y < texture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(texture.scanLine(y));
        for (int x = 0; x < texture.width(); ++x)
            line[x] = ((x / side + y / side) % 2 ? first : second).rgb();
    }
    replaceBackground(image, background, texture);
}
