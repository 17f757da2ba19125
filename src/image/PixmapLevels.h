#pragma once

// Display levels of the pretty pixmap of a 16-bit raw decode: per channel the black and white
// samples and the scale 1 / (white - black), and one gamma.
class PixmapLevels {
public:
    void reset() { *this = PixmapLevels(); }

    bool valid = false;
    int black[3] = {0, 0, 0};
    int white[3] = {65535, 65535, 65535};
    double scale[3] = {1.0, 1.0, 1.0};
    double gamma = 1.0;
};
