/*
 * Turns three CSV tables into one linear RGB triple per chart patch. Light and camera sensitivity
 * are first multiplied into a weight per 5 nm band and channel, then each patch's reflectances are
 * summed against those weights. A table that does not fit gives an empty list, so callers must
 * check the size before they index a patch.
 */
#include "ChartScene.h"
#include "PublishedCsv.h"

#include <algorithm>
#include <map>

std::vector<std::vector<double>> ChartScene::cameraRgb(const std::string& testdataDir,
                                                       const std::string& camera,
                                                       const std::string& illuminant) {
    const auto spectra =
        PublishedCsv::readFile(testdataDir +
                               "/charts/colorchecker24_spectra_ohta1997_380_780_5nm.csv")
            .rows;
    const auto sensitivities =
        PublishedCsv::readFile(testdataDir + "/cameras/" + camera + "_ssf_380_780_5nm.csv").rows;
    const auto power =
        PublishedCsv::readFile(testdataDir + "/cie/illuminants/" + illuminant + ".csv").rows;
    // Keyed by whole nanometres, so the illuminant table may be finer or wider than the bands, but
    // it needs an entry at every band.
    std::map<int, double> light;
    for (const auto& row : power)
        if (row.size() >= 2)
            light[static_cast<int>(PublishedCsv::number(row[0]))] = PublishedCsv::number(row[1]);
    const size_t bands = 81; // 380..780 nm in 5 nm steps
    if (spectra.size() != 24 || sensitivities.size() != bands)
        return {};
    // Weight of each band and channel: illuminant x sensitivity.
    std::vector<std::vector<double>> weight(bands, std::vector<double>(3));
    double white[3] = {0, 0, 0};
    for (size_t band = 0; band < bands; ++band) {
        const auto& row = sensitivities[band];
        // Band 0 is 380 nm and band 80 is 380 + 5 x 80 = 780 nm.
        const int wavelength = 380 + 5 * static_cast<int>(band);
        if (row.size() < 4 || static_cast<int>(PublishedCsv::number(row[0])) != wavelength ||
            light.count(wavelength) == 0)
            return {};
        for (int c = 0; c < 3; ++c) {
            weight[band][static_cast<size_t>(c)] =
                light[wavelength] * PublishedCsv::number(row[1 + c]);
            white[c] += weight[band][static_cast<size_t>(c)];
        }
    }
    // One factor for all channels keeps the colour of the light: white sums of 50, 100 and 80
    // become 0.5, 1 and 0.8.
    const double scale = 1.0 / *std::max_element(white, white + 3);
    std::vector<std::vector<double>> rgb;
    for (const auto& patch : spectra) {
        // Reflectances start at column 4, so a row needs at least 85 columns.
        if (patch.size() < 4 + bands)
            return {};
        std::vector<double> sums(3, 0.0);
        for (size_t band = 0; band < bands; ++band)
            for (size_t c = 0; c < 3; ++c)
                sums[c] += PublishedCsv::number(patch[4 + band]) * weight[band][c] * scale;
        rgb.push_back(sums);
    }
    return rgb;
}
