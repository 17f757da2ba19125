#pragma once

#include "zv_DeltaEThresholds.h"

#include <QColor>

// The signal colour of a patch's colour difference: a neutral patch is green (0, 240, 0) while
// |deltaL|, |deltaC| and |deltaE| all lie within the neutral limits, else red; a colour patch is
// light green (30, 255, 30) below 0.6 of the lower limit L, green below L, yellow (255, 255, 0)
// below 0.6 (U + 0.4 L) of the upper limit U, orange (255, 200, 0) below U, red from U on. A
// NaN difference is red. Callers that show rounded figures round before calling.
QColor toleranceBarColor(double deltaE, double deltaL, double deltaC, bool neutral,
                         const zv_DeltaEThresholds& thresholds);
