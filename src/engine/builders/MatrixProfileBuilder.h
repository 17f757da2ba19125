#pragma once

#include "base/ProgressCallbacks.h"
#include "data/MeasurementSet.h"
#include "data/ProfileData.h"
#include "data/ScanPrefs.h"
#include "requests/BuildOptions.h"
#include "requests/BuildResults.h"

#include <cstdint>

class PolyModel;

// Builds and writes every profile that is not a look-up-table profile: the ICC
// input profile of tone curves and a 3 x 3 matrix (also the profile for Capture
// One) and the DNG camera profile, for one illuminant or, from two shots under
// D65 and standard illuminant A, for two. Both sets are working copies that it
// changes; `data` is zero-filled by the caller, who releases its tables
// (FreeProfileTables); `prefs` and `callbacks` may be null. With both out
// pointers the ICC profile goes into a new 600000-byte block (*outBuffer, from
// EngineAlloc, released by the caller with free()) and its size into *outSize;
// otherwise it is written to `outputPath`. Returns 0; -108 when memory runs
// out; -32747 when the abort query asks to stop; -32767 when the shots do not
// match the measurement; -32756 when a dual-illuminant profile has no reference
// spectra; 1001 or 1002 from the DNG writer; or the code of a failing step.
// Nothing is left half written.
int16_t ComputeMatrixProfile(MeasurementSet& reference, ProfileData* data,
                             MeasurementSet& measurement, const char* outputPath, float gammas[4],
                             ScanPrefs* prefs, BuildOptions* options, BuildResults* results,
                             const ProgressCallbacks* callbacks, uint8_t** outBuffer,
                             uint32_t* outSize);

// Searches bias parameters from {0.10, 0.12, ... 0.90} per channel (score 1 /
// (mean + maximum)) for the order-1 `model` and refits with the best, which go
// to `best`. Reports progress and polls the abort query (-32747) through
// `callbacks` when given. Returns the last fit's code.
int16_t FitBiasPerChannel(const MeasurementSet& measurement, float statistics[2],
                          const MeasurementSet& reference, PolyModel& model, float best[3],
                          int formula, const ProgressCallbacks* callbacks);

// The same search with one parameter shared by the three channels; no progress,
// no abort.
int16_t FitBiasCommon(const MeasurementSet& measurement, float statistics[2],
                      const MeasurementSet& reference, PolyModel& model, float best[3],
                      int formula);
