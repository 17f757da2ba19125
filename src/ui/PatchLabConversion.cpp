/*
 * Turns a patch into L*a*b* by writing its device values into a one-pixel source image, running
 * the colour match into a one-pixel Lab image and decoding the words found there. measuredLab()
 * drives this: it rejects unmeasured patches, lets convertsTiffValues() choose the value set and
 * deviceValue() scale each channel. The two images are made once and overwritten for each patch,
 * so one conversion object can't serve two patches at a time. referenceLab() is independent of
 * that state and reads the patch's own colour under a chosen light.
 */
#include "PatchLabConversion.h"

#include "Lab16.h"
#include "PatchIF.h"
#include "colorimetry/csContext.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"

#include <algorithm>
#include <cmath>

PatchLabConversion::PatchLabConversion(kRYN_ColorMatchIF* toLab, const double* whiteBalance,
                                       quint32 colorSpace, int channels, const double factors[3],
                                       double gain, const kRYN_BezierLut* bezier,
                                       const kRYN_Spline1* spline, bool captureOneTiff)
    : toLab_(toLab), whiteBalance_(whiteBalance), channels_(channels),
      factors_{factors[0], factors[1], factors[2]}, gain_(gain),
      captureOneTiff_(captureOneTiff) {
    // At most one of the two curves is held, so deviceValue() needs no further precedence rule.
    if (spline)
        spline_ = *spline;
    else if (bezier)
        bezier_ = *bezier;
    eightBit_ = kRYN_isNColorSpace(colorSpace);
    source_.reset(
        kRYN_createColorImage(1, 1, colorSpace, eightBit_ ? 8 : 16, channels_, 0, false));
    destination_.reset(kRYN_createColorImage(1, 1, kRYN_fourCC("Lab "), 16, 3, 0, false));
}

PatchLabConversion::~PatchLabConversion() = default;

namespace {

// A measured colour: every value finite and not all 0 (a patch with no pixel on the image reads
// NaN, one never measured all 0).
template <typename Value> bool measuredColour(int channels, Value value) {
    // One zero channel is no obstacle: (0, 0, 5) counts as measured, (0, 0, 0) does not, and a
    // single NaN rejects the whole colour.
    bool anyNonZero = false;
    for (int c = 0; c < channels; ++c) {
        if (!std::isfinite(value(c)))
            return false;
        anyNonZero = anyNonZero || value(c) != 0.0;
    }
    return anyNonZero;
}

} // namespace

double PatchLabConversion::deviceValue(const PatchIF& patch, int c, bool fromTiff) {
    if (fromTiff)
        return patch.value2(c);
    const double d = patch.value(c);
    // Only three factors exist, so a fourth or later channel passes unscaled.
    const double factor = c < 3 ? factors_[c] : 1.0;
    // 65535 / 257 = 255 brings a 16-bit value to the 8-bit sample scale; no curve is applied on
    // this path.
    if (eightBit_)
        return d * factor * gain_ / 257.0;
    // Where the patch's pixels went through the film curve one by one, as the profile was
    // fitted on them.
    if (spline_ && std::isfinite(patch.filmValue(c)))
        return gain_ * patch.filmValue(c);
    if (spline_ || bezier_) {
        // The curves are defined on 0..1: factors above 1 would run past the end, where a
        // spline extrapolates its end cubic.
        const double x = std::clamp(d * factor / 65535.0, 0.0, 1.0);
        // A value of 52428 with factor 1.5 gives 1.2, is held at 1.0 and so reads the curve's end
        // point; the gain is applied after the curve and is not limited here.
        return 65535.0 * gain_ * (spline_ ? spline_->value(x, 1.0) : bezier_->value(x));
    }
    return d * factor * gain_;
}

bool PatchLabConversion::convertsTiffValues(const PatchIF& patch) const {
    return captureOneTiff_ && !eightBit_ && channels_ == 3 && patch.valueCount() >= 3 &&
           measuredColour(channels_, [&](int c) { return patch.value2(c); });
}

bool PatchLabConversion::measuredLab(const PatchIF& patch, double lab[3]) {
    // The count is checked first because the reads below go up to channels_.
    if (!isValid() || !toLab_ || patch.valueCount() < channels_)
        return false;
    if (!measuredColour(channels_, [&](int c) { return patch.value(c); }))
        return false;
    // Decided once for the patch, so its channels never mix the two value sets.
    const bool fromTiff = convertsTiffValues(patch);
    const double maxSample = eightBit_ ? 255.0 : 65535.0;
    for (int c = 0; c < channels_; ++c) {
        // The limits matter because casting a double outside the integer type's range is
        // undefined; gain or factors can push a value past maxSample.
        const double sample =
            std::clamp(std::round(deviceValue(patch, c, fromTiff)), 0.0, maxSample);
        quint8* at = source_->sampleAddress(0, 0, c);
        if (eightBit_)
            *at = quint8(sample);
        else
            *reinterpret_cast<quint16*>(at) = quint16(sample);
    }
    if (!toLab_->matchColorImage(source_.get(), destination_.get(), whiteBalance_))
        return false;
    const auto word = [this](int c) {
        return *reinterpret_cast<const quint16*>(destination_->sampleAddress(0, 0, c));
    };
    // The destination holds 16-bit encoded words, so they are decoded before they reach the
    // caller; lab stays untouched on the failure returns above.
    Lab16ToLab(word(0), word(1), word(2), &lab[0], &lab[1], &lab[2]);
    return true;
}

void PatchLabConversion::referenceLab(PatchIF& patch, const kRYN_ColorProfileIF* imageProfile,
                                      const Spectrum* jobIlluminant, double lab[3]) {
    // Stays empty for a patch without a spectrum, which then gives its stored colour.
    std::optional<csContext> context;
    if (patch.hasSpectrum()) {
        const double kelvin =
            imageProfile && imageProfile->isDCP() ? imageProfile->colorTemperature() : 0.0;
        // A profile at 6500 K selects D65 and one at 2856 K selects A; at 5200 K, or with no
        // camera profile, the job's illuminant is tried instead.
        if (kelvin > 0.0 && (kelvin < 4500.0 || kelvin > 5500.0)) {
            context.emplace(kelvin >= 5000.0 ? csContext::D65 : csContext::A,
                            csContext::CIE1931_2Degree);
        } else if (jobIlluminant) {
            context.emplace();
            context->setCustomIlluminant(*jobIlluminant);
        }
    }
    if (context)
        patch.setContext(&*context);
    for (int i = 0; i < 3; ++i)
        lab[i] = patch.lab(i);
    // The patch was handed the address of a local object, so it must let go of it before this
    // function returns.
    if (context)
        patch.setContext(nullptr);
}
