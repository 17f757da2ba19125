/*
 * Holds a matrix as one zeroed block and an array of row pointers into it. Construction completes
 * both or releases both, so a null rows_ marks an unusable object whose counts are 0.
 */
#include "numerics/ParamMatrix.h"

#include <algorithm>
#include <cstddef>
#include <new>

ParamMatrix::ParamMatrix(int32_t rows, int32_t columns) {
    if (rows < 0 || columns < 0)
        return;
    const std::size_t elements = static_cast<std::size_t>(rows) * columns;
    // A zero dimension still requests one element, so an empty matrix can be valid.
    block_ = new (std::nothrow) double[elements == 0 ? 1 : elements]();
    rows_ = new (std::nothrow) double*[rows == 0 ? 1 : rows];
    if (!block_ || !rows_) {
        // One of the two allocations may have succeeded and must be returned.
        release();
        return;
    }
    for (int32_t i = 0; i < rows; ++i)
        rows_[i] = block_ + static_cast<std::size_t>(i) * columns;
    rowCount_ = rows;
    columnCount_ = columns;
}

ParamMatrix::~ParamMatrix() {
    release();
}

void ParamMatrix::release() {
    delete[] block_;
    delete[] rows_;
    block_ = nullptr;
    rows_ = nullptr;
    rowCount_ = 0;
    columnCount_ = 0;
}

void ParamMatrix::setIdentity() {
    for (int32_t i = 0; i < rowCount_; ++i)
        for (int32_t j = 0; j < columnCount_; ++j)
            rows_[i][j] = i == j ? 1.0 : 0.0;
}
