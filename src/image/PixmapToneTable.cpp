#include "PixmapToneTable.h"

#include <cmath>

PixmapToneTable::PixmapToneTable(const PixmapLevels& levels) : table_(3 * kEntries) {
    for (int c = 0; c < 3; ++c) {
        uint8_t* entry = table_.data() + static_cast<size_t>(c) * kEntries;
        for (size_t sample = 0; sample < kEntries; ++sample) {
            // A sample below the black level gives the power of a negative number: NaN, shown 0.
            const double level = (static_cast<int>(sample) - levels.black[c]) * levels.scale[c];
            entry[sample] = static_cast<uint8_t>(toByte(std::pow(level, levels.gamma) * 255.0));
        }
    }
}

int PixmapToneTable::toByte(double value) {
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : static_cast<int>(std::floor(value + 0.5));
}
