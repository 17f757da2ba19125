#include "FuzzGuiApplication.h"
#include "FuzzInput.h"
#include "Image.h"
#include "zv_LoadImageWorker.h"

#include <QString>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Loads `path` as the image worker does, on this thread; the chart TIFF goes beside it.
void load(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    Image image;
    zv_LoadImageWorker worker(&image, QString::fromStdString(path), QString::fromStdString(folder),
                              false, 6, 4);
    worker.loadImage();
    if (image.rawImageType() != Image::typeNone)
        FUZZ_CHECK(image.rawImage().width() > 0 && image.rawImage().height() > 0);
}

} // namespace

// The chain from a profile's 'targ' tag to the chart picture: the ICC profile is opened, its
// target text written out, drawn as a chart TIFF of 6 x 4 patches and loaded. Inputs that do not
// start as a profile ("acsp" at byte 36 is where a profile says so) go the shorter way, as a
// target text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzGuiApplication("fuzz_chart-tiff");
    const bool profile = size >= 40 && std::memcmp(data + 36, "acsp", 4) == 0;
    load(FuzzInputFile::write(data, size, profile ? "chart.icc" : "chart.txt"));
    return 0;
}
