#include "FuzzInput.h"
#include "ImageInfo.h"
#include "RawDecoder.h"
#include "RawImage.h"

#include <QString>

namespace {

bool neverAbort(void*) {
    return false;
}

void ignoreProgress(void*, double) {}

} // namespace

// A camera raw file through LibRaw's identification, unpacking and processing and the decoder's
// reduced, upright copy, by its path as the program loads it. A decode that succeeds fills the
// sink whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzInputFile::write(data, size, "shot.dng");
    RawImage sink;
    ImageInfo info;
    const RawDecoder::Hooks hooks{nullptr, &ignoreProgress, &neverAbort, 1.0};
    if (RawDecoder::decode(QString::fromStdString(path), &sink, &info, 200, hooks) ==
        RawDecoder::Status::Decoded) {
        FUZZ_CHECK(sink.width() > 0 && sink.height() > 0);
        FUZZ_CHECK(sink.width() <= 200 && sink.height() <= 200);
    }
    return 0;
}
