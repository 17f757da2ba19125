#pragma once

#include <cstdint>

// The engine's colour arithmetic: plain functions on floats without state. XYZ is on the scale
// Y = 100 for the white; L*a*b* is taken against D50 (96.422, 100, 82.521) unless a white is
// passed. Computations run in single precision with single-precision constants so that results
// match the profiles the engine has always produced. Nothing here fails or throws; results that
// leave their range are clamped where a function says so.

// Hue (degrees), saturation and value, each saturation and value on 0 to 1.
struct HSVColour {
    float hue;
    float saturation;
    float value;
};

// Piecewise-linear lookup table: `count` pairs (x, y) with x ascending.
constexpr int kInterpolationTableCapacity = 100;
struct InterpolationTable {
    int16_t count;
    float pairs[kInterpolationTableCapacity][2];
};

// XYZ to L*a*b* against D50; L clamped to 0..100, a and b to -128..127.996.
void XYZToLabD50(const float XYZ[3], float Lab[3]);
// XYZ to L*a*b* against `white`, with the clamps of XYZToLabD50.
void XYZToLab(const float XYZ[3], float Lab[3], const float white[3]);
// XYZ to L*a*b* against D50 without clamps.
void XYZToLabD50Unclamped(const float XYZ[3], float Lab[3]);
// L*a*b* (D50) to XYZ; each component clamped to 0..200.
void LabToXYZD50(const float Lab[3], float XYZ[3]);
// L*a*b* (D50) to XYZ without clamps.
void LabToXYZD50Split(float L, float a, float b, float* X, float* Y, float* Z);

// Chromaticity and luminance. Black (X + Y + Z = 0) has no chromaticity of its own and gets
// the D50 chromaticity (0.3457, 0.3585).
void XYZToxyY(float X, float Y, float Z, float* x, float* y, float* Yout);
// A chromaticity with y = 0 carries no light: XYZ = 0.
void xyYToXYZ(float x, float y, float Y, float* X, float* Yout, float* Z);

// A fixed camera-like RGB to XYZ: R, G, B on 0..65535, each raised to `gamma` (sign kept), a
// fixed matrix, optionally scaled so that full-scale white maps to the D50 white; each result
// clamped to 0..150.
void RGB16ToXYZ(float R, float G, float B, float* X, float* Y, float* Z, float gamma,
                bool normaliseWhite);

// Chroma and hue angle in degrees (0..360) of a*, b*; a = b = 0 gives hue 0.
void LabToLCh(float a, float b, float* chroma, float* hue);
// As LabToLCh with the hue on a 0..100 scale.
void LabToLChScaled(float a, float b, float* chroma, float* hue);

// RGB on 0..1 to HSV. Black gives hue -1 and saturation 0. Other greys (max = min > 0) have no
// hue of their own and get hue 0, so that a hue read from a grey is always a usable angle.
void RGBToHSV(const float RGB[3], HSVColour* hsv);
// HSV to RGB on 0..1. The hue is taken modulo 360 (360 is red like 0); a hue that is not a
// finite number counts as 0.
void HSVToRGB(const HSVColour& hsv, float RGB[3]);
// RGB on 0..255 (values outside are clamped) to hue in degrees, lightness and saturation in
// percent.
void RGBToHSL(const float RGB[3], float* hue, float* lightness, float* saturation);
// Integer HLS on 0..255 for each of hue, lightness and saturation.
void RGB8ToHLS(uint8_t R, uint8_t G, uint8_t B, uint8_t* hue, uint8_t* lightness,
               uint8_t* saturation);
// RGB8ToHLS on 16-bit values (truncated to 8 bits, results times 257): hue, lightness,
// saturation in that order.
void RGB16ToHLS(uint16_t R, uint16_t G, uint16_t B, uint16_t* hue, uint16_t* lightness,
                uint16_t* saturation);

// The hue/saturation/value space of DNG camera profiles. XYZ on 0..100; `decodeValue` turns the
// sRGB-encoded value into a linear one.
void XYZToDcpHSV(const float XYZ[3], HSVColour* hsv, bool decodeValue);
// Inverse of XYZToDcpHSV; `encodeValue` applies the sRGB encoding to the value first.
void DcpHSVToXYZ(const HSVColour& hsv, float XYZ[3], bool encodeValue);

// Colour differences of L*a*b* pairs. `components`, when not null, receives three floats, each
// of the first colour minus the second.

// L1 - L2, C1 - C2 and the hue-angle difference h1 - h2 in degrees.
void LChDifferences(float L1, float a1, float b1, float L2, float a2, float b2,
                    float components[3]);
// CIE76 (Euclidean distance); components as LChDifferences.
float DeltaE76(float L1, float a1, float b1, float L2, float a2, float b2, float* components);
// CIE94 with kL = kC = kH = 1, weighted by the geometric mean of the two chromas so that the
// difference is symmetric (published CIE94 values weight by the first chroma and agree only
// when both chromas are equal). Components: dL, dC / SC, dH / SH, the last negative (-0
// included) unless the hue difference is positive; a colour against itself gives exactly 0.
float DeltaE94(float L1, float a1, float b1, float L2, float a2, float b2, float* components);
// CIEDE2000 with kL = kC = kH = 1; `SL1` sets the lightness weight S_L to 1. Components:
// dL' / S_L, dC' / S_C, dH' / S_H. Computed in double inside: hue angles near 180 degrees
// apart need it to reproduce the published test pairs to 1e-4.
float DeltaE2000(float L1, float a1, float b1, float L2, float a2, float b2, float* components,
                 bool SL1);
// DeltaE2000 with S_L = 1.
float DeltaE2000SL1(float L1, float a1, float b1, float L2, float a2, float b2, float* components);

// Colour difference of two L*a*b* colours by formula index: 0 CIE76, 1 CIE94, 2 CIEDE2000,
// 3 CIEDE2000 with the lightness weight 1; any other index gives 0.
float selectDeltaE(int formula, const float lab1[3], const float lab2[3]);

// Linear interpolation in `table`; below the first x the first y, above the last x the last y.
// A count above the capacity is taken as the capacity; an empty table returns x unchanged.
float InterpolateTable(float x, const InterpolationTable& table);
