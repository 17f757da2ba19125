/*
 * Checks the allocation, release and basic algebra of the engine's matrices and vectors.
 * Allocation is tested with an injected failure at each step, because the free functions have to
 * cope with a half-built object. The algebra is compared with Eigen, and the counts passed to it
 * are checked against the stored dimensions before anything is written.
 */
#include "numerics/NumMatrix.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "numerics/NumVector.h"

#include "NumTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(NumMatrix, AllocationCarriesSpareRowAndColumn) {
    int16_t result = -1;
    NumMatrix* m = allocMatrix(3, 4, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(m->rows, 3);
    EXPECT_EQ(m->columns, 4);
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 4; ++j)
            m->data[i][j] = i * 10 + j; // spare row and column are writable (ASan watches)
    m->rows = 0;                        // emptied by a user: every row must still be released
    freeMatrix(m);
    freeMatrix(nullptr);

    NumVector* v = allocVector(5, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(v->count, 5);
    // Index 5 is the spare entry behind the five counted ones.
    v->values[5] = 1.0;
    freeVector(v);
}

TEST(NumMatrix, AllocationFailureAtEveryStepIsReleasable) {
    // A 2 x 3 matrix takes 1 record + 1 pointer array + 3 rows.
    for (int successes = 0; successes < 5; ++successes) {
        SCOPED_TRACE(successes);
        FailEngineAllocAfter(successes);
        int16_t result = 0;
        NumMatrix* m = allocMatrix(2, 3, result);
        FailEngineAllocAfter(-1);
        EXPECT_EQ(result, EngineResult::OutOfMemory);
        // The pointer is null when the record itself failed. Otherwise the matrix carries its full
        // dimensions although rows may be absent, and freeMatrix must skip those.
        if (m) {
            EXPECT_EQ(m->rows, 2);
            EXPECT_EQ(m->columns, 3);
        }
        freeMatrix(m);
    }
    for (int successes = 0; successes < 2; ++successes) {
        FailEngineAllocAfter(successes);
        int16_t result = 0;
        NumVector* v = allocVector(4, result);
        FailEngineAllocAfter(-1);
        EXPECT_EQ(result, EngineResult::OutOfMemory);
        if (v) {
            // Unlike a matrix, a vector whose value array failed reports a count of zero.
            EXPECT_EQ(v->count, 0);
        }
        freeVector(v);
    }
    int16_t result = 0;
    EXPECT_EQ(allocMatrix(-1, 3, result), nullptr);
    EXPECT_EQ(result, EngineResult::NotUsable);
}

TEST(NumMatrix, ProductTransposeAndCopyAgreeWithEigen) {
    const Eigen::MatrixXd a = randomMatrix(4, 5, -2, 2, 1);
    const Eigen::MatrixXd b = randomMatrix(5, 3, -2, 2, 2);
    NumMatrixPtr na = toNumMatrix(a), nb = toNumMatrix(b);
    NumMatrixPtr product = makeNumMatrix(4, 3);
    // The counts are the shared inner dimension 5, the result's 3 columns and its 4 rows.
    ASSERT_EQ(multiplyMatrices(*na, 5, *nb, 3, *product, 4), 0);
    EXPECT_LT(relativeDifference(toEigen(*product), a * b), 1e-15);

    NumMatrixPtr transposed = makeNumMatrix(5, 4);
    ASSERT_EQ(transposeMatrix(*transposed, *na), 0);
    // Transposing and copying do no arithmetic, so equality is exact here.
    EXPECT_EQ(toEigen(*transposed), a.transpose());

    NumMatrixPtr copy = makeNumMatrix(4, 5);
    ASSERT_EQ(copyMatrix(*na, *copy), 0);
    EXPECT_EQ(toEigen(*copy), a);
}

TEST(NumMatrix, CountsBeyondTheStorageWriteNothing) {
    NumMatrixPtr a = makeNumMatrix(3, 3), small = makeNumMatrix(2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            small->data[i][j] = 7.0;
    EXPECT_EQ(multiplyMatrices(*a, 3, *a, 3, *small, 3), EngineResult::IndexOutOfRange);
    // The 2 x 2 result would fit, but an inner count of 4 exceeds the three stored columns.
    EXPECT_EQ(multiplyMatrices(*a, 4, *a, 2, *small, 2), EngineResult::IndexOutOfRange);
    EXPECT_EQ(transposeMatrix(*small, *a), EngineResult::IndexOutOfRange);
    EXPECT_EQ(copyMatrix(*a, *small), EngineResult::IndexOutOfRange);
    EXPECT_EQ(small->data[1][1], 7.0);
}

} // namespace
