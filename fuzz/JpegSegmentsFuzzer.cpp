#include "FuzzInput.h"
#include "Image.h"

#include <QByteArray>
#include <QString>

// The JPEG marker walk of a chart photograph: Exif block, make and model, ICC profile chunks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzInputFile::write(data, size, "photo.jpg");
    QByteArray profile;
    ImageInfo info;
    QString make, model;
    Image::readExifFromJpeg(QString::fromStdString(path), &profile, &info, &make, &model);
    FUZZ_CHECK(static_cast<size_t>(profile.size()) <= size);
    return 0;
}
