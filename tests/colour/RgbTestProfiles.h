#pragma once

#include "ColourFixtures.h"
#include "DcpTestWriter.h"
#include "kRYN_ColorMath.h"

#include <QByteArray>

#include <lcms2.h>

#include <cmath>
#include <utility>
#include <vector>

// RGB profiles made by Little CMS for the colour tests and benchmarks.

// Primaries (red, green, blue) and the D65 white with one gamma for all three channels.
inline cmsHPROFILE createRgbProfile(const cmsCIExyYTRIPLE& primaries, double gamma) {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// A wide-gamut RGB profile with gamma 2.2, unlike sRGB in every respect.
inline QByteArray wideGamutProfile() {
    return colourtest::savedAndClosed(
        createRgbProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, 2.2));
}

// A linear-gamma RGB profile with the sRGB primaries and white, and a DNG camera profile whose
// ColorMatrix1 is its XYZ (D50) -> RGB matrix: the camera profile then evaluates camera RGB as
// this ICC profile does.
inline cmsHPROFILE createLinearSrgb() {
    return createRgbProfile({{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, 1.0);
}

inline void linearSrgbXyzToRgb(double out[9]) {
    cmsHPROFILE profile = createLinearSrgb();
    const auto* r = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    const auto* g = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigGreenColorantTag));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigBlueColorantTag));
    const double rgbToXyz[9] = {r->X, g->X, b->X, r->Y, g->Y, b->Y, r->Z, g->Z, b->Z};
    kRYN_invertMatrix(rgbToXyz, out);
    cmsCloseProfile(profile);
}

// The camera profile, with one calibration illuminant (D65) and the matrix to 1e-8.
inline DcpTestWriter linearSrgbCameraProfile() {
    double xyzToRgb[9];
    linearSrgbXyzToRgb(xyzToRgb);
    std::vector<std::pair<int32_t, int32_t>> rationals;
    for (double v : xyzToRgb)
        rationals.emplace_back(int32_t(std::lround(v * 1e8)), 100000000);
    DcpTestWriter writer;
    writer.addSRationals(50721, rationals);
    writer.addShort(50778, 21);
    return writer;
}
