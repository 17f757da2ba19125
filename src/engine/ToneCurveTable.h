#pragma once

#include <cstdint>

// A tone curve of the polynomial model: up to 100 (x, y) points in increasing x, looked up by
// linear interpolation. A count of 0 means no curve.
struct ToneCurveTable {
    static constexpr int kMaxPoints = 100;
    int16_t count;
    float points[kMaxPoints][2];
};
