#pragma once

#include "base/ProgressCallbacks.h"
#include "data/MeasurementSet.h"
#include "data/ProfileData.h"
#include "models/CurveMatrixParams.h"
#include "models/InputTables.h"
#include "models/LabCorrectionTable.h"
#include "models/ToneCurveTable.h"
#include "numerics/ParamMatrix.h"
#include "requests/BuildResults.h"

#include <cstdint>
#include <functional>

// Fits the curve-and-matrix camera model (input shaping per device channel, a 3-row matrix,
// output shaping per output) to a chart by minimising a colour-difference cost with Powell's
// direction-set method and Brent line searches, and turns the fitted model into profile
// tables and DNG camera-profile matrices. Created with new, configured through its public
// fields, run one or more times with optimize(), deleted by its owner. Nothing throws.
class CurveMatrixOptimizer {
public:
    // Cost of a parameter vector (as many doubles as the search has dimensions).
    using CostFunction = std::function<double(const double*)>;
    using LineFunction = std::function<double(double)>;

    // `progress` may be null and must outlive the optimiser. `result` receives 0, or -108 when
    // the best vector cannot be allocated (the object is then only destroyable).
    CurveMatrixOptimizer(const ProgressCallbacks* progress, int16_t* result);
    ~CurveMatrixOptimizer();
    CurveMatrixOptimizer(const CurveMatrixOptimizer&) = delete;
    CurveMatrixOptimizer& operator=(const CurveMatrixOptimizer&) = delete;

    // Tables the model applies to every device value first; null for none. Not owned.
    void setInputTables(const InputTables* tables);

    // Writes the flagged groups of `params` into the best vector and sets its parameter and
    // group counts. -32756 (with a diagnostic, nothing written) when the channel count is
    // outside 1 to 9 or the groups need more than 81 values.
    int16_t packParameters(CurveMatrixParams& params);
    // Writes `values` in packing order back into the arrays of `params`; held matrix entries
    // become 0.
    static void unpackParameters(CurveMatrixParams& params, const double* values);
    // The best vector, its length, channel count and flags of the active descriptor. `values`
    // (may be null) takes up to 81 doubles.
    void getParameters(double* values, int16_t* count, int16_t* channelCount,
                       uint32_t* flags) const;
    // Copies `values` (in the packing order of `flags`) into the optimiser's own storage, makes
    // that the active descriptor and packs it. 0 or -32756.
    int16_t setParameters(const double* values, int32_t ignored, int16_t channelCount,
                          uint32_t flags);
    // Fills the optimiser's own storage from one StartingBlock per channel, makes it the
    // active descriptor with `flags` and packs it. 0 or -32756.
    int16_t setStartingParameters(const double* blocks, int16_t channelCount, uint32_t flags);
    // The active descriptor (its arrays are the caller's or the optimiser's own).
    const CurveMatrixParams& parameters() const { return params_; }

    // The model of the active descriptor: `device` holds channelCount values on 0 to 1, `out`
    // receives three outputs on 0 to 1 (XYZ / 100). `cubeInput` cubes every device value first.
    void applyCurveMatrix(int channelCount, const float* device, float out[3], uint32_t flags,
                          bool cubeInput) const;

    // Fits `params` to `set` (device values on 0 to 255 beside reference L*a*b*; both must
    // outlive later calls of the table and matrix functions). On success the descriptor's
    // arrays hold the best parameters seen, `statistics` the figures of finalStatistics and
    // `perPatch` (may be null) up to `capacity` differences. Returns 0; -1 when the abort query
    // asked to stop (the arrays then hold the last trial); -32756 for a descriptor that cannot
    // be packed; -108 when memory runs out.
    int16_t optimize(const MeasurementSet* set, CurveMatrixParams& params, BuildResults* statistics,
                     float* perPatch, int32_t capacity);

    // The data set that cost, finalStatistics and dngMatrices read; optimize() sets it too. Not
    // owned.
    void useDataSet(const MeasurementSet* set) { set_ = set; }

    // Cost of a packed trial vector under the active descriptor and cost kind; keeps the best
    // vector up to date.
    double cost(const double* trial);
    // Calls of cost() since the last optimize() began.
    int64_t costEvaluations() const { return evaluations_; }

    // Powell's direction-set minimisation of `f` from `point` (n values, replaced by the
    // minimum found) along the rows of `directions` (n x n, updated). `fret` receives the
    // minimum, `iterations` the iterations run. Reports progress and polls the abort query
    // once per iteration. 0; -1 when asked to stop; -108 when memory runs out.
    int powellMinimize(double* point, ParamMatrix& directions, int n, double tolerance,
                       int* iterations, double* fret, const CostFunction& f);
    // Minimises f along `direction` from `point`; moves the point to the minimum and scales the
    // direction by the step taken. 0 or -108.
    static int lineMinimize(double* point, double* direction, int n, double* fret,
                            const CostFunction& f);
    // Brackets a minimum of f from a and b: on return a, b, c with f(b) below f(a) and f(c).
    static void bracketMinimum(double* a, double* b, double* c, double* fa, double* fb, double* fc,
                               const LineFunction& f);
    // Brent's minimisation of f inside the bracket a, b, c (b between them, f(b) lowest) to the
    // relative tolerance; `xmin` receives the abscissa. Returns the minimum.
    static double brentMinimize(double a, double b, double c, const LineFunction& f,
                                double tolerance, double* xmin);

    // Differences of the kept parameters against the data set (no penalties): statistics[0]
    // mean, [1] maximum, [5] mean over "LC" patches or -1.0, [6] over "BK" patches or -1.0;
    // the per-patch differences into `perPatch` up to `capacity`.
    void finalStatistics(BuildResults* statistics, float* perPatch, int32_t capacity) const;

    // Samples the model into an 'mft2' record: input tables from the input stage that put the
    // chart's white on a grid node of every channel, cube-root steps below it and as far above
    // as the patches reach, and at most a few cells for the range beyond; identity matrix;
    // L*a*b* grid (legacy 16-bit encoding) from the output stage, nodes beyond the patches
    // keeping their chromaticity with the lightness limited to the white's where the model
    // clamps, bent towards the tone curves when curve 0 has points. Without a data set the white is
    // taken at the top of every channel. 0; -1 when the space is neither 'GRAY' nor 'RGB ', or the
    // record's tables do not fit the model (nothing written).
    int16_t renderLut(LutRecord* lut, uint32_t colourSpace);
    // Samples the model into an 'mft2' record for the XYZ connection space of a version-2
    // profile, in the order a reader applies it: input tables = the input stage plus the
    // output offsets moved before the matrix, spread over each channel's range; grid = the
    // matrix on that range, pulled towards the tone curves and reshaped by the correction
    // table, each output spread over the range the grid's corners give; output tables = back
    // to XYZ (1.0 = 32768) through the model's clamp to 0 to 1 and its output stage. 0; -1
    // when the space is not 'RGB ' or the record's tables do not fit the model; -32756 when the
    // fitted matrix cannot be inverted (nothing written).
    int16_t neutralCorrection(LutRecord* lut, uint32_t colourSpace);
    // The tone response of channel c at x (0 to 1): the input stage plus the output offsets
    // moved before the matrix (the matrix's inverse applied to them), clamped to 0 to 1. With
    // the matrix as colorants, these curves are the whole model when matrixAndCurvesHoldModel.
    // False when the matrix cannot be inverted.
    bool toneResponse(int c, int entries, uint16_t* table) const;
    // No output bias, gain or gamma: the model is a matrix between curves.
    bool matrixAndCurvesHoldModel() const;

    // Scales each row of the matrix so that the chart's white maps exactly onto its reference:
    // the model as a DNG reader renders it, balancing on that white (the forward matrix sends
    // the white to D50 whatever the fit left there). 0; -32756 for a model with an output
    // stage or without data, or a white that maps to 0 in a row; the white search's code.
    int16_t balanceOnWhite();

    // Matrices of a DNG camera profile from the fitted model: forward matrix (camera to D50
    // XYZ, the camera white mapping onto D50), colour matrix (XYZ to camera), tone curve of n
    // points and its inverse, and the exposure factor. 0; -108; -32759 when the matrix cannot
    // be inverted; -32756 for n below 2, no fitted data set, a camera white of Y 0 or a
    // forward-matrix row summing to 0. Nothing is written on failure. `chartWhite` (may be null)
    // receives the tone-curve input at which the chart's white arrives: its largest device
    // value on 0 to 1.
    int16_t dngMatrices(float forward[9], float colour[9], float* toneCurve, float* inverseCurve,
                        int n, float* factor, float* chartWhite = nullptr);

    // Configuration, set by the builder between runs.
    int32_t progressStart = 0;
    int32_t progressEnd = 100;
    int32_t deltaEFormula = 2; // 0 CIE76, 1 CIE94, 2 CIEDE2000, 3 CIEDE2000 with S_L = 1
    int32_t costKind = 0;      // 0 to 5
    // Share of the largest difference in the combined cost of kinds 2 to 5; the mean takes the
    // rest.
    float maximumWeight = 0.5f;
    ToneCurveTable curves[3] = {};
    LabCorrectionTable correction = {};

private:
    // The data set's white record: the white mapping's, else FindNeutralWhite's.
    int16_t whiteRecordIndex(int32_t& index) const;
    // Input stage of channel i (input table, offset, bias or gain, gamma) on a value of 0 to 1.
    float inputStage(int i, float x, uint32_t flags, bool applyOffset) const;
    // The matrix's outputs before the model's clamp to 0 to 1 and its output stage.
    void matrixOutputs(int channelCount, const float* device, float out[3], uint32_t flags,
                       bool cubeInput) const;
    // The chart's white through the input stage, per channel, and the largest value of the
    // data set's records there (the white's or more); false without a data set or when the
    // white gives no positive value.
    bool shapedWhite(int channels, float white[], float data[]) const;
    // Output stage of output o (bias or gain, gamma) on a value already clamped to 0 to 1.
    float outputStage(int o, float y, uint32_t flags) const;
    float tableValue(int channel, float x) const;
    // The output offsets (and sum terms) as shifts of the three channels before the matrix;
    // false when the matrix cannot be inverted.
    bool offsetsBeforeMatrix(double shift[3]) const;
    float deltaE(const float modelLab[3], const float referenceLab[3], float* components) const;
    void modelLab(const MeasurementRecord& record, float Lab[3]) const;
    void pointOwnStorage(CurveMatrixParams& params);
    void progressReport(int iteration) const;

    const ProgressCallbacks* progress_;
    double* best_;
    const MeasurementSet* set_ = nullptr;
    float bestCosts_[4] = {100, 1000, 100, 1000};
    int64_t evaluations_ = 0;
    CurveMatrixParams params_ = {};
    const InputTables* inputTables_ = nullptr;

    double ownMatrix_[27] = {};
    double ownSumTerm_[9] = {};
    double ownInputOffset_[9] = {};
    double ownOutputOffset_[9] = {};
    double ownInputBias_[9] = {};
    double ownInputGain_[9] = {};
    double ownInputGamma_[9] = {};
    double ownOutputBias_[3] = {};
    double ownOutputGain_[3] = {};
    double ownOutputGamma_[3] = {};
};
