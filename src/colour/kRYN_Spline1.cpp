/*
 * Evaluates a cubic spline from cached second derivatives. The points live in a sorted map;
 * setting or clearing points drops the derived vectors, and value(), x() and y() rebuild them on
 * demand with natural ends. A prior calculate(false) therefore holds its zero end slopes only
 * until the next change of a point. Reading may write this cache, so one object must not be read
 * from several threads at once.
 */
#include "kRYN_Spline1.h"

#include <cfloat>
#include <cmath>

namespace {

// The curve is evaluated with its interval and weights rounded to single precision, as the stored
// curves were made; values beyond the float range are left as they are.
double roundToSingle(double v) {
    // The bound comes first because converting a double beyond the float range is undefined. NaN
    // fails the comparison and passes through unchanged.
    return std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : v;
}

} // namespace

kRYN_Spline1::kRYN_Spline1(const QMap<double, double>& points) {
    setPoints(points);
}

void kRYN_Spline1::invalidate() {
    xs_.clear();
    ys_.clear();
    secondDerivatives_.clear();
    computed_ = false;
}

void kRYN_Spline1::clear() {
    points_.clear();
    invalidate();
}

void kRYN_Spline1::setPoint(double x, double y) {
    // A single NaN or infinity would poison every coefficient of the spline.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    points_.insert(x, y);
    invalidate();
}

void kRYN_Spline1::setPoints(const QMap<double, double>& points) {
    for (auto it = points.cbegin(); it != points.cend(); ++it)
        setPoint(it.key(), it.value());
}

// Solves the tridiagonal system for the second derivatives in two sweeps. The forward sweep keeps
// elimination factors in y2 and right-hand sides in u; the backward sweep turns y2 into the
// result.
void kRYN_Spline1::calculate(bool natural) {
    invalidate();
    const int n = points_.size();
    if (n < 2)
        return;
    xs_ = QVector<double>::fromList(points_.keys());
    ys_ = QVector<double>::fromList(points_.values());
    QVector<double>& y2 = secondDerivatives_;
    y2.fill(0.0, n);
    QVector<double> u(n, 0.0);

    if (!natural) {
        y2[0] = -0.5;
        u[0] = (3.0 / (xs_[1] - xs_[0])) * ((ys_[1] - ys_[0]) / (xs_[1] - xs_[0]));
    }
    // Map keys are distinct and ascending, so the x differences used as divisors are not zero.
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (xs_[i] - xs_[i - 1]) / (xs_[i + 1] - xs_[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double d = (ys_[i + 1] - ys_[i]) / (xs_[i + 1] - xs_[i]) -
                         (ys_[i] - ys_[i - 1]) / (xs_[i] - xs_[i - 1]);
        u[i] = (6.0 * d / (xs_[i + 1] - xs_[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn = 0.0;
    double un = 0.0;
    if (!natural) {
        qn = 0.5;
        un = (3.0 / (xs_[n - 1] - xs_[n - 2])) *
             (0.0 - (ys_[n - 1] - ys_[n - 2]) / (xs_[n - 1] - xs_[n - 2]));
    }
    // With natural ends qn and un are 0, which makes the last second derivative 0.
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    computed_ = true;
}

double kRYN_Spline1::x(int i) {
    if (!computed_)
        calculate(true);
    return i >= 0 && i < xs_.size() ? xs_[i] : 0.0;
}

double kRYN_Spline1::y(int i) {
    if (!computed_)
        calculate(true);
    return i >= 0 && i < ys_.size() ? ys_[i] : 0.0;
}

kRYN_Spline1 kRYN_Spline1::inverted() const {
    QMap<double, double> swapped;
    for (auto it = points_.cbegin(); it != points_.cend(); ++it)
        swapped.insert(it.value(), it.key());
    return kRYN_Spline1(swapped);
}

double kRYN_Spline1::value(double x, double scale) {
    if (points_.isEmpty())
        return x;
    if (points_.size() == 1)
        return points_.first() * scale;
    if (!computed_)
        calculate(true);

    int lo = 0;
    int hi = xs_.size() - 1;
    // Bisects for the interval around x. With knots 0, 1, 2, 3 and x = 1.5 it moves lo to 1, then
    // hi to 2. An x outside the knots ends in the first or last interval.
    while (hi - lo > 1) {
        const int k = (hi + lo) / 2;
        if (xs_[k] > x)
            hi = k;
        else
            lo = k;
    }
    const double h = roundToSingle(xs_[hi] - xs_[lo]);
    // Distinct knots can still lie so close that their distance rounds to 0 in single precision,
    // for example 1e-50; the mean avoids dividing by it.
    if (h == 0.0)
        return (ys_[lo] + ys_[hi]) / 2.0;
    const double a = roundToSingle((xs_[hi] - x) / h);
    const double b = roundToSingle((x - xs_[lo]) / h);

    double result;
    // Between two points at exactly 1.0 the curve stays flat, so the cubic cannot swing past 1.0
    // there.
    if (ys_[lo] == 1.0 && ys_[hi] == 1.0)
        result = 1.0;
    else
        result =
            a * ys_[lo] + b * ys_[hi] +
            ((a * a * a - a) * secondDerivatives_[lo] + (b * b * b - b) * secondDerivatives_[hi]) *
                h * h / 6.0;
    if (scale != 1.0)
        result *= scale;
    return result;
}
