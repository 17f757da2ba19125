#pragma once

#include <cstdint>

// Transfer tables that a Capture One TIFF applied to the device values before they were
// measured; the optimiser's model runs every device value through them first.
struct InputTables {
    int32_t kind;      // 1: one table for all channels, 3: one table per channel
    int32_t size;      // entries per table: 65536 or 256; other sizes leave values unchanged
    const uint16_t* const* tables; // 16-bit entries, 0 to 65535
};
