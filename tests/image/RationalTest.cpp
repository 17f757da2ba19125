#include "Rational.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(RationalTest, DoubleToFraction) {
    struct Case {
        double x;
        int32_t numerator, denominator;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.004, 1, 250},         // through the reciprocal 250
        {1.0 / 3.0, 1, 3},       //
        {2.8, 28, 10},           // not reduced
        {8.0, 8, 1},             //
        {1.0, 1, 1},             //
        {2.34567, 23457, 10000}, // no decimal denominator fits
        {1.0 / 8000, 1, 8000},   //
        {30.0, 30, 1},           // a 30-second exposure
        {0.0, 0, 0},             // unknown: invalid, not a division by zero
        {std::nan(""), 0, 0},    //
        {inf, 0, 0},             //
        {-inf, 0, 0},            //
        {1e12, 0, 0},            // does not fit in 32 bits
        {1e-12, 0, 0},           // its reciprocal does not fit either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const Rational r = DoubleToFraction(c.x);
        EXPECT_EQ(r.numerator, c.numerator);
        EXPECT_EQ(r.denominator, c.denominator);
        EXPECT_EQ(r.isValid(), c.numerator != 0 && c.denominator != 0);
        Rational set(5, 5);
        set.fromDouble(c.x);
        EXPECT_EQ(set.numerator, c.numerator);
    }
    EXPECT_FALSE(Rational().isValid());
    EXPECT_FALSE(Rational(1, 0).isValid());
    EXPECT_FALSE(Rational(0, 1).isValid());
}
