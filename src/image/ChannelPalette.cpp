/*
 * Turns ink amounts into a display colour by filtering white light through one channel after
 * another in XYZ. The constructor and setChannelColor fill three parallel arrays indexed by
 * channel, and mix reads them. The result then passes through a matrix and the sRGB curve, and
 * mixToRgb8 rounds it to bytes.
 */
#include "ChannelPalette.h"

#include <algorithm>
#include <cmath>

namespace {

double linearise(uint8_t encoded) {
    const double v = encoded / 255.0;
    // The limit applies to the linear value, as in encode: byte 10 gives 0.00304 and stays linear,
    // byte 11 takes the power branch.
    return v / 12.92 <= 0.00304 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double encode(double v) {
    // The matrix in mix can give negative values, which pow would turn into NaN.
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.00304 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

uint8_t toByte(double v) {
    if (v < 0.0)
        return 0;
    if (v > 1.0)
        return 255;
    return static_cast<uint8_t>(std::floor(v * 255.0 + 0.5));
}

} // namespace

// y_ and z_ copy x_, so x_ must stay declared first.
ChannelPalette::ChannelPalette(int channelCount)
    : x_(std::max(0, channelCount), 1.0), y_(x_), z_(x_) {
    const double starts[4][3] = {{0.8, 0, 0}, {0, 0.8, 0}, {0, 0, 0.8}, {0.08, 0.08, 0.08}};
    for (int i = 0; i < std::min(4, this->channelCount()); ++i) {
        x_[i] = starts[i][0];
        y_[i] = starts[i][1];
        z_[i] = starts[i][2];
    }
}

void ChannelPalette::setChannelColor(int i, uint8_t red, uint8_t green, uint8_t blue) {
    if (i < 0 || i >= channelCount())
        return;
    const double r = linearise(red), g = linearise(green), b = linearise(blue);
    x_[i] = 0.4384 * r + 0.3876 * g + 0.1431 * b;
    y_[i] = 0.223 * r + 0.7162 * g + 0.0604 * b;
    z_[i] = 0.0138 * r + 0.0966 * g + 0.7127 * b;
}

void ChannelPalette::mix(const double* values, double* red, double* green, double* blue) const {
    double x = 1.0, y = 1.0, z = 1.0;
    for (int i = 0; i < channelCount(); ++i) {
        // Squaring weakens light tints: value 0.5 weighs 0.25, so a component of 0.8 scales the
        // light by 0.95.
        const double w = values[i] * values[i];
        x = x * (1 - w) + x * x_[i] * w;
        y = y * (1 - w) + y * y_[i] * w;
        z = z * (1 - w) + z * z_[i] * w;
    }
    *red = encode(3.122657 * x - 1.6239623 * y - 0.4892946 * z);
    *green = encode(-0.9783196 * x + 1.921132 * y + 0.0335341 * z);
    *blue = encode(0.0721107 * x - 0.2289581 * y + 1.4079524 * z);
}

void ChannelPalette::mixToRgb8(const double* values, uint8_t* red, uint8_t* green,
                               uint8_t* blue) const {
    double r = 0, g = 0, b = 0;
    mix(values, &r, &g, &b);
    *red = toByte(r);
    *green = toByte(g);
    *blue = toByte(b);
}
