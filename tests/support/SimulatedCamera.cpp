/*
 * Turns spectral tables on disk into camera RGB, XYZ and L*a*b* values, and writes such values as
 * a pair of text files. The constructor multiplies the illuminant into the sensitivities and the
 * observer once, so the conversions are plain sums over the bands, scaled by the white totals
 * gathered in the same loop. Those totals become divisors, so valid() has to be true before a
 * conversion is asked for. The spectra builders give reflectances on the same 81 bands, and the
 * larger set is built from the smaller one.
 */
#include "SimulatedCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <random>
#include <sstream>

namespace {

// Blank lines and lines starting with # are passed over, and the first line left is dropped as the
// column heading. A cell that does not parse counts as 0, so the columns after it keep their
// places. A file that cannot be opened gives no rows, which callers see as an empty table.
std::vector<std::vector<double>> numericRows(const std::string& path, size_t skipColumns) {
    std::vector<std::vector<double>> rows;
    std::ifstream in(path);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<double> values;
        std::istringstream split(line);
        std::string cell;
        for (size_t column = 0; std::getline(split, cell, ','); ++column) {
            if (column < skipColumns)
                continue;
            std::istringstream number(cell);
            // A new stream takes the program's global locale; the classic one keeps the point as
            // decimal sign whatever that is.
            number.imbue(std::locale::classic());
            double value = 0.0;
            number >> value;
            values.push_back(value);
        }
        rows.push_back(values);
    }
    return rows;
}

// Rows of (wavelength, values...) keyed by wavelength.
std::map<int, std::vector<double>> byWavelength(const std::string& path) {
    std::map<int, std::vector<double>> table;
    for (const auto& row : numericRows(path, 0))
        if (row.size() >= 2)
            table[static_cast<int>(std::lround(row[0]))] =
                std::vector<double>(row.begin() + 1, row.end());
    return table;
}

} // namespace

SimulatedCamera::SimulatedCamera(const std::string& testdataDir, const std::string& cameraFile,
                                 const std::string& illuminant) {
    const auto camera = byWavelength(testdataDir + "/cameras/" + cameraFile);
    const auto light = byWavelength(testdataDir + "/cie/illuminants/" + illuminant + ".csv");
    const auto cmf = byWavelength(testdataDir + "/cie/cmf_cie1931_2deg_380_780_5nm.csv");
    for (int band = 0; band < kBands; ++band) {
        const int nm = 380 + 5 * band;
        const auto c = camera.find(nm);
        const auto l = light.find(nm);
        const auto o = cmf.find(nm);
        // Returning here leaves valid_ false with the bands before the gap already stored, so one
        // missing wavelength in one table makes the whole camera unusable.
        if (c == camera.end() || l == light.end() || o == cmf.end() || c->second.size() < 3 ||
            o->second.size() < 3)
            return;
        const double power = l->second[0];
        sensitivity_.push_back({c->second[0] * power, c->second[1] * power, c->second[2] * power});
        observer_.push_back({o->second[0] * power, o->second[1] * power, o->second[2] * power});
        // A perfect white reflects 1 in every band, so its response is the bare sum of the
        // weighted sensitivities.
        for (int k = 0; k < 3; ++k)
            whiteRgb_[k] += sensitivity_.back()[k];
        whiteY_ += observer_.back()[1];
    }
    valid_ = whiteY_ > 0.0 && *std::max_element(whiteRgb_.begin(), whiteRgb_.end()) > 0.0;
}

std::array<double, 3> SimulatedCamera::rgb(const std::vector<double>& reflectance,
                                           double whiteLevel) const {
    std::array<double, 3> sums{};
    // A spectrum shorter than 81 values counts as black in the bands it lacks; values beyond the
    // 81st are ignored.
    for (int band = 0; band < kBands && band < static_cast<int>(reflectance.size()); ++band)
        for (int k = 0; k < 3; ++k)
            sums[k] += reflectance[band] * sensitivity_[band][k];
    // One factor for all three channels keeps the camera's colour cast. With white sums of 40, 80
    // and 60 and a level of 240 the factor is 3, and white comes out as 120, 240, 180.
    const double scale = whiteLevel / *std::max_element(whiteRgb_.begin(), whiteRgb_.end());
    for (double& value : sums)
        value *= scale;
    return sums;
}

std::array<double, 3> SimulatedCamera::balancedRgb(const std::vector<double>& reflectance,
                                                   double whiteLevel) const {
    // Sample and white are both taken at level 1, so the common scale cancels in the division.
    // With white at 0.5, 1, 0.75 and a level of 200, a sample of 0.25 in each channel becomes 100,
    // 50 and 66.7.
    std::array<double, 3> values = rgb(reflectance, 1.0);
    const std::array<double, 3> white = rgb(std::vector<double>(kBands, 1.0), 1.0);
    for (int k = 0; k < 3; ++k)
        values[k] *= whiteLevel / white[k];
    return values;
}

std::array<double, 3> SimulatedCamera::xyz(const std::vector<double>& reflectance) const {
    std::array<double, 3> sums{};
    for (int band = 0; band < kBands && band < static_cast<int>(reflectance.size()); ++band)
        for (int k = 0; k < 3; ++k)
            sums[k] += reflectance[band] * observer_[band][k];
    for (double& value : sums)
        value *= 100.0 / whiteY_;
    return sums;
}

std::vector<std::string> SimulatedCamera::cameraFiles(const std::string& testdataDir) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code a missing folder gives an empty list instead of an exception. Directory
    // order is unspecified, hence the sort below.
    for (const auto& entry : std::filesystem::directory_iterator(testdataDir + "/cameras", error))
        if (entry.path().extension() == ".csv")
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::vector<double>> chartSpectra24(const std::string& testdataDir) {
    // The first four columns of each row are left out, so the band values start at index 0.
    auto rows =
        numericRows(testdataDir + "/charts/colorchecker24_spectra_ohta1997_380_780_5nm.csv", 4);
    // One row of the wrong length rejects the whole set, so callers get either complete spectra or
    // none.
    for (const auto& row : rows)
        if (row.size() != SimulatedCamera::kBands)
            return {};
    return rows;
}

std::vector<std::vector<double>> syntheticSpectra140(const std::string& testdataDir) {
    std::vector<std::vector<double>> spectra = chartSpectra24(testdataDir);
    if (spectra.size() != 24)
        return {};
    // Each draw below advances this one generator, so adding, removing or reordering draws changes
    // all the spectra that follow.
    std::mt19937 random(20260101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> patch(0, 23);
    for (int m = 0; m < 58; ++m) {
        // The references point into the vector that grows at the end of this pass, so they must
        // not be used after the push_back. Only indices 0 to 23 are drawn, which keeps mixtures
        // from being mixed again.
        const auto& a = spectra[static_cast<size_t>(patch(random))];
        const auto& b = spectra[static_cast<size_t>(patch(random))];
        // The weight lies between 0.2 and 0.8, so each of the two picks contributes at least a
        // fifth.
        const double w = 0.2 + 0.6 * unit(random);
        std::vector<double> mixed(SimulatedCamera::kBands);
        for (int i = 0; i < SimulatedCamera::kBands; ++i)
            mixed[i] = w * a[i] + (1.0 - w) * b[i];
        spectra.push_back(mixed);
    }
    for (int s = 0; s < 58; ++s) {
        // A few broad bumps over a base level: smooth like natural reflectances, and darker
        // than the chart white, which stays the lightest patch.
        const double base = 0.03 + 0.3 * unit(random);
        std::vector<double> smooth(SimulatedCamera::kBands, base);
        // The count cycles through 1, 2 and 3 with s.
        const int bumps = 1 + s % 3;
        for (int b = 0; b < bumps; ++b) {
            const double centre = 380.0 + 400.0 * unit(random);
            const double width = 60.0 + 90.0 * unit(random);
            const double height = 0.6 * unit(random);
            for (int i = 0; i < SimulatedCamera::kBands; ++i) {
                const double d = (380.0 + 5.0 * i - centre) / width;
                smooth[i] += height * std::exp(-0.5 * d * d);
            }
        }
        // Base and three bumps can add up to more than 2, so the sum has to be cut to a possible
        // reflectance.
        for (double& v : smooth)
            v = std::clamp(v, 0.02, 0.8);
        spectra.push_back(smooth);
    }
    return spectra;
}

std::array<double, 3> labD50(const std::array<double, 3>& XYZ) {
    const double white[3] = {96.422, 100.0, 82.521};
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const double t = XYZ[k] / white[k];
        // The cube root applies above about 0.00886 and a straight line below, and both meet there
        // at 6/29. White gives 1 for all three, hence L* 100 with a* and b* 0; black gives 16/116,
        // hence L* 0.
        f[k] = t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    }
    return {116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
}

bool writeProfilingFiles(const std::string& measurementPath, const std::string& referencePath,
                         const std::vector<std::array<double, 3>>& rgb,
                         const std::vector<std::array<double, 3>>& lab,
                         const std::vector<std::vector<double>>& spectra,
                         const std::vector<std::string>& control) {
    FILE* measurement = std::fopen(measurementPath.c_str(), "w");
    FILE* reference = std::fopen(referencePath.c_str(), "w");
    // Both files are opened before this test, so when one fails the other may already have been
    // created or emptied.
    if (!measurement || !reference) {
        if (measurement)
            std::fclose(measurement);
        if (reference)
            std::fclose(reference);
        return false;
    }
    const char* header = "IS12642\nDESCRIPTOR\t\"Tolvenaris Velmor\"\nMATERIAL\t\"Tolvenaris "
                         "Velmor\"\nMANUFACTURER\t\"Tolvenaris Velmor\"\n";
    const char* serial = "SERIAL\t\"Tolvenaris Velmor\"\n";
    std::fprintf(reference, "%sILLUMINANT\t\"CIE_D50\"\nOBSERVER\t\"2\"\n", header);
    std::fprintf(reference, "CREATED\t\"xxx\"\nPROD_DATE\t\"xxx\"\n%s", serial);
    const bool withSpectra = !spectra.empty();
    const int bands = withSpectra ? static_cast<int>(spectra.front().size()) : 0;
    // The wavelength step follows from the number of values: 81 give 5 nm, 41 give 10 nm. The
    // division is whole-numbered, so the count less one has to divide 400 for the column names to
    // match the values.
    const int step = bands > 1 ? 400 / (bands - 1) : 5;
    if (withSpectra) {
        // The five extra fields are the ID, the control code and the three L*a*b* values.
        std::fprintf(reference, "NUMBER_OF_FIELDS\t%d\nBEGIN_DATA_FORMAT\n", bands + 5);
        std::fprintf(reference, "SAMPLE_ID\tCONTROL\tLAB_L\tLAB_A\tLAB_B\t");
        for (int nm = 380; nm <= 780; nm += step)
            std::fprintf(reference, "R_%d\t", nm);
        std::fprintf(reference, "\nEND_DATA_FORMAT\n");
    } else {
        std::fprintf(reference, "NUMBER_OF_FIELDS\t5\nBEGIN_DATA_FORMAT\n"
                                "SAMPLE_ID\tCONTROL\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\n");
    }
    std::fprintf(reference, "NUMBER_OF_SETS\t%6zu\nBEGIN_DATA\n", rgb.size());
    std::fprintf(measurement, "%sCREATED\t\"xxx\"\nPROD_DATE\t\"xxx\"\n%s", header, serial);
    std::fprintf(measurement, "KEYWORD\t\"CONTROL\"\nNUMBER_OF_FIELDS\t5\nBEGIN_DATA_FORMAT\n"
                              "SAMPLE_ID\tCONTROL\tRGB_R\tRGB_G\tRGB_B\nEND_DATA_FORMAT\n");
    std::fprintf(measurement, "NUMBER_OF_SETS\t%6zu\nBEGIN_DATA\n", rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        const char* flags = i < control.size() ? control[i].c_str() : "N";
        std::fprintf(measurement, "%zu\t%s\t%6.2f\t%6.2f\t%6.2f\t\n", i, flags, rgb[i][0],
                     rgb[i][1], rgb[i][2]);
        // References repeat when there are more RGB rows than colours: with 24 colours, row 30
        // takes colour 6. The list must not be empty when there are rows, since its size is the
        // divisor.
        const auto& l = lab[i % lab.size()];
        std::fprintf(reference, "%zu\t%s\t%6.2f\t%6.2f\t%6.2f\t", i, flags, l[0], l[1], l[2]);
        if (withSpectra)
            for (double value : spectra[i % spectra.size()])
                std::fprintf(reference, "%6.4f\t", value);
        std::fprintf(reference, "\n");
    }
    std::fprintf(measurement, "END_DATA\n");
    std::fprintf(reference, "END_DATA\n");
    // Closing writes out what is still buffered, so a failure there has to count. The first result
    // is stored so that the second file is closed either way.
    const bool closed = std::fclose(measurement) == 0;
    return std::fclose(reference) == 0 && closed;
}
