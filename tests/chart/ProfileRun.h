#pragma once

#include "Target.h"
#include "colorimetry/csContext.h"

#include <QString>

#include <fstream>
#include <iterator>
#include <string>

class kRYN_BezierLut;
class kRYN_Spline1;

// The arguments of one Target::saveForProfile call besides the paths and the run's counters.
struct SaveOptions {
    bool startNew = true;
    bool finishData = true;
    csContext::Observer observer = csContext::CIE1931_2Degree;
    csContext::Illuminant illuminant = csContext::D50;
    QString illuminantFile;
    bool applyFactors = false;
    const kRYN_BezierLut* toneLut = nullptr;
    const kRYN_Spline1* toneSpline = nullptr;
    double gamma = 0.0;
    double targetMaximum = 0.0;
    bool noSpectra = false;
    TargetIF::DeviceValues deviceValues = TargetIF::DeviceValues::Photograph;
};

// The two files of one profiling run with the counters the caller keeps between its calls.
struct ProfileRun {
    std::string referencePath;
    std::string measurementPath;
    unsigned long setCount = 0;
    unsigned long referencePosition = 0;
    unsigned long measurementPosition = 0;
    bool suspicious = false;

    bool save(Target& target, const SaveOptions& options = SaveOptions()) {
        return target.saveForProfile(
            QString::fromStdString(referencePath), QString::fromStdString(measurementPath),
            options.startNew, options.finishData, setCount, referencePosition, measurementPosition,
            options.observer, options.illuminant, options.illuminantFile, suspicious,
            options.applyFactors, options.toneLut, options.toneSpline, options.gamma,
            options.targetMaximum, options.noSpectra, options.deviceValues);
    }
};

// The bytes of a file; empty when it cannot be read.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
