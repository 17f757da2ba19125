#include "ChartDetector.h"

#include "ColourMaths.h"
#include "VectorState.h"

#include <QPoint>
#include <QtGlobal>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr float kRunBreak = 15.0f;
constexpr float kJoinDistance = 15.0f;
constexpr int kMinRunLength = 5;
constexpr float kLinkAngleTolerance = 10.0f;
constexpr double kSameGroupRatio = 1.4;
constexpr int kLabCacheBits = 16;
constexpr int kMaxThreads = 8;
constexpr int64_t kPixelsPerThread = 256 * 1024;

float angleDegrees(double dx, double dy) {
    float angle = static_cast<float>(std::atan2(dy, dx) * 180.0 / M_PI);
    if (angle >= 180.0f)
        angle -= 360.0f;
    return angle;
}

// Intersection of the line through a1, a2 with the line through b1, b2. A vertical line is
// tilted by 0.001 in x so that both have a slope; parallel lines give a non-finite point.
QPointF intersectLines(QPointF a1, QPointF a2, QPointF b1, QPointF b2) {
    if (a1.x() == a2.x())
        a2.rx() += 0.001;
    if (b1.x() == b2.x())
        b2.rx() += 0.001;
    const double ma = (a2.y() - a1.y()) / (a2.x() - a1.x());
    const double mb = (b2.y() - b1.y()) / (b2.x() - b1.x());
    const double ca = a1.y() - ma * a1.x();
    const double cb = b1.y() - mb * b1.x();
    const double x = (cb - ca) / (ma - mb);
    return QPointF(x, ma * x + ca);
}

bool isFinitePoint(const QPointF& p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Outward directions of the four corners: top-left, top-right, bottom-left, bottom-right.
constexpr int kOutwardX[4] = {-1, 1, -1, 1};
constexpr int kOutwardY[4] = {-1, -1, 1, 1};

// Powers 2.2 of the 16-bit values, as RGB16ToXYZ raises them.
const std::vector<float>& gammaTable() {
    static const std::vector<float> table = [] {
        std::vector<float> powers(65536);
        for (size_t v = 0; v < powers.size(); ++v)
            powers[v] = std::pow(float(v) / 65535.0f, 2.2f);
        return powers;
    }();
    return table;
}

// A run that may seed or grow a patch: coloured, or light. Grey gutter is neither; a neutral
// light patch is light (the detector balances the picture, so a chart's white and light greys
// come out without saturation).
bool patchLike(const ChartDetector::Run& run, float saturationThreshold) {
    return run.saturation >= saturationThreshold || run.lightness >= 50.0f;
}

// The cores this process may run on (fewer than the machine has under taskset or a cpuset).
int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

} // namespace

int detectChartCorners(unsigned char* pixels, int width, int height, double x[4], double y[4],
                       int bytesPerPixel, int rows, int columns) {
    Q_UNUSED(bytesPerPixel);
    if (!pixels || !x || !y || width <= 0 || height <= 0 || rows <= 0 || columns <= 0) {
        qWarning("detectChartCorners: no pixels or a bad size (%d x %d, %d rows, %d columns)",
                 width, height, rows, columns);
        return -1;
    }
    VectorState::clearUpper();
    ChartDetector detector(width, height, pixels);
    return detector.detect(rows, columns, x, y);
}

ChartDetector::ChartDetector(int width, int height, unsigned char* pixels, int threads)
    : pixels_(pixels), width_(width), height_(height),
      threads_(std::clamp(threads > 0 ? threads : usableCores(), 1, kMaxThreads)),
      rowCells_(static_cast<size_t>(std::max(height, 0))), labCache_(size_t(1) << kLabCacheBits) {
    whiteBalance();
}

uint32_t ChartDetector::pixel(int x, int y) const {
    uint32_t word;
    std::memcpy(&word, pixels_ + (static_cast<size_t>(y) * width_ + x) * 4, sizeof word);
    return word;
}

void ChartDetector::whiteBalance() {
    int brightest = 0;
    uint32_t white = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const uint32_t word = pixel(x, y);
            const int sum = int((word >> 16) & 0xff) + int((word >> 8) & 0xff) + int(word & 0xff);
            if (sum > brightest) {
                brightest = sum;
                white = word;
            }
        }
    }
    if (brightest == 0)
        return;
    balanced_ = true;
    const int reference[3] = {int((white >> 16) & 0xff), int((white >> 8) & 0xff),
                              int(white & 0xff)};
    // A channel without light in the white pixel has nothing to scale by: it stays as it is.
    // Each channel's 256 balanced values are worked out once and looked up per pixel.
    uint32_t scaled[3][256];
    for (int c = 0; c < 3; ++c) {
        balance_[c] = reference[c] > 0 ? 255.0f / float(reference[c]) : 1.0f;
        for (int v = 0; v < 256; ++v)
            scaled[c][v] = uint32_t(std::clamp(int(balance_[c] * float(v)), 0, 255))
                           << (16 - 8 * c);
    }
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const uint32_t word = pixel(x, y);
            const uint32_t balanced = scaled[0][(word >> 16) & 0xff] |
                                      scaled[1][(word >> 8) & 0xff] | scaled[2][word & 0xff];
            std::memcpy(pixels_ + (static_cast<size_t>(y) * width_ + x) * 4, &balanced,
                        sizeof balanced);
        }
    }
}

const float* ChartDetector::labOf(const float rgb[3], LabCache& cache) {
    int rgb16[3];
    uint64_t key = 0;
    for (int c = 0; c < 3; ++c) {
        rgb16[c] = std::clamp(int(std::floor(rgb[c] * 257.0f + 0.5f)), 0, 65535);
        key = (key << 16) | uint64_t(rgb16[c]);
    }
    // Neighbouring pixels share colours; a hashed slot per colour keeps the recent ones.
    LabEntry& entry = cache[size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kLabCacheBits))];
    if (entry.key != key) {
        // RGB16ToXYZ with gamma 2.2 and no white scaling, its powers looked up.
        const std::vector<float>& power = gammaTable();
        const float r = power[size_t(rgb16[0])], g = power[size_t(rgb16[1])],
                    b = power[size_t(rgb16[2])];
        const float xyz[3] = {
            std::clamp((0.66629f * r + 0.171f * g + 0.1269f * b) * 96.422f, 0.0f, 150.0f),
            std::clamp((0.29337f * r + 0.72959f * g + -0.02296f * b) * 100.0f, 0.0f, 150.0f),
            std::clamp((-0.05023f * r + 0.02907f * g + 0.84606f * b) * 82.521f, 0.0f, 150.0f)};
        XYZToLabD50(xyz, entry.lab);
        entry.key = key;
    }
    return entry.lab;
}

// DeltaE94 of the engine without the hue angles it does not use for the total.
float ChartDetector::colourDistance(const float a[3], const float b[3]) const {
    return colourDistance(a, b, labCache_);
}

float ChartDetector::colourDistance(const float a[3], const float b[3], LabCache& cache) const {
    const float* first = labOf(a, cache);
    const float L1 = first[0], a1 = first[1], b1 = first[2];
    const float* second = labOf(b, cache);
    const float L2 = second[0], a2 = second[1], b2 = second[2];
    const float C1 = std::sqrt(a1 * a1 + b1 * b1);
    const float C2 = std::sqrt(a2 * a2 + b2 * b2);
    const float dL = L1 - L2;
    const float Cm = std::sqrt(C1 * C2);
    const float SC = 1.0f + 0.045f * Cm;
    const float SH = 1.0f + 0.015f * Cm;
    const double squared1 = double(a1) * a1 + double(b1) * b1;
    const double squared2 = double(a2) * a2 + double(b2) * b2;
    const float t = static_cast<float>(
        2.0 * (std::sqrt(squared1 * squared2) - (double(a1) * a2 + double(b1) * b2)));
    const float dH = std::sqrt(std::fabs(t));
    const float dCw = (C1 - C2) / SC, dHw = dH / SH;
    return std::sqrt(dL * dL + dCw * dCw + dHw * dHw);
}

void ChartDetector::findAllRowRuns() {
    // Rows are independent: threads take the next row until none is left, each with a colour
    // cache of its own, this thread with the detector's cache.
    std::atomic<int> next{0};
    const auto work = [this, &next](LabCache& cache) {
        for (int row = next++; row < height_; row = next++)
            findRowRuns(row, cache);
    };
    // A thread pays for its start and its cold cache only with a large share of the picture.
    const int64_t pixels = int64_t(width_) * height_;
    const int helpers =
        std::clamp(int64_t(threads_), int64_t(1), std::max(pixels / kPixelsPerThread, int64_t(1))) -
        1;
    std::vector<LabCache> caches(size_t(helpers), LabCache(size_t(1) << kLabCacheBits));
    std::vector<std::thread> workers;
    for (LabCache& cache : caches) {
        try {
            workers.emplace_back(work, std::ref(cache));
        } catch (const std::system_error&) {
            break; // no more threads to be had: the others share the rows
        }
    }
    work(labCache_);
    for (std::thread& worker : workers)
        worker.join();
}

void ChartDetector::findRowRuns(int row, LabCache& cache) {
    std::vector<Run>& runs = rowCells_[row];
    runs.clear();
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int count = 0;
    int start = 0;
    bool closedOne = false;
    const uint32_t first = pixel(0, row);
    float mean[3] = {float((first >> 16) & 0xff), float((first >> 8) & 0xff), float(first & 0xff)};
    for (int x = 0; x < width_; ++x) {
        const uint32_t word = pixel(x, row);
        const float colour[3] = {float((word >> 16) & 0xff), float((word >> 8) & 0xff),
                                 float(word & 0xff)};
        if (colourDistance(colour, mean, cache) > kRunBreak || (!closedOne && x == width_ - 1)) {
            Run run;
            std::copy(mean, mean + 3, run.mean);
            RGBToHSL(mean, &run.hue, &run.lightness, &run.saturation);
            run.firstX = start;
            run.lastX = x - 1;
            runs.push_back(run);
            closedOne = true;
            std::fill(sum, sum + 3, 0.0f);
            count = 0;
            start = x;
        }
        ++count;
        for (int c = 0; c < 3; ++c) {
            sum[c] += colour[c];
            mean[c] = sum[c] / float(count);
        }
    }
}

bool ChartDetector::growCandidate(int row, int x, float threshold, Candidate* grown) const {
    const std::vector<Run>& seedRow = rowCells_[row];
    const auto seed = std::find_if(seedRow.begin(), seedRow.end(), [x](const Run& run) {
        return run.firstX <= x && x < run.lastX;
    });
    if (seed == seedRow.end() || seed->firstX == 0)
        return false;
    if (!patchLike(*seed, threshold))
        return false;
    if (seed->lastX - seed->firstX < kMinRunLength || row == height_ - 1)
        return false;

    Candidate candidate;
    candidate.runs.push_back(*seed);
    candidate.rows.push_back(row);
    candidate.size = seed->lastX - seed->firstX;
    Run current = *seed;
    for (int y = row + 1; y < height_; ++y) {
        bool taken = false;
        Run next;
        for (const Run& run : rowCells_[y]) {
            if (run.firstX > current.lastX)
                break;
            if (run.lastX < current.firstX || run.lastX - run.firstX + 1 < kMinRunLength)
                continue;
            if (!patchLike(run, threshold) ||
                colourDistance(run.mean, current.mean) > kJoinDistance)
                continue;
            candidate.runs.push_back(run);
            candidate.rows.push_back(y);
            candidate.size += run.lastX - run.firstX;
            next = run;
            taken = true;
        }
        if (!taken)
            break;
        current = next;
    }
    candidate.valid = isPatchShaped(candidate);
    const size_t middle = candidate.runs.size() / 2;
    candidate.centreX = 0.5f * float(candidate.runs[middle].firstX + candidate.runs[middle].lastX);
    candidate.centreY = float(candidate.rows[middle]);
    *grown = std::move(candidate);
    return true;
}

bool ChartDetector::isPatchShaped(const Candidate& candidate) const {
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    for (const Run& run : candidate.runs) {
        left = std::min(left, run.firstX);
        right = std::max(right, run.lastX);
    }
    const double width = double(right) - double(left);
    const double height = double(candidate.rows.back()) - double(candidate.rows.front());
    // A single row or column has no area to fill, however long it is.
    if (width <= 0.0 || height <= 0.0)
        return false;
    if (double(candidate.size) / (width * height) < 0.5)
        return false;
    return std::max(width, height) / std::min(width, height) <= shapeTolerance_;
}

void ChartDetector::consumeRuns(const Candidate& candidate) {
    for (size_t i = 0; i < candidate.runs.size(); ++i) {
        for (Run& run : rowCells_[candidate.rows[i]]) {
            if (run.firstX == candidate.runs[i].firstX) {
                // Black and grey: a taken run neither seeds nor joins another candidate.
                run.saturation = 0.0f;
                run.lightness = 0.0f;
                std::fill(run.mean, run.mean + 3, 0.0f);
                break;
            }
        }
    }
}

void ChartDetector::groupBySize() {
    std::vector<Group> groups;
    for (int i = 0; i < int(candidates_.size()); ++i) {
        const int size = candidates_[i].size;
        auto group = std::find_if(groups.begin(), groups.end(), [size](const Group& g) {
            return double(std::max(size, g.referenceSize)) /
                       double(std::max(1, std::min(size, g.referenceSize))) <=
                   kSameGroupRatio;
        });
        if (group == groups.end()) {
            groups.push_back(Group());
            group = groups.end() - 1;
            group->referenceSize = size;
        }
        ++group->count;
        group->members.push_back(i);
    }
    long long largestCount = 0;
    for (Group& group : groups) {
        long long sum = 0;
        for (int member : group.members)
            sum += candidates_[member].size;
        group.meanSize = int(sum / group.count);
        largestCount = std::max<long long>(largestCount, group.count);
    }
    const long long minCount = std::min<long long>(largestCount, 12);
    for (auto it = groups.begin(); it != groups.end() && groups.size() > 1;)
        it = it->count < minCount ? groups.erase(it) : it + 1;
    int largestMean = 0;
    for (const Group& group : groups)
        largestMean = std::max(largestMean, group.meanSize);
    for (auto it = groups.begin(); it != groups.end() && groups.size() > 1;)
        it = it->meanSize < 0.7 * largestMean ? groups.erase(it) : it + 1;

    std::vector<Candidate> merged;
    for (const Group& group : groups)
        for (int member : group.members)
            merged.push_back(std::move(candidates_[member]));
    candidates_ = std::move(merged);
}

QPointF ChartDetector::cornerPointOf(const Candidate& candidate, int corner) const {
    if (candidate.runs.empty())
        return QPointF(-1.0, -1.0);
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    for (const Run& run : candidate.runs) {
        left = std::min(left, run.firstX);
        right = std::max(right, run.lastX);
    }
    const bool rightSide = corner == 2 || corner == 4;
    const bool bottomSide = corner == 3 || corner == 4;
    const double boxX = rightSide ? right : left;
    const double boxY = bottomSide ? candidate.rows.back() : candidate.rows.front();
    QPointF best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < candidate.runs.size(); ++i) {
        const QPointF point(rightSide ? candidate.runs[i].lastX : candidate.runs[i].firstX,
                            candidate.rows[i]);
        const double dx = point.x() - boxX, dy = point.y() - boxY;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = point;
        }
    }
    return best;
}

float ChartDetector::gutterMargin(const Candidate& candidate) const {
    const size_t middle = candidate.runs.size() / 2;
    const Run& run = candidate.runs[middle];
    const float width = float(run.lastX - run.firstX + 1);
    for (const Run& other : rowCells_[candidate.rows[middle]]) {
        if (other.firstX <= run.lastX)
            continue;
        const float length = float(other.lastX - other.firstX + 1);
        if (std::max(length, width) / std::min(length, width) > shapeTolerance_)
            continue;
        const float margin = float(other.firstX - run.lastX) * 0.5f;
        return length < margin ? 0.0f : margin;
    }
    return 0.0f;
}

bool ChartDetector::findMarkerPatch(float hue, int corner, QPointF* point) const {
    const Candidate* found = nullptr;
    float lightest = -1.0f;
    for (const Candidate& candidate : candidates_) {
        for (const Run& run : candidate.runs) {
            if (std::fabs(run.hue - hue) < 20.0f && run.lightness > lightest) {
                lightest = run.lightness;
                found = &candidate;
            }
        }
    }
    if (!found)
        return false;
    *point = cornerPointOf(*found, corner);
    return true;
}

bool ChartDetector::markerCorners(Corners* corners) const {
    QPointF p, q;
    if (!findMarkerPatch(210.0f, 3, &p) || !findMarkerPatch(240.0f, 4, &q) || q.x() <= p.x())
        return false;
    const double dx = (q.x() - p.x()) / 7.0, dy = (q.y() - p.y()) / 7.0;
    corners->point[0] = QPointF(p.x() - 13 * dx + 13 * dy, p.y() - 13 * dy - 13 * dx);
    corners->point[1] = QPointF(q.x() + 4 * dx + 13 * dy, q.y() + 4 * dy - 13 * dx);
    corners->point[2] = QPointF(p.x() - 13 * dx - 3 * dy, p.y() - 13 * dy + 3 * dx);
    corners->point[3] = QPointF(q.x() + 4 * dx - 3 * dy, q.y() + 4 * dy + 3 * dx);
    return true;
}

void ChartDetector::latticeVectors() {
    double shortestRight = std::numeric_limits<double>::infinity();
    double shortestDown = std::numeric_limits<double>::infinity();
    for (const Candidate& from : candidates_) {
        for (const Candidate& to : candidates_) {
            if (&from == &to)
                continue;
            const double dx = double(to.centreX) - from.centreX;
            const double dy = double(to.centreY) - from.centreY;
            if (!((from.centreX <= to.centreX || dx <= dy) &&
                  (from.centreY <= to.centreY || dy <= dx)))
                continue;
            const double length = std::hypot(dx, dy);
            if (std::fabs(dy) > std::fabs(dx) && length < shortestDown) {
                shortestDown = length;
                downVector_ = QPointF(dx, dy);
            } else if (dx > 0 && std::fabs(dx) > std::fabs(dy) && length < shortestRight) {
                shortestRight = length;
                rightVector_ = QPointF(dx, dy);
            }
        }
    }
    latticeRightAngle_ = angleDegrees(rightVector_.x(), rightVector_.y());
    latticeDownAngle_ = angleDegrees(downVector_.x(), downVector_.y());
}

void ChartDetector::linkNeighbours(int start) {
    const int count = int(candidates_.size());
    std::vector<char> visited(candidates_.size(), 0);
    std::vector<int> pending{start};
    while (!pending.empty()) {
        const int i = pending.back();
        pending.pop_back();
        if (visited[i])
            continue;
        visited[i] = 1;
        Candidate& candidate = candidates_[i];
        if (candidate.right >= 0) {
            pending.push_back(candidate.right);
            continue;
        }
        if (candidate.down >= 0) {
            pending.push_back(candidate.down);
            continue;
        }
        int nearestRight = -1, nearestDown = -1;
        double rightLength = std::numeric_limits<double>::infinity();
        double downLength = rightLength;
        float rightAngle = 0.0f, downAngle = 0.0f;
        for (int j = 0; j < count; ++j) {
            if (j == i)
                continue;
            const double dx = double(candidates_[j].centreX) - candidate.centreX;
            const double dy = double(candidates_[j].centreY) - candidate.centreY;
            const float angle = angleDegrees(dx, dy);
            const double length = std::hypot(dx, dy);
            if (std::fabs(angle - latticeRightAngle_) < kLinkAngleTolerance) {
                if (length < rightLength) {
                    rightLength = length;
                    nearestRight = j;
                    rightAngle = angle;
                }
            } else if (std::fabs(angle - latticeDownAngle_) < kLinkAngleTolerance &&
                       length < downLength) {
                downLength = length;
                nearestDown = j;
                downAngle = angle;
            }
        }
        for (int neighbour : {nearestDown, nearestRight}) {
            if (neighbour < 0)
                continue;
            candidate.linkX = candidates_[neighbour].centreX - candidate.centreX;
            candidate.linkY = candidates_[neighbour].centreY - candidate.centreY;
            if (neighbour == nearestRight) {
                candidate.right = neighbour;
                candidate.rightAngle = rightAngle;
            } else {
                candidate.down = neighbour;
                candidate.downAngle = downAngle;
            }
            pending.push_back(neighbour);
        }
    }
}

void ChartDetector::minLinkSpacing() {
    for (const Candidate& candidate : candidates_) {
        if (candidate.right >= 0) {
            const Candidate& other = candidates_[candidate.right];
            dxMin_ = std::min(dxMin_, float(std::hypot(other.centreX - candidate.centreX,
                                                       other.centreY - candidate.centreY)));
        }
        if (candidate.down >= 0) {
            const Candidate& other = candidates_[candidate.down];
            dyMin_ = std::min(dyMin_, float(std::hypot(other.centreX - candidate.centreX,
                                                       other.centreY - candidate.centreY)));
        }
    }
}

int ChartDetector::chainCells(int start, bool rightward, int limit) {
    const float spacing = rightward ? dxMin_ : dyMin_;
    int cells = 1;
    int at = start;
    // Links only lead on in one lattice direction; the step bound keeps a broken lattice finite.
    for (size_t steps = 0; steps < candidates_.size(); ++steps) {
        int& link = rightward ? candidates_[at].right : candidates_[at].down;
        if (link < 0)
            break;
        const Candidate& from = candidates_[at];
        const Candidate& to = candidates_[link];
        const int step = linkCells(from, to, spacing);
        if (step == 0) {
            link = -1;
            break;
        }
        cells += step;
        at = link;
    }
    if (cells > limit) {
        (rightward ? candidates_[start].right : candidates_[start].down) = -1;
        return 1;
    }
    return cells;
}

int ChartDetector::chainEnd(int start, bool rightward) const {
    int at = start;
    for (size_t steps = 0; steps < candidates_.size(); ++steps) {
        const int link = rightward ? candidates_[at].right : candidates_[at].down;
        if (link < 0)
            break;
        at = link;
    }
    return at;
}

int ChartDetector::linkCells(const Candidate& from, const Candidate& to, float spacing) {
    const float gap = float(std::hypot(to.centreX - from.centreX, to.centreY - from.centreY));
    if (gap <= 1.5f * spacing)
        return 1;
    if (gap <= 2.5f * spacing)
        return 2;
    if (gap <= 3.5f * spacing)
        return 3;
    return 0;
}

bool ChartDetector::fitGrid(int rows, int columns, Corners* corners) {
    int start = -1;
    for (int i = 0; i < int(candidates_.size()) && start < 0; ++i) {
        const int across = chainCells(i, true, columns);
        const int down = chainCells(i, false, rows);
        if (across == columns && down == rows)
            start = i;
    }
    const Lattice lattice = linkedCells();
    QPointF centres[4];
    QPoint firstCell;
    int component = lattice.largest;
    if (start >= 0) {
        const auto centre = [this](int i) {
            return QPointF(candidates_[i].centreX, candidates_[i].centreY);
        };
        const QPointF origin = centre(start);
        const QPointF acrossEnd = centre(chainEnd(start, true));
        const QPointF downEnd = centre(chainEnd(start, false));
        centres[0] = origin;
        centres[1] = acrossEnd;
        centres[2] = downEnd;
        centres[3] = intersectLines(acrossEnd, acrossEnd + (downEnd - origin), downEnd,
                                    downEnd + (acrossEnd - origin));
        component = lattice.component[size_t(start)];
        firstCell = lattice.cell[size_t(start)];
    } else if (!latticeCornerCentres(lattice, rows, columns, centres, &firstCell)) {
        return false;
    }
    float margin = 0.0f;
    bool onPatch[4] = {false, false, false, false};
    for (int k = 0; k < 4; ++k) {
        const int holder = candidateAt(centres[k]);
        onPatch[k] = holder >= 0;
        if (onPatch[k]) {
            corners->point[k] = cornerPointOf(candidates_[holder], k + 1);
            if (margin == 0.0f)
                margin = gutterMargin(candidates_[holder]);
            continue;
        }
        // The outer corner of the corner cell, where the lattice of the found patches puts it;
        // half a spacing along the image axes where the patches are too few to fit one.
        const QPointF cellCorner(firstCell.x() + (k & 1 ? columns - 1 : 0) + 0.5 * kOutwardX[k],
                                 firstCell.y() + (k & 2 ? rows - 1 : 0) + 0.5 * kOutwardY[k]);
        if (!isFinitePoint(centres[k]) ||
            !projectCell(lattice, component, cellCorner, &corners->point[k]))
            corners->point[k] =
                centres[k] + QPointF(kOutwardX[k] * 0.5 * dxMin_, kOutwardY[k] * 0.5 * dyMin_);
    }
    // A cell's outer corner is already on the lattice; only a patch's own corner lies inside
    // its cell by half the gutter.
    if (margin > 0.0f)
        for (int k = 0; k < 4; ++k)
            if (onPatch[k])
                corners->point[k] += QPointF(kOutwardX[k] * margin, kOutwardY[k] * margin);
    return true;
}

ChartDetector::Lattice ChartDetector::linkedCells() const {
    // Cells counted along the links in both directions as the chains count them.
    const int count = int(candidates_.size());
    std::vector<std::vector<std::pair<int, QPoint>>> steps(candidates_.size());
    for (int i = 0; i < count; ++i) {
        for (const bool rightward : {true, false}) {
            const int j = rightward ? candidates_[i].right : candidates_[i].down;
            if (j < 0)
                continue;
            const int cells =
                linkCells(candidates_[i], candidates_[j], rightward ? dxMin_ : dyMin_);
            if (cells == 0)
                continue;
            const QPoint step = rightward ? QPoint(cells, 0) : QPoint(0, cells);
            steps[size_t(i)].emplace_back(j, step);
            steps[size_t(j)].emplace_back(i, -step);
        }
    }
    Lattice lattice;
    lattice.component.assign(candidates_.size(), -1);
    lattice.cell.resize(candidates_.size());
    int largestSize = 0;
    for (int seed = 0; seed < count; ++seed) {
        if (lattice.component[size_t(seed)] >= 0)
            continue;
        lattice.component[size_t(seed)] = seed;
        std::vector<int> pending{seed};
        int size = 0;
        while (!pending.empty()) {
            const int i = pending.back();
            pending.pop_back();
            ++size;
            for (const auto& [j, step] : steps[size_t(i)]) {
                if (lattice.component[size_t(j)] >= 0)
                    continue;
                lattice.component[size_t(j)] = seed;
                lattice.cell[size_t(j)] = lattice.cell[size_t(i)] + step;
                pending.push_back(j);
            }
        }
        if (size > largestSize) {
            largestSize = size;
            lattice.largest = seed;
        }
    }
    return lattice;
}

bool ChartDetector::latticeCornerCentres(const Lattice& lattice, int rows, int columns,
                                         QPointF centres[4], QPoint* firstCell) const {
    const int count = int(candidates_.size());
    int left = std::numeric_limits<int>::max(), top = left;
    int right = std::numeric_limits<int>::min(), bottom = right;
    for (int i = 0; i < count; ++i) {
        if (lattice.component[size_t(i)] != lattice.largest)
            continue;
        left = std::min(left, lattice.cell[size_t(i)].x());
        right = std::max(right, lattice.cell[size_t(i)].x());
        top = std::min(top, lattice.cell[size_t(i)].y());
        bottom = std::max(bottom, lattice.cell[size_t(i)].y());
    }
    if (right - left + 1 != columns || bottom - top + 1 != rows)
        return false;
    // A dark corner patch melts into the gutter: the lattice of the found patches places its
    // cell, or, with too few of them for a projective fit, the other three corner cells
    // complete a parallelogram.
    const QPoint cornerCells[4] = {QPoint(left, top), QPoint(right, top), QPoint(left, bottom),
                                   QPoint(right, bottom)};
    int missing = -1, missingCount = 0;
    for (int k = 0; k < 4; ++k) {
        int holder = -1;
        for (int i = 0; i < count && holder < 0; ++i)
            if (lattice.component[size_t(i)] == lattice.largest &&
                lattice.cell[size_t(i)] == cornerCells[k])
                holder = i;
        if (holder >= 0) {
            centres[k] =
                QPointF(candidates_[size_t(holder)].centreX, candidates_[size_t(holder)].centreY);
        } else if (!projectCell(lattice, lattice.largest, cornerCells[k], &centres[k])) {
            missing = k;
            ++missingCount;
        }
    }
    if (missingCount > 1)
        return false;
    if (missing >= 0)
        centres[missing] = centres[missing ^ 1] + centres[missing ^ 2] - centres[3 - missing];
    *firstCell = cornerCells[0];
    return true;
}

bool ChartDetector::projectCell(const Lattice& lattice, int component, const QPointF& cellPoint,
                                QPointF* point) const {
    // Least-squares projective map from lattice cells to the patch centres of one linked set,
    // so that a corner cell without a patch follows the perspective of the others.
    double normal[8][9] = {};
    int used = 0;
    for (size_t i = 0; i < candidates_.size(); ++i) {
        if (lattice.component[i] != component)
            continue;
        const double u = lattice.cell[i].x(), v = lattice.cell[i].y();
        const double x = candidates_[i].centreX, y = candidates_[i].centreY;
        const double equations[2][9] = {{u, v, 1, 0, 0, 0, -u * x, -v * x, x},
                                        {0, 0, 0, u, v, 1, -u * y, -v * y, y}};
        for (const auto& row : equations)
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 9; ++c)
                    normal[r][c] += row[r] * row[c];
        ++used;
    }
    if (used < 4)
        return false;
    double scale = 0.0;
    for (int r = 0; r < 8; ++r)
        scale = std::max(scale, std::fabs(normal[r][r]));
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(normal[r][col]) > std::fabs(normal[pivot][col]))
                pivot = r;
        // Collinear centres (a single row or column) leave the map undetermined.
        if (std::fabs(normal[pivot][col]) <= 1e-9 * scale)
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
    double h[8];
    for (int r = 0; r < 8; ++r)
        h[r] = normal[r][8] / normal[r][r];
    const double u = cellPoint.x(), v = cellPoint.y();
    const double w = h[6] * u + h[7] * v + 1.0;
    const QPointF mapped((h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w);
    if (!isFinitePoint(mapped))
        return false;
    *point = mapped;
    return true;
}

int ChartDetector::candidateAt(const QPointF& point) const {
    // Far outside the image no run can hold the point, and the conversion would not fit.
    if (!isFinitePoint(point) || std::fabs(point.x()) > 1e9 || std::fabs(point.y()) > 1e9)
        return -1;
    const int x = int(point.x()), y = int(point.y());
    for (size_t i = 0; i < candidates_.size(); ++i) {
        const Candidate& candidate = candidates_[i];
        for (size_t r = 0; r < candidate.runs.size(); ++r) {
            if (candidate.rows[r] == y && candidate.runs[r].firstX <= x &&
                x <= candidate.runs[r].lastX)
                return int(i);
        }
    }
    return -1;
}

void ChartDetector::chooseCorners(Corners* corners) const {
    const Candidate& first = candidates_.front();
    const bool rotated = (first.rightAngle < -5.0f || first.rightAngle > 5.0f) &&
                         (first.downAngle < 85.0f || first.downAngle > 95.0f);
    if (rotated) {
        QPointF top, right, left, bottom;
        bool any = false;
        for (const Candidate& candidate : candidates_) {
            for (size_t i = 0; i < candidate.runs.size(); ++i) {
                const Run& run = candidate.runs[i];
                const double row = candidate.rows[i];
                if (!any || row < top.y())
                    top = QPointF(run.firstX, row);
                if (!any || run.lastX > right.x())
                    right = QPointF(run.lastX, row);
                if (!any || run.firstX < left.x())
                    left = QPointF(run.firstX, row);
                if (!any || row > bottom.y())
                    bottom = QPointF(run.lastX, row);
                any = true;
            }
        }
        corners->point[0] = top;
        corners->point[1] = right;
        corners->point[2] = left;
        corners->point[3] = bottom;
        return;
    }
    // Per image corner: the run point nearest to it with the vertical offset halved lies on the
    // chart's left or right edge, with the vertical offset doubled on its top or bottom edge.
    QPointF side[4], edge[4];
    for (int k = 0; k < 4; ++k) {
        const long long cornerX = kOutwardX[k] < 0 ? 0 : width_;
        const long long cornerY = kOutwardY[k] < 0 ? 0 : height_;
        long long bestSide = std::numeric_limits<long long>::max();
        long long bestEdge = bestSide;
        for (const Candidate& candidate : candidates_) {
            for (size_t i = 0; i < candidate.runs.size(); ++i) {
                const long long px =
                    kOutwardX[k] < 0 ? candidate.runs[i].firstX : candidate.runs[i].lastX;
                const long long dx = px - cornerX;
                const long long dy = candidate.rows[i] - cornerY;
                const long long halved = (long long)(double(dy) * 0.5);
                const long long sideDistance = dx * dx + halved * halved;
                const long long edgeDistance = dx * dx + 4 * dy * dy;
                if (sideDistance < bestSide) {
                    bestSide = sideDistance;
                    side[k] = QPointF(px, candidate.rows[i]);
                }
                if (edgeDistance < bestEdge) {
                    bestEdge = edgeDistance;
                    edge[k] = QPointF(px, candidate.rows[i]);
                }
            }
        }
    }
    corners->point[0] = intersectLines(edge[0], edge[1], side[0], side[2]);
    corners->point[1] = intersectLines(edge[0], edge[1], side[1], side[3]);
    corners->point[2] = intersectLines(edge[2], edge[3], side[0], side[2]);
    corners->point[3] = intersectLines(edge[2], edge[3], side[1], side[3]);
}

int ChartDetector::chainCorners(int start, int rows, int columns, Corners* corners) {
    const int found = chainCells(start, true, columns);
    chainCells(start, false, rows);
    const int acrossEnd = chainEnd(start, true);
    chainCells(acrossEnd, false, rows);
    corners->point[0] = cornerPointOf(candidates_[start], 1);
    corners->point[1] = cornerPointOf(candidates_[acrossEnd], 2);
    corners->point[3] = cornerPointOf(candidates_[chainEnd(acrossEnd, false)], 4);
    corners->point[2] = cornerPointOf(candidates_[chainEnd(start, false)], 3);
    const float margin = gutterMargin(candidates_[start]);
    for (int k = 0; k < 4; ++k) {
        QPointF& p = corners->point[k];
        p += QPointF(kOutwardX[k] * margin, kOutwardY[k] * margin);
        p = QPointF(std::max(0.0, p.x()), std::max(0.0, p.y()));
    }
    return found;
}

void ChartDetector::extrapolateCorners(int foundCells, Corners* corners) const {
    // The widening takes the wedge's darkest, last step as unseen; a chain of all 21 steps
    // already spans the wedge, and widening it would move it one step to the right.
    if (foundCells >= 21)
        return;
    const double n = foundCells;
    for (int left : {0, 2}) {
        QPointF& l = corners->point[left];
        QPointF& r = corners->point[left + 1];
        const QPointF span = r - l;
        r += span / n;
        l -= span * (20.0 - n) / n;
    }
}

int ChartDetector::startCandidate() const {
    int start = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < candidates_.size(); ++i) {
        const Candidate& candidate = candidates_[i];
        for (size_t r = 0; r < candidate.runs.size(); ++r) {
            const double distance =
                std::hypot(double(candidate.runs[r].firstX), double(candidate.rows[r]));
            if (distance < nearest) {
                nearest = distance;
                start = int(i);
            }
        }
    }
    return start;
}

int ChartDetector::detect(int rows, int columns, double x[4], double y[4]) {
    if (!balanced_) {
        qWarning("ChartDetector::detect: the image is black throughout");
        return -1;
    }
    float seedThreshold = 20.0f;
    if (columns == 28 && rows == 40)
        rows = 20;
    if (columns == 21 && rows == 1)
        shapeTolerance_ = 2.5f;
    if ((columns == 15 && rows == 15) || (columns == 20 && rows == 12))
        seedThreshold = 1.0f;

    findAllRowRuns();
    for (int row = 0; row < height_; ++row) {
        for (size_t i = 0; i < rowCells_[row].size(); ++i) {
            Candidate candidate;
            if (!growCandidate(row, rowCells_[row][i].firstX, seedThreshold, &candidate) ||
                !candidate.valid)
                continue;
            consumeRuns(candidate);
            candidates_.push_back(std::move(candidate));
        }
    }
    if (candidates_.size() < 2) {
        qWarning("ChartDetector::detect: %d patch-shaped areas, at least 2 needed",
                 int(candidates_.size()));
        return -1;
    }
    groupBySize();

    Corners corners;
    bool clamp = false;
    if (columns == 24 && rows == 16 && markerCorners(&corners)) {
        clamp = true;
    } else {
        int start = startCandidate();
        latticeVectors();
        linkNeighbours(start);
        for (int i = 0; i < int(candidates_.size()); ++i) {
            if (candidates_[i].right >= 0 || candidates_[i].down >= 0)
                continue;
            linkNeighbours(i);
            if (i == start && i + 1 < int(candidates_.size()))
                start = i + 1;
        }
        minLinkSpacing();
        if (columns == 21 && rows == 1) {
            extrapolateCorners(chainCorners(start, rows, columns, &corners), &corners);
            clamp = true;
        } else if (!fitGrid(rows, columns, &corners)) {
            chooseCorners(&corners);
        }
    }

    double fx[4], fy[4];
    for (int k = 0; k < 4; ++k) {
        fx[k] = corners.point[k].x() / double(width_);
        fy[k] = corners.point[k].y() / double(height_);
        if (!std::isfinite(fx[k]) || !std::isfinite(fy[k])) {
            qWarning("ChartDetector::detect: corner %d is not a finite point (parallel edges)", k);
            return -1;
        }
        if (clamp) {
            fx[k] = std::clamp(fx[k], 0.0, 1.0);
            fy[k] = std::clamp(fy[k], 0.0, 1.0);
        }
    }
    std::copy(fx, fx + 4, x);
    std::copy(fy, fy + 4, y);
    return 0;
}
