#pragma once

#include <algorithm>
#include <cstdint>

// Transfer tables that a Capture One TIFF applied to the device values before they were
// measured; the optimiser's model runs every device value through them first.
struct InputTables {
    int32_t kind;      // 1: one table for all channels, 3: one table per channel
    int32_t size;      // entries per table: 65536 or 256; other sizes leave values unchanged
    const uint16_t* const* tables; // 16-bit entries, 0 to 65535
};

// The linear value (0..1) of a device value x (0..1) through a transfer table of `size` entries
// spanning 0..1, interpolated between its two nearest entries. The fit and the profile's input
// tables both read the table this way, so that a patch's value is the one the profile gives it.
inline float TransferTableValue(const uint16_t* table, int32_t size, float x) {
    const float scaled = (x > 0.0f ? std::min(x, 1.0f) : 0.0f) * float(size - 1);
    const int32_t j = std::min(int32_t(scaled), size - 2);
    const float f = scaled - float(j);
    return ((1.0f - f) * table[j] + f * table[j + 1]) / 65535.0f;
}
