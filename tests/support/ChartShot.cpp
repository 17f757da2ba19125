/*
 * Draws a chart photograph as a function from pixel and channel to a value, computed on demand
 * without holding an image. One projective transform ties lattice cells to photograph pixels; each
 * pixel centre goes back through its inverse to find the cell it shows. Surround, side objects,
 * white card, board with patches and on-chart objects are laid over each other in that order, then
 * blur, exposure, noise and clamping follow. The reported corners come from the same quad as the
 * drawing, so the two agree.
 */
#include "ChartShot.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The board reaches this many cells beyond the lattice; patches cover the cell less a gutter.
constexpr double kBoardMargin = 0.35;
constexpr double kGutter = 0.1;
// Reflectance of the board, relative to the chart's white patch.
constexpr double kBoardLevel = 0.04;
// Row 3, column 0 of the six-column chart. The size checks on patchRgb protect this index as long
// as columns x rows is at least 19.
constexpr int kWhitePatch = 18;

// The lattice corners as the photograph shows them: top-left, top-right, bottom-right,
// bottom-left of the upright chart.
QPolygonF latticeQuad(const ChartShotSettings& shot) {
    // Cells are square: 0.45 x 1500 / 6 = 112.5 pixels, or 1000 x 0.13 = 130 by default.
    const double cell = shot.chartWidth > 0.0 ? shot.chartWidth * shot.width / shot.columns
                                              : std::min(shot.width, shot.height) * 0.13;
    const double halfWidth = cell * shot.columns / 2.0;
    const double halfHeight = cell * shot.rows / 2.0;
    const double shrink = 1.0 - shot.perspective;
    const QPointF upright[4] = {{-halfWidth * shrink, -halfHeight},
                                {halfWidth * shrink, -halfHeight},
                                {halfWidth, halfHeight},
                                {-halfWidth, halfHeight}};
    // Turned about the origin before the centre is added, so the chart spins in place and the
    // shortened edge stays the chart's own top.
    const QTransform turn = QTransform().rotate(shot.rotation + shot.tilt);
    const QPointF centre(shot.width * (0.5 + shot.offset.x()),
                         shot.height * (0.5 + shot.offset.y()));
    QPolygonF quad;
    for (const QPointF& point : upright)
        quad << turn.map(point) + centre;
    return quad;
}

// A value of standard Gaussian noise fixed by the pixel, the channel and the draw.
double gaussianAt(int x, int y, int channel, uint32_t draw) {
    // No generator state is kept: a pixel gets the same noise whatever the order or number of
    // calls. The shifts keep x, y and channel in separate bits for ordinary picture sizes.
    uint64_t h =
        ((uint64_t(uint32_t(x)) << 32) ^ (uint64_t(uint32_t(y)) << 2) ^ uint64_t(channel)) +
        uint64_t(draw) * 0x9e3779b97f4a7c15ULL;
    // Each call scrambles h further, so the two draws below differ.
    const auto next = [&h] {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        // The top 53 bits plus a half keep the result above 0, so the logarithm below stays
        // finite.
        return (double(h >> 11) + 0.5) / double(uint64_t(1) << 53);
    };
    const double u = next();
    const double v = next();
    // Box-Muller transform: two uniform values give one Gaussian value.
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

} // namespace

std::function<double(int, int, int)> ChartShot::scene(const ChartShotSettings& shot) {
    if (shot.patchRgb.size() < size_t(shot.columns * shot.rows))
        return [](int, int, int) { return 0.0; };
    QTransform toPhoto;
    const QPolygonF lattice(QRectF(0, 0, shot.columns, shot.rows));
    // A polygon made from a rectangle is closed with a fifth point, and quadToQuad needs exactly
    // four. Both quads run clockwise from the top left, so corner meets corner.
    QTransform::quadToQuad(lattice.mid(0, 4), latticeQuad(shot), toPhoto);
    const QTransform toLattice = toPhoto.inverted();
    const std::vector<double>& white = shot.patchRgb[kWhitePatch];
    // At a width of 1500 the card covers pixels 18 to 35 in both directions.
    const int card = std::max(4, shot.width / 80);
    // The last matching object wins, and the value stays as it was when none matches. Absolute
    // colours are divided by the exposure because it is multiplied in later: at 0.5, 1.0 becomes
    // 2.0 here and 1.0 in the end.
    const auto object = [&shot, white](int x, int y, int channel, bool onChart, double* value) {
        for (const ChartShotObject& o : shot.objects)
            if (o.onChart == onChart && o.rect.contains(x + 0.5, y + 0.5))
                *value = o.absolute ? o.rgb[channel] / std::max(shot.exposure, 1e-9)
                                    : o.rgb[channel] * white[size_t(channel)];
    };
    const auto sharp = [&shot, toLattice, white, card, object](int x, int y, int channel) {
        double value = shot.surround * white[size_t(channel)];
        object(x, y, channel, false, &value);
        if (x >= card && x < 2 * card && y >= card && y < 2 * card)
            value = white[size_t(channel)];
        const QPointF at = toLattice.map(QPointF(x + 0.5, y + 0.5));
        const double u = at.x(), v = at.y();
        if (shot.drawChart && u >= -kBoardMargin && u <= shot.columns + kBoardMargin &&
            v >= -kBoardMargin && v <= shot.rows + kBoardMargin) {
            // Board first; a patch replaces it only within 0.1 to 0.9 of its cell, so gutters and
            // margin stay dark.
            value = kBoardLevel * white[size_t(channel)];
            const int column = int(std::floor(u)), row = int(std::floor(v));
            const double du = u - column, dv = v - row;
            if (column >= 0 && column < shot.columns && row >= 0 && row < shot.rows &&
                du >= kGutter && du <= 1.0 - kGutter && dv >= kGutter && dv <= 1.0 - kGutter)
                value = shot.patchRgb[size_t(row * shot.columns + column)][size_t(channel)];
        }
        object(x, y, channel, true, &value);
        return value;
    };
    // The transform and white values are copied when the scene is made, but blur, exposure, noise
    // and objects are read through the reference at each call.
    return [&shot, sharp](int x, int y, int channel) {
        double value = 0.0;
        const int r = std::max(shot.blur, 0);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                value += sharp(x + dx, y + dy, channel);
        // Averages the samples, 9 of them for a radius of 1. Noise comes afterwards, so it is
        // neither blurred nor scaled by the exposure.
        value *= shot.exposure / double((2 * r + 1) * (2 * r + 1));
        if (shot.noise > 0.0)
            value += shot.noise * gaussianAt(x, y, channel, shot.noiseDraw);
        return std::clamp(value, 0.0, 1.0);
    };
}

CfaDngSettings ChartShot::dngSettings(const ChartShotSettings& shot) {
    CfaDngSettings settings;
    settings.width = shot.width;
    settings.height = shot.height;
    settings.exposureData = shot.exposureData;
    settings.orientation = shot.orientation;
    // Leaves the scene unset instead of passing on the all-black function.
    if (shot.patchRgb.size() < size_t(shot.columns * shot.rows))
        return settings;
    settings.scene = scene(shot);
    return settings;
}

std::vector<ChartShotObject> ChartShot::smallChart(const ChartShotSettings& shot,
                                                   const QRectF& rect) {
    std::vector<ChartShotObject> objects;
    if (shot.patchRgb.size() < size_t(shot.columns * shot.rows))
        return objects;
    const std::vector<double>& white = shot.patchRgb[kWhitePatch];
    ChartShotObject board;
    board.rect = rect;
    for (double& v : board.rgb)
        v = kBoardLevel;
    // The board goes first, since later objects paint over it.
    objects.push_back(board);
    // The rectangle holds 6 + 2 x 0.35 = 6.7 cells across and 4.7 down.
    const double cellWidth = rect.width() / (shot.columns + 2 * kBoardMargin);
    const double cellHeight = rect.height() / (shot.rows + 2 * kBoardMargin);
    for (int row = 0; row < shot.rows; ++row)
        for (int column = 0; column < shot.columns; ++column) {
            ChartShotObject patch;
            patch.rect = QRectF(rect.left() + (kBoardMargin + column + kGutter) * cellWidth,
                                rect.top() + (kBoardMargin + row + kGutter) * cellHeight,
                                (1 - 2 * kGutter) * cellWidth, (1 - 2 * kGutter) * cellHeight);
            // Divided by white because drawing multiplies by it again, which gives back the
            // patch's own colour.
            for (int c = 0; c < 3; ++c)
                patch.rgb[c] = shot.patchRgb[size_t(row * shot.columns + column)][size_t(c)] /
                               white[size_t(c)];
            objects.push_back(patch);
        }
    return objects;
}

void ChartShot::latticeCorners(const ChartShotSettings& shot, QPointF corners[4]) {
    const QPolygonF quad = latticeQuad(shot);
    corners[0] = quad[0];
    corners[1] = quad[1];
    // The quad runs round the outline, while callers get the bottom-left corner before the
    // bottom-right.
    corners[2] = quad[3];
    corners[3] = quad[2];
}
