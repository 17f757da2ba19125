/*
 * Checks that a parameter vector keeps its own copy of the values, that matrix rows lie back to
 * back in one block, and that negative sizes give an invalid holder.
 */
#include "numerics/ParamMatrix.h"
#include "numerics/ParamVector.h"

#include <gtest/gtest.h>

namespace {

TEST(ParamHolders, VectorCopiesAndMatrixIsContiguous) {
    double values[] = {1.5, -2.0, 3.25};
    ParamVector vector(values, 3);
    ASSERT_TRUE(vector.valid());
    values[0] = 99.0;
    EXPECT_EQ(vector.count(), 3);
    EXPECT_EQ(vector[0], 1.5);
    EXPECT_EQ(vector[2], 3.25);

    ParamMatrix matrix(3, 4);
    ASSERT_TRUE(matrix.valid());
    matrix.setIdentity();
    // Neighbouring row pointers differ by exactly the column count.
    EXPECT_EQ(matrix[1] - matrix[0], 4);
    EXPECT_EQ(matrix[2][2], 1.0);
    EXPECT_EQ(matrix[2][3], 0.0);

    EXPECT_FALSE(ParamVector(values, -1).valid());
    EXPECT_FALSE(ParamMatrix(-2, 3).valid());
}

} // namespace
