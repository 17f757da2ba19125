#pragma once

#include <array>
#include <cstdint>
#include <vector>

// How far the written file's mean difference may lie from the fit's: a file that carries the
// fitted model itself (a matrix between curves, a DNG camera matrix) reproduces it within
// rounding; the look-up-table profile's grid departs from its polynomial model by its grid and
// the corrections rendered into it (neutral axis, pull towards the tone curves), by up to 0.65
// on the simulated charts.
constexpr float kModelFileTolerance = 0.05f;
constexpr float kTableFileTolerance = 1.0f;
// The L*a*b* table of the curve-and-matrix model (the Capture One profile) samples the model
// itself, with the chart's white on a node: on the simulated cameras, bright and dark, under
// D50 and standard light A, its file lies within 0.04 of the fit in the mean. The rest is left
// for the interpolation of Capture One's tone curves on a real shot; a table that tints the
// white or the darks (0.3 to 0.8 off in the mean on a fit of mean 1 to 3) is refused.
constexpr float kLabTableFileTolerance = 0.2f;
// A DNG camera profile is read as a DNG reader reads it: the camera neutral, the chart's white,
// goes to the D50 white. The fit is balanced on that white so that the two agree (within 0.01 on
// the simulated charts and on a rendered raw shot of the whole road); a DNG file is still held
// only to a few tenths, far below what a damaged file gives.
constexpr float kDngFileTolerance = 0.5f;

// What a builder fitted, handed out so that the written profile can be measured the same way:
// the patches the fit kept (clipped and ignored ones left out), each with its device values as
// the profile takes them (0 to 255, before any white scaling or transfer curve) and its
// reference L*a*b* (D50) as the white mapping left it, the colour-difference formula of the
// builder's figures (selectDeltaE's index) and those figures over the same patches.
struct FitReport {
    std::vector<std::array<float, 3>> device;
    std::vector<std::array<float, 3>> referenceLab;
    int32_t whiteIndex = -1; // the patch mapped to the white, an index into the vectors
    int32_t deltaEFormula = 0;
    float mean = 0.0f;
    float maximum = 0.0f;
    float fileTolerance = kModelFileTolerance;

    void clear() { *this = FitReport{}; }
};
