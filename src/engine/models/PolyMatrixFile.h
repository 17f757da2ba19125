#pragma once

#include "numerics/NumMatrix.h"

#include <cstdint>

// Writes `matrix` as a "PolyMatrix" text file (ROWS, COLS, then BEGIN_DATA, one line of
// tab-ended "%lf" numbers per row, END_DATA), numbers in the C locale. The text goes to a
// temporary name in the same folder, renamed to `path` when complete. Returns 0, or -1 when the
// file cannot be created or written (no file is left behind).
int16_t writePolyMatrix(const NumMatrix& matrix, const char* path);
