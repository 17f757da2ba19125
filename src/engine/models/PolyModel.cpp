/*
 * Fits a polynomial from device values to XYZ or spectra by least squares and samples it into
 * 16-bit look-up grids. A fit expands both the device and the reference values into monomial
 * terms, solves for a square coefficient matrix and inverts that on request. The grid builders
 * then evaluate the leading rows of this matrix at every node, so a fit has to succeed before
 * them. buildLabGrid can also mix in a second model given through setSecondary. The methods share
 * work storage sized to the term count, so one object cannot serve two calls at the same time.
 */
#include "models/PolyModel.h"

#include "base/EngineLog.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "data/MeasurementSet.h"
#include "numerics/NumericRoutines.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Matrix dimensions are passed as int16_t, so larger term or patch counts would not survive the
// casts further down.
constexpr int kMaxDimension = 32767;

// Fills terms channels, channels + 1, ... (below `limit`) with the monomials of degrees 2 to
// order of terms 0 to channels - 1, in the term order. `term(r)` gives access to term r.
template <typename TermAccess>
void fillMonomials(TermAccess term, int channels, int order, int limit) {
    // Each degree is made from the block of the degree before: channel i multiplies only the terms
    // whose lowest channel is i or higher, so no product appears twice. For channels x, y, z
    // degree 2 comes out as xx, xy, xz, yy, yz, zz. The coefficient columns follow this order, so
    // changing it invalidates matrices fitted earlier.
    int previousStart = 0;
    int previousEnd = channels;
    int next = channels;
    for (int degree = 2; degree <= order; ++degree) {
        const int blockStart = next;
        // Start of channel i's part of the previous degree's block: the terms whose lowest
        // channel is i.
        int partStart = previousStart;
        for (int i = 0; i < channels; ++i) {
            const double value = term(i);
            for (int t = partStart; t < previousEnd; ++t) {
                // The limit may fall inside a block. The terms written so far stay valid, which
                // fitSpectrum uses to fill exactly as many rows as the device side has.
                if (next >= limit)
                    return;
                term(next++) = value * term(t);
            }
            // Skips the terms that contain channel i as their lowest. For three channels and
            // degree 3 the start moves by 3 (xx, xy, xz) and then by 2 (yy, yz), which leaves zz
            // for the last channel.
            partStart += static_cast<int>(countMonomials(channels - i, degree - 2));
        }
        previousStart = blockStart;
        previousEnd = next;
    }
}

// std::pow gives not-a-number for a negative base with a fractional exponent, so the curve is
// mirrored through zero: -0.25 with exponent 0.5 gives -0.5.
double signedPower(double value, double exponent) {
    return value < 0.0 ? -std::pow(-value, exponent) : std::pow(value, exponent);
}

// The evaluators shape in float while buildDesignRows shapes in double, so a patch evaluated later
// can differ from its fitted value by float rounding.
float signedPowerF(float value, float exponent) {
    return value < 0.0f ? -std::pow(-value, exponent) : std::pow(value, exponent);
}

// Lets a series of allocations run to its end while keeping the code of the first that failed; the
// cleanup can then treat all pointers alike.
int16_t firstFailure(int16_t current, int16_t next) {
    return current != EngineResult::Success ? current : next;
}

} // namespace

int32_t polyTermCount(int channels, int order) {
    if (channels < 1 || order < 1)
        return -1;
    // The sum is kept in double and checked after each degree, so a high order is rejected before
    // the cast to an integer could overflow. Three channels of order 3 give 3 + 6 + 10 = 19 terms.
    double terms = 0.0;
    for (int degree = 1; degree <= order; ++degree) {
        terms += std::trunc(countMonomials(channels, degree));
        if (terms > kMaxDimension)
            return -1;
    }
    return static_cast<int32_t>(terms);
}

PolyModel::PolyModel(int16_t order, int16_t& result) {
    construct(order, 3, result);
}

PolyModel::PolyModel(int16_t order, uint16_t channels, int16_t& result) {
    construct(order, channels, result);
}

// A rejected order returns before any work storage is allocated, so the caller has to look at
// result before using the model.
void PolyModel::construct(int16_t modelOrder, uint16_t channels, int16_t& result) {
    order = modelOrder;
    channelCount = channels;
    const int32_t terms = polyTermCount(channels, modelOrder);
    if (terms < 0) {
        EngineWarning("PolyModel::PolyModel: order %d with %d channels not usable", modelOrder,
                      channels);
        result = EngineResult::NotUsable;
        return;
    }
    termCount = terms;
    result = allocateWork();
}

PolyModel::~PolyModel() {
    releaseWork();
}

// Also puts the model back to its neutral state: shaping 1, no tone curves, no corrections, no
// neutral axis. Calling it on a fitted model therefore discards the fit and the secondary model.
// It releases first, so the pointers must be null or own their storage on entry.
int16_t PolyModel::allocateWork() {
    releaseWork();
    const auto n = static_cast<int16_t>(termCount);
    int16_t result = EngineResult::Success;
    int16_t code = EngineResult::Success;
    singularValues = allocVector(n, code);
    result = firstFailure(result, code);
    workVector = allocVector(n, code);
    result = firstFailure(result, code);
    NumMatrix** squares[] = {&svdV,         &svdUTransposed, &svdDiagonal, &svdVTimesDiagonal,
                             &coefficients, &secondary,      &inverse};
    for (NumMatrix** square : squares) {
        *square = allocMatrix(n, n, code);
        result = firstFailure(result, code);
    }
    // Zero rows mark a matrix that is allocated but not set. secondaryBlend skips such a
    // secondary, and setSecondary accepts an inverse only while the present one has zero rows.
    if (secondary)
        secondary->rows = 0;
    if (inverse)
        inverse->rows = 0;
    shapingMode = PolyShaping::Power;
    std::fill(std::begin(shaping), std::end(shaping), 1.0f);
    std::fill(std::begin(secondaryShaping), std::end(secondaryShaping), 1.0f);
    std::fill(std::begin(inverseShaping), std::end(inverseShaping), 1.0f);
    for (ToneCurveTable& curve : primaryCurves)
        curve.count = 0;
    for (ToneCurveTable& curve : secondaryCurves)
        curve.count = 0;
    correction.hueNodeCount = 0;
    correction.regionCount = 0;
    neutralAxis = 0;
    if (result != EngineResult::Success)
        EngineWarning("PolyModel::allocateWork: out of memory for %d terms", n);
    return result;
}

// The pointers are set to null after freeing, so the destructor or a repeated allocateWork does
// not free the same storage twice.
void PolyModel::releaseWork() {
    freeVector(singularValues);
    freeVector(workVector);
    singularValues = nullptr;
    workVector = nullptr;
    for (NumMatrix** square : {&svdV, &svdUTransposed, &svdDiagonal, &svdVTimesDiagonal,
                               &coefficients, &secondary, &inverse}) {
        freeMatrix(*square);
        *square = nullptr;
    }
}

// Replaces m by its pseudo-inverse: with m = U W V^T the result is V W^-1 U^T, where singular
// values that count as zero contribute nothing. m must be square and no larger than the term
// count, because the work matrices are shared. The decomposition works in m itself, so after a
// failure its contents are no longer the input.
int16_t PolyModel::pseudoInvert(NumMatrix& m) {
    const int n = m.rows;
    if (m.rows != m.columns || n > termCount || !svdV || !svdUTransposed || !svdDiagonal ||
        !svdVTimesDiagonal || !singularValues || !workVector || singularValues->count < n ||
        workVector->count < n) {
        EngineWarning("PolyModel::pseudoInvert: %d x %d matrix does not fit the model", m.rows,
                      m.columns);
        return EngineResult::NotUsable;
    }
    double* w = singularValues->values;
    if (svdDecompose(m.data, n, n, w, svdV->data, workVector->values) != 0) {
        EngineWarning("PolyModel::pseudoInvert: decomposition did not converge");
        return EngineResult::SvdNoConvergence;
    }
    // At this point m holds U, no longer the matrix passed in. U^T is taken now because the last
    // product writes into m.
    NumMatrix& ut = *svdUTransposed;
    transposeMatrix(ut, m);

    // Singular values at the rounding level of the largest are noise of a rank-deficient
    // matrix; inverting them would blow the coefficients up.
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, w[i]);
    // For 19 terms and a largest singular value of 10 the threshold is about 4.2e-14. It scales
    // with the matrix, so the scale of the data does not alter which values are dropped.
    const double threshold = n * DBL_EPSILON * largest;
    for (int i = 0; i < n; ++i)
        if (w[i] < threshold)
            w[i] = 0.0;
    invertNonZero(w, n);

    NumMatrix& diagonal = *svdDiagonal;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            diagonal.data[i][j] = i == j ? w[i] : 0.0;
    // The size n is passed explicitly because the work matrices have room for the full term count
    // while m may be smaller.
    multiplyMatrices(*svdV, n, diagonal, n, *svdVTimesDiagonal, n);
    multiplyMatrices(*svdVTimesDiagonal, n, ut, n, m, n);
    return EngineResult::Success;
}

// Solves C D = R for the coefficients C through the normal equations, C = (R D^T)(D D^T)^-1, with
// terms in rows and patches in columns. The reference has as many rows as the design, so C is
// square and can itself be inverted later. On success, fitted receives C D, the model's own values
// for the patches.
int16_t PolyModel::solveLeastSquares(const NumMatrix& reference, const NumMatrix& design,
                                     NumMatrix& fitted) {
    const int n = termCount;
    const int patches = design.columns;
    if (!coefficients || design.rows != n || reference.rows != n || reference.columns != patches ||
        fitted.rows < n || fitted.columns < patches) {
        EngineWarning("PolyModel::solveLeastSquares: matrices do not fit the model");
        return EngineResult::NotUsable;
    }
    int16_t result = EngineResult::Success;
    int16_t code = EngineResult::Success;
    NumMatrix* designT = allocMatrix(static_cast<int16_t>(patches), static_cast<int16_t>(n), code);
    result = firstFailure(result, code);
    NumMatrix* crossed = allocMatrix(static_cast<int16_t>(n), static_cast<int16_t>(n), code);
    result = firstFailure(result, code);
    NumMatrix* normal = allocMatrix(static_cast<int16_t>(n), static_cast<int16_t>(n), code);
    result = firstFailure(result, code);
    if (result == EngineResult::Success) {
        transposeMatrix(*designT, design);
        multiplyMatrices(reference, patches, *designT, n, *crossed, n);
        multiplyMatrices(design, patches, *designT, n, *normal, n);
        // Adds a fraction of the mean diagonal element to the diagonal, which damps coefficients
        // that the patches determine poorly. Since it is relative, the same ridge suits any patch
        // count: a ridge of 0.001 with trace 38 and 19 terms adds 0.002 to each diagonal element.
        if (ridge > 0.0) {
            double trace = 0.0;
            for (int i = 0; i < n; ++i)
                trace += normal->data[i][i];
            for (int i = 0; i < n; ++i)
                normal->data[i][i] += ridge * trace / n;
        }
        // From here normal holds its own inverse, which the product for the coefficients needs.
        result = pseudoInvert(*normal);
    }
    if (result == EngineResult::Success) {
        coefficients->rows = static_cast<int16_t>(n);
        coefficients->columns = static_cast<int16_t>(n);
        multiplyMatrices(*crossed, n, *normal, n, *coefficients, n);
        multiplyMatrices(*coefficients, n, design, patches, fitted, n);
    }
    freeMatrix(designT);
    freeMatrix(crossed);
    freeMatrix(normal);
    return result;
}

// Evaluates three output rows for one device colour. The columns must be in the order of
// fillMonomials, as the fits here produce them; evaluateTerms3 expects another order from degree 2
// on, so the two cannot share a matrix. work needs room for all terms of the order. Negative
// outputs become 0, while values above 1 are passed on.
void PolyModel::evaluate(int order, const float device[3], float out[3], const double* const* rows,
                         double* work, const float exponents[3]) {
    for (int c = 0; c < 3; ++c)
        work[c] = signedPowerF(device[c], exponents[c]);
    const int terms = std::max(0, polyTermCount(3, order));
    fillMonomials([work](int r) -> double& { return work[r]; }, 3, order, terms);
    for (int o = 0; o < 3; ++o) {
        float sum = 0.0f;
        for (int t = 0; t < terms; ++t)
            sum += static_cast<float>(rows[o][t] * work[t]);
        out[o] = sum < 0.0f ? 0.0f : sum;
    }
}

int16_t PolyModel::setSecondary(const NumMatrix& matrix, const float parameters[8],
                                const ToneCurveTable curves[3],
                                const LabCorrectionTable* correctionTable,
                                const NumMatrix* inverseMatrix) {
    // A given inverse is taken only while the model has none, so an inverse made by a fit or by an
    // earlier call is kept.
    const bool inverseWanted =
        inverseMatrix && inverseMatrix->rows > 0 && inverse && inverse->rows == 0;
    // Everything is checked before the first write, so a refused call leaves the model as it was.
    if (!secondary || matrix.rows > termCount || matrix.columns > termCount ||
        (inverseWanted &&
         (inverseMatrix->rows > termCount || inverseMatrix->columns > termCount))) {
        EngineWarning("PolyModel::setSecondary: matrix larger than the model");
        return EngineResult::NotUsable;
    }
    secondary->rows = matrix.rows;
    secondary->columns = matrix.columns;
    copyMatrix(matrix, *secondary);
    if (inverseWanted) {
        inverse->rows = inverseMatrix->rows;
        inverse->columns = inverseMatrix->columns;
        copyMatrix(*inverseMatrix, *inverse);
        // The inverse direction undoes the shaping with reciprocal exponents, for example 2
        // becomes 0.5. A parameter of 0 has no reciprocal and counts as 1.
        for (int i = 0; i < 8; ++i)
            inverseShaping[i] = parameters[i] != 0.0f ? 1.0f / parameters[i] : 1.0f;
    }
    std::copy(parameters, parameters + 8, secondaryShaping);
    // A null or empty table does not clear a correction set earlier; only a table with entries
    // replaces it.
    if (correctionTable && (correctionTable->hueNodeCount > 0 || correctionTable->regionCount > 0))
        correction = *correctionTable;
    // The first curve decides for all three, and bendTowardsCurves makes the same test. Since this
    // returns early, anything added to this method for every case belongs above it.
    if (curves[0].count <= 0) {
        secondaryCurves[0].count = 0;
        return EngineResult::Success;
    }
    for (int c = 0; c < 3; ++c) {
        secondaryCurves[c] = curves[c];
        secondaryCurves[c].count =
            std::clamp<int16_t>(curves[c].count, 0, kInterpolationTableCapacity);
    }
    return EngineResult::Success;
}

// The first rows of each column must already hold the degree 1 values; the rows below are filled
// from them. The row count is the limit, so an order with more terms than rows is cut off there.
void expandTerms(NumMatrix& m, int channels, int order) {
    if (channels > m.rows)
        return;
    for (int column = 0; column < m.columns; ++column)
        fillMonomials([&m, column](int r) -> double& { return m.data[r][column]; }, channels, order,
                      m.rows);
}

namespace {

template <typename Shape>
void shapeDesignRows(const NumMatrix& source, NumMatrix& design, int channels, int order,
                     Shape shape) {
    const int rows =
        std::min({channels, static_cast<int>(source.rows), static_cast<int>(design.rows)});
    const int columns = std::min(source.columns, design.columns);
    // Only the first three channels are shaped, so the parameter arrays need three values whatever
    // the channel count. Further channels enter the polynomial as they are.
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < columns; ++s)
            design.data[r][s] = r < 3 ? shape(r, source.data[r][s]) : source.data[r][s];
    expandTerms(design, channels, order);
}

} // namespace

void buildDesignRows(const NumMatrix& source, NumMatrix& design, const float* exponents,
                     int channels, int order) {
    shapeDesignRows(source, design, channels, order,
                    [exponents](int r, double v) { return signedPower(v, exponents[r]); });
}

void buildShapedDesignRows(const NumMatrix& source, NumMatrix& design, const float* parameters,
                           int channels, int order, int32_t mode) {
    shapeDesignRows(source, design, channels, order, [parameters, mode](int r, double v) {
        // The shaping functions work in float, so bias and gain lose double precision here. Any
        // other mode returns the value unshaped.
        const auto x = static_cast<float>(v);
        if (mode == PolyShaping::Bias)
            return static_cast<double>(biasShape(x, parameters[r]));
        if (mode == PolyShaping::Gain)
            return static_cast<double>(gainShape(x, parameters[r]));
        return v;
    });
}

namespace {

// Fills work with the explicit three-channel term table and returns the number of terms used.
int fillTerms3(const float device[3], double* work, const float exponents[3], int termCount) {
    const float x = signedPowerF(device[0], exponents[0]);
    const float y = signedPowerF(device[1], exponents[1]);
    const float z = signedPowerF(device[2], exponents[2]);
    const float x2 = x * x, y2 = y * y, z2 = z * z;
    const float x3 = x2 * x, y3 = y2 * y, z3 = z2 * z;
    const float x4 = x3 * x, y4 = y3 * y, z4 = z3 * z;
    const float order1[] = {x, y, z};
    const float order2[] = {x2, y2, z2, x * y, x * z, y * z};
    const float order3[] = {x3, y3, z3, x2 * y, x * y2, y2 * z, y * z2, x2 * z, x * z2, x * y * z};
    const float order4[] = {x4,      y4,      z4,         x3 * y,     x3 * z,
                            x * y3,  y3 * z,  x * z3,     y * z3,     x2 * y2,
                            x2 * z2, y2 * z2, x2 * y * z, x * y2 * z, x * y * z2};
    const float order5[] = {
        x4 * x,  y4 * y,     z4 * z,      x4 * y,      x4 * z,     x * y4,      y4 * z,
        x * z4,  y * z4,     x3 * y2,     x3 * z2,     x2 * y3,    y3 * z2,     x2 * z3,
        y2 * z3, x3 * y * z, x2 * y2 * z, x2 * y * z2, x * y3 * z, x * y2 * z2, x * y * z3};
    int used = 0;
    auto append = [&](const float* terms, int count) {
        for (int i = 0; i < count; ++i)
            work[used++] = terms[i];
    };
    append(order1, 3);
    // The running totals are 3, 9, 19, 34 and 55, the term counts of orders 1 to 5 for three
    // channels. Any other count uses just the three linear terms, so 20 behaves like 3 and not
    // like 19.
    if (termCount == 9 || termCount == 19 || termCount == 34 || termCount == 55)
        append(order2, 6);
    if (termCount == 19 || termCount == 34 || termCount == 55)
        append(order3, 10);
    if (termCount == 34 || termCount == 55)
        append(order4, 15);
    if (termCount == 55)
        append(order5, 21);
    return used;
}

// Leaves the sums unclamped, so that evaluateTerms3Flagged can still see which outputs were out of
// range.
void sumTerms3(const double* const* rows, const double* work, int terms, float raw[3]) {
    for (int o = 0; o < 3; ++o) {
        float sum = 0.0f;
        for (int t = 0; t < terms; ++t)
            sum += static_cast<float>(rows[o][t] * work[t]);
        raw[o] = sum;
    }
}

} // namespace

void evaluateTerms3(const float device[3], float out[3], const double* const* rows, double* work,
                    const float exponents[3], int termCount) {
    float flag = 0.0f;
    evaluateTerms3Flagged(device, out, rows, work, exponents, termCount, flag);
}

// Sets flag to 1 when an output lies outside 0 to 1 before clamping, and to 0 otherwise. Only the
// lower side is clamped: -0.1 comes out as 0 and 1.2 stays 1.2, both with the flag set.
void evaluateTerms3Flagged(const float device[3], float out[3], const double* const* rows,
                           double* work, const float exponents[3], int termCount, float& flag) {
    const int terms = fillTerms3(device, work, exponents, termCount);
    float raw[3];
    sumTerms3(rows, work, terms, raw);
    flag = 0.0f;
    for (int o = 0; o < 3; ++o) {
        if (raw[o] < 0.0f || raw[o] > 1.0f)
            flag = 1.0f;
        out[o] = raw[o] < 0.0f ? 0.0f : raw[o];
    }
}

namespace {

// The largest a or b that 16 bits can hold in encodeLab: 32768 + 256 * 127.99609375 = 65535.
constexpr float kMaxAB = 127.99609375f;
constexpr float kBlendLimit = 15.0f; // CIEDE2000 at which the secondary model takes over

// Clamps v to [low, high]; a value that is not a number becomes `low`.
float clampFinite(float v, float low, float high) {
    if (!(v >= low))
        return low;
    return v > high ? high : v;
}

// Truncates rather than rounds, so 32767.9 becomes 32767. The negated test also sends not-a-number
// to 0, because converting that to an integer is undefined.
uint16_t encode16(double v) {
    if (!(v > 0.0))
        return 0;
    return v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
}

// Legacy 16-bit L*a*b* of 'mft2' elements: L* 100 = 0xFF00.
void encodeLab(const float Lab[3], uint16_t* out) {
    // L* 50 becomes 32640, and a neutral a or b becomes 32768.
    out[0] = encode16(Lab[0] * 65280.0 / 100.0);
    out[1] = encode16(32768.0 + 256.0 * Lab[1]);
    out[2] = encode16(32768.0 + 256.0 * Lab[2]);
}

// Works on the scale where white is near 100. It also turns not-a-number into 0, so the conversion
// to L*a*b* that follows gets finite input.
void clampXYZ(float XYZ[3]) {
    for (int c = 0; c < 3; ++c)
        XYZ[c] = clampFinite(XYZ[c], 0.0f, 200.0f);
}

void clampAB(float Lab[3]) {
    Lab[1] = clampFinite(Lab[1], -128.0f, kMaxAB);
    Lab[2] = clampFinite(Lab[2], -128.0f, kMaxAB);
}

} // namespace

int16_t PolyModel::checkGrid(const LutRecord& grid, int valuesPerNode, uint32_t deviceSpace,
                             const char* caller) const {
    if (deviceSpace != MeasurementSet::kRGB) {
        EngineWarning("%s: device space is not RGB", caller);
        return EngineResult::DeviceNotRgbOrCmyk;
    }
    // Computed in double so that a large grid cannot overflow the size. A grid of 33 points with 3
    // values a node needs 35937 * 3 * 2 = 215622 bytes.
    const double needed =
        std::pow(static_cast<double>(grid.gridPoints), 3) * valuesPerNode * sizeof(uint16_t);
    // At least two points are needed because the builders divide by gridPoints - 1.
    if (grid.gridPoints < 2 || !grid.grid || needed > grid.gridBytes || valuesPerNode < 1) {
        EngineWarning("%s: grid of %d points with %u bytes does not fit %d values a node", caller,
                      grid.gridPoints, grid.gridBytes, valuesPerNode);
        return EngineResult::NotUsable;
    }
    // The builders read three coefficient rows and write up to termCount values into workVector
    // without further checks.
    if (channelCount != 3 || !coefficients || coefficients->rows < 3 || !workVector ||
        workVector->count < termCount) {
        EngineWarning("%s: not a fitted three-channel model", caller);
        return EngineResult::NotUsable;
    }
    return EngineResult::Success;
}

// Pulls XYZ towards its tone-curved value, strongly near neutral and not at all for saturated
// colours. The weight follows the chroma of the curved colour, not that of the input. Without a
// first curve, XYZ stays as it is.
void PolyModel::bendTowardsCurves(float XYZ[3], const ToneCurveTable curves[3]) const {
    if (curves[0].count <= 0)
        return;
    float curved[3], Lab[3];
    for (int c = 0; c < 3; ++c)
        curved[c] = InterpolateTable(XYZ[c], curves[c]);
    XYZToLabD50(curved, Lab);
    const float chroma = std::sqrt(Lab[1] * Lab[1] + Lab[2] * Lab[2]);
    // Full weight up to chroma 19.2, none from 147.2.
    float weight = std::pow(std::min(1.15f - chroma * 0.0078125f, 1.0f), 5.0f);
    // Above chroma 147.2 the base is negative and so is its fifth power, which would push XYZ away
    // from the curves. In between the weight falls steeply: chroma 83.2 gives 0.5 to the fifth,
    // about 0.03.
    if (!(weight > 0.0f))
        weight = 0.0f;
    for (int c = 0; c < 3; ++c)
        XYZ[c] += weight * (curved[c] - XYZ[c]);
}

// Mixes the secondary model into the primary result according to how far the two disagree. A
// CIEDE2000 difference of 6 gives t = 0.4, so 40 % of the secondary; where both agree the primary
// stays. On entry XYZ and Lab must describe the same colour, and both are updated together.
// Without a secondary matrix they are left alone.
void PolyModel::secondaryBlend(const float device[3], float XYZ[3], float Lab[3]) {
    if (!secondary || secondary->rows < 3)
        return;
    float XYZ2[3], Lab2[3];
    // Overwrites workVector, which is possible because the primary terms in it are already summed
    // into XYZ. The matrix must have its columns in the order of fillTerms3.
    evaluateTerms3(device, XYZ2, secondary->data, workVector->values, secondaryShaping,
                   secondary->columns);
    for (float& v : XYZ2)
        v *= 100.0f;
    clampXYZ(XYZ2);
    bendTowardsCurves(XYZ2, secondaryCurves);
    XYZToLabD50(XYZ2, Lab2);
    // The correction changes Lab2 and through it the blend weight t; the mix below takes XYZ2
    // itself.
    if (correction.hueNodeCount > 0 || correction.regionCount > 0)
        applyLabCorrection(correction, Lab2);
    const float difference =
        DeltaE2000(Lab[0], Lab[1], Lab[2], Lab2[0], Lab2[1], Lab2[2], nullptr, false);
    const float t = difference < kBlendLimit ? difference / kBlendLimit : 1.0f;
    for (int c = 0; c < 3; ++c)
        XYZ[c] = t * XYZ2[c] + (1.0f - t) * XYZ[c];
    XYZToLabD50(XYZ, Lab);
}

int16_t PolyModel::buildLabGrid(LutRecord& grid, const float exponents[3], uint32_t deviceSpace) {
    const int16_t check = checkGrid(grid, 3, deviceSpace, "PolyModel::buildLabGrid");
    if (check != EngineResult::Success)
        return check;
    // The order of steps matters: the curves work on clamped XYZ on the 0 to 100 scale, and the
    // blend compares L*a*b* values made after the primary curves were applied.
    const auto modelLab = [&](const float device[3], float Lab[3]) {
        float XYZ[3];
        evaluate(order, device, XYZ, coefficients->data, workVector->values, exponents);
        for (float& v : XYZ)
            v *= 100.0f;
        clampXYZ(XYZ);
        bendTowardsCurves(XYZ, primaryCurves);
        XYZToLabD50(XYZ, Lab);
        secondaryBlend(device, XYZ, Lab);
        clampAB(Lab);
    };
    const float* n = neutralDevice;
    const float nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    const float top = std::max({n[0], n[1], n[2]});
    // Both nn and top are divisors below, so an all-zero or non-finite neutral turns the axis
    // handling off instead of spoiling the nodes.
    const bool axisUsable = neutralAxis && nn > 0.0f && top > 0.0f && std::isfinite(nn);
    const int points = grid.gridPoints;
    uint16_t* out = grid.grid;
    // Blue varies fastest and red slowest, and out runs on without an index, so each pass of the
    // inner loop has to write exactly three values.
    for (int r = 0; r < points; ++r)
        for (int g = 0; g < points; ++g)
            for (int b = 0; b < points; ++b) {
                const float node[3] = {static_cast<float>(r) / (points - 1),
                                       static_cast<float>(g) / (points - 1),
                                       static_cast<float>(b) / (points - 1)};
                float device[3];
                // The nodes are evenly spaced in the shaped input, and the power gives the device
                // value behind each: node 0.5 with inputShaping 2 stands for device 0.25.
                for (int c = 0; c < 3; ++c)
                    device[c] = std::pow(node[c], inputShaping[c]);
                float Lab[3];
                modelLab(device, Lab);
                if (axisUsable) {
                    // The nearest point of the axis (up to full scale) and the node's distance
                    // from it in grid steps.
                    const float t =
                        std::clamp((device[0] * n[0] + device[1] * n[1] + device[2] * n[2]) / nn,
                                   0.0f, 1.0f / top);
                    const float onAxis[3] = {t * n[0], t * n[1], t * n[2]};
                    float distance = 0.0f;
                    // The axis point is taken back through the inverse shaping, because grid steps
                    // are even in node coordinates and not in device values.
                    for (int c = 0; c < 3; ++c)
                        distance = std::max(
                            distance,
                            std::fabs(node[c] - std::pow(onAxis[c], 1.0f / inputShaping[c])));
                    // The weight falls from 1 on the axis to 0 one grid step away. With 33 points,
                    // a distance of 1/64 is half a step and gives 0.5.
                    const float weight = 1.0f - distance * (points - 1);
                    if (weight > 0.0f) {
                        float axisLab[3];
                        modelLab(onAxis, axisLab);
                        // Subtracting the model's own a and b at the axis point makes a node on
                        // the axis neutral, and the fading weight avoids a jump to the nodes
                        // beside it. L* is kept.
                        Lab[1] -= weight * axisLab[1];
                        Lab[2] -= weight * axisLab[2];
                        // Applies to a node lying on the axis at its full-scale end, the lightest
                        // neutral, which is set to L* 100 exactly.
                        if (weight >= 1.0f && t * top >= 1.0f)
                            Lab[0] = 100.0f;
                    }
                }
                encodeLab(Lab, out);
                out += 3;
            }
    return EngineResult::Success;
}

int PolyModel::spectralBands(const SpectralRecord& spectrum) const {
    return std::min(SpectralRecordCount(spectrum), static_cast<int>(termCount));
}

// Device values are 0 to 255 here, unlike the 0 to 1 of evaluate. The first record must arrive
// with its wavelength range filled in: it fixes the number of bands, and its start, end and step
// are copied to the others. Values are written as percentages.
int16_t PolyModel::evaluateSpectra(const float* deviceTriples, SpectralRecord* records, int count,
                                   const float exponents[3]) {
    if (count <= 0)
        return EngineResult::Success;
    if (channelCount != 3 || !coefficients) {
        EngineWarning("PolyModel::evaluateSpectra: not a three-channel model");
        return EngineResult::NotUsable;
    }
    // The matrix has termCount rows, but only the leading ones belong to bands; the rest are
    // fitted products of bands and are not evaluated.
    const int bands = std::min(spectralBands(records[0]), static_cast<int>(coefficients->rows));
    const auto n = static_cast<int16_t>(termCount);
    int16_t result = EngineResult::Success;
    int16_t code = EngineResult::Success;
    NumMatrix* source = allocMatrix(3, 1, code);
    result = firstFailure(result, code);
    NumMatrix* design = allocMatrix(n, 1, code);
    result = firstFailure(result, code);
    NumMatrix* fitted = allocMatrix(n, 1, code);
    result = firstFailure(result, code);
    if (result == EngineResult::Success) {
        // A copy, so the wavelength range does not depend on records that the loop is writing to.
        const SpectralRecord header = records[0];
        for (int k = 0; k < count; ++k) {
            for (int c = 0; c < 3; ++c)
                source->data[c][0] = deviceTriples[3 * k + c] / 255.0;
            buildDesignRows(*source, *design, exponents, 3, order);
            multiplyMatrices(*coefficients, n, *design, 1, *fitted, bands);
            SpectralRecord& record = records[k];
            record.start = header.start;
            record.end = header.end;
            record.step = header.step;
            for (int j = 0; j < bands; ++j)
                record.values[j] =
                    clampFinite(static_cast<float>(fitted->data[j][0] * 100.0), 0.0f, 200.0f);
        }
    } else {
        EngineWarning("PolyModel::evaluateSpectra: out of memory");
    }
    freeMatrix(source);
    freeMatrix(design);
    freeMatrix(fitted);
    return result;
}

int16_t PolyModel::buildLabGridFromSpectra(SpectralRecord& spectrum, LutRecord& grid,
                                           const float exponents[3], uint32_t deviceSpace) {
    const int16_t check = checkGrid(grid, 3, deviceSpace, "PolyModel::buildLabGridFromSpectra");
    if (check != EngineResult::Success)
        return check;
    const int points = grid.gridPoints;
    uint16_t* out = grid.grid;
    for (int r = 0; r < points; ++r)
        for (int g = 0; g < points; ++g)
            for (int b = 0; b < points; ++b) {
                const float device[3] = {255.0f * r / (points - 1), 255.0f * g / (points - 1),
                                         255.0f * b / (points - 1)};
                // On allocation failure the node keeps the spectrum of the node before.
                evaluateSpectra(device, &spectrum, 1, exponents);
                float XYZ[3], Lab[3];
                // Only XYZ is used from this call. Lab is computed again below, once XYZ has been
                // clamped and bent towards the curves.
                SpectrumToLabD50(spectrum, XYZ, Lab);
                clampXYZ(XYZ);
                bendTowardsCurves(XYZ, primaryCurves);
                XYZToLabD50(XYZ, Lab);
                clampAB(Lab);
                encodeLab(Lab, out);
                out += 3;
            }
    return EngineResult::Success;
}

int16_t PolyModel::buildSpectralGrid(SpectralRecord& spectrum, LutRecord& grid,
                                     const float exponents[3], uint32_t deviceSpace) {
    // Without coefficients the band count is 0, which checkGrid rejects, so the loops below do not
    // run.
    const int bands = std::min(spectralBands(spectrum), coefficients ? coefficients->rows : 0);
    const int16_t check = checkGrid(grid, bands, deviceSpace, "PolyModel::buildSpectralGrid");
    if (check != EngineResult::Success)
        return check;
    const int points = grid.gridPoints;
    uint16_t* out = grid.grid;
    for (int r = 0; r < points; ++r)
        for (int g = 0; g < points; ++g)
            for (int b = 0; b < points; ++b) {
                const float device[3] = {255.0f * r / (points - 1), 255.0f * g / (points - 1),
                                         255.0f * b / (points - 1)};
                evaluateSpectra(device, &spectrum, 1, exponents);
                // Each node takes as many 16-bit values as there are bands. 100 % maps to 65535
                // and 50 % to 32767 after truncation; anything above 100 % is held at full scale,
                // although evaluateSpectra lets it through up to 200.
                for (int j = 0; j < bands; ++j)
                    *out++ = encode16(
                        clampFinite(static_cast<float>(spectrum.values[j] / 100.0), 0.0f, 1.0f) *
                        65535.0);
            }
    return EngineResult::Success;
}

// Patches are paired by index, so equal counts are required before anything else is looked at.
int16_t PolyModel::checkPatches(const MeasurementSet& deviceSet, const MeasurementSet& referenceSet,
                                const char* caller) const {
    if (deviceSet.count != referenceSet.count) {
        EngineWarning("%s: %d device and %d reference patches", caller, deviceSet.count,
                      referenceSet.count);
        return EngineResult::SetsDoNotMatch;
    }
    if (referenceSet.count <= 0 || !referenceSet.records || !deviceSet.records) {
        EngineWarning("%s: no patches", caller);
        return EngineResult::EmptySet;
    }
    if (referenceSet.count > kMaxDimension || channelCount > kMaxDeviceChannels + 1) {
        EngineWarning("%s: %d patches of %d channels exceed the model's dimensions", caller,
                      referenceSet.count, channelCount);
        return EngineResult::NotUsable;
    }
    if (!coefficients || !inverse) {
        EngineWarning("%s: model without work storage", caller);
        return EngineResult::OutOfMemory;
    }
    return EngineResult::Success;
}

void PolyModel::fillDeviceValues(const MeasurementSet& deviceSet, NumMatrix& device,
                                 bool spectralRule) const {
    // The spectral fit treats any set of fewer than five channels that is not CMYK as three
    // values; the XYZ fit does so only for RGB. Other sets use all the channels of the model.
    const bool threeValues =
        spectralRule ? deviceSet.channelCount < 5 && deviceSet.dataSpace != MeasurementSet::kCMYK
                     : deviceSet.dataSpace == MeasurementSet::kRGB;
    const int channels = std::min<int>(channelCount, device.rows);
    for (int k = 0; k < device.columns; ++k) {
        const float* v = deviceSet.records[k].device;
        // Channels that the branches below do not write, such as a fourth one of a CMYK set, stay
        // at 0.
        for (int c = 0; c < channels; ++c)
            device.data[c][k] = 0.0;
        if (deviceSet.dataSpace == MeasurementSet::kCMYK) {
            // Folds black into the other three inks and turns ink percentages into 0 to 1 light
            // values: C 20 and K 10 give 80 * 90 / 100 = 72, and so 0.72.
            for (int c = 0; c < std::min(channels, 3); ++c)
                device.data[c][k] = (100.0 - v[c]) * (100.0 - v[3]) / 100.0 * 2.55 / 255.0;
        } else if (threeValues) {
            for (int c = 0; c < std::min(channels, 3); ++c)
                device.data[c][k] = v[c] / 255.0;
        } else {
            for (int c = 0; c < channels; ++c)
                device.data[c][k] = v[c] / 255.0;
        }
    }
}

// Steps shared by both fits once the reference terms are in place: the design matrix, the
// least-squares solve and the inverse. `fitted` receives the fitted terms (caller frees).
int16_t PolyModel::fitCore(const MeasurementSet& deviceSet, NumMatrix& reference, bool shaped,
                           bool spectralRule, const float exponents[3], uint8_t inverseWanted,
                           NumMatrix*& fitted) {
    const auto n = static_cast<int16_t>(termCount);
    const int16_t patches = reference.columns;
    int16_t result = EngineResult::Success;
    int16_t code = EngineResult::Success;
    NumMatrix* device = allocMatrix(n, patches, code);
    result = firstFailure(result, code);
    NumMatrix* design = allocMatrix(n, patches, code);
    result = firstFailure(result, code);
    fitted = allocMatrix(n, patches, code);
    result = firstFailure(result, code);
    if (result == EngineResult::Success) {
        fillDeviceValues(deviceSet, *device, spectralRule);
        if (shaped)
            buildShapedDesignRows(*device, *design, exponents, channelCount, order, shapingMode);
        else
            buildDesignRows(*device, *design, exponents, channelCount, order);
        // Kept with the model so that later evaluation can use the shaping of the fit. It is
        // stored before the solve and so changes even when the solve fails.
        std::copy(exponents, exponents + 3, shaping);
        result = solveLeastSquares(reference, *design, *fitted);
    }
    if (result == EngineResult::Success && inverseWanted) {
        // The coefficients are copied first because pseudoInvert overwrites its argument. This
        // must follow the solve, since both use the same decomposition storage.
        inverse->rows = coefficients->rows;
        inverse->columns = coefficients->columns;
        copyMatrix(*coefficients, *inverse);
        result = pseudoInvert(*inverse);
        // Zero rows record that there is no inverse, so a half-finished one is not mistaken for a
        // result.
        if (result != EngineResult::Success)
            inverse->rows = 0;
    }
    freeMatrix(device);
    freeMatrix(design);
    return result;
}

// Fits the coefficients to the reference XYZ values and reports how well they match. statistics
// receives the mean and the maximum colour difference by the chosen formula, and is written only
// on success. The coefficients may already be replaced when a later step fails.
int16_t PolyModel::fitXYZ(const MeasurementSet& deviceSet, const MeasurementSet& referenceSet,
                          const float exponents[3], float statistics[2], int formula,
                          uint8_t inverseWanted) {
    int16_t result = checkPatches(deviceSet, referenceSet, "PolyModel::fitXYZ");
    if (result != EngineResult::Success)
        return result;
    const auto patches = static_cast<int16_t>(referenceSet.count);
    NumMatrix* reference = allocMatrix(static_cast<int16_t>(termCount), patches, result);
    NumMatrix* fitted = nullptr;
    for (int k = 0; k < patches && result == EngineResult::Success; ++k) {
        float XYZ[3];
        result = referenceSet.getXYZ(k, XYZ);
        for (int c = 0; c < 3 && result == EngineResult::Success; ++c)
            reference->data[c][k] = XYZ[c] / 100.0;
    }
    if (result == EngineResult::Success) {
        // The reference gets the same monomials as the device values. Only the first three rows
        // are XYZ; the others make the coefficient matrix square, which the inverse needs.
        expandTerms(*reference, channelCount, order);
        result = fitCore(deviceSet, *reference, shapingMode != PolyShaping::Power, false, exponents,
                         inverseWanted, fitted);
    }
    float sum = 0.0f;
    float maximum = 0.0f;
    for (int k = 0; k < patches && result == EngineResult::Success; ++k) {
        float referenceLab[3], XYZ[3], Lab[3];
        result = referenceSet.getLab(k, referenceLab);
        if (result != EngineResult::Success)
            break;
        // The statistics use the fitted values directly, without the clamps, curves and blending
        // that the grid builders apply.
        for (int c = 0; c < 3; ++c)
            XYZ[c] = static_cast<float>(fitted->data[c][k] * 100.0);
        XYZToLabD50(XYZ, Lab);
        const float d = selectDeltaE(formula, Lab, referenceLab);
        maximum = std::max(maximum, d);
        sum += d;
    }
    if (result == EngineResult::Success) {
        statistics[0] = sum / patches;
        statistics[1] = maximum;
    }
    freeMatrix(reference);
    freeMatrix(fitted);
    return result;
}

int16_t PolyModel::fitSpectrum(const MeasurementSet& deviceSet, const MeasurementSet& referenceSet,
                               const float exponents[3], float statistics[2], int formula,
                               uint8_t inverseWanted) {
    if (!referenceSet.spectral) {
        EngineWarning("PolyModel::fitSpectrum: the reference holds no spectra");
        return EngineResult::NotUsable;
    }
    int16_t result = checkPatches(deviceSet, referenceSet, "PolyModel::fitSpectrum");
    if (result != EngineResult::Success)
        return result;
    const SpectralRecord& first = referenceSet.records[0].spectrum;
    const int bands = SpectralRecordCount(first);
    const auto patches = static_cast<int16_t>(referenceSet.count);
    for (int k = 0; k < patches; ++k) {
        const SpectralRecord& s = referenceSet.records[k].spectrum;
        // All spectra share one matrix row per band and the wavelength range of the first patch,
        // so a differing grid would mix wavelengths within a row.
        if (s.start != first.start || s.end != first.end || s.step != first.step) {
            EngineWarning("PolyModel::fitSpectrum: patch %d has another wavelength grid", k);
            return EngineResult::NotUsable;
        }
    }
    // The spectral side keeps the device side's term count: b bands cannot exceed it.
    if (bands <= 0 || bands > termCount) {
        EngineWarning("PolyModel::fitSpectrum: %d bands for %d terms", bands, termCount);
        return EngineResult::NotUsable;
    }
    // Raises the order until the band products can fill all termCount rows. With 31 bands and 55
    // terms, order 2 offers 31 + 496 products, and expandTerms stops after the first 24 of degree
    // 2.
    int spectralOrder = 1;
    double spectralTerms = bands;
    while (spectralTerms < termCount)
        spectralTerms += std::trunc(countMonomials(bands, ++spectralOrder));

    NumMatrix* reference = allocMatrix(static_cast<int16_t>(termCount), patches, result);
    NumMatrix* fitted = nullptr;
    if (result == EngineResult::Success) {
        for (int k = 0; k < patches; ++k)
            for (int j = 0; j < bands; ++j)
                reference->data[j][k] = referenceSet.records[k].spectrum.values[j] / 100.0;
        expandTerms(*reference, bands, spectralOrder);
        // Spectral fits shape the device values by power, whatever shapingMode says, because
        // shaped is passed as false.
        result = fitCore(deviceSet, *reference, false, true, exponents, inverseWanted, fitted);
    }
    float sum = 0.0f;
    float maximum = 0.0f;
    // Starts as a copy of the first patch to get its wavelength range; the band values are
    // replaced for each patch.
    SpectralRecord spectrum = first;
    for (int k = 0; k < patches && result == EngineResult::Success; ++k) {
        float referenceLab[3], XYZ[3], Lab[3];
        result = referenceSet.getLab(k, referenceLab);
        if (result != EngineResult::Success)
            break;
        for (int j = 0; j < bands; ++j)
            spectrum.values[j] = fitted->data[j][k] * 100.0;
        SpectrumToLabD50(spectrum, XYZ, Lab);
        const float d = selectDeltaE(formula, Lab, referenceLab);
        maximum = std::max(maximum, d);
        sum += d;
    }
    if (result == EngineResult::Success) {
        statistics[0] = sum / patches;
        statistics[1] = maximum;
    }
    freeMatrix(reference);
    freeMatrix(fitted);
    return result;
}
