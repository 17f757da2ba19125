#include "FuzzInput.h"
#include "Image.h"

#include <QGuiApplication>
#include <QString>

#include <tiffio.h>

namespace {

// Images hold pixmaps, and pixmaps, even null ones, need a QGuiApplication; it lives to the end.
void makeApplication() {
    static int argc = 1;
    static char name[] = "fuzz_tiff-image";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = nullptr;
    if (application)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QGuiApplication(argc, argv);
    // libtiff's messages for every broken file would slow the run down.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

} // namespace

// A chart photograph or rendered chart stored as TIFF, loaded by its path as the program loads it:
// libtiff's directory, our strip reading, size reduction and sample conversion, and its Exif.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    makeApplication();
    const std::string path = FuzzInputFile::write(data, size, "chart.tif");
    Image image;
    if (image.loadImage(QString::fromStdString(path), true) == Image::imageLoaded) {
        const RawImage& samples = image.rawImage();
        FUZZ_CHECK(samples.width() > 0 && samples.height() > 0);
    }
    return 0;
}
