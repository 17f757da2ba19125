/*
 * Carries test matrices between Eigen, where inputs and expected values are built, and the
 * NumMatrix under test. A test fills an Eigen matrix, copies it across, runs the numerics, copies
 * the result back and compares by relative size.
 */
#pragma once

#include "numerics/NumMatrix.h"
#include "numerics/NumVector.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <memory>
#include <random>

struct NumMatrixDeleter {
    void operator()(NumMatrix* m) const { freeMatrix(m); }
};
using NumMatrixPtr = std::unique_ptr<NumMatrix, NumMatrixDeleter>;

inline NumMatrixPtr makeNumMatrix(int rows, int columns) {
    // Starts nonzero so that an allocation which never sets it fails the check below. Both
    // dimensions must fit in 16 bits, at most 32767.
    int16_t result = -1;
    NumMatrixPtr m(allocMatrix(static_cast<int16_t>(rows), static_cast<int16_t>(columns), result));
    EXPECT_EQ(result, 0);
    return m;
}

inline NumMatrixPtr toNumMatrix(const Eigen::MatrixXd& source) {
    NumMatrixPtr m =
        makeNumMatrix(static_cast<int>(source.rows()), static_cast<int>(source.cols()));
    for (int i = 0; i < source.rows(); ++i)
        for (int j = 0; j < source.cols(); ++j)
            m->data[i][j] = source(i, j);
    return m;
}

inline Eigen::MatrixXd toEigen(const NumMatrix& m) {
    Eigen::MatrixXd out(m.rows, m.columns);
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.columns; ++j)
            out(i, j) = m.data[i][j];
    return out;
}

// Uniform values in [low, high) from a fixed seed, so every run sees the same matrices.
inline Eigen::MatrixXd randomMatrix(int rows, int columns, double low, double high, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(low, high);
    Eigen::MatrixXd m(rows, columns);
    // The row-by-row draw order is part of what a seed means; swapping the loops changes every
    // non-square matrix.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            m(i, j) = uniform(generator);
    return m;
}

// Largest absolute element difference relative to the largest element of `expected`.
inline double relativeDifference(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected) {
    // The floor avoids 0/0 when `expected` is all zeros. A largest error of 1 against a largest
    // element of 200 gives 0.005.
    const double scale = std::max(expected.cwiseAbs().maxCoeff(), 1e-300);
    return (actual - expected).cwiseAbs().maxCoeff() / scale;
}
