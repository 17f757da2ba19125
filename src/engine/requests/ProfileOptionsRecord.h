#pragma once

#include <cstdint>

// Optional overrides of a profile computation's parameters, handed to the profiling run beside
// its files. Read only when `enable` is non-zero; the defaults are those of a new record.
struct ProfileOptionsRecord {
    uint8_t enable = 0;
    uint8_t transmissive = 0; // replaces the run's transmissive flag
    uint8_t negative = 0;     // replaces the run's negative flag
    // 0 polynomial order 1 without scanSwitch5, 1 order 1, 2 order 5, 3 the order below,
    // 4 fit in XYZ, 5 the matrix builder writes the profile.
    int32_t modelMode = 2;
    int32_t polynomialOrder = 5;
    uint8_t switch1 = 0;          // scanSwitch1
    uint8_t greyPreservation = 0; // maintain_original_gray
    uint8_t switch6 = 0;          // scanSwitch6
    uint8_t switch7 = 0;          // scanSwitch7
    uint8_t optionsFlag1 = 0;     // the profile header's flag bit 2
    uint8_t switch3 = 0;          // scanSwitch3
    uint8_t relativeMapping = 0;  // map_relative
    uint8_t basicGammaIteration = 0;
    uint8_t gammaIteration = 0;
    uint8_t mergeTransform = 0; // merge_transform_with_alt
    uint8_t valueOverride = 0;  // white_luminance becomes `value`
    int32_t value = 98;
    uint8_t levelOverride = 0; // device-white scaling to `level` / 255
    int32_t level = 248;
};
