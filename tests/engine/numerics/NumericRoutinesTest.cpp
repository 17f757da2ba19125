/*
 * Checks the numeric helpers: singular value decomposition, guarded inversion, monomial counting,
 * tone shaping and table inversion. The decomposition runs through one helper that converts an
 * Eigen matrix, calls the routine and collects its status and factors, so the tests can compare
 * with Eigen's own result and rebuild the input. The other routines are held against closed forms
 * and their edge cases, such as zeros, poles and tables of one entry.
 */
#include "numerics/NumericRoutines.h"

#include "NumTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Decomposition {
    int status;
    Eigen::VectorXd w;
    Eigen::MatrixXd u, v;
};

// svdDecompose works in place: the input matrix is overwritten with U, so a converted copy is
// passed and read back afterwards. The factors are filled in even when the status reports a
// failure, so callers check the status first.
Decomposition decompose(const Eigen::MatrixXd& a) {
    const int m = static_cast<int>(a.rows()), n = static_cast<int>(a.cols());
    NumMatrixPtr na = toNumMatrix(a);
    NumMatrixPtr v = makeNumMatrix(n, n);
    std::vector<double> w(n + 1), work(n + 1);
    Decomposition d;
    d.status = svdDecompose(na->data, m, n, w.data(), v->data, work.data());
    d.w = Eigen::Map<Eigen::VectorXd>(w.data(), n);
    d.u = toEigen(*na);
    d.v = toEigen(*v);
    return d;
}

// Takes its argument by value and sorts that copy. Both sides of a comparison go through it, as
// the routine's values need not come in Eigen's descending order.
Eigen::VectorXd sorted(Eigen::VectorXd values) {
    std::sort(values.data(), values.data() + values.size());
    return values;
}

TEST(SvdDecompose, AgreesWithEigenJacobiSvd) {
    struct Case {
        const char* name;
        Eigen::MatrixXd a;
    };
    Eigen::MatrixXd diagonal = Eigen::MatrixXd::Zero(6, 6);
    // The entries are unordered and one is negative; its singular value must come out as 1.5, with
    // the sign moved into U or V.
    diagonal.diagonal() << 4.0, -1.5, 0.25, 9.0, 2.0, 1e-3;
    std::vector<Case> cases;
    // Adding n times the identity shifts the eigenvalues by n, which keeps these matrices away
    // from singular.
    for (int n : {3, 9, 19, 34, 55})
        cases.push_back({"well-conditioned square",
                         randomMatrix(n, n, -1, 1, n) + n * Eigen::MatrixXd::Identity(n, n)});
    cases.push_back({"diagonal", diagonal});
    cases.push_back({"tall 24 x 3", randomMatrix(24, 3, 0, 1, 24)});
    cases.push_back({"tall 140 x 19", randomMatrix(140, 19, 0, 1, 140)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.a.rows()));
        const Decomposition d = decompose(c.a);
        ASSERT_EQ(d.status, 0);
        const Eigen::JacobiSVD<Eigen::MatrixXd> eigen(c.a,
                                                      Eigen::ComputeThinU | Eigen::ComputeThinV);
        const Eigen::VectorXd expected = sorted(eigen.singularValues());
        // The error is measured against the largest singular value, so the tiny 1e-3 of the
        // diagonal case is not held to a relative precision of its own.
        EXPECT_LT((sorted(d.w) - expected).cwiseAbs().maxCoeff() / expected.maxCoeff(), 1e-9);
        EXPECT_GE(d.w.minCoeff(), 0.0);
        // A = U diag(w) V^T and V orthogonal.
        EXPECT_LT(relativeDifference(d.u * d.w.asDiagonal() * d.v.transpose(), c.a), 1e-12);
        const auto n = c.a.cols();
        EXPECT_LT((d.v.transpose() * d.v - Eigen::MatrixXd::Identity(n, n)).cwiseAbs().maxCoeff(),
                  1e-12);
    }
}

TEST(SvdDecompose, NonFiniteInputFails) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Eigen::MatrixXd a = randomMatrix(5, 5, -1, 1, 3);
        a(2, 3) = bad;
        EXPECT_EQ(decompose(a).status, 1);
    }
}

TEST(SvdDecompose, ZeroMatrixGivesZeroValues) {
    const Decomposition d = decompose(Eigen::MatrixXd::Zero(4, 4));
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.w.cwiseAbs().maxCoeff(), 0.0);
}

TEST(InvertNonZero, ZerosStay) {
    double values[] = {2.0, 0.0, -4.0};
    invertNonZero(values, 3);
    EXPECT_EQ(values[0], 0.5);
    // A zero stays zero instead of becoming infinite, as a pseudo-inverse needs.
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[2], -0.25);
}

TEST(CountMonomials, BinomialCoefficients) {
    struct Case {
        int n, k;
        double expected;
    };
    // The count is (n + k - 1 choose k), the monomials of degree exactly k in n variables. For n =
    // 3 and k = 2 that is (4 choose 2) = 6, and for n = 36 it is (37 choose 2) = 666.
    const Case cases[] = {{3, 1, 3},
                          {3, 2, 6},
                          {3, 3, 10},
                          {3, 4, 15},
                          {3, 5, 21},
                          {36, 2, 666},
                          {71, 2, 2556},
                          {3, 0, 1},
                          {120, 5, 225150024}, // (124 choose 5): no
                                               // factorial overflow
                          {0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.k));
        EXPECT_EQ(countMonomials(c.n, c.k), c.expected);
    }
}

TEST(ShapingCurves, IdentityClampAndPole) {
    for (float x : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
        EXPECT_FLOAT_EQ(gainShape(x, 0.5f), x);
        EXPECT_FLOAT_EQ(biasShape(x, 0.5f), x);
        // The shape parameter is held between 0.1 and 0.9, so values outside give the same curve
        // as the nearest limit.
        EXPECT_EQ(gainShape(x, 0.05f), gainShape(x, 0.1f));
        EXPECT_EQ(biasShape(x, 0.95f), biasShape(x, 0.9f));
        EXPECT_FLOAT_EQ(gainShape(1.0f, 0.3f), 1.0f);
    }
    // g = 0.1: t = 8 (1 - 2x) reaches 1 at x = 7/16, the curve's pole.
    EXPECT_EQ(gainShape(0.4375f, 0.1f), 1.0f);
    EXPECT_EQ(gainShapeClamped(0.4375f, 0.1f), 1.0f);
    EXPECT_TRUE(std::isfinite(gainShapeClamped(0.5f, 0.0f)));
    // Unclamped g: values above 1 are capped.
    EXPECT_LE(gainShapeClamped(0.9f, 0.05f), 1.0f);
    // With 1 / 0.25 - 2 = 2 the denominator is 2 * 0.5 + 1 = 2, so the expected value is 0.25.
    EXPECT_NEAR(biasShape(0.5f, 0.25f), 0.5f / (2.0f * 0.5f + 1.0f), 1e-7);
}

TEST(InvertTable, IdentityAndTooShortTables) {
    for (int n : {2, 17, 256, 4096}) {
        SCOPED_TRACE(n);
        std::vector<float> identity(n), inverse(n);
        for (int i = 0; i < n; ++i)
            identity[i] = static_cast<float>(i) / (n - 1);
        invertTable(identity.data(), n, inverse.data());
        // The inverse is scaled by n and not by n - 1, so its last entry stays below 1: 0.5 for n
        // = 2 and 255 / 256 for n = 256.
        EXPECT_FLOAT_EQ(inverse[n - 1], static_cast<float>(n - 1) / n);
        for (int i = 1; i < n; ++i)
            ASSERT_GE(inverse[i], inverse[i - 1]);
    }
    // An input that never reaches the top: the search stays inside the table.
    std::vector<float> low(8, 0.25f), inverse(8);
    invertTable(low.data(), 8, inverse.data());
    EXPECT_FLOAT_EQ(inverse[7], 7.0f / 8.0f);
    // The output starts at -1 to show that a table of one entry is still written, with 0.
    float single = 0.5f, out = -1.0f;
    invertTable(&single, 1, &out);
    EXPECT_EQ(out, 0.0f);
}

} // namespace
