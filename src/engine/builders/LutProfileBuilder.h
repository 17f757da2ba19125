#pragma once

#include "base/ProgressCallbacks.h"
#include "data/MeasurementSet.h"
#include "data/ProfileData.h"
#include "data/ScanPrefs.h"
#include "models/LabCorrectionTable.h"
#include "requests/BuildOptions.h"
#include "requests/BuildResults.h"

#include <cstdint>

class PolyModel;

// Builds the model of a look-up-table camera profile into `data` (zero-filled
// by the caller): with poly_quality 1 a 3 x 3 matrix (PCS 'XYZ ', for
// WriteMatrixProfile), otherwise a 33-point 'mft2' L*a*b* grid (PCS 'Lab ', for
// WriteLutProfile). Both sets are working copies that it changes; `prefs` and
// `callbacks` may be null. The fitted exponents are left in the first three
// channel gammas and the final fit's mean and maximum CIE76 difference in
// results->values[0] and [1]. Returns 0, -108, -32747 when the abort query asks
// to stop, or the code of a failing set operation, fit or grid builder; the
// grid stays in `data` for the caller to release (FreeProfileTables).
int16_t ComputeLutProfile(MeasurementSet& reference, ProfileData* data, float gammas[4],
                          MeasurementSet& measurement, const char* outputPath, ScanPrefs* prefs,
                          BuildOptions* options, BuildResults* results,
                          const ProgressCallbacks* callbacks);

// Searches per-channel exponents from {0.7, 1.1, ... 2.7} for the best fit of
// `model` (score 1 / (5 mean + 2 maximum)) and refits with them. Returns the
// code of that last fit, or -32747 when the abort query asks to stop.
int16_t FitExponentsLut(const MeasurementSet& device, PolyModel& model,
                        const MeasurementSet& reference, float best[3], float statistics[2],
                        int formula, const ProgressCallbacks* callbacks);

// The RGB-to-XYZ matrix (row order, white Y = 1 from R = G = B = 1) of three
// primaries (x, y pairs) and a white point, and the white's XYZ with Y = 100. A
// degenerate set of primaries gives the zero matrix.
void ComputeRGBToXYZMatrix(float matrix[9], float white[3], const float primaries[6], float whiteX,
                           float whiteY);

// One hue node per primary record: the hue, lightness and chroma that `model`
// (order 1) gives the primary against its reference L*a*b*. -32756 unless the
// set is 'RGB ' data.
int16_t BuildPrimaryCorrections(LabCorrectionTable& table, const PolyModel& model,
                                const MeasurementSet& primaries);
