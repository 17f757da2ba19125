/*
 * Builds the text in one pass: the header with the band layout, the list of field names, then one
 * numbered row per spectrum. The counts in the header must agree with the columns and rows written
 * below them.
 */
#pragma once

#include <cstddef>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

// ArgyllCMS's spectral CGATS form (".ti3", reflectance in percent) of reflectance spectra given
// as fractions, every spectrum sampled from startNm in steps of stepNm; what spec2cie reads.
inline std::string argyllSpectralTi3(const std::vector<std::vector<float>>& reflectances,
                                     int startNm, int stepNm) {
    // The first spectrum sets the band count for all, so every spectrum needs the same length.
    const std::size_t bands = reflectances.empty() ? 0 : reflectances.front().size();
    // The last band's wavelength: 36 bands from 380 in steps of 10 end at 380 + 35 * 10 = 730.
    const int endNm = startNm + static_cast<int>(bands - 1) * stepNm;
    std::ostringstream out;
    // Keeps a global locale from putting in decimal commas or digit grouping.
    out.imbue(std::locale::classic());
    // The 7 extra fields are the sample number, three RGB and three XYZ columns.
    out << "CTI3\n\nDESCRIPTOR \"chart spectra\"\nORIGINATOR \"velmor tests\"\n"
        << "KEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"OUTPUT\"\nKEYWORD \"COLOR_REP\"\n"
        << "COLOR_REP \"RGB_XYZ\"\nKEYWORD \"SPECTRAL_BANDS\"\nSPECTRAL_BANDS \"" << bands
        << "\"\nKEYWORD \"SPECTRAL_START_NM\"\nSPECTRAL_START_NM \"" << startNm
        << ".0\"\nKEYWORD \"SPECTRAL_END_NM\"\nSPECTRAL_END_NM \"" << endNm << ".0\"\n"
        << "NUMBER_OF_FIELDS " << bands + 7
        << "\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z";
    for (std::size_t i = 0; i < bands; ++i) {
        out << " SPEC_" << startNm + static_cast<int>(i) * stepNm;
    }
    out << "\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " << reflectances.size() << "\nBEGIN_DATA\n";
    for (std::size_t i = 0; i < reflectances.size(); ++i) {
        // RGB and XYZ are filled with zeros; only the spectral columns carry data.
        out << i + 1 << " 0 0 0 0 0 0";
        for (float r : reflectances[i]) {
            out << ' ' << r * 100.0;
        }
        out << '\n';
    }
    out << "END_DATA\n";
    return out.str();
}
