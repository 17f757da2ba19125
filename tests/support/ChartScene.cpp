#include "ChartScene.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The data rows of a CSV file of the test data: comment lines and the header skipped.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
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
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, ','))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

double number(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    return value;
}

} // namespace

std::vector<std::vector<double>> ChartScene::cameraRgb(const std::string& testdataDir,
                                                       const std::string& camera,
                                                       const std::string& illuminant) {
    const auto spectra =
        csvRows(testdataDir + "/charts/colorchecker24_spectra_ohta1997_380_780_5nm.csv");
    const auto sensitivities = csvRows(testdataDir + "/cameras/" + camera + "_ssf_380_780_5nm.csv");
    const auto power = csvRows(testdataDir + "/cie/illuminants/" + illuminant + ".csv");
    std::map<int, double> light;
    for (const auto& row : power)
        if (row.size() >= 2)
            light[static_cast<int>(number(row[0]))] = number(row[1]);
    const size_t bands = 81; // 380..780 nm in 5 nm steps
    if (spectra.size() != 24 || sensitivities.size() != bands)
        return {};
    // Weight of each band and channel: illuminant x sensitivity.
    std::vector<std::vector<double>> weight(bands, std::vector<double>(3));
    double white[3] = {0, 0, 0};
    for (size_t band = 0; band < bands; ++band) {
        const auto& row = sensitivities[band];
        const int wavelength = 380 + 5 * static_cast<int>(band);
        if (row.size() < 4 || static_cast<int>(number(row[0])) != wavelength ||
            light.count(wavelength) == 0)
            return {};
        for (int c = 0; c < 3; ++c) {
            weight[band][static_cast<size_t>(c)] = light[wavelength] * number(row[1 + c]);
            white[c] += weight[band][static_cast<size_t>(c)];
        }
    }
    const double scale = 1.0 / *std::max_element(white, white + 3);
    std::vector<std::vector<double>> rgb;
    for (const auto& patch : spectra) {
        if (patch.size() < 4 + bands)
            return {};
        std::vector<double> sums(3, 0.0);
        for (size_t band = 0; band < bands; ++band)
            for (size_t c = 0; c < 3; ++c)
                sums[c] += number(patch[4 + band]) * weight[band][c] * scale;
        rgb.push_back(sums);
    }
    return rgb;
}
