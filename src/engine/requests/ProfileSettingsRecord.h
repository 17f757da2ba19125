#pragma once

#include <cstdint>

// The profile kind and light settings a job hands to the profiling run.
struct ProfileSettingsRecord {
    int32_t illuminantMode = 0; // 0 "As Shot", 1 "D65 + Std. Illuminant A" (two shots)
    int32_t observer = 0;       // 0 2 degree, 1 10 degree
    int32_t profileType = 1;    // the job's profile type code
    int32_t greyWeight = 0;     // 0 "Auto", 1 "More", 2 "Much More"
    int32_t reserved = 0;
    float exposureOffset = 0.0f; // stops
    uint8_t whiteMapBalanced = 0;
};
