/*
 * Derives the viewing-condition constants of CIECAM02 from luminance, background, surround and
 * white, and uses them to turn XYZ into compressed cone responses. The constructor and setWhite
 * recompute at once, while the setters for luminance, background and surround only store, so
 * updateViewingConditions must follow them. That update adopts the white's cone responses first,
 * because it then runs adaptedResponses on the same white to get Aw_.
 */
#include "colorimetry/CIECAM02.h"

#include "base/EngineLog.h"

#include <cmath>
#include <cstdio>

namespace {

using Matrix = double[3][3];

constexpr Matrix kCat02 = {
    {0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};

constexpr Matrix kCat02Inverse = {
    {1.096123820835514, -0.2788690002182872, 0.18274517938277304},
    {0.45436904197535916, 0.4735331543074117, 0.0720978037172291},
    {-0.009627608738429352, -0.005698031216113419, 1.0153256399545425}};

constexpr Matrix kHuntPointerEstevez = {
    {0.38971, 0.68898, -0.07868}, {-0.22981, 1.1834, 0.04641}, {0.0, 0.0, 1.0}};

struct CatToHpe {
    Matrix m;
};

// Contexts are made on several threads at once: the product is computed on first use under the
// initialisation guarantee of a function-local static, never rewritten afterwards.
const CatToHpe& catToHpe() {
    static const CatToHpe product = [] {
        CatToHpe p{};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                for (int k = 0; k < 3; ++k) {
                    // Converts adapted CAT02 responses back to XYZ and then to
                    // Hunt-Pointer-Estevez cones in one matrix. The running sum relies on p{}
                    // starting at zero.
                    p.m[r][c] += kHuntPointerEstevez[r][k] * kCat02Inverse[k][c];
                }
            }
        }
        return p;
    }();
    return product;
}

// out must not be the same array as in: out[0] is written before the later rows read in[0].
void apply(const Matrix& m, const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r) {
        out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
    }
}

} // namespace

CIECAM02::CIECAM02() {
    updateViewingConditions();
}

void CIECAM02::setWhite(double X, double Y, double Z) {
    Xw_ = X < 0.0 ? 0.0 : X;
    Yw_ = Y < 0.0 ? 0.0 : Y;
    Zw_ = Z < 0.0 ? 0.0 : Z;
    updateViewingConditions();
}

void CIECAM02::updateViewingConditions() {
    // D_ and FL_ do not depend on the white, so they are renewed even when the white is refused
    // below. With La 100 and F 1, D_ is about 0.941 and FL_ about 0.794.
    D_ = F_ * (1.0 - std::exp((-La_ - 42.0) / 92.0) / 3.6);
    const double k = 1.0 / (5.0 * La_ + 1.0);
    const double k4 = k * k * k * k;
    FL_ = 0.2 * k4 * (5.0 * La_) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * La_);

    const double white[3] = {Xw_, Yw_, Zw_};
    double cone[3];
    apply(kCat02, white, cone);
    if (Yw_ <= 0.0 || cone[0] <= 0.0 || cone[1] <= 0.0 || cone[2] <= 0.0) {
        EngineWarning("CIECAM02::updateViewingConditions: white (%g, %g, %g) cannot be adopted; "
                      "the previous white stays in effect",
                      Xw_, Yw_, Zw_);
        return;
    }
    n_ = Yb_ / Yw_;
    Nbb_ = Ncb_ = 0.725 * std::pow(1.0 / n_, 0.2);
    z_ = 1.48 + std::sqrt(n_);
    Rw_ = cone[0];
    Gw_ = cone[1];
    Bw_ = cone[2];
    adoptedY_ = Yw_;
    float Ra, Ga, Ba;
    adaptedResponses(static_cast<float>(Xw_), static_cast<float>(Yw_), static_cast<float>(Zw_), &Ra,
                     &Ga, &Ba);
    // Each response carries an offset of 0.1; 2 x 0.1 + 0.1 + 0.1 / 20 = 0.305 removes it, so that
    // black counts as zero.
    Aw_ = (2.0 * Ra + Ga + Ba / 20.0 - 0.305) * Nbb_;
}

void CIECAM02::adaptedResponses(float X, float Y, float Z, float* Ra, float* Ga, float* Ba) const {
    const double xyz[3] = {X, Y, Z};
    double cone[3];
    apply(kCat02, xyz, cone);
    // The adopted white's own Y in place of a fixed 100, so that a white below 100 (CIE 159's
    // worked example has Yw 90) adapts as published.
    const double whiteCone[3] = {Rw_, Gw_, Bw_};
    for (int i = 0; i < 3; ++i) {
        // With D_ = 1 the white's three responses all become adoptedY_; with D_ = 0 a colour
        // passes unchanged.
        cone[i] *= adoptedY_ * D_ / whiteCone[i] + 1.0 - D_;
    }
    double hpe[3];
    apply(catToHpe().m, cone, hpe);
    float* out[3] = {Ra, Ga, Ba};
    for (int i = 0; i < 3; ++i) {
        const double t = hpe[i] > 0.0 ? std::pow(FL_ * hpe[i] / 100.0, 0.42) : 0.0;
        *out[i] = static_cast<float>(400.0 * t / (t + 27.13) + 0.1);
    }
}
