#pragma once

#include <array>
#include <string>
#include <vector>

// A camera simulated from published data: its spectral sensitivities, a CIE illuminant and the
// CIE 1931 2-degree observer, all on 380 to 780 nm in 5 nm steps (81 bands). Reflectances are
// fractions (0 to 1) on the same bands.
class SimulatedCamera {
public:
    static constexpr int kBands = 81;

    // cameraFile names a file of cameras/ (e.g. "Nikon_D850_ssf_380_780_5nm.csv"), illuminant
    // one of cie/illuminants/ without ".csv". valid() is false when a file is missing or short.
    SimulatedCamera(const std::string& testdataDir, const std::string& cameraFile,
                    const std::string& illuminant);
    bool valid() const { return valid_; }

    // Linear camera RGB on 0 to 255, a perfect white reflector's largest channel at `whiteLevel`;
    // white-balanced, every channel of the perfect white is at `whiteLevel`.
    std::array<double, 3> rgb(const std::vector<double>& reflectance, double whiteLevel) const;
    std::array<double, 3> balancedRgb(const std::vector<double>& reflectance,
                                      double whiteLevel) const;
    // XYZ under the camera's illuminant with Y = 100 for the perfect white.
    std::array<double, 3> xyz(const std::vector<double>& reflectance) const;

    // The camera files of the test data.
    static std::vector<std::string> cameraFiles(const std::string& testdataDir);

private:
    bool valid_ = false;
    std::vector<std::array<double, 3>> sensitivity_; // times the illuminant
    std::vector<std::array<double, 3>> observer_;    // times the illuminant
    std::array<double, 3> whiteRgb_{};
    double whiteY_ = 0.0;
};

// The 24 reflectances of Ohta's chart table, in chart order (white at index 18).
std::vector<std::vector<double>> chartSpectra24(const std::string& testdataDir);

// 140 reflectances: the 24 chart spectra, 58 mixtures of pairs of them and 58 smooth random
// reflectances, all from a fixed seed.
std::vector<std::vector<double>> syntheticSpectra140(const std::string& testdataDir);

// L*a*b* of XYZ (Y = 100 white) against D50.
std::array<double, 3> labD50(const std::array<double, 3>& XYZ);

// The two CGATS files of one profiling run, laid out as the chart writer lays them out: the
// measurement file (SAMPLE_ID, CONTROL, RGB) and the reference file (L*a*b* and, when
// `spectra` is not empty, reflectances R_380 to R_780 in steps of 400 nm / (values - 1)). Rows are
// written in order; shots are simply consecutive rows. `control` gives the CONTROL code of the
// first rows ("N" for the others). Returns false when a file cannot be written.
bool writeProfilingFiles(const std::string& measurementPath, const std::string& referencePath,
                         const std::vector<std::array<double, 3>>& rgb,
                         const std::vector<std::array<double, 3>>& lab,
                         const std::vector<std::vector<double>>& spectra,
                         const std::vector<std::string>& control = {});
