#pragma once

#include "kRYN_ColorMatchIF.h"

class kRYN_ColorWorldIF;

// The profile-to-profile conversion. It owns copies of both profiles and the generic XYZ
// profile, builds its colour world on first use and drops it whenever a profile, the intent or
// the source colour temperature changes. A camera profile as source works only with images:
// they pass through the camera profile into 16-bit XYZ, then through a world from the generic
// XYZ profile. Not shared between threads.
class kRYN_ColorMatch : public kRYN_ColorMatchIF {
public:
    kRYN_ColorMatch(const kRYN_ColorProfileIF* source, const kRYN_ColorProfileIF* destination,
                    int intent);
    ~kRYN_ColorMatch() override;
    kRYN_ColorMatch(const kRYN_ColorMatch&) = delete;
    kRYN_ColorMatch& operator=(const kRYN_ColorMatch&) = delete;

    bool labToCMYK(const double* in, double* out, int count) override;
    bool labToRGB(const double* in, double* out, int count) override;
    bool cmykToLab(const double* in, double* out, int count) override;
    bool rgbToLab(const double* in, double* out, int count) override;
    bool xyzToRGB(const double* in, double* out, int count, bool adapt, bool scale) override;
    bool rgbToXYZ(const double* in, double* out, int count, bool adapt, bool scale) override;
    bool rgbToRGB(const double* in, double* out, int count) override;
    bool rgbToRGBInPlace(double* data, int count) override;
    bool matchColorImage(const kRYN_ColorImageIF* source, kRYN_ColorImageIF* destination,
                         const double* whiteBalance) override;
    bool matchQImage(QImage& source, QImage& destination) override;
    void setSourceProfile(const kRYN_ColorProfileIF* profile) override;
    void setSourceProfile(QString path) override;
    void setDestinationProfile(const kRYN_ColorProfileIF* profile) override;
    void setDestinationProfile(QString path) override;
    void setRenderingIntent(int intent) override;
    double sourceColorTemperature() const override;
    void setSourceColorTemperature(double kelvin) override;
    bool readSourceXYZTag(quint32 signature, double xyz[3]) override;
    bool writeSourceXYZTag(quint32 signature, const double xyz[3]) override;
    bool readDestinationXYZTag(quint32 signature, double xyz[3]) override;
    bool writeDestinationXYZTag(quint32 signature, const double xyz[3]) override;

private:
    void reset();
    bool buildWorld();
    // The checks of the colour-array conversions: arrays, count and the two colour spaces;
    // builds the world when there is none.
    bool ready(const void* in, const void* out, int count, quint32 sourceSpace,
               quint32 destinationSpace);
    void replace(kRYN_ColorProfileIF*& slot, quint32& space, kRYN_ColorProfileIF* profile);

    kRYN_ColorWorldIF* world_ = nullptr;
    kRYN_ColorProfileIF* source_ = nullptr;
    kRYN_ColorProfileIF* destination_ = nullptr;
    kRYN_ColorProfileIF* genericXYZ_ = nullptr;
    int intent_ = 0;
    quint32 sourceSpace_;
    quint32 destinationSpace_;
    double sourceChad_[9];
    double sourceChadInverse_[9];
    double destinationChad_[9];
    double destinationChadInverse_[9];
    double sourceLumi_[3] = {0, 0, 0};
    double destinationLumi_[3] = {0, 0, 0};
};
