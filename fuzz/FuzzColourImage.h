#pragma once

#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorProfileIF.h"

#include <QtGlobal>

#include <cstring>
#include <memory>

// A 3 x 2 16-bit RGB picture of black, white, a mid colour and the three primaries: the source of
// every image conversion a target checks. Null when it cannot be made.
inline std::unique_ptr<kRYN_ColorImageIF> makeFuzzSampleImage() {
    std::unique_ptr<kRYN_ColorImageIF> image(
        kRYN_createColorImage(3, 2, kRYN_fourCC("RGB "), 16, 3, 0, false));
    if (!image)
        return image;
    const quint16 samples[18] = {0,     0, 0, 65535, 65535, 65535, 30000, 20000, 10000,
                                 65535, 0, 0, 0,     65535, 0,     0,     0,     65535};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                std::memcpy(image->sampleAddress(y, x, c), &samples[(y * 3 + x) * 3 + c], 2);
    return image;
}

// An empty 3 x 2 16-bit picture of `space` (kRYN_fourCC of its name) to convert into.
inline std::unique_ptr<kRYN_ColorImageIF> makeFuzzDestinationImage(quint32 space) {
    return std::unique_ptr<kRYN_ColorImageIF>(kRYN_createColorImage(3, 2, space, 16, 3, 0, false));
}
