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
// Reflectances of the board and the surround, relative to the chart's white patch.
constexpr double kBoardLevel = 0.04;
constexpr double kSurroundLevel = 0.22;
constexpr int kWhitePatch = 18;

// The lattice corners as the photograph shows them: top-left, top-right, bottom-right,
// bottom-left of the upright chart.
QPolygonF latticeQuad(const ChartShotSettings& shot) {
    const double cell = std::min(shot.width, shot.height) * 0.13;
    const double halfWidth = cell * shot.columns / 2.0;
    const double halfHeight = cell * shot.rows / 2.0;
    const double shrink = 1.0 - shot.perspective;
    const QPointF upright[4] = {{-halfWidth * shrink, -halfHeight},
                                {halfWidth * shrink, -halfHeight},
                                {halfWidth, halfHeight},
                                {-halfWidth, halfHeight}};
    const QTransform turn = QTransform().rotate(shot.rotation);
    const QPointF centre(shot.width / 2.0, shot.height / 2.0);
    QPolygonF quad;
    for (const QPointF& point : upright)
        quad << turn.map(point) + centre;
    return quad;
}

// A value of standard Gaussian noise fixed by the pixel and channel.
double gaussianAt(int x, int y, int channel) {
    uint64_t h = (uint64_t(uint32_t(x)) << 32) ^ (uint64_t(uint32_t(y)) << 2) ^ uint64_t(channel);
    const auto next = [&h] {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        return (double(h >> 11) + 0.5) / double(uint64_t(1) << 53);
    };
    const double u = next();
    const double v = next();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

} // namespace

CfaDngSettings ChartShot::dngSettings(const ChartShotSettings& shot) {
    CfaDngSettings settings;
    settings.width = shot.width;
    settings.height = shot.height;
    if (shot.patchRgb.size() < size_t(shot.columns * shot.rows))
        return settings;
    QTransform toPhoto;
    const QPolygonF lattice(QRectF(0, 0, shot.columns, shot.rows));
    QTransform::quadToQuad(lattice.mid(0, 4), latticeQuad(shot), toPhoto);
    const QTransform toLattice = toPhoto.inverted();
    const std::vector<double>& white = shot.patchRgb[kWhitePatch];
    const int card = std::max(4, shot.width / 80);
    settings.scene = [&shot, toLattice, white, card](int x, int y, int channel) {
        double value = kSurroundLevel * white[size_t(channel)];
        if (x >= card && x < 2 * card && y >= card && y < 2 * card) {
            value = white[size_t(channel)];
        } else {
            const QPointF at = toLattice.map(QPointF(x + 0.5, y + 0.5));
            const double u = at.x(), v = at.y();
            if (u >= -kBoardMargin && u <= shot.columns + kBoardMargin && v >= -kBoardMargin &&
                v <= shot.rows + kBoardMargin) {
                value = kBoardLevel * white[size_t(channel)];
                const int column = int(std::floor(u)), row = int(std::floor(v));
                const double du = u - column, dv = v - row;
                if (column >= 0 && column < shot.columns && row >= 0 && row < shot.rows &&
                    du >= kGutter && du <= 1.0 - kGutter && dv >= kGutter && dv <= 1.0 - kGutter)
                    value = shot.patchRgb[size_t(row * shot.columns + column)][size_t(channel)];
            }
        }
        value *= shot.exposure;
        if (shot.noise > 0.0)
            value += shot.noise * gaussianAt(x, y, channel);
        return std::clamp(value, 0.0, 1.0);
    };
    return settings;
}

void ChartShot::latticeCorners(const ChartShotSettings& shot, QPointF corners[4]) {
    const QPolygonF quad = latticeQuad(shot);
    corners[0] = quad[0];
    corners[1] = quad[1];
    corners[2] = quad[3];
    corners[3] = quad[2];
}
