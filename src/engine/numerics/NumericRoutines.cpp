/*
 * Factorises a matrix into singular values and vectors, and supplies independent helpers for
 * reciprocals, monomial counts, bias and gain curves and table inversion. In svdDecompose the
 * order is fixed: bidiagonalise leaves its reflections in a, accumulateRight reads those in the
 * rows, and only then may accumulateLeft overwrite the same storage with U. Both need w and e as
 * the reduction left them. The QR loop then rotates columns of U and V while it drives e to zero.
 */
#include "numerics/NumericRoutines.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxSvdIterations = 30;

// sqrt(a^2 + b^2) scaled by the larger magnitude, so that neither square overflows.
double hypotenuse(double a, double b) {
    // For a = 3 and b = 4 the ratio is 0.75 and the result 4 * sqrt(1.5625) = 5.
    const double absA = std::fabs(a);
    const double absB = std::fabs(b);
    if (absA > absB) {
        const double ratio = absB / absA;
        return absA * std::sqrt(1.0 + ratio * ratio);
    }
    // Both magnitudes are zero here, and the ratio below would be 0 / 0.
    if (absB == 0.0)
        return 0.0;
    const double ratio = absA / absB;
    return absB * std::sqrt(1.0 + ratio * ratio);
}

// A zero sign counts as positive, so adding the result to the sign value never cancels.
double withSignOf(double magnitude, double sign) {
    return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Householder reduction of a to bidiagonal form: the diagonal goes to w, the superdiagonal to
// e (e[0] = 0); the reflections stay in a. Returns the norm bound used by the convergence tests.
double bidiagonalise(double** a, int m, int n, double* w, double* e) {
    double g = 0.0;
    double scale = 0.0;
    double norm = 0.0;
    for (int i = 0; i < n; ++i) {
        const int next = i + 1;
        // scale and g still come from the row step of the previous pass; on the first pass both
        // are 0, which gives e[0] = 0.
        e[i] = scale * g;
        g = 0.0;
        scale = 0.0;
        if (i < m) {
            for (int k = i; k < m; ++k)
                scale += std::fabs(a[k][i]);
            if (scale != 0.0) {
                double s = 0.0;
                for (int k = i; k < m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                const double f = a[i][i];
                // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. A
                // column (3, 4) has scale 7, f = 3/7 and g = -5/7, and w[i] becomes -5.
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][i] = f - g;
                for (int j = next; j < n; ++j) {
                    double dot = 0.0;
                    for (int k = i; k < m; ++k)
                        dot += a[k][i] * a[k][j];
                    const double factor = dot / h;
                    for (int k = i; k < m; ++k)
                        a[k][j] += factor * a[k][i];
                }
                for (int k = i; k < m; ++k)
                    a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = 0.0;
        scale = 0.0;
        // The last column has nothing to its right, so it needs no row reflection.
        if (i < m && i != n - 1) {
            for (int k = next; k < n; ++k)
                scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                double s = 0.0;
                for (int k = next; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][next];
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][next] = f - g;
                // The tail of e serves as scratch space for the scaled row; each later pass
                // overwrites its own element with the real superdiagonal before anything reads it.
                for (int k = next; k < n; ++k)
                    e[k] = a[i][k] / h;
                for (int j = next; j < m; ++j) {
                    double dot = 0.0;
                    for (int k = next; k < n; ++k)
                        dot += a[j][k] * a[i][k];
                    for (int k = next; k < n; ++k)
                        a[j][k] += dot * e[k];
                }
                for (int k = next; k < n; ++k)
                    a[i][k] *= scale;
            }
        }
        // The largest sum of |w| and |e| sets the scale against which later values count as
        // negligible.
        norm = std::max(norm, std::fabs(w[i]) + std::fabs(e[i]));
    }
    return norm;
}

// Builds V from the right-hand reflections stored in the rows of a.
void accumulateRight(double** a, int n, const double* e, double** v) {
    int next = n;
    double g = 0.0;
    // Working from the last reflection back to the first lets each one act only on the trailing
    // block already built.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            // g is e[i + 1] here. Zero means that row i had no reflection, and V only gains a row
            // and column of the identity.
            if (g != 0.0) {
                // Two divisions keep a possible underflow out of the product.
                for (int j = next; j < n; ++j)
                    v[j][i] = (a[i][j] / a[i][next]) / g;
                for (int j = next; j < n; ++j) {
                    double dot = 0.0;
                    for (int k = next; k < n; ++k)
                        dot += a[i][k] * v[k][j];
                    for (int k = next; k < n; ++k)
                        v[k][j] += dot * v[k][i];
                }
            }
            for (int j = next; j < n; ++j) {
                v[i][j] = 0.0;
                v[j][i] = 0.0;
            }
        }
        v[i][i] = 1.0;
        g = e[i];
        next = i;
    }
}

// Builds U in place from the left-hand reflections stored in the columns of a.
void accumulateLeft(double** a, int m, int n, const double* w) {
    for (int i = std::min(m, n) - 1; i >= 0; --i) {
        const int next = i + 1;
        double g = w[i];
        for (int j = next; j < n; ++j)
            a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = next; j < n; ++j) {
                double dot = 0.0;
                for (int k = next; k < m; ++k)
                    dot += a[k][i] * a[k][j];
                const double factor = (dot / a[i][i]) * g;
                for (int k = i; k < m; ++k)
                    a[k][j] += factor * a[k][i];
            }
            for (int j = i; j < m; ++j)
                a[j][i] *= g;
        } else {
            // Without a reflection the column becomes a unit column once 1.0 is added to its
            // diagonal below.
            for (int j = i; j < m; ++j)
                a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }
}

// Applies the plane rotation (c, s) to columns p and q of the first `rows` rows of x.
void rotateColumns(double** x, int rows, int p, int q, double c, double s) {
    for (int r = 0; r < rows; ++r) {
        // Both old values are saved because each new one depends on the two.
        const double y = x[r][p];
        const double z = x[r][q];
        x[r][p] = y * c + z * s;
        x[r][q] = z * c - y * s;
    }
}

bool allFinite(double** a, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            if (!std::isfinite(a[i][j]))
                return false;
    return true;
}

} // namespace

int svdDecompose(double** a, int m, int n, double* w, double** v, double* work) {
    if (m <= 0 || n <= 0)
        return 0;
    // The check comes before a is changed; a NaN would make the equality tests against norm fail.
    if (!allFinite(a, m, n))
        return 1;
    double* e = work;
    const double norm = bidiagonalise(a, m, n, w, e);
    accumulateRight(a, n, e, v);
    accumulateLeft(a, m, n, w);

    // Singular values settle from the last to the first. Each inner pass either accepts w[k] or
    // runs one QR sweep over the block l to k.
    for (int k = n - 1; k >= 0; --k) {
        for (int iteration = 1;; ++iteration) {
            // Find the start l of the unreduced block ending at k; e[0] is always 0.
            bool cancel = true;
            int l = k;
            for (; l >= 0; --l) {
                // A value counts as zero when adding it leaves norm unchanged in double precision,
                // so this sum must not be simplified algebraically. Stopping at l == 0 also keeps
                // w[l - 1] inside the array.
                if (l == 0 || std::fabs(e[l]) + norm == norm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[l - 1]) + norm == norm)
                    break;
            }
            if (cancel) {
                // w[l - 1] is negligible: chase e[l] out of the block.
                double c = 0.0;
                double s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * e[i];
                    e[i] = c * e[i];
                    if (std::fabs(f) + norm == norm)
                        break;
                    const double g = w[i];
                    // f is not zero at this point, so h is positive and both divisions are
                    // defined.
                    const double h = hypotenuse(f, g);
                    w[i] = h;
                    c = g / h;
                    s = -f / h;
                    rotateColumns(a, m, l - 1, i, c, s);
                }
            }
            const double z = w[k];
            // The block has shrunk to one element. A negative value is made positive by negating
            // its column of V, which leaves the product unchanged.
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            // The limit is tested after convergence, so pass 30 can still accept a value but
            // starts no further sweep.
            if (iteration >= kMaxSvdIterations)
                return 1;
            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            double y = w[k - 1];
            double g = e[k - 1];
            double h = e[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = hypotenuse(f, 1.0);
            // g is at least 1 and takes the sign of f, so the inner denominator has a magnitude of
            // at least 1.
            f = ((x - z) * (x + z) + h * ((y / (f + withSignOf(g, f))) - h)) / x;
            double c = 1.0;
            double s = 1.0;
            // Each step rotates two columns of V, then the same two of U, and pushes the unwanted
            // element one place down until it leaves the block at k.
            for (int j = l; j < k; ++j) {
                const int i = j + 1;
                g = e[i];
                y = w[i];
                h = s * g;
                g = c * g;
                double r = hypotenuse(f, h);
                e[j] = r;
                c = f / r;
                s = h / r;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                rotateColumns(v, n, j, i, c, s);
                r = hypotenuse(f, h);
                w[j] = r;
                // With r = 0 both f and h are zero, so the previous c and s are kept and 0 / 0 is
                // avoided.
                if (r != 0.0) {
                    c = f / r;
                    s = h / r;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                rotateColumns(a, m, j, i, c, s);
            }
            // The first step of the sweep stored a value in e[l], which lies outside the block and
            // must be cleared.
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
    return 0;
}

// Only exact zeros are skipped, so a tiny non-zero value becomes a very large reciprocal.
void invertNonZero(double* values, int count) {
    for (int i = 0; i < count; ++i)
        if (values[i] != 0.0)
            values[i] = 1.0 / values[i];
}

double countMonomials(int n, int k) {
    if (n <= 0 || k < 0)
        return 0.0;
    // Each partial product is itself a binomial coefficient, so the result is exact and no
    // factorial overflows for large channel counts.
    double count = 1.0;
    // Multiplying before dividing keeps each step whole: n = 4 and k = 3 give 4, then 4 * 5 / 2 =
    // 10, then 10 * 6 / 3 = 20.
    for (int i = 1; i <= k; ++i)
        count = count * (n - 1 + i) / i;
    return count;
}

float biasShape(float x, float b) {
    b = std::clamp(b, 0.1f, 0.9f);
    // At x = 0.5 the curve returns b: b = 0.25 gives 2 * 0.5 + 1 = 2 and 0.5 / 2 = 0.25. For x
    // from 0 to 1 the clamped b keeps the denominator positive.
    const float denominator = (1.0f / b - 2.0f) * (1.0f - x) + 1.0f;
    return denominator == 0.0f ? x : x / denominator;
}

namespace {

// The gain curve's value, or NaN at its pole.
float gainCurve(float x, float g) {
    // For x = 0.75 and g = 0.25, t = -0.5 * 2 = -1 and the result is -1.75 / -2 = 0.875. At x =
    // 0.5 a finite 1/g gives t = 0 and the result 0.5.
    const float t = (1.0f - 2.0f * x) * (1.0f / g - 2.0f);
    if (t == 1.0f)
        return std::nanf("");
    return (t - x) / (t - 1.0f);
}

} // namespace

float gainShape(float x, float g) {
    const float value = gainCurve(x, std::clamp(g, 0.1f, 0.9f));
    return std::isnan(value) ? 1.0f : value;
}

float gainShapeClamped(float x, float g) {
    // With g = 0, IEEE arithmetic yields NaN, which becomes 1.0 like the pole. Results below 0
    // pass through.
    const float value = gainCurve(x, g);
    return std::isnan(value) || value > 1.0f ? 1.0f : value;
}

void invertTable(const float* input, int n, float* output) {
    if (n <= 0)
        return;
    // A single entry would make n - 1 zero in the division below.
    if (n == 1) {
        output[0] = 0.0f;
        return;
    }
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const long target = static_cast<long>(i) * 65535 / (n - 1);
        // k is not reset, because the targets rise and the input does not fall, so one pass covers
        // both tables. Input 0, 0.1, 0.5, 1 gives k = 0, 2, 3, 3 and output 0, 0.5, 0.75, 0.75;
        // the output never exceeds (n - 1) / n.
        while (k < n - 1 && input[k] * 65535.0 < target)
            ++k;
        output[i] = static_cast<float>(k) / n;
    }
}
