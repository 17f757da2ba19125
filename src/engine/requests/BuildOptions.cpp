/*
 * Thins a sampled spectrum to at most 120 values by keeping samples at a fixed spacing, and
 * rewrites start, step and end to match.
 */
#include "requests/BuildOptions.h"

namespace {
constexpr int kMaxIlluminantValues = 120;
}

void reduceIlluminantSpectrum(const double* values, int count, int32_t start, int32_t step,
                              BuildOptions& options) {
    if (count <= 0 || !values) {
        options.illuminantStart = options.illuminantEnd = options.illuminantStep = 0;
        return;
    }
    int factor = 1;
    // For count = 1001, factor 5 would leave 201 values, so it doubles to 10, which leaves 101.
    if (count > kMaxIlluminantValues) {
        factor = 5;
        while ((count - 1) / factor + 1 > kMaxIlluminantValues)
            factor *= 2;
    }
    const int reduced = (count - 1) / factor + 1;
    for (int i = 0; i < reduced; ++i) {
        const int source = i * factor;
        options.illuminantValues[i] = values[source < count ? source : count - 1];
    }
    options.illuminantStart = start;
    options.illuminantStep = step * factor;
    options.illuminantEnd = start + (reduced - 1) * step * factor;
}
