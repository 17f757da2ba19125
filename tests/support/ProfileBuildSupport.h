#pragma once

#include "BuilderSteps.h"
#include "ProfileBuildRequest.h"
#include "ProfileData.h"
#include "SimulatedCamera.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

// One profiling run's request, filled as the profiling thread fills it.
struct RunRequest {
    ProfileBuildRequest request{};
    ScanPrefs prefs{};
    BuildOptions options{};
    BuildResults results{};
    ProgressCallbacks callbacks{};
    std::vector<int32_t> shotRecord;
    std::string output;
    std::string copyright = "Copyright test";

    RunRequest(const std::string& measurement, const std::string& reference,
               const std::string& outputPath, int32_t profileType, bool xyz, bool dng)
        : output(outputPath) {
        request.measurementPath = measurementStore_.assign(measurement).c_str();
        request.referencePath = referenceStore_.assign(reference).c_str();
        request.outputPath = output.data();
        request.cmmSignature = FourCC("kRYN");
        request.copyright = copyright.data();
        request.prefs = &prefs;
        request.options = &options;
        request.results = &results;
        request.callbacks = &callbacks;
        callbacks.start = 0;
        callbacks.end = 100;
        callbacks.scale = 100;
        options.profileType = profileType;
        prefs.white_luminance = 100.0f;
        for (float& level : prefs.deviceWhiteLevel)
            level = 255.0f;
        prefs.poly_quality = 5;
        prefs.curveFactor = 1.0f;
        prefs.map_white_maintain_hue = 1;
        prefs.map_in_XYZ = 1;
        prefs.iterate_on_gamma = 1;
        prefs.iterate_on_gamma_basic = 1;
        prefs.merge_transform_with_alt = 1;
        prefs.jobSwitches[0] = 1; // scanSwitch5
        prefs.jobSwitches[1] = 1; // scanSwitch6
        prefs.xyMapping = 0;
        prefs.lut_grid_flag = 1; // scanSwitch8
        options.builderWritesProfile = 1;
        options.pcs = xyz || dng ? FourCC("XYZ ") : FourCC("Lab ");
        options.dngProfile = dng ? 1 : 0;
        options.deltaEFormula = 2;
    }
    RunRequest(const RunRequest&) = delete;
    RunRequest& operator=(const RunRequest&) = delete;

    // A shot record of `shots` shots of `patches` patches each.
    void setShots(int32_t shots, int32_t patches) {
        shotRecord.assign(kShotRecordPatchesIndex + 64, 0);
        shotRecord[0] = shots;
        shotRecord[kShotRecordPatchesIndex] = patches;
        options.shotRecord = shotRecord.data();
    }

private:
    std::string measurementStore_;
    std::string referenceStore_;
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
