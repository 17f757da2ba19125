#pragma once

#include "ImageInfo.h"
#include "LoadCallbacks.h"
#include "PixmapLevels.h"
#include "RawImage.h"
#include "TransferFunction.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>

class QIODevice;
typedef struct tiff TIFF;

// One chart photograph: its decoded samples, display pixmaps and levels, camera texts,
// exposure record, transfer function and embedded ICC profile. Camera raw files are decoded
// linearly and reduced to about 2000 pixels on the longer side; JPEG, PNG and BMP keep their
// size. Not thread-safe: one thread works on an image at a time. Nothing throws.
class Image {
public:
    enum imageLoadingE {
        imageUnreadable = 0, // cannot be opened, or fewer than 10 bytes
        imageFailed = 1,     // decoding failed or was cancelled
        imageLoaded = 2,
    };
    // 0 none, 1 RGB picture, 2 separated TIFF, 3 CIELab TIFF, 4 floating-point TIFF, 5 other TIFF.
    enum rawImageTypeE { typeNone = 0, typeRgb, typeSeparated, typeLab, typeFloat, typeOtherTiff };

    // Turns a path into the form handed to the decoders; the path itself by default (Linux has
    // no short paths).
    using ShortPathService = std::function<QString(const QString&)>;

    Image() = default;
    Image(const Image& other) = default;
    Image& operator=(Image other);
    void swap(Image& other);

    static void setShortPathService(ShortPathService service);

    imageLoadingE loadImage(const QString& path, bool stretchLevels);
    // JPEG, PNG and BMP through Qt's reader; only 32-bit pictures are accepted.
    bool loadOtherImage(const QString& path);
    // A TIFF opened by the caller, reduced by the size rule to maxSize while its strips are
    // read; always closes it. Contiguous strips of 8- or 16-bit integer or 32-bit float samples
    // only. CIELab (Photometric 8) comes out in the ICC encodings: 8-bit a*, b* + 128, 16-bit
    // a*, b* + 32768 with L unchanged. Without a path no EXIF data is read. False on failure or
    // cancellation, leaving no samples.
    bool loadTiffImage(TIFF* tif, int maxSize, const QString* path);

    // Builds pixmap and prettyPixmap from the samples; pixmaps need a QGuiApplication.
    void createPixmapFromRawImage();
    // Maps count channel fractions 0..1 into the pretty pixmap's levels, in place.
    bool applyPixmapLevels(double* values, int count) const;

    // Walks the JPEG markers: the Exif block into info, make and model; the ICC profile chunks,
    // when all are present, joined into profile. Any output may be null.
    static bool readExifFromJpeg(const QString& path, QByteArray* profile, ImageInfo* info,
                                 QString* make, QString* model);
    // The TIFF structure inside a JPEG's Exif block (starting after "Exif\0\0"). Every read is
    // bounded by size; entries pointing outside the block are skipped.
    static bool parseExifTiffBlock(ImageInfo* info, const uint8_t* block, int size, QString* make,
                                   QString* model);
    // The EXIF directory at offset of a block of size bytes.
    static bool readExifIfdFromMemory(ImageInfo* info, const uint8_t* block, int offset, int size,
                                      bool bigEndian);
    // The EXIF directory at offset of an open file (offsets from the file's start).
    static bool readExifIfd(ImageInfo* info, QIODevice* file, int offset, bool bigEndian);

    // The two functions handed to the raw decoder; context is the Image.
    static void progressCallback(void* context, double fraction);
    static bool abortCallback(void* context);

    void setCallbacks(AbortFunction abort, ProgressFunction progress, void* context);
    void setDecodeProgressEnd(double fraction) { decodeProgressEnd_ = fraction; }
    void setPixmapProgressEnd(double fraction) { pixmapProgressEnd_ = fraction; }
    double decodeProgressEnd() const { return decodeProgressEnd_; }
    double pixmapProgressEnd() const { return pixmapProgressEnd_; }
    // Replaces the profile bytes with a copy of size bytes (none when size < 1 or bytes null).
    void setSourceFileData(const void* bytes, int size);

    const QPixmap& pixmap() const { return pixmap_; }
    const QPixmap& prettyPixmap() const { return prettyPixmap_; }
    const PixmapLevels& levels() const { return levels_; }
    RawImage& rawImage() { return rawImage_; }
    const RawImage& rawImage() const { return rawImage_; }
    const QString& makeText() const { return makeText_; }
    const QString& modelText() const { return modelText_; }
    const QString& uniqueModelText() const { return uniqueModelText_; }
    bool decodedFromRaw() const { return decodedFromRaw_; }
    const QByteArray& profileBytes() const { return profileBytes_; }
    bool profileIsOwn() const { return profileIsOwn_; }
    const TransferFunction& transferFunction() const { return transferFunction_; }
    const ImageInfo& info() const { return info_; }
    int rawImageType() const { return rawImageType_; }
    // Why the last loadImage failed, in the user's words (LoadFailure); empty after a load that
    // succeeded. A cancelled load may leave one: its caller knows that it cancelled.
    const QString& loadError() const { return loadError_; }

    bool verbose = false;

private:
    void reset();
    void reportProgress(double fraction) const;
    bool abortRequested() const;
    void trimCameraTexts();

    QPixmap pixmap_;
    QPixmap prettyPixmap_;
    PixmapLevels levels_;
    RawImage rawImage_;
    QString makeText_;
    QString modelText_;
    QString uniqueModelText_;
    bool decodedFromRaw_ = false;
    QByteArray profileBytes_;
    bool profileIsOwn_ = false;
    TransferFunction transferFunction_;
    ImageInfo info_;
    QString loadError_;
    double decodeProgressEnd_ = 1.0;
    double pixmapProgressEnd_ = 1.0;
    int rawImageType_ = typeNone;
    AbortFunction abort_ = nullptr;
    ProgressFunction progress_ = nullptr;
    void* context_ = nullptr;
};
