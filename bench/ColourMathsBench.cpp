// Speed of the engine's CIEDE2000 beside Little CMS's cmsCIE2000DeltaE on the same colour pairs.
#include "colorimetry/ColourMaths.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A fixed spread of L*a*b* pairs over the usual gamut, the same for both sides.
std::vector<cmsCIELab> labPairs() {
    // The fixed seed makes the colours the same in each run of the program, so figures from
    // different runs compare the same work.
    std::vector<cmsCIELab> labs;
    unsigned state = 12345u;
    const auto next = [&state](double lo, double hi) {
        // The unsigned product wraps, and the upper 24 bits of the state are scaled to a fraction
        // from 0 to just under 1. The first step gives state 87628868, fraction 0.0204 and so a
        // first L of about 2.04.
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (state >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 2 * 4096; ++i)
        labs.push_back({next(0, 100), next(-100, 100), next(-100, 100)});
    return labs;
}

// Built on the first call and then shared. Both benchmarks call it ahead of their timed loop, so
// the building is not measured.
const std::vector<cmsCIELab>& pairs() {
    static const std::vector<cmsCIELab> labs = labPairs();
    return labs;
}

void BM_EngineDeltaE2000(benchmark::State& state) {
    const auto& labs = pairs();
    std::vector<float> f;
    // Converts to floats before timing starts, because the engine takes single floats where Little
    // CMS takes structures of doubles.
    for (const cmsCIELab& lab : labs)
        f.insert(f.end(), {float(lab.L), float(lab.a), float(lab.b)});
    for (auto _ : state) {
        float sum = 0;
        for (size_t i = 0; i + 6 <= f.size(); i += 6)
            sum +=
                DeltaE2000(f[i], f[i + 1], f[i + 2], f[i + 3], f[i + 4], f[i + 5], nullptr, false);
        // Without a use of the sum the compiler could drop the calculation being timed.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(labs.size() / 2));
}
BENCHMARK(BM_EngineDeltaE2000);

void BM_LittleCmsDeltaE2000(benchmark::State& state) {
    const auto& labs = pairs();
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i + 2 <= labs.size(); i += 2)
            sum += cmsCIE2000DeltaE(&labs[i], &labs[i + 1], 1, 1, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(labs.size() / 2));
}
BENCHMARK(BM_LittleCmsDeltaE2000);

// Keeps the time per iteration of every run so that the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores the time of one iteration, which covers all 4096 pairs, under the benchmark's name; a
    // later run of the same name replaces it. The base class call is what still prints the table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A name that did not run, for example because of a filter on the command line, yields 0 here,
    // and the check below then leaves out the ratio.
    const double engine = reporter.nanoseconds["BM_EngineDeltaE2000"];
    const double reference = reporter.nanoseconds["BM_LittleCmsDeltaE2000"];
    if (engine > 0 && reference > 0)
        std::printf("CIEDE2000, %zu pairs: engine %.1f us, Little CMS %.1f us, engine / Little CMS "
                    "= %.2f\n",
                    pairs().size() / 2, engine / 1000, reference / 1000, engine / reference);
    benchmark::Shutdown();
    return 0;
}
