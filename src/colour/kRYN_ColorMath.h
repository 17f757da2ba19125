#pragma once

// Colour differences, light-source temperatures and the small colour conversions and 3 x 3
// matrix helpers that the camera-profile evaluation, the colour world and the colour match
// share. Nothing here keeps state of its own except the two temperature tables, which are built
// once on first use and are safe to read from any thread.
//
// L*a*b* uses the CIE 1976 scale (L 0 to 100). XYZ and a white point passed beside it share one
// scale (Y = 1 or Y = 100). A 3 x 3 matrix is nine doubles in row-major order. Hue in the HSV
// functions is in sextants: 0 to 6 for a full turn (0 red, 2 green, 4 blue).

// Colour difference by method: 0 CIE76, 1 CIE94, 3 CIEDE2000 with S_L = 1, any other code
// CIEDE2000. d1, d2, d3 (each may be null) receive the lightness, chroma and hue components,
// each of the first colour minus the second.
double kRYN_colorDifference(const double lab1[3], const double lab2[3], int method, double* d1,
                            double* d2, double* d3);

// The CIELAB differences of the first colour from the second, whatever formula weighs the colour
// difference: dL*, da*, db*, the chroma difference dC* and the hue difference
// dH* = 2 sqrt(C1 C2) sin(dh / 2), dh the hue turn from the second colour to the first folded
// into -180 to 180 degrees.
struct kRYN_LabDifferences {
    double dL = 0.0;
    double da = 0.0;
    double db = 0.0;
    double dC = 0.0;
    double dH = 0.0;
};
kRYN_LabDifferences kRYN_labDifferences(const double lab1[3], const double lab2[3]);

// The formulas behind kRYN_colorDifference. `components`, when not null, receives three floats.
// CIE76: L1 - L2, C1 - C2 and the hue-angle difference h1 - h2 in degrees (-360 to 360, not
// folded).
double kRYN_deltaE76(float L1, float a1, float b1, float L2, float a2, float b2, float* components);
// CIE94 with all weights 1, weighted by the geometric mean of the two chromas so that swapping
// the colours gives the same difference. Components: dL, dC / S_C, dH / S_H.
float kRYN_deltaE94(float L1, float a1, float b1, float L2, float a2, float b2, float* components);
// CIEDE2000 (kL = kC = kH = 1); `lightnessWeightOne` sets S_L to 1. Components: -dL' / S_L,
// -dC' / S_C, -dH' / S_H.
double kRYN_deltaE2000(float L1, float a1, float b1, float L2, float a2, float b2,
                       float* components, bool lightnessWeightOne);
double kRYN_deltaE2000SL1(float L1, float a1, float b1, float L2, float a2, float b2,
                          float* components);

// Chroma of (a, b) and its hue in hundredths of a full turn (0 to 100; times 3.6 gives degrees).
void kRYN_chromaHue(float a, float b, float* chroma, float* hue);

// Kelvin of an illuminant by the system's numbering (1 D50, 2 A, 3 D65, 17 D55, 18 D75) and by
// EXIF / DNG light-source code (23 D50, 17 A, 21 D65, 20 D55, 22 D75); 0.0 for other codes.
// Illuminant A is listed at 3000 K, not 2856 K, as every stored profile assumes.
double kRYN_illuminantTemperature(int illuminant);
double kRYN_lightSourceTemperature(int lightSource);

// HSV and RGB on 0 to 1. A hue outside 0 to 6 is taken modulo 6; a hue that is not a finite
// number counts as 0. A saturation of 0 or below (or not a number) gives grey.
void kRYN_hsvToRgb(double rgb[3], double hue, double saturation, double value);
// Greys give hue 0 and saturation 0; ties between equal maxima go to red, then green.
void kRYN_rgbToHsv(const double rgb[3], double* hue, double* saturation, double* value);

// CIE 1976 conversions against `white`.
void kRYN_labToXyz(const double lab[3], double xyz[3], const double white[3]);
void kRYN_xyzToLab(const double xyz[3], double lab[3], const double white[3]);

// The sRGB transfer curve. The decoding threshold is 0.040449936, the value at which the two
// pieces of the encoding meet.
double kRYN_srgbEncode(double linear);
double kRYN_srgbDecode(double encoded);

// out = w1 A + w2 B.
void kRYN_blendMatrices(double w1, const double A[9], double w2, const double B[9], double out[9]);
void kRYN_copyMatrix(const double A[9], double out[9]);
// False, `out` untouched, for a singular matrix or one whose determinant is not a finite number.
bool kRYN_invertMatrix(const double A[9], double out[9]);
void kRYN_multiplyMatrixVector(const double M[9], const double v[3], double out[3]);
// d on the diagonal, 0 elsewhere; returns the dimension, 3.
int kRYN_diagonalMatrix(double d, double out[9]);
void kRYN_zeroMatrix(double out[9]);
void kRYN_identityMatrix(double out[9]);
// out = s v; returns v, the input.
const double* kRYN_scaleVector(double s, const double v[3], double out[3]);

// A 16-bit word: rounded half away from zero and clamped to 0 .. 65535; a value that is not a
// number gives 0.
unsigned short kRYN_roundToWord(double value);
// A value with 1.0 = 32768, as 16-bit XYZ images store it, by kRYN_roundToWord.
unsigned short kRYN_xyzToU1Fixed15(double value);
