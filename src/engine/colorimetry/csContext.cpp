/*
 * Turns spectra into XYZ and XYZ into L*a*b* and back for a chosen observer, illuminant and
 * wavelength range. The setters bring the observer curves and the illuminant to the context's
 * grid, then update multiplies them into weighted curves scaled to Y = 100 and derives the white
 * from those. Reflectances are summed against the weighted curves, other spectra against the plain
 * observer curves, and the L*a*b* conversions divide or multiply by the white. A change to the
 * range, observer or illuminant must therefore end in update, or the weighted curves, the white
 * and cam02_ no longer match.
 */
#include "colorimetry/csContext.h"

#include "base/EngineLog.h"
#include "colorimetry/CieTables.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Published X and Z of the white (Y = 100) for the illuminants that have them; the weighted
// functions are scaled to give exactly these, so that L*a*b* of the tabled whites is exact.
struct WhitePoint {
    // The key tabledWhite searches for. In update, x2 and z2 serve the 2-degree observer, x10 and
    // z10 the 10-degree one; Y is 100 for both and is not stored.
    int illuminant;
    float x2, z2, x10, z10;
};

// The bare numbers count from 1 in the order of the names in illuminantName, so 5 is CIE_F2, 10 is
// CIE_F7 and 14 is CIE_F11.
constexpr WhitePoint kWhitePoints[] = {
    {csContext::D50, 96.422f, 82.521f, 96.720f, 81.427f},
    {csContext::A, 109.850f, 35.585f, 111.144f, 35.200f},
    {csContext::D65, 95.047f, 108.883f, 94.811f, 107.304f},
    {5, 99.186f, 67.393f, 103.279f, 69.027f},   // F2
    {10, 95.041f, 108.747f, 95.792f, 107.686f}, // F7
    {14, 100.962f, 64.350f, 103.863f, 65.607f}, // F11
    {csContext::D55, 95.682f, 92.149f, 95.799f, 90.926f},
    {csContext::D75, 94.972f, 122.638f, 94.416f, 120.641f},
    {csContext::C, 98.074f, 118.232f, 97.285f, 116.145f},
};

// Null means that no published white exists, and update then scales X and Z by the same factor as
// Y.
const WhitePoint* tabledWhite(int illuminant) {
    for (const WhitePoint& w : kWhitePoints) {
        if (w.illuminant == illuminant) {
            return &w;
        }
    }
    return nullptr;
}

constexpr float kD55Kelvin = 5503.0596f;
constexpr float kD75Kelvin = 7504.1724f;

// 216/24389, 841/108 and 16/116 of the CIE L*a*b* definition.
constexpr double kLabEpsilon = 0.008856451679035631;
constexpr double kLabKappaOver116 = 7.787037037037037;
constexpr double kLabOffset = 0.13793103448275862;

// The two branches meet at the threshold, where both give 6/29, about 0.2069. Zero and negative
// ratios take the straight line.
double labF(double t) {
    return t > kLabEpsilon ? std::cbrt(t) : kLabKappaOver116 * t + kLabOffset;
}

// Testing the cube against the same threshold picks the branch labF used. For L* = 0, f is 16/116,
// its cube is about 0.0026, and the line returns 0 up to rounding.
double labFInverse(double f) {
    const double cube = f * f * f;
    return cube > kLabEpsilon ? cube : (f - kLabOffset) / kLabKappaOver116;
}

// Copies the samples, not the pointer, so two contexts do not share a spectrum; a null pointer
// stays null.
std::unique_ptr<Spectrum> clone(const std::unique_ptr<Spectrum>& spectrum) {
    return spectrum ? std::make_unique<Spectrum>(*spectrum) : nullptr;
}

} // namespace

// The first call runs update without an illuminant, which leaves the white at (1, 1, 1) until
// setIlluminant completes the set.
csContext::csContext() {
    setObserver(CIE1931_2Degree);
    setIlluminant(D50);
}

csContext::csContext(Illuminant illuminant, Observer observer) {
    setObserver(observer);
    setIlluminant(illuminant);
}

// The spectra are held by unique_ptr, so each must be cloned by hand. A new member has to be added
// here and to the swaps in operator=.
csContext::csContext(const csContext& other)
    : observer_(other.observer_), illuminant_(other.illuminant_), rangeStart_(other.rangeStart_),
      rangeEnd_(other.rangeEnd_), rangeStep_(other.rangeStep_), xbar_(clone(other.xbar_)),
      ybar_(clone(other.ybar_)), zbar_(clone(other.zbar_)),
      illuminantSpectrum_(clone(other.illuminantSpectrum_)), weightedX_(clone(other.weightedX_)),
      weightedY_(clone(other.weightedY_)),
      weightedZ_(clone(other.weightedZ_)), white_{other.white_[0], other.white_[1],
                                                  other.white_[2]},
      cam02_(other.cam02_) {}

csContext& csContext::operator=(const csContext& other) {
    if (this != &other) {
        // The full copy is made before anything is swapped, so running out of memory here leaves
        // this context as it was. The old spectra are freed with copy.
        csContext copy(other);
        std::swap(observer_, copy.observer_);
        std::swap(illuminant_, copy.illuminant_);
        std::swap(rangeStart_, copy.rangeStart_);
        std::swap(rangeEnd_, copy.rangeEnd_);
        std::swap(rangeStep_, copy.rangeStep_);
        std::swap(xbar_, copy.xbar_);
        std::swap(ybar_, copy.ybar_);
        std::swap(zbar_, copy.zbar_);
        std::swap(illuminantSpectrum_, copy.illuminantSpectrum_);
        std::swap(weightedX_, copy.weightedX_);
        std::swap(weightedY_, copy.weightedY_);
        std::swap(weightedZ_, copy.weightedZ_);
        std::swap(white_, copy.white_);
        std::swap(cam02_, copy.cam02_);
    }
    return *this;
}

csContext::~csContext() = default;

const csContext& csContext::defaultContext() {
    // Built on the first call with the default observer and illuminant; C++ makes this
    // initialisation happen once even when several threads arrive together.
    static const csContext context;
    return context;
}

// Illuminant numbers start at 1, hence the offset of 1 into the names: 16 gives CIE_E. Numbers
// outside the list give null, which callers must handle.
const char* csContext::illuminantName(int illuminant) {
    static const char* const kNames[] = {
        "CIE_D50",    "CIE_A",      "CIE_D65",    "CIE_F1",     "CIE_F2",     "CIE_F3",
        "CIE_F4",     "CIE_F5",     "CIE_F6",     "CIE_F7",     "CIE_F8",     "CIE_F9",
        "CIE_F10",    "CIE_F11",    "CIE_F12",    "CIE_E",      "CIE_D55",    "CIE_D75",
        "CIE_B",      "CIE_C",      "CIE_FL3_1",  "CIE_FL3_2",  "CIE_FL3_3",  "CIE_FL3_4",
        "CIE_FL3_5",  "CIE_FL3_6",  "CIE_FL3_7",  "CIE_FL3_8",  "CIE_FL3_9",  "CIE_FL3_10",
        "CIE_FL3_11", "CIE_FL3_12", "CIE_FL3_13", "CIE_FL3_14", "CIE_FL3_15", "CIE_HP1",
        "CIE_HP2",    "CIE_HP3",    "CIE_HP4",    "CIE_HP5"};
    if (illuminant < 1 || illuminant > HP5) {
        return nullptr;
    }
    return kNames[illuminant - 1];
}

void csContext::setObserver(Observer observer) {
    if (observer != CIE1931_2Degree && observer != CIE1964_10Degree &&
        observer != ObserverThirdSet) {
        EngineWarning("csContext::setObserver: observer %d has no tables; the CIE 1931 "
                      "2-degree observer is used",
                      static_cast<int>(observer));
        // Replaced before it is stored, so observer_ names a set that has tables and update
        // chooses the matching white.
        observer = CIE1931_2Degree;
    }
    observer_ = observer;
    const CieObserverTable& table = observer == CIE1964_10Degree   ? kCieObserver10Deg
                                    : observer == ObserverThirdSet ? kCieObserver2012_2Deg
                                                                   : kCieObserver2Deg;
    const uint32_t n = sampleCount();
    xbar_ = std::make_unique<Spectrum>(table.xbar, table.count, table.start, table.step);
    ybar_ = std::make_unique<Spectrum>(table.ybar, table.count, table.start, table.step);
    zbar_ = std::make_unique<Spectrum>(table.zbar, table.count, table.start, table.step);
    // This form of resample repeats the first and last table values where the range reaches beyond
    // the table.
    xbar_->resample(n, rangeStart_, rangeStep_);
    ybar_->resample(n, rangeStart_, rangeStep_);
    zbar_->resample(n, rangeStart_, rangeStep_);
    update();
}

void csContext::setIlluminant(Illuminant illuminant) {
    illuminant_ = illuminant;
    if (illuminant == D55 || illuminant == D75) {
        // This call leaves illuminant_ at Custom, so the next line puts the real number back.
        setDaylightIlluminant(illuminant == D55 ? kD55Kelvin : kD75Kelvin);
        illuminant_ = illuminant;
    } else if (illuminant == E) {
        // Two equal samples at 300 and 900 nm describe a flat spectrum: interpolation gives 1
        // between them and the last value holds above. The level does not matter, since update
        // scales it out.
        const float flat[2] = {1.0f, 1.0f};
        setIlluminantSpectrum(Spectrum(flat, 2, 300, 600));
    } else if (const CieSpectralTable* table = CieIlluminantTable(illuminant)) {
        setIlluminantSpectrum(Spectrum(table->values, table->count, table->start, table->step));
    } else if (illuminantSpectrum_) {
        // An illuminant without a table keeps the spectrum in place, resampled to the current
        // grid. It starts from the samples now held, so whatever an earlier, narrower range cut
        // off does not come back.
        const Spectrum present(*illuminantSpectrum_);
        setIlluminantSpectrum(present);
    } else {
        const CieSpectralTable* d50 = CieIlluminantTable(D50);
        setIlluminantSpectrum(Spectrum(d50->values, d50->count, d50->start, d50->step));
    }
    // Needed for D55 and D75: the update inside setDaylightIlluminant ran while illuminant_ was
    // Custom and found no published white. This one runs with the restored number and applies it.
    update();
}

// Leaves illuminant_ alone, so callers must set it first; update uses it to look up the white. The
// linear resampling makes the illuminant 0 at 300 nm and below.
void csContext::setIlluminantSpectrum(const Spectrum& spectrum) {
    illuminantSpectrum_ =
        std::make_unique<Spectrum>(spectrum.resampled(sampleCount(), rangeStart_, rangeStep_));
    update();
}

void csContext::setCustomIlluminant(const Spectrum& spectrum) {
    // Must come before the spectrum is set, or update would scale the new spectrum to the previous
    // illuminant's published white.
    illuminant_ = Custom;
    setIlluminantSpectrum(spectrum);
}

void csContext::setDaylightIlluminant(float kelvin) {
    // Written as a negated comparison so that NaN is rejected too. A rejected temperature leaves
    // the present illuminant in force.
    if (!(kelvin > 0.0f) || !std::isfinite(kelvin)) {
        EngineWarning("csContext::setDaylightIlluminant: %g K ignored",
                      static_cast<double>(kelvin));
        return;
    }
    const double t = kelvin;
    // The CIE daylight formula for the chromaticity x, with separate coefficients below and from
    // 7000 K, so D55 takes the first line and D75 the second. For 6504 K, x is about 0.3127 and y,
    // from the next statement, about 0.3291.
    const double x = t < 7000.0
                         ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 99.11 / t + 0.244063
                         : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 247.48 / t + 0.23704;
    const double y = -3.0 * x * x + 2.87 * x - 0.275;
    // m1 and m2 say how much of the second and third daylight components to add to the mean one.
    // For 6504 K, m is about -0.1374, m1 about -0.294 and m2 about -0.689.
    const double m = 0.0241 + 0.2562 * x - 0.7341 * y;
    const double m1 = (-1.3515 - 1.7703 * x + 5.9114 * y) / m;
    const double m2 = (0.03 - 31.4424 * x + 30.0717 * y) / m;
    const CieDaylightComponents& s = kCieDaylightComponents;
    // Built on the grid of the component tables; setIlluminantSpectrum later brings it to the
    // context's grid.
    Spectrum daylight(nullptr, s.count, s.start, s.step);
    for (uint32_t i = 0; i < s.count; ++i) {
        daylight.values()[i] = static_cast<float>(s.s0[i] + m1 * s.s1[i] + m2 * s.s2[i]);
    }
    illuminant_ = Custom;
    setIlluminantSpectrum(daylight);
}

void csContext::setSpectralRange(uint32_t start, uint32_t end, uint32_t step) {
    // A zero step or a reversed range would make no usable grid, so the previous range stays in
    // force.
    if (step == 0 || end < start) {
        EngineWarning("csContext::setSpectralRange: range %u to %u by %u ignored", start, end,
                      step);
        return;
    }
    if (start == rangeStart_ && end == rangeEnd_ && step == rangeStep_) {
        return;
    }
    rangeStart_ = start;
    rangeEnd_ = end;
    rangeStep_ = step;
    // The range fields must be stored before this, because both setters resample to them. The
    // update in this first call pairs new observer curves with the old illuminant grid, which dot
    // and product can align; setIlluminant then replaces that interim result.
    setObserver(observer_);
    setIlluminant(illuminant_);
}

void csContext::coverSpectralRange(uint32_t start, uint32_t end, uint32_t step) {
    // Nothing is rebuilt when the present range contains the request at an equal or finer step.
    // Otherwise the request replaces the range and is not merged with it: 380 to 730 by 10 asked
    // for 400 to 700 by 5 becomes exactly 400 to 700 by 5.
    if (rangeStart_ <= start && rangeEnd_ >= end && rangeStep_ <= step) {
        return;
    }
    setSpectralRange(start, end, step);
}

// Without weighted curves reflectanceToXYZ returns 0, and a white of 1 keeps the divisions in
// XYZtoLab defined.
void csContext::clearWeighted() {
    weightedX_.reset();
    weightedY_.reset();
    weightedZ_.reset();
    white_[0] = white_[1] = white_[2] = 1.0;
}

void csContext::update() {
    if (!illuminantSpectrum_ || !xbar_ || !ybar_ || !zbar_) {
        clearWeighted();
        cam02_.setWhite(white_[0], white_[1], white_[2]);
        return;
    }
    const Spectrum& s = *illuminantSpectrum_;
    const float kx = s.dot(*xbar_);
    const float ky = s.dot(*ybar_);
    const float kz = s.dot(*zbar_);
    // The negated test also catches NaN, which would otherwise spread through the scale into all
    // three curves.
    if (!(ky > 0.0f) || !std::isfinite(ky)) {
        // A dark or non-finite illuminant has no white to scale to.
        EngineWarning("csContext::update: the illuminant has no luminance over %u to %u nm; white "
                      "(1, 1, 1)",
                      rangeStart_, rangeEnd_);
        clearWeighted();
        cam02_.setWhite(white_[0], white_[1], white_[2]);
        return;
    }
    // Makes a reflectance of 1 sum to Y = 100: if ky is 2000 the factor is 0.05. X and Z share
    // this factor unless a published white overrides it below.
    const float scaleY = 100.0f / ky;
    float scaleX = scaleY;
    float scaleZ = scaleY;
    // The white-point table belongs to the 1931 and 1964 observers only.
    const WhitePoint* tabled = observer_ == ObserverThirdSet ? nullptr : tabledWhite(illuminant_);
    // kx and kz are divisors here. For D65 and the 2-degree observer, scaleX becomes 95.047 / kx,
    // so the weighted x curve adds up to 95.047.
    if (tabled != nullptr && kx > 0.0f && kz > 0.0f) {
        const bool tenDegree = observer_ == CIE1964_10Degree;
        scaleX = (tenDegree ? tabled->x10 : tabled->x2) / kx;
        scaleZ = (tenDegree ? tabled->z10 : tabled->z2) / kz;
    }
    weightedX_ = std::make_unique<Spectrum>(Spectrum::product(s, *xbar_));
    weightedY_ = std::make_unique<Spectrum>(Spectrum::product(s, *ybar_));
    weightedZ_ = std::make_unique<Spectrum>(Spectrum::product(s, *zbar_));
    weightedX_->scale(scaleX);
    weightedY_->scale(scaleY);
    weightedZ_->scale(scaleZ);

    const float one[2] = {1.0f, 1.0f};
    // A reflectance of 1 across the range, apart from 300 nm and below, where resampled returns 0.
    // Summing it through the same dot as real samples makes the white agree with what
    // reflectanceToXYZ gives for a perfect white.
    const Spectrum flat =
        Spectrum(one, 2, 0, 1000).resampled(sampleCount(), rangeStart_, rangeStep_);
    white_[0] = weightedX_->dot(flat);
    white_[1] = weightedY_->dot(flat);
    white_[2] = weightedZ_->dot(flat);
    // Each way out of update hands the current white to cam02_, so the two stay in step.
    cam02_.setWhite(white_[0], white_[1], white_[2]);
}

void csContext::XYZtoLab(float X, float Y, float Z, float* L, float* a, float* b) const {
    // XYZ must be on the scale of the white, Y = 100 for a usable illuminant. The white itself
    // gives three ratios of 1 and so L* = 100, a* = b* = 0; Y = 18.42 against a white of 100 gives
    // L* of about 50.
    const float tx = static_cast<float>(X / white_[0]);
    const float ty = static_cast<float>(Y / white_[1]);
    const float tz = static_cast<float>(Z / white_[2]);
    const double fx = labF(tx);
    const double fy = labF(ty);
    const double fz = labF(tz);
    *L = static_cast<float>(116.0 * fy - 16.0);
    *a = static_cast<float>(500.0 * (fx - fy));
    *b = static_cast<float>(200.0 * (fy - fz));
}

void csContext::XYZtoLab(const float XYZ[3], float Lab[3]) const {
    // The inputs are passed by value, so XYZ and Lab may be the same array.
    XYZtoLab(XYZ[0], XYZ[1], XYZ[2], &Lab[0], &Lab[1], &Lab[2]);
}

void csContext::LabtoXYZ(float L, float a, float b, float* X, float* Y, float* Z) const {
    // fy comes first because a* and b* are stored as differences from it. L* = 50 with a* = b* = 0
    // gives 66/116 for all three, hence about 0.1842 of each white value.
    const float fy = static_cast<float>((L + 16.0) / 116.0);
    const float fx = static_cast<float>(a / 500.0 + fy);
    const float fz = static_cast<float>(fy - b / 200.0);
    *X = static_cast<float>(labFInverse(fx) * white_[0]);
    *Y = static_cast<float>(labFInverse(fy) * white_[1]);
    *Z = static_cast<float>(labFInverse(fz) * white_[2]);
}

void csContext::LabtoXYZ(const float Lab[3], float XYZ[3]) const {
    LabtoXYZ(Lab[0], Lab[1], Lab[2], &XYZ[0], &XYZ[1], &XYZ[2]);
}

// Uses the plain observer curves, so neither the illuminant nor the scaling to 100 enters. The
// results are raw sums whose size depends on the common grid's step.
void csContext::spectrumToXYZ(const Spectrum& spectrum, float* X, float* Y, float* Z) const {
    *X = xbar_ ? spectrum.dot(*xbar_) : 0.0f;
    *Y = ybar_ ? spectrum.dot(*ybar_) : 0.0f;
    *Z = zbar_ ? spectrum.dot(*zbar_) : 0.0f;
}

// The weighted curves already contain the illuminant and the scale, so a reflectance of 1 gives
// the white. That scale belongs to the context's step: a 5 nm reflectance against a 10 nm context
// would be summed over about twice as many points, so call coverSpectralRange with the
// reflectance's grid first. A coarser reflectance is interpolated to the context's step.
void csContext::reflectanceToXYZ(const Spectrum& reflectance, float* X, float* Y, float* Z) const {
    *X = weightedX_ ? reflectance.dot(*weightedX_) : 0.0f;
    *Y = weightedY_ ? reflectance.dot(*weightedY_) : 0.0f;
    *Z = weightedZ_ ? reflectance.dot(*weightedZ_) : 0.0f;
}
