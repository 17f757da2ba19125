#pragma once

#include "base/ProgressCallbacks.h"
#include "data/MeasurementSet.h"
#include "data/ScanPrefs.h"
#include "requests/BuildOptions.h"
#include "requests/BuildResults.h"
#include "requests/FitReport.h"
#include "requests/ProfileBuildRequest.h"

#include <cstdint>

// The doors of the profiling engine. Every function runs on its caller's
// thread, takes no lock (but BuildInMemoryProfile) and returns an EngineResult
// code: 0, -1 when the computation cannot start (missing inputs, a data set
// that cannot be had, an unreadable file), -108 when memory runs out, -32747
// when the abort query asks to stop, -32745/-32746/-32744/-32742/-32741 for
// data no profile is built from (CheckProfileInput), or the code of the step
// that failed. Buffers handed out come from the engine's allocator; the caller
// releases them with free().

// Computes and writes the profile that `request` asks for (its records may be
// changed as the builders document). -1 for a null request.
int16_t RunProfileBuild(const ProfileBuildRequest* request);

// Reads the measurement and reference CGATS files and computes the profile; a
// measurement that does not declare RGB device values is taken as RGB with
// three channels.
int16_t ComputeProfileFromFiles(const char* measurementPath, const char* referencePath,
                                char* outputPath, uint32_t cmmSignature, const char* copyright,
                                ScanPrefs* prefs, BuildOptions* options, BuildResults* results,
                                ProgressCallbacks* callbacks);

// The fewest records a look-up-table profile is built from.
constexpr int32_t kLutMinimumRecords = 140;

// Computes and writes the profile from the two sets (left unchanged): profile
// type 3 with at least 140 records of enough distinct colours makes a
// look-up-table profile, 3 with fewer a matrix profile of type 7 (and says so
// in `results`), every other type a matrix profile or a DNG camera profile.
int16_t ComputeProfile(const MeasurementSet& reference, char* outputPath,
                       const MeasurementSet& measurement, uint32_t cmmSignature,
                       const char* copyright, ScanPrefs* prefs, BuildOptions* options,
                       BuildResults* results, ProgressCallbacks* callbacks);

// Computes a profile into memory: *outBuffer receives a new block and *outSize
// its size. A null `outBuffer` returns 0 at once; a null `outSize` gives -1.
int16_t ComputeProfileInMemory(const MeasurementSet& reference, uint8_t** outBuffer,
                               const MeasurementSet& measurement, uint32_t* outSize,
                               const char* name, ScanPrefs* prefs, BuildOptions* options,
                               BuildResults* results, ProgressCallbacks* callbacks);

// The mean and second figure of a quick build that made no profile.
constexpr float kNoFigure = -1.0f;

// Progress function of the quick profile: (context, value, scale).
using QuickProgressFunction = int (*)(void* context, int value, int scale);
using QuickAbortFunction = int (*)();

// The quick in-memory profile of a placed patch grid from `count` patches:
// device values (three per patch, 0 to 255) and reference XYZ (three per patch,
// Y = 100); `skip` (one byte per patch, nonzero skips it) and `controls` (three
// characters per patch) may be null. An empty or null name becomes
// "QuickProfile v4.icc" (quick) or "CaptureFlowProfile.icc". `meanOut` and
// `secondOut` (may be null) receive the fit's mean and second figure, kNoFigure
// when the sets were read but no profile was built. The
// progress and abort functions (either may be null) are installed process-wide
// for the call; one mutex lets a single call run at a time, so calls from
// several threads wait for each other instead of mixing hooks. Returns -1 for no
// patches or a null array, -32761 when every patch is skipped, else as
// ComputeProfileInMemory.
int16_t BuildInMemoryProfile(uint8_t** outBuffer, uint32_t* outSize, const char* name,
                             const char* copyright, int count, const uint8_t* skip,
                             const char* controls, const double* device, const double* reference,
                             int reserved, bool quick, float* meanOut, float* secondOut,
                             void* progressContext, QuickProgressFunction progress,
                             QuickAbortFunction abortQuery);

// As above; `report` (may be null) receives the patches the fit kept and its figures.
int16_t BuildInMemoryProfile(uint8_t** outBuffer, uint32_t* outSize, const char* name,
                             const char* copyright, int count, const uint8_t* skip,
                             const char* controls, const double* device, const double* reference,
                             int reserved, bool quick, float* meanOut, float* secondOut,
                             void* progressContext, QuickProgressFunction progress,
                             QuickAbortFunction abortQuery, FitReport* report);

// The trampolines BuildInMemoryProfile hands to the builders: they call the
// installed functions (0 when none is installed).
int ReportProgress(int value, int scale);
int QueryAbort();
