/*
 * Finds the smallest power of ten, up to 10000, that makes the value whole within 1e-5: 2.8 fails
 * at 1 and gives 28/10.
 */
#include "Rational.h"

#include <cmath>
#include <limits>

namespace {

// Guards the casts below, which are undefined outside the int32_t range; NaN fails both
// comparisons.
bool fitsInt32(double value) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

Rational decimalFraction(double x) {
    for (int32_t d = 1; d <= 10000; d *= 10) {
        const double scaled = x * d + 0.5;
        if (!fitsInt32(scaled))
            return Rational(0, 0);
        const auto n = static_cast<int32_t>(scaled);
        if (std::fabs(x * d - n) < 1e-5)
            return Rational(n, d);
    }
    const double scaled = 0.5 + x * 10000;
    if (!fitsInt32(scaled))
        return Rational(0, 0);
    return Rational(static_cast<int32_t>(scaled), 10000);
}

} // namespace

Rational DoubleToFraction(double x) {
    if (x == 0.0 || !std::isfinite(x))
        return Rational(0, 0);
    // Small values keep precision through their reciprocal: 0.3 becomes 33333/10000, swapped to
    // 10000/33333. An invalid 0/0 stays invalid when swapped.
    if (std::fabs(x) < 0.99999) {
        const Rational reciprocal = decimalFraction(1.0 / x);
        return Rational(reciprocal.denominator, reciprocal.numerator);
    }
    return decimalFraction(x);
}

void Rational::fromDouble(double x) {
    *this = DoubleToFraction(x);
}
