#pragma once

// The integer reduction of chart photographs to about maxSize pixels on the longer side: the
// result keeps every factor-th row and column from row and column 0 and has width / factor by
// height / factor pixels.
class SizeRule {
public:
    // 1 when maxSize < 1 or the longer side fits, else longer side / maxSize (never rounded up).
    static int factor(int width, int height, int maxSize) {
        const int longer = width > height ? width : height;
        if (maxSize < 1 || longer <= maxSize)
            return 1;
        return longer / maxSize;
    }
};
