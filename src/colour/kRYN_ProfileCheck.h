#pragma once

#include "FitReport.h"
#include "ProfileBuildRequest.h"

#include <QByteArray>

#include <cstdint>

// The profiling engine's figures checked against the profile it wrote: the file is read back as
// the colour core reads it (an ICC profile by Little CMS, relative colorimetric; a DNG camera
// profile by its camera-to-XYZ matrix, scaled so that the mapped white keeps its lightness),
// the fit's kept patches go through it and their differences to the mapped reference are taken
// with the engine's own formula. Those are the figures reported; a file that strays from the fit
// is a failure, never a profile reported as good.
class kRYN_ProfileCheck {
public:
    // RunProfileBuild, then the written file read back: the request's results then hold the
    // file's mean and maximum (values[0], values[1]) in place of the fit's. EngineResult::
    // FileDisagrees, with a diagnostic, when the file cannot be read back or its mean lies
    // further from the fit's than the fit's file tolerance; the profile the build replaced is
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
};
