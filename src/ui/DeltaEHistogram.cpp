/*
 * Walks the map once in ascending key order, which QMap guarantees, so a running count is enough
 * to find a rank without listing single values.
 */
#include "DeltaEHistogram.h"

double histogramQuantile(const QMap<double, int>& histogram, double q) {
    double total = 0.0;
    for (int count : histogram)
        total += count;
    if (histogram.isEmpty() || total < 1.0)
        return 0.0;
    // The negated test also catches NaN, which fails every comparison.
    if (!(q < 1.0))
        q = 1.0;
    else if (q <= 0.0)
        q = 0.0;
    const double target = total * q;
    double running = 0.0;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
        running += it.value();
        if (running == target)
            return it.key();
        // For {1: 1, 2: 1, 3: 1} and q 0.5 the target is 1.5, passed at key 2, so the result is (2
        // + 1) / 2 = 1.5.
        if (running > target)
            return it == histogram.cbegin() ? it.key() : (it.key() + std::prev(it).key()) * 0.5;
    }
    return 0.0;
}

double histogramMedian(const QMap<double, int>& histogram) {
    return histogramQuantile(histogram, 0.5);
}

double histogramMean(const QMap<double, int>& histogram) {
    double sum = 0.0;
    double total = 0.0;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
        sum += it.key() * it.value();
        total += it.value();
    }
    return total < 1.0 ? 0.0 : sum / total;
}
