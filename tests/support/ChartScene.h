#pragma once

#include <string>
#include <vector>

// The 24-patch colour chart as a camera sees it: per patch (row-major, dark skin first) the
// sum over 380..780 nm of reflectance x illuminant x the camera's sensitivity per channel,
// scaled so that a perfect white reflector's largest channel is 1. Published data from the
// shared test data: Ohta's chart spectra, camera sensitivities and CIE illuminants.
class ChartScene {
public:
    // camera names a file cameras/<camera>_ssf_380_780_5nm.csv, illuminant one of
    // cie/illuminants/<illuminant>.csv. Empty when a file is missing or malformed.
    static std::vector<std::vector<double>> cameraRgb(const std::string& testdataDir,
                                                      const std::string& camera,
                                                      const std::string& illuminant);
};
