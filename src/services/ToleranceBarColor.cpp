/*
 * Maps a patch's differences to a signal colour: limits on three magnitudes for neutral patches, a
 * ladder of limits on deltaE alone for the others.
 */
#include "ToleranceBarColor.h"

#include <cmath>

QColor toleranceBarColor(double deltaE, double deltaL, double deltaC, bool neutral,
                         const zv_DeltaEThresholds& thresholds) {
    const QColor green(0, 240, 0);
    const QColor red(255, 0, 0);
    if (neutral) {
        const bool within = std::fabs(deltaL) <= thresholds.neutralLight &&
                            std::fabs(deltaC) <= thresholds.neutralChroma &&
                            std::fabs(deltaE) <= thresholds.neutralDeltaE;
        return within ? green : red;
    }
    // With limits 2 and 4 the steps fall at 1.2, 2, 2.88 and 4, so 2.5 is yellow and 3 is orange.
    const double lower = thresholds.colorLower;
    const double upper = thresholds.colorUpper;
    if (deltaE < 0.6 * lower)
        return QColor(30, 255, 30);
    if (deltaE < lower)
        return green;
    if (deltaE < 0.6 * (upper + 0.4 * lower))
        return QColor(255, 255, 0);
    if (deltaE < upper)
        return QColor(255, 200, 0);
    // NaN ends up here because each comparison with it is false.
    return red;
}
