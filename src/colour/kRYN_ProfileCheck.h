#pragma once

#include "builders/EngineEntry.h"
#include "requests/FitReport.h"
#include "requests/ProfileBuildRequest.h"

#include <QByteArray>

#include <cstdint>

// The profiling engine's figures checked against the profile it wrote: the file is read back as
// the colour core reads it (an ICC profile by Little CMS, relative colorimetric; a DNG camera
// profile by the colour core's evaluation, scaled so that the mapped white keeps its lightness),
// the fit's kept patches go through it and their differences to the mapped reference are taken
// with the engine's own formula. Those are the figures reported; a file that strays from the fit
// is a failure, never a profile reported as good.
class kRYN_ProfileCheck {
public:
    // A poor fit's colours reach beyond what a profile encodes (L*a*b* and XYZ ranges), which
    // moves the file's figures from the fit's: by this share of the fit's mean on top of the
    // fit's file tolerance (a wrongly turned chart's quick profile: 42.5 against 48.6).
    static constexpr float kPoorFitSlack = 0.15f;
    // How far the file's mean may lie from the fit's.
    static float allowedDifference(const FitReport& report);

    // RunProfileBuild, then the written file read back: the request's results then hold the
    // file's mean and maximum (values[0], values[1]) in place of the fit's. EngineResult::
    // FileDisagrees, with a diagnostic, when the file cannot be read back or its mean lies
    // further from the fit's than allowedDifference; the profile the build replaced is
    // then put back (checkWritten). Otherwise the engine's code. A FitReport the caller
    // installed in the options receives the fit.
    static int16_t build(const ProfileBuildRequest* request);

    // check, and when the file fails it, the file is taken away: `previous` (the profile it
    // replaced) is put back, or without one the file is removed, so that no profile is left
    // that does not hold its fit.
    static int16_t checkWritten(const char* path, bool dcp, const FitReport& report,
                                const QByteArray* previous, float figures[2]);

    // The figures of the profile at `path` (a DNG camera profile when `dcp`) on the report's
    // patches: mean and maximum into `figures`. EngineResult::FileDisagrees as build.
    static int16_t check(const char* path, bool dcp, const FitReport& report, float figures[2]);
    // As check, on the profile's bytes; `name` goes into the diagnostic. With quietRefusal a
    // profile that does not hold its fit is told on the debug stream only: the quick profile of
    // a grid dragged off the chart is refused on every good road.
    static int16_t checkBytes(const QByteArray& bytes, bool dcp, const FitReport& report,
                              float figures[2], const char* name, bool quietRefusal = false);

    // BuildInMemoryProfile, then checkInMemory on the profile it made.
    static int16_t buildInMemory(uint8_t** outBuffer, uint32_t* outSize, const char* name,
                                 const char* copyright, int count, const uint8_t* skip,
                                 const char* controls, const double* device,
                                 const double* reference, int reserved, bool quick, float* meanOut,
                                 float* secondOut, void* progressContext,
                                 QuickProgressFunction progress, QuickAbortFunction abortQuery);
    // The profile BuildInMemoryProfile made in *outBuffer from `report`'s fit, read back as build
    // reads a file: `meanOut` and `secondOut` (may be null) receive the profile's mean and
    // maximum. EngineResult::FileDisagrees when the profile does not hold the fit; its buffer is
    // then released, *outBuffer is null and both figures are kNoFigure.
    static int16_t checkInMemory(uint8_t** outBuffer, uint32_t* outSize, const FitReport& report,
                                 float* meanOut, float* secondOut);
};
