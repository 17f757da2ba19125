#pragma once

#include <QString>
#include <QtGlobal>

class QImage;
class kRYN_ColorImageIF;
class kRYN_ColorProfileIF;

// A conversion of colours and images from a source profile to a destination profile with one
// rendering intent. Colour arrays are doubles, `count` colours each, in the encodings of
// kRYN_ColorWorldIF. Every operation reports failure by false and never throws.
class kRYN_ColorMatchIF {
public:
    virtual ~kRYN_ColorMatchIF() = default;

    virtual bool labToCMYK(const double* in, double* out, int count) = 0;
    virtual bool labToRGB(const double* in, double* out, int count) = 0;
    virtual bool cmykToLab(const double* in, double* out, int count) = 0;
    virtual bool rgbToLab(const double* in, double* out, int count) = 0;
    // `adapt` applies the destination's 'chad' matrix first; `scale` divides by the
    // destination's 'lumi' Y (in units of 100 cd/m2) when it is positive.
    virtual bool xyzToRGB(const double* in, double* out, int count, bool adapt, bool scale) = 0;
    // `adapt` undoes the source's 'chad' matrix afterwards; `scale` multiplies by the source's
    // 'lumi' Y when it is positive.
    virtual bool rgbToXYZ(const double* in, double* out, int count, bool adapt, bool scale) = 0;
    virtual bool rgbToRGB(const double* in, double* out, int count) = 0;
    virtual bool rgbToRGBInPlace(double* data, int count) = 0;
    // A camera profile as source first turns the image into 16-bit XYZ itself; `whiteBalance`
    // (three factors or null) is handed to it.
    virtual bool matchColorImage(const kRYN_ColorImageIF* source, kRYN_ColorImageIF* destination,
                                 const double* whiteBalance) = 0;
    // Both images 32-bit (RGB32, ARGB32, ARGB32_Premultiplied) and of the same size.
    virtual bool matchQImage(QImage& source, QImage& destination) = 0;
    // The setters keep the old profile when the new one cannot be had.
    virtual void setSourceProfile(const kRYN_ColorProfileIF* profile) = 0;
    virtual void setSourceProfile(QString path) = 0;
    virtual void setDestinationProfile(const kRYN_ColorProfileIF* profile) = 0;
    virtual void setDestinationProfile(QString path) = 0;
    virtual void setRenderingIntent(int intent) = 0;
    virtual double sourceColorTemperature() const = 0;
    virtual void setSourceColorTemperature(double kelvin) = 0;
    virtual bool readSourceXYZTag(quint32 signature, double xyz[3]) = 0;
    virtual bool writeSourceXYZTag(quint32 signature, const double xyz[3]) = 0;
    virtual bool readDestinationXYZTag(quint32 signature, double xyz[3]) = 0;
    virtual bool writeDestinationXYZTag(quint32 signature, const double xyz[3]) = 0;
};
