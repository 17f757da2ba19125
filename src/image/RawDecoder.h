#pragma once

#include "LoadCallbacks.h"

#include <QString>

class ImageInfo;
class RawImageIF;

// Installs the process-wide progress and abort functions of raw decoding (null functions are
// not called) and the fraction the decode reaches at its end. Set before a decode and cleared
// (null, null, null, 1.0) after it; one raw decode runs at a time.
void set_progress_hooks(void* context, ProgressFunction progress, AbortFunction abort,
                        double endFraction);

// Decodes a camera raw file through LibRaw as dcraw's "-4 -o 0 -r 1 1 1 1" would: linear
// 16-bit samples in the camera's own colours, no white balance, no automatic brightening.
// The picture is turned upright and reduced by the size rule while it is copied into the sink,
// so no full-size copy is made. Progress rises from 0 to the hooks' end fraction and never
// falls; the abort function is asked at every step. Nothing throws.
class RawDecoder {
public:
    enum class Status { Decoded, Failed, Cancelled };

    // Fills sink (make, model and unique camera model included) and, when given, info. On
    // failure or cancellation the sink is left empty.
    static Status decode(const QString& path, RawImageIF* sink, ImageInfo* info, int maxSize);
};
