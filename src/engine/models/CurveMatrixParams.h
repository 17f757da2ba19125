#pragma once

#include <cstdint>

// Free parameters of the curve-and-matrix camera model, chosen per run by a flag word. The
// matrix is always free. Groups pack after the matrix in the order of their bits; a shared
// group packs the first element of its array and the model uses it for every channel or
// output, taking precedence over the per-channel or per-output group of the same stage.
namespace CurveMatrixFlag {
constexpr uint32_t Matrix = 0x1;                // no effect of its own
constexpr uint32_t InputOffset = 0x2;           // per channel
constexpr uint32_t SumTerm = 0x4;               // per channel, added to every output
constexpr uint32_t OutputOffsetPerOutput = 0x8; // 3
constexpr uint32_t OutputOffsetShared = 0x10;
constexpr uint32_t InputBiasShared = 0x20;
constexpr uint32_t InputBias = 0x40; // per channel
constexpr uint32_t InputGainShared = 0x80;
constexpr uint32_t InputGain = 0x100; // per channel
constexpr uint32_t InputGammaShared = 0x200;
constexpr uint32_t InputGamma = 0x400; // per channel
constexpr uint32_t OutputBiasShared = 0x800;
constexpr uint32_t OutputBias = 0x1000; // 3
constexpr uint32_t OutputGainShared = 0x2000;
constexpr uint32_t OutputGain = 0x4000; // 3
constexpr uint32_t OutputGammaShared = 0x8000;
constexpr uint32_t OutputGamma = 0x10000; // 3
// The second matrix row is free only in its first three columns; the others are held at 0.
constexpr uint32_t SecondRowFirstThree = 0x20000;

// Flags that act after the matrix.
constexpr uint32_t OutputStage = SumTerm | OutputOffsetPerOutput | OutputOffsetShared |
                                 OutputBiasShared | OutputBias | OutputGainShared | OutputGain |
                                 OutputGammaShared | OutputGamma;
} // namespace CurveMatrixFlag

// Descriptor of one optimiser run, filled by the caller, who owns the arrays; the optimiser
// writes the counts when it packs. Per-channel arrays hold at least channelCount values,
// per-output arrays 3 (so a shared value is element 0 of its array).
struct CurveMatrixParams {
    static constexpr int kMaxChannels = 9;
    static constexpr int kMaxParameters = 81;

    int16_t parameterCount; // length of the packed vector
    int16_t channelCount;   // set from the data set at the start of a run
    uint16_t groupCount;    // packed groups, the matrix counted as one
    uint32_t flags;
    double* matrix;       // 3 rows of channelCount values, row after row: device to XYZ (0 to 1)
    double* sumTerm;      // per channel
    double* inputOffset;  // per channel
    double* outputOffset; // per output
    double* inputBias;    // per channel
    double* inputGain;    // per channel
    double* inputGamma;   // per channel
    double* outputBias;   // per output
    double* outputGain;   // per output
    double* outputGamma;  // per output
};

// The starting block the matrix builder hands over: nine values per device channel c, block
// after block. The neutral 0.5 starts the input bias and gain of the channel and, for c < 3,
// the output bias and gain of output c; the values for outputs (1.0 and -0.05) are taken from
// channels 0 to 2 only.
namespace StartingBlock {
constexpr int Exponent = 0;     // input gamma of channel c
constexpr int MatrixRow0 = 1;   // matrix[0][c]
constexpr int MatrixRow1 = 2;   // matrix[1][c]
constexpr int MatrixRow2 = 3;   // matrix[2][c]
constexpr int OutputGamma = 4;  // 1.0: output gamma of output c
constexpr int InputOffset = 5;  // 0.0: input offset of channel c
constexpr int Neutral = 6;      // 0.5: bias and gain
constexpr int SumTerm = 7;      // 0.0: sum term of channel c
constexpr int OutputOffset = 8; // -0.05: output offset of output c
constexpr int kValues = 9;
} // namespace StartingBlock
