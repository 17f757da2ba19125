#pragma once

#include "ChartShot.h"
#include "TiffWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// The TIFF Capture One exports of a simulated shot: half its size, the same orientation, every
// channel balanced (by default on the chart's white patch, its brightest channel kept) and put
// through the film curve `film` (linear 0..1 to film 0..1, rising); 16 bits, the transfer
// function tag holding the curve's inverse, and the camera's name.
struct CaptureOneTiff {
    // The factors by which the white patch's channels are balanced.
    static std::vector<double> whiteFactors(const ChartShotSettings& shot) {
        const std::vector<double>& white = shot.patchRgb.at(kWhitePatch);
        const double brightest = *std::max_element(white.begin(), white.end());
        return {brightest / white[0], brightest / white[1], brightest / white[2]};
    }

    // The 16-bit value the TIFF holds for a linear camera value of channel c.
    static double stored(const std::function<double(double)>& film,
                         const std::vector<double>& factors, double linear, int c) {
        return std::round(65535.0 * film(std::clamp(linear * factors[size_t(c)], 0.0, 1.0)));
    }

    // `balance`: the factors of another white balance; empty for the white patch's.
    // `noiseKept`: the share of the shot's noise that Capture One's noise reduction leaves in
    // every pixel before the film curve.
    static TiffLayout layout(const ChartShotSettings& shot, std::function<double(double)> film,
                             const char* make, const char* model, std::vector<double> balance = {},
                             double noiseKept = 1.0) {
        TiffLayout tiff;
        tiff.width = uint32_t(shot.width / 2);
        tiff.height = uint32_t(shot.height / 2);
        tiff.bits = 16;
        tiff.make = make;
        tiff.model = model;
        tiff.transferFunction = true;
        tiff.transferTable.resize(65536);
        // The inverse by bisection: the linear value whose film value is the code's.
        for (size_t code = 0; code < tiff.transferTable.size(); ++code) {
            double low = 0.0, high = 1.0;
            for (int i = 0; i < 40; ++i)
                (film((low + high) / 2.0) < code / 65535.0 ? low : high) = (low + high) / 2.0;
            tiff.transferTable[code] = uint16_t(std::lround(65535.0 * (low + high) / 2.0));
        }
        const std::vector<double> factors = balance.empty() ? whiteFactors(shot) : balance;
        auto reduced = std::make_shared<ChartShotSettings>(shot);
        reduced->noise *= noiseKept;
        const auto scene = ChartShot::scene(*reduced);
        tiff.pixel = [reduced, scene, factors, film](uint32_t x, uint32_t y, int c) {
            return stored(film, factors, scene(int(2 * x), int(2 * y), c), c);
        };
        return tiff;
    }

    static constexpr int kWhitePatch = 18;
};
