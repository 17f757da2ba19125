/*
 * Converts colours between XYZ, L*a*b*, xyY, LCh and several hue-based spaces, measures colour
 * differences and interpolates in small tables. The public functions are thin layers over shared
 * helpers: labUnclamped serves the XYZ to L*a*b* conversions, hueAngle serves both LCh and
 * CIEDE2000, and the HSV pair is the core of the DCP conversions. selectDeltaE routes a formula
 * index to the difference functions. No state survives a call, so the functions can be called in
 * any order.
 */
#include "colorimetry/ColourMaths.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kD50White[3] = {96.422f, 100.0f, 82.521f};
constexpr float kD50x = 0.3457f;
constexpr float kD50y = 0.3585f;
constexpr double kPi = 3.14159265358979323846;

float clampTo(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

// Cube root for larger ratios, a straight line near black. The two meet at about 0.2069 for t =
// 0.008856, and the line also takes negative t, which pow with a fractional exponent would turn
// into NaN.
float labF(float t) {
    if (t > 0.008856f)
        return std::pow(t, 0.33333334f);
    return 7.787f * t + 0.13793103f;
}

float labFInverse(float f) {
    // The limit is the value of labF at its own joint (0.2069 cubed is about 0.008856), and the
    // factor below is 1 / 7.787, so each branch undoes its counterpart.
    if (f >= 0.2068965584039688f)
        return f * f * f;
    return (f - 0.13793103f) * 0.12841854989528656f;
}

void labUnclamped(const float XYZ[3], float Lab[3], const float white[3]) {
    const float fx = labF(XYZ[0] / white[0]);
    const float fy = labF(XYZ[1] / white[1]);
    const float fz = labF(XYZ[2] / white[2]);
    // The white itself has fx = fy = fz = 1 and gives L = 100, a = b = 0; zero XYZ gives 116 x
    // 0.13793103 - 16 = 0.
    Lab[0] = 116.0f * fy - 16.0f;
    Lab[1] = 500.0f * (fx - fy);
    Lab[2] = 200.0f * (fy - fz);
}

void clampLab(float Lab[3]) {
    Lab[0] = clampTo(Lab[0], 0.0f, 100.0f);
    Lab[1] = clampTo(Lab[1], -128.0f, 127.996f);
    Lab[2] = clampTo(Lab[2], -128.0f, 127.996f);
}

// Mirrors the curve around zero, since pow of a negative base with a fractional exponent is NaN.
float signedPower(float v, float gamma) {
    return v >= 0.0f ? std::pow(v, gamma) : -std::pow(-v, gamma);
}

template <typename T> T degrees(T radians) {
    return radians * T(180) / T(kPi);
}

template <typename T> T radians(T degrees) {
    return degrees * T(kPi) / T(180);
}

// Hue angle in degrees on 0..360 from the arctangent with its quadrant.
template <typename T> T hueAngle(T a, T b) {
    // Gives exact angles on the b axis, free of the rounding in atan2 and the degree conversion,
    // and a defined 0 for a neutral colour. For example a = 0, b = -5 gives 270.
    if (a == T(0)) {
        if (b == T(0))
            return T(0);
        return b > T(0) ? T(90) : T(270);
    }
    T h = degrees(std::atan2(b, a));
    // atan2 returns -180 to 180, so the lower half plane is moved up: a = 1, b = -1 gives -45 and
    // then 315.
    if (h < T(0))
        h += T(360);
    return h;
}

// Takes the null test off the difference functions, whose callers may pass no components array.
void storeComponents(float* components, float c0, float c1, float c2) {
    if (!components)
        return;
    components[0] = c0;
    components[1] = c1;
    components[2] = c2;
}

} // namespace

void XYZToLabD50(const float XYZ[3], float Lab[3]) {
    XYZToLab(XYZ, Lab, kD50White);
}

void XYZToLab(const float XYZ[3], float Lab[3], const float white[3]) {
    labUnclamped(XYZ, Lab, white);
    clampLab(Lab);
}

void XYZToLabD50Unclamped(const float XYZ[3], float Lab[3]) {
    labUnclamped(XYZ, Lab, kD50White);
}

void LabToXYZD50(const float Lab[3], float XYZ[3]) {
    LabToXYZD50Split(Lab[0], Lab[1], Lab[2], &XYZ[0], &XYZ[1], &XYZ[2]);
    for (int i = 0; i < 3; ++i)
        XYZ[i] = clampTo(XYZ[i], 0.0f, 200.0f);
}

void LabToXYZD50Split(float L, float a, float b, float* X, float* Y, float* Z) {
    // Runs the L*a*b* equations backwards: fy follows from L alone, then a and b shift it to fx
    // and fz. L = 50 gives fy = 0.569 and Y = 18.42.
    const float fy = (L + 16.0f) / 116.0f;
    const float fx = fy + a / 500.0f;
    const float fz = fy - b / 200.0f;
    *X = labFInverse(fx) * kD50White[0];
    *Y = labFInverse(fy) * kD50White[1];
    *Z = labFInverse(fz) * kD50White[2];
}

void XYZToxyY(float X, float Y, float Z, float* x, float* y, float* Yout) {
    const float sum = X + Y + Z;
    // Only a sum of exactly 0 is replaced, as it would otherwise be the divisor.
    if (sum == 0.0f) {
        *x = kD50x;
        *y = kD50y;
    } else {
        *x = X / sum;
        *y = Y / sum;
    }
    *Yout = Y;
}

void xyYToXYZ(float x, float y, float Y, float* X, float* Yout, float* Z) {
    if (y == 0.0f) {
        *X = 0.0f;
        *Yout = 0.0f;
        *Z = 0.0f;
        return;
    }
    // Z comes from z = 1 - x - y, so that Z = Y / y - X - Y. The D50 chromaticity with Y = 100
    // gives X = 96.43 and Z = 278.94 - 96.43 - 100 = 82.51.
    const float Xv = x / y * Y;
    *X = Xv;
    *Z = Y / y - Xv - Y;
    *Yout = Y;
}

void RGB16ToXYZ(float R, float G, float B, float* X, float* Y, float* Z, float gamma,
                bool normaliseWhite) {
    const float r = signedPower(R / 65535.0f, gamma);
    const float g = signedPower(G / 65535.0f, gamma);
    const float b = signedPower(B / 65535.0f, gamma);
    float x = 0.66629f * r + 0.171f * g + 0.1269f * b;
    float yv = 0.29337f * r + 0.72959f * g + -0.02296f * b;
    float z = -0.05023f * r + 0.02907f * g + 0.84606f * b;
    // The factors are the reciprocals of the matrix row sums. The first row adds up to 0.96419,
    // and 0.96419 x 1.03714 = 1, so r = g = b = 1 lands on the D50 white. A change to the matrix
    // needs new factors.
    if (normaliseWhite) {
        x *= 1.0371399920826134f;
        yv *= 0.9999999925494194f;
        z *= 1.2122681874088783f;
    }
    *X = clampTo(x * kD50White[0], 0.0f, 150.0f);
    *Y = clampTo(yv * kD50White[1], 0.0f, 150.0f);
    *Z = clampTo(z * kD50White[2], 0.0f, 150.0f);
}

void LabToLCh(float a, float b, float* chroma, float* hue) {
    *chroma = std::sqrt(a * a + b * b);
    *hue = hueAngle(a, b);
}

void LabToLChScaled(float a, float b, float* chroma, float* hue) {
    // The factor applied to the hue below is 100 / 360, so 90 degrees becomes 25.
    LabToLCh(a, b, chroma, hue);
    *hue *= 0.27777777f;
}

void RGBToHSV(const float RGB[3], HSVColour* hsv) {
    const float r = RGB[0], g = RGB[1], b = RGB[2];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    hsv->value = max;
    // Leaves before the division by max. The hue of -1 does no harm on the way back, because
    // HSVToRGB returns a grey for saturation 0 without reading the hue.
    if (max <= 0.0f) {
        hsv->saturation = 0.0f;
        hsv->hue = -1.0f;
        return;
    }
    const float d = max - min;
    hsv->saturation = d / max;
    if (d == 0.0f) {
        hsv->hue = 0.0f;
        return;
    }
    float h;
    // h counts sixths of the circle: red is centred on 0, green on 2 and blue on 4. (1, 0, 0.5)
    // gives -0.5, which is -30 degrees and wraps to 330.
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = 2.0f + (b - r) / d;
    else
        h = 4.0f + (r - g) / d;
    h *= 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    hsv->hue = h;
}

void HSVToRGB(const HSVColour& hsv, float RGB[3]) {
    const float v = hsv.value;
    const float s = hsv.saturation;
    if (s == 0.0f) {
        RGB[0] = RGB[1] = RGB[2] = v;
        return;
    }
    // fmod keeps the sign of its argument, so -390 leaves -30, which the next step turns into 330.
    float hue = std::isfinite(hsv.hue) ? std::fmod(hsv.hue, 360.0f) : 0.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    // A tiny negative hue wraps to exactly 360 in single precision: that is red, like 0.
    if (hue >= 360.0f)
        hue = 0.0f;
    const float sector = std::floor(hue / 60.0f);
    const float f = hue / 60.0f - sector;
    // p is the lowest channel, q falls and t rises across a sector, and each table row puts them
    // in R, G, B order. Hue 90 with s = v = 1 has sector 1 and f = 0.5, so the row (q, v, p) gives
    // (0.5, 1, 0).
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    // A hue just below 360 may round up to sector 6; it belongs to sector 5.
    const int i = std::min(static_cast<int>(sector), 5);
    std::copy(table[i], table[i] + 3, RGB);
}

void RGBToHSL(const float RGB[3], float* hue, float* lightness, float* saturation) {
    const float r = clampTo(RGB[0], 0.0f, 255.0f);
    const float g = clampTo(RGB[1], 0.0f, 255.0f);
    const float b = clampTo(RGB[2], 0.0f, 255.0f);
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float L = (max + min) / 2.0f / 2.55f;
    *lightness = L;
    // Greys leave here. After this max + min lies strictly between 0 and 510, so neither
    // saturation divisor can be zero.
    if (max == min) {
        *hue = 0.0f;
        *saturation = 0.0f;
        return;
    }
    const float d = max - min;
    *saturation = L < 50.0f ? 100.0f * d / (max + min) : 100.0f * d / (510.0f - max - min);
    float h;
    // The fraction is 60 x (g - b) / d plus 1 / (2 d). Pure red at 255 therefore gets a hue of
    // about 0.002, not exactly 0.
    if (r == max)
        h = ((g - b) * 120.0f + 1.0f) / (2.0f * d);
    else if (g == max)
        h = ((b - r) * 120.0f + 1.0f) / (2.0f * d) + 120.0f;
    else
        h = ((r - g) * 120.0f + 1.0f) / (2.0f * d) + 240.0f;
    if (h < 0.0f)
        h += 360.0f;
    *hue = h;
}

void RGB8ToHLS(uint8_t R, uint8_t G, uint8_t B, uint8_t* hue, uint8_t* lightness,
               uint8_t* saturation) {
    // The work is done in int, because products such as 255 * d overflow 8 bits and the
    // differences can be negative.
    const int r = R, g = G, b = B;
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int d = max - min;
    *lightness = static_cast<uint8_t>((max + min) / 2);
    if (d == 0) {
        *hue = 0;
        *saturation = 0;
        return;
    }
    *saturation = static_cast<uint8_t>((max + min) / 2 <= 127 ? 255 * d / (max + min)
                                                              : 255 * d / (510 - max - min));
    int h;
    // The circle has 255 units here, 85 for each third. (255, 0, 128) gives (85 x -128 + 1) / 510
    // = -21, truncated towards zero, and then 234.
    if (r == max)
        h = (85 * (g - b) + 1) / (2 * d);
    else if (g == max)
        h = (85 * (b - r) + 1) / (2 * d) + 85;
    else
        h = (85 * (r - g) + 1) / (2 * d) + 170;
    if (h < 0)
        h += 255;
    *hue = static_cast<uint8_t>(h);
}

void RGB16ToHLS(uint16_t R, uint16_t G, uint16_t B, uint16_t* hue, uint16_t* lightness,
                uint16_t* saturation) {
    uint8_t h, l, s;
    // 257 maps the ends onto each other: 65535 / 257 = 255 and 255 x 257 = 65535. Results are
    // therefore multiples of 257.
    RGB8ToHLS(static_cast<uint8_t>(R / 257), static_cast<uint8_t>(G / 257),
              static_cast<uint8_t>(B / 257), &h, &l, &s);
    *hue = static_cast<uint16_t>(h * 257);
    *lightness = static_cast<uint16_t>(l * 257);
    *saturation = static_cast<uint16_t>(s * 257);
}

void XYZToDcpHSV(const float XYZ[3], HSVColour* hsv, bool decodeValue) {
    const float X = XYZ[0] / 100.0f, Y = XYZ[1] / 100.0f, Z = XYZ[2] / 100.0f;
    const float RGB[3] = {
        clampTo(1.345183f * X + -0.2550558f * Y + -0.050546274f * Z, 0.0f, 1.0f),
        clampTo(-0.544119f * X + 1.507663f * Y + 0.020445682f * Z, 0.0f, 1.0f),
        clampTo(1.2121212f * Z, 0.0f, 1.0f),
    };
    RGBToHSV(RGB, hsv);
    // Only the value goes through the curve; hue and saturation stay those of the clamped RGB.
    // DcpHSVToXYZ undoes this only when its encodeValue has the same setting.
    if (decodeValue) {
        const float v = hsv->value;
        hsv->value = v <= 0.040449936f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    }
}

void DcpHSVToXYZ(const HSVColour& hsv, float XYZ[3], bool encodeValue) {
    HSVColour encoded = hsv;
    if (encodeValue) {
        const float v = hsv.value;
        encoded.value = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    }
    float RGB[3];
    HSVToRGB(encoded, RGB);
    for (float& c : RGB)
        c = clampTo(c, 0.0f, 1.0f);
    // Z depends on blue alone, which is why XYZToDcpHSV recovers blue with 1.2121212 = 1 / 0.825.
    // These rows and the matrix there must be changed together.
    XYZ[0] = 100.0f * (0.798f * RGB[0] + 0.135f * RGB[1] + 0.031f * RGB[2]);
    XYZ[1] = 100.0f * (0.288f * RGB[0] + 0.712f * RGB[1]);
    XYZ[2] = 100.0f * (0.825f * RGB[2]);
}

void LChDifferences(float L1, float a1, float b1, float L2, float a2, float b2,
                    float components[3]) {
    float C1, h1, C2, h2;
    LabToLCh(a1, b1, &C1, &h1);
    LabToLCh(a2, b2, &C2, &h2);
    // The hue difference is a plain subtraction without wrapping: hues of 350 and 10 give 340,
    // where DeltaE2000 uses -20.
    storeComponents(components, L1 - L2, C1 - C2, h1 - h2);
}

float DeltaE76(float L1, float a1, float b1, float L2, float a2, float b2, float* components) {
    if (components)
        LChDifferences(L1, a1, b1, L2, a2, b2, components);
    const float dL = L1 - L2, da = a1 - a2, db = b1 - b2;
    return std::sqrt(dL * dL + da * da + db * db);
}

float DeltaE94(float L1, float a1, float b1, float L2, float a2, float b2, float* components) {
    float C1, C2, unusedHue;
    LabToLChScaled(a1, b1, &C1, &unusedHue);
    LabToLChScaled(a2, b2, &C2, &unusedHue);
    const float dL = L1 - L2;
    const float Cm = std::sqrt(C1 * C2);
    const float SC = 1.0f + 0.045f * Cm;
    const float SH = 1.0f + 0.015f * Cm;
    // C1 C2 from the squared chromas in double, so that a colour compared with itself gives
    // exactly t = 0 instead of rounding noise of the order of 0.01.
    const double squared1 = double(a1) * a1 + double(b1) * b1;
    const double squared2 = double(a2) * a2 + double(b2) * b2;
    // t is the squared hue difference, 2 C1 C2 (1 - cos of the angle between the hues). It is the
    // same when the colours are swapped, so its sign says nothing about direction. (a, b) = (10,
    // 0) and (0, 10) give t = 200, dH = 14.14 and, with SH = 1.15, a weighted 12.3.
    const float t = static_cast<float>(
        2.0 * (std::sqrt(squared1 * squared2) - (double(a1) * a2 + double(b1) * b2)));
    // A hue difference that is not positive counts as negative, zero included (-0).
    const float dHMagnitude = std::sqrt(std::fabs(t));
    const float dH = t > 0.0f ? dHMagnitude : -dHMagnitude;
    const float dC = C1 - C2;
    const float dCw = dC / SC, dHw = dH / SH;
    storeComponents(components, dL, dCw, dHw);
    return std::sqrt(dL * dL + dCw * dCw + dHw * dHw);
}

// Runs in double precision so that hue differences close to 180 degrees fall on the side the
// published test pairs expect.
float DeltaE2000(float L1, float a1, float b1, float L2, float a2, float b2, float* components,
                 bool SL1) {
    constexpr double k25To7 = 6103515625.0;
    const double Cab = (std::sqrt(double(a1) * a1 + double(b1) * b1) +
                        std::sqrt(double(a2) * a2 + double(b2) * b2)) /
                       2.0;
    const double Cab7 = std::pow(Cab, 7.0);
    // Stretches a* for weak colours: G is near 0.5 close to grey, about 0.146 at a mean chroma of
    // 25, and fades to 0 for strong ones. Two greys give 0 / k25To7, so nothing divides by zero.
    const double G = 0.5 * (1.0 - std::sqrt(Cab7 / (Cab7 + k25To7)));
    const double a1p = (1.0 + G) * a1;
    const double a2p = (1.0 + G) * a2;
    const double C1p = std::sqrt(a1p * a1p + double(b1) * b1);
    const double C2p = std::sqrt(a2p * a2p + double(b2) * b2);
    const double h1p = hueAngle<double>(a1p, b1);
    const double h2p = hueAngle<double>(a2p, b2);
    const bool achromatic = C1p * C2p == 0.0;
    // Hues exactly 180 degrees apart are told from the inputs, whose products are exact in
    // double: the two angles computed apart may miss 180 by a rounding step, which would put
    // the mean hue on the other side of the circle.
    const bool opposite = !achromatic && double(a1) * b2 - double(b1) * a2 == 0.0 &&
                          double(a1) * a2 + double(b1) * b2 < 0.0;

    const double dLp = double(L1) - L2;
    const double dCp = C1p - C2p;
    double dhp = 0.0;
    if (opposite) {
        dhp = h1p > h2p ? 180.0 : -180.0;
    } else if (!achromatic) {
        // Takes the shorter way round the circle: hues 350 and 10 differ by 340, which becomes
        // -20.
        dhp = h1p - h2p;
        if (dhp > 180.0)
            dhp -= 360.0;
        else if (dhp < -180.0)
            dhp += 360.0;
    }
    const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(radians(dhp / 2.0));

    const double Lm = (double(L1) + L2) / 2.0;
    const double Cm = (C1p + C2p) / 2.0;
    // With a neutral colour in the pair the sum stays undivided: the neutral's hue is 0, so the
    // sum is the hue of the other colour.
    double hm = h1p + h2p;
    if (opposite) {
        hm = std::min(h1p, h2p) + 90.0;
    } else if (!achromatic) {
        // Hues more than 180 apart are averaged across 0: 10 and 300 add up to 310 and give (310 +
        // 360) / 2 = 335, while 350 and 10 give (360 - 360) / 2 = 0.
        if (std::fabs(h1p - h2p) <= 180.0)
            hm /= 2.0;
        else if (hm < 360.0)
            hm = (hm + 360.0) / 2.0;
        else
            hm = (hm - 360.0) / 2.0;
    }

    const double T = 1.0 - 0.17 * std::cos(radians(hm - 30.0)) +
                     0.24 * std::cos(radians(2.0 * hm)) + 0.32 * std::cos(radians(3.0 * hm + 6.0)) -
                     0.20 * std::cos(radians(4.0 * hm - 63.0));
    // The rotation term acts around a mean hue of 275, where dTheta peaks at 30. At 225 it is
    // already down to 30 x exp(-4), about 0.55, so RT is close to 0 there.
    const double hTerm = (hm - 275.0) / 25.0;
    const double dTheta = 30.0 * std::exp(-hTerm * hTerm);
    const double Cm7 = std::pow(Cm, 7.0);
    const double RC = 2.0 * std::sqrt(Cm7 / (Cm7 + k25To7));
    const double Lm50 = (Lm - 50.0) * (Lm - 50.0);
    const double SL = SL1 ? 1.0 : 1.0 + 0.015 * Lm50 / std::sqrt(20.0 + Lm50);
    const double SC = 1.0 + 0.045 * Cm;
    const double SH = 1.0 + 0.015 * Cm * T;
    const double RT = -std::sin(radians(2.0 * dTheta)) * RC;

    const double lTerm = dLp / SL, cTerm = dCp / SC, hueTerm = dHp / SH;
    storeComponents(components, static_cast<float>(lTerm), static_cast<float>(cTerm),
                    static_cast<float>(hueTerm));
    const double sum = lTerm * lTerm + cTerm * cTerm + hueTerm * hueTerm + RT * cTerm * hueTerm;
    // RT stays between about -1.73 and 0, so the cross term cannot outweigh the squares; the max
    // only keeps a rounding residue below zero from reaching sqrt.
    return static_cast<float>(std::sqrt(std::max(sum, 0.0)));
}

float DeltaE2000SL1(float L1, float a1, float b1, float L2, float a2, float b2, float* components) {
    return DeltaE2000(L1, a1, b1, L2, a2, b2, components, true);
}

float selectDeltaE(int formula, const float lab1[3], const float lab2[3]) {
    switch (formula) {
    case 0:
        return DeltaE76(lab1[0], lab1[1], lab1[2], lab2[0], lab2[1], lab2[2], nullptr);
    case 1:
        return DeltaE94(lab1[0], lab1[1], lab1[2], lab2[0], lab2[1], lab2[2], nullptr);
    case 2:
        return DeltaE2000(lab1[0], lab1[1], lab1[2], lab2[0], lab2[1], lab2[2], nullptr, false);
    case 3:
        return DeltaE2000SL1(lab1[0], lab1[1], lab1[2], lab2[0], lab2[1], lab2[2], nullptr);
    default:
        return 0.0f;
    }
}

float InterpolateTable(float x, const InterpolationTable& table) {
    const int count = std::min<int>(table.count, kInterpolationTableCapacity);
    if (count <= 0)
        return x;
    int i = 0;
    // Stops at the first x not below the argument. The negated test lets a NaN argument run to the
    // end, where it gets the last y.
    while (i < count && !(table.pairs[i][0] >= x))
        ++i;
    if (i == count)
        return table.pairs[count - 1][1];
    if (i == 0)
        return table.pairs[0][1];
    // Here x0 < x <= x1, so the divisor is positive even when the table repeats an x. Pairs (0, 0)
    // and (10, 5) with x = 4 give 0 + 5 x 4 / 10 = 2.
    const float x0 = table.pairs[i - 1][0], y0 = table.pairs[i - 1][1];
    const float x1 = table.pairs[i][0], y1 = table.pairs[i][1];
    if (y0 == y1)
        return y1;
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}
