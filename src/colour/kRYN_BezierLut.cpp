/*
 * Samples a smooth curve through control points into a look-up table. A change of points, size or
 * maximum calls invalidate(); value() and table() then call build(), which takes the sorted points
 * from buildControlPolygon(), scales them to table units and averages dense curve samples in each
 * cell. The raw means stay in valueTable_ for interpolation in value(), while integerTable_ holds
 * them clamped and rounded for table().
 */
#include "kRYN_BezierLut.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks a table entry that no part of the curve has reached yet.
constexpr double unsetEntry = -999999.0;

// A table index from a curve coordinate, truncated toward zero; coordinates far outside the table
// are held just outside it so that the conversion stays defined.
long long truncatedIndex(double v, int tableSize) {
    const double limit = static_cast<double>(tableSize) + 1.0;
    if (v > limit)
        return static_cast<long long>(limit);
    if (v < -limit)
        return static_cast<long long>(-limit);
    return static_cast<long long>(std::trunc(v));
}

double bezier(double t, double p1, double c1, double c2, double p2) {
    const double s = 1.0 - t;
    return s * s * s * p1 + 3.0 * t * s * s * c1 + 3.0 * t * t * s * c2 + t * t * t * p2;
}

} // namespace

void kRYN_BezierLut::invalidate() {
    polygonX_.clear();
    polygonY_.clear();
    integerTable_.clear();
    valueTable_.clear();
    polygonReady_ = false;
    tableReady_ = false;
}

void kRYN_BezierLut::addPoint(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    points_.insert(x, y);
    invalidate();
}

void kRYN_BezierLut::setTableSize(int n) {
    if (n == tableSize_)
        return;
    tableSize_ = n;
    invalidate();
}

void kRYN_BezierLut::setOutputMax(int max) {
    if (static_cast<double>(max) == outputMax_)
        return;
    outputMax_ = max;
    invalidate();
}

void kRYN_BezierLut::clear() {
    points_.clear();
    invalidate();
}

void kRYN_BezierLut::buildControlPolygon() {
    invalidate();
    if (points_.size() < 2 || tableSize_ < 1 || tableSize_ > maxTableSize)
        return;
    // QMap yields its keys in ascending order and without duplicates, so build() can walk the
    // segments from left to right.
    polygonX_ = QVector<double>::fromList(points_.keys());
    polygonY_ = QVector<double>::fromList(points_.values());
    integerTable_.resize(tableSize_);
    valueTable_.resize(tableSize_);
    polygonReady_ = true;
}

void kRYN_BezierLut::build() {
    if (!polygonReady_)
        buildControlPolygon();
    if (!polygonReady_)
        return;

    const int n = tableSize_;
    const int count = polygonX_.size();
    // Finer tables need a finer step: two points spanning the whole range give about 4 samples per
    // cell at 256 entries and about 2.4 at 4096.
    const double dt = n <= 256 ? 0.001 : (n <= 4096 ? 0.0001 : 1e-5);
    const double outputRange = outputMax_ - outputMin_;
    const double controlRange = controlMax_ - controlMin_;

    QVector<double> tableX(count);
    QVector<double> tableY(count);
    QVector<double> presetY(count);
    // With 256 entries and a maximum of 255, a point (50, 20) becomes (127.5, 51) in table units.
    for (int k = 0; k < count; ++k) {
        presetY[k] = (presetMax_ - presetMin_) * polygonY_[k] / 100.0 + presetMin_;
        tableX[k] = (n - 1) * polygonX_[k] / (inputMax_ - inputMin_);
        tableY[k] = (presetY[k] + controlMin_) * outputRange / controlRange + outputMin_;
    }

    valueTable_.fill(unsetEntry);

    // The first control y is truncated to a whole number on the 0 to 100 scale, as the stored
    // film curves were built.
    const long long first = truncatedIndex(tableX[0], n);
    // A first y of 12.7 leads in with 12 x 2.55 = 30.6, while the curve itself starts at 32.385.
    const double leadIn =
        std::trunc(presetY[0] + controlMin_) * outputRange / controlRange + outputMin_;
    for (long long i = 0; i <= first && i < n; ++i)
        valueTable_[static_cast<int>(i)] = leadIn;

    long long cell = first;
    for (int k = 0; k + 1 < count; ++k) {
        const double x1 = tableX[k], y1 = tableY[k];
        const double x2 = tableX[k + 1], y2 = tableY[k + 1];
        const double x0 = k > 0 ? tableX[k - 1] : x1;
        const double y0 = k > 0 ? tableY[k - 1] : y1;
        const double x3 = k + 2 < count ? tableX[k + 2] : x2;
        const double y3 = k + 2 < count ? tableY[k + 2] : y2;

        const double c1x = x1 + 0.25 * (x2 - x1);
        const double c2x = x1 + 0.75 * (x2 - x1);
        // The slope at a point is that of the line through its two neighbours, so adjoining
        // segments meet without a kink; the equality tests prevent a division by zero.
        const double c1y = x2 == x0 ? y1 : y1 + (c1x - x1) * (y2 - y0) / (x2 - x0);
        const double c2y = x3 == x1 ? y2 : y2 - (y3 - y1) * (x2 - c2x) / (x3 - x1);

        double sum = 0.0;
        int samples = 0;
        for (double t = 0.0; t <= 1.01; t += dt) {
            const double bx = bezier(t, x1, c1x, c2x, x2);
            const double by = bezier(t, y1, c1y, c2y, y2);
            // Cell 10 collects the samples up to x = 10.5; the first one beyond closes it.
            if (bx <= static_cast<double>(cell) + 0.5) {
                sum += by;
                ++samples;
                continue;
            }
            const double mean = samples > 0 ? sum / samples : by;
            if (cell < n) {
                if (cell > 0)
                    valueTable_[static_cast<int>(cell)] = mean;
                ++cell;
            }
            // The finished mean stands in as the first sample of the next cell, so an entry also
            // carries a share of its left neighbour.
            sum = mean;
            samples = 1;
        }
    }

    // A last point at x = 80 in a 256-entry table fills entries 204 to 255 with its y.
    for (long long i = std::max(0LL, truncatedIndex(tableX[count - 1], n)); i < n; ++i)
        valueTable_[static_cast<int>(i)] = tableY[count - 1];

    for (int i = 0; i < n; ++i) {
        double v = valueTable_[i];
        if (v >= outputMax_)
            v = outputMax_;
        if (!(v > outputMin_)) // also catches a NaN from control points near the double range
            v = outputMin_;
        integerTable_[i] = static_cast<qint32>(std::floor(v + 0.5));
    }
    tableReady_ = true;
}

double kRYN_BezierLut::value(double x) {
    if (!tableReady_)
        build();
    const int n = tableSize_;
    if (!tableReady_ || outputMax_ <= 0.0 || n <= 0 || valueTable_.size() != n)
        return 0.0;
    // A NaN fails the comparison and becomes 0 rather than an invalid index.
    x = x > 0.0 ? std::min(x, 1.0) : 0.0;
    // For 256 entries x = 0.5 gives p = 127.5, the mean of entries 127 and 128; at x = 1 both
    // indexes stop at 255.
    const double p = (n - 1) * x;
    const int i0 = static_cast<int>(p);
    const double f = p - i0;
    const int a = std::min(i0, n - 1);
    const int b = std::min(i0 + 1, n - 1);
    return ((1.0 - f) * valueTable_[a] + f * valueTable_[b]) / outputMax_;
}

const qint32* kRYN_BezierLut::table() {
    if (!tableReady_)
        build();
    return tableReady_ ? integerTable_.constData() : nullptr;
}
