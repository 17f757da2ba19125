#pragma once

#include "PixmapLevels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The pretty pixmap's tone curve as one table per channel: the byte shown for every 16-bit
// sample, floor(pow((sample - black) x scale, gamma) x 255 + 0.5) limited to 0..255 (0 below the
// black level). Built once per change of the levels, so that drawing a picture takes a look-up
// per sample instead of a power. Holds 3 x 65536 bytes.
class PixmapToneTable {
public:
    explicit PixmapToneTable(const PixmapLevels& levels);

    uint8_t shown(int channel, uint16_t sample) const {
        return table_[static_cast<size_t>(channel) * kEntries + sample];
    }

    // A value on 0..255 rounded to the byte shown: 0 for anything not above 0 (also NaN), 255
    // from 255 up.
    static int toByte(double value);

private:
    static constexpr size_t kEntries = 65536;
    std::vector<uint8_t> table_;
};
