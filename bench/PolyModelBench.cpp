// Time of the polynomial model's least-squares fit and of its 33-point look-up-table grid, each
// beside an independent reference run on the same data in the same run: Eigen's SVD solve of the
// same least-squares problem, and Little CMS transforming the same 35937 nodes to L*a*b*.

#include "BenchTiming.h"
#include "data/MeasurementSet.h"
#include "models/PolyModel.h"

#include <Eigen/Dense>
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Patches of a smooth camera-like response with a little cross-talk.
void makePatches(int count, MeasurementSet& device, MeasurementSet& reference) {
    // Seeding with the patch count gives both polynomial orders the same patches for a given
    // count, so their times and errors can be compared.
    std::mt19937 generator(count);
    std::uniform_real_distribution<float> uniform(3.0f, 252.0f);
    device.allocate(count);
    reference.allocate(count);
    // The whole records are cleared because just the device values of one set and the XYZ values
    // of the other are filled in below.
    std::memset(device.records, 0, sizeof(MeasurementRecord) * count);
    std::memset(reference.records, 0, sizeof(MeasurementRecord) * count);
    device.dataSpace = MeasurementSet::kRGB;
    device.channelCount = 3;
    reference.dataSpace = MeasurementSet::kXYZ;
    reference.channelCount = 3;
    for (int k = 0; k < count; ++k) {
        float* d = device.records[k].device;
        for (int c = 0; c < 3; ++c)
            d[c] = uniform(generator);
        // Each channel is decoded with exponent 2.2, the same exponent benchFits hands to the fit.
        const float r = std::pow(d[0] / 255.0f, 2.2f), g = std::pow(d[1] / 255.0f, 2.2f),
                    b = std::pow(d[2] / 255.0f, 2.2f);
        float* xyz = reference.records[k].XYZ;
        // The products r * g and g * b are the cross-talk, which no 3 by 3 matrix on the decoded
        // channels can reproduce. With the three channels at 255 the sums would give X = 96, Y =
        // 100 and Z = 85.
        xyz[0] = 100.0f * (0.44f * r + 0.36f * g + 0.14f * b + 0.02f * r * g);
        xyz[1] = 100.0f * (0.22f * r + 0.72f * g + 0.06f * b);
        xyz[2] = 100.0f * (0.01f * r + 0.10f * g + 0.71f * b + 0.03f * g * b);
    }
}

double eigenSolveMs(const MeasurementSet& device, const MeasurementSet& reference, int order,
                    int terms) {
    const int count = device.count;
    // One row per patch and one column per polynomial term; the three target columns share the
    // design matrix, so a single decomposition serves X, Y and Z.
    Eigen::MatrixXd design(count, terms), target(count, 3);
    for (int k = 0; k < count; ++k) {
        const float rgb[3] = {device.records[k].device[0] / 255.0f,
                              device.records[k].device[1] / 255.0f,
                              device.records[k].device[2] / 255.0f};
        // These must equal the exponents benchFits passes to fitXYZ, or the two solvers would work
        // on different design matrices.
        const float gammas[3] = {2.2f, 2.2f, 2.2f};
        std::vector<double> work(terms);
        std::vector<double> unit(terms * 3, 0.0);
        for (int t = 0; t < terms; ++t) {
            // Term t of the node, picked out by a unit coefficient row.
            std::fill(unit.begin(), unit.end(), 0.0);
            // With a single 1 in the first row of coefficients, the first output is the value of
            // term t itself and the other two outputs are zero. Taking the terms from
            // PolyModel::evaluate keeps their definition and order the same as the model's, at the
            // price of one evaluation per term and patch.
            unit[t] = 1.0;
            const double* rows[3] = {unit.data(), unit.data() + terms, unit.data() + 2 * terms};
            float out[3];
            PolyModel::evaluate(order, rgb, out, rows, work.data(), gammas);
            design(k, t) = out[0];
        }
        for (int c = 0; c < 3; ++c)
            target(k, c) = reference.records[k].XYZ[c] / 100.0;
    }
    // Both matrices are complete before timing begins, so the slow term-by-term setup does not
    // count against Eigen.
    return medianMs(5, [&] {
        const Eigen::MatrixXd solution =
            design.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(target);
        // Testing the solution also makes use of it, so the solve cannot be dropped as dead code.
        if (!solution.allFinite())
            std::printf("Eigen solve not finite\n");
    });
}

void benchFits() {
    std::printf("PolyModel::fitXYZ (median of runs) beside Eigen's JacobiSVD solve of the same "
                "least-squares problem\n");
    for (int order : {1, 5}) {
        for (int count : {24, 140, 1000}) {
            MeasurementSet device, reference;
            makePatches(count, device, reference);
            int16_t result = 0;
            PolyModel model(static_cast<int16_t>(order), result);
            const float exponents[] = {2.2f, 2.2f, 2.2f};
            float statistics[2] = {};
            // The largest problem, order 5 with 1000 patches, gets 5 runs in place of 15 to keep
            // the benchmark short. The code and statistics printed afterwards are those of the
            // last run.
            const double fitMs = medianMs(order == 5 && count == 1000 ? 5 : 15, [&] {
                result = model.fitXYZ(device, reference, exponents, statistics, 2, 0);
            });
            // The model's own term count sets the width of the reference problem.
            const double eigenMs = eigenSolveMs(device, reference, order, model.termCount);
            std::printf("  order %d, %4d patches: %8.3f ms (code %d, mean dE00 %.3f); Eigen %8.3f "
                        "ms; ratio %.2f\n",
                        order, count, fitMs, result, statistics[0], eigenMs, fitMs / eigenMs);
            if (count == 140)
                std::printf("    150 fits of the exponent search: %.0f ms\n", 150 * fitMs);
        }
    }
}

double littleCmsNodesMs(int points) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Switching off the cache stops Little CMS from reusing the result of the previous pixel.
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_FLT, lab, TYPE_Lab_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    const int nodes = points * points * points;
    std::vector<float> in(3 * nodes), out(3 * nodes);
    for (int i = 0; i < nodes; ++i) {
        // The divisions between integers come before the cast and select the node's indices, first
        // channel slowest; dividing by points - 1 puts the last node at exactly 1. For 33 points,
        // i = 2194 has indices 2, 0 and 16 and so the values 0.0625, 0 and 0.5.
        in[3 * i] = static_cast<float>(i / (points * points)) / (points - 1);
        in[3 * i + 1] = static_cast<float>(i / points % points) / (points - 1);
        in[3 * i + 2] = static_cast<float>(i % points) / (points - 1);
    }
    const double ms = medianMs(5, [&] { cmsDoTransform(transform, in.data(), out.data(), nodes); });
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return ms;
}

void benchGrid() {
    constexpr int kPoints = 33;
    constexpr uint32_t kRgb = 0x52474220;
    MeasurementSet device, reference;
    makePatches(140, device, reference);
    // The same exponents go to the fits and to buildLabGrid, because coefficients fitted under one
    // set of exponents do not suit another.
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    float statistics[2];
    int16_t result = 0;
    PolyModel model(5, result);
    PolyModel secondary(1, result);
    // Both fits are preparation and stay outside the timings; the second supplies the coefficients
    // for the blend.
    model.fitXYZ(device, reference, exponents, statistics, 2, 0);
    secondary.fitXYZ(device, reference, exponents, statistics, 2, 0);

    std::vector<uint16_t> grid(kPoints * kPoints * kPoints * 3);
    LutRecord lut{};
    lut.gridPoints = kPoints;
    lut.grid = grid.data();
    // The size is in bytes: 35937 nodes * 3 channels * 2 bytes = 215622.
    lut.gridBytes = static_cast<uint32_t>(grid.size() * sizeof(uint16_t));
    // The plain grid has to be timed before setSecondary is called, since that call changes the
    // model used by the second timing.
    const double plainMs = medianMs(5, [&] { result = model.buildLabGrid(lut, exponents, kRgb); });
    const float shaping[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const ToneCurveTable noCurves[3] = {};
    model.setSecondary(*secondary.coefficients, shaping, noCurves, nullptr, nullptr);
    const double blendedMs =
        medianMs(5, [&] { result = model.buildLabGrid(lut, exponents, kRgb); });
    const double lcmsMs = littleCmsNodesMs(kPoints);
    std::printf("PolyModel::buildLabGrid, order 5, 33^3 = 35937 nodes:\n"
                "  without secondary blend %8.2f ms; with it %8.2f ms\n"
                "  Little CMS sRGB -> Lab float transform of the same nodes %8.2f ms; ratios "
                "%.1f and %.1f\n",
                plainMs, blendedMs, lcmsMs, plainMs / lcmsMs, blendedMs / lcmsMs);
}

} // namespace

int main() {
    benchFits();
    benchGrid();
    return 0;
}
