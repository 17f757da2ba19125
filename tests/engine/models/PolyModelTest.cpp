/*
 * Exercises the parts of PolyModel one at a time: construction, expansion of channel values into
 * monomials, evaluation of single colours, pseudo-inversion and the least-squares solve. Matrices
 * hold one term per row and one patch per column; the top rows are the channel values, and
 * expandTerms derives the rows below from them. buildDesignRows shapes the channels before
 * expanding them, and solveLeastSquares finds the coefficients whose product with the design comes
 * closest to the reference. Results are compared with terms written out by hand or with Eigen
 * computations made outside the model.
 */
#include "models/PolyModel.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"

#include "NumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The result starts at -1, so success has to be reported by the constructor and cannot be left
// over from the initial value.
std::unique_ptr<PolyModel> makeModel(int order, int channels = 3) {
    int16_t result = -1;
    auto model = std::make_unique<PolyModel>(static_cast<int16_t>(order),
                                             static_cast<uint16_t>(channels), result);
    EXPECT_EQ(result, 0);
    return model;
}

TEST(PolyModel, TermCountsAndConstructionDefaults) {
    // For three channels the count is the number of monomials of degree 1 up to the order: C(order
    // + 3, 3) - 1, so order 3 gives 20 - 1 = 19 and order 5 gives 56 - 1 = 55. There is no
    // constant term.
    const int expected[] = {3, 9, 19, 34, 55};
    for (int order = 1; order <= 5; ++order) {
        SCOPED_TRACE(order);
        auto model = makeModel(order);
        EXPECT_EQ(model->termCount, expected[order - 1]);
        EXPECT_EQ(model->coefficients->rows, model->termCount);
        // Zero rows mean that no secondary or inverse matrix is present yet.
        EXPECT_EQ(model->secondary->rows, 0);
        EXPECT_EQ(model->inverse->rows, 0);
        // An exponent of 1 leaves a value unchanged, so a channel without a set exponent is not
        // shaped.
        EXPECT_EQ(model->shaping[7], 1.0f);
        EXPECT_EQ(model->primaryCurves[0].count, 0);
    }
    // 36 linear terms and 36 * 37 / 2 = 666 squares and pairwise products.
    EXPECT_EQ(polyTermCount(36, 2), 36 + 666);

    struct Bad {
        int order, channels;
    };
    // The last case has valid-looking arguments, but order 5 with 40 channels would need C(45, 5)
    // - 1 = 1221758 terms, far more than a matrix dimension can hold.
    for (const Bad& bad : {Bad{0, 3}, Bad{-2, 3}, Bad{1, 0}, Bad{5, 40}}) {
        SCOPED_TRACE(std::to_string(bad.order) + " " + std::to_string(bad.channels));
        // Starts at 0 so that a refusal has to be written by the constructor. The refused model is
        // still destroyed at the end of the round, so it must be in a releasable state.
        int16_t result = 0;
        PolyModel model(static_cast<int16_t>(bad.order), static_cast<uint16_t>(bad.channels),
                        result);
        EXPECT_EQ(result, EngineResult::NotUsable);
    }
}

TEST(PolyModel, AllocationFailureAtEveryStepLeavesADestroyableModel) {
    // Two vectors and seven square matrices; find the number of allocations first.
    int total = 0;
    // Lets one more allocation succeed per round until construction completes; total is then the
    // number of allocations it needs.
    for (;; ++total) {
        FailEngineAllocAfter(total);
        int16_t result = 0;
        PolyModel model(2, result);
        FailEngineAllocAfter(-1);
        if (result == 0)
            break;
        ASSERT_EQ(result, EngineResult::OutOfMemory) << total;
        // Called twice to show that a repeated release does no harm; the destructor follows as a
        // third pass over the same members.
        model.releaseWork();
        model.releaseWork();
    }
    // Nine objects with more than nine allocations means that at least one of them takes several,
    // so failures inside a single object are covered too.
    EXPECT_GT(total, 9);
}

TEST(ExpandTerms, TermOrderForOrderThree) {
    // Distinct primes for R, G, B: every monomial is a distinct product.
    const double r = 2, g = 3, b = 5;
    // Terms come degree by degree, and within a degree the earlier channel leads: all products
    // with r stand before those with g and b alone. Stored coefficients depend on this order.
    const double expected[] = {r,         g,         b,         r * r,     r * g,
                               r * b,     g * g,     g * b,     b * b,     r * r * r,
                               r * r * g, r * r * b, r * g * g, r * g * b, r * b * b,
                               g * g * g, g * g * b, g * b * b, b * b * b};
    NumMatrixPtr m = makeNumMatrix(19, 2);
    for (int column = 0; column < 2; ++column) {
        m->data[0][column] = r;
        m->data[1][column] = g;
        m->data[2][column] = b;
    }
    // A product of positive primes cannot be -1, so any write to this row would show.
    m->data[19][0] = -1.0; // the spare row must not be written
    expandTerms(*m, 3, 3);
    for (int row = 0; row < 19; ++row) {
        SCOPED_TRACE(row);
        // Exact comparison works because the products are small integers, at most 125, which a
        // double holds exactly.
        EXPECT_EQ(m->data[row][0], expected[row]);
        EXPECT_EQ(m->data[row][1], expected[row]);
    }
    EXPECT_EQ(m->data[19][0], -1.0);

    // Fewer rows than terms: the rest is not written.
    NumMatrixPtr shortM = makeNumMatrix(7, 1);
    shortM->data[0][0] = r;
    shortM->data[1][0] = g;
    shortM->data[2][0] = b;
    expandTerms(*shortM, 3, 3);
    // Seven rows take r, g, b, r * r, r * g, r * b and g * g, so the last one must hold 9. The
    // expansion stops in the middle of a degree.
    EXPECT_EQ(shortM->data[6][0], g * g);
}

TEST(DesignRows, ShapingModes) {
    NumMatrixPtr source = makeNumMatrix(3, 1);
    source->data[0][0] = 0.25;
    source->data[1][0] = 0.5;
    source->data[2][0] = 0.81;
    NumMatrixPtr design = makeNumMatrix(9, 1);
    const float exponents[] = {2.0f, 1.0f, 0.5f};
    buildDesignRows(*source, *design, exponents, 3, 2);
    // Shaping comes before the expansion: 0.25 squared is 0.0625, and the square in row 3 is taken
    // of that shaped value, not of 0.25.
    const double r = 0.0625, g = 0.5, b = std::pow(0.81, 0.5);
    const double expected[] = {r, g, b, r * r, r * g, r * b, g * g, g * b, b * b};
    for (int row = 0; row < 9; ++row)
        EXPECT_NEAR(design->data[row][0], expected[row], 1e-15) << row;

    const float half[] = {0.5f, 0.5f, 0.5f};
    // A parameter of 0.5 is the neutral setting of both Bias and Gain, so 0.25 stays 0.25. Mode 7
    // also leaves the value as it is, where a power of 0.5 would have turned it into 0.5.
    for (int32_t mode : {PolyShaping::Bias, PolyShaping::Gain, 7}) {
        buildShapedDesignRows(*source, *design, half, 3, 2, mode);
        EXPECT_NEAR(design->data[0][0], 0.25, 1e-7) << mode;
        EXPECT_NEAR(design->data[8][0], 0.81 * 0.81, 1e-6) << mode;
    }
    const float strong[] = {0.05f, 0.9f, 0.5f};
    buildShapedDesignRows(*source, *design, strong, 3, 1, PolyShaping::Bias);
    // The bias curve is x / ((1 / p - 2) * (1 - x) + 1). With p raised from 0.05 to 0.1 the factor
    // is 8 and the result 0.25 / 7, about 0.036; without the limit the factor would be 18 and the
    // result about 0.017.
    EXPECT_NEAR(design->data[0][0], 0.25 / (8.0 * 0.75 + 1.0), 1e-7); // clamped to 0.1
}

TEST(Evaluate, AgreesWithExplicitTermTablesAndClampsNegatives) {
    const float device[] = {0.3f, 0.6f, 0.9f};
    const float exponents[] = {1.8f, 1.0f, 2.2f};
    const float x = std::pow(0.3f, 1.8f), y = 0.6f, z = std::pow(0.9f, 2.2f);
    // Order 1: both functions see a 3 x 3 matrix.
    NumMatrixPtr q = toNumMatrix(randomMatrix(3, 3, -0.2, 1.0, 5));
    // Scratch space for the expanded terms, supplied by the caller; 64 is more than the 9 terms
    // needed here.
    std::vector<double> work(64);
    float a[3], b[3];
    PolyModel::evaluate(1, device, a, q->data, work.data(), exponents);
    evaluateTerms3(device, b, q->data, work.data(), exponents, 3);
    for (int o = 0; o < 3; ++o) {
        EXPECT_FLOAT_EQ(a[o], b[o]);
        // The negative coefficients in q can push an output below zero, so the expected value
        // carries the same lower limit as the functions.
        EXPECT_NEAR(a[o], std::max(0.0, q->data[o][0] * x + q->data[o][1] * y + q->data[o][2] * z),
                    1e-6);
    }

    // Order 2: one coefficient at a time picks out each function's own term.
    const double termOrder[] = {x, y, z, x * x, x * y, x * z, y * y, y * z, z * z};
    // The squares come before the mixed products here, unlike in termOrder. Coefficients for one
    // function therefore give wrong colours in the other from order 2 on: at index 4, evaluate
    // uses x * y, about 0.069, and evaluateTerms3 uses y * y = 0.36.
    const double explicitTable[] = {x, y, z, x * x, y * y, z * z, x * y, x * z, y * z};
    NumMatrixPtr unit = makeNumMatrix(3, 9);
    for (int t = 0; t < 9; ++t) {
        SCOPED_TRACE(t);
        // Column t alone is 1, so each output equals term t itself and a swapped pair of terms
        // shows directly.
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 9; ++c)
                unit->data[o][c] = c == t ? 1.0 : 0.0;
        PolyModel::evaluate(2, device, a, unit->data, work.data(), exponents);
        evaluateTerms3(device, b, unit->data, work.data(), exponents, 9);
        EXPECT_NEAR(a[0], termOrder[t], 1e-6);
        EXPECT_NEAR(b[0], explicitTable[t], 1e-6);
    }

    // Negative outputs become 0; the flag reports outputs outside [0, 1].
    for (int c = 0; c < 3; ++c) {
        // The shaped channels sum to about 0.115 + 0.6 + 0.793 = 1.51, so the rows give -1.51,
        // 1.51 and 0.15. One output is below the range, one above and one inside.
        q->data[0][c] = -1.0;
        q->data[1][c] = 1.0;
        q->data[2][c] = 0.1;
    }
    // Starts outside both possible answers, so the function has to write it.
    float flag = -1.0f;
    evaluateTerms3Flagged(device, b, q->data, work.data(), exponents, 3, flag);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(flag, 1.0f);
    PolyModel::evaluate(1, device, a, q->data, work.data(), exponents);
    EXPECT_EQ(a[0], 0.0f);
    // All three outputs are now about 0.15. The flag still holds 1 from the call before, so this
    // also checks that it is cleared and not just raised.
    for (int c = 0; c < 3; ++c) {
        q->data[0][c] = 0.1;
        q->data[1][c] = 0.1;
    }
    evaluateTerms3Flagged(device, b, q->data, work.data(), exponents, 3, flag);
    EXPECT_EQ(flag, 0.0f);
}

TEST(PseudoInvert, WellConditionedAgreesWithEigen) {
    // One model serves all the sizes: its workspace fits 55 terms, and smaller matrices use part
    // of it.
    auto model = makeModel(5);
    for (int n : {3, 9, 19, 34, 55}) {
        SCOPED_TRACE(n);
        // Entries between -1 and 1 with n added on the diagonal keep the matrix well away from
        // singular, so no singular value is small enough to be dropped and a plain inverse is the
        // right answer.
        const Eigen::MatrixXd a =
            randomMatrix(n, n, -1, 1, 100 + n) + n * Eigen::MatrixXd::Identity(n, n);
        NumMatrixPtr m = toNumMatrix(a);
        // The inverse replaces the contents of m, which is why the original is kept in a.
        ASSERT_EQ(model->pseudoInvert(*m), 0);
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
        const Eigen::MatrixXd expected = svd.matrixV() *
                                         svd.singularValues().cwiseInverse().asDiagonal() *
                                         svd.matrixU().transpose();
        EXPECT_LT(relativeDifference(toEigen(*m), expected), 1e-9);
    }
    NumMatrixPtr nonSquare = makeNumMatrix(3, 4);
    EXPECT_EQ(model->pseudoInvert(*nonSquare), EngineResult::NotUsable);
    // 56 is one row more than the order 5 workspace holds.
    NumMatrixPtr tooLarge = makeNumMatrix(56, 56);
    EXPECT_EQ(model->pseudoInvert(*tooLarge), EngineResult::NotUsable);
}

TEST(PseudoInvert, NotFiniteMatrixFailsAndModelStaysDestroyable) {
    auto model = makeModel(2);
    Eigen::MatrixXd a = Eigen::MatrixXd::Identity(9, 9);
    a(4, 4) = std::nan("");
    NumMatrixPtr m = toNumMatrix(a);
    // The failure is returned as a code, and the model goes through its destructor right
    // afterwards.
    EXPECT_EQ(model->pseudoInvert(*m), EngineResult::SvdNoConvergence);
}

// Design matrices whose normal matrix is singular: the fitted values must be those of a
// least-squares solve on the design matrix itself.
TEST(SolveLeastSquares, RankDeficientDesignsAgreeWithEigen) {
    struct Case {
        const char* name;
        int order;
        Eigen::MatrixXd device; // 3 x N, 0 to 1
    };
    Eigen::MatrixXd identical(3, 24);
    // Identical columns leave a design of rank one.
    identical.colwise() = Eigen::Vector3d(0.4, 0.5, 0.2);
    Eigen::MatrixXd equalChannels = randomMatrix(3, 60, 0.05, 1, 9);
    // With two equal channels, terms such as r * r, r * g and g * g become equal rows of the
    // design.
    equalChannels.row(1) = equalChannels.row(0);
    // Six colours repeated five times give 30 columns but a rank of at most 6, against the 34
    // terms of order 4.
    Eigen::MatrixXd duplicatedPatches = randomMatrix(3, 6, 0.05, 1, 10).replicate(1, 5);
    const Case cases[] = {
        {"fewer patches than terms", 3, randomMatrix(3, 12, 0.05, 1, 7)},
        {"fewer patches than terms, order 5", 5, randomMatrix(3, 24, 0.05, 1, 8)},
        {"all patches identical", 2, identical},
        {"two equal channels", 3, equalChannels},
        {"duplicated patches", 4, duplicatedPatches},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel(c.order);
        const int n = model->termCount;
        const int patches = static_cast<int>(c.device.cols());
        NumMatrixPtr source = toNumMatrix(c.device);
        NumMatrixPtr design = makeNumMatrix(n, patches);
        const float exponents[] = {1.0f, 1.0f, 1.0f};
        buildDesignRows(*source, *design, exponents, 3, c.order);

        // Reference: a smooth function of the device values, expanded like the device side.
        Eigen::MatrixXd xyz(3, patches);
        for (int k = 0; k < patches; ++k) {
            const Eigen::Vector3d d = c.device.col(k);
            xyz.col(k) << 0.4 * d(0) + 0.3 * std::sqrt(d(1)) + 0.2 * d(2) * d(2),
                0.2 * d(0) + 0.7 * d(1) + 0.1 * std::exp(d(2)) - 0.1,
                0.05 * d(0) + 0.1 * d(1) * d(0) + 0.8 * d(2);
        }
        // Has as many rows as the design. The three XYZ rows are filled here, and expandTerms
        // fills the n - 3 rows below from them.
        NumMatrixPtr reference = makeNumMatrix(n, patches);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < patches; ++k)
                reference->data[i][k] = xyz(i, k);
        expandTerms(*reference, 3, c.order);

        NumMatrixPtr fitted = makeNumMatrix(n, patches);
        ASSERT_EQ(model->solveLeastSquares(*reference, *design, *fitted), 0);
        const Eigen::MatrixXd d = toEigen(*design);
        const Eigen::MatrixXd r = toEigen(*reference);
        // Solves on the design itself, because forming the normal matrix squares the condition
        // number. With a deficient rank many coefficient sets fit equally well, but they share the
        // same fitted values, so the products with the design are compared and not q.
        const Eigen::MatrixXd q = d.transpose()
                                      .jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV)
                                      .solve(r.transpose())
                                      .transpose();
        const Eigen::MatrixXd expected = q * d;
        const Eigen::MatrixXd actual = toEigen(*fitted);
        // Dividing by a singular value of zero would show here as an infinity or NaN.
        EXPECT_TRUE(toEigen(*model->coefficients).allFinite());
        EXPECT_LT((actual.topRows(3) - expected.topRows(3)).cwiseAbs().maxCoeff(), 1e-6);
    }
}

// Data made by a known model is recovered.
TEST(SolveLeastSquares, RecoversAKnownModel) {
    struct Case {
        int order, patches;
    };
    // The patches outnumber the terms in each case: 24 to 3, 140 to 9 and 140 to 19, so the data
    // determine the model.
    for (const Case& c : {Case{1, 24}, Case{2, 140}, Case{3, 140}}) {
        SCOPED_TRACE(c.order);
        auto model = makeModel(c.order);
        const int n = model->termCount;
        const Eigen::MatrixXd device = randomMatrix(3, c.patches, 0.02, 1, 40 + c.order);
        const float exponents[] = {2.2f, 1.8f, 1.0f};
        NumMatrixPtr source = toNumMatrix(device);
        NumMatrixPtr design = makeNumMatrix(n, c.patches);
        buildDesignRows(*source, *design, exponents, 3, c.order);
        const Eigen::MatrixXd truth = randomMatrix(3, n, -0.5, 1.0, 50 + c.order);
        // The data lie exactly in the span of the design, so a correct solve leaves only rounding
        // as residual.
        const Eigen::MatrixXd xyz = truth * toEigen(*design);
        NumMatrixPtr reference = makeNumMatrix(n, c.patches);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < c.patches; ++k)
                reference->data[i][k] = xyz(i, k);
        expandTerms(*reference, 3, c.order);
        NumMatrixPtr fitted = makeNumMatrix(n, c.patches);
        ASSERT_EQ(model->solveLeastSquares(*reference, *design, *fitted), 0);
        EXPECT_LT((toEigen(*fitted).topRows(3) - xyz).cwiseAbs().maxCoeff(), 1e-6);
        // Coefficients are compared only for order 1. At higher orders the terms are strongly
        // correlated, and the coefficients may move more than the fitted values do.
        if (c.order == 1) {
            EXPECT_LT((toEigen(*model->coefficients).topRows(3) - truth).cwiseAbs().maxCoeff(),
                      1e-6);
        }
    }
}

// A ridge: the coefficients solve the normal equations with the share of their mean diagonal
// added, and a high order through few colours, each shot several times with its own noise,
// strays less from the colours' smooth function between them than the plain fit does.
TEST(SolveLeastSquares, RidgeKeepsAFitThroughFewColoursSmooth) {
    const int order = 4;
    // 40 colours are barely more than the 34 terms of order 4, so a plain fit has enough freedom
    // to follow the noise.
    const Eigen::MatrixXd colours = randomMatrix(3, 40, 0.05, 1, 60);
    // Three shots, each with its own noise; the reference is the colours' own.
    const Eigen::MatrixXd device =
        colours.replicate(1, 3).cwiseProduct(randomMatrix(3, 120, 0.99, 1.01, 62));
    // Other colours from the same range, used only to judge the fit away from the points it was
    // made from.
    const Eigen::MatrixXd between = randomMatrix(3, 200, 0.05, 1, 61);
    const auto smooth = [](const Eigen::MatrixXd& d) {
        Eigen::MatrixXd xyz(3, d.cols());
        for (int k = 0; k < d.cols(); ++k)
            xyz.col(k) << 0.4 * d(0, k) + 0.3 * std::sqrt(d(1, k)) + 0.2 * d(2, k) * d(2, k),
                0.2 * d(0, k) + 0.7 * d(1, k) + 0.1 * std::exp(d(2, k)) - 0.1,
                0.05 * d(0, k) + 0.1 * d(1, k) * d(0, k) + 0.8 * d(2, k);
        return xyz;
    };
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    // Index 0 holds the largest error of the plain fit, index 1 that of the ridge fit.
    double swing[2] = {};
    for (const double ridge : {0.0, 1e-6}) {
        SCOPED_TRACE(ridge);
        auto model = makeModel(order);
        // Set before the solve, which reads it from the model. Zero gives the plain fit.
        model->ridge = ridge;
        const int n = model->termCount;
        const int patches = static_cast<int>(device.cols());
        NumMatrixPtr source = toNumMatrix(device);
        NumMatrixPtr design = makeNumMatrix(n, patches);
        buildDesignRows(*source, *design, exponents, 3, order);
        // Computed from the clean colours, so the three shots of a colour share one reference
        // while their device values differ by up to one percent.
        const Eigen::MatrixXd xyz = smooth(colours).replicate(1, 3);
        NumMatrixPtr reference = makeNumMatrix(n, patches);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < patches; ++k)
                reference->data[i][k] = xyz(i, k);
        expandTerms(*reference, 3, order);
        NumMatrixPtr fitted = makeNumMatrix(n, patches);
        ASSERT_EQ(model->solveLeastSquares(*reference, *design, *fitted), 0);
        const Eigen::MatrixXd q = toEigen(*model->coefficients);
        // The closed form is checked only with a ridge, since the added diagonal keeps the matrix
        // invertible for the direct solve.
        if (ridge > 0.0) {
            const Eigen::MatrixXd d = toEigen(*design);
            const Eigen::MatrixXd normal = d * d.transpose();
            // The trace divided by n is the mean diagonal entry, so the ridge is relative to the
            // size of the data: 1e-6 adds one millionth of that mean to each of the 34 diagonal
            // entries.
            const Eigen::MatrixXd ridged =
                normal + ridge * normal.trace() / n * Eigen::MatrixXd::Identity(n, n);
            const Eigen::MatrixXd expected = (toEigen(*reference) * d.transpose()) *
                                             ridged.ldlt().solve(Eigen::MatrixXd::Identity(n, n));
            EXPECT_LT((q.topRows(3) - expected.topRows(3)).cwiseAbs().maxCoeff(), 1e-6);
        }
        NumMatrixPtr betweenSource = toNumMatrix(between);
        NumMatrixPtr betweenDesign = makeNumMatrix(n, static_cast<int>(between.cols()));
        buildDesignRows(*betweenSource, *betweenDesign, exponents, 3, order);
        // The comparison yields 0 or 1 and picks the slot for this round.
        swing[ridge > 0.0] =
            (q.topRows(3) * toEigen(*betweenDesign) - smooth(between)).cwiseAbs().maxCoeff();
    }
    std::printf("largest error between the colours: plain %.4f, ridge %.4f\n", swing[0], swing[1]);
    // The ridge has to cut the largest error by more than a quarter, not merely improve it.
    EXPECT_LT(swing[1], 0.75 * swing[0]);
}

TEST(PolyModel, SetSecondaryCopiesAndBoundsWhatItTakes) {
    auto model = makeModel(3);
    NumMatrixPtr matrix = toNumMatrix(randomMatrix(3, 3, 0, 1, 77));
    NumMatrixPtr inverse = toNumMatrix(randomMatrix(3, 3, 0, 1, 78));
    // The shaping array has eight exponents even for a three-channel model; the unused ones are 1.
    const float shaping[8] = {2.0f, 4.0f, 0.5f, 1, 1, 1, 1, 1};
    ToneCurveTable curves[3] = {};
    LabCorrectionTable correction = {};
    correction.hueNodeCount = 2;
    correction.entries[1][LabCorrection::SourceHue] = 42.0f;
    ASSERT_EQ(model->setSecondary(*matrix, shaping, curves, &correction, inverse.get()), 0);
    EXPECT_EQ(model->secondary->rows, 3);
    EXPECT_EQ(model->secondary->data[2][1], matrix->data[2][1]);
    EXPECT_EQ(model->inverse->rows, 3);
    EXPECT_EQ(model->inverse->data[1][2], inverse->data[1][2]);
    // The inverse direction undoes the power, so its exponent is the reciprocal: 1 / 4 = 0.25.
    EXPECT_EQ(model->inverseShaping[1], 0.25f);
    EXPECT_EQ(model->secondaryShaping[0], 2.0f);
    EXPECT_EQ(model->correction.entries[1][LabCorrection::SourceHue], 42.0f);
    EXPECT_EQ(model->secondaryCurves[0].count, 0);

    curves[0].count = 500; // more points than the table holds
    curves[0].pairs[99][0] = 1.0f;
    // The correction table and the inverse are optional and may be passed as null.
    ASSERT_EQ(model->setSecondary(*matrix, shaping, curves, nullptr, nullptr), 0);
    // The count is cut to the capacity, so later loops over the stored curve stay within its
    // table.
    EXPECT_EQ(model->secondaryCurves[0].count, kInterpolationTableCapacity);

    // An order 3 model has 19 terms, so 20 rows are one too many.
    NumMatrixPtr large = makeNumMatrix(20, 20);
    EXPECT_EQ(model->setSecondary(*large, shaping, curves, nullptr, nullptr),
              EngineResult::NotUsable);
    // A refused matrix leaves the earlier 3 x 3 one in place.
    EXPECT_EQ(model->secondary->rows, 3);
}

} // namespace
