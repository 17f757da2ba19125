/*
 * Allocates, frees, multiplies, transposes and copies matrices whose rows are separate heap blocks
 * reached through a pointer array. The allocator ends that array with a null pointer, and the
 * release walks to this mark without reading the row count, so the two must change together. The
 * arithmetic functions compare sizes with the dimensions stored in the records before they write,
 * so a refused call leaves the destination as it was.
 */
#include "numerics/NumMatrix.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"

#include <cstdio>

NumMatrix* allocMatrix(int16_t rows, int16_t columns, int16_t& result) {
    if (rows < 0 || columns < 0) {
        EngineWarning("allocMatrix: negative dimensions %d x %d", rows, columns);
        result = EngineResult::NotUsable;
        return nullptr;
    }
    auto* matrix = static_cast<NumMatrix*>(EngineAlloc(sizeof(NumMatrix)));
    if (!matrix) {
        result = EngineResult::OutOfMemory;
        return nullptr;
    }
    matrix->rows = rows;
    matrix->columns = columns;
    // One pointer more than the rows and the spare row: a null end mark, so that freeMatrix
    // releases every row even after a user has lowered the row count.
    matrix->data = static_cast<double**>(EngineAlloc(sizeof(double*) * (rows + 2)));
    // Without a pointer array the record still goes back to the caller with data null, a state
    // freeMatrix accepts.
    if (!matrix->data) {
        result = EngineResult::OutOfMemory;
        return matrix;
    }
    // Every slot is cleared before the first row is requested, so a failure part way still leaves
    // a terminated list. With rows = 3 there are 5 slots: 0 to 3 receive rows and 4 stays null.
    for (int i = 0; i < rows + 2; ++i)
        matrix->data[i] = nullptr;
    result = EngineResult::Success;
    for (int i = 0; i <= rows; ++i) {
        // The spare column keeps the request above zero bytes even when columns is 0.
        matrix->data[i] = static_cast<double*>(EngineAlloc(sizeof(double) * (columns + 1)));
        if (!matrix->data[i]) {
            result = EngineResult::OutOfMemory;
            break;
        }
    }
    return matrix;
}

void freeMatrix(NumMatrix* matrix) {
    if (!matrix)
        return;
    if (matrix->data) {
        // Rows after one that could not be allocated are null, as is the end mark.
        for (double** row = matrix->data; *row; ++row)
            EngineFree(*row);
        EngineFree(matrix->data);
    }
    EngineFree(matrix);
}

// The product needs storage of its own: its rows are written while a and b are still being read.
// With inner = 0 the written elements become 0.0.
int16_t multiplyMatrices(const NumMatrix& a, int inner, const NumMatrix& b, int columns,
                         NumMatrix& product, int rows) {
    if (rows < 0 || columns < 0 || inner < 0 || rows > a.rows || inner > a.columns ||
        inner > b.rows || columns > b.columns || rows > product.rows || columns > product.columns) {
        EngineWarning("multiplyMatrices: counts %d x %d x %d exceed the matrices", rows, inner,
                      columns);
        return EngineResult::IndexOutOfRange;
    }
    for (int i = 0; i < rows; ++i) {
        const double* rowA = a.data[i];
        double* rowP = product.data[i];
        for (int j = 0; j < columns; ++j) {
            double sum = 0.0;
            for (int t = 0; t < inner; ++t)
                sum += rowA[t] * b.data[t][j];
            rowP[j] = sum;
        }
    }
    return EngineResult::Success;
}

// Source and destination must not share storage, because writing [j][i] would destroy an element
// that is read later. A 2 x 5 source needs a destination of at least 5 x 2.
int16_t transposeMatrix(NumMatrix& destination, const NumMatrix& source) {
    if (destination.rows < source.columns || destination.columns < source.rows) {
        EngineWarning("transposeMatrix: destination %d x %d too small for %d x %d",
                      destination.rows, destination.columns, source.rows, source.columns);
        return EngineResult::IndexOutOfRange;
    }
    for (int i = 0; i < source.rows; ++i)
        for (int j = 0; j < source.columns; ++j)
            destination.data[j][i] = source.data[i][j];
    return EngineResult::Success;
}

// A larger destination keeps its old elements outside the source's area.
int16_t copyMatrix(const NumMatrix& source, NumMatrix& destination) {
    if (destination.rows < source.rows || destination.columns < source.columns) {
        EngineWarning("copyMatrix: destination %d x %d too small for %d x %d", destination.rows,
                      destination.columns, source.rows, source.columns);
        return EngineResult::IndexOutOfRange;
    }
    for (int i = 0; i < source.rows; ++i)
        for (int j = 0; j < source.columns; ++j)
            destination.data[i][j] = source.data[i][j];
    return EngineResult::Success;
}
