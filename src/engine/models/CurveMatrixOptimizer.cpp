/*
 * Fits a parametric colour model to measured patches and turns the fit into lookup tables and
 * matrices. A device colour goes through per-channel shaping, a 3-row matrix with optional offsets
 * and per-output shaping, and comes out as XYZ with 1.0 standing for 100. The fit packs the
 * parameters its flags select into one vector, best_, and lets Powell's method, built on
 * bracketing and Brent line searches, lower a colour-difference cost. The model is evaluated from
 * params_, the patches from set_ and the optional curves from inputTables_, so these have to be in
 * place first. Rendering and export read the same params_, and the steps that look for the chart's
 * white also need the set given to optimize.
 */
#include "models/CurveMatrixOptimizer.h"

#include "base/EngineLog.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "models/PolyModel.h"
#include "numerics/NumericRoutines.h"
#include "numerics/ParamVector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

namespace F = CurveMatrixFlag;

// How many values a group contributes: one for the whole model, one for each device channel, or
// one for each of the three outputs.
enum GroupSize { Shared, PerChannel, PerOutput };

// Ties one flag to the parameter array it switches on. Shared and separate variants of a quantity
// name the same array, and a shared one occupies element 0.
struct Group {
    uint32_t flag;
    // A pointer to member, so one loop can reach whichever array of a given CurveMatrixParams the
    // entry stands for.
    double* CurveMatrixParams::*array;
    GroupSize size;
};

// Packing order after the matrix.
constexpr Group kGroups[] = {
    {F::InputOffset, &CurveMatrixParams::inputOffset, PerChannel},
    {F::SumTerm, &CurveMatrixParams::sumTerm, PerChannel},
    {F::OutputOffsetPerOutput, &CurveMatrixParams::outputOffset, PerOutput},
    {F::OutputOffsetShared, &CurveMatrixParams::outputOffset, Shared},
    {F::InputBiasShared, &CurveMatrixParams::inputBias, Shared},
    {F::InputBias, &CurveMatrixParams::inputBias, PerChannel},
    {F::InputGainShared, &CurveMatrixParams::inputGain, Shared},
    {F::InputGain, &CurveMatrixParams::inputGain, PerChannel},
    {F::InputGammaShared, &CurveMatrixParams::inputGamma, Shared},
    {F::InputGamma, &CurveMatrixParams::inputGamma, PerChannel},
    {F::OutputBiasShared, &CurveMatrixParams::outputBias, Shared},
    {F::OutputBias, &CurveMatrixParams::outputBias, PerOutput},
    {F::OutputGainShared, &CurveMatrixParams::outputGain, Shared},
    {F::OutputGain, &CurveMatrixParams::outputGain, PerOutput},
    {F::OutputGammaShared, &CurveMatrixParams::outputGamma, Shared},
    {F::OutputGamma, &CurveMatrixParams::outputGamma, PerOutput},
};

// A 4-channel model gives 1, 4 or 3 values for Shared, PerChannel and PerOutput.
int groupValues(GroupSize size, int channels) {
    return size == Shared ? 1 : size == PerOutput ? 3 : channels;
}

// With SecondRowFirstThree set, the middle matrix row is fitted in its first three columns alone;
// the later entries are held at 0 and take no place in the packed vector. Six channels then pack
// 15 matrix values instead of 18.
bool matrixEntryHeld(uint32_t flags, int row, int column) {
    return (flags & F::SecondRowFirstThree) && row == 1 && column >= 3;
}

// Values the flags pack for `channels` channels.
int packedCount(uint32_t flags, int channels) {
    // With 3 channels, InputOffset and InputGamma, this counts 9 matrix values, 3 offsets and 3
    // gammas, 15 in total. It has to agree with the walks in packParameters and unpackParameters,
    // since both size checks rest on it.
    int count = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < channels; ++column)
            count += matrixEntryHeld(flags, row, column) ? 0 : 1;
    for (const Group& group : kGroups)
        if (flags & group.flag)
            count += groupValues(group.size, channels);
    return count;
}

// Reshapes x between 0 and 1 towards the ends (b below 0.5) or the middle, capped at 1.
float bias(float x, float b) {
    // b is the value that 0.5 maps to: with b = 0.25 the divisor is 0.5 * 2 + 1 = 2 and the result
    // 0.25. The ends 0 and 1 stay where they are, and b = 0.5 returns x unchanged.
    return std::min(x / ((1.0f - x) * (1.0f / b - 2.0f) + 1.0f), 1.0f);
}

// With g = 0.5 the term t is 0 and x comes back as it was. An x of 0.5 also makes t 0, so the
// midpoint stays put when g changes.
float gain(float x, float g) {
    const float t = (1.0f - 2.0f * x) * (1.0f / g - 2.0f);
    return std::min((t - x) / (t - 1.0f), 1.0f);
}

// Costs a trial has to undercut before it is stored in best_, one for each slot used in cost:
// mean, maximum, combined cost and the cost of kind 5. Until a trial gets below its slot's value,
// best_ keeps the packed starting point.
constexpr double kBestCostStart[4] = {100, 1000, 100, 1000};
// Also the scale of progressReport, so changing it changes how quickly the reported percentage
// rises.
constexpr int kMaxPowellIterations = 200;
// At this limit Brent's search returns the best point it has seen, with a warning.
constexpr int kMaxBrentIterations = 100;
// At this limit the bracketing gives up with a warning and hands on the last three points.
constexpr int kMaxBracketSteps = 1000;
// A trial whose model gives no finite colour difference counts as this far off.
constexpr float kUnusableDifference = 1.0e6f;

// Compares two characters, so a record flagged "GBW" counts as "GB" too.
bool flaggedAs(const MeasurementRecord& record, const char* code) {
    return std::strncmp(record.flags, code, 2) == 0;
}

} // namespace

// The object is usable once this reports Success, because the methods that write to best_ don't
// test it for null. The buffer has room for the largest parameter vector, so it is not reallocated
// between fits.
CurveMatrixOptimizer::CurveMatrixOptimizer(const ProgressCallbacks* progress, int16_t* result)
    : progress_(progress),
      best_(static_cast<double*>(std::calloc(CurveMatrixParams::kMaxParameters, sizeof(double)))) {
    if (result)
        *result = best_ ? EngineResult::Success : EngineResult::OutOfMemory;
    pointOwnStorage(params_);
}

// best_ comes from calloc and therefore goes back through free. The tables, the set and the
// progress callbacks are not released here; they stay with the caller.
CurveMatrixOptimizer::~CurveMatrixOptimizer() {
    std::free(best_);
}

// Keeps the pointer alone, so the tables must outlive their use by the model. Null switches the
// table step off, and tableValue then returns its input.
void CurveMatrixOptimizer::setInputTables(const InputTables* tables) {
    inputTables_ = tables;
}

// Makes the struct's pointers refer to this object's member arrays. A local struct prepared this
// way can be copied into params_ and stays valid after the local one is gone.
void CurveMatrixOptimizer::pointOwnStorage(CurveMatrixParams& params) {
    params.matrix = ownMatrix_;
    params.sumTerm = ownSumTerm_;
    params.inputOffset = ownInputOffset_;
    params.outputOffset = ownOutputOffset_;
    params.inputBias = ownInputBias_;
    params.inputGain = ownInputGain_;
    params.inputGamma = ownInputGamma_;
    params.outputBias = ownOutputBias_;
    params.outputGain = ownOutputGain_;
    params.outputGamma = ownOutputGamma_;
}

// Gathers the selected parameters into best_: first the matrix row by row, then the groups in
// table order. Both checks come before the first write, so a refused set leaves the previous
// contents of best_ alone. On success the value and group counts are stored in params, and later
// code takes the vector's length from there.
int16_t CurveMatrixOptimizer::packParameters(CurveMatrixParams& params) {
    const int channels = params.channelCount;
    if (channels < 1 || channels > CurveMatrixParams::kMaxChannels) {
        EngineWarning("CurveMatrixOptimizer::packParameters: %d channels (1 to 9 allowed)",
                      channels);
        return EngineResult::NotUsable;
    }
    const int count = packedCount(params.flags, channels);
    // The limit can be passed with 9 channels, where the matrix takes 27 values and each
    // per-channel group 9 more.
    if (count > CurveMatrixParams::kMaxParameters) {
        EngineWarning("CurveMatrixOptimizer::packParameters: flags 0x%X pack %d values (at most "
                      "81)",
                      params.flags, count);
        return EngineResult::NotUsable;
    }
    int at = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < channels; ++column)
            if (!matrixEntryHeld(params.flags, row, column))
                best_[at++] = params.matrix[row * channels + column];
    // Starts at 1 because the matrix, which has no flag of its own, counts as a group.
    uint16_t groups = 1;
    for (const Group& group : kGroups) {
        if (!(params.flags & group.flag))
            continue;
        const double* values = params.*group.array;
        const int n = groupValues(group.size, channels);
        // at must advance by the same n as in unpackParameters; otherwise each later group would
        // be read back from the wrong place.
        std::copy(values, values + n, best_ + at);
        at += n;
        ++groups;
    }
    params.parameterCount = int16_t(count);
    params.groupCount = groups;
    return EngineResult::Success;
}

// The inverse of packParameters, walking the same order. It does no checks, so the channel count
// and the packed count must have been accepted beforehand. Arrays whose flag is not set are left
// untouched.
void CurveMatrixOptimizer::unpackParameters(CurveMatrixParams& params, const double* values) {
    const int channels = params.channelCount;
    int at = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < channels; ++column)
            params.matrix[row * channels + column] =
                matrixEntryHeld(params.flags, row, column) ? 0.0 : values[at++];
    // When a shared and a separate flag of one quantity are both set, both write element 0 and the
    // later table entry wins.
    for (const Group& group : kGroups) {
        if (!(params.flags & group.flag))
            continue;
        const int n = groupValues(group.size, channels);
        std::copy(values + at, values + at + n, params.*group.array);
        at += n;
    }
}

// Each output pointer may be null. The values come from best_, and the caller's buffer needs room
// for params_.parameterCount of them; asking for the count alone first is a way to learn the size.
void CurveMatrixOptimizer::getParameters(double* values, int16_t* count, int16_t* channelCount,
                                         uint32_t* flags) const {
    if (values)
        std::copy(best_, best_ + params_.parameterCount, values);
    if (count)
        *count = params_.parameterCount;
    if (channelCount)
        *channelCount = params_.channelCount;
    if (flags)
        *flags = params_.flags;
}

// Loads a packed vector as the current model. The unnamed count is not used: the number of values
// read follows from the flags and the channel count, so values must hold at least that many.
int16_t CurveMatrixOptimizer::setParameters(const double* values, int32_t, int16_t channelCount,
                                            uint32_t flags) {
    CurveMatrixParams own = {};
    pointOwnStorage(own);
    own.channelCount = channelCount;
    own.flags = flags;
    if (!values) {
        EngineWarning("CurveMatrixOptimizer::setParameters: no values");
        return EngineResult::NotUsable;
    }
    // These are the conditions packParameters refuses, so calling it here logs the reason and
    // returns its code before unpackParameters could write past the arrays.
    if (channelCount < 1 || channelCount > CurveMatrixParams::kMaxChannels ||
        packedCount(flags, channelCount) > CurveMatrixParams::kMaxParameters)
        return packParameters(own);
    unpackParameters(own, values);
    const int16_t result = packParameters(own);
    // The pointers in own refer to member arrays, so this also detaches the model from the arrays
    // of a caller whose parameters were fitted earlier.
    if (result == EngineResult::Success)
        params_ = own;
    return result;
}

// Takes one block of kValues numbers for each channel and spreads them over the parameter arrays.
// What ends up in the packed vector is still decided by the flags in packParameters.
int16_t CurveMatrixOptimizer::setStartingParameters(const double* blocks, int16_t channelCount,
                                                    uint32_t flags) {
    CurveMatrixParams own = {};
    pointOwnStorage(own);
    own.channelCount = channelCount;
    own.flags = flags;
    if (!blocks || channelCount < 1 || channelCount > CurveMatrixParams::kMaxChannels)
        return blocks ? packParameters(own) : EngineResult::NotUsable;
    for (int c = 0; c < channelCount; ++c) {
        const double* block = blocks + c * StartingBlock::kValues;
        ownInputGamma_[c] = block[StartingBlock::Exponent];
        ownMatrix_[c] = block[StartingBlock::MatrixRow0];
        // The matrix is stored row by row with channelCount entries in a row, so the second row
        // begins at channelCount and the third at twice that.
        ownMatrix_[channelCount + c] = block[StartingBlock::MatrixRow1];
        ownMatrix_[2 * channelCount + c] = block[StartingBlock::MatrixRow2];
        ownInputOffset_[c] = block[StartingBlock::InputOffset];
        // One Neutral value of the block starts bias as well as gain, for inputs and outputs
        // alike.
        ownInputBias_[c] = block[StartingBlock::Neutral];
        ownInputGain_[c] = block[StartingBlock::Neutral];
        ownSumTerm_[c] = block[StartingBlock::SumTerm];
        // There are three outputs however many channels there are, so output values are taken from
        // the first three blocks and later blocks' output entries are ignored.
        if (c < 3) {
            ownOutputGamma_[c] = block[StartingBlock::OutputGamma];
            ownOutputBias_[c] = block[StartingBlock::Neutral];
            ownOutputGain_[c] = block[StartingBlock::Neutral];
            ownOutputOffset_[c] = block[StartingBlock::OutputOffset];
        }
    }
    const int16_t result = packParameters(own);
    if (result == EngineResult::Success)
        params_ = own;
    return result;
}

// Looks x up in the caller's curve for this channel. Kind 1 uses one table for the channels
// together and kind 3 one for each of the first three; other kinds, further channels and absent
// tables pass x through.
float CurveMatrixOptimizer::tableValue(int channel, float x) const {
    if (!inputTables_ || !inputTables_->tables)
        return x;
    const uint16_t* table = nullptr;
    if (inputTables_->kind == 1)
        table = inputTables_->tables[0];
    else if (inputTables_->kind == 3 && channel < 3)
        table = inputTables_->tables[channel];
    // Tables of 256 or 65536 entries are looked up and other sizes are ignored. A non-finite x is
    // returned here, before it could become a table position.
    if (!table || !std::isfinite(x) || (inputTables_->size != 65536 && inputTables_->size != 256))
        return x;
    return TransferTableValue(table, inputTables_->size, x);
}

// Shapes one device value in a fixed order: table, offset, bias, gain, gamma. The table step does
// not depend on flags, so a caller that has already shaped its values must also clear
// inputTables_. Without a gamma the result is not clamped and may leave 0 to 1.
float CurveMatrixOptimizer::inputStage(int i, float x, uint32_t flags, bool applyOffset) const {
    x = tableValue(i, x);
    if (applyOffset && (flags & F::InputOffset))
        x += float(params_.inputOffset[i]);
    // One shared flag turns off both separate variants: with InputBiasShared and InputGain set,
    // the shared bias is applied and the per-channel gain is skipped.
    const bool shared = flags & (F::InputBiasShared | F::InputGainShared);
    if (flags & F::InputBiasShared)
        x = bias(x, float(params_.inputBias[0]));
    else if (!shared && (flags & F::InputBias))
        x = bias(x, float(params_.inputBias[i]));
    if (flags & F::InputGainShared)
        x = gain(x, float(params_.inputGain[0]));
    else if (!shared && (flags & F::InputGain))
        x = gain(x, float(params_.inputGain[i]));
    if (flags & (F::InputGammaShared | F::InputGamma)) {
        const int which = (flags & F::InputGammaShared) ? 0 : i;
        // The clamp is needed because an offset can push x below 0, and pow of a negative base
        // with a fractional exponent is NaN.
        x = std::pow(std::clamp(x, 0.0f, 1.0f), float(params_.inputGamma[which]));
    }
    return x;
}

// The counterpart of inputStage for one output, with the same rule about shared flags. It does not
// clamp, so y must already lie within 0 to 1, as its callers here ensure.
float CurveMatrixOptimizer::outputStage(int o, float y, uint32_t flags) const {
    const bool shared = flags & (F::OutputBiasShared | F::OutputGainShared);
    if (flags & F::OutputBiasShared)
        y = bias(y, float(params_.outputBias[0]));
    else if (!shared && (flags & F::OutputBias))
        y = bias(y, float(params_.outputBias[o]));
    if (flags & F::OutputGainShared)
        y = gain(y, float(params_.outputGain[0]));
    else if (!shared && (flags & F::OutputGain))
        y = gain(y, float(params_.outputGain[o]));
    if (flags & (F::OutputGammaShared | F::OutputGamma)) {
        const int which = (flags & F::OutputGammaShared) ? 0 : o;
        y = std::pow(y, float(params_.outputGamma[which]));
    }
    return y;
}

// Runs the whole model for one colour. The clamp sits between matrix and output stage because the
// output curves are defined for 0 to 1; code that needs to see values above 1 calls matrixOutputs
// instead.
void CurveMatrixOptimizer::applyCurveMatrix(int channelCount, const float* device, float out[3],
                                            uint32_t flags, bool cubeInput) const {
    matrixOutputs(channelCount, device, out, flags, cubeInput);
    for (int o = 0; o < 3; ++o)
        out[o] = outputStage(o, std::clamp(out[o], 0.0f, 1.0f), flags);
}

// Input stage and matrix without the final clamp. cubeInput cubes the device value before anything
// else is done to it.
void CurveMatrixOptimizer::matrixOutputs(int channelCount, const float* device, float out[3],
                                         uint32_t flags, bool cubeInput) const {
    // Rows are as long as the model's own channel count, not the argument. Evaluating fewer
    // channels than the model has therefore still finds the right row starts.
    const int stride = params_.channelCount;
    const int channels = std::min(channelCount, stride);
    out[0] = out[1] = out[2] = 0.0f;
    for (int i = 0; i < channels; ++i) {
        float x = device[i];
        if (cubeInput)
            x = x * x * x;
        x = inputStage(i, x, flags, true);
        for (int o = 0; o < 3; ++o) {
            out[o] += x * float(params_.matrix[o * stride + i]);
            // Runs once for each channel and output, so every output gains the sum of the
            // channels' terms. Terms of 0.01, 0.02 and 0.03 raise each output by 0.06, which
            // offsetsBeforeMatrix relies on.
            if (flags & F::SumTerm)
                out[o] += float(params_.sumTerm[i]);
        }
    }
    for (int o = 0; o < 3; ++o) {
        if (flags & F::OutputOffsetPerOutput)
            out[o] += float(params_.outputOffset[o]);
        else if (flags & F::OutputOffsetShared)
            out[o] += float(params_.outputOffset[0]);
    }
}

// Predicts a patch's L*a*b*. Device values are stored on a 0 to 255 scale and the model works from
// 0 to 1, while the L*a*b* conversion expects XYZ with white near 100.
void CurveMatrixOptimizer::modelLab(const MeasurementRecord& record, float Lab[3]) const {
    float device[CurveMatrixParams::kMaxChannels];
    for (int i = 0; i < params_.channelCount; ++i)
        device[i] = record.device[i] / 255.0f;
    float out[3];
    applyCurveMatrix(params_.channelCount, device, out, params_.flags, false);
    const float XYZ[3] = {out[0] * 100.0f, out[1] * 100.0f, out[2] * 100.0f};
    XYZToLabD50Unclamped(XYZ, Lab);
}

// Applies the formula chosen by deltaEFormula. Asking for components takes the switch, which calls
// the formulas directly so that they can fill them in; without components the selector is enough.
float CurveMatrixOptimizer::deltaE(const float model[3], const float reference[3],
                                   float* components) const {
    float d = 0.0f;
    if (!components) {
        d = selectDeltaE(deltaEFormula, model, reference);
    } else {
        components[0] = components[1] = components[2] = 0.0f;
        const float L1 = model[0], a1 = model[1], b1 = model[2];
        const float L2 = reference[0], a2 = reference[1], b2 = reference[2];
        switch (deltaEFormula) {
        case 0:
            d = DeltaE76(L1, a1, b1, L2, a2, b2, components);
            break;
        case 1:
            d = DeltaE94(L1, a1, b1, L2, a2, b2, components);
            break;
        case 2:
            d = DeltaE2000(L1, a1, b1, L2, a2, b2, components, false);
            break;
        case 3:
            d = DeltaE2000SL1(L1, a1, b1, L2, a2, b2, components);
            break;
        default:
            break;
        }
    }
    // NaN compares false with everything, so a single one would upset the sums and the search's
    // comparisons. A large finite value simply makes the trial lose.
    return std::isfinite(d) ? d : kUnusableDifference;
}

// The function Powell's method minimises. It loads the trial into params_, compares each patch
// with its measurement and reduces the differences to one number. Two results matter: returned
// steers the search, while compared decides whether the trial is copied to best_. Afterwards
// params_ holds the latest trial, not the best one.
double CurveMatrixOptimizer::cost(const double* trial) {
    ++evaluations_;
    unpackParameters(params_, trial);
    const bool penalties = costKind == 5;
    float sum = 0.0f, maximum = 0.0f;
    float classSum[3] = {}; // "LC", "BK", "GB"
    int classCount[3] = {};
    const char* const classCodes[3] = {"LC", "BK", "GB"};
    for (int32_t p = 0; p < set_->count; ++p) {
        const MeasurementRecord& record = set_->records[p];
        float model[3], reference[3] = {}, components[3] = {};
        modelLab(record, model);
        set_->getLab(p, reference);
        const float d = deltaE(model, reference, penalties ? components : nullptr);
        sum += d;
        // Under kind 5 a difference above 10 counts three times: 12 adds 12 + 24 = 36. The mean
        // below is taken from this raised sum.
        if (penalties && d > 10.0f)
            sum += 2.0f * d;
        maximum = std::max(maximum, d);
        // The classes are tested independently of the overall sum, so a flagged patch counts there
        // and again in its class.
        for (int k = 0; k < 3; ++k) {
            if (!flaggedAs(record, classCodes[k]))
                continue;
            classSum[k] += d;
            ++classCount[k];
            if (penalties) {
                // Each of the three tests adds twice the difference. With d = 3, a first component
                // of 2.5 and a second of 1, the class gains 3 + 6 + 6 = 15.
                classSum[k] += std::fabs(components[0]) > 2.0f ? 2.0f * d : 0.0f;
                classSum[k] += std::fabs(components[1]) > 2.0f ? 2.0f * d : 0.0f;
                classSum[k] += d > 2.86f ? 2.0f * d : 0.0f;
            }
        }
    }
    float classMean[3];
    // A class without patches gets 0 and so adds nothing to the cost, where a division would have
    // given NaN.
    for (int k = 0; k < 3; ++k)
        classMean[k] = classCount[k] ? classSum[k] / classCount[k] : 0.0f;
    const float mean = sum / set_->count;
    // maximumWeight blends average and worst patch: a weight of 0.25, a mean of 2 and a maximum of
    // 6 give 1.5 + 1.5 = 3.
    const float combined = (1.0f - maximumWeight) * mean + maximumWeight * maximum;

    float compared = combined;
    float returned = combined;
    // Stays -1 for a cost kind without a case. Such a kind steers the search by the combined value
    // but stores no trial in best_.
    int slot = -1;
    switch (costKind) {
    case 0:
        compared = returned = mean;
        slot = 0;
        break;
    case 1:
        compared = returned = maximum;
        slot = 1;
        break;
    case 2:
        slot = 2;
        break;
    case 3:
    case 4:
        // Kinds 3 and 4 add half the "LC" mean, and kind 4 also half the "BK" mean. They share
        // slot 2 with kind 2, which is harmless because optimize resets the slots for each run.
        if (classCount[0])
            compared += 0.5f * classMean[0];
        if (costKind == 4 && classCount[1])
            compared += 0.5f * classMean[1];
        returned = compared;
        slot = 2;
        break;
    case 5:
        // Here the two results differ: the search follows the combined value, while best_ is
        // chosen by this sum, in which "LC" counts twice. Means of 2 overall, 1 for "LC", 3 for
        // "BK" and 0 for "GB" give 7.
        compared = mean + classMean[0] + (classMean[1] + classMean[0]) + classMean[2];
        slot = 3;
        break;
    default:
        break;
    }
    // The comparison is strict, so of two equal trials the earlier one is kept.
    if (slot >= 0 && compared < bestCosts_[slot]) {
        bestCosts_[slot] = compared;
        std::copy(trial, trial + params_.parameterCount, best_);
    }
    return returned;
}

// Fits params to the set, starting from the values params holds, and leaves the result in the
// caller's arrays. statistics and perPatch may be null. The set is remembered by pointer and must
// stay alive for the white search, balancing and export that follow.
int16_t CurveMatrixOptimizer::optimize(const MeasurementSet* set, CurveMatrixParams& params,
                                       BuildResults* statistics, float* perPatch,
                                       int32_t capacity) {
    if (!set || set->count < 1 || !set->records) {
        EngineWarning("CurveMatrixOptimizer::optimize: no patches to fit");
        return EngineResult::EmptySet;
    }
    float probe[3];
    // Reading the first patch here catches a set without L*a*b* before the search, which does not
    // test the reads it makes for each patch.
    if (const int16_t code = set->getLab(0, probe); code != EngineResult::Success) {
        EngineWarning("CurveMatrixOptimizer::optimize: the set holds no L*a*b*");
        return code;
    }
    // The set decides the channel count, so the arrays in params must be large enough for that
    // many channels.
    params.channelCount = int16_t(set->channelCount);
    if (const int16_t code = packParameters(params); code != EngineResult::Success)
        return code;
    const int n = params.parameterCount;
    ParamVector point(best_, n);
    ParamMatrix directions(n, n);
    if (!point.valid() || !directions.valid())
        return EngineResult::OutOfMemory;
    // The search starts along the parameter axes, so the first sweep varies one parameter at a
    // time.
    directions.setIdentity();

    // Copies the pointers, not the numbers. From here on params_ works in the caller's arrays:
    // each trial is written there, and they must outlive later use of the model.
    params_ = params;
    // Without this reset the costs of an earlier fit could keep the new fit's trials out of best_.
    std::copy(kBestCostStart, kBestCostStart + 4, bestCosts_);
    set_ = set;
    evaluations_ = 0;

    int iterations = 0;
    double minimum = 0.0;
    const int searched = powellMinimize(point.data(), directions, n, 1e-6, &iterations, &minimum,
                                        [this](const double* trial) { return cost(trial); });
    // Reached on an abort, as -1, or when memory runs out. The arrays then still hold the last
    // trial, while best_ holds the best one stored so far.
    if (searched != 0)
        return int16_t(searched);
    // Uses best_ rather than the end point of the search: line searches and extrapolation evaluate
    // points they don't keep, and kind 5 ranks trials by another sum than the one being minimised.
    unpackParameters(params_, best_);
    finalStatistics(statistics, perPatch, capacity);
    return EngineResult::Success;
}

void CurveMatrixOptimizer::progressReport(int iteration) const {
    if (!progress_ || !progress_->progress)
        return;
    // The exponent 0.3 makes the bar move early, since fits tend to stop well before the limit:
    // iteration 1 of 200 gives 20 and iteration 20 gives 50.
    const int t = int(100.0 * std::pow(double(iteration) / kMaxPowellIterations, 0.3));
    // Maps t into the caller's share of the bar. With a range from 10 to 60, t = 50 reports 35.
    const double percent = progressStart + double(t) * (progressEnd - progressStart) / 100.0;
    progress_->progress(int(percent), 100);
}

// Powell's direction-set method. Each iteration minimises along each of the n directions, stored
// as the columns of the matrix, then tries the overall movement of the sweep as a new direction.
// It returns 0 on convergence or at the iteration limit, -1 on an abort and OutOfMemory when a
// vector can't be allocated. point is updated in place.
int CurveMatrixOptimizer::powellMinimize(double* point, ParamMatrix& directions, int n,
                                         double tolerance, int* iterations, double* fret,
                                         const CostFunction& f) {
    ParamVector start(point, n), extrapolated(nullptr, n), direction(nullptr, n);
    if (!start.valid() || !extrapolated.valid() || !direction.valid())
        return EngineResult::OutOfMemory;
    *fret = f(point);
    for (int iteration = 0;; ++iteration) {
        *iterations = iteration;
        progressReport(iteration);
        // Asked once before each sweep, so an abort takes effect after the running sweep has
        // finished.
        if (progress_ && progress_->abortQuery && progress_->abortQuery() != 0)
            return -1;
        const double fp = *fret;
        int biggest = 0;
        double largestDecrease = 0.0;
        for (int i = 0; i < n; ++i) {
            // Works on a copy of the column because lineMinimize rescales the direction it is
            // given.
            for (int j = 0; j < n; ++j)
                direction[j] = directions[j][i];
            const double before = *fret;
            if (lineMinimize(point, direction.data(), n, fret, f) != 0)
                return EngineResult::OutOfMemory;
            // Remembers which direction gained the most. It is the one to be replaced later, as it
            // is likely to be a large part of the sweep's overall movement.
            if (before - *fret > largestDecrease) {
                largestDecrease = before - *fret;
                biggest = i;
            }
        }
        // Stops when a sweep gains little relative to the cost: at a cost of about 2 and a
        // tolerance of 1e-6, when the gain is no more than about 0.000002.
        if (2.0 * (fp - *fret) <= tolerance * (std::fabs(fp) + std::fabs(*fret)) + 1e-25) {
            // 100 is reported when this fit is the last part of the bar; with a smaller
            // progressEnd there is more work to come.
            if (progress_ && progress_->progress && progressEnd == 100)
                progress_->progress(100, 100);
            return 0;
        }
        // Running out of iterations counts as success, so the caller goes on with the best trial
        // found. The test follows the sweep, which allows 201 sweeps, numbered from 0.
        if (iteration == kMaxPowellIterations) {
            EngineWarning("powell exceeding maximum iterations.");
            return 0;
        }
        for (int j = 0; j < n; ++j) {
            // Goes as far again as the sweep went: a parameter that moved from 1 to 3 is tried at
            // 5. start must be read for both vectors before it is overwritten with the new point.
            extrapolated[j] = 2.0 * point[j] - start[j];
            direction[j] = point[j] - start[j];
            start[j] = point[j];
        }
        const double fe = f(extrapolated.data());
        if (fe < fp) {
            const double a = fp - *fret - largestDecrease;
            const double b = fp - fe;
            // Negative when the new direction is worth adopting. With fp = 10, a cost of 6 after
            // the sweep, a largest gain of 2 and fe = 5, a is 2, b is 5 and t is 24 - 50 = -26, so
            // it is taken. A sweep owing its gain mostly to one direction, or already near the
            // bottom of a valley, keeps the old set.
            const double t = 2.0 * (fp - 2.0 * *fret + fe) * a * a - largestDecrease * b * b;
            if (t < 0.0) {
                if (lineMinimize(point, direction.data(), n, fret, f) != 0)
                    return EngineResult::OutOfMemory;
                for (int j = 0; j < n; ++j) {
                    // The last column fills the gap and the new direction goes last. Dropping the
                    // direction of largest gain helps to keep the set from becoming linearly
                    // dependent, which would confine the search to fewer dimensions.
                    directions[j][biggest] = directions[j][n - 1];
                    directions[j][n - 1] = direction[j];
                }
            }
        }
    }
}

// Moves point to the minimum along direction and scales direction to the step actually taken,
// which powellMinimize then stores as a new column. The only failure is lack of memory.
int CurveMatrixOptimizer::lineMinimize(double* point, double* direction, int n, double* fret,
                                       const CostFunction& f) {
    ParamVector origin(point, n), along(direction, n), trial(nullptr, n);
    if (!origin.valid() || !along.valid() || !trial.valid())
        return EngineResult::OutOfMemory;
    // Turns the n-dimensional cost into a function of the distance t, measured from the unchanged
    // origin rather than from point.
    const LineFunction onLine = [&](double t) {
        for (int j = 0; j < n; ++j)
            trial[j] = origin[j] + t * along[j];
        return f(trial.data());
    };
    // t = 0 is the current point and t = 1 one full direction away, so the length of the direction
    // sets the size of the first trial step.
    double a = 0.0, b = 1.0, c = 0.0, fa = 0.0, fb = 0.0, fc = 0.0;
    bracketMinimum(&a, &b, &c, &fa, &fb, &fc, onLine);
    double step = 0.0;
    *fret = brentMinimize(a, b, c, onLine, 1e-8, &step);
    for (int j = 0; j < n; ++j) {
        direction[j] *= step;
        point[j] += direction[j];
    }
    return 0;
}

// Looks for a, b and c with the function at b no higher than at the outer two, which means a
// minimum lies between them. a and b are starting guesses on entry, and c and the three function
// values are filled in. The points may come out in falling order; brentMinimize sorts them.
void CurveMatrixOptimizer::bracketMinimum(double* a, double* b, double* c, double* fa, double* fb,
                                          double* fc, const LineFunction& f) {
    constexpr double golden = 1.618034;
    constexpr double stepLimit = 100.0;
    constexpr double tiny = 1e-20;
    *fa = f(*a);
    *fb = f(*b);
    // Makes the step from a to b lead downhill. From 0 and 1 the next point is 2.618; if the
    // function rises towards 1, the two are swapped and it is -1.618.
    if (*fb > *fa) {
        std::swap(*a, *b);
        std::swap(*fa, *fb);
    }
    *c = *b + golden * (*b - *a);
    *fc = f(*c);
    // A function that falls without end along the line would otherwise be followed forever.
    for (int step = 0; *fb > *fc; ++step) {
        // The three points returned here need not enclose a minimum; the line search then looks
        // between them for the best point it can find.
        if (step == kMaxBracketSteps) {
            EngineWarning("CurveMatrixOptimizer::bracketMinimum: no minimum found");
            return;
        }
        // u is the lowest point of the parabola through the three points. For (t - 4)^2 with
        // points 0, 1 and 2.618 it is 4, which lies beyond c and goes to the second branch. That
        // shifts the points to 2.618, 4 and 6.236, which is a bracket.
        const double r = (*b - *a) * (*fb - *fc);
        const double q = (*b - *c) * (*fb - *fa);
        // tiny keeps the divisor from 0 when the three points lie on a straight line; copysign
        // then restores the sign of the difference.
        const double spread = std::max(std::fabs(q - r), tiny);
        double u = *b - ((*b - *c) * q - (*b - *a) * r) / (2.0 * std::copysign(spread, q - r));
        // Caps a parabolic jump at 100 times the distance from b to c, since a nearly flat
        // parabola can put its lowest point very far away.
        const double limit = *b + stepLimit * (*c - *b);
        double fu;
        if ((*b - u) * (u - *c) > 0.0) {
            fu = f(u);
            // u lies between b and c. A value below that at c makes b, u and c the bracket; one
            // above that at b makes a, b and u the bracket. Otherwise the parabola was no help and
            // a golden step past c follows.
            if (fu < *fc) {
                *a = *b;
                *b = u;
                *fa = *fb;
                *fb = fu;
                return;
            }
            if (fu > *fb) {
                *c = u;
                *fc = fu;
                return;
            }
            u = *c + golden * (*c - *b);
            fu = f(u);
        } else if ((*c - u) * (u - limit) > 0.0) {
            fu = f(u);
            if (fu < *fc) {
                *b = *c;
                *c = u;
                // The function is still falling at u, so u becomes c and one more enlarged step is
                // taken; the shift at the end of the loop then drops the oldest points.
                u = *c + golden * (*c - *b);
                *fb = *fc;
                *fc = fu;
                fu = f(u);
            }
        } else if ((u - limit) * (limit - *c) >= 0.0) {
            u = limit;
            fu = f(u);
        } else {
            u = *c + golden * (*c - *b);
            fu = f(u);
        }
        *a = *b;
        *b = *c;
        *c = u;
        *fa = *fb;
        *fb = *fc;
        *fc = fu;
    }
}

// Brent's search in one dimension. It narrows the interval from a to b around the best point x,
// using parabolic steps where they can be relied on and golden-section steps elsewhere. w is the
// second-best point and v the previous w. The position goes to xmin and the value there is
// returned.
double CurveMatrixOptimizer::brentMinimize(double ax, double bx, double cx, const LineFunction& f,
                                           double tolerance, double* xmin) {
    constexpr double goldenSection = 0.381966;
    // Keeps the tolerance above 0 when the minimum is at x = 0, where the relative part vanishes.
    constexpr double guard = 2.220446049250313e-19;
    // bracketMinimum may deliver its points in falling order, while the tests below need a to be
    // the lower end.
    double a = std::min(ax, cx), b = std::max(ax, cx);
    double x = bx, w = bx, v = bx;
    double fx = f(x), fw = fx, fv = fx;
    double d = 0.0, e = 0.0;
    for (int iteration = 0; iteration < kMaxBrentIterations; ++iteration) {
        const double middle = 0.5 * (a + b);
        const double tol1 = tolerance * std::fabs(x) + guard;
        const double tol2 = 2.0 * tol1;
        // True when x is close to the middle of an interval that has itself shrunk to about the
        // tolerance.
        if (std::fabs(x - middle) <= tol2 - 0.5 * (b - a)) {
            *xmin = x;
            return fx;
        }
        bool golden = true;
        // e is the step before last. It starts at 0, so the first step is a golden one, made while
        // x, w and v still coincide and no parabola can be drawn.
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0)
                p = -p;
            q = std::fabs(q);
            const double previous = e;
            e = d;
            // The parabolic step must be less than half the step before last and land inside the
            // interval. The first condition forces the steps to shrink, so the search can't
            // wander; if either fails, the golden step is used.
            if (std::fabs(p) < std::fabs(0.5 * q * previous) && p > q * (a - x) &&
                p < q * (b - x)) {
                d = p / q;
                const double u = x + d;
                // Too near an end a new point would tell little, so the step becomes the smallest
                // allowed one towards the middle.
                if (u - a < tol2 || b - u < tol2)
                    d = std::copysign(tol1, middle - x);
                golden = false;
            }
        }
        if (golden) {
            // Steps into the larger part of the interval: with ends 0 and 10 and x = 2, e is 8, d
            // about 3.06 and the next point about 5.06.
            e = x >= middle ? a - x : b - x;
            d = goldenSection * e;
        }
        // Points closer than tol1 differ by little more than rounding, so the function is not
        // evaluated nearer to x than that.
        const double u = std::fabs(d) >= tol1 ? x + d : x + std::copysign(tol1, d);
        const double fu = f(u);
        if (fu <= fx) {
            (u >= x ? a : b) = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            (u < x ? a : b) = u;
            // w and v start out equal to x, so the equality tests let the first worse points fill
            // them even though their values are higher.
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    EngineWarning("Too many iterations in brent");
    *xmin = x;
    return fx;
}

// Evaluates the model held in params_ once for each patch and reports plain differences, without
// the extra weights of kind 5. optimize calls it after unpacking best_.
void CurveMatrixOptimizer::finalStatistics(BuildResults* statistics, float* perPatch,
                                           int32_t capacity) const {
    if (!set_ || set_->count < 1)
        return;
    float sum = 0.0f, maximum = 0.0f, lcSum = 0.0f, bkSum = 0.0f;
    int lcCount = 0, bkCount = 0;
    for (int32_t p = 0; p < set_->count; ++p) {
        const MeasurementRecord& record = set_->records[p];
        float model[3], reference[3] = {};
        modelLab(record, model);
        set_->getLab(p, reference);
        const float d = deltaE(model, reference, nullptr);
        sum += d;
        maximum = std::max(maximum, d);
        if (flaggedAs(record, "LC")) {
            lcSum += d;
            ++lcCount;
        }
        if (flaggedAs(record, "BK")) {
            bkSum += d;
            ++bkCount;
        }
        // Patches beyond capacity are not written, but they still count in the statistics.
        if (perPatch && p < capacity)
            perPatch[p] = d;
    }
    if (!statistics)
        return;
    statistics->values[0] = sum / set_->count;
    statistics->values[1] = maximum;
    // -1 marks a class without patches, which a mean of 0 would confuse with a perfect match.
    statistics->values[5] = lcCount ? lcSum / lcCount : -1.0f;
    statistics->values[6] = bkCount ? bkSum / bkCount : -1.0f;
}

namespace {

// 100 / 65535 in single precision: one unit of the 16-bit XYZ grid encoding, in which 65535 is
// the D50 white.
constexpr float kXYZUnit = 0.0015259021893143654f;
constexpr float kD50[3] = {96.422f, 100.0f, 82.521f};

float chromaOf(const float XYZ[3]) {
    float Lab[3];
    XYZToLabD50(XYZ, Lab);
    return std::sqrt(Lab[1] * Lab[1] + Lab[2] * Lab[2]);
}

// Weight of the pull of a colour towards its tone-curved neighbour: full up to chroma 19.2 of
// the curved colour, none from 147.2.
float curvePullWeight(const float curved[3]) {
    // Halfway down, at chroma 83.2, the base is 1.15 - 0.65 = 0.5 and the weight 0.5 to the fifth,
    // about 0.03, so the pull fades quickly. Beyond chroma 147.2 the base is negative and so is
    // its fifth power, which the next line turns into 0.
    const float weight = std::pow(std::min(1.15f - chromaOf(curved) * 0.0078125f, 1.0f), 5.0f);
    return weight > 0.0f ? weight : 0.0f;
}

// X, Y and Z each go through a curve of their own, so the result can differ from the input in hue
// as well as in lightness.
void curvedColour(const ToneCurveTable curves[3], const float XYZ[3], float curved[3]) {
    for (int c = 0; c < 3; ++c)
        curved[c] = InterpolateTable(XYZ[c], curves[c]);
}

// The debug log's account of one node of the neutral correction's pull: a near-neutral node's
// colour before and after it, and a node taken all the way to the curves.
void logCurvePull(const float before[3], const float after[3], float weight) {
    if (chromaOf(before) <= 10.0f) {
        float Lab[3], pulled[3];
        XYZToLabD50(before, Lab);
        XYZToLabD50(after, pulled);
        EngineDebug("CurveMatrixOptimizer::neutralCorrection: Lab = %3.1f, %3.1f, %3.1f, LAB "
                    "corr = %3.1f, %3.1f, %3.1f",
                    double(Lab[0]), double(Lab[1]), double(Lab[2]), double(pulled[0]),
                    double(pulled[1]), double(pulled[2]));
    }
    if (weight == 1.0f)
        EngineDebug("CurveMatrixOptimizer::neutralCorrection: neutral");
}

uint16_t round16(float value) {
    // Clamps before the conversion because a cast to 16 bits wraps: 70000 would become 4464
    // instead of 65535.
    return uint16_t(std::lround(std::clamp(value, 0.0f, 65535.0f)));
}

bool hasTables(uint16_t* const* tables, int count) {
    if (!tables)
        return false;
    for (int i = 0; i < count; ++i)
        if (!tables[i])
            return false;
    return true;
}

// Bytes of a grid of `points` per axis over `dimensions` axes of three 16-bit outputs.
uint64_t gridBytes(int points, int dimensions) {
    // Counts in 64 bits so that a large grid can't overflow before it is compared with the
    // record's size. 33 points on 3 axes need 35937 * 6 = 215622 bytes.
    uint64_t nodes = 1;
    for (int d = 0; d < dimensions; ++d)
        nodes *= uint64_t(points);
    return nodes * 3 * sizeof(uint16_t);
}

// One axis of the L*a*b* grid: where a channel's shaped values (the input stage's output) fall
// on it. Up to the chart's white, and on with the same steps as far as the chart's data reach,
// they are spaced by their cube roots, even steps of lightness, and the white lies on a node;
// the rest of the channel's range, which no patch reaches, is squeezed into the cells above, so
// that a dark shot spends the grid where the chart lies.
struct GridAxis {
    float white = 1.0f;           // the chart white's shaped value
    float data = 1.0f;            // the largest shaped value of the chart's patches, white or more
    float top = 1.0f;             // the largest shaped value the channel reaches
    float whiteCoordinate = 1.0f; // the white's node, 0 to 1

    // The cube-root spacing simply goes on past the white: with white 0.125 at 0.75 and data
    // 0.216, the cube root of 1.728 is 1.2 and the data end at 0.9. coordinate and shaped both
    // need white <= data <= top, with white above 0.
    float dataCoordinate() const {
        return std::min(whiteCoordinate * std::cbrt(data / white), 1.0f);
    }
    float coordinate(float shaped) const {
        // Written as a negated test so that NaN lands at 0 as well.
        if (!(shaped > 0.0f))
            return 0.0f;
        const float reached = dataCoordinate();
        if (shaped <= data || top <= data || reached >= 1.0f)
            return std::min(whiteCoordinate * std::cbrt(std::min(shaped, top) / white), 1.0f);
        // Above the data the cube roots are spread evenly over what is left of the axis. With data
        // 0.216 at 0.9 and top 1, a value of 0.512 has the root 0.8, halfway from 0.6 to 1, and
        // falls at 0.95.
        const float above =
            (std::cbrt(shaped) - std::cbrt(data)) / (std::cbrt(top) - std::cbrt(data));
        return std::min(reached + (1.0f - reached) * above, 1.0f);
    }
    // The inverse of coordinate, used to find the value a grid node stands for. The two must split
    // the axis at the same place, or the input tables and the grid would disagree.
    float shaped(float coordinate) const {
        const float reached = dataCoordinate();
        if (coordinate <= reached || top <= data || reached >= 1.0f) {
            const float t = coordinate / whiteCoordinate;
            return std::min(white * t * t * t, std::max(top, data));
        }
        const float root = std::cbrt(data) + (coordinate - reached) / (1.0f - reached) *
                                                 (std::cbrt(top) - std::cbrt(data));
        return root * root * root;
    }
};

// Cells of cube-root steps of the size below the white that reach from the white to `ratio`
// times it on a grid of `points`, the white's node and the cells together filling the axis.
int cellsAbove(int points, float ratio) {
    const float steps = std::cbrt(ratio);
    // On 33 points a ratio of 1.728 gives steps of 1.2 and 32 * 0.2 / 1.2 = 5.33, so 6 cells. The
    // small subtraction keeps a rounding error from adding a cell when the result is a whole
    // number.
    return int(std::ceil((points - 1) * (steps - 1.0f) / steps - 1e-3f));
}

// Grid cells above the white for the channels' range that no patch reaches: as many as the
// steps below the white need to cover it, at most this many.
constexpr int kMostHeadroomCells = 4;

} // namespace

// Finds, for each channel, the shaped value of the chart's white and the largest one among the
// patches, which is at least the white's. On false the arrays may be partly filled and should be
// ignored. The test of set_ has to come first because whiteRecordIndex reads it without checking.
bool CurveMatrixOptimizer::shapedWhite(int channels, float white[], float data[]) const {
    int32_t index = -1;
    if (!set_ || set_->count < 1 || whiteRecordIndex(index) != EngineResult::Success)
        return false;
    for (int c = 0; c < channels; ++c) {
        white[c] = inputStage(c, set_->records[index].device[c] / 255.0f, params_.flags, true);
        if (!(white[c] > 0.0f) || !std::isfinite(white[c]))
            return false;
        data[c] = white[c];
        for (int32_t p = 0; p < set_->count; ++p) {
            const float shaped =
                inputStage(c, set_->records[p].device[c] / 255.0f, params_.flags, true);
            if (std::isfinite(shaped))
                data[c] = std::max(data[c], shaped);
        }
    }
    return true;
}

// Writes the model into a lookup table with L*a*b* output. The input tables take over the input
// stage together with the grid's spacing, and the grid holds the rest of the model. The record
// must come with its tables and grid allocated and with as many inputs as the model has channels;
// other records are refused before anything is written.
int16_t CurveMatrixOptimizer::renderLut(LutRecord* lut, uint32_t colourSpace) {
    const bool gray = colourSpace == FourCC("GRAY");
    if (!lut || (!gray && colourSpace != FourCC("RGB "))) {
        EngineWarning("CurveMatrixOptimizer::renderLut: device space not GRAY or RGB");
        return -1;
    }
    const int dimensions = lut->inputChannels;
    const int entries = lut->inputTableBytes / 2;
    const int points = lut->gridPoints;
    if (dimensions < 1 || dimensions > 3 || dimensions != params_.channelCount ||
        lut->outputChannels != 3 || entries < 2 || points < 2 || !lut->grid ||
        lut->gridBytes < gridBytes(points, dimensions) ||
        !hasTables(lut->inputTables, dimensions)) {
        EngineWarning("CurveMatrixOptimizer::renderLut: the record's tables do not fit a "
                      "%d-channel model",
                      params_.channelCount);
        return -1;
    }
    // Indices 0, 4 and 8 are the diagonal, so this is the identity: the fitted matrix goes into
    // the grid instead.
    for (int i = 0; i < 9; ++i)
        lut->matrix[i] = i % 4 == 0 ? 1.0f : 0.0f;

    // The fit's device values are those after the input tables (Capture One's tone curves):
    // the white is shaped without them, the profile's input tables with them.
    const InputTables* tables = inputTables_;
    inputTables_ = nullptr;
    float white[3], data[3];
    const bool hasWhite = shapedWhite(dimensions, white, data);
    inputTables_ = tables;

    const uint32_t flags = params_.flags;
    // The shaped value of table entry k. The clamp makes the axis describe the range 0 to 1,
    // though the input stage can go beyond it.
    const auto shapedAt = [&](int c, int k) {
        return std::clamp(inputStage(c, float(k) / float(entries - 1), flags, true), 0.0f, 1.0f);
    };
    GridAxis axes[3];
    int dataCells = 0, rangeCells = 0;
    bool beyondData = false;
    for (int c = 0; c < dimensions; ++c) {
        GridAxis& axis = axes[c];
        axis.top = 0.0f;
        for (int k = 0; k < entries; ++k)
            axis.top = std::max(axis.top, shapedAt(c, k));
        // Without a usable white the whole reached range is treated as chart data, and no cells
        // are set aside above it.
        axis.white = hasWhite ? std::min(white[c], axis.top) : axis.top;
        axis.data = hasWhite ? std::clamp(data[c], axis.white, axis.top) : axis.top;
        // A channel that stays at 0 throughout would lead to divisions by 0; a plain axis from 0
        // to 1 avoids them.
        if (!(axis.white > 0.0f))
            axis.white = axis.data = axis.top = 1.0f;
        dataCells = std::max(dataCells, cellsAbove(points, axis.data / axis.white));
        rangeCells = std::max(rangeCells, cellsAbove(points, axis.top / axis.white));
        beyondData = beyondData || axis.top > axis.data;
    }
    // The chart's cells come first, plus one if the range goes further, with up to 4 for range
    // alone. On 33 points with 2 data cells and 10 range cells this is max(3, 4) = 4, so the white
    // sits on node 28 of 32. The limit of points - 2 leaves at least one cell below the white.
    const int headroom = std::min(
        std::max(dataCells + (beyondData ? 1 : 0), std::min(rangeCells, kMostHeadroomCells)),
        points - 2);
    for (int c = 0; c < dimensions; ++c) {
        // The axes share one headroom, so the white has the same coordinate on each of them and
        // falls exactly on a grid node instead of being interpolated.
        axes[c].whiteCoordinate = float(points - 1 - headroom) / float(points - 1);
        for (int k = 0; k < entries; ++k)
            lut->inputTables[c][k] = round16(axes[c].coordinate(shapedAt(c, k)) * 65535.0f);
    }

    // The grid adds the matrix and the output stage to the shaped values of its nodes: the
    // model as fitted where the chart's patches lie. Beyond them (brighter than the white in
    // some channel) the model's clamp of each output to 1 would tint the nodes, the white's
    // direction towards L*a*b* 100, 6.1, -13.7: there the colour is scaled into range and back,
    // which keeps its chromaticity, and only its lightness is limited to the white's.
    inputTables_ = nullptr;
    // The node values are already shaped, so they are evaluated with the flags of the OutputStage
    // mask and without input tables, which inputStage would apply whatever the flags say.
    const uint32_t outputFlags = flags & CurveMatrixFlag::OutputStage;
    int nodes = 1;
    for (int d = 0; d < dimensions; ++d)
        nodes *= points;
    // The last node of each axis whose cells hold patches.
    int lastPatchNode[3];
    // Rounded up because a patch inside a cell is interpolated from the node above it as well:
    // data ending at 28.8 make node 29 the last that must follow the fitted model.
    for (int c = 0; c < dimensions; ++c)
        lastPatchNode[c] = int(std::ceil(axes[c].dataCoordinate() * float(points - 1) - 1e-3f));
    for (int node = 0; node < nodes; ++node) {
        float shaped[3];
        bool beyondPatches = false;
        // Splits the node number with the last channel varying fastest. With 33 points, node 34 is
        // step 0 on channel 0 and step 1 on channels 1 and 2.
        for (int d = 0, rest = node; d < dimensions; ++d, rest /= points) {
            const int c = dimensions - 1 - d;
            shaped[c] = axes[c].shaped(float(rest % points) / float(points - 1));
            beyondPatches = beyondPatches || rest % points > lastPatchNode[c];
        }
        float out[3];
        matrixOutputs(dimensions, shaped, out, outputFlags, false);
        // Outputs of 1.2, 1.0 and 0.8 give over = 1.2. They are divided by it to fit the output
        // stage and multiplied back afterwards, so their ratios survive where a clamp would have
        // changed them.
        const float over = beyondPatches ? std::max({1.0f, out[0], out[1], out[2]}) : 1.0f;
        float XYZ[3];
        for (int o = 0; o < 3; ++o)
            XYZ[o] =
                100.0f * over * outputStage(o, std::clamp(out[o] / over, 0.0f, 1.0f), outputFlags);
        // An empty first curve means no tone curves were supplied and the colour stays as
        // modelled.
        if (curves[0].count > 0) {
            float curved[3];
            curvedColour(curves, XYZ, curved);
            const float weight = curvePullWeight(curved);
            for (int c = 0; c < 3; ++c)
                XYZ[c] = std::max(XYZ[c] + weight * (curved[c] - XYZ[c]), 0.0f);
        }
        float Lab[3];
        XYZToLabD50Unclamped(XYZ, Lab);
        // Limits the colour to what the 16-bit encoding can hold; 127.99609375 is the last step
        // before 128 and encodes as 65535. The scaled colours from beyond the patches lose their
        // excess lightness here.
        Lab[0] = std::clamp(Lab[0], 0.0f, 100.0f);
        Lab[1] = gray ? 0.0f : std::clamp(Lab[1], -128.0f, 127.99609375f);
        Lab[2] = gray ? 0.0f : std::clamp(Lab[2], -128.0f, 127.99609375f);
        uint16_t* at = lut->grid + 3 * node;
        // L* 100 is stored as 65280 and a neutral a* or b* as 32768. L* 50 with a* -10 becomes
        // 32640 and 30208.
        at[0] = round16(Lab[0] * 65280.0f / 100.0f);
        at[1] = round16(32768.0f + 256.0f * Lab[1]);
        at[2] = round16(32768.0f + 256.0f * Lab[2]);
    }
    // Put back after the last evaluation of a node. Left null, it would switch the caller's curves
    // off for later use of the model.
    inputTables_ = tables;
    return EngineResult::Success;
}

namespace {

// Inverse of a 3 x 3 matrix in row order; false when it is singular.
bool invert3(const double m[9], double inverse[9]) {
    // The cofactors of the first row serve twice, for the determinant and as the first column of
    // the inverse.
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    // The result is completed here before inverse is written, so m and inverse may be the same
    // array.
    const double r[9] = {c0, m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                         c1, m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                         c2, m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    for (int i = 0; i < 9; ++i)
        inverse[i] = r[i] / det;
    return true;
}

// One unit of XYZ (1.0 = the PCS white's Y) in the 16-bit encoding of version-2 'mft2' tables.
constexpr float kXYZ16One = 32768.0f;

} // namespace

// Tells whether three curves followed by a 3 x 3 matrix can express the model. Output curves rule
// that out; output offsets do not, because offsetsBeforeMatrix can move them to the input side.
bool CurveMatrixOptimizer::matrixAndCurvesHoldModel() const {
    namespace F = CurveMatrixFlag;
    return params_.channelCount == 3 &&
           !(params_.flags & (F::OutputBiasShared | F::OutputBias | F::OutputGainShared |
                              F::OutputGain | F::OutputGammaShared | F::OutputGamma));
}

// Finds what to add to the shaped channels so that the matrix alone yields the outputs with their
// offsets: M * (x + shift) equals M * x + offsets when shift is the inverse of M times the
// offsets. For a diagonal of 2 and offsets of 0.1 the shift is 0.05. On false, shift is not
// written.
bool CurveMatrixOptimizer::offsetsBeforeMatrix(double shift[3]) const {
    double inverse[9];
    if (params_.channelCount != 3 || !invert3(params_.matrix, inverse))
        return false;
    const uint32_t flags = params_.flags;
    double offsets[3] = {};
    double sumTerms = 0.0;
    for (int i = 0; i < 3; ++i)
        sumTerms += params_.sumTerm[i];
    for (int o = 0; o < 3; ++o) {
        if (flags & CurveMatrixFlag::OutputOffsetPerOutput)
            offsets[o] = params_.outputOffset[o];
        else if (flags & CurveMatrixFlag::OutputOffsetShared)
            offsets[o] = params_.outputOffset[0];
        // matrixOutputs adds each channel's term to every output, so the total appears in each
        // offset here.
        if (flags & CurveMatrixFlag::SumTerm)
            offsets[o] += sumTerms;
    }
    for (int c = 0; c < 3; ++c)
        shift[c] = inverse[3 * c] * offsets[0] + inverse[3 * c + 1] * offsets[1] +
                   inverse[3 * c + 2] * offsets[2];
    return true;
}

// Samples one channel's curve, with the shifted offsets included, into 16-bit entries. The table
// needs room for the given number of entries, and nothing is written on false.
bool CurveMatrixOptimizer::toneResponse(int c, int entries, uint16_t* table) const {
    double shift[3];
    if (c < 0 || c > 2 || entries < 2 || !offsetsBeforeMatrix(shift))
        return false;
    for (int k = 0; k < entries; ++k) {
        const float x = inputStage(c, float(k) / float(entries - 1), params_.flags, true);
        // Clamped because the table can't hold values outside 0 to 1: 0.5 with a shift of 0.05 is
        // stored as 36044, while a sum below 0 becomes 0.
        const double y = std::isfinite(x) ? std::clamp(x + shift[c], 0.0, 1.0) : 0.0;
        table[k] = uint16_t(std::lround(y * 65535.0));
    }
    return true;
}

// Fills a three-channel 'mft2' record with XYZ output: shaped channels in the input tables, the
// matrix with the neutral pull and the L*a*b* correction in the grid, and the output stage in the
// output tables. The three parts share the ranges computed here, so changing one range means
// changing both parts that use it. Each refusal comes before the first write to the record.
int16_t CurveMatrixOptimizer::neutralCorrection(LutRecord* lut, uint32_t colourSpace) {
    if (!lut || colourSpace != FourCC("RGB ")) {
        EngineWarning("CurveMatrixOptimizer::neutralCorrection: device space not RGB");
        return -1;
    }
    const int points = lut->gridPoints;
    const int inEntries = lut->inputTableBytes / 2;
    const int outEntries = lut->outputTableBytes / 2;
    if (params_.channelCount != 3 || lut->inputChannels != 3 || lut->outputChannels != 3 ||
        lut->type != FourCC("mft2") || points < 2 || !lut->grid ||
        lut->gridBytes < gridBytes(points, 3) || inEntries < 2 || outEntries < 2 ||
        !hasTables(lut->inputTables, 3) || !hasTables(lut->outputTables, 3)) {
        EngineWarning("CurveMatrixOptimizer::neutralCorrection: the record's tables do "
                      "not fit a 3-channel model");
        return -1;
    }
    double shift[3];
    if (!offsetsBeforeMatrix(shift)) {
        EngineWarning("CurveMatrixOptimizer::neutralCorrection: the fitted matrix cannot be "
                      "inverted");
        return EngineResult::NotUsable;
    }
    // The input tables span each channel's shaped range, which the offsets may carry below 0
    // or above 1; the grid's nodes then stand for that range, so that the matrix stays exact.
    double low[3], span[3];
    for (int c = 0; c < 3; ++c) {
        // Starting from 0 and 1 keeps the span at 1 or more, so it can be divided by without a
        // test.
        double lowest = 0.0, highest = 1.0;
        for (int k = 0; k < inEntries; ++k) {
            const float x = inputStage(c, float(k) / float(inEntries - 1), params_.flags, true);
            if (std::isfinite(x)) {
                lowest = std::min(lowest, x + shift[c]);
                highest = std::max(highest, x + shift[c]);
            }
        }
        low[c] = lowest;
        span[c] = highest - lowest;
    }
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < inEntries; ++k) {
            const float x = inputStage(c, float(k) / float(inEntries - 1), params_.flags, true);
            // With low at -0.05 and a span of 1.05, a shifted value of 0.95 is stored as 1.0 /
            // 1.05, about 0.952. The grid loop undoes this with low + span * index / (points - 1).
            const double y = std::isfinite(x) ? (x + shift[c] - low[c]) / span[c] : 0.0;
            lut->inputTables[c][k] = uint16_t(std::lround(std::clamp(y, 0.0, 1.0) * 65535.0));
        }
    for (int i = 0; i < 9; ++i)
        lut->matrix[i] = i % 4 == 0 ? 1.0f : 0.0f;

    // The grid holds each output over the range the matrix gives on the grid's corners, so
    // that no node is clamped and interpolation between nodes stays exact; the output tables
    // take that range back to XYZ.
    double outLow[3], outSpan[3];
    for (int o = 0; o < 3; ++o) {
        double lowest = 0.0, highest = 1.0;
        // A linear function has its extremes at the corners of a box, so eight evaluations give
        // the exact range. Bit c of the number picks the low or high end of channel c; corner 5 is
        // high in channels 0 and 2.
        for (int corner = 0; corner < 8; ++corner) {
            double value = 0.0;
            for (int c = 0; c < 3; ++c)
                value += params_.matrix[3 * o + c] * (low[c] + ((corner >> c) & 1) * span[c]);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        outLow[o] = lowest;
        outSpan[o] = highest - lowest;
    }
    const bool pull = curves[0].count > 0;
    const bool correct = correction.hueNodeCount > 0;
    uint16_t* at = lut->grid;
    for (int i0 = 0; i0 < points; ++i0)
        for (int i1 = 0; i1 < points; ++i1)
            for (int i2 = 0; i2 < points; ++i2, at += 3) {
                const int index[3] = {i0, i1, i2};
                double t[3];
                // Recovers the shifted channel values this node stands for. They already contain
                // the output offsets, so the matrix product below needs no further terms.
                for (int c = 0; c < 3; ++c)
                    t[c] = low[c] + span[c] * index[c] / (points - 1);
                float XYZ[3];
                for (int o = 0; o < 3; ++o)
                    XYZ[o] = float(params_.matrix[3 * o] * t[0] + params_.matrix[3 * o + 1] * t[1] +
                                   params_.matrix[3 * o + 2] * t[2]) *
                             100.0f;
                // Nodes with a component above 100 keep the plain matrix result. The curves and
                // the correction are applied to colours up to the white.
                const bool inGamut = XYZ[0] <= 100.0f && XYZ[1] <= 100.0f && XYZ[2] <= 100.0f;
                if (pull && inGamut) {
                    float curved[3];
                    curvedColour(curves, XYZ, curved);
                    const float weight = curvePullWeight(curved);
                    // Unlike in renderLut, weak pulls are dropped: 0.1 corresponds to a chroma of
                    // about 66 in the curved colour.
                    if (weight > 0.1f) {
                        const float before[3] = {XYZ[0], XYZ[1], XYZ[2]};
                        for (int c = 0; c < 3; ++c)
                            XYZ[c] += weight * (curved[c] - XYZ[c]);
                        logCurvePull(before, XYZ, weight);
                    }
                }
                // Runs after the pull, so the correction works on the already neutralised colour.
                if (correct && inGamut) {
                    float Lab[3];
                    XYZToLabD50Unclamped(XYZ, Lab);
                    applyLabCorrection(correction, Lab);
                    LabToXYZD50(Lab, XYZ);
                }
                for (int o = 0; o < 3; ++o)
                    at[o] = round16(float((XYZ[o] / 100.0 - outLow[o]) / outSpan[o] * 65535.0));
            }

    // The model clamps the matrix's outputs to 0 to 1 before its output stage.
    for (int o = 0; o < 3; ++o)
        for (int k = 0; k < outEntries; ++k) {
            // The value entry k stands for. With a low end of -0.2 and a span of 1.4, the middle
            // of the table is 0.5, stored as 16384 when there is no output curve, and the entries
            // below 0 become 0.
            const double v = outLow[o] + outSpan[o] * k / (outEntries - 1);
            const float y = outputStage(o, float(std::clamp(v, 0.0, 1.0)), params_.flags);
            lut->outputTables[o][k] = round16(y * kXYZ16One);
        }
    return EngineResult::Success;
}

// set_ must not be null here, so callers test it first. index is overwritten even when the call
// fails.
int16_t CurveMatrixOptimizer::whiteRecordIndex(int32_t& index) const {
    // The white the white mapping chose; a set that was never mapped gets the same search.
    index = set_->whiteRecord;
    if (index >= 0 && index < set_->count)
        return EngineResult::Success;
    return FindNeutralWhite(*set_, *set_, index);
}

// Scales each matrix row so that the model maps the chart's white to its measured XYZ. An output
// stage is refused because, after a curve, scaling the row no longer scales the result in
// proportion.
int16_t CurveMatrixOptimizer::balanceOnWhite() {
    const int channels = params_.channelCount;
    if (!set_ || set_->count < 1 || channels < 3 ||
        (params_.flags & CurveMatrixFlag::OutputStage)) {
        EngineWarning("CurveMatrixOptimizer::balanceOnWhite: needs a fitted 3-channel model "
                      "without an output stage");
        return EngineResult::NotUsable;
    }
    int32_t whiteIndex = -1;
    if (const int16_t code = whiteRecordIndex(whiteIndex); code != EngineResult::Success)
        return code;
    const MeasurementRecord& white = set_->records[whiteIndex];
    float device[CurveMatrixParams::kMaxChannels], modelled[3], whiteLab[3] = {}, whiteXYZ[3];
    for (int i = 0; i < channels; ++i)
        device[i] = white.device[i] / 255.0f;
    applyCurveMatrix(channels, device, modelled, params_.flags, false);
    set_->getLab(whiteIndex, whiteLab);
    LabToXYZD50(whiteLab, whiteXYZ);
    double scale[3];
    for (int o = 0; o < 3; ++o) {
        // A measured Y of 90 against a modelled 0.75 gives a factor of 1.2. A modelled 0 gives
        // infinity or NaN and is refused below.
        scale[o] = whiteXYZ[o] / 100.0 / modelled[o];
        if (!(scale[o] > 0.0) || !std::isfinite(scale[o])) {
            EngineWarning("CurveMatrixOptimizer::balanceOnWhite: the white maps to %g in row %d",
                          double(modelled[o]), o);
            return EngineResult::NotUsable;
        }
    }
    // Runs after the three factors have been accepted, so a refusal leaves the matrix whole. The
    // change goes into params_.matrix; best_, and with it getParameters, keeps the fitted values.
    for (int o = 0; o < 3; ++o)
        for (int i = 0; i < channels; ++i)
            params_.matrix[o * channels + i] *= scale[o];
    return EngineResult::Success;
}

// Derives a forward matrix, a colour matrix, a tone curve with its inverse and an exposure factor
// from the fit, using the first three channels. The curve arrays need room for n entries, and
// chartWhite may be null. Failures return before any of the caller's outputs is written.
int16_t CurveMatrixOptimizer::dngMatrices(float forward[9], float colour[9], float* toneCurve,
                                          float* inverseCurve, int n, float* factor,
                                          float* chartWhite) {
    const int channels = params_.channelCount;
    if (n < 2 || !set_ || set_->count < 1 || channels < 3) {
        EngineWarning("CurveMatrixOptimizer::dngMatrices: needs a fitted 3-channel model and at "
                      "least 2 curve points");
        return EngineResult::NotUsable;
    }
    float M[9];
    for (int o = 0; o < 3; ++o)
        for (int i = 0; i < 3; ++i)
            M[3 * o + i] = float(params_.matrix[o * channels + i]);

    int32_t whiteIndex = -1;
    if (const int16_t code = whiteRecordIndex(whiteIndex); code != EngineResult::Success)
        return code;
    float whiteLab[3] = {}, whiteXYZ[3] = {};
    set_->getLab(whiteIndex, whiteLab);
    LabToXYZD50(whiteLab, whiteXYZ);
    if (!(whiteXYZ[1] > 0.0f)) {
        EngineWarning("CurveMatrixOptimizer::dngMatrices: the camera white has Y 0");
        return EngineResult::NotUsable;
    }

    int16_t result = EngineResult::Success;
    // Needed for its pseudoInvert, which replaces the matrix it is given with the inverse used as
    // the colour matrix.
    PolyModel model(1, 3, result);
    if (result != EngineResult::Success)
        return result;
    NumMatrix* inverse = allocMatrix(3, 3, result);
    if (result != EngineResult::Success) {
        freeMatrix(inverse);
        return result;
    }
    for (int o = 0; o < 3; ++o)
        for (int i = 0; i < 3; ++i)
            inverse->data[o][i] = params_.matrix[o * channels + i];
    result = model.pseudoInvert(*inverse);
    float colourMatrix[9];
    for (int o = 0; o < 3 && result == EngineResult::Success; ++o)
        for (int i = 0; i < 3; ++i)
            colourMatrix[3 * o + i] = float(inverse->data[o][i]);
    // Released before the result is tested, so that success and failure both free it; the values
    // needed have been copied by then.
    freeMatrix(inverse);
    if (result != EngineResult::Success)
        return result;

    // Negative values mean that no grey has been found yet and lead to the fallback below.
    float grey[3] = {-1.0f, -1.0f, -1.0f};
    float lowestChroma = 999.0f;
    bool greyWhite = false;
    for (int32_t p = 0; p < set_->count; ++p) {
        const MeasurementRecord& record = set_->records[p];
        // A "GBW" patch takes precedence over the other greys. The loop runs on, so the last one
        // in the set is used.
        if (std::strncmp(record.flags, "GBW", 3) == 0) {
            std::copy(record.device, record.device + 3, grey);
            greyWhite = true;
        }
    }
    for (int32_t p = 0; p < set_->count && !greyWhite; ++p) {
        const MeasurementRecord& record = set_->records[p];
        float Lab[3], chroma = 0.0f, hue = 0.0f;
        if (!flaggedAs(record, "GB") || set_->getLab(p, Lab) != EngineResult::Success)
            continue;
        LabToLChScaled(Lab[1], Lab[2], &chroma, &hue);
        // Among the "GB" patches the one with the lowest measured chroma is taken, as the closest
        // to neutral.
        if (chroma < lowestChroma) {
            lowestChroma = chroma;
            std::copy(record.device, record.device + 3, grey);
        }
    }
    // Without a grey the exposure comes from the chart's white: the colour matrix's diagonal
    // says nothing about how bright the fit makes the chart (a white-balanced shot's white
    // came out 11 L* dark from it).
    const MeasurementRecord& white = set_->records[whiteIndex];
    if (!(grey[0] > 0.0f && grey[1] > 0.0f && grey[2] > 0.0f))
        std::copy(white.device, white.device + 3, grey);
    // M[3] to M[5] are the row for Y, so this is the luminance of the grey scaled until its
    // largest channel is 1. A grey of 100, 120, 80 with a row of 0.3, 0.6, 0.1 gives 110 / 120,
    // about 0.917.
    const float exposure =
        (grey[0] * M[3] + grey[1] * M[4] + grey[2] * M[5]) / std::max({grey[0], grey[1], grey[2]});
    if (!std::isfinite(exposure)) {
        EngineWarning("CurveMatrixOptimizer::dngMatrices: no finite exposure factor");
        return EngineResult::NotUsable;
    }

    float scaledWhite[3];
    // Scales the white's device values to what they would be at Y = 100: a channel of 204 on a
    // white with Y = 80 becomes 1.0.
    for (int c = 0; c < 3; ++c)
        scaledWhite[c] = white.device[c] * (100.0f / whiteXYZ[1]) / 255.0f;
    float forwardMatrix[9];
    const float d50Row[3] = {0.964219970703125f, 1.0f, 0.8252100372314453f};
    for (int o = 0; o < 3; ++o) {
        float rowSum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            // Weighting the columns by the white makes balanced channels of 1, 1, 1 stand for the
            // chart's white. Dividing each row by its sum then sends that white to D50, and a
            // factor common to the three channels cancels out.
            forwardMatrix[3 * o + i] = M[3 * o + i] * scaledWhite[i];
            rowSum += forwardMatrix[3 * o + i];
        }
        // The row is divided by its sum below, so a sum of 0 or a non-finite one can't be used.
        if (!(std::fabs(rowSum) > 0.0f) || !std::isfinite(rowSum)) {
            EngineWarning("CurveMatrixOptimizer::dngMatrices: forward-matrix row %d sums to 0", o);
            return EngineResult::NotUsable;
        }
        for (int i = 0; i < 3; ++i)
            forwardMatrix[3 * o + i] /= rowSum / d50Row[o];
    }
    EngineDebug("CurveMatrixOptimizer::dngMatrices: factor = %8.5f, RGB white = %5.2f,%5.2f,%5.2f",
                exposure, scaledWhite[0], scaledWhite[1], scaledWhite[2]);

    const uint32_t flags = params_.flags;
    namespace F = CurveMatrixFlag;
    // One curve has to stand for three outputs, so separate output parameters are averaged.
    const auto meanOf = [](const double* v) { return float((v[0] + v[1] + v[2]) / 3.0); };
    const bool shared = flags & (F::OutputBiasShared | F::OutputGainShared);
    for (int k = 0; k < n; ++k) {
        float x = float(k) / float(n - 1);
        // Half the offset is added, or half the mean when there are three: 0.03, 0.06 and 0.03 add
        // up to 0.12, and a sixth of that is 0.02.
        if (flags & F::OutputOffsetShared)
            x += 0.5f * float(params_.outputOffset[0]);
        else if (flags & F::OutputOffsetPerOutput)
            x +=
                float(params_.outputOffset[0] + params_.outputOffset[1] + params_.outputOffset[2]) /
                6.0f;
        if (flags & F::OutputBiasShared)
            x = bias(x, float(params_.outputBias[0]));
        else if (!shared && (flags & F::OutputBias))
            x = bias(x, meanOf(params_.outputBias));
        if (flags & F::OutputGainShared)
            x = gainShapeClamped(x, float(params_.outputGain[0]));
        else if (!shared && (flags & F::OutputGain))
            x = gainShapeClamped(x, meanOf(params_.outputGain));
        if (flags & (F::OutputGammaShared | F::OutputGamma)) {
            const float gamma = (flags & F::OutputGammaShared) ? float(params_.outputGamma[0])
                                                               : meanOf(params_.outputGamma);
            x = std::pow(std::clamp(x, 0.0f, 1.0f), gamma);
        }
        // Entries are forced into 0 to 1 and a non-finite one becomes 0, because the table is
        // inverted next.
        toneCurve[k] = std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
    }
    invertTable(toneCurve, n, inverseCurve);
    std::copy(forwardMatrix, forwardMatrix + 9, forward);
    std::copy(colourMatrix, colourMatrix + 9, colour);
    *factor = exposure;
    // The largest of the white's three channels on a 0 to 1 scale, taken from the raw device
    // values.
    if (chartWhite)
        *chartWhite = *std::max_element(white.device, white.device + 3) / 255.0f;
    return EngineResult::Success;
}
