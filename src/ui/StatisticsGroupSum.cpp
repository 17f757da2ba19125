/*
 * Keeps only count, sum, sum of squares and peak, so the statistics need one pass and no stored
 * values.
 */
#include "StatisticsGroupSum.h"

#include <algorithm>
#include <cmath>

void StatisticsGroupSum::add(double deltaE) {
    // The first value replaces the initial 0, which would otherwise hide a negative peak.
    peak_ = count_ == 0 ? deltaE : std::max(peak_, deltaE);
    sum_ += deltaE;
    sumOfSquares_ += deltaE * deltaE;
    ++count_;
}

zv_ReportStatistics::Group StatisticsGroupSum::result() const {
    zv_ReportStatistics::Group group;
    if (count_ < 1)
        return group;
    group.count = count_;
    group.peak = peak_;
    group.average = sum_ / count_;
    // Mean of the squares less the square of the mean: 1 and 3 give 5 - 4 = 1.
    const double variance = sumOfSquares_ / count_ - group.average * group.average;
    group.standardDeviation = variance > 0.0 ? std::sqrt(variance) : 0.0;
    return group;
}
