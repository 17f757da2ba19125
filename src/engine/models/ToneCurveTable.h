#pragma once

#include "colorimetry/ColourMaths.h"

// A tone curve of the polynomial model: up to 100 (x, y) points in increasing x, looked up with
// InterpolateTable. A count of 0 means no curve.
using ToneCurveTable = InterpolationTable;
