#include "FuzzInput.h"
#include "Image.h"

#include <QString>

#include <vector>

// The TIFF structure of an Exif block (the bytes after "Exif\0\0"), as found in a JPEG's APP1
// segment. The block is copied to a buffer of its exact size so that any read past it is caught.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::vector<uint8_t> block(data, data + size);
    ImageInfo info;
    QString make, model;
    Image::parseExifTiffBlock(&info, block.data(), static_cast<int>(block.size()), &make, &model);
    return 0;
}
