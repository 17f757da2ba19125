#pragma once

#include <cstdint>

// Singular value decomposition A = U diag(w) V^T of the m x n matrix held in the row pointers
// `a` (Golub-Reinsch: Householder bidiagonalisation, then implicit shifted QR with at most 30
// iterations per singular value). A is replaced by U (m x n); w receives the n singular values,
// not sorted; v (n x n) receives V; work holds n doubles. Returns 0, or 1 when a value does not
// converge or the matrix holds a value that is not finite (the outputs are then undefined).
int svdDecompose(double** a, int m, int n, double* w, double** v, double* work);

// Replaces each element that is not exactly 0.0 by its reciprocal; zeros stay 0.
void invertNonZero(double* values, int count);

// Number of monomials of degree k in n variables: (n + k - 1 choose k). Callers truncate it.
double countMonomials(int n, int k);

// Bias curve x / ((1/b - 2)(1 - x) + 1) with b clamped to [0.1, 0.9] (b = 0.5: identity).
float biasShape(float x, float b);

// Gain curve (t - x) / (t - 1) with t = (1 - 2x)(1/g - 2), g clamped to [0.1, 0.9]
// (g = 0.5: identity). Where the curve has its pole (t = 1) the result is 1.0.
float gainShape(float x, float g);

// The gain curve with g as given; results above 1.0 (and the pole) become 1.0.
float gainShapeClamped(float x, float g);

// Inverts the non-decreasing table `input` of n entries (0 to 1) into `output` (n entries):
// entry i is k / n for the first k whose input reaches i / (n - 1) on the 16-bit scale, never
// going back below the k of the entry before; when no input reaches it, k = n - 1.
void invertTable(const float* input, int n, float* output);
