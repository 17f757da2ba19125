#pragma once

#include <QMap>

// Colour-difference histograms: a difference value -> the number of patches with it.

// The value below which a fraction q of the patches lie: an exact hit of the running count
// returns its key, an overshoot the mean with the key before (the first key alone). q is
// limited to 0..1, NaN counting as 1; 0.0 for an empty histogram.
double histogramQuantile(const QMap<double, int>& histogram, double q);
double histogramMedian(const QMap<double, int>& histogram);
// The mean of every counted difference, as the report's average takes it; 0.0 for an empty
// histogram.
double histogramMean(const QMap<double, int>& histogram);
