// Time of the curve-and-matrix optimiser's four stages as the matrix builder runs them, on a
// 24-patch and a 140-patch chart of a synthetic camera, against the builder's budget of 3 s per
// profile; and of the two table renderings per 33^3 grid beside Little CMS transforming the
// same grid through a matrix-shaper profile.
#include "colorimetry/ColourMaths.h"
#include "data/ProfileData.h"
#include "models/CurveMatrixOptimizer.h"

#include <lcms2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not run backwards, so a change of the system time during a run cannot
// distort a result.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Camera of the benchmark, packed for 0x549: matrix, output offsets, input biases, gains and
// gammas.
constexpr uint32_t kCameraFlags = 0x549;
// The nine matrix values lie row by row, so channel c owns entries c, 3 + c and 6 + c, which is
// how runStages picks its starting columns. Three values follow for each of the other four groups:
// 9 + 4 * 3 = 21.
constexpr double kCamera[21] = {0.551, 0.3002, 0.113, 0.265,  0.68,  0.055, 0.015,
                                0.11,  0.7,    0.002, -0.001, 0.003, 0.46,  0.52,
                                0.55,  0.48,   0.53,  0.45,   1.1,   0.95,  1.05};

// A chart of `count` patches: a grey ramp, then colours spread by a fixed recurrence; reference
// L*a*b* from the camera.
std::unique_ptr<MeasurementSet> chart(const CurveMatrixOptimizer& camera, int count) {
    auto set = std::make_unique<MeasurementSet>();
    // A failed allocation comes back as a null pointer, which runStages tests before its first
    // stage; otherwise the caller owns the set.
    if (set->allocate(count) != 0)
        return nullptr;
    set->dataSpace = MeasurementSet::kRGB;
    set->channelCount = 3;
    set->colorimetricSpace = MeasurementSet::kLab;
    // The fixed seed makes the chart the same on each run, so timings of different builds refer to
    // the same fitting problem.
    unsigned state = 2024u;
    for (int p = 0; p < count; ++p) {
        MeasurementRecord& record = set->records[p];
        // Fields not filled below must read as zero, not as leftover memory.
        std::memset(&record, 0, sizeof record);
        for (int c = 0; c < 3; ++c) {
            state = state * 1664525u + 1013904223u;
            // The greys are 245, 200, 155, 110, 65 and 20, equal in the three channels. For the
            // colours the top 24 bits of the state, better mixed than the low ones in such a
            // recurrence, are divided by 2^24, giving values from 8 to about 247, inside the
            // device range of 0 to 255.
            record.device[c] =
                p < 6 ? 245.0f - 45.0f * p : 8.0f + 239.0f * (state >> 8) / 16777216.0f;
        }
        std::strcpy(record.flags, p < 6 ? "GB" : "");
        // The camera takes device values as fractions of 255, and its output is multiplied by 100
        // before the conversion to L*a*b*. The reference is thus the camera's own response without
        // added noise, under the same flags that stages 1 to 3 fit with.
        const float unit[3] = {record.device[0] / 255, record.device[1] / 255,
                               record.device[2] / 255};
        float out[3];
        camera.applyCurveMatrix(3, unit, out, kCameraFlags, false);
        const float XYZ[3] = {out[0] * 100, out[1] * 100, out[2] * 100};
        XYZToLabD50Unclamped(XYZ, record.Lab);
    }
    return set;
}

// One row of settings for the optimiser. progressEnd also serves as the progress start of the next
// row, so the rows must stay in ascending order.
struct Stage {
    const char* name;
    uint32_t flags;
    int formula;
    int kind;
    int progressEnd;
};
// The problem gets harder row by row: the flags change first, then the colour difference formula,
// then the kind of cost. The progress ranges join up as 0-20, 20-50, 50-75 and 75-90.
const Stage kStages[] = {
    {"0 matrix, CIE76", 0x0, 0, 0, 20},
    {"1 0x549, CIE76", kCameraFlags, 0, 0, 50},
    {"2 0x549, CIEDE2000", kCameraFlags, 2, 0, 75},
    {"3 0x549, combined", kCameraFlags, 2, 2, 90},
};

// Runs the four stages; returns the total seconds.
double runStages(const CurveMatrixOptimizer& camera, int patches) {
    auto set = chart(camera, patches);
    int16_t result = 0;
    CurveMatrixOptimizer optimizer(nullptr, &result);
    // A negative total stands for a run that could not be completed, here or at a later failure; a
    // time is never negative.
    if (!set || result != 0)
        return -1.0;
    double blocks[3 * StartingBlock::kValues];
    for (int c = 0; c < 3; ++c) {
        double* block = blocks + c * StartingBlock::kValues;
        // The start is the camera's own matrix column moved by 3 %, so the search begins near the
        // solution but not on it. For channel 0 the three entries become 0.551 * 0.97 = 0.53447,
        // 0.265 * 1.03 = 0.27295 and 0.015 * 0.97 = 0.01455.
        const double start[StartingBlock::kValues] = {1.0,
                                                      kCamera[c] * 0.97,
                                                      kCamera[3 + c] * 1.03,
                                                      kCamera[6 + c] * 0.97,
                                                      1.0,
                                                      0.0,
                                                      0.5,
                                                      0.0,
                                                      -0.05};
        std::memcpy(block, start, sizeof start);
    }
    if (optimizer.setStartingParameters(blocks, 3, kStages[0].flags) != 0)
        return -1.0;
    double total = 0.0;
    int progressStart = 0;
    for (const Stage& stage : kStages) {
        // Each stage starts from the parameters the stage before left in the optimiser.
        CurveMatrixParams params = optimizer.parameters();
        // The copied parameters take the flags of the stage about to run, which is how stage 1
        // goes on from the matrix found under flags 0 with 0x549.
        params.flags = stage.flags;
        optimizer.deltaEFormula = stage.formula;
        optimizer.costKind = stage.kind;
        optimizer.progressStart = progressStart;
        optimizer.progressEnd = stage.progressEnd;
        BuildResults statistics{};
        // The clock starts after the settings are made and is read before the statistics, so a
        // stage's time covers the optimize call alone.
        const Clock::time_point start = Clock::now();
        if (optimizer.optimize(set.get(), params, &statistics, nullptr, 0) != 0)
            return -1.0;
        const double seconds = secondsSince(start);
        total += seconds;
        // Stages 0 and 1 minimise formula 0, so the formula is switched to 2 for the statistics,
        // which makes the printed errors comparable between stages. The next pass of the loop sets
        // its own formula again.
        optimizer.deltaEFormula = 2;
        optimizer.finalStatistics(&statistics, nullptr, 0);
        std::printf("%4d patches, stage %-22s %7.3f s %8lld cost evaluations, "
                    "CIEDE2000 mean %.4f max %.4f\n",
                    patches, stage.name, seconds,
                    static_cast<long long>(optimizer.costEvaluations()), statistics.values[0],
                    statistics.values[1]);
        progressStart = stage.progressEnd;
    }
    return total;
}

std::vector<uint16_t*> tables(int count, int entries, std::vector<std::vector<uint16_t>>& store) {
    std::vector<uint16_t*> pointers;
    for (int i = 0; i < count; ++i) {
        // The store owns the tables and the returned pointers borrow them. Growing the store moves
        // the inner vectors but not their buffers, so pointers from earlier calls stay valid when
        // main passes the same store again; resizing an inner vector would break them.
        store.emplace_back(entries);
        pointers.push_back(store.back().data());
    }
    // The list ends with a null pointer, so three tables give four entries.
    pointers.push_back(nullptr);
    return pointers;
}

// Milliseconds per call of `work`, over enough calls to last about a second.
template <typename Work> double millisecondsPerCall(Work work) {
    int calls = 0;
    const Clock::time_point start = Clock::now();
    // The work runs at least once, so the division below is never by zero. Work of 300 ms is
    // called four times, until 1.2 s have passed, and gives 1200 / 4 = 300 ms.
    do {
        work();
        ++calls;
    } while (secondsSince(start) < 1.0);
    return secondsSince(start) * 1000.0 / calls;
}

} // namespace

int main() {
    int16_t result = 0;
    // This instance plays the camera: it supplies the charts' reference values and is later the
    // model whose tables are rendered.
    CurveMatrixOptimizer camera(nullptr, &result);
    if (result != 0 || camera.setParameters(kCamera, 0, 3, kCameraFlags) != 0)
        return 1;
    for (const int patches : {24, 140}) {
        const double total = runStages(camera, patches);
        std::printf("%4d patches, four stages %.3f s; the builder's budget 3 s: %.0f %%\n", patches,
                    total, total / 3.0 * 100.0);
    }

    constexpr int kPoints = 33;
    std::vector<std::vector<uint16_t>> store;
    std::vector<uint16_t> grid(kPoints * kPoints * kPoints * 3);
    std::vector<uint16_t*> inputs = tables(3, 256, store);
    LutRecord lut{};
    lut.type = FourCC("mft2");
    lut.inputChannels = lut.outputChannels = 3;
    // Table sizes are in bytes: 256 entries of two bytes are 512, and the 4096 entries of the
    // second record are 8192. They must follow the lengths passed to tables.
    lut.inputTableBytes = 512;
    lut.gridPoints = kPoints;
    lut.inputTables = inputs.data();
    lut.grid = grid.data();
    lut.gridBytes = uint32_t(grid.size() * 2);
    const double renderMs = millisecondsPerCall([&] { camera.renderLut(&lut, FourCC("RGB ")); });

    std::vector<uint16_t*> inputCurves = tables(3, 4096, store);
    std::vector<uint16_t*> outputCurves = tables(3, 4096, store);
    LutRecord record{};
    record.type = FourCC("mft2");
    record.inputChannels = record.outputChannels = 3;
    record.inputTableBytes = record.outputTableBytes = 8192;
    record.gridPoints = kPoints;
    record.inputTables = inputCurves.data();
    record.outputTables = outputCurves.data();
    // Both renderings and Little CMS write into the same grid buffer, each overwriting the last,
    // since just their times are used.
    record.grid = grid.data();
    record.gridBytes = uint32_t(grid.size() * 2);
    const double neutralMs =
        millisecondsPerCall([&] { camera.neutralCorrection(&record, FourCC("RGB ")); });

    // Reference: Little CMS transforms the same grid of device values through an sRGB-like
    // matrix-shaper profile to 16-bit L*a*b*.
    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve object fills the three slots, so it is freed once at the end.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE rgb = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Without this flag Little CMS may replace the curves and matrix by a precomputed shortcut,
    // and the comparison would time something else.
    cmsHTRANSFORM transform = cmsCreateTransform(rgb, TYPE_RGB_16, lab, TYPE_Lab_16,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    std::vector<uint16_t> device(grid.size());
    for (size_t node = 0; node < device.size() / 3; ++node)
        for (int c = 0; c < 3; ++c) {
            // The first channel varies slowest. Node 1090 has indices 1090 / 1089 = 1, 33 % 33 = 0
            // and 1090 % 33 = 1. Scaling to 16 bits truncates: index 1 gives 2047, index 16 gives
            // 32767 and index 32 gives exactly 65535.
            const size_t index = c == 0   ? node / (kPoints * kPoints)
                                 : c == 1 ? node / kPoints % kPoints
                                          : node % kPoints;
            device[3 * node + c] = uint16_t(index * 65535 / (kPoints - 1));
        }
    const double lcmsMs = millisecondsPerCall([&] {
        // The count is in pixels, not values: 107811 / 3 = 35937.
        cmsDoTransform(transform, device.data(), grid.data(), cmsUInt32Number(device.size() / 3));
    });
    std::printf("33^3 grid: renderLut %.2f ms, neutralCorrection %.2f ms, Little CMS transform "
                "%.2f ms; renderLut / Little CMS %.2f, neutralCorrection / Little CMS %.2f\n",
                renderMs, neutralMs, lcmsMs, renderMs / lcmsMs, neutralMs / lcmsMs);
    cmsDeleteTransform(transform);
    cmsCloseProfile(rgb);
    cmsCloseProfile(lab);
    cmsFreeToneCurve(gamma);
    return 0;
}
