#pragma once

#include <cstdint>

// The optimiser's direction matrix: row pointers into one owned contiguous block of
// rows x columns doubles (row i starts i x columns doubles after row 0), zero-filled.
class ParamMatrix {
public:
    // valid() is false when either array could not be allocated or a dimension is negative.
    ParamMatrix(int32_t rows, int32_t columns);
    ~ParamMatrix();
    ParamMatrix(const ParamMatrix&) = delete;
    ParamMatrix& operator=(const ParamMatrix&) = delete;

    bool valid() const { return rows_ != nullptr; }
    int32_t rowCount() const { return rowCount_; }
    int32_t columnCount() const { return columnCount_; }
    double* operator[](int32_t row) { return rows_[row]; }
    const double* operator[](int32_t row) const { return rows_[row]; }

    // Sets the matrix to the identity (ones on the diagonal, zeros elsewhere).
    void setIdentity();

private:
    void release();

    int32_t rowCount_ = 0;
    int32_t columnCount_ = 0;
    double* block_ = nullptr;
    double** rows_ = nullptr;
};
