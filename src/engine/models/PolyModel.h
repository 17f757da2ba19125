#pragma once

#include "colorimetry/EngineSpectra.h"
#include "data/ProfileData.h"
#include "models/LabCorrectionTable.h"
#include "models/ToneCurveTable.h"
#include "numerics/NumMatrix.h"
#include "numerics/NumVector.h"

#include <cstdint>

struct MeasurementSet;

// Shaping of the device values before the monomials are formed.
namespace PolyShaping {
constexpr int32_t Power = 0; // per-channel exponent
constexpr int32_t Bias = 1;  // biasShape with the parameter clamped to [0.1, 0.9]
constexpr int32_t Gain = 2;  // gainShape
} // namespace PolyShaping

// Polynomial regression from device values to XYZ (or spectral) terms: every device value is
// shaped per channel, all monomials of the shaped values up to `order` (no constant term) form
// the terms, and a least-squares fit maps the device terms of the chart patches onto the same
// monomials of the reference values. Row r of `coefficients` holds the coefficients of output
// term r (rows 0 to 2: X, Y, Z or the first spectral bands).
//
// Term order: degree 1 is the channels in order; degree d is built channel by channel, channel
// i times every degree d - 1 term from the first whose lowest channel is i to the last (three
// channels, order 2: R, G, B, RR, RG, RB, GG, GB, BB).
//
// Created with new, destroyed with delete; the fields are the owner's to set between fits.
class PolyModel {
public:
    // Three channels. `result` receives 0, -108 (allocation failure) or -32756 (order below 1,
    // or more terms than 16-bit dimensions hold). The model is destroyable in every case.
    PolyModel(int16_t order, int16_t& result);
    PolyModel(int16_t order, uint16_t channels, int16_t& result);
    ~PolyModel();
    PolyModel(const PolyModel&) = delete;
    PolyModel& operator=(const PolyModel&) = delete;

    // Allocates the work storage, the coefficient, secondary and inverse matrices (the last two
    // with row count 0) and sets the defaults. Returns the code of the first failing
    // allocation (-108), else 0.
    int16_t allocateWork();
    // Frees all of it; safe on a partly allocated model and when called twice.
    void releaseWork();

    // Replaces the square matrix `m` (at most term count rows) by its pseudo-inverse through
    // the model's work storage. Singular values below size x epsilon x the largest are
    // dropped, so rounding noise of a rank-deficient matrix is not inverted. Returns 0,
    // -32759 when the decomposition does not converge (m is then undefined) or -32756 when m
    // is not square or larger than the work storage.
    int16_t pseudoInvert(NumMatrix& m);

    // Fits the model to the patches: device values of `deviceSet` (RGB: the first three / 255;
    // CMYK: (100 - ink)(100 - black) / 10000 for C, M, Y; other spaces every channel / 255),
    // shaped with `exponents` (or, with a shaping mode, the mode's curve with these parameters),
    // onto the XYZ of `referenceSet` (/ 100) expanded to the same monomials. The exponents
    // become shaping[0..2]; with `inverse` set the inverse matrix becomes the pseudo-inverse of
    // the coefficients. statistics[0], [1]: mean and maximum colour difference (selectDeltaE
    // with `formula`) between the fitted and the reference L*a*b*. Returns 0, -108, -32759
    // (decomposition failed), -32767 (the sets differ in size), -32761 (no patches), -32756
    // (more than 32767 patches, or more channels than a record holds) or an accessor's code
    // (-32764, -32766). Temporaries are released on every path.
    int16_t fitXYZ(const MeasurementSet& deviceSet, const MeasurementSet& referenceSet,
                   const float exponents[3], float statistics[2], int formula, uint8_t inverse);
    // As fitXYZ onto the reference spectra (percent / 100; bands b of the first record's
    // grid) expanded, as b variables, to the smallest order whose monomials reach the term
    // count. Always exponent shaping. The statistics compare the L*a*b* of the fitted spectra
    // (D50, 2 degree) with the reference. Also -32756 when the reference holds no spectra, a
    // record's grid differs from the first, or b exceeds the term count.
    int16_t fitSpectrum(const MeasurementSet& deviceSet, const MeasurementSet& referenceSet,
                        const float exponents[3], float statistics[2], int formula,
                        uint8_t inverse);

    // Least-squares core of the fits: with the n x N design matrix D (n = term count, N
    // patches) and the reference terms R (n x N), coefficients = R D^T (D D^T + r I)^+ (the
    // normal-equation solution of R = Q D; r from `ridge`) and `fitted` (n x N) = coefficients
    // x D. Returns 0, -108,
    // -32759 (decomposition failed) or -32756 (dimensions do not match the model).
    int16_t solveLeastSquares(const NumMatrix& reference, const NumMatrix& design,
                              NumMatrix& fitted);

    // Evaluates a three-channel model of `order` for one device triple (0 to 1): each input
    // raised to its exponent, the monomials in the term order, each output the single-
    // precision sum of coefficient times term, negative outputs set to 0. `rows` are the first
    // three coefficient rows; `work` holds at least the term count doubles.
    static void evaluate(int order, const float device[3], float out[3], const double* const* rows,
                         double* work, const float exponents[3]);

    // Stores a fitted order-1 secondary model for the grid builders: its coefficient matrix
    // (elements and dimensions), shaping parameters (8), three tone curves (none when the
    // first has no points), a correction table (copied when given with a hue node or a
    // region) and an inverse matrix (copied when given with rows and this model's inverse is
    // empty; the reciprocal parameters become 1 / parameter). Returns 0, or -32756 with
    // nothing stored when a matrix is larger than this model's storage.
    int16_t setSecondary(const NumMatrix& matrix, const float shaping[8],
                         const ToneCurveTable curves[3], const LabCorrectionTable* correction,
                         const NumMatrix* inverseMatrix);

    // Grid builders. Nodes run R outer, G middle, B inner; node i of an axis has the device
    // value i / (points - 1) (for 2^k + 1 points the values v / 256, v = 0, 256 / (points - 1),
    // ... 256). Each returns 0; -32765 when `deviceSpace` is not 'RGB '; -32756 when the grid
    // has fewer than 2 points per axis, its buffer is too small or the model is not a fitted
    // three-channel model. Nothing is written on failure.

    // Fills grid with 16-bit L*a*b* in the legacy ICC encoding of 'mft2' elements (L* 100 =
    // 0xFF00, a* and b* 32768 + 256 a): the model's XYZ per node, bent towards the primary tone
    // curves at low chroma, blended with the secondary model (the secondary alone from a
    // CIEDE2000 of 15). With `neutralAxis` set, nodes within one grid step of the camera's
    // neutral axis (neutralDevice) lose, in proportion to their closeness, the a* and b* the
    // model gives on the axis there, so that the camera's greys come out neutral.
    int16_t buildLabGrid(LutRecord& grid, const float exponents[3], uint32_t deviceSpace);
    // As buildLabGrid from the spectra the model predicts (fitted by fitSpectrum): `spectrum`
    // carries the wavelength grid and is overwritten per node. No secondary blend, no
    // neutral-axis rule.
    int16_t buildLabGridFromSpectra(SpectralRecord& spectrum, LutRecord& grid,
                                    const float exponents[3], uint32_t deviceSpace);
    // Fills grid with the predicted reflectance per node, one 16-bit value per band (0 to 100 %
    // as 0 to 65535).
    int16_t buildSpectralGrid(SpectralRecord& spectrum, LutRecord& grid, const float exponents[3],
                              uint32_t deviceSpace);
    // Predicts the spectra of `count` device triples (0 to 255) into `records`; the first
    // record's wavelength grid is copied into every record, its bands limited to the term
    // count. Bands are percent values clamped to [0, 200]. Returns 0, -108 or -32756 (model not
    // fitted for three channels).
    int16_t evaluateSpectra(const float* deviceTriples, SpectralRecord* records, int count,
                            const float exponents[3]);

    int16_t order = 0;
    uint16_t channelCount = 0;
    // Ridge of the fits: this share of the normal matrix's mean diagonal is added to its
    // diagonal, which keeps the coefficients small where the patches leave them free (terms
    // that few colours tell apart) at the cost of a slightly looser fit. 0: plain least squares.
    double ridge = 0.0;
    int32_t termCount = 0;
    int32_t shapingMode = PolyShaping::Power;

    // Work storage of pseudoInvert (all term count sized).
    NumVector* singularValues = nullptr;
    NumVector* workVector = nullptr;
    NumMatrix* svdV = nullptr;
    NumMatrix* svdUTransposed = nullptr;
    NumMatrix* svdDiagonal = nullptr;
    NumMatrix* svdVTimesDiagonal = nullptr;

    NumMatrix* coefficients = nullptr;
    float shaping[8] = {}; // the first three are the exponents of the last fit
    ToneCurveTable primaryCurves[3] = {};

    NumMatrix* secondary = nullptr; // row count 0: no secondary model
    float secondaryShaping[8] = {};
    LabCorrectionTable correction = {};
    ToneCurveTable secondaryCurves[3] = {};

    NumMatrix* inverse = nullptr; // row count 0 until a fit asks for it
    float inverseShaping[8] = {};

    uint8_t neutralAxis = 0;
    // The camera's neutral in device values (0 to 1), along which the neutral-axis rule acts:
    // the measured white's device values; R = G = B only for a white-balanced camera.
    float neutralDevice[3] = {1.0f, 1.0f, 1.0f};
    // buildLabGrid's node value v per channel stands for the device value v^inputShaping[c].
    float inputShaping[3] = {1.0f, 1.0f, 1.0f};

private:
    int16_t checkPatches(const MeasurementSet& deviceSet, const MeasurementSet& referenceSet,
                         const char* caller) const;
    void fillDeviceValues(const MeasurementSet& deviceSet, NumMatrix& device,
                          bool spectralRule) const;
    int16_t fitCore(const MeasurementSet& deviceSet, NumMatrix& reference, bool shaped,
                    bool spectralRule, const float exponents[3], uint8_t inverseWanted,
                    NumMatrix*& fitted);
    void construct(int16_t order, uint16_t channels, int16_t& result);
    int16_t checkGrid(const LutRecord& grid, int valuesPerNode, uint32_t deviceSpace,
                      const char* caller) const;
    void bendTowardsCurves(float XYZ[3], const ToneCurveTable curves[3]) const;
    void secondaryBlend(const float device[3], float XYZ[3], float Lab[3]);
    int spectralBands(const SpectralRecord& spectrum) const;
};

// Number of terms of a model: the monomials of degrees 1 to order in `channels` variables, or
// -1 when that exceeds 32767.
int32_t polyTermCount(int channels, int order);

// For every column of m fills rows `channels` onwards with the monomials (degrees 2 to order)
// of rows 0 to channels - 1 in the term order; rows beyond m's row count are not written.
void expandTerms(NumMatrix& m, int channels, int order);

// d[r][s] = s[r][s] raised to exponent r for r < 3, copied for the other channels; then
// expandTerms. Negative values keep their sign (-(|v|^e)).
void buildDesignRows(const NumMatrix& source, NumMatrix& design, const float* exponents,
                     int channels, int order);

// As buildDesignRows with the first three channels shaped by `mode` (PolyShaping::Bias,
// PolyShaping::Gain; any other mode copies them unchanged).
void buildShapedDesignRows(const NumMatrix& source, NumMatrix& design, const float* parameters,
                           int channels, int order, int32_t mode);

// Explicit three-channel evaluation with its own term table by term count (9, 19, 34, 55;
// any other count: x, y, z only); outputs below 0 become 0. `work` holds termCount doubles.
void evaluateTerms3(const float device[3], float out[3], const double* const* rows, double* work,
                    const float exponents[3], int termCount);

// As evaluateTerms3; `flag` becomes 1.0 when an output before the clamp lies outside [0, 1].
void evaluateTerms3Flagged(const float device[3], float out[3], const double* const* rows,
                           double* work, const float exponents[3], int termCount, float& flag);
