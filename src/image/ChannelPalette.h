#pragma once

#include <cstdint>
#include <vector>

// Display colours of an image's ink channels (XYZ of each), mixed subtractively into one sRGB
// colour. Channels 0 to 3 start as red, green, blue and near-black, further channels white.
class ChannelPalette {
public:
    explicit ChannelPalette(int channelCount);

    int channelCount() const { return static_cast<int>(x_.size()); }
    // Sets channel i from 8-bit sRGB; a channel beyond the count is ignored.
    void setChannelColor(int i, uint8_t red, uint8_t green, uint8_t blue);
    // Mixes channelCount() values (fractions 0..1) into encoded sRGB fractions 0..1.
    void mix(const double* values, double* red, double* green, double* blue) const;
    void mixToRgb8(const double* values, uint8_t* red, uint8_t* green, uint8_t* blue) const;

private:
    std::vector<double> x_, y_, z_;
};
