/*
 * The minimizers are tried first on functions whose minima are known, then the camera model and
 * its fit on synthetic patches made from known parameters. Model values travel from the arrays
 * behind a CurveMatrixParams descriptor into one packed vector, which the search varies and the
 * cost function scores, and a successful fit ends up back in those arrays. Tests that call cost or
 * finalStatistics directly must first call setParameters and useDataSet, which optimize otherwise
 * makes unnecessary. The progress and abort callbacks record into globals, so each test clears the
 * ones it reads before it starts.
 */
#include "models/CurveMatrixOptimizer.h"
#include "CurveMatrixTestSupport.h"
#include "numerics/ParamMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A positive-definite quadratic with its minimum 0 at `centre`: sum over i of
// (i + 1) (x_i - c_i)^2 plus coupling between neighbours, so that the axes are not its
// eigenvectors and the search has to learn conjugate directions.
struct Quadratic {
    // Its length also sets the number of dimensions, so the point passed in must hold at least as
    // many values.
    std::vector<double> centre;
    double operator()(const double* x) const {
        double sum = 0.0;
        const size_t n = centre.size();
        for (size_t i = 0; i < n; ++i) {
            const double d = x[i] - centre[i];
            sum += double(i + 1) * d * d;
            // In matrix form the diagonal is i + 1 and the entries beside it are 0.25. Each
            // diagonal entry exceeds the sum of its neighbours, at most 0.5, which keeps the form
            // positive definite and the minimum unique.
            if (i + 1 < n)
                sum += 0.5 * d * (x[i + 1] - centre[i + 1]);
        }
        return sum;
    }
};

TEST(PowellMinimize, FindsKnownMinima) {
    struct Case {
        const char* name;
        std::vector<double> start;
        CurveMatrixOptimizer::CostFunction cost;
        std::vector<double> minimum;
        double tolerance;
    };
    std::vector<double> centre5, centre15;
    // The first five values go to both vectors and the rest to centre15 alone, so centre15
    // receives all fifteen in order.
    for (int i = 0; i < 15; ++i) {
        (i < 5 ? centre5 : centre15).push_back(std::sin(1.0 + i) * 3.0);
        if (i < 5)
            centre15.push_back(std::sin(1.0 + i) * 3.0);
    }
    // The minimum is 0 at (1, 1), at the end of a narrow curved valley. The start (-1.2, 1) costs
    // 100 * 0.44^2 + 2.2^2 = 24.2, and the slow approach along the valley is why this case has a
    // looser tolerance.
    const auto rosenbrock = [](const double* x) {
        return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
    };
    const Case cases[] = {
        {"quadratic, 5 dimensions", std::vector<double>(5, 0.0), Quadratic{centre5}, centre5, 1e-6},
        {"quadratic, 15 dimensions", std::vector<double>(15, 0.0), Quadratic{centre15}, centre15,
         1e-6},
        {"Rosenbrock from (-1.2, 1)", {-1.2, 1.0}, rosenbrock, {1.0, 1.0}, 1e-4},
    };
    auto optimizer = makeOptimizer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.start.size());
        std::vector<double> point = c.start;
        ParamMatrix directions(n, n);
        // Powell's method can only reach points spanned by its starting directions, so they have
        // to be independent; the coordinate axes are the simplest such set.
        directions.setIdentity();
        // Neither -1 is a possible result here, so the checks below also show that both outputs
        // were written.
        int iterations = -1;
        double fret = -1.0;
        ASSERT_EQ(optimizer->powellMinimize(point.data(), directions, n, 1e-10, &iterations, &fret,
                                            c.cost),
                  0);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(point[i], c.minimum[i], c.tolerance) << "coordinate " << i;
        // The reported cost must belong to the point handed back, not to an earlier trial.
        EXPECT_NEAR(fret, c.cost(point.data()), 1e-12);
        EXPECT_GT(iterations, 0);
    }
}

TEST(BrentMinimize, FindsMinimumInsideBracket) {
    // cos has its minimum at pi; the bracket search starts away from it on either side.
    const CurveMatrixOptimizer::LineFunction f = [](double t) { return std::cos(t); };
    // At 2.0 the cosine falls to the right. At 4.5 it rises, from about -0.211 to -0.112 at 4.6,
    // so the bracket search has to turn round and walk left.
    for (const double start : {2.0, 4.5}) {
        SCOPED_TRACE(start);
        double a = start, b = start + 0.1, c = 0.0, fa = 0.0, fb = 0.0, fc = 0.0;
        CurveMatrixOptimizer::bracketMinimum(&a, &b, &c, &fa, &fb, &fc, f);
        EXPECT_LT(fb, fa);
        EXPECT_LE(fb, fc);
        // The product is positive whenever b lies strictly between a and c, whichever way the
        // search went, so a descending triple passes as well.
        EXPECT_TRUE((a - b) * (b - c) > 0.0) << a << " " << b << " " << c;
        double xmin = 0.0;
        const double fmin = CurveMatrixOptimizer::brentMinimize(a, b, c, f, 1e-8, &xmin);
        EXPECT_NEAR(xmin, M_PI, 1e-7);
        // The curve is flat at its minimum: an error of 1e-7 in position changes the cosine by
        // only about 5e-15, so the value can be held to a much tighter tolerance than the
        // position.
        EXPECT_NEAR(fmin, -1.0, 1e-12);
    }
}

// A line that falls for ever must not hold the search: it ends after a bounded number of
// evaluations, having followed the line downhill, with the values of the points it hands back.
TEST(BracketMinimum, GivesUpOnUnboundedLine) {
    double a = 0.0, b = 1.0, c = 0.0, fa = 0.0, fb = 0.0, fc = 0.0;
    int evaluations = 0;
    // Since the function is -t, the value belonging to any point is known exactly, and the last
    // three checks catch a value that was not moved along with its point.
    CurveMatrixOptimizer::bracketMinimum(&a, &b, &c, &fa, &fb, &fc, [&evaluations](double t) {
        ++evaluations;
        return -t;
    });
    EXPECT_GT(evaluations, 100);
    // No true bracket exists on this line, so only the limit on evaluations, at most 2003, ends
    // the search.
    EXPECT_LE(evaluations, 2 * 1000 + 3);
    EXPECT_LT(a, b);
    EXPECT_LE(b, c);
    EXPECT_GT(c, 1000.0);
    EXPECT_EQ(fa, -a);
    EXPECT_EQ(fb, -b);
    EXPECT_EQ(fc, -c);
}

// The callbacks are plain functions without a context argument, so what they observe has to go
// into globals.
int gAbortPolls = 0;
// A nonzero return asks the search to stop.
int abortAtOnce() {
    ++gAbortPolls;
    return 1;
}
std::vector<std::pair<int, int>> gProgress;
// Stores each report as a value and its scale, in the order received.
int recordProgress(int value, int scale) {
    gProgress.emplace_back(value, scale);
    return 0;
}

TEST(PowellMinimize, AbortAtFirstPollAfterOneEvaluation) {
    // The progress callback comes first and the abort callback second.
    ProgressCallbacks callbacks{recordProgress, abortAtOnce, 0, 100, 100};
    auto optimizer = makeOptimizer(&callbacks);
    // The window from 20 to 50 lets a caller give this search a part of a longer progress bar.
    optimizer->progressStart = 20;
    optimizer->progressEnd = 50;
    gAbortPolls = 0;
    gProgress.clear();
    int evaluations = 0;
    const auto counted = [&](const double* x) {
        ++evaluations;
        return x[0] * x[0] + x[1] * x[1];
    };
    double point[2] = {1.0, 2.0};
    ParamMatrix directions(2, 2);
    directions.setIdentity();
    int iterations = 0;
    double fret = 0.0;
    EXPECT_EQ(optimizer->powellMinimize(point, directions, 2, 1e-6, &iterations, &fret, counted),
              -1);
    // The starting point is scored before the first poll, so even an immediate abort costs one
    // evaluation.
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(gAbortPolls, 1);
    ASSERT_EQ(gProgress.size(), 1u);
    EXPECT_EQ(gProgress[0], std::make_pair(20, 100)); // iteration 0 reports the window's start

    // The same through a whole run: -1, the descriptor still usable.
    auto camera = knownCamera();
    auto set = syntheticSet(*camera, 24);
    ParamStorage storage;
    // The fit starts from the known matrix, but the abort comes before any search, so the quality
    // of the start has no influence on the result.
    std::copy(kKnownParameters, kKnownParameters + 9, storage.matrix);
    CurveMatrixParams params = storage.descriptor(0x1);
    BuildResults statistics{};
    EXPECT_EQ(optimizer->optimize(set.get(), params, &statistics, nullptr, 0), -1);
    // The earlier search used its own cost function and adds nothing to this count.
    EXPECT_EQ(optimizer->costEvaluations(), 1);
}

TEST(PowellMinimize, ReportsProgressInsideWindowAndFinishesAt100) {
    // A null abort callback means the search cannot be cancelled and runs to its end.
    ProgressCallbacks callbacks{recordProgress, nullptr, 0, 100, 100};
    auto optimizer = makeOptimizer(&callbacks);
    optimizer->progressStart = 50;
    optimizer->progressEnd = 100;
    gProgress.clear();
    double point[3] = {1.0, -2.0, 0.5};
    ParamMatrix directions(3, 3);
    directions.setIdentity();
    int iterations = 0;
    double fret = 0.0;
    ASSERT_EQ(optimizer->powellMinimize(point, directions, 3, 1e-8, &iterations, &fret,
                                        Quadratic{{0.3, 0.2, 0.1}}),
              0);
    // At least one report from inside the window and the closing one are needed for the checks
    // below to mean anything.
    ASSERT_GE(gProgress.size(), 2u);
    // The last entry is left out because it alone may reach 100.
    for (size_t i = 0; i + 1 < gProgress.size(); ++i) {
        EXPECT_GE(gProgress[i].first, 50);
        EXPECT_LT(gProgress[i].first, 100);
        EXPECT_EQ(gProgress[i].second, 100);
    }
    EXPECT_EQ(gProgress.back(), std::make_pair(100, 100));
}

// Checks how flags and channel count decide the size of the packed vector, then that values land
// in the right arrays, return unchanged, and are zeroed where an entry is held.
TEST(CurveMatrixOptimizer, PacksFlaggedGroupsInOrder) {
    struct Case {
        const char* name;
        uint32_t flags;
        int16_t channels;
        int16_t result;
        int16_t count;
        uint16_t groups;
    };
    // The matrix, three rows of one value per channel, is packed and counted as a group even
    // without flag 0x1. For 0x549 with 3 channels that gives 9 + 4 * 3 = 21 values in 5 groups.
    // Flag 0x20000 with 4 channels drops one entry of the second row, 12 - 1 = 11. The largest
    // accepted size is 81: at 9 channels, 27 for the matrix, 45 for five per-channel groups and 9
    // for three per-output groups. One more shared value makes 82 and is refused.
    const Case cases[] = {
        {"matrix only", 0x1, 3, 0, 9, 1},
        {"matrix, output offsets, input biases", 0x49, 3, 0, 15, 3},
        {"ICC profile mask", 0x549, 3, 0, 21, 5},
        {"shared groups", 0x1 | 0x10 | 0x20 | 0x80 | 0x200 | 0x800 | 0x2000 | 0x8000, 3, 0, 16, 8},
        {"per-output groups of 9 channels pack 3 each", 0x1000 | 0x4000 | 0x10000, 9, 0, 36, 4},
        {"second row held beyond column 3", 0x20000, 4, 0, 11, 1},
        {"81 values", 0x2 | 0x4 | 0x8 | 0x40 | 0x100 | 0x400 | 0x1000 | 0x4000, 9, 0, 81, 9},
        {"82 values", 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x100 | 0x400 | 0x1000 | 0x4000, 9, -32756, 0,
         0},
        {"10 channels", 0x1, 10, -32756, 0, 0},
        {"no channels", 0x1, 0, -32756, 0, 0},
    };
    auto optimizer = makeOptimizer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamStorage storage;
        CurveMatrixParams params = storage.descriptor(c.flags);
        params.channelCount = c.channels;
        EXPECT_EQ(optimizer->packParameters(params), c.result);
        // The counts are only checked for descriptors that were accepted.
        if (c.result != 0)
            continue;
        EXPECT_EQ(params.parameterCount, c.count);
        EXPECT_EQ(params.groupCount, c.groups);
    }

    // Order of 0x49: matrix, output offsets, input biases; packing is unpacking reversed.
    std::vector<double> ramp(15);
    // The values 100 to 114 are all different, so a group that lands in the wrong array or is
    // shifted by one cannot pass.
    for (int i = 0; i < 15; ++i)
        ramp[i] = 100 + i;
    ParamStorage storage;
    CurveMatrixParams params = storage.descriptor(0x49);
    params.channelCount = 3;
    CurveMatrixOptimizer::unpackParameters(params, ramp.data());
    EXPECT_EQ(std::vector<double>(storage.matrix, storage.matrix + 9),
              std::vector<double>(ramp.begin(), ramp.begin() + 9));
    EXPECT_EQ(std::vector<double>(storage.outputOffset, storage.outputOffset + 3),
              std::vector<double>(ramp.begin() + 9, ramp.begin() + 12));
    EXPECT_EQ(std::vector<double>(storage.inputBias, storage.inputBias + 3),
              std::vector<double>(ramp.begin() + 12, ramp.end()));
    ASSERT_EQ(optimizer->setParameters(ramp.data(), 0, 3, 0x49), 0);
    // Room for 81 values, the most that packing accepts.
    double packed[81];
    int16_t count = 0, channels = 0;
    uint32_t flags = 0;
    optimizer->getParameters(packed, &count, &channels, &flags);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(flags, 0x49u);
    EXPECT_EQ(std::vector<double>(packed, packed + 15), ramp);

    // The held entries of the second row come back as 0.
    ParamStorage held;
    // Filling with 7 first shows that the held entry is actively set to 0 and not just skipped.
    std::fill(held.matrix, held.matrix + 27, 7.0);
    CurveMatrixParams heldParams = held.descriptor(0x20000);
    heldParams.channelCount = 4;
    const std::vector<double> values(11, 1.0);
    CurveMatrixOptimizer::unpackParameters(heldParams, values.data());
    // Rows are stored one after another with channelCount entries each, so the second row starts
    // at index 4. Its column 3 is held, while column 2 takes a packed value as usual.
    EXPECT_EQ(held.matrix[4 + 3], 0.0);
    EXPECT_EQ(held.matrix[4 + 2], 1.0);
}

TEST(CurveMatrixOptimizer, StartingBlockFillsTheModel) {
    // Two channels' blocks as the matrix builder lays them out.
    const double blocks[2 * StartingBlock::kValues] = {
        0.9, 0.6, 0.3, 0.05, 1.0, 0.0, 0.5, 0.0, -0.05,
        1.2, 0.2, 0.7, 0.10, 1.0, 0.0, 0.5, 0.0, -0.05,
    };
    auto optimizer = makeOptimizer();
    // Each channel has one block: its first value becomes the input gamma, the next three the
    // channel's column of the matrix, and the last an output offset.
    ASSERT_EQ(optimizer->setStartingParameters(blocks, 2, 0x549), 0);
    const CurveMatrixParams& p = optimizer->parameters();
    // Three outputs by two channels give 6 matrix values; the offsets add 3, one per output, and
    // the biases, gains and gammas add 2 each, one per channel.
    EXPECT_EQ(p.parameterCount, 6 + 3 + 2 + 2 + 2);
    double packed[81];
    int16_t count = 0;
    optimizer->getParameters(packed, &count, nullptr, nullptr);
    // The blocks hold the matrix by channel, but it is packed by output, so 0.6, 0.3, 0.05 of the
    // first block end up at positions 0, 2 and 4. With only two blocks the third output gets
    // offset 0.
    const double expected[15] = {0.6,   0.2,   0.3, 0.7, 0.05, 0.10, // matrix rows
                                 -0.05, -0.05, 0.0,                  // output offsets (third: none)
                                 0.5,   0.5,   0.5, 0.5,             // input biases, gains
                                 0.9,   1.2};                        // input gammas
    ASSERT_EQ(count, 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_DOUBLE_EQ(packed[i], expected[i]) << i;
    // Output gamma and bias are not among the groups of 0x549, yet the model still holds values
    // for them.
    EXPECT_DOUBLE_EQ(p.outputGamma[0], 1.0);
    EXPECT_DOUBLE_EQ(p.outputBias[1], 0.5);
}

TEST(CurveMatrixOptimizer, ModelFollowsItsFlags) {
    ParamStorage storage;
    const double matrix[9] = {0.5, 0.3, 0.1, 0.2, 0.7, 0.1, 0.0, 0.1, 0.8};
    std::copy(matrix, matrix + 9, storage.matrix);
    storage.inputBias[0] = 0.3; // shared
    storage.inputBias[1] = 0.9; // ignored when the shared flag is set
    storage.inputBias[2] = 0.9;
    std::vector<double> packed(matrix, matrix + 9);
    auto optimizer = makeOptimizer();
    // The shared flag 0x20 takes one value, 0.3, and 0x40 then takes three, which makes 13 values
    // in all.
    packed.insert(packed.end(), {0.3, 0.3, 0.9, 0.9});
    ASSERT_EQ(optimizer->setParameters(packed.data(), 0, 3, 0x20 | 0x40), 0);
    const float grey[3] = {0.4f, 0.4f, 0.4f};
    float out[3];
    optimizer->applyCurveMatrix(3, grey, out, 0x20 | 0x40, false);
    // With input 0.4 and bias 0.3 the divisor is 0.6 * 1.3333 + 1 = 1.8, giving about 0.222. A
    // bias of 0.9 would give about 0.857, so use of the per-channel values would be obvious.
    const float shaped = 0.4f / ((1.0f - 0.4f) * (1.0f / 0.3f - 2.0f) + 1.0f);
    // All channels are shaped alike, so each output is the shaped value times the sum of its
    // matrix row; for the first output that is 0.222 * 0.9 = 0.2.
    for (int o = 0; o < 3; ++o)
        EXPECT_NEAR(out[o], shaped * float(matrix[3 * o] + matrix[3 * o + 1] + matrix[3 * o + 2]),
                    1e-6f);

    // Outputs are clamped to 0..1 before the output stage.
    const float bright[3] = {1.0f, 1.0f, 1.0f};
    // The flags passed here leave out the input bias, so full input gives plain row sums: 1.0 for
    // the second output and 0.9 for the third.
    optimizer->applyCurveMatrix(3, bright, out, 0x10, false);
    EXPECT_FLOAT_EQ(out[2], 0.9f + 0.0f);
    EXPECT_LE(out[1], 1.0f);
}

struct RecoveryCase {
    const char* name;
    int32_t patches;
};

// The shaping groups of 0x549 nearly stand in for one another and for the output offsets, so
// the cost has long curved valleys in which Powell's search creeps; the start therefore holds
// the matrix off by 3 % and the shaping at its values, and the fit runs as the matrix builder
// runs it: twice with CIE76, then twice with CIEDE2000.
TEST(CurveMatrixOptimizer, RecoversSyntheticCamera) {
    const RecoveryCase cases[] = {{"24 patches", 24}, {"140 patches", 140}};
    auto camera = knownCamera();
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = syntheticSet(*camera, c.patches);
        ParamStorage storage;
        // Neighbouring entries are off in opposite directions, so no single scale factor can undo
        // the error.
        for (int i = 0; i < 9; ++i)
            storage.matrix[i] = kKnownParameters[i] * (i % 2 ? 1.03 : 0.97);
        // The known parameters are laid out in packing order: 9 matrix values, then three each of
        // output offsets, input biases, gains and gammas.
        for (int i = 0; i < 3; ++i) {
            storage.outputOffset[i] = kKnownParameters[9 + i];
            storage.inputBias[i] = kKnownParameters[12 + i];
            storage.inputGain[i] = kKnownParameters[15 + i];
            storage.inputGamma[i] = kKnownParameters[18 + i];
        }
        auto optimizer = makeOptimizer();
        BuildResults statistics{};
        std::vector<float> perPatch(c.patches, -1.0f);
        // Each run writes its fit back into storage and the next starts from there, so the runs
        // refine one result and their order matters.
        for (const int formula : {0, 0, 2, 2}) {
            CurveMatrixParams params = storage.descriptor(kKnownFlags);
            optimizer->deltaEFormula = formula;
            ASSERT_EQ(
                optimizer->optimize(set.get(), params, &statistics, perPatch.data(), c.patches), 0);
        }
        EXPECT_LT(statistics.values[0], 0.01f);
        EXPECT_GE(statistics.values[1], statistics.values[0]);
        EXPECT_EQ(statistics.values[5], -1.0f) << "no LC patches";
        EXPECT_EQ(statistics.values[6], -1.0f) << "no BK patches";
        // The statistic is the plain mean over all patches, so averaging the per-patch errors must
        // reproduce it. The array began at -1, so patches that were never filled in would pull the
        // sum down.
        float sum = 0.0f;
        for (float d : perPatch)
            sum += d;
        EXPECT_NEAR(sum / c.patches, statistics.values[0], 1e-4f);
        // The descriptor's arrays hold the fitted model.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(storage.matrix[i], kKnownParameters[i], 0.01) << "matrix " << i;
    }
}

TEST(CurveMatrixOptimizer, StatisticsOfFlaggedClasses) {
    auto camera = knownCamera();
    auto set = syntheticSet(*camera, 24);
    std::strcpy(set->records[10].flags, "LC");
    std::strcpy(set->records[11].flags, "BK");
    // CIE76 is the straight-line distance in Lab, so a shift of 2 in one coordinate is an error of
    // exactly 2. As the other 23 patches fit, the overall mean is 2 / 24, about 0.083.
    set->records[10].Lab[0] += 2.0f; // a known error on the LC patch
    auto optimizer = makeOptimizer();
    ASSERT_EQ(optimizer->setParameters(kKnownParameters, 0, 3, kKnownFlags), 0);
    optimizer->useDataSet(set.get());
    optimizer->deltaEFormula = 0;
    BuildResults statistics{};
    // A marker value, so that a write to this slot would be noticed.
    statistics.values[2] = 42.0f;
    optimizer->finalStatistics(&statistics, nullptr, 0);
    EXPECT_NEAR(statistics.values[5], 2.0f, 1e-3f);
    // A BK patch is present and fits, so its mean is 0, not the -1 that stands for a class without
    // patches.
    EXPECT_NEAR(statistics.values[6], 0.0f, 1e-3f);
    EXPECT_NEAR(statistics.values[1], 2.0f, 1e-3f);
    EXPECT_NEAR(statistics.values[0], 2.0f / 24.0f, 1e-3f);
    EXPECT_EQ(statistics.values[2], 42.0f) << "slots 2 to 4 are not written";
}

TEST(CurveMatrixOptimizer, CostKinds) {
    // One "LC" patch 3 units too light (CIE76), every other patch exact: mean 3 / 24, max 3.
    auto camera = knownCamera();
    auto set = syntheticSet(*camera, 24);
    std::strcpy(set->records[12].flags, "LC");
    set->records[12].Lab[0] += 3.0f;
    // The mean is 0.125, so the evenly weighted mix is 0.0625 + 1.5 = 1.5625. Kinds 3 and 4 add
    // half the LC mean, giving 3.0625; with a maximum weight of 0.1 kind 2 falls to 0.1125 + 0.3 =
    // 0.4125.
    const double mean = 3.0 / 24, combined = 0.5 * mean + 0.5 * 3.0;
    struct Case {
        int kind;
        double value;
        float maximumWeight = 0.5f;
    };
    const Case cases[] = {
        {0, mean},
        {1, 3.0},
        {2, combined},
        {3, combined + 0.5 * 3.0}, // half the "LC" mean
        {4, combined + 0.5 * 3.0}, // no "BK" patches
        {5, combined},             // penalties go into the kept value only; none above 10
        {7, combined},
        {2, 0.9 * mean + 0.1 * 3.0, 0.1f},
        {0, mean, 0.1f}, // the mean alone knows no weights
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.maximumWeight);
        // A new optimizer for each case, because cost remembers the best trial it has seen.
        auto optimizer = makeOptimizer();
        ASSERT_EQ(optimizer->setParameters(kKnownParameters, 0, 3, kKnownFlags), 0);
        optimizer->useDataSet(set.get());
        optimizer->deltaEFormula = 0;
        optimizer->costKind = c.kind;
        optimizer->maximumWeight = c.maximumWeight;
        EXPECT_NEAR(optimizer->cost(kKnownParameters), c.value, 1e-4);
    }
}

TEST(CurveMatrixOptimizer, InputTablesComeFirst) {
    // 65536 entries: the square of the value; 256 entries: interpolated between entries.
    std::vector<uint16_t> square(65536), ramp(256);
    // Dividing by 65535 keeps the last entry at full scale, and converting to double first avoids
    // overflow, since 65535 squared does not fit in a 32-bit int.
    for (int i = 0; i < 65536; ++i)
        square[i] = uint16_t(std::lround(double(i) * i / 65535.0));
    // 255 * 257 is 65535, so the short table also spans the full 16-bit range.
    for (int i = 0; i < 256; ++i)
        ramp[i] = uint16_t(i * 257);
    uint16_t* squareTables[] = {square.data()};
    uint16_t* rampTables[] = {ramp.data(), ramp.data(), ramp.data()};
    // A single table serves all the channels: the check below reads the second output, which the
    // identity matrix ties to the second channel.
    const InputTables large{1, 65536, squareTables};
    // An input of 0.3 falls at position 76.5, midway between two entries. Taking the nearest would
    // give about 0.298 or 0.302, far outside the tolerance, so only interpolation passes.
    const InputTables small{3, 256, rampTables};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto optimizer = makeOptimizer();
    ASSERT_EQ(optimizer->setParameters(identity, 0, 3, 0x1), 0);
    struct Case {
        const InputTables* tables;
        float in;
        float out;
    };
    const Case cases[] = {
        {&large, 0.5f, 0.25f}, {&large, 1.0f, 1.0f}, {&large, 1.7f, 1.0f}, // beyond: last entry
        {&large, -0.3f, 0.0f}, {&small, 0.3f, 0.3f}, {&small, 2.0f, 1.0f}, {nullptr, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << (c.tables ? c.tables->size : 0));
        // Each call replaces the previous tables, and a null pointer turns the lookup off.
        optimizer->setInputTables(c.tables);
        const float device[3] = {c.in, c.in, c.in};
        float out[3];
        optimizer->applyCurveMatrix(3, device, out, 0x1, false);
        EXPECT_NEAR(out[1], c.out, 2e-5f);
    }
}

TEST(CurveMatrixOptimizer, CostKindOneKeepsSmallestMaximum) {
    auto camera = knownCamera();
    auto set = syntheticSet(*camera, 24);
    auto optimizer = makeOptimizer();
    ASSERT_EQ(optimizer->setParameters(kKnownParameters, 0, 3, kKnownFlags), 0);
    optimizer->useDataSet(set.get());
    optimizer->costKind = 1;
    std::vector<double> exact(kKnownParameters, kKnownParameters + 21);
    std::vector<double> off = exact;
    off[0] += 0.05;
    // The better trial is scored first on purpose: an optimizer that simply kept the latest one
    // would then return the wrong parameters.
    const double atExact = optimizer->cost(exact.data());
    const double atOff = optimizer->cost(off.data());
    EXPECT_LT(atExact, atOff);
    double kept[81];
    // Null pointers mark the outputs the caller does not need.
    optimizer->getParameters(kept, nullptr, nullptr, nullptr);
    EXPECT_EQ(kept[0], exact[0]) << "the later, worse trial does not replace the best";
}

TEST(CurveMatrixOptimizer, BadInputs) {
    auto optimizer = makeOptimizer();
    ParamStorage storage;
    CurveMatrixParams params = storage.descriptor(0x1);
    BuildResults statistics{};
    // A missing set and a set without records share one error code; unusable channel counts and
    // parameter lists give another.
    EXPECT_EQ(optimizer->optimize(nullptr, params, &statistics, nullptr, 0), -32761);
    MeasurementSet empty;
    EXPECT_EQ(optimizer->optimize(&empty, params, &statistics, nullptr, 0), -32761);

    auto camera = knownCamera();
    auto set = syntheticSet(*camera, 24);
    set->channelCount = 10;
    EXPECT_EQ(optimizer->optimize(set.get(), params, &statistics, nullptr, 0), -32756);
    set->channelCount = 3;
    // These are the flags that need 82 values at 9 channels, one more than fits. The channel count
    // is changed on the set because optimize takes it from there.
    params.flags = 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x100 | 0x400 | 0x1000 | 0x4000;
    set->channelCount = 9;
    EXPECT_EQ(optimizer->optimize(set.get(), params, &statistics, nullptr, 0), -32756);
    EXPECT_EQ(optimizer->setParameters(nullptr, 0, 3, 0x1), -32756);
    EXPECT_EQ(optimizer->setStartingParameters(nullptr, 3, 0x1), -32756);
    const std::vector<double> many(90, 0.5);
    EXPECT_EQ(optimizer->setParameters(many.data(), 0, 9, 0x3FFFF), -32756) << "90 values";
}

} // namespace
