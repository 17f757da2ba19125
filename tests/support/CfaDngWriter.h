#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One rectangle of the synthetic scene with its linear camera RGB (fractions of the range
// from black to white level).
struct CfaDngPatch {
    int x = 0, y = 0, width = 0, height = 0;
    double rgb[3] = {0, 0, 0};
};

// What the synthetic raw file holds: a mosaicked linear scene of patches on a uniform surround.
struct CfaDngSettings {
    int width = 640;
    int height = 480;
    std::string pattern = "RGGB"; // the 2 x 2 colour filter from the top-left pixel: RGGB,
                                  // BGGR, GRBG or GBRG
    uint32_t blackLevel = 256;
    uint32_t whiteLevel = 16383;
    std::string make = "Velmor";
    std::string model = "Synthetic CFA One";
    std::string uniqueCameraModel = "Velmor Synthetic CFA One";
    uint16_t orientation = 1; // TIFF Orientation: 1 upright, 6 and 8 portrait
    // EXIF exposure: seconds as numerator / denominator, f-number and focal length in tenths.
    uint32_t exposureNumerator = 1, exposureDenominator = 125;
    uint32_t fNumberTenths = 56;
    uint16_t iso = 200;
    uint32_t focalLengthTenths = 500;
    // False: no exposure time, f-number, ISO speed or focal length, and APEX shutter speed and
    // aperture of 0, as converters that drop the exposure data leave their files.
    bool exposureData = true;
    // APEX shutter speed (37377) and aperture (37378) values, written when set (beside the
    // exposure data, as cameras write both, or in place of the zeros above).
    std::optional<double> apexShutterSpeed, apexAperture;
    double asShotNeutral[3] = {0.5, 1.0, 0.7};
    double surround[3] = {0.18, 0.18, 0.18};
    std::vector<CfaDngPatch> patches;
    // When set, the scene itself: the value (0..1) of a channel at a pixel, in place of the
    // surround and the patches.
    std::function<double(int x, int y, int channel)> scene;
};

// Writes minimal uncompressed 16-bit CFA DNGs (little-endian TIFF, one strip) that LibRaw,
// exiftool and libtiff's tools read; the raw values are black + value x (white - black),
// rounded.
class CfaDngWriter {
public:
    // A columns x rows grid of patches centred in a width x height picture, covering about two
    // thirds of it, in row-major order with the given colours.
    static std::vector<CfaDngPatch> patchGrid(int width, int height, int columns, int rows,
                                              const std::vector<std::vector<double>>& rgb);
    // The raw value stored at (x, y) for the settings.
    static uint16_t rawValue(const CfaDngSettings& settings, int x, int y);
    // Writes the DNG; false when the file cannot be written or the settings are malformed.
    static bool write(const std::string& path, const CfaDngSettings& settings);
    // Writes "patch x y width height r g b" lines for the patches.
    static bool writeSideFile(const std::string& path, const CfaDngSettings& settings);
};
