#include "ChartDetector.h"

#include "ImageLog.h"
#include "base/VectorState.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <utility>

namespace {

// Levels: the lightness points taken as black and white, and the share of the brightest pixels
// in which the white balance looks for neutral surfaces.
constexpr double kBlackPoint = 0.005;
constexpr double kWhitePoint = 0.995;
constexpr double kBrightShare = 0.2;
// Views longer than this are binned to about it before the search.
constexpr int kWorkSize = 1000;
// Log-ratio distance from the bright pixels' median chromaticity still taken as neutral.
constexpr double kNeutralSpread = 0.25;
// A colour step counts as an edge above this many times the view's typical gradient, and
// never below this share of the range (a clean synthetic view has no noise to measure).
constexpr float kNoiseFactor = 3.5f;
constexpr float kLeastStep = 0.01f;
// Patch shape: pixel count, elongation (square root of the spread's eigenvalue ratio) and
// fullness (area over that of the rectangle of the same spread).
constexpr double kLeastArea = 12.0;
constexpr double kMostElongation = 2.2;
constexpr double kLeastFullness = 0.8;
constexpr double kMostFullness = 1.2;
// Lattice growth: a patch is looked for within this share of a step from where the lattice
// puts it, among areas of at most this size ratio to the seed's, one cell may be skipped.
constexpr double kPlaceTolerance = 0.2;
constexpr double kAreaRatio = 2.0;
// A fit holds at least this share of the chart's cells with this many distinct colours, and its
// centres lie within this share of a cell of the fitted lattice, found again up to this many
// times without the areas off it.
constexpr double kLeastCoverage = 0.5;
constexpr int kLeastColours = 3;
constexpr float kDistinctColour = 0.06f;
constexpr double kMostResidual = 0.25;
constexpr int kRefits = 4;
// A chart shows at least one patch this light or this colourful (HSL lightness and saturation
// of its balanced levels, before the stretch).
constexpr double kLeastChartLightness = 0.5;
constexpr double kLeastChartSaturation = 0.2;

double squaredLength(const QPointF& p) {
    return p.x() * p.x() + p.y() * p.y();
}

double percentile(const std::vector<uint32_t>& histogram, uint64_t total, double share) {
    const uint64_t wanted = uint64_t(std::ceil(share * double(total)));
    uint64_t seen = 0;
    for (size_t bin = 0; bin < histogram.size(); ++bin) {
        seen += histogram[bin];
        if (seen >= std::max<uint64_t>(wanted, 1))
            return double(bin);
    }
    return double(histogram.size() - 1);
}

// Least-squares projective map taking the points `from` to `to`, with both sets moved to their
// mean and scaled to unit spread so that the normal equations stay well conditioned. False
// for fewer than four points or points on one line.
class Homography {
public:
    bool fit(const std::vector<QPointF>& from, const std::vector<QPointF>& to) {
        if (from.size() < 4 || from.size() != to.size())
            return false;
        normalisation(from, &fromMean_, &fromScale_);
        normalisation(to, &toMean_, &toScale_);
        double normal[8][9] = {};
        for (size_t i = 0; i < from.size(); ++i) {
            const double u = (from[i].x() - fromMean_.x()) * fromScale_;
            const double v = (from[i].y() - fromMean_.y()) * fromScale_;
            const double x = (to[i].x() - toMean_.x()) * toScale_;
            const double y = (to[i].y() - toMean_.y()) * toScale_;
            const double equations[2][9] = {{u, v, 1, 0, 0, 0, -u * x, -v * x, x},
                                            {0, 0, 0, u, v, 1, -u * y, -v * y, y}};
            for (const auto& row : equations)
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 9; ++c)
                        normal[r][c] += row[r] * row[c];
        }
        for (int col = 0; col < 8; ++col) {
            int pivot = col;
            for (int r = col + 1; r < 8; ++r)
                if (std::fabs(normal[r][col]) > std::fabs(normal[pivot][col]))
                    pivot = r;
            if (std::fabs(normal[pivot][col]) <= 1e-9)
                return false;
            std::swap(normal[pivot], normal[col]);
            for (int r = 0; r < 8; ++r) {
                if (r == col)
                    continue;
                const double factor = normal[r][col] / normal[col][col];
                for (int c = col; c < 9; ++c)
                    normal[r][c] -= factor * normal[col][c];
            }
        }
        for (int r = 0; r < 8; ++r)
            h_[r] = normal[r][8] / normal[r][r];
        return true;
    }

    QPointF map(const QPointF& point) const {
        const double u = (point.x() - fromMean_.x()) * fromScale_;
        const double v = (point.y() - fromMean_.y()) * fromScale_;
        const double w = h_[6] * u + h_[7] * v + 1.0;
        const QPointF mapped((h_[0] * u + h_[1] * v + h_[2]) / w,
                             (h_[3] * u + h_[4] * v + h_[5]) / w);
        return mapped / toScale_ + toMean_;
    }

private:
    static void normalisation(const std::vector<QPointF>& points, QPointF* mean, double* scale) {
        QPointF sum;
        for (const QPointF& p : points)
            sum += p;
        *mean = sum / double(points.size());
        double spread = 0.0;
        for (const QPointF& p : points)
            spread += squaredLength(p - *mean);
        spread = std::sqrt(spread / double(points.size()));
        *scale = spread > 0.0 ? 1.0 / spread : 1.0;
    }

    double h_[8] = {};
    QPointF fromMean_, toMean_;
    double fromScale_ = 1.0, toScale_ = 1.0;
};

} // namespace

int detectChartCorners(unsigned char* pixels, int width, int height, double x[4], double y[4],
                       int bytesPerPixel, int rows, int columns) {
    Q_UNUSED(bytesPerPixel);
    if (!pixels || !x || !y || width <= 0 || height <= 0 || rows <= 0 || columns <= 0) {
        qCWarning(lcImage,
                  "detectChartCorners: no pixels or a bad size (%d x %d, %d rows, %d columns)",
                  width, height, rows, columns);
        return -1;
    }
    VectorState::clearUpper();
    ChartDetector detector(width, height, pixels);
    return detector.detect(rows, columns, x, y);
}

ChartDetector::ChartDetector(int width, int height, unsigned char* pixels)
    : pixels_(pixels), width_(std::max(width, 0)), height_(std::max(height, 0)) {
    normalise();
}

void ChartDetector::normalise() {
    if (width_ == 0 || height_ == 0)
        return;
    // Large views are binned: their patches span many pixels, and the work stays bounded. Their
    // levels come from one pixel of every bin, as good a sample as all of them.
    bin_ = std::max(1, (std::max(width_, height_) + kWorkSize - 1) / kWorkSize);
    const auto eachSample = [this](auto&& visit) {
        for (int y = 0; y < height_; y += bin_)
            for (int x = 0; x < width_; x += bin_)
                visit(size_t(y) * size_t(width_) + size_t(x));
    };
    const size_t count =
        size_t((width_ + bin_ - 1) / bin_) * size_t((height_ + bin_ - 1) / bin_);
    const auto channels = [this](size_t i, int rgb[3]) {
        uint32_t word;
        std::memcpy(&word, pixels_ + i * 4, sizeof word);
        rgb[0] = int((word >> 16) & 0xff);
        rgb[1] = int((word >> 8) & 0xff);
        rgb[2] = int(word & 0xff);
    };
    const auto clipped = [](const int rgb[3]) {
        return rgb[0] >= 254 || rgb[1] >= 254 || rgb[2] >= 254;
    };
    std::vector<uint32_t> lightness(766, 0);
    int rgb[3];
    eachSample([&](size_t i) {
        channels(i, rgb);
        ++lightness[size_t(rgb[0] + rgb[1] + rgb[2])];
    });
    const double dark = percentile(lightness, count, kBlackPoint);
    const double light = percentile(lightness, count, kWhitePoint);
    const double brightFrom = percentile(lightness, count, 1.0 - kBrightShare);
    if (light - dark < 3.0)
        return; // one colour throughout: nothing to find

    // White balance from the bright part of the scene short of highlights: its median
    // chromaticity, then the mean of the pixels near it, so that coloured objects do not count.
    const auto bright = [&](const int rgb[3]) {
        const int sum = rgb[0] + rgb[1] + rgb[2];
        return sum >= brightFrom && sum <= light && rgb[0] > 0 && rgb[1] > 0 && rgb[2] > 0 &&
               !clipped(rgb);
    };
    // Log ratios to green on a histogram of 1/64 steps; natural logarithms of the levels looked
    // up.
    constexpr int kRatioSteps = 64, kRatioBins = 12 * kRatioSteps;
    double logOf[256];
    for (int v = 0; v < 256; ++v)
        logOf[v] = std::log(double(std::max(v, 1)));
    const auto ratioBin = [&](int v, int g) {
        return size_t(std::clamp(int(std::lround((logOf[v] - logOf[g]) * kRatioSteps)) +
                                     kRatioBins / 2,
                                 0, kRatioBins - 1));
    };
    std::vector<uint32_t> redRatio(kRatioBins, 0), blueRatio(kRatioBins, 0);
    uint64_t brightCount = 0;
    eachSample([&](size_t i) {
        channels(i, rgb);
        if (!bright(rgb))
            return;
        ++redRatio[ratioBin(rgb[0], rgb[1])];
        ++blueRatio[ratioBin(rgb[2], rgb[1])];
        ++brightCount;
    });
    if (brightCount > 0) {
        const double redMedian = percentile(redRatio, brightCount, 0.5);
        const double blueMedian = percentile(blueRatio, brightCount, 0.5);
        const double spread = kNeutralSpread * kRatioSteps;
        double sums[3] = {0.0, 0.0, 0.0};
        eachSample([&](size_t i) {
            channels(i, rgb);
            if (bright(rgb) && std::fabs(double(ratioBin(rgb[0], rgb[1])) - redMedian) <= spread &&
                std::fabs(double(ratioBin(rgb[2], rgb[1])) - blueMedian) <= spread)
                for (int c = 0; c < 3; ++c)
                    sums[c] += rgb[c];
        });
        for (int c : {0, 2})
            if (sums[c] > 0.0)
                balance_[c] = std::clamp(sums[1] / sums[c], 0.2, 5.0);
    }

    // Levels from the balanced lightness, on a fine scale. Clipped pixels (a window, a
    // highlight) have no level of their own: they do not set the white, or the chart would be
    // left at the bottom of the range.
    constexpr int kBins = 4096;
    const double top = 255.0 * std::max({balance_[0], balance_[1], balance_[2]});
    std::vector<uint32_t> balanced(kBins, 0);
    uint64_t unclipped = 0;
    eachSample([&](size_t i) {
        channels(i, rgb);
        if (clipped(rgb))
            return;
        const double mean = (balance_[0] * rgb[0] + rgb[1] + balance_[2] * rgb[2]) / 3.0;
        ++balanced[size_t(std::min(double(kBins - 1), mean / top * (kBins - 1)))];
        ++unclipped;
    });
    if (unclipped == 0)
        return;
    const double black = percentile(balanced, unclipped, kBlackPoint) / (kBins - 1) * top;
    const double white = percentile(balanced, unclipped, kWhitePoint) / (kBins - 1) * top;
    if (white - black <= 0.0)
        return;
    const double scale = 1.0 / (white - black);
    black_ = black;
    range_ = white - black;
    float level[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            level[c][v] = float(std::clamp((balance_[c] * v - black) * scale, 0.0, 1.0));
    // A step of one input level must not pass for an edge.
    threshold_ = float(std::max({balance_[0], balance_[1], balance_[2]}) * scale) * 0.7f;

    workWidth_ = width_ / bin_;
    workHeight_ = height_ / bin_;
    const size_t work = size_t(workWidth_) * size_t(workHeight_);
    const float share = 1.0f / float(bin_ * bin_);
    uint32_t written[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            written[c][v] = uint32_t(std::lround(level[c][v] * 255.0f)) << (16 - 8 * c);
    for (auto& plane : plane_)
        plane.assign(work, 0.0f);
    for (int y = 0; y < height_; ++y) {
        const bool binned = y < workHeight_ * bin_;
        for (int x = 0; x < width_; ++x) {
            const size_t i = size_t(y) * size_t(width_) + size_t(x);
            channels(i, rgb);
            if (binned && x < workWidth_ * bin_) {
                const size_t to = size_t(y / bin_) * size_t(workWidth_) + size_t(x / bin_);
                for (int c = 0; c < 3; ++c)
                    plane_[c][to] += level[c][rgb[c]] * share;
            }
            const uint32_t word = written[0][rgb[0]] | written[1][rgb[1]] | written[2][rgb[2]];
            std::memcpy(pixels_ + i * 4, &word, sizeof word);
        }
    }
    flat_ = false;
}

void ChartDetector::findBlobs() {
    const int w = workWidth_, h = workHeight_;
    const size_t count = size_t(w) * size_t(h);
    // A 3 x 3 mean quietens the noise; edges stay where they were.
    std::vector<float> smooth[3];
    std::vector<float> across(count);
    for (int c = 0; c < 3; ++c) {
        smooth[c].resize(count);
        const std::vector<float>& p = plane_[c];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                across[i] = p[i] + p[size_t(y) * w + std::max(x - 1, 0)] +
                            p[size_t(y) * w + std::min(x + 1, w - 1)];
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                smooth[c][i] = (across[i] + across[size_t(std::max(y - 1, 0)) * w + x] +
                                across[size_t(std::min(y + 1, h - 1)) * w + x]) /
                               9.0f;
            }
    }
    // Gradient: the largest central difference of any channel; the view's median gradient
    // measures its noise, and an edge is a step well above it.
    std::vector<float> gradient(count, std::numeric_limits<float>::infinity());
    constexpr int kGradientBins = 4096;
    std::vector<uint32_t> histogram(kGradientBins, 0);
    uint64_t inner = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const size_t i = size_t(y) * w + x;
            float most = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const std::vector<float>& s = smooth[c];
                most = std::max({most, std::fabs(s[i + 1] - s[i - 1]),
                                 std::fabs(s[i + size_t(w)] - s[i - size_t(w)])});
            }
            gradient[i] = most;
            ++histogram[size_t(std::min(most, 1.0f) * (kGradientBins - 1))];
            ++inner;
        }
    if (inner == 0)
        return;
    const float noise = float(percentile(histogram, inner, 0.5) / (kGradientBins - 1));
    threshold_ = std::max({threshold_, kNoiseFactor * noise, kLeastStep});

    // Flat pixels joined with flat neighbours of the same colour.
    std::vector<int> parent(count, -1);
    const auto find = [&parent](int i) {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    };
    const auto similar = [&smooth, this](size_t a, size_t b) {
        for (int c = 0; c < 3; ++c)
            if (std::fabs(smooth[c][a] - smooth[c][b]) > threshold_)
                return false;
        return true;
    };
    for (size_t i = 0; i < count; ++i)
        if (gradient[i] <= threshold_)
            parent[i] = int(i);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (parent[i] < 0)
                continue;
            for (const size_t j : {i + 1, i + size_t(w)}) {
                if ((j == i + 1 && x + 1 >= w) || j >= count || parent[j] < 0 || !similar(i, j))
                    continue;
                const int a = find(int(i)), b = find(int(j));
                if (a != b)
                    parent[size_t(std::max(a, b))] = std::min(a, b);
            }
        }
    // Moments of every area.
    struct Sums {
        double n = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0, colour[3] = {0, 0, 0};
    };
    std::vector<Sums> areas;
    std::vector<int> label(count, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (parent[i] < 0)
                continue;
            int& area = label[size_t(find(int(i)))];
            if (area < 0) {
                area = int(areas.size());
                areas.emplace_back();
            }
            Sums& s = areas[size_t(area)];
            const double px = x + 0.5, py = y + 0.5;
            s.n += 1;
            s.x += px;
            s.y += py;
            s.xx += px * px;
            s.yy += py * py;
            s.xy += px * py;
            for (int c = 0; c < 3; ++c)
                s.colour[c] += plane_[c][i];
        }
    // Shapes are judged on the binned view, places and sizes kept in view pixels.
    const double scale = bin_;
    for (const Sums& s : areas) {
        if (s.n < kLeastArea)
            continue;
        Blob blob;
        blob.area = s.n;
        blob.centre = QPointF(s.x / s.n, s.y / s.n);
        blob.spread[0] = s.xx / s.n - blob.centre.x() * blob.centre.x();
        blob.spread[1] = s.yy / s.n - blob.centre.y() * blob.centre.y();
        blob.spread[2] = s.xy / s.n - blob.centre.x() * blob.centre.y();
        for (int c = 0; c < 3; ++c)
            blob.colour[c] = float(s.colour[c] / s.n);
        if (!isPatchShaped(blob))
            continue;
        blob.area *= scale * scale;
        blob.centre *= scale;
        for (double& spread : blob.spread)
            spread *= scale * scale;
        blobs_.push_back(blob);
    }
    byRow_.resize(blobs_.size());
    std::iota(byRow_.begin(), byRow_.end(), 0);
    std::sort(byRow_.begin(), byRow_.end(), [this](int a, int b) {
        return blobs_[size_t(a)].centre.y() < blobs_[size_t(b)].centre.y();
    });
}

bool ChartDetector::isPatchShaped(const Blob& blob) const {
    const double a = blob.spread[0], b = blob.spread[1], c = blob.spread[2];
    const double mean = (a + b) / 2.0, half = std::sqrt((a - b) * (a - b) / 4.0 + c * c);
    const double major = mean + half, minor = mean - half;
    if (minor <= 0.0 || major / minor > kMostElongation * kMostElongation)
        return false;
    const double fullness = blob.area / (12.0 * std::sqrt(major * minor));
    return fullness >= kLeastFullness && fullness <= kMostFullness;
}

bool ChartDetector::isLightOrColourful(const Blob& blob) const {
    double level[3];
    for (int c = 0; c < 3; ++c)
        level[c] = std::clamp((blob.colour[c] * range_ + black_) / 255.0, 0.0, 1.0);
    const double most = std::max({level[0], level[1], level[2]});
    const double least = std::min({level[0], level[1], level[2]});
    const double lightness = (most + least) / 2.0;
    const double chroma = most - least;
    const double saturation =
        chroma > 0.0 ? chroma / (1.0 - std::fabs(2.0 * lightness - 1.0)) : 0.0;
    return lightness >= kLeastChartLightness || saturation >= kLeastChartSaturation;
}

int ChartDetector::nearestBlob(const QPointF& point, double radius, double area,
                               const std::vector<int>& taken) const {
    const auto first = std::lower_bound(byRow_.begin(), byRow_.end(), point.y() - radius,
                                        [this](int i, double y) {
                                            return blobs_[size_t(i)].centre.y() < y;
                                        });
    int nearest = -1;
    double best = radius * radius;
    for (auto it = first; it != byRow_.end(); ++it) {
        const Blob& blob = blobs_[size_t(*it)];
        if (blob.centre.y() > point.y() + radius)
            break;
        const double distance = squaredLength(blob.centre - point);
        if (distance > best || taken[size_t(*it)] ||
            std::max(blob.area, area) > kAreaRatio * std::min(blob.area, area))
            continue;
        best = distance;
        nearest = *it;
    }
    return nearest;
}

bool ChartDetector::basisAt(int seed, bool oneLine, QPointF* across, QPointF* down) const {
    const Blob& origin = blobs_[size_t(seed)];
    const double side = std::sqrt(origin.area);
    // Neighbouring patches lie at least a patch's side apart, and not many sides.
    const double nearest = 0.9 * side, farthest = 4.0 * side;
    std::vector<int> none(blobs_.size(), 0);
    none[size_t(seed)] = 1;
    const int first = nearestBlob(origin.centre, farthest, origin.area, none);
    if (first < 0)
        return false;
    *across = blobs_[size_t(first)].centre - origin.centre;
    if (squaredLength(*across) < nearest * nearest)
        return false;
    if (oneLine) {
        *down = QPointF(-across->y(), across->x());
        return true;
    }
    // The nearest patch about a right angle away from the first.
    const double length = std::sqrt(squaredLength(*across));
    double best = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j < blobs_.size(); ++j) {
        const Blob& blob = blobs_[j];
        if (int(j) == seed || int(j) == first ||
            std::max(blob.area, origin.area) > kAreaRatio * std::min(blob.area, origin.area))
            continue;
        const QPointF step = blob.centre - origin.centre;
        const double distance = std::sqrt(squaredLength(step));
        if (distance < 0.5 * length || distance > 2.0 * length || distance >= best)
            continue;
        const double cosine = (step.x() * across->x() + step.y() * across->y()) /
                              (distance * length);
        if (std::fabs(cosine) > 0.5)
            continue;
        best = distance;
        *down = step;
    }
    return std::isfinite(best);
}

ChartDetector::Lattice ChartDetector::growLattice(int seed, const QPointF& across,
                                                  const QPointF& down) const {
    struct Node {
        QPoint cell;
        int blob;
        QPointF across, down;
    };
    const double area = blobs_[size_t(seed)].area;
    std::vector<int> taken(blobs_.size(), 0);
    std::map<std::pair<int, int>, int> placed;
    std::vector<Node> nodes{{QPoint(0, 0), seed, across, down}};
    taken[size_t(seed)] = 1;
    placed[{0, 0}] = seed;
    const QPoint directions[4] = {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)};
    for (size_t next = 0; next < nodes.size() && nodes.size() < maxCells_; ++next) {
        const Node node = nodes[next];
        for (const QPoint& direction : directions) {
            const QPointF step = direction.x() != 0 ? node.across * direction.x()
                                                    : node.down * direction.y();
            const double radius = kPlaceTolerance * std::sqrt(squaredLength(step));
            for (int cells = 1; cells <= 2; ++cells) {
                const QPoint cell = node.cell + direction * cells;
                if (placed.count({cell.x(), cell.y()}))
                    break;
                const QPointF centre = blobs_[size_t(node.blob)].centre;
                const int found = nearestBlob(centre + step * cells, radius, area, taken);
                if (found < 0)
                    continue;
                Node grown{cell, found, node.across, node.down};
                const QPointF seen = (blobs_[size_t(found)].centre - centre) / cells;
                if (direction.x() != 0)
                    grown.across = seen * direction.x();
                else
                    grown.down = seen * direction.y();
                taken[size_t(found)] = 1;
                placed[{cell.x(), cell.y()}] = found;
                nodes.push_back(grown);
                break;
            }
        }
    }
    Lattice lattice;
    for (const Node& node : nodes) {
        lattice.cells.push_back(node.cell);
        lattice.blobs.push_back(node.blob);
    }
    return lattice;
}

std::vector<ChartDetector::Lattice> ChartDetector::windows(Lattice lattice, const QPointF& across,
                                                           const QPointF& down, int rows,
                                                           int columns, size_t leastCells) const {
    // Columns run along the lattice axis nearer the view's horizontal, rightward; rows downward.
    const bool swapped = std::fabs(across.x()) < std::fabs(across.y());
    const QPointF horizontal = swapped ? down : across, vertical = swapped ? across : down;
    const int signColumn = horizontal.x() < 0.0 ? -1 : 1, signRow = vertical.y() < 0.0 ? -1 : 1;
    int left = std::numeric_limits<int>::max(), top = left;
    int right = std::numeric_limits<int>::min(), bottom = right;
    for (QPoint& cell : lattice.cells) {
        cell = swapped ? QPoint(cell.y() * signColumn, cell.x() * signRow)
                       : QPoint(cell.x() * signColumn, cell.y() * signRow);
        left = std::min(left, cell.x());
        right = std::max(right, cell.x());
        top = std::min(top, cell.y());
        bottom = std::max(bottom, cell.y());
    }
    // The chart's window of cells is spanned by its patches from edge to edge; a lattice that
    // grew beyond the chart (along a patterned cloth) holds several such windows.
    std::vector<Lattice> found;
    const auto range = [](int low, int high, int size) {
        return std::make_pair(std::min(low, high - size + 1), std::max(low, high - size + 1));
    };
    const bool oneLine = rows == 1 || columns == 1;
    const auto [firstColumn, lastColumn] = range(left, right, columns);
    const auto [firstRow, lastRow] = range(top, bottom, rows);
    for (int column = firstColumn; column <= lastColumn; ++column) {
        for (int row = firstRow; row <= lastRow; ++row) {
            Lattice window;
            bool edges[4] = {false, false, false, false};
            for (size_t i = 0; i < lattice.cells.size(); ++i) {
                const int u = lattice.cells[i].x() - column, v = lattice.cells[i].y() - row;
                if (u < 0 || u >= columns || v < 0 || v >= rows)
                    continue;
                window.cells.emplace_back(u, v);
                window.blobs.push_back(lattice.blobs[i]);
                edges[0] = edges[0] || u == 0;
                edges[1] = edges[1] || u == columns - 1;
                edges[2] = edges[2] || v == 0;
                edges[3] = edges[3] || v == rows - 1;
            }
            bool spanned = edges[0] && edges[1] && edges[2] && edges[3];
            // A one-line chart whose patches fade into the board at one end shows only its
            // other end: the window reaches past the end that fades.
            if (!spanned && oneLine) {
                const bool first = rows == 1 ? edges[0] : edges[2];
                const bool last = rows == 1 ? edges[1] : edges[3];
                spanned = first != last && first == fadesPastLast(window, rows == 1);
            }
            if (spanned && window.cells.size() >= leastCells)
                found.push_back(std::move(window));
        }
    }
    return found;
}

int ChartDetector::distinctColours(const Lattice& lattice) const {
    std::vector<const float*> seen;
    for (int i : lattice.blobs) {
        const float* colour = blobs_[size_t(i)].colour;
        const bool known = std::any_of(seen.begin(), seen.end(), [colour](const float* other) {
            return std::fabs(colour[0] - other[0]) <= kDistinctColour &&
                   std::fabs(colour[1] - other[1]) <= kDistinctColour &&
                   std::fabs(colour[2] - other[2]) <= kDistinctColour;
        });
        if (!known)
            seen.push_back(colour);
    }
    return int(seen.size());
}

bool ChartDetector::fadesPastLast(const Lattice& window, bool alongColumns) const {
    const auto along = [alongColumns](const QPoint& cell) {
        return alongColumns ? cell.x() : cell.y();
    };
    const auto [first, last] = std::minmax_element(
        window.cells.begin(), window.cells.end(),
        [&along](const QPoint& a, const QPoint& b) { return along(a) < along(b); });
    const Blob& firstBlob = blobs_[size_t(window.blobs[size_t(first - window.cells.begin())])];
    const Blob& lastBlob = blobs_[size_t(window.blobs[size_t(last - window.cells.begin())])];
    const QPointF step =
        (lastBlob.centre - firstBlob.centre) / double(std::max(1, along(*last) - along(*first)));
    const double half = 0.25 * std::sqrt(firstBlob.area);
    // How far an end patch's colour lies from that of the cell past it.
    const auto contrast = [this, half](const Blob& end, const QPointF& past) {
        const int x0 = std::clamp(int((past.x() - half) / bin_), 0, workWidth_ - 1);
        const int x1 = std::clamp(int((past.x() + half) / bin_), 0, workWidth_ - 1);
        const int y0 = std::clamp(int((past.y() - half) / bin_), 0, workHeight_ - 1);
        const int y1 = std::clamp(int((past.y() + half) / bin_), 0, workHeight_ - 1);
        double most = 0.0;
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    sum += plane_[c][size_t(y) * size_t(workWidth_) + size_t(x)];
            const double mean = sum / double((x1 - x0 + 1) * (y1 - y0 + 1));
            most = std::max(most, std::fabs(mean - double(end.colour[c])));
        }
        return most;
    };
    return contrast(lastBlob, lastBlob.centre + step) < contrast(firstBlob, firstBlob.centre - step);
}

bool ChartDetector::fitCorners(Lattice* lattice, int rows, int columns, QPointF corners[4],
                               double* residual) const {
    *residual = 0.0;
    std::vector<QPointF> cells, centres;
    for (size_t i = 0; i < lattice->cells.size(); ++i) {
        cells.emplace_back(lattice->cells[i].x() + 0.5, lattice->cells[i].y() + 0.5);
        centres.push_back(blobs_[size_t(lattice->blobs[i])].centre);
    }
    const QPointF cellCorners[4] = {QPointF(0, 0), QPointF(columns, 0), QPointF(0, rows),
                                    QPointF(columns, rows)};
    if (rows > 1 && columns > 1) {
        // Areas the growth took from beside the chart (a patterned cloth, an object at its
        // edge) do not sit on the chart's lattice: they are dropped and the lattice fitted again.
        Homography homography;
        for (int round = 0;; ++round) {
            if (!homography.fit(cells, centres))
                return false;
            Lattice kept;
            std::vector<QPointF> keptCells, keptCentres;
            double squares = 0.0;
            for (size_t i = 0; i < cells.size(); ++i) {
                const QPointF at = homography.map(cells[i]);
                const double spacing =
                    (squaredLength(homography.map(cells[i] + QPointF(1, 0)) - at) +
                     squaredLength(homography.map(cells[i] + QPointF(0, 1)) - at)) /
                    2.0;
                const double off = squaredLength(at - centres[i]) / spacing;
                if (off > kMostResidual * kMostResidual)
                    continue;
                squares += off;
                kept.cells.push_back(lattice->cells[i]);
                kept.blobs.push_back(lattice->blobs[i]);
                keptCells.push_back(cells[i]);
                keptCentres.push_back(centres[i]);
            }
            if (keptCells.size() == cells.size()) {
                *residual = std::sqrt(squares / double(cells.size()));
                break;
            }
            if (round == kRefits)
                return false;
            *lattice = std::move(kept);
            cells = std::move(keptCells);
            centres = std::move(keptCentres);
        }
        for (int k = 0; k < 4; ++k)
            corners[k] = homography.map(cellCorners[k]);
        return true;
    }
    // One row or column (or patches along one line): the line of the centres, and the cells'
    // depth from the patches' own proportions.
    const bool alongColumns = rows == 1;
    double sumT = 0, sumTT = 0;
    QPointF sumP, sumTP;
    double depthShare = 0.0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const double t = alongColumns ? cells[i].x() : cells[i].y();
        sumT += t;
        sumTT += t * t;
        sumP += centres[i];
        sumTP += centres[i] * t;
    }
    const double n = double(cells.size());
    const double determinant = n * sumTT - sumT * sumT;
    if (n < 2 || std::fabs(determinant) < 1e-9)
        return false;
    const QPointF step = (sumTP * n - sumP * sumT) / determinant;
    const QPointF origin = (sumP - step * sumT) / n;
    const double length = std::sqrt(squaredLength(step));
    if (length <= 0.0)
        return false;
    const QPointF unit = step / length;
    for (int i : lattice->blobs) {
        const Blob& blob = blobs_[size_t(i)];
        const double along = blob.spread[0] * unit.x() * unit.x() +
                             blob.spread[1] * unit.y() * unit.y() +
                             2.0 * blob.spread[2] * unit.x() * unit.y();
        const double sideways = blob.spread[0] * unit.y() * unit.y() +
                                blob.spread[1] * unit.x() * unit.x() -
                                2.0 * blob.spread[2] * unit.x() * unit.y();
        depthShare += std::sqrt(sideways / along) / n;
    }
    // Perpendicular to the line, toward the view's bottom for a row, its right for a column.
    const QPointF depth = alongColumns ? QPointF(-step.y(), step.x()) * depthShare
                                       : QPointF(step.y(), -step.x()) * depthShare;
    for (int k = 0; k < 4; ++k) {
        const double t = alongColumns ? cellCorners[k].x() : cellCorners[k].y();
        const double s = (alongColumns ? cellCorners[k].y() : cellCorners[k].x()) - 0.5;
        corners[k] = origin + step * t + depth * s;
    }
    return true;
}

int ChartDetector::detect(int rows, int columns, double x[4], double y[4]) {
    if (flat_) {
        qCDebug(lcImage, "ChartDetector::detect: the image has a single colour throughout");
        return -1;
    }
    // The 28 x 40 layout's patches fill the upper 20 rows of its field.
    if (columns == 28 && rows == 40)
        rows = 20;
    maxCells_ = size_t(4) * size_t(rows) * size_t(columns);
    findBlobs();
    // Dark greys alone (a shadowed cloth, a dim wall) are no chart, however far the levels
    // stretch them.
    if (std::none_of(blobs_.begin(), blobs_.end(),
                     [this](const Blob& blob) { return isLightOrColourful(blob); })) {
        qCDebug(lcImage, "ChartDetector::detect: no light or colourful area to be a patch");
        return -1;
    }
    const bool oneLine = rows == 1 || columns == 1;
    const size_t leastCells =
        std::max<size_t>(2, size_t(std::ceil(kLeastCoverage * double(rows) * columns)));
    std::vector<char> visited(blobs_.size(), 0);
    double bestScore = 0.0;
    QPointF best[4];
    for (size_t seed = 0; seed < blobs_.size(); ++seed) {
        QPointF across, down;
        if (visited[seed] || !basisAt(int(seed), oneLine, &across, &down))
            continue;
        Lattice lattice = growLattice(int(seed), across, down);
        // The members of a lattice would grow the same lattice again.
        if (lattice.cells.size() >= std::min<size_t>(4, leastCells))
            for (int i : lattice.blobs)
                visited[size_t(i)] = 1;
        if (lattice.cells.size() < leastCells)
            continue;
        for (Lattice& window : windows(lattice, across, down, rows, columns, leastCells)) {
            QPointF corners[4];
            double residual = 0.0;
            if (distinctColours(window) < std::min<int>(kLeastColours, int(window.cells.size())) ||
                !fitCorners(&window, rows, columns, corners, &residual) ||
                window.cells.size() < leastCells)
                continue;
            // More patches win; of as many, larger ones (a second, smaller chart loses), and
            // of one lattice the window whose patches sit best on it.
            double area = 0.0;
            for (int i : window.blobs)
                area += blobs_[size_t(i)].area / double(window.blobs.size());
            const double score =
                double(window.cells.size()) * std::pow(area, 0.25) * (1.0 - residual);
            if (score > bestScore) {
                bestScore = score;
                std::copy(corners, corners + 4, best);
            }
        }
    }
    if (bestScore <= 0.0) {
        qCDebug(lcImage,
                "ChartDetector::detect: no lattice of %d x %d patches among %d patch-shaped "
                "areas",
                columns, rows, int(blobs_.size()));
        return -1;
    }
    double fx[4], fy[4];
    for (int k = 0; k < 4; ++k) {
        fx[k] = best[k].x() / double(width_);
        fy[k] = best[k].y() / double(height_);
        if (!std::isfinite(fx[k]) || !std::isfinite(fy[k])) {
            qCWarning(lcImage, "ChartDetector::detect: corner %d is not a finite point", k);
            return -1;
        }
    }
    std::copy(fx, fx + 4, x);
    std::copy(fy, fy + 4, y);
    return 0;
}
