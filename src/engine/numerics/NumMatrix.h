#pragma once

#include <cstdint>

// Heap matrix of doubles with 16-bit dimensions, addressed data[row][column]. The pointer
// array holds rows + 1 rows of columns + 1 doubles (one spare row and column). Users treat a
// matrix whose row count is set to 0 as empty; its storage stays allocated.
struct NumMatrix {
    int16_t rows;
    int16_t columns;
    double** data;
};

// Allocates a rows x columns matrix (elements not initialised). Sets `result` to 0, or to -108
// when an allocation fails: then null when the record itself failed, else the record with its
// dimensions set and the rows that could not be had left null, so that freeMatrix releases
// it. Negative dimensions give -32756 and null.
NumMatrix* allocMatrix(int16_t rows, int16_t columns, int16_t& result);

// Releases every allocated row, the pointer array and the record; null is allowed.
void freeMatrix(NumMatrix* matrix);

// product[i][j] = sum over t < inner of a[i][t] * b[t][j], for i < rows and j < columns.
// The counts are the caller's; when they exceed a record's storage nothing is written and
// -32764 is returned, else 0.
int16_t multiplyMatrices(const NumMatrix& a, int inner, const NumMatrix& b, int columns,
                         NumMatrix& product, int rows);

// destination[j][i] = source[i][j] over the source's dimensions (the destination's dimensions
// are not changed). -32764 and nothing written when the destination is too small, else 0.
int16_t transposeMatrix(NumMatrix& destination, const NumMatrix& source);

// destination[i][j] = source[i][j] over the source's dimensions (dimensions are not copied).
// -32764 and nothing written when the destination is too small, else 0.
int16_t copyMatrix(const NumMatrix& source, NumMatrix& destination);
