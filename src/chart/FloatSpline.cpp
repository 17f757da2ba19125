/*
 * Computes a cubic spline in two steps: the second derivatives at the points, then the value at a
 * position. The first step solves a tridiagonal system by forward elimination and back
 * substitution; the second finds the interval by bisection and needs the same x and y the
 * derivatives came from. evaluateSpline() does both for a single position, so repeated look-ups on
 * the same points cost less through the other two functions.
 */
#include "FloatSpline.h"

#include "ChartLog.h"

#include <QtGlobal>

#include <algorithm>

namespace {

bool increasing(const float* x, int n) {
    for (int i = 1; i < n; ++i) {
        // Written as a negation so that NaN, which compares false, is refused too.
        if (!(x[i] > x[i - 1])) {
            return false;
        }
    }
    return true;
}

} // namespace

void naturalSplineSecondDerivatives(const float* x, const float* y, int n, bool natural,
                                    float* y2) {
    if (n < 1) {
        return;
    }
    std::fill(y2, y2 + n, 0.0f);
    if (n < 2 || !increasing(x, n)) {
        qCWarning(lcChart,
                  "naturalSplineSecondDerivatives: %d points without strictly increasing x, "
                  "straight pieces used",
                  n);
        return;
    }
    std::vector<float> u(static_cast<size_t>(n), 0.0f);
    // Until the back substitution, y2 holds the elimination factors and u the reduced right-hand
    // sides. Natural ends start with both at zero.
    if (!natural) {
        const double h = static_cast<double>(x[1]) - x[0];
        y2[0] = -0.5f;
        u[0] = static_cast<float>(3.0 / h * ((static_cast<double>(y[1]) - y[0]) / h));
    }
    for (int i = 1; i < n - 1; ++i) {
        const double sig =
            (static_cast<double>(x[i]) - x[i - 1]) / (static_cast<double>(x[i + 1]) - x[i - 1]);
        // For finite x, sig lies between 0 and 1 and y2[i - 1] between -1 and 0, so p does not
        // fall below 1 and can be divided by.
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = static_cast<float>((sig - 1.0) / p);
        const double slopes =
            (static_cast<double>(y[i + 1]) - y[i]) / (static_cast<double>(x[i + 1]) - x[i]) -
            (static_cast<double>(y[i]) - y[i - 1]) / (static_cast<double>(x[i]) - x[i - 1]);
        u[static_cast<size_t>(i)] = static_cast<float>(
            (6.0 * slopes / (static_cast<double>(x[i + 1]) - x[i - 1]) - sig * u[i - 1]) / p);
    }
    double qn = 0.0;
    double un = 0.0;
    if (!natural) {
        const double h = static_cast<double>(x[n - 1]) - x[n - 2];
        qn = 0.5;
        un = 3.0 / h * (0.0 - (static_cast<double>(y[n - 1]) - y[n - 2]) / h);
    }
    y2[n - 1] =
        static_cast<float>((un - qn * u[static_cast<size_t>(n - 2)]) / (qn * y2[n - 2] + 1.0));
    // Runs from the end because each y2[k] needs the finished y2[k + 1]. For natural ends and the
    // points (0,0), (1,1), (2,0), the elimination gives y2[1] = -0.25 and u[1] = -3, and this loop
    // turns them into 0, -3, 0.
    for (int k = n - 2; k >= 0; --k) {
        y2[k] =
            static_cast<float>(static_cast<double>(y2[k]) * y2[k + 1] + u[static_cast<size_t>(k)]);
    }
}

float splineValue(const float* x, const float* y, const float* y2, int n, float t) {
    if (n < 1) {
        return 0.0f;
    }
    if (n == 1) {
        return y[0];
    }
    // A position outside the points ends in the first or last interval, where a or b then leaves
    // the range 0 to 1.
    int low = 0;
    int high = n - 1;
    while (high - low > 1) {
        const int k = (high + low) / 2;
        if (x[k] > t) {
            high = k;
        } else {
            low = k;
        }
    }
    const double h = static_cast<double>(x[high]) - x[low];
    if (!(h > 0.0)) {
        return y[low];
    }
    const double a = (static_cast<double>(x[high]) - t) / h;
    const double b = (static_cast<double>(t) - x[low]) / h;
    return static_cast<float>(a * y[low] + b * y[high] +
                              ((a * a * a - a) * y2[low] + (b * b * b - b) * y2[high]) * h * h /
                                  6.0);
}

float evaluateSpline(std::vector<std::pair<float, float>> points, float yScale, float t) {
    const int n = static_cast<int>(points.size());
    std::vector<float> x(points.size());
    std::vector<float> y(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        x[i] = points[i].first;
        y[i] = points[i].second * yScale;
    }
    std::vector<float> y2(points.size());
    naturalSplineSecondDerivatives(x.data(), y.data(), n, true, y2.data());
    return splineValue(x.data(), y.data(), y2.data(), n, t);
}
