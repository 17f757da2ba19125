#pragma once

#include "SimulatedCamera.h"
#include "builders/BuilderSteps.h"
#include "data/ProfileData.h"
#include "requests/ProfileBuildRecords.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

// One profiling run's request, filled by the profiling run's own filler from the two files, the
// output path and the profile kind.
struct RunRequest : ProfileBuildRecords {
    std::vector<int32_t> shotRecord;

    RunRequest(const std::string& measurement, const std::string& reference,
               const std::string& outputPath, int32_t profileType, bool xyz, bool dng)
        : ProfileBuildRecords(entry(measurement, reference, outputPath, xyz, dng)) {
        options.profileType = profileType;
    }

    // A shot record of `shots` shots of `patches` patches each.
    void setShots(int32_t shots, int32_t patches) {
        shotRecord.assign(kShotRecordPatchesIndex + 64, 0);
        shotRecord[0] = shots;
        shotRecord[kShotRecordPatchesIndex] = patches;
        options.shotRecord = shotRecord.data();
    }

private:
    static ProfileRunEntry entry(const std::string& measurement, const std::string& reference,
                                 const std::string& outputPath, bool xyz, bool dng) {
        ProfileRunEntry run;
        run.measurementPath = measurement.c_str();
        run.referencePath = reference.c_str();
        run.outputPath = outputPath.c_str();
        run.xyzConnectionSpace = xyz;
        run.cameraProfile = dng;
        run.copyright = "Copyright test";
        return run;
    }
};

// One camera's simulated chart: device values on 0 to 255 (a perfect white at 240) and the
// reference XYZ (Y = 100) from the same spectra under the same light. Raw device values, or
// white-balanced ones as a developed image holds them.
struct SimulatedChart {
    std::vector<std::vector<double>> spectra;
    std::vector<std::array<double, 3>> rgb;
    std::vector<std::array<double, 3>> xyz;
    std::vector<std::array<double, 3>> lab;

    static SimulatedChart make(const SimulatedCamera& camera,
                               const std::vector<std::vector<double>>& spectra,
                               bool balanced = false) {
        SimulatedChart chart;
        chart.spectra = spectra;
        for (const auto& s : spectra) {
            chart.rgb.push_back(balanced ? camera.balancedRgb(s, kWhiteLevel)
                                         : camera.rgb(s, kWhiteLevel));
            chart.xyz.push_back(camera.xyz(s));
            chart.lab.push_back(labD50(chart.xyz.back()));
        }
        return chart;
    }

    static constexpr double kWhiteLevel = 240.0;
};
