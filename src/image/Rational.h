#pragma once

#include <cstdint>

// An EXIF-style fraction; valid only when numerator and denominator are both non-zero, so
// Rational() and Rational(0, 0) stand for an absent value.
class Rational {
public:
    Rational() = default;
    Rational(int32_t numerator, int32_t denominator)
        : numerator(numerator), denominator(denominator) {}

    bool isValid() const { return numerator != 0 && denominator != 0; }
    // Sets this fraction from DoubleToFraction(x).
    void fromDouble(double x);

    int32_t numerator = 0;
    int32_t denominator = 0;
};

// The fraction of x with a decimal denominator of 1 to 10000, or for |x| < 0.99999 the
// reciprocal of the fraction of 1 / x (so 0.004 gives 1 / 250). 0, NaN, infinities and values
// whose fraction does not fit in 32 bits give the invalid Rational(0, 0).
Rational DoubleToFraction(double x);
