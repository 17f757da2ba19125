#pragma once

#include "colorimetry/CIECAM02.h"
#include "colorimetry/Spectrum.h"

#include <cstdint>
#include <memory>

// The colorimetric frame in which spectra become CIE XYZ and XYZ becomes CIE L*a*b*: a standard
// observer, an illuminant and a wavelength range with a step, from which the context derives
// illuminant-weighted colour-matching functions and the white point (Y = 100). It keeps the
// white of its CIECAM02 model in step. Every setter leaves the context recomputed; none fails:
// a context without a usable illuminant has the white (1, 1, 1). Not thread-safe: a context
// belongs to one thread at a time. Nothing here throws except std::bad_alloc.
class csContext {
public:
    enum Observer : int32_t {
        CIE1931_2Degree = 0, // also every value other than 1 and 2
        CIE1964_10Degree = 1,
        ObserverThirdSet = 2, // the CIE 2012 2-degree observer
    };

    enum Illuminant : int32_t {
        Custom = 0,
        D50 = 1,
        A = 2,
        D65 = 3,
        F1 = 4, // F1 to F12 are 4 to 15
        F12 = 15,
        E = 16,
        D55 = 17,
        D75 = 18,
        B = 19,
        C = 20,
        FL3_1 = 21, // FL3.1 to FL3.15 are 21 to 35
        FL3_15 = 35,
        HP1 = 36, // HP1 to HP5 are 36 to 40
        HP5 = 40,
    };

    // 2-degree observer, D50, 380 to 730 nm by 10 nm.
    csContext();
    // The same range, then the given observer and illuminant.
    csContext(Illuminant illuminant, Observer observer);
    csContext(const csContext& other);
    csContext& operator=(const csContext& other);
    ~csContext();

    // The process-wide context (2-degree, D50, 380 to 730 nm by 10 nm), made on first use.
    // Only to be read: it is shared by every thread.
    static const csContext& defaultContext();

    // The system's name of a standard illuminant ("CIE_D50" ... "CIE_HP5"); null for 0 and for
    // numbers outside 1 to 40.
    static const char* illuminantName(int illuminant);

    void setObserver(Observer observer);
    // 1 to 40 load the CIE table; 0 and other values keep the present spectrum (D50 when none).
    void setIlluminant(Illuminant illuminant);
    // The spectrum, resampled to the range, becomes the illuminant; the illuminant value stays.
    void setIlluminantSpectrum(const Spectrum& spectrum);
    // As setIlluminantSpectrum, with the illuminant value 0 (custom).
    void setCustomIlluminant(const Spectrum& spectrum);
    // CIE daylight of the correlated colour temperature (kelvin, above 0; other values are
    // ignored with a diagnostic); the illuminant value becomes 0.
    void setDaylightIlluminant(float kelvin);
    // Whole nanometres; a step of 0 or an end before the start is ignored with a diagnostic.
    void setSpectralRange(uint32_t start, uint32_t end, uint32_t step);
    // Widens or refines the range only when the present one does not cover the request.
    void coverSpectralRange(uint32_t start, uint32_t end, uint32_t step);

    void XYZtoLab(float X, float Y, float Z, float* L, float* a, float* b) const;
    void XYZtoLab(const float XYZ[3], float Lab[3]) const;
    void LabtoXYZ(float L, float a, float b, float* X, float* Y, float* Z) const;
    void LabtoXYZ(const float Lab[3], float XYZ[3]) const;

    // Dot products with the observer's functions (no illuminant).
    void spectrumToXYZ(const Spectrum& spectrum, float* X, float* Y, float* Z) const;
    // Dot products with the illuminant-weighted functions: a reflectance of 1.0 everywhere gives
    // the white point.
    void reflectanceToXYZ(const Spectrum& reflectance, float* X, float* Y, float* Z) const;

    Observer observer() const { return observer_; }
    Illuminant illuminant() const { return illuminant_; }
    uint32_t rangeStart() const { return rangeStart_; }
    uint32_t rangeEnd() const { return rangeEnd_; }
    uint32_t rangeStep() const { return rangeStep_; }
    uint32_t sampleCount() const { return (rangeEnd_ - rangeStart_) / rangeStep_ + 1; }
    double whiteX() const { return white_[0]; }
    double whiteY() const { return white_[1]; }
    double whiteZ() const { return white_[2]; }
    // The illuminant resampled to the range; null when there is none.
    const Spectrum* illuminantSpectrum() const { return illuminantSpectrum_.get(); }
    const CIECAM02& cam02() const { return cam02_; }

private:
    void update();
    void clearWeighted();

    Observer observer_ = CIE1931_2Degree;
    Illuminant illuminant_ = D50;
    uint32_t rangeStart_ = 380;
    uint32_t rangeEnd_ = 730;
    uint32_t rangeStep_ = 10;
    std::unique_ptr<Spectrum> xbar_;
    std::unique_ptr<Spectrum> ybar_;
    std::unique_ptr<Spectrum> zbar_;
    std::unique_ptr<Spectrum> illuminantSpectrum_;
    std::unique_ptr<Spectrum> weightedX_;
    std::unique_ptr<Spectrum> weightedY_;
    std::unique_ptr<Spectrum> weightedZ_;
    double white_[3] = {1.0, 1.0, 1.0};
    CIECAM02 cam02_;
};
