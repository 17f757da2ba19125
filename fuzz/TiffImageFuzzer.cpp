#include "FuzzGuiApplication.h"
#include "FuzzInput.h"
#include "Image.h"

#include <QString>

// A chart photograph or rendered chart stored as TIFF, loaded by its path as the program loads it:
// libtiff's directory, our strip reading, size reduction and sample conversion, and its Exif.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzGuiApplication("fuzz_tiff-image");
    const std::string path = FuzzInputFile::write(data, size, "chart.tif");
    Image image;
    if (image.loadImage(QString::fromStdString(path), true) == Image::imageLoaded) {
        const RawImage& samples = image.rawImage();
        FUZZ_CHECK(samples.width() > 0 && samples.height() > 0);
    }
    return 0;
}
