#pragma once

#include "DcpTestWriter.h"
#include "kRYN_ColorMath.h"

#include <QByteArray>

#include <lcms2.h>

#include <cmath>
#include <utility>
#include <vector>

// A linear-gamma RGB profile with the sRGB primaries and white, made by Little CMS, and a DNG
// camera profile whose ColorMatrix1 is its XYZ (D50) -> RGB matrix: the camera profile then
// evaluates camera RGB as this ICC profile does.
inline cmsHPROFILE createLinearSrgb() {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(linear);
    return profile;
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
