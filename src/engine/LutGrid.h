#pragma once

#include <cstdint>

// The grid of a look-up-table element as the grid builders fill it: `gridPoints` nodes per
// input axis and a buffer of `gridBytes` bytes of 16-bit values, written node after node with
// the last input varying fastest.
struct LutGrid {
    int16_t gridPoints;
    uint16_t* grid;
    uint32_t gridBytes;
};
