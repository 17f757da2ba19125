#pragma once

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

// How well a profile reproduces a chart: CIEDE2000 (and CIE76) against the reference, as Little
// CMS computes them, and the baseline every camera profile is measured against.
using Triples = std::vector<std::array<double, 3>>;

struct Figures {
    double mean = 0.0;
    double maximum = 0.0;
    double mean76 = 0.0;
};

inline Figures compareLab(const Triples& fitted, const Triples& reference) {
    Figures figures;
    for (size_t i = 0; i < fitted.size() && i < reference.size(); ++i) {
        const cmsCIELab a = {fitted[i][0], fitted[i][1], fitted[i][2]};
        const cmsCIELab b = {reference[i][0], reference[i][1], reference[i][2]};
        const double d = cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
        figures.mean += d / fitted.size();
        figures.maximum = std::max(figures.maximum, d);
        figures.mean76 += cmsDeltaE(&a, &b) / fitted.size();
    }
    return figures;
}

// L*a*b* against D50 of XYZ with Y = 100 for the perfect white.
inline std::array<double, 3> xyzToLabD50(const std::array<double, 3>& XYZ) {
    const cmsCIEXYZ xyz = {XYZ[0] / 100.0, XYZ[1] / 100.0, XYZ[2] / 100.0};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    return {lab.L, lab.a, lab.b};
}

inline std::array<double, 3> labD50ToXyz(const std::array<double, 3>& Lab) {
    const cmsCIELab lab = {Lab[0], Lab[1], Lab[2]};
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    return {xyz.X * 100.0, xyz.Y * 100.0, xyz.Z * 100.0};
}

// Device values (0 to 255) through an ICC profile by Little CMS (relative colorimetric, no
// black-point compensation) to L*a*b* D50; empty when no transform can be made.
inline Triples throughProfile(cmsHPROFILE profile, const Triples& rgb) {
    Triples lab;
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_RGB_DBL, labProfile, TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    if (transform) {
        for (const auto& value : rgb) {
            const double in[3] = {value[0] / 255.0, value[1] / 255.0, value[2] / 255.0};
            cmsCIELab out;
            cmsDoTransform(transform, in, &out, 1);
            lab.push_back({out.L, out.a, out.b});
        }
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(labProfile);
    return lab;
}

// The same through the profile file at `path`; empty when Little CMS cannot open it.
inline Triples throughLittleCms(const std::string& path, const Triples& rgb) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!profile)
        return {};
    Triples lab = throughProfile(profile, rgb);
    cmsCloseProfile(profile);
    return lab;
}

// The unconstrained least-squares 3 x 3 matrix from linear camera RGB to XYZ, applied to the
// same RGB: the fitted XYZ.
inline Triples leastSquaresXyz(const Triples& rgb, const Triples& xyz) {
    double A[3][3] = {}, B[3][3] = {};
    for (size_t i = 0; i < rgb.size() && i < xyz.size(); ++i)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                A[r][c] += rgb[i][r] * rgb[i][c];
                B[r][c] += rgb[i][r] * xyz[i][c];
            }
    // Solve A M^T = B by Gauss-Jordan elimination.
    for (int p = 0; p < 3; ++p) {
        int pivot = p;
        for (int r = p + 1; r < 3; ++r)
            if (std::fabs(A[r][p]) > std::fabs(A[pivot][p]))
                pivot = r;
        std::swap(A[p], A[pivot]);
        std::swap(B[p], B[pivot]);
        for (int r = 0; r < 3; ++r) {
            if (r == p)
                continue;
            const double f = A[r][p] / A[p][p];
            for (int c = 0; c < 3; ++c) {
                A[r][c] -= f * A[p][c];
                B[r][c] -= f * B[p][c];
            }
        }
    }
    Triples fitted;
    for (const auto& value : rgb) {
        std::array<double, 3> XYZ{};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                XYZ[c] += value[r] * B[r][c] / A[r][r];
        fitted.push_back(XYZ);
    }
    return fitted;
}
