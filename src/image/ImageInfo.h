#pragma once

#include "Rational.h"

#include <cstdint>

// The exposure record of a chart photograph, the values kept as EXIF fractions; every field is
// 0 (absent) until a loader fills it.
class ImageInfo {
public:
    Rational exposureTime; // EXIF 33434, seconds
    Rational fNumber;      // EXIF 33437
    int32_t isoSpeed = 0;  // EXIF 34855
    Rational shutterSpeed; // EXIF 37377, APEX
    Rational aperture;     // EXIF 37378, APEX
    Rational focalLength;  // EXIF 37386, millimetres
};
