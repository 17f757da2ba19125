#pragma once

#include "kRYN_ColorWorldIF.h"

#include <QtGlobal>

#include <map>
#include <utility>

class kRYN_ColorProfileIF;

// The colour transform on Little CMS: both profiles opened from their bytes in a context of
// the world's own, one transform per pair of pixel formats made on first use (Little CMS fixes
// the formats when a transform is made), high-resolution precalculation (none for XYZ input)
// and no black-point compensation. Values cross into Little CMS as 16-bit words: RGB and CMYK x 65535, XYZ with
// 1.0 = 32768, L*a*b* in the ICC 16-bit encoding of Lab16.h, each rounded half away from zero
// and clamped. Not for use from two threads at once.
class kRYN_ColorWorld_Lcms : public kRYN_ColorWorldIF {
public:
    // A new world owned by the caller, or null: both profiles must be valid ICC profiles.
    static kRYN_ColorWorld_Lcms* create(const kRYN_ColorProfileIF* source,
                                        const kRYN_ColorProfileIF* destination, int intent);
    // 1, 2 and 3 are kept; every other value is perceptual (0).
    static int platformIntent(int intent);
    // The bitmap format of an image of `colorSpace` with samples of `bytesPerSample` bytes, by
    // the numbering of the formats the program has always used; 0 when not supported.
    static int bitmapFormat(quint32 colorSpace, int bytesPerSample);

    kRYN_ColorWorld_Lcms(const kRYN_ColorProfileIF* source, const kRYN_ColorProfileIF* destination,
                         int intent);
    ~kRYN_ColorWorld_Lcms() override;
    kRYN_ColorWorld_Lcms(const kRYN_ColorWorld_Lcms&) = delete;
    kRYN_ColorWorld_Lcms& operator=(const kRYN_ColorWorld_Lcms&) = delete;

    bool isValid() const override;
    bool labToCMYK(const double* in, double* out, size_t count) override;
    bool labToRGB(const double* in, double* out, size_t count) override;
    bool cmykToLab(const double* in, double* out, size_t count) override;
    bool rgbToLab(const double* in, double* out, size_t count) override;
    bool xyzToRGB(const double* in, double* out, size_t count) override;
    bool rgbToXYZ(const double* in, double* out, size_t count) override;
    bool rgbToRGB(const double* in, double* out, size_t count) override;
    bool rgbToRGB(double* data, size_t count) override;
    bool transformImage(const kRYN_ColorImageIF* source, kRYN_ColorImageIF* destination) override;

private:
    // The transform between two Little CMS pixel formats, made on first use; null when Little
    // CMS cannot make it (formats that do not fit the profiles).
    void* transform(quint32 inputFormat, quint32 outputFormat);
    // Colours through 16-bit words (L*a*b* through doubles) between the two colour spaces.
    bool translate(const double* in, int inSpace, double* out, int outSpace, size_t count);

    void* context_ = nullptr;
    void* profiles_[2] = {nullptr, nullptr};
    int intent_ = 0;
    std::map<std::pair<quint32, quint32>, void*> transforms_;
};
