#pragma once

#include "zv_ReportStatistics.h"

// The running sums of one group of colour differences, turned into its average, peak and
// standard deviation at the end.
class StatisticsGroupSum {
public:
    void add(double deltaE);
    // All zero for an empty group; a deviation that rounding leaves at or below 0 is 0.
    zv_ReportStatistics::Group result() const;

private:
    double sum_ = 0.0;
    double sumOfSquares_ = 0.0;
    double peak_ = 0.0;
    int count_ = 0;
};
