/*
 * Keeps a colour's XYZ and L*a*b* values in step by filling both in one go. Three given values are
 * converted once into the other form, while a spectrum is first turned into XYZ and that into
 * L*a*b*. The spectral route runs through update(), which the spectral constructor, setContext()
 * and setSpectrum() share. A colour built from three values has no spectrum, so a later change of
 * context leaves its numbers as they are.
 */
#include "CIEColor.h"

#include "ChartLog.h"
#include "colorimetry/Spectrum.h"
#include "colorimetry/csContext.h"

#include <QtGlobal>

#include <vector>

namespace {

const csContext* orDefault(const csContext* context) {
    return context ? context : &csContext::defaultContext();
}

} // namespace

CIEColor::CIEColor(ColorSpace space, float first, float second, float third,
                   const csContext* context)
    : space_(space), context_(orDefault(context)) {
    switch (space) {
    case XYZ:
        xyz_[0] = first;
        xyz_[1] = second;
        xyz_[2] = third;
        context_->XYZtoLab(xyz_, lab_);
        break;
    case Lab:
        lab_[0] = first;
        lab_[1] = second;
        lab_[2] = third;
        context_->LabtoXYZ(lab_, xyz_);
        break;
    default:
        // A spectral colour needs its samples; the values of an unknown space mean nothing.
        qCWarning(lcChart, "CIEColor::CIEColor: unsupported colour space %d, colour set to zero",
                  static_cast<int>(space));
        break;
    }
}

CIEColor::CIEColor(const double* values, int count, int start, int step, const csContext* context)
    : space_(Spectral), context_(orDefault(context)) {
    // Tested before the casts to uint32_t below, where a negative number would turn into a huge
    // one.
    if (!values || count < 1 || step < 1 || start < 0) {
        qCWarning(lcChart,
                  "CIEColor::CIEColor: unusable spectrum (count %d, start %d, step %d), colour set "
                  "to zero",
                  count, start, step);
        return;
    }
    const std::vector<float> narrowed(values, values + count);
    spectrum_ =
        std::make_unique<Spectrum>(narrowed.data(), static_cast<uint32_t>(count),
                                   static_cast<uint32_t>(start), static_cast<uint32_t>(step));
    update();
}

CIEColor::~CIEColor() = default;

void CIEColor::update() {
    if (!spectrum_) {
        return;
    }
    context_->reflectanceToXYZ(*spectrum_, &xyz_[0], &xyz_[1], &xyz_[2]);
    context_->XYZtoLab(xyz_, lab_);
}

void CIEColor::setContext(const csContext* context) {
    // The held pointer is never null, so passing null recomputes the colour even when the default
    // context is already in use.
    if (context == context_) {
        return;
    }
    context_ = orDefault(context);
    update();
}

void CIEColor::setSpectrum(const Spectrum* spectrum) {
    if (!spectrum || spectrum == spectrum_.get()) {
        return;
    }
    spectrum_ = std::make_unique<Spectrum>(*spectrum);
    space_ = Spectral;
    update();
}

int CIEColor::spectrumCount() const {
    return spectrum_ ? static_cast<int>(spectrum_->count()) : -1;
}

int CIEColor::spectrumStart() const {
    return spectrum_ ? static_cast<int>(spectrum_->start()) : -1;
}

int CIEColor::spectrumStep() const {
    return spectrum_ ? static_cast<int>(spectrum_->step()) : -1;
}

int CIEColor::spectrumEnd() const {
    return spectrum_ ? static_cast<int>(spectrum_->lastWavelength()) : -1;
}

float CIEColor::spectrumValue(unsigned i) const {
    if (!spectrum_) {
        return 0.0f;
    }
    // An index past the end is pulled back to the last sample: with 31 values, index 40 reads
    // value 30.
    const unsigned last = spectrum_->count() - 1;
    return spectrum_->values()[i < last ? i : last];
}
