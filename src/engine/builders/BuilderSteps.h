#pragma once

#include "data/MeasurementSet.h"
#include "data/ProfileData.h"
#include "data/ScanPrefs.h"
#include "models/PolyModel.h"
#include "requests/BuildOptions.h"
#include "requests/FitReport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Steps that the matrix and the look-up-table builder share.

// The parameters of one build: `prefs` when given; otherwise the process-wide record, reset to
// its defaults and loaded from the file "ScanPrefs" in the options' dump folder (the current
// folder when there is none). A relative added-point file name is then taken relative to the
// folder of that parameter file.
ScanPrefs& ResolveBuildPrefs(ScanPrefs* prefs, const BuildOptions& options);

// Brings the measurement set into line with the reference set: with surplus measurement
// records its 'I' records are removed; when both sets give every record an identifier, or the
// measurement still has more records, the two are paired by identifier (duplicate or unmatched
// identifiers give -32767); then the reference set receives the device values and flags.
// `callbacks` (may be null) is polled for an abort. Returns the code of the first failing
// operation.
// The fewest patches, not flagged 'I', that a profile of any kind is built from: fewer leave
// the fit free to match anything (a quick profile would then accept any turn of the chart).
constexpr int32_t kMinimumUsablePatches = 5;

// Refuses data no profile should be built from, with a diagnostic: -32745 with fewer than
// kMinimumUsablePatches measurement records not flagged 'I'; -32746 when such a record has a
// device value, or a non-spectral reference record its L*a*b*, that is not finite; -32742 when
// the shot is black (no device value above 1), -32741 when it is clipped (every value at 254.5
// or above), -32744 when a device channel has no spread (all values within 1). 0 otherwise.
int16_t CheckProfileInput(const MeasurementSet& measurement, const MeasurementSet& reference);

int16_t AlignForBuild(MeasurementSet& measurement, MeasurementSet& reference,
                      const ProgressCallbacks* callbacks);

// Flags 'I' the records of an RGB measurement clipped in any channel, and their reference
// partners: a clipped reading says nothing true about its colour, so no fit and no figure may
// use it. `caller` names the builder in the diagnostic. Other data spaces are left as they are.
void LeaveOutClipped(MeasurementSet& measurement, MeasurementSet& reference, const char* caller);

// The first three device values of every record, as the written profile takes them.
std::vector<std::array<float, 3>> DeviceValues(const MeasurementSet& measurement);

// Fills `report` (nothing when it is null) with `device` (DeviceValues of the kept patches),
// the L*a*b* of `mapped` (the fitted reference, paired by position), its white record and the
// builder's figures computed with `formula`; `fileTolerance` as FitReport has it.
void FillFitReport(FitReport* report, std::vector<std::array<float, 3>> device,
                   const MeasurementSet& mapped, int32_t formula, float mean, float maximum,
                   float fileTolerance);

// XYZ and L*a*b* from the spectra of a spectral reference ("Spec", "Spnm", also after it has
// received the device values); other sets are left as they are. 0 or the conversion's code.
int16_t ReferenceFromSpectra(MeasurementSet& reference);

// The profile description: the path's text after its last '/' or '\\'; when `cutIcc` is set and
// the name contains ".icc", its last four characters are dropped.
std::string DescriptionFromPath(const char* path, bool cutIcc);

// Copies `text` into the record's description, cut to fit.
void SetDescription(ProfileData& data, const std::string& text);

// Writes the "CamData.CIE" dump of `set` and keeps it as the record's target text. 0, -108, or
// the dump's code.
int16_t DumpTargetText(const MeasurementSet& set, const BuildOptions& options, ProfileData& data);

// The ICC header's device attributes: bit 0 with the transmissive option, bit 2 with the
// third option byte.
void SetHeaderFlags(ProfileData& data, const BuildOptions& options);

// A CIE standard illuminant of the engine's tables (csContext numbers: 2 A, 3 D65) sampled at
// 5 nm from 300 to 830 nm, with zero where the table has no value. False when there is no table.
bool StandardIlluminantRecord(int illuminant, SpectralRecord& record);

// The EXIF light-source code of the options' illuminant spectrum for a DNG camera profile:
// 23 D50, 17 standard light A, 21 D65, 20 D55, 22 D75, 18 B, 19 C when its chromaticity is
// that illuminant's; 255 ("other") for any other light; 21 when the options carry no spectrum
// (the reference is then taken as given, under daylight).
int32_t DngLightSource(const BuildOptions& options);

// The shot count and the patches of the first shot of the options' shot record; 0 and 0 when
// there is none.
void ShotLayout(const int32_t* shotRecord, int32_t& shots, int32_t& patches);

// Two reference records whose L*a*b*, XYZ and spectral values all agree within this are one
// colour of the chart: repeated shots of a chart add records, not colours.
constexpr float kSameReferenceColour = 0.01f;

// The number of distinct colours among the reference records not flagged 'I'.
int32_t DistinctColourCount(const MeasurementSet& reference);

// How many distinct colours a look-up-table model needs per polynomial term: fewer leave the
// fit free to pass through the chart's colours and swing between them, so that its figures no
// longer describe the table rendered from it.
constexpr int32_t kColoursPerLutTerm = 2;

// The order of the look-up-table model for `distinct` colours: the highest, up to `wanted`,
// whose three-channel terms take at most distinct / kColoursPerLutTerm; 1 when even order 2 is
// too many.
int16_t LutModelOrder(int32_t distinct, int32_t wanted);

// The lowest order a look-up table is built with (unless a lower one is asked for): at order 2
// the matrix profile, with its tone curves, predicts a patch left out of the fit better (24
// colours shot six times, simulated camera under D50: 1.15 against 1.38).
constexpr int16_t kLowestLutOrder = 3;

// A polynomial model of `order`; `result` receives its construction code, or -108 (and null)
// when it cannot be had.
std::unique_ptr<PolyModel> MakePolyModel(int16_t order, int16_t& result);
