#pragma once

#include "kRYN_BezierLut.h"
#include "kRYN_Spline1.h"

#include <QtGlobal>

#include <memory>
#include <optional>

class PatchIF;
class Spectrum;
class kRYN_ColorImageIF;
class kRYN_ColorMatchIF;
class kRYN_ColorProfileIF;

// A patch's measured device values (set A through the channel factors, gain and film curve, its
// film values where it holds them, or the Capture One TIFF's set B) into the image-to-Lab
// conversion, one pixel at a time; and the patch's reference L*a*b* under the light the image
// stands for. GUI thread only.
class PatchLabConversion {
public:
    // `toLab` and `whiteBalance` (three factors or null) must outlive the conversion; the
    // curves are copied, the spline taking precedence as it does for the profile's patch values.
    // `channels` device values per patch in `colorSpace`; n-colour spaces are converted at 8
    // bits, others at 16. With `captureOneTiff` a patch measured on the Capture One TIFF is
    // converted from the TIFF's own values (set B), which are what Capture One gives the
    // profile; the set A chain stands in for a patch without them.
    PatchLabConversion(kRYN_ColorMatchIF* toLab, const double* whiteBalance, quint32 colorSpace,
                       int channels, const double factors[3], double gain,
                       const kRYN_BezierLut* bezier, const kRYN_Spline1* spline,
                       bool captureOneTiff);
    ~PatchLabConversion();

    // False when the pixel images could not be made.
    bool isValid() const { return source_ && destination_; }
    // False for a patch without a measured colour (a value NaN, or all 0) or when the
    // conversion fails.
    bool measuredLab(const PatchIF& patch, double lab[3]);
    // Whether the patch is converted from the Capture One TIFF's values (set B) rather than
    // from the shot's (set A).
    bool convertsTiffValues(const PatchIF& patch) const;

    // From the spectrum under illuminant A (below 5000 K) or D65 when the image profile is a
    // camera profile of a light > 0 K outside 4500..5500 K, else under the job's illuminant when
    // it has one; otherwise the stored L*a*b*. The patch is left on the default context.
    static void referenceLab(PatchIF& patch, const kRYN_ColorProfileIF* imageProfile,
                             const Spectrum* jobIlluminant, double lab[3]);

private:
    kRYN_ColorMatchIF* toLab_;
    const double* whiteBalance_;
    int channels_;
    double factors_[3];
    double gain_;
    bool captureOneTiff_;
    bool eightBit_ = false;
    std::optional<kRYN_BezierLut> bezier_;
    std::optional<kRYN_Spline1> spline_;
    std::unique_ptr<kRYN_ColorImageIF> source_;
    std::unique_ptr<kRYN_ColorImageIF> destination_;

    // The patch's device value of channel c as the profile is given it, on the sample scale.
    double deviceValue(const PatchIF& patch, int c, bool fromTiff);
};
