#pragma once

#include <cstdint>

// What a DNG camera profile holds beyond its colour matrices, filled by the caller.
struct DcpOptions {
    uint8_t toneCurve;       // write ProfileToneCurve
    uint8_t linearToneCurve; // the tone curve is the identity times exposureScale
    // Set by CurveMatrixOptimizer::dngMatrices (the last call wins); scales the tone curve, or
    // the hue/saturation map when one is written (the writer then sets it to 1.0).
    float exposureScale;
    uint8_t dualIlluminant;
    int32_t calibrationIlluminant1; // EXIF light-source codes: 17 standard light A, 21 D65
    int32_t calibrationIlluminant2;
    uint8_t defaultBlackRender;   // write DefaultBlackRender = 1
    uint8_t forwardMatrix;        // write ForwardMatrix1 (single illuminant only)
    float baselineExposureOffset; // written when above 0
    uint8_t hueSatMap;            // write a hue/saturation map (single illuminant only)
    uint8_t hueSatMapLinear;      // the map's value axis is linear rather than sRGB-encoded
    uint32_t hueDivisions;
    uint32_t saturationDivisions;
    uint32_t valueDivisions;
    // Set by ProfileWriter::writeDCP from the fitted model: the tone-curve input (0 to 1) at
    // which the chart's white arrives. The tone curve keeps the exposure up to there and rolls
    // off above it; 0 (not known) starts the roll-off at black.
    float chartWhite;
};
