// Pairing of measurement and reference sets by identifier: a measurement in reverse order with
// one surplus record every tenth, at growing sizes, beside one pass over every byte of the
// measurement's records (the least any pairing that moves them must cost), in the same run.
#include "BenchTiming.h"
#include "base/ResultCodes.h"
#include "data/MeasurementSet.h"

#include <cstdio>
#include <vector>

namespace {

void fill(MeasurementSet& measurement, MeasurementSet& reference, int32_t count) {
    const int32_t surplus = count / 10;
    measurement.allocate(count + surplus);
    reference.allocate(count);
    for (int32_t i = 0; i < count; ++i)
        std::snprintf(reference.records[i].identifier, sizeof reference.records[i].identifier,
                      "P%d", i);
    int32_t at = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        std::snprintf(measurement.records[at++].identifier,
                      sizeof measurement.records[0].identifier, "P%d", i);
        if (i % 10 == 0)
            std::snprintf(measurement.records[at++].identifier,
                          sizeof measurement.records[0].identifier, "X%d", i);
    }
}

} // namespace

int main() {
    constexpr int runs = 3;
    std::printf("%10s %14s %14s %8s\n", "records", "pairing ms", "one pass ms", "ratio");
    for (const int32_t count : {20000, 100000, 200000}) {
        MeasurementSet measurement, reference;
        fill(measurement, reference, count);
        std::vector<MeasurementSet> working(runs);
        for (MeasurementSet& set : working)
            measurement.copyTo(set);
        int next = 0;
        int16_t code = EngineResult::Success;
        const double pairing =
            medianMs(runs, [&] { code = AlignMeasurementSets(working[next++], reference); });
        unsigned long sum = 0;
        const double pass = medianMs(runs, [&] {
            const auto* bytes = reinterpret_cast<const unsigned char*>(measurement.records);
            const std::size_t size = sizeof(MeasurementRecord) * std::size_t(measurement.count);
            for (std::size_t i = 0; i < size; i += 8)
                sum += bytes[i];
        });
        if (code != EngineResult::Success)
            std::printf("pairing failed: %d\n", code);
        // Kept, so that the pass is not optimised away.
        static volatile unsigned long kept;
        kept = sum;
        std::printf("%10d %14.1f %14.1f %8.1f\n", count, pairing, pass, pairing / pass);
    }
    return 0;
}
