#include "FuzzGuiApplication.h"
#include "FuzzInput.h"
#include "Image.h"

#include <QString>

// A chart photograph as PNG, JPEG (with its Exif segments), BMP or TIFF through the image class,
// which picks its reader by the first bytes: Qt's image plug-ins, the JPEG segment reader and
// libtiff. The file ending is taken from the first byte, so every reader's name is met.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzGuiApplication("fuzz_qt-image");
    static const char* const names[] = {"chart.png", "chart.jpg", "chart.tif", "chart.bmp"};
    const char* name = names[size > 0 ? data[0] % 4 : 0];
    const std::string path = FuzzInputFile::write(data, size, name);
    Image image;
    if (image.loadImage(QString::fromStdString(path), false) == Image::imageLoaded) {
        const RawImage& samples = image.rawImage();
        FUZZ_CHECK(samples.width() > 0 && samples.height() > 0);
    }
    return 0;
}
