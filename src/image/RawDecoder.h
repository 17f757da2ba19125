#pragma once

#include "LoadCallbacks.h"

#include <QString>

class ImageInfo;
class RawImageIF;

// Decodes a camera raw file through LibRaw as dcraw's "-4 -o 0 -r 1 1 1 1" would: linear
// 16-bit samples in the camera's own colours, no white balance, no automatic brightening.
// The picture is turned upright and reduced by the size rule while it is copied into the sink,
// so no full-size copy is made. Progress rises from 0 to the hooks' end fraction and never
// falls; the abort function is asked at every step. The hooks belong to one decode (they reach
// LibRaw's callbacks as that decode's user data), so decodes on several threads at once keep
// their progress and cancellation apart. Nothing throws.
class RawDecoder {
public:
    enum class Status { Decoded, Failed, Cancelled };

    // Progress and abort functions of one decode (null functions are not called) and the
    // fraction the decode reaches at its end.
    struct Hooks {
        void* context = nullptr;
        ProgressFunction progress = nullptr;
        AbortFunction abort = nullptr;
        double endFraction = 1.0;
    };

    // Fills sink (make, model and unique camera model included) and, when given, info. On
    // failure or cancellation the sink is left empty, and a failure puts into `failure` (when
    // given) why, in the user's words (LoadFailure). A path that is not a regular file of at
    // most 2 GiB fails at once; so does a file that ends early or whose data are damaged.
    static Status decode(const QString& path, RawImageIF* sink, ImageInfo* info, int maxSize,
                         const Hooks& hooks, QString* failure = nullptr);
    // As above without progress or abort.
    static Status decode(const QString& path, RawImageIF* sink, ImageInfo* info, int maxSize);
};
