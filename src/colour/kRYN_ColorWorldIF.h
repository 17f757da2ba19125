#pragma once

#include <cstddef>

class kRYN_ColorImageIF;

// A colour transform from one profile to another with one rendering intent. Colours are
// arrays of doubles, `count` colours each: RGB and CMYK 0 to 1 per channel, XYZ 0 to 100,
// L*a*b* with L* 0 to 100. Every operation returns false on failure and never throws.
class kRYN_ColorWorldIF {
public:
    // The ICC intent numbers.
    enum eRenderingIntent {
        perceptual = 0,
        relativeColorimetric = 1,
        saturation = 2,
        absoluteColorimetric = 3
    };

    virtual ~kRYN_ColorWorldIF() = default;

    virtual bool isValid() const = 0;
    virtual bool labToCMYK(const double* in, double* out, size_t count) = 0;
    virtual bool labToRGB(const double* in, double* out, size_t count) = 0;
    virtual bool cmykToLab(const double* in, double* out, size_t count) = 0;
    virtual bool rgbToLab(const double* in, double* out, size_t count) = 0;
    virtual bool xyzToRGB(const double* in, double* out, size_t count) = 0;
    virtual bool rgbToXYZ(const double* in, double* out, size_t count) = 0;
    virtual bool rgbToRGB(const double* in, double* out, size_t count) = 0;
    virtual bool rgbToRGB(double* data, size_t count) = 0;
    // Both images of the same size; stops at the first row that fails, leaving the rows
    // before it converted.
    virtual bool transformImage(const kRYN_ColorImageIF* source,
                                kRYN_ColorImageIF* destination) = 0;
};
