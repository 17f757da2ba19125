#pragma once

#include "kRYN_ColorProfileIF.h"

class kRYN_ColorImageIF;

// A DNG camera profile (".dcp"): a colour profile the program reads and evaluates itself.
class kRYN_ColorProfileDCPIF : public kRYN_ColorProfileIF {
public:
    ~kRYN_ColorProfileDCPIF() override = default;

    // Turns an "RGB " image of camera values (8 or 16 bits, at least three channels) into a
    // 16-bit "XYZ " image of the same size with 1.0 = 32768. `whiteBalance` (three factors or
    // null) is accepted for callers that pass it and has no effect. False on any failure; the
    // pixels written before it stay written.
    virtual bool apply(const kRYN_ColorImageIF* source, kRYN_ColorImageIF* destination,
                       const double* whiteBalance) const = 0;
    // Inserts the point (x, y) into the tone curve, replacing a point with the same x.
    virtual void addToneCurvePoint(double x, double y) = 0;
};
