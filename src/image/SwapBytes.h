#pragma once

#include <cstdint>

// A 32-bit value with its four bytes in reverse order: the readers of TIFF and Exif data take
// every value as little-endian and reverse those of a big-endian ("MM") file.
constexpr uint32_t swapBytes32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}
