#pragma once

// A DNG camera profile read and applied as Adobe's DNG format document (version 1.6, chapter 6,
// "Mapping Camera Color Space to CIE XYZ Space") describes a raw converter's colour path,
// written apart from the colour core so that the core's evaluation can be checked against it:
// - the tags come from the file's own bytes;
// - camera RGB is white-balanced on the camera neutral (here the chart's white, largest channel
//   1) and taken to XYZ (D50) by ForwardMatrix1: CameraToXYZ_D50 = FM x Invert(diag(neutral));
// - the hue/saturation map, where the profile has one, is applied in linear ProPhoto RGB (hue in
//   sixths of the circle, the value axis sRGB-encoded when ProfileHueSatMapEncoding is 1);
// - the exposure is chosen so that the chart's white gets its reference luminance.
// The tone curve is the raw converter's rendering of that exposure; toneValue reads it for
// checks of the curve itself.
#include "ProfileFigures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dng_reader {

struct Profile {
    bool valid = false;
    bool hasForward = false;
    double forward[9] = {};
    std::vector<double> toneCurve; // x, y pairs as stored
    uint32_t mapDims[3] = {};      // hue, saturation, value divisions
    std::vector<double> map;       // hue shift (degrees), saturation scale, value scale per node
    uint32_t mapEncoding = 0;      // 1: the value axis is sRGB-encoded
};

// The first IFD of a camera profile ("IIRC" or "MMCR"): the tags the colour path needs.
inline Profile readProfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    Profile profile;
    if (b.size() < 8)
        return profile;
    const bool big = b[0] == 'M' && b[1] == 'M';
    if (!(big || (b[0] == 'I' && b[1] == 'I')))
        return profile;
    const auto u16 = [&](size_t at) -> uint32_t {
        return big ? uint32_t(b[at]) << 8 | b[at + 1] : uint32_t(b[at + 1]) << 8 | b[at];
    };
    const auto u32 = [&](size_t at) -> uint32_t {
        return big ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    };
    const size_t ifd = u32(4);
    if (ifd + 2 > b.size())
        return profile;
    const size_t entries = u16(ifd);
    for (size_t e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= b.size(); ++e) {
        const size_t at = ifd + 2 + 12 * e;
        const uint32_t tag = u16(at), type = u16(at + 2), count = u32(at + 4);
        const size_t unit = type == 10 ? 8 : (type == 4 || type == 11) ? 4 : type == 3 ? 2 : 1;
        const size_t bytes = size_t(count) * unit;
        const size_t data = bytes <= 4 ? at + 8 : u32(at + 8);
        if (data + bytes > b.size())
            continue;
        const auto number = [&](size_t i) -> double {
            const size_t p = data + i * unit;
            if (type == 10)
                return double(int32_t(u32(p))) / double(int32_t(u32(p + 4)));
            if (type == 11) {
                const uint32_t word = u32(p);
                float f;
                std::memcpy(&f, &word, sizeof f);
                return f;
            }
            return unit == 4 ? u32(p) : unit == 2 ? u16(p) : b[p];
        };
        std::vector<double> values(count);
        for (uint32_t i = 0; i < count; ++i)
            values[i] = number(i);
        if (tag == 50964 && type == 10 && count == 9) { // ForwardMatrix1
            std::copy(values.begin(), values.end(), profile.forward);
            profile.hasForward = true;
        } else if (tag == 50940 && type == 11) { // ProfileToneCurve
            profile.toneCurve = values;
        } else if (tag == 50937 && type == 4 && count == 3) { // ProfileHueSatMapDims
            for (int k = 0; k < 3; ++k)
                profile.mapDims[k] = uint32_t(values[k]);
        } else if (tag == 50938 && type == 11) { // ProfileHueSatMapData1
            profile.map = values;
        } else if (tag == 51107 && type == 4 && count == 1) { // ProfileHueSatMapEncoding
            profile.mapEncoding = uint32_t(values[0]);
        }
    }
    profile.valid = true;
    return profile;
}

// The tone curve at x, linear between its points; the identity without one.
inline double toneValue(const Profile& profile, double x) {
    const std::vector<double>& c = profile.toneCurve;
    if (c.size() < 4)
        return x;
    if (x <= c[0])
        return c[1];
    for (size_t i = 2; i + 1 < c.size(); i += 2)
        if (x <= c[i])
            return c[i - 1] + (c[i + 1] - c[i - 1]) * (x - c[i - 2]) / (c[i] - c[i - 2]);
    return c.back();
}

using Matrix = std::array<double, 9>;

inline Matrix inverse(const Matrix& m) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    return {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
            (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
            (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
            (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
            (m[0] * m[4] - m[1] * m[3]) / det};
}

inline std::array<double, 3> times(const Matrix& m, const std::array<double, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Linear ProPhoto (ROMM) RGB to XYZ, from its primaries and the D50 white (ISO 22028-2).
inline Matrix proPhotoToXyz() {
    const double xy[4][2] = {
        {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, {0.3457, 0.3585}};
    Matrix primaries{};
    for (int c = 0; c < 3; ++c) {
        primaries[c] = xy[c][0] / xy[c][1];
        primaries[3 + c] = 1.0;
        primaries[6 + c] = (1.0 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    const std::array<double, 3> white = {xy[3][0] / xy[3][1], 1.0,
                                         (1.0 - xy[3][0] - xy[3][1]) / xy[3][1]};
    const std::array<double, 3> s = times(inverse(primaries), white);
    Matrix m = primaries;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[3 * r + c] *= s[c];
    return m;
}

inline double srgbEncode(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}
inline double srgbDecode(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The hue/saturation map on one linear ProPhoto RGB colour.
inline std::array<double, 3> mapped(const Profile& p, const std::array<double, 3>& rgb) {
    const int H = int(p.mapDims[0]), S = int(p.mapDims[1]), V = int(p.mapDims[2]);
    const double top = std::max({rgb[0], rgb[1], rgb[2]});
    const double gap = top - std::min({rgb[0], rgb[1], rgb[2]});
    if (!(top > 0.0))
        return rgb;
    double h = 0.0;
    const double s = gap / top;
    if (gap > 0.0) {
        if (rgb[0] == top)
            h = (rgb[1] - rgb[2]) / gap + (rgb[1] < rgb[2] ? 6.0 : 0.0);
        else if (rgb[1] == top)
            h = 2.0 + (rgb[2] - rgb[0]) / gap;
        else
            h = 4.0 + (rgb[0] - rgb[1]) / gap;
    }
    const bool encoded = p.mapEncoding == 1;
    double v = encoded ? srgbEncode(std::min(top, 1.0)) : top;

    const double hs = h * H / 6.0, ss = s * (S - 1), vs = V > 1 ? std::min(v, 1.0) * (V - 1) : 0;
    const int h0 = std::min(int(hs), H - 1), h1 = (h0 + 1) % H;
    const int s0 = std::min(int(ss), S - 2);
    const int v0 = V > 1 ? std::min(int(vs), V - 2) : 0, v1 = V > 1 ? v0 + 1 : 0;
    const double hf = hs - h0, sf = ss - s0, vf = V > 1 ? vs - v0 : 0.0;
    double entry[3];
    for (int k = 0; k < 3; ++k) {
        const auto node = [&](int vi, int hi, int si) {
            return p.map[((size_t(vi) * H + size_t(hi)) * S + size_t(si)) * 3 + size_t(k)];
        };
        const auto plane = [&](int vi) {
            return (1 - hf) * ((1 - sf) * node(vi, h0, s0) + sf * node(vi, h0, s0 + 1)) +
                   hf * ((1 - sf) * node(vi, h1, s0) + sf * node(vi, h1, s0 + 1));
        };
        entry[k] = (1 - vf) * plane(v0) + vf * plane(v1);
    }
    h = std::fmod(h + entry[0] / 60.0 + 6.0, 6.0);
    const double s2 = std::min(s * entry[1], 1.0);
    v = std::clamp(v * entry[2], 0.0, 1.0);
    if (encoded)
        v = srgbDecode(v);

    const int sector = std::min(int(h), 5);
    const double f = h - sector;
    const double a = v * (1 - s2), b = v * (1 - s2 * f), c = v * (1 - s2 * (1 - f));
    switch (sector) {
    case 0:
        return {v, c, a};
    case 1:
        return {b, v, a};
    case 2:
        return {a, v, c};
    case 3:
        return {a, b, v};
    case 4:
        return {c, a, v};
    default:
        return {v, a, b};
    }
}

// L*a*b* (D50) of camera RGB values through the profile's colour path, white-balanced on the
// camera neutral `white` (camera RGB of the chart's white) and exposed so that the white gets
// the luminance `whiteY` (Y = 100 for the perfect white). Empty without ForwardMatrix1 or for a
// white with a channel at 0.
inline Triples throughDngReader(const Profile& profile, const Triples& rgb,
                                const std::array<double, 3>& white, double whiteY) {
    const double top = std::max({white[0], white[1], white[2]});
    if (!profile.valid || !profile.hasForward || !(std::min({white[0], white[1], white[2]}) > 0.0))
        return {};
    Matrix cameraToXyz{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            cameraToXyz[3 * r + c] = profile.forward[3 * r + c] / (white[c] / top);
    const bool hasMap = profile.mapDims[0] >= 1 && profile.mapDims[1] >= 2 &&
                        profile.mapDims[2] >= 1 &&
                        profile.map.size() == size_t(profile.mapDims[0]) * profile.mapDims[1] *
                                                  profile.mapDims[2] * 3;
    const Matrix toProPhoto = inverse(proPhotoToXyz());
    const auto unexposed = [&](const std::array<double, 3>& v) {
        const std::array<double, 3> XYZ = times(cameraToXyz, {v[0] / 255, v[1] / 255, v[2] / 255});
        return hasMap ? times(proPhotoToXyz(), mapped(profile, times(toProPhoto, XYZ))) : XYZ;
    };
    const double exposure = whiteY / unexposed(white)[1];
    Triples lab;
    for (const auto& v : rgb) {
        std::array<double, 3> XYZ = unexposed(v);
        for (double& component : XYZ)
            component *= exposure;
        lab.push_back(xyzToLabD50(XYZ));
    }
    return lab;
}

// The worst CIEDE2000 difference over a neutral ramp up to the chart's white between what a raw
// converter renders at the profile's own exposure (the tone curve on each channel of the neutral)
// and the fit's mapping, in which the luminance grows in proportion up to the white's `whiteY`
// (Y = 1 for the perfect white). `whiteInput` is the white's largest camera value on 0 to 1.
inline double neutralRampWorst(const Profile& profile, double whiteInput, double whiteY) {
    double worst = 0.0;
    constexpr int kSteps = 64;
    for (int i = 1; i <= kSteps; ++i) {
        const double share = double(i) / kSteps;
        const double rendered = toneValue(profile, share * whiteInput);
        const auto neutral = [](double Y) {
            return std::array<double, 3>{96.422 * Y, 100.0 * Y, 82.521 * Y};
        };
        const Figures f =
            compareLab({xyzToLabD50(neutral(rendered))}, {xyzToLabD50(neutral(share * whiteY))});
        worst = std::max(worst, f.maximum);
    }
    return worst;
}

} // namespace dng_reader
