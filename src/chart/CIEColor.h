#pragma once

#include <memory>

class csContext;
class Spectrum;

// A reference colour held at once as CIE L*a*b* and CIE XYZ (Y = 100 for the perfect white) and,
// when it was built from one, as the reflectance spectrum both were computed from. The context
// is borrowed and must outlive the colour; a null context means csContext::defaultContext().
// The colour owns its spectrum. Nothing here throws except std::bad_alloc.
class CIEColor {
public:
    enum ColorSpace { XYZ = 0, Lab = 1, Spectral = 2 };

    // From three XYZ or L*a*b* values. Any other space is refused with a diagnostic and gives
    // a colour of zeros in both forms.
    CIEColor(ColorSpace space, float first, float second, float third, const csContext* context);
    // From count reflectance values at start, start + step, ... nm. A count below 1, a step
    // below 1, a negative start or no values are refused with a diagnostic and give a colour of
    // zeros without a spectrum.
    CIEColor(const double* values, int count, int start, int step, const csContext* context);
    ~CIEColor();

    CIEColor(const CIEColor&) = delete;
    CIEColor& operator=(const CIEColor&) = delete;

    // Recomputes XYZ and L*a*b* from the spectrum; without one nothing changes.
    void update();
    // Nothing when the context is the one held; otherwise takes it (null: the default) and
    // updates.
    void setContext(const csContext* context);
    // Nothing for the spectrum already owned (even after it changed in place) or for null;
    // otherwise owns a copy, becomes spectral and updates.
    void setSpectrum(const Spectrum* spectrum);

    // -1 without a spectrum.
    int spectrumCount() const;
    int spectrumStart() const;
    int spectrumStep() const;
    int spectrumEnd() const;
    // Value i; the last value for an index at or past the count; 0.0 without a spectrum.
    float spectrumValue(unsigned i) const;

    const float* lab() const { return lab_; }
    const float* xyz() const { return xyz_; }
    ColorSpace space() const { return space_; }
    const csContext* context() const { return context_; }
    const Spectrum* spectrum() const { return spectrum_.get(); }
    // For resampling in place; the colour keeps its values until the next update.
    Spectrum* spectrum() { return spectrum_.get(); }

private:
    float lab_[3] = {0.0f, 0.0f, 0.0f};
    float xyz_[3] = {0.0f, 0.0f, 0.0f};
    ColorSpace space_;
    const csContext* context_;
    std::unique_ptr<Spectrum> spectrum_;
};
