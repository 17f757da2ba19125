/*
 * Measures how far two L*a*b* colours lie apart and supplies the light-source temperatures, HSV,
 * L*a*b*, sRGB and 3 x 3 matrix arithmetic used around it. A colour difference enters as doubles,
 * is narrowed to float and handed to one formula, which takes its chromas from kRYN_chromaHue and
 * writes its parts through storeComponents. The CIEDE2000 formula then continues in double.
 * Results go into arrays owned by the caller, and apart from the two temperature tables each call
 * depends on its arguments alone.
 */
#include "kRYN_ColorMath.h"

#include <cmath>
#include <map>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr float kDegreesPerRadianF = 57.29582595825195f;
// 100 / 360, so 90 degrees become 25.
constexpr float kHundredthsPerDegree = 0.27777777f;
// (6/29)^3, where the cube root hands over to a straight line. Both pieces give 6/29, about
// 0.2069, there, and the four constants below follow from the same fraction, so they can only be
// changed together.
constexpr double kLabEpsilon = 0.008856451679035631;
constexpr double kLabSlope = 7.787037037037037;
constexpr double kLabOffset = 0.13793103448275862;
constexpr double kLabInverseSlope = 0.12841854934601665;
constexpr double kLabInverseOffset = 0.017712903358071262;

// Code 17 stands for 5500 K here and for 3000 K in the light-source table below, so a code of one
// numbering must not be looked up in the other.
std::map<int, double> kRYN_fillIlluminantTemperatures() {
    return {{1, 5000.0}, {2, 3000.0}, {3, 6500.0}, {17, 5500.0}, {18, 7500.0}};
}

std::map<int, double> kRYN_fillLightSourceTemperatures() {
    return {{23, 5000.0}, {17, 3000.0}, {21, 6500.0}, {20, 5500.0}, {22, 7500.0}};
}

// An unlisted code gives 0.0 rather than an error; callers have to test for it before they divide
// by a temperature.
double lookUp(const std::map<int, double>& table, int code) {
    const auto found = table.find(code);
    return found == table.end() ? 0.0 : found->second;
}

void storeComponents(float* components, float c0, float c1, float c2) {
    if (components == nullptr)
        return;
    components[0] = c0;
    components[1] = c1;
    components[2] = c2;
}

// sqrt(c^7 / (c^7 + 25^7)), written so that it does not overflow for large chromas.
double chromaWeight(double c) {
    // Dividing through by c^7 leaves only the ratio 25 / c: a chroma of 25 gives sqrt(1/2), about
    // 0.707, and a very large one approaches 1. The test keeps a chroma of 0 out of the division.
    return c > 0.0 ? std::sqrt(1.0 / (std::pow(25.0 / c, 7) + 1.0)) : 0.0;
}

// atan2 answers in -180 to 180, so b = -1, a = 0 gives -90 and becomes 270. A neutral colour (0,
// 0) gets hue 0.
double hueAngleDegrees(double b, double a) {
    const double h = std::atan2(b, a) * kDegreesPerRadian;
    return h < 0.0 ? h + 360.0 : h;
}

double radians(double degrees) {
    return degrees / kDegreesPerRadian;
}

// Zero and negative ratios take the linear piece. A ratio of 0 gives 4/29, which kRYN_xyzToLab
// turns into L = 116 * 4/29 - 16 = 0.
double labF(double ratio) {
    return ratio > kLabEpsilon ? std::cbrt(ratio) : ratio * kLabSlope + kLabOffset;
}

// The branch is chosen by the cube, not by f, so it switches at the same ratio as labF and the two
// undo each other.
double labFInverse(double f) {
    const double cube = f * f * f;
    return cube > kLabEpsilon ? cube : f * kLabInverseSlope - kLabInverseOffset;
}

} // namespace

double kRYN_colorDifference(const double lab1[3], const double lab2[3], int method, double* d1,
                            double* d2, double* d3) {
    const float L1 = float(lab1[0]), a1 = float(lab1[1]), b1 = float(lab1[2]);
    const float L2 = float(lab2[0]), a2 = float(lab2[1]), b2 = float(lab2[2]);
    float components[3] = {0.0f, 0.0f, 0.0f};
    double difference;
    switch (method) {
    case 0:
        difference = kRYN_deltaE76(L1, a1, b1, L2, a2, b2, components);
        break;
    case 1:
        difference = kRYN_deltaE94(L1, a1, b1, L2, a2, b2, components);
        break;
    case 3:
        difference = kRYN_deltaE2000SL1(L1, a1, b1, L2, a2, b2, components);
        break;
    default:
        difference = kRYN_deltaE2000(L1, a1, b1, L2, a2, b2, components, false);
        break;
    }
    if (d1 != nullptr)
        *d1 = components[0];
    if (d2 != nullptr)
        *d2 = components[1];
    if (d3 != nullptr)
        *d3 = components[2];
    return difference;
}

kRYN_LabDifferences kRYN_labDifferences(const double lab1[3], const double lab2[3]) {
    kRYN_LabDifferences d;
    const double C1 = std::hypot(lab1[1], lab1[2]);
    const double C2 = std::hypot(lab2[1], lab2[2]);
    // The raw difference of two atan2 results can reach a full turn. Hues of 170 and -170 degrees
    // differ by 340, which remainder folds to -20, the short way round with its sign.
    const double turn =
        std::remainder(std::atan2(lab1[2], lab1[1]) - std::atan2(lab2[2], lab2[1]), 2.0 * M_PI);
    d.dL = lab1[0] - lab2[0];
    d.da = lab1[1] - lab2[1];
    d.db = lab1[2] - lab2[2];
    d.dC = C1 - C2;
    // The chord between the two hues at the geometric mean chroma. It is 0 as soon as one colour
    // is neutral, so the arbitrary hue angle of a grey has no effect.
    d.dH = 2.0 * std::sqrt(C1 * C2) * std::sin(turn / 2.0);
    return d;
}

void kRYN_chromaHue(float a, float b, float* chroma, float* hue) {
    if (chroma != nullptr)
        *chroma = std::sqrt(a * a + b * b);
    if (hue == nullptr)
        return;
    float h;
    // The vertical axis is settled first because the other branch divides by a.
    if (a == 0.0f) {
        h = b == 0.0f ? 0.0f : (b < 0.0f ? 270.0f : 90.0f);
    } else {
        // The angle is found in the first quadrant and then mirrored by the signs: a = -1, b = -1
        // gives 45, then 135, then -135, then 225 degrees, stored as 62.5.
        h = std::atan(std::fabs(b / a)) * kDegreesPerRadianF;
        if (a < 0.0f)
            h = 180.0f - h;
        if (b < 0.0f)
            h = -h;
        if (h < 0.0f)
            h += 360.0f;
    }
    *hue = h * kHundredthsPerDegree;
}

double kRYN_deltaE76(float L1, float a1, float b1, float L2, float a2, float b2,
                     float* components) {
    const float dL = L1 - L2, da = a1 - a2, db = b1 - b2;
    const float sum = dL * dL + da * da + db * db;
    const float difference = std::sqrt(sum);
    if (components != nullptr) {
        float C1, h1, C2, h2;
        kRYN_chromaHue(a1, b1, &C1, &h1);
        kRYN_chromaHue(a2, b2, &C2, &h2);
        // The factor 3.6 turns the hundredths of a turn from kRYN_chromaHue back into degrees.
        storeComponents(components, dL, C1 - C2, (h1 - h2) * 3.6f);
    }
    return difference;
}

float kRYN_deltaE94(float L1, float a1, float b1, float L2, float a2, float b2, float* components) {
    const float dL = L1 - L2;
    float C1, C2;
    kRYN_chromaHue(a1, b1, &C1, nullptr);
    kRYN_chromaHue(a2, b2, &C2, nullptr);
    const float Cg = std::sqrt(C1 * C2);
    const float SC = 1.0f + 0.045f * Cg;
    const float SH = 1.0f + 0.015f * Cg;
    // Equals 2 C1 C2 (1 - cos dh), the squared hue difference, without computing an angle. For
    // nearly equal hues rounding can push it just below zero, so the next line takes the root of
    // its magnitude and never of a negative number.
    const float dH2 = 2.0f * (C1 * C2 - a1 * a2 - b1 * b2);
    const float dH = dH2 > 0.0f ? std::sqrt(dH2) : -std::sqrt(-dH2);
    const float dC = (C1 - C2) / SC;
    const float dHw = dH / SH;
    storeComponents(components, dL, dC, dHw);
    return std::sqrt(dL * dL + dC * dC + dHw * dHw);
}

double kRYN_deltaE2000(float L1, float a1, float b1, float L2, float a2, float b2,
                       float* components, bool lightnessWeightOne) {
    float C1f, C2f;
    kRYN_chromaHue(a1, b1, &C1f, nullptr);
    kRYN_chromaHue(a2, b2, &C2f, nullptr);
    const double Cbar = (double(C1f) + double(C2f)) / 2.0;
    // Stretches only a, before chroma and hue are taken again. Near the grey axis the factor is
    // 1.5, and it falls towards 1 for strong colours.
    const double G = Cbar > 0.0 ? 1.0 + 0.5 * (1.0 - chromaWeight(Cbar)) : 1.5;
    const double a1p = a1 * G, a2p = a2 * G;
    const double C1p = std::sqrt(a1p * a1p + double(b1) * b1);
    const double C2p = std::sqrt(a2p * a2p + double(b2) * b2);
    const double h1p = hueAngleDegrees(b1, a1p);
    const double h2p = hueAngleDegrees(b2, a2p);

    // From here on the differences are second colour minus first; the signs are turned round only
    // when the components are stored.
    const double dLp = double(L2) - L1;
    const double dCp = C2p - C1p;
    // Opposite hues are recognised from the inputs, whose cross product is exact in double:
    // their two angles, computed apart, can miss 180 degrees by a rounding step and put the
    // mean hue on the wrong side of the circle.
    const bool opposite = C1p * C2p > 0.0 && double(a1) * b2 - double(b1) * a2 == 0.0 &&
                          double(a1) * a2 + double(b1) * b2 < 0.0;
    // Takes the short way round: hues of 350 and 10 differ by -340, which becomes 20.
    double dhp = h2p - h1p;
    if (opposite)
        dhp = h1p >= h2p ? -180.0 : 180.0;
    else if (std::fabs(dhp) > 180.0)
        dhp += h1p >= h2p ? 360.0 : -360.0;
    // With a neutral colour this is 0, so the hue term and the RT term both vanish and the mean
    // hue below no longer matters.
    const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(radians(dhp / 2.0));

    const double Lbarp = (double(L1) + L2) / 2.0;
    const double Cbarp = (C1p + C2p) / 2.0;
    // The sum is corrected before it is halved. Hues 300 and 20 add to 320, become 680 and give
    // 340; opposite hues 30 and 210 give 2 * 30 + 180 = 240 and so 120.
    double Hbarp = h1p + h2p;
    if (opposite)
        Hbarp = 2.0 * std::fmin(h1p, h2p) + 180.0;
    else if (std::fabs(h1p - h2p) > 180.0)
        Hbarp += Hbarp < 360.0 ? 360.0 : -360.0;
    Hbarp /= 2.0;

    const double T =
        1.0 - 0.17 * std::cos(radians(Hbarp - 30.0)) + 0.24 * std::cos(radians(2.0 * Hbarp)) +
        0.32 * std::cos(radians(3.0 * Hbarp + 6.0)) - 0.20 * std::cos(radians(4.0 * Hbarp - 63.0));
    const double L50 = (Lbarp - 50.0) * (Lbarp - 50.0);
    const double SL = lightnessWeightOne ? 1.0 : 1.0 + 0.015 * L50 / std::sqrt(20.0 + L50);
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    // A bell centred on hue 275, in the blues, where it reaches 30 degrees and RT comes to about
    // -1.73 times the chroma weight. Far from that hue RT fades to 0.
    const double dTheta = 30.0 * std::exp(-std::pow((Hbarp - 275.0) / 25.0, 2));
    const double RT = -std::sin(radians(2.0 * dTheta)) * 2.0 * chromaWeight(Cbarp);

    const double l = dLp / SL, c = dCp / SC, h = dHp / SH;
    storeComponents(components, float(-l), float(-c), float(-h));
    return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

double kRYN_deltaE2000SL1(float L1, float a1, float b1, float L2, float a2, float b2,
                          float* components) {
    return kRYN_deltaE2000(L1, a1, b1, L2, a2, b2, components, true);
}

double kRYN_illuminantTemperature(int illuminant) {
    static const std::map<int, double> table = kRYN_fillIlluminantTemperatures();
    return lookUp(table, illuminant);
}

double kRYN_lightSourceTemperature(int lightSource) {
    static const std::map<int, double> table = kRYN_fillLightSourceTemperatures();
    return lookUp(table, lightSource);
}

void kRYN_hsvToRgb(double rgb[3], double hue, double saturation, double value) {
    if (!(saturation > 0.0)) {
        rgb[0] = rgb[1] = rgb[2] = value;
        return;
    }
    // The hue has to end up at 0 or above and below 6, since its whole part indexes the table of
    // six rows.
    double h = std::isfinite(hue) ? std::fmod(hue, 6.0) : 0.0;
    if (h < 0.0)
        h += 6.0;
    // fmod of a tiny negative hue plus 6 can round to exactly 6.
    if (h >= 6.0)
        h = 0.0;
    const int i = int(h);
    const double f = h - i;
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    // One row per sextant. Hue 2 with saturation and value 1 gives f = 0, p = 0 and t = 0, so row
    // 2 yields (0, 1, 0), green.
    const double table[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                                {p, q, value}, {t, p, value}, {value, p, q}};
    rgb[0] = table[i][0];
    rgb[1] = table[i][1];
    rgb[2] = table[i][2];
}

void kRYN_rgbToHsv(const double rgb[3], double* hue, double* saturation, double* value) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double max = std::fmax(r, std::fmax(g, b));
    const double min = std::fmin(r, std::fmin(g, b));
    const double delta = max - min;
    double h = 0.0, s = 0.0;
    // Greys and black skip this block, which keeps both divisions away from zero.
    if (delta > 0.0) {
        s = delta / max;
        if (max == r) {
            // Between magenta and red the quotient is negative: (1, 0, 0.5) gives -0.5, stored as
            // 5.5.
            h = (g - b) / delta;
            if (h < 0.0)
                h += 6.0;
        } else if (max == g) {
            h = (b - r) / delta + 2.0;
        } else {
            h = (r - g) / delta + 4.0;
        }
    }
    if (hue != nullptr)
        *hue = h;
    if (saturation != nullptr)
        *saturation = s;
    if (value != nullptr)
        *value = max;
}

void kRYN_xyzToLab(const double xyz[3], double lab[3], const double white[3]) {
    const double fX = labF(xyz[0] / white[0]);
    const double fY = labF(xyz[1] / white[1]);
    const double fZ = labF(xyz[2] / white[2]);
    lab[0] = 116.0 * fY - 16.0;
    lab[1] = 500.0 * (fX - fY);
    lab[2] = 200.0 * (fY - fZ);
}

// All of lab is read before the first write, so xyz may be the same array as lab; it must not be
// the white point, which is still read between the writes.
void kRYN_labToXyz(const double lab[3], double xyz[3], const double white[3]) {
    const double fY = (lab[0] + 16.0) / 116.0;
    const double fX = lab[1] / 500.0 + fY;
    const double fZ = fY - lab[2] / 200.0;
    xyz[0] = white[0] * labFInverse(fX);
    xyz[1] = white[1] * labFInverse(fY);
    xyz[2] = white[2] * labFInverse(fZ);
}

// Negative values stay on the straight line, so pow does not see a negative base.
double kRYN_srgbEncode(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear
                               : 1.055 * std::pow(linear, 0.4166666666666667) - 0.055;
}

double kRYN_srgbDecode(double encoded) {
    return encoded <= 0.040449936 ? encoded * 0.07739938080495357
                                  : std::pow((encoded + 0.055) * 0.9478672985781991, 2.4);
}

void kRYN_blendMatrices(double w1, const double A[9], double w2, const double B[9], double out[9]) {
    for (int i = 0; i < 9; ++i)
        out[i] = w1 * A[i] + w2 * B[i];
}

void kRYN_copyMatrix(const double A[9], double out[9]) {
    for (int i = 0; i < 9; ++i)
        out[i] = A[i];
}

bool kRYN_invertMatrix(const double A[9], double out[9]) {
    const double c00 = A[4] * A[8] - A[5] * A[7];
    const double c01 = A[5] * A[6] - A[3] * A[8];
    const double c02 = A[3] * A[7] - A[4] * A[6];
    const double determinant = A[0] * c00 + A[1] * c01 + A[2] * c02;
    // Only an exact zero counts as singular; a nearly singular matrix is still inverted, with
    // large entries.
    if (determinant == 0.0 || !std::isfinite(determinant))
        return false;
    // Built completely before out is written, so out may be A itself.
    const double adjugate[9] = {c00, A[2] * A[7] - A[1] * A[8], A[1] * A[5] - A[2] * A[4],
                                c01, A[0] * A[8] - A[2] * A[6], A[2] * A[3] - A[0] * A[5],
                                c02, A[1] * A[6] - A[0] * A[7], A[0] * A[4] - A[1] * A[3]};
    for (int i = 0; i < 9; ++i)
        out[i] = adjugate[i] / determinant;
    return true;
}

void kRYN_multiplyMatrixVector(const double M[9], const double v[3], double out[3]) {
    // Copied first so that out may be the same array as v.
    const double x = v[0], y = v[1], z = v[2];
    for (int r = 0; r < 3; ++r)
        out[r] = M[3 * r] * x + M[3 * r + 1] * y + M[3 * r + 2] * z;
}

int kRYN_diagonalMatrix(double d, double out[9]) {
    // Indices 0, 4 and 8 are the diagonal of the row-major matrix.
    for (int i = 0; i < 9; ++i)
        out[i] = i % 4 == 0 ? d : 0.0;
    return 3;
}

void kRYN_zeroMatrix(double out[9]) {
    kRYN_diagonalMatrix(0.0, out);
}

void kRYN_identityMatrix(double out[9]) {
    kRYN_diagonalMatrix(1.0, out);
}

const double* kRYN_scaleVector(double s, const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = s * v[i];
    return v;
}

unsigned short kRYN_roundToWord(double value) {
    // Written as a negated comparison so that a NaN also ends here. Both range tests come before
    // the cast, which is undefined for values a word cannot hold.
    if (!(value > 0.0))
        return 0;
    return value >= 65534.5 ? 65535 : static_cast<unsigned short>(std::round(value));
}

unsigned short kRYN_xyzToU1Fixed15(double value) {
    return kRYN_roundToWord(value * 32768.0);
}
