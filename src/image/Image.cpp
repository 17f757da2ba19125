/*
 * Loads a picture into an interleaved sample buffer with its camera texts, colour profile and
 * exposure data, then draws screen pixmaps from it. loadImage() clears the old state and picks a
 * decoder: the raw decoder by file extension, otherwise the TIFF or the Qt path by the first
 * bytes. The decoders fill rawImage_ and set rawImageType_, which createPixmapFromRawImage()
 * needs, so loading comes first. That step also leaves levels_ behind for applyPixmapLevels().
 * Progress and abort requests run through the caller's callbacks in both stages.
 */
#include "Image.h"

#include "ChannelPalette.h"
#include "ImageLog.h"
#include "LoadFailure.h"
#include "PixmapToneTable.h"
#include "RawDecoder.h"
#include "SizeRule.h"
#include "SwapBytes.h"
#include "base/VectorState.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QtGlobal>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The longer side that raw files are reduced to.
constexpr int kMaxSize = 2000;
// Pictures beyond this are no chart photograph this program could hold.
constexpr std::size_t kMaxImageFileBytes = std::size_t{2} << 30;
// The most pixels a picture may have, and per byte of its file: photographs compress far less.
constexpr double kMaxPixels = 400e6;
// Both limits apply to files read through Qt, before their pixels are decoded; loadTiffImage() has
// its own checks on strips.
constexpr double kMaxPixelsPerByte = 500.0;

// The service lives in a function-local static, so it is constructed at first use and does not
// depend on the order in which other globals are initialised.
Image::ShortPathService& shortPathService() {
    static Image::ShortPathService service;
    return service;
}

// Without a registered service the path goes through unchanged.
QString shortPath(const QString& path) {
    const Image::ShortPathService& service = shortPathService();
    return service ? service(path) : path;
}

// The bytes 01 02 give 258 with the high byte first and 513 with the low byte first. The caller
// must have checked that two bytes can be read at p.
uint16_t read16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                     : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

// Builds the value from single bytes, so p needs no alignment and the host's byte order does not
// matter. The casts come before the shifts because a byte promoted to int would overflow the sign
// bit when shifted by 24.
uint32_t read32(const uint8_t* p, bool bigEndian) {
    const uint32_t value =
        uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    return bigEndian ? swapBytes32(value) : value;
}

// Whether every chunk of a PNG file ends inside the file (true for any other file): libpng
// allocates what a chunk claims before it reads it, so a few bytes claiming gigabytes would cost
// that much memory and time.
bool pngChunksFitTheFile(const QString& path) {
    // The walk reads the eight bytes of length and type per chunk and skips the data by seeking,
    // so even a large file costs little.
    QFile file(path);
    // A file that cannot be opened also answers true: this check judges PNG chunks, and the
    // picture reader reports the other failures.
    if (!file.open(QIODevice::ReadOnly) || file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return true;
    // Positions and lengths are 64-bit, so adding a claimed length of up to 4 GiB to a position
    // cannot wrap and slip under the size.
    const qint64 size = file.size();
    for (qint64 at = 8; at + 8 <= size;) {
        file.seek(at);
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return false;
        // Chunk lengths are stored with the high byte first and count the data alone. The first
        // chunk of a PNG starts at 8 with 13 data bytes, so the next one starts at 8 + 12 + 13 =
        // 33.
        const qint64 length =
            qint64(read32(reinterpret_cast<const uint8_t*>(header.constData()), true));
        // Length, type, data and check sum.
        if (at + 12 + length > size)
            return false;
        // What follows the end chunk is no part of the picture and is not judged.
        if (header.mid(4, 4) == "IEND")
            return true;
        at += 12 + length;
    }
    // Fewer than eight bytes remain here without an end chunk; the chunks seen so far did fit,
    // which is what was asked.
    return true;
}

// True when length bytes from offset lie inside a block of size bytes (no wrap-around).
bool inside(uint64_t offset, uint64_t length, int size) {
    // The subtraction runs after offset <= size is known, so it cannot wrap. In a block of 100
    // bytes, offset 96 with length 4 passes and length 5 does not.
    return size >= 0 && offset <= static_cast<uint64_t>(size) &&
           length <= static_cast<uint64_t>(size) - offset;
}

// The maker's name in a profile's 'cprt' tag, in ASCII or in UTF-16 with the low byte first.
bool namesMaker(const QByteArray& text) {
    static const QByteArray ascii("Tolvenaris");
    QByteArray utf16;
    for (char c : ascii)
        utf16.append(c).append('\0');
    // A substring search is enough, so the tag's type header and the words around the name do not
    // matter.
    return text.contains(ascii) || text.contains(utf16);
}

// Whether an ICC profile is the maker's own: a 'cprt' tag naming the maker and a 'P1MX' tag.
// Only tags whose data lie inside the profile are looked at.
bool isMakersProfile(const QByteArray& profile) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(profile.constData());
    const int size = profile.size();
    // An ICC profile has a header of 128 bytes, then a four-byte tag count, then from byte 132 the
    // table entries of 12 bytes: signature, offset and size.
    if (!inside(128, 4, size))
        return false;
    const uint32_t count = read32(bytes + 128, true);
    bool named = false, marked = false;
    // The count comes from the file, so the loop also ends at the first entry that is not wholly
    // inside. A profile of 150 bytes has room for the entry at 132 but not for the one at 144,
    // whatever the count says. The 64-bit index keeps 12 * i from wrapping.
    for (uint64_t i = 0; i < count && inside(132 + 12 * i, 12, size); ++i) {
        const uint8_t* entry = bytes + 132 + 12 * i;
        const QByteArray signature(reinterpret_cast<const char*>(entry), 4);
        const uint32_t offset = read32(entry + 4, true), length = read32(entry + 8, true);
        // This mark counts by its presence in the table; its data are not read.
        if (signature == "P1MX")
            marked = true;
        else if (signature == "cprt" && inside(offset, length, size))
            named = named || namesMaker(profile.mid(int(offset), int(length)));
    }
    return named && marked;
}

// The first word is the numerator, the second the denominator. Both are taken as signed, so a
// negative shutter speed value, which EXIF allows, keeps its sign. Eight bytes must be readable at
// p.
Rational rationalAt(const uint8_t* p, bool bigEndian) {
    return Rational(static_cast<int32_t>(read32(p, bigEndian)),
                    static_cast<int32_t>(read32(p + 4, bigEndian)));
}

// The range of all count rationals is checked before the first is written, so out is untouched
// when the answer is false. The product is formed in 64 bits and cannot wrap.
bool readRationalsFromMemory(const uint8_t* block, int size, uint32_t offset, bool bigEndian,
                             int count, Rational* out) {
    if (!block || !out || count < 0 || !inside(offset, uint64_t(count) * 8, size))
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = rationalAt(block + offset + 8 * i, bigEndian);
    return true;
}

// Reads the whole block before decoding it, so a failure leaves out untouched. The length of the
// read is compared as well, because a successful seek does not prove that the offset lies inside
// the file. The device's position is moved.
bool readRationalsFromDevice(QIODevice* file, uint32_t offset, bool bigEndian, int count,
                             Rational* out) {
    if (!file || !out || count < 0 || !file->seek(offset))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 8);
    const qint64 wanted = static_cast<qint64>(bytes.size());
    if (file->read(reinterpret_cast<char*>(bytes.data()), wanted) != wanted)
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = rationalAt(bytes.data() + 8 * i, bigEndian);
    return true;
}

// The text of count bytes at p up to its NUL, as Latin-1.
bool readAsciiFromMemory(const uint8_t* p, uint32_t count, QString* out) {
    // The caller must have made sure that count bytes can be read at p; only null pointers are
    // caught here.
    if (!p || !out)
        return false;
    // A text without a NUL is taken at its full count, since the search then ends at text + count.
    const auto* text = reinterpret_cast<const char*>(p);
    *out = QString::fromLatin1(text, static_cast<int>(std::find(text, text + count, '\0') - text));
    return true;
}

// Decodes the entries of an EXIF directory; readRational(offset, out) fetches one rational
// from wherever the directory came from and answers false when it lies outside.
template <typename ReadRational>
void decodeExifEntries(ImageInfo* info, const uint8_t* entries, uint32_t count, bool bigEndian,
                       ReadRational readRational) {
    // An entry has 12 bytes: tag (2), type (2), value count (4), and four bytes that hold a small
    // value itself or the offset of a larger one. The caller limits count to entries that are
    // really in memory.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 12 * i;
        // The targets below hold one value apiece, so entries with another count are passed over.
        if (read32(entry + 4, bigEndian) != 1)
            continue;
        const uint32_t valueOffset = read32(entry + 8, bigEndian);
        Rational* target = nullptr;
        // The tags of the rationals merely choose a target here; the value is fetched after the
        // switch. Unknown tags leave target null and change nothing.
        switch (read16(entry, bigEndian)) {
        case 33434:
            target = &info->exposureTime;
            break;
        case 33437:
            target = &info->fNumber;
            break;
        case 37377:
            target = &info->shutterSpeed;
            break;
        case 37378:
            target = &info->aperture;
            break;
        case 37386:
            target = &info->focalLength;
            break;
        case 34855:
            // A 16-bit value stands in the first two bytes of the value field in either byte
            // order. With the high byte first, 00 C8 00 00 is 200; read as 32 bits it would be
            // 13107200.
            info->isoSpeed = read16(entry + 8, bigEndian);
            break;
        default:
            break;
        }
        // The value goes through a local, so a rational that cannot be fetched leaves the field of
        // info as it was.
        Rational value;
        if (target && readRational(valueOffset, &value))
            *target = value;
    }
}

// libtiff writes its messages to standard error as bare lines; a reader's word on a damaged
// file belongs to this library's diagnostics.
void routeTiffMessages() {
    // libtiff's handlers are global to the process, so they are set once, even when several
    // threads load pictures at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler([](const char* module, const char* format, va_list args) {
            qCWarning(lcImage, "libtiff %s: %s", module ? module : "",
                      qUtf8Printable(QString::vasprintf(format, args)));
        });
        // Warnings go to the debug level because libtiff carries on after them, while errors are
        // logged as warnings.
        TIFFSetWarningHandler([](const char* module, const char* format, va_list args) {
            qCDebug(lcImage, "libtiff %s: %s", module ? module : "",
                    qUtf8Printable(QString::vasprintf(format, args)));
        });
    });
}

} // namespace

// The parameter is taken by value, so the copy or move is finished before this object changes. An
// exception while copying leaves it intact, self-assignment works, and the old contents go away
// with the parameter.
Image& Image::operator=(Image other) {
    swap(other);
    return *this;
}

// Assignment rests on this list: a member missing here would keep its old value through operator=,
// so a new field needs a line too. The callbacks and their context are exchanged along with the
// picture.
void Image::swap(Image& other) {
    std::swap(verbose, other.verbose);
    pixmap_.swap(other.pixmap_);
    prettyPixmap_.swap(other.prettyPixmap_);
    std::swap(levels_, other.levels_);
    rawImage_.swap(other.rawImage_);
    makeText_.swap(other.makeText_);
    modelText_.swap(other.modelText_);
    uniqueModelText_.swap(other.uniqueModelText_);
    std::swap(decodedFromRaw_, other.decodedFromRaw_);
    profileBytes_.swap(other.profileBytes_);
    std::swap(profileIsOwn_, other.profileIsOwn_);
    transferFunction_.swap(other.transferFunction_);
    std::swap(info_, other.info_);
    loadError_.swap(other.loadError_);
    std::swap(decodeProgressEnd_, other.decodeProgressEnd_);
    std::swap(pixmapProgressEnd_, other.pixmapProgressEnd_);
    std::swap(rawImageType_, other.rawImageType_);
    std::swap(abort_, other.abort_);
    std::swap(progress_, other.progress_);
    std::swap(context_, other.context_);
}

// The service is shared by the images of the whole process and no lock guards it, so set it before
// other threads start loading. An empty service restores the use of plain paths.
void Image::setShortPathService(ShortPathService service) {
    shortPathService() = std::move(service);
}

// The context is handed back as the first argument of both functions and is not owned; it must
// stay valid while a load or a drawing runs. Either function may be null, which means no reports
// or no abort.
void Image::setCallbacks(AbortFunction abort, ProgressFunction progress, void* context) {
    abort_ = abort;
    progress_ = progress;
    context_ = context;
}

// The bytes are copied into profileBytes_, so the caller may free them afterwards. Null or a size
// below one clears the profile. The next loadImage() drops it through reset(), so call this after
// loading.
void Image::setSourceFileData(const void* bytes, int size) {
    profileBytes_ =
        bytes && size > 0 ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
}

// Bridge for the raw decoder's hooks: context is the Image that loadImage() put there, not the
// caller's own context, which reportProgress() adds.
void Image::progressCallback(void* context, double fraction) {
    if (context)
        static_cast<Image*>(context)->reportProgress(fraction);
}

// Counterpart of progressCallback() for abort requests; a null context means that nothing asks to
// stop.
bool Image::abortCallback(void* context) {
    return context && static_cast<Image*>(context)->abortRequested();
}

void Image::reportProgress(double fraction) const {
    if (progress_)
        progress_(context_, fraction);
}

bool Image::abortRequested() const {
    return abort_ && abort_(context_);
}

// Drops what belongs to the picture. The callbacks, the two progress ends and verbose stay, since
// they are settings that must outlast a load.
void Image::reset() {
    makeText_.clear();
    modelText_.clear();
    uniqueModelText_.clear();
    decodedFromRaw_ = false;
    profileBytes_.clear();
    profileIsOwn_ = false;
    transferFunction_.clear();
    info_ = ImageInfo();
    rawImageType_ = typeNone;
    rawImage_.release();
    pixmap_ = QPixmap();
    prettyPixmap_ = QPixmap();
    levels_.reset();
    loadError_.clear();
}

// Answers imageUnreadable when the file fails the checks made before decoding, and imageFailed
// when decoding itself yields no picture. The stretching of levels applies to TIFF files alone. No
// pixmap is made here; createPixmapFromRawImage() does that afterwards.
Image::imageLoadingE Image::loadImage(const QString& path, bool stretchLevels) {
    reset();
    routeTiffMessages();
    // The part after the last dot is compared in lower case, so "a.JPG" counts as "jpg". A path
    // without a dot is compared whole, matches nothing in the list and goes to the raw decoder.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? path : path.mid(dot + 1)).toLower();
    static const QStringList imageExtensions = {"bmp", "jpg", "jpeg", "png", "tif", "tiff"};

    if (!imageExtensions.contains(extension)) {
        const RawDecoder::Hooks hooks{this, &Image::progressCallback, &Image::abortCallback,
                                      decodeProgressEnd_};
        const RawDecoder::Status status =
            RawDecoder::decode(shortPath(path), &rawImage_, &info_, kMaxSize, hooks, &loadError_);
        // A sample type of 0 means that the buffer holds no samples, so it counts as a failure
        // even if the decoder reports success. Releasing the buffer keeps remains of a stopped
        // decode from being taken for a picture.
        if (status != RawDecoder::Status::Decoded || rawImage_.sampleType() == 0) {
            rawImage_.release();
            return imageFailed;
        }
        // Together with decodedFromRaw_ this lets createPixmapFromRawImage() draw the second,
        // stretched view.
        rawImageType_ = typeRgb;
        makeText_ = QString::fromLatin1(rawImage_.make());
        modelText_ = QString::fromLatin1(rawImage_.model());
        uniqueModelText_ = QString::fromLatin1(rawImage_.uniqueCameraModel());
        decodedFromRaw_ = true;
        trimCameraTexts();
        return imageLoaded;
    }

    // A FIFO or a device would block or never end in the readers below.
    loadError_ = LoadFailure::ofFile(QFile::encodeName(path), kMaxImageFileBytes);
    if (!loadError_.isEmpty()) {
        qCWarning(lcImage, "Image::loadImage(): %s: %s", qUtf8Printable(path),
                  qUtf8Printable(loadError_));
        return imageUnreadable;
    }
    // From here the content decides, not the extension: a TIFF file named ".jpg" still takes the
    // TIFF path. Ten bytes reach exactly to the end of the name compared at bytes 6 to 9.
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(10) : QByteArray();
    file.close();
    if (head.size() < 10) {
        qCWarning(lcImage, "Image::loadImage(): cannot read 10 bytes of %s", qUtf8Printable(path));
        loadError_ = LoadFailure::unreadablePicture();
        return imageUnreadable;
    }

    bool loaded = false;
    // The two letters are TIFF's byte order marks, low byte first and high byte first.
    if (head.startsWith("II") || head.startsWith("MM")) {
        TIFF* tif = TIFFOpen(shortPath(path).toUtf8().constData(), "r");
        if (tif != nullptr) {
            // The call takes over tif and closes it on success and failure alike, so it must not
            // be used or closed afterwards. The path goes along because the EXIF directory is read
            // through a second handle.
            loaded = loadTiffImage(tif, kMaxSize, &path);
            if (loaded && stretchLevels)
                rawImage_.stretchToFullRange(false);
        }
    } else if (head.mid(6, 4) == "JFIF" || head.mid(6, 4) == "Exif") {
        // The name stands at byte 6 of a JPEG, after two bytes each of start marker, segment
        // marker and segment length. The result of reading the metadata is ignored on purpose of
        // the flow: a picture without them is still loaded.
        loaded = loadOtherImage(path);
        if (loaded)
            readExifFromJpeg(path, &profileBytes_, &info_, &makeText_, &modelText_);
    } else {
        loaded = loadOtherImage(path);
    }
    trimCameraTexts();
    if (!loaded)
        loadError_ = LoadFailure::unreadablePicture();
    return loaded ? imageLoaded : imageFailed;
}

// Strips padding and a maker's name repeated in the model: "Maker  " and "Maker X100" become
// "Maker" and "X100". The trailing blanks must go first, or the padded make would not match the
// start of the model. A model equal to the make ends up empty.
void Image::trimCameraTexts() {
    auto trimTrailing = [](QString& text) {
        int end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
    };
    trimTrailing(makeText_);
    trimTrailing(modelText_);
    if (!makeText_.isEmpty() && modelText_.startsWith(makeText_, Qt::CaseSensitive)) {
        modelText_.remove(0, makeText_.size());
        int start = 0;
        while (start < modelText_.size() && modelText_.at(start) == QLatin1Char(' '))
            ++start;
        modelText_.remove(0, start);
    }
}

// Reads a picture with Qt into 8-bit RGB, dropping alpha. The checks run from cheap to costly, so
// an impossible file is turned down before memory is taken for its pixels. On an abort the buffer
// is released and the answer is false.
bool Image::loadOtherImage(const QString& path) {
    if (!pngChunksFitTheFile(path)) {
        qCWarning(lcImage, "Image::loadImage(): %s has a PNG chunk longer than the file",
                  qUtf8Printable(path));
        return false;
    }
    // A few bytes of header may claim a picture of gigabytes; what the file could hold decides.
    QImageReader reader(path);
    // The size comes from the header without decoding the pixels. Some formats cannot tell it in
    // advance; the size is then invalid, the limits below are skipped and the read decides.
    const QSize size = reader.size();
    // Formed in doubles because 100000 x 100000 pixels would already overflow an int.
    const double pixels = double(size.width()) * double(size.height());
    const double fileBytes = double(QFileInfo(path).size());
    // A file of 1000 bytes may claim 500 x 1000.0 = 500000 pixels, so a header of 1000 x 1000 is
    // turned down. For files above 800000 bytes the fixed limit of 400 million pixels is the
    // tighter one.
    if (size.isValid() && (pixels > kMaxPixels || pixels > kMaxPixelsPerByte * fileBytes)) {
        qCWarning(lcImage, "Image::loadImage(): %s claims %d x %d pixels, more than it can hold",
                  qUtf8Printable(path), size.width(), size.height());
        return false;
    }
    QImage picture;
    if (!reader.read(&picture)) {
        qCWarning(lcImage, "Image::loadImage(): image not loaded!");
        return false;
    }
    // Palette, grey and 24-bit pictures as well as those with 16 bits per channel end here; the
    // loop below reads one 32-bit word per pixel.
    if (picture.depth() != 32) {
        qCWarning(lcImage, "Image::loadImage(): wrong image depth!");
        return false;
    }
    // Other 32-bit layouts (RGBA8888, 30-bit) are brought to the 0xAARRGGBB words read below.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    rawImageType_ = typeRgb;
    const int width = picture.width(), height = picture.height();
    if (!rawImage_.init(width, height, 3, 8, nullptr, nullptr, nullptr, 0, 0))
        return false;
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uint8_t* out = rawImage_.row8(y);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<uint8_t>(qRed(in[x]));
            out[1] = static_cast<uint8_t>(qGreen(in[x]));
            out[2] = static_cast<uint8_t>(qBlue(in[x]));
        }
        reportProgress((y + 1) * decodeProgressEnd_ / height);
        if (abortRequested()) {
            rawImage_.release();
            return false;
        }
    }
    return true;
}

// Reads a strip-based TIFF into rawImage_, reduced by a whole factor through picking pixels, not
// averaging them. Takes ownership of tif even when it fails. A null path merely skips the EXIF
// data. A strip that cannot be read, missing rows or an abort release the buffer and give false,
// so a partial picture does not remain.
bool Image::loadTiffImage(TIFF* tif, int maxSize, const QString* path) {
    if (tif == nullptr)
        return false;
    // The file is closed and the strip buffer freed on every way out.
    std::unique_ptr<TIFF, void (*)(TIFF*)> file(tif, TIFFClose);
    std::unique_ptr<void, void (*)(void*)> strip(nullptr, _TIFFfree);

    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    // These match TIFF's own defaults. A file that does not state its bits per sample thus counts
    // as 1-bit and is turned down below.
    uint16_t bitsPerSample = 1, samplesPerPixel = 1, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE, photometric = 0, planarConfig = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Photometric has no default in TIFF; when the tag is absent the 0 set above stays and the
    // picture becomes typeOtherTiff.
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planarConfig);
    // The copy loop steps from pixel to pixel with the samples side by side, which separate planes
    // do not offer.
    if (planarConfig != PLANARCONFIG_CONTIG) {
        qCDebug(lcImage, "Image::loadTiffImage(): Planes: not contiguous, bad.");
        return false;
    }
    if (TIFFIsTiled(tif)) {
        qCDebug(lcImage, "Image::loadTiffImage(): tiled TIFF files are not supported");
        return false;
    }
    // Samples are read as whole bytes, 16-bit words or 32-bit floats; anything else would be
    // misread (packed samples) or read past the rows.
    const bool isFloat = sampleFormat == SAMPLEFORMAT_IEEEFP;
    if ((isFloat && bitsPerSample != 32) ||
        (!isFloat && bitsPerSample != 8 && bitsPerSample != 16)) {
        qCDebug(lcImage, "Image::loadTiffImage(): %d-bit samples of format %d are not supported",
                bitsPerSample, sampleFormat);
        return false;
    }
    // Sizes are passed on as int from here, so larger ones must stop before the casts.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        samplesPerPixel == 0) {
        qCDebug(lcImage, "Image::loadTiffImage(): no pixels");
        return false;
    }

    const uint32_t strips = TIFFNumberOfStrips(tif);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The default for a missing tag is the largest 32-bit number, meaning one strip for the whole
    // picture; it is cut to the height. The lower bound of 1 keeps a stated 0 from yielding strips
    // without rows.
    rowsPerStrip = std::min(std::max(rowsPerStrip, 1u), height);
    const tmsize_t stripSize = TIFFStripSize(tif);
    const int factor = SizeRule::factor(int(width), int(height), maxSize);
    const int outWidth = int(width) / factor, outHeight = int(height) / factor;
    // A long, narrow picture can vanish in the reduction: 3 columns with a factor of 45 give 3 /
    // 45 = 0.
    if (outWidth < 1 || outHeight < 1) {
        qCDebug(lcImage, "Image::loadTiffImage(): %lu x %lu pixels reduce to none",
                static_cast<unsigned long>(width), static_cast<unsigned long>(height));
        return false;
    }
    const int bytesPerSample = bitsPerSample / 8;
    // Computed in 64 bits, as samples, bytes and width can exceed 32 bits together.
    const uint64_t rowBytes = uint64_t(samplesPerPixel) * bytesPerSample * width;
    if (verbose) {
        qCDebug(lcImage, "TIFF: Image is %ld x %ld pixels", long(width), long(height));
        qCDebug(lcImage, "TIFF: sfm=%d (format), spp=%d (channels), bps=%d (bytes per sample)",
                sampleFormat, samplesPerPixel, bitsPerSample);
        switch (photometric) {
        case PHOTOMETRIC_RGB:
            qCDebug(lcImage, "TIFF: Photometric interpretation: RGB");
            break;
        case PHOTOMETRIC_SEPARATED:
            qCDebug(lcImage, "TIFF: Photometric interpretation: Separated");
            break;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
            qCDebug(lcImage, "TIFF: Photometric interpretation: LAB");
            break;
        default:
            qCDebug(lcImage, "TIFF: Photometric interpretation: unknown (%d)", photometric);
            break;
        }
        qCDebug(lcImage, "TIFF: Planes: contiguous, ok");
        qCDebug(lcImage, "TIFF: Image has %ld strips with %ld rows per strip", long(strips),
                long(rowsPerStrip));
        qCDebug(lcImage, "TIFF: A row has %d bytes, therefore StripSize is %ld", int(rowBytes),
                long(stripSize));
    }
    // A strip must hold its rows; one larger than this is a damaged or hostile header.
    constexpr tmsize_t kLargestStrip = tmsize_t(1) << 30;
    // The test for zero or less comes first, because a negative size cast to unsigned would pass
    // as a huge one.
    if (stripSize <= 0 || uint64_t(stripSize) < rowBytes || stripSize > kLargestStrip ||
        strips == 0) {
        qCDebug(lcImage, "Image::loadTiffImage(): strip size %ld does not fit rows of %lu bytes",
                long(stripSize), static_cast<unsigned long>(rowBytes));
        return false;
    }
    strip.reset(_TIFFmalloc(stripSize));
    if (!strip) {
        qCDebug(lcImage, "allocation of strip memory failed (%d bytes)\n", int(stripSize));
        return false;
    }

    // Samples from the fifth on are inverted, so 255 becomes 0 in 8 bits and 65535 becomes 0 in 16
    // bits. The first four are copied as they are.
    const bool invertInks = photometric == PHOTOMETRIC_SEPARATED && samplesPerPixel > 4;
    // Extra samples of an RGB file, such as alpha, are dropped, so rawImage_ then has three
    // channels while the file's rows keep their wider step.
    const bool skipExtras = photometric == PHOTOMETRIC_RGB && samplesPerPixel > 3;
    const int channels = skipExtras ? 3 : samplesPerPixel;
    // Only a* and b* are shifted; a file of L* alone (or L* and one more sample) has none.
    const bool lab = photometric == PHOTOMETRIC_CIELAB && channels >= 3;
    const int bits = bitsPerSample;
    // The first strip is read before the image is made: a small damaged file may claim a
    // picture of gigabytes, and making it would cost seconds before the first read fails.
    const tmsize_t firstStripBytes = TIFFReadEncodedStrip(tif, 0, strip.get(), stripSize);
    if (firstStripBytes < 1 ||
        uint64_t(firstStripBytes) < uint64_t(std::min(rowsPerStrip, height)) * rowBytes) {
        qCDebug(lcImage, "Image::loadTiffImage(): strip 0 could not be read");
        return false;
    }
    if (!rawImage_.init(outWidth, outHeight, uint16_t(channels), uint16_t(bits), nullptr, nullptr,
                        nullptr, int(width), int(height))) {
        qCDebug(lcImage, "Image::loadTiffImage(): no memory for %d x %d pixels", outWidth,
                outHeight);
        return false;
    }
    // Whole rows may be copied when the rows of the buffer have the same layout and width as those
    // of the file.
    const bool copyRows = factor == 1 && !invertInks && !skipExtras;

    bool stopped = false;
    // written counts rows of the result and row those of the file. Both run on across strips, so
    // the reduction stays even at strip borders.
    int written = 0;
    uint32_t row = 0;
    for (uint32_t s = 0; s < strips && row < height && !stopped; ++s) {
        // The last strip may be shorter: 250 rows at 100 per strip come as 100, 100 and 50.
        const uint32_t rows = std::min(rowsPerStrip, height - row);
        const tmsize_t got =
            s == 0 ? firstStripBytes : TIFFReadEncodedStrip(tif, s, strip.get(), stripSize);
        // A strip that delivers fewer bytes than its rows need is damaged.
        if (got < 1 || uint64_t(got) < uint64_t(rows) * rowBytes) {
            qCDebug(lcImage, "Image::loadTiffImage(): strip %u could not be read", s);
            stopped = true;
            break;
        }
        for (uint32_t r = 0; r < rows; ++r, ++row) {
            // With 100 rows and a factor of 3 the result has 33 rows, but rows 0, 3, ... 99 are 34
            // candidates. The first test stops the last one from being written past the buffer.
            if (written >= outHeight || (factor > 1 && row % uint32_t(factor) != 0))
                continue;
            const auto* in = static_cast<const uint8_t*>(strip.get()) + r * rowBytes;
            // The typed row pointers are turned into byte pointers, so one copy loop serves the
            // three sample sizes.
            uint8_t* out = bits == 8    ? rawImage_.row8(written)
                           : bits == 16 ? reinterpret_cast<uint8_t*>(rawImage_.row16(written))
                                        : reinterpret_cast<uint8_t*>(rawImage_.rowFloat(written));
            if (copyRows) {
                std::memcpy(out, in, size_t(rowBytes));
            } else {
                // The distance in bytes between picked pixels: 3 samples of 2 bytes at a factor of
                // 4 give 24. As outWidth was rounded down, the last picked pixel still lies inside
                // the row.
                const size_t step = size_t(samplesPerPixel) * bytesPerSample * factor;
                for (int x = 0; x < outWidth; ++x, in += step) {
                    for (int c = 0; c < channels; ++c) {
                        const uint8_t* sample = in + c * bytesPerSample;
                        uint8_t* target = out + (size_t(x) * channels + c) * bytesPerSample;
                        std::memcpy(target, sample, size_t(bytesPerSample));
                        if (invertInks && c >= 4) {
                            if (bits == 8) {
                                *target = uint8_t(255 - *target);
                            } else {
                                // The sample passes through a local by memcpy because target is a
                                // byte pointer, and reading it as another type is not allowed in
                                // C++.
                                uint16_t v;
                                std::memcpy(&v, target, 2);
                                v = uint16_t(65535 - v);
                                std::memcpy(target, &v, 2);
                            }
                        }
                    }
                }
            }
            // Files marked ICCLAB are left alone, since their a* and b* are centred already.
            if (lab) {
                // TIFF's CIELab a*, b* are signed; the ICC encodings centre them.
                for (int x = 0; x < outWidth; ++x) {
                    // Unsigned wrap-around does the shift: an a* of -10 is stored as 246, and 246
                    // + 128 = 374 becomes 118, which is 128 - 10. The 16-bit case works the same
                    // way around 32768. Float samples stay as they are.
                    if (bits == 8) {
                        uint8_t* p = out + size_t(x) * channels;
                        p[1] = uint8_t(p[1] + 128);
                        p[2] = uint8_t(p[2] + 128);
                    } else if (bits == 16) {
                        auto* p = reinterpret_cast<uint16_t*>(out) + size_t(x) * channels;
                        p[1] = uint16_t(p[1] + 32768);
                        p[2] = uint16_t(p[2] + 32768);
                    }
                }
            }
            ++written;
        }
        reportProgress((s + 1) * decodeProgressEnd_ / strips);
        if (abortRequested())
            stopped = true;
    }
    // The strips can run out without a read error when the file has too few of them. The rows left
    // over would hold no picture data, so this counts as a failure.
    if (!stopped && written < outHeight) {
        qCDebug(lcImage, "Image::loadTiffImage(): the strips hold %d of %d rows", written,
                outHeight);
        stopped = true;
    }

    profileIsOwn_ = false;
    if (!stopped) {
        // The profile and the texts below point into memory that libtiff frees when the file is
        // closed, so they are copied while it is open.
        uint32_t profileSize = 0;
        void* profile = nullptr;
        if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile &&
            profileSize > 0 && profileSize <= uint32_t(INT32_MAX)) {
            profileBytes_ = QByteArray(static_cast<const char*>(profile), int(profileSize));
            profileIsOwn_ = isMakersProfile(profileBytes_);
        }
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        // The tables have one entry per sample value, 256 for 8 bits and 65536 for 16. The limit
        // also keeps 32-bit samples from shifting 1 out of an int.
        if (bitsPerSample <= 16 &&
            TIFFGetField(tif, TIFFTAG_TRANSFERFUNCTION, &red, &green, &blue) && red)
            transferFunction_ = TransferFunction(1 << bitsPerSample, red, green, blue);
        else
            transferFunction_.clear();
        char* text = nullptr;
        if (TIFFGetField(tif, TIFFTAG_MAKE, &text) && text)
            makeText_ = QString::fromLatin1(text);
        text = nullptr;
        if (TIFFGetField(tif, TIFFTAG_MODEL, &text) && text)
            modelText_ = QString::fromLatin1(text);
        // The offset counts from the start of the file and the directory is in the file's byte
        // order, hence the separate handle and the flag. The limit protects the cast to int.
        toff_t exifOffset = 0;
        if (path != nullptr && TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) &&
            exifOffset <= toff_t(INT32_MAX)) {
            QFile exifFile(*path);
            if (exifFile.open(QIODevice::ReadOnly))
                readExifIfd(&info_, &exifFile, int(exifOffset), TIFFIsBigEndian(tif) != 0);
        }
    }

    switch (photometric) {
    case PHOTOMETRIC_RGB:
        rawImageType_ = typeRgb;
        break;
    case PHOTOMETRIC_SEPARATED:
        rawImageType_ = typeSeparated;
        break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
        rawImageType_ = typeLab;
        break;
    default:
        rawImageType_ = typeOtherTiff;
        break;
    }
    // This overrides the photometric choice, but only for float files with more than 30 samples; a
    // float RGB file with three stays typeRgb and can be drawn.
    if (isFloat && samplesPerPixel > 30)
        rawImageType_ = typeFloat;
    if (stopped)
        rawImage_.release();
    return !stopped;
}

// Walks the JPEG's segments up to the picture data, taking camera texts and exposure values from
// the EXIF segment and joining the ICC profile from its pieces. False means that the file could
// not be opened or does not start as a JPEG; true says nothing about whether metadata were found.
// The profile is replaced only when it is complete.
bool Image::readExifFromJpeg(const QString& path, QByteArray* profile, ImageInfo* info,
                             QString* make, QString* model) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.read(2) != QByteArray("\xFF\xD8", 2))
        return false;
    std::vector<QByteArray> chunks;
    bool chunkTableMade = false;
    for (;;) {
        // The walk ends at the start of the scan (FF DA), because the compressed data behind it
        // are no longer divided into segments with lengths, or at the end marker (FF D9).
        const QByteArray marker = file.read(2);
        if (marker.size() < 2 || marker == QByteArray("\xFF\xDA", 2) ||
            marker == QByteArray("\xFF\xD9", 2))
            break;
        const QByteArray lengthBytes = file.read(2);
        if (lengthBytes.size() < 2)
            break;
        // The length includes its own two bytes, so a value below 2 is invalid and would make the
        // payload negative.
        const int length = read16(reinterpret_cast<const uint8_t*>(lengthBytes.constData()), true);
        if (length < 2)
            break;
        const int payloadSize = length - 2;
        const bool app1 = marker == QByteArray("\xFF\xE1", 2);
        // A length of at least 16 leaves 14 payload bytes, so the name at 0 to 11, the sequence
        // number at 12 and the total at 13 can be read without further checks.
        const bool app2 = marker == QByteArray("\xFF\xE2", 2) && length > 15;
        if (!app1 && !app2) {
            // Other segments are skipped unread. If the seek goes beyond the end, the next marker
            // comes back short and ends the loop.
            if (!file.seek(file.pos() + payloadSize))
                break;
            continue;
        }
        const QByteArray payload = file.read(payloadSize);
        if (payload.size() < payloadSize)
            break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(payload.constData());
        if (app1) {
            // The name takes six bytes, "Exif" and two zeros. The TIFF block starts right after
            // it, and its offsets count from there, so that address is passed on as the block's
            // start.
            if (payloadSize >= 6 && std::memcmp(bytes, "Exif\0", 5) == 0 && info)
                parseExifTiffBlock(info, bytes + 6, payloadSize - 6, make, model);
            continue;
        }
        // Other programs use this segment type for their own data; those segments are passed over
        // without ending the search.
        if (std::memcmp(bytes, "ICC_PROFILE\0", 12) != 0)
            continue;
        // Two length bytes, 14 of header and one of profile data make 17.
        if (length < 17)
            break;
        const int sequence = bytes[12];
        // The first piece fixes the number of slots; totals stated by later pieces are not looked
        // at. A total of 0 leaves the table empty and the next check ends the loop.
        if (!chunkTableMade) {
            chunks.assign(bytes[13], QByteArray());
            chunkTableMade = true;
        }
        // Sequence numbers start at 1, so 0 and numbers beyond the table have no slot.
        if (sequence == 0 || sequence > static_cast<int>(chunks.size()))
            break;
        // Chunks hold at least one byte (length >= 17), so a null slot is an empty one.
        auto slot = chunks.begin() + (sequence - 1);
        // A repeated sequence number goes to the first empty slot instead of overwriting a piece.
        // In a file that numbers its pieces 1, 1, 1 they are thus joined in file order.
        if (!slot->isNull())
            slot = std::find_if(chunks.begin(), chunks.end(),
                                [](const QByteArray& chunk) { return chunk.isNull(); });
        if (slot == chunks.end())
            break;
        *slot = payload.mid(14);
        if (std::none_of(chunks.begin(), chunks.end(),
                         [](const QByteArray& chunk) { return chunk.isNull(); }))
            break;
    }
    const bool complete =
        !chunks.empty() && std::none_of(chunks.begin(), chunks.end(),
                                        [](const QByteArray& chunk) { return chunk.isNull(); });
    // With a piece missing the old contents of *profile stay, as a profile with a gap would be
    // useless.
    if (complete && profile) {
        QByteArray joined;
        for (const QByteArray& chunk : chunks)
            joined += chunk;
        *profile = joined;
    }
    return true;
}

// Reads the first directory of a TIFF block in memory: camera texts go to make and model, and the
// EXIF directory it points to goes on to readExifIfdFromMemory(). Offsets count from block. False
// means a null argument or a bad header; a directory that lies outside still gives true, with
// nothing stored. Either text pointer may be null.
bool Image::parseExifTiffBlock(ImageInfo* info, const uint8_t* block, int size, QString* make,
                               QString* model) {
    if (!block || !info || size < 8)
        return false;
    bool bigEndian = false;
    if (block[0] == 'M' && block[1] == 'M')
        bigEndian = true;
    else if (block[0] != 'I' || block[1] != 'I')
        return false;
    // The number 42 follows the byte order mark in a TIFF header; reading it correctly also
    // confirms the chosen order.
    if (read16(block + 2, bigEndian) != 42)
        return false;
    const uint32_t offset = read32(block + 4, bigEndian);
    if (!inside(offset, 2, size))
        return true;
    const uint32_t count = read16(block + offset, bigEndian);
    // Entries that run past the block's end are not read.
    const uint32_t available = static_cast<uint32_t>((size - offset - 2) / 12);
    // The entries start behind the two bytes of the count.
    const uint8_t* entries = block + offset + 2;
    for (uint32_t i = 0; i < std::min(count, available); ++i) {
        const uint8_t* entry = entries + 12 * i;
        const uint16_t tag = read16(entry, bigEndian);
        const uint16_t type = read16(entry + 2, bigEndian);
        const uint32_t valueCount = read32(entry + 4, bigEndian);
        const uint32_t valueOffset = read32(entry + 8, bigEndian);
        // Tag 271 is the make and 272 the model; type 2 is ASCII text. An empty text is skipped,
        // so it does not replace an earlier value.
        if ((tag == 271 || tag == 272) && type == 2 && valueCount > 0) {
            QString* text = tag == 271 ? make : model;
            // Up to four characters stand in the entry itself, longer texts at the offset.
            const uint8_t* source = valueCount <= 4                         ? entry + 8
                                    : inside(valueOffset, valueCount, size) ? block + valueOffset
                                                                            : nullptr;
            // A text whose range is not wholly inside the block has a null source and is skipped
            // rather than cut short.
            if (text && source)
                readAsciiFromMemory(source, valueCount, text);
        } else if (tag == 34665 && valueOffset <= static_cast<uint32_t>(size)) {
            // Tag 34665 holds the offset of the EXIF directory. It was compared with size first,
            // so the cast to int cannot turn it negative.
            readExifIfdFromMemory(info, block, static_cast<int>(valueOffset), size, bigEndian);
        }
    }
    return true;
}

// Memory counterpart of readExifIfd(), with offsets that count from block. A directory cut off by
// the block's end still yields the entries that fit.
bool Image::readExifIfdFromMemory(ImageInfo* info, const uint8_t* block, int offset, int size,
                                  bool bigEndian) {
    if (!info || !block || offset < 0 || !inside(static_cast<uint64_t>(offset), 2, size))
        return false;
    const uint32_t count = read16(block + offset, bigEndian);
    // A block of 100 bytes with the directory at 8 has room for (100 - 8 - 2) / 12 = 7 whole
    // entries. The check above guarantees that the difference is not negative.
    const uint32_t available = static_cast<uint32_t>((size - offset - 2) / 12);
    decodeExifEntries(info, block + offset + 2, std::min(count, available), bigEndian,
                      [&](uint32_t valueOffset, Rational* out) {
                          return readRationalsFromMemory(block, size, valueOffset, bigEndian, 1,
                                                         out);
                      });
    return true;
}

// Reads an EXIF directory from a device, with offsets that count from the device's start. Unlike
// the memory version it needs the whole directory and gives false if the file ends within it. The
// device's position is changed.
bool Image::readExifIfd(ImageInfo* info, QIODevice* file, int offset, bool bigEndian) {
    if (!info || !file || offset < 0 || !file->seek(offset))
        return false;
    uint8_t countBytes[2];
    if (file->read(reinterpret_cast<char*>(countBytes), 2) != 2)
        return false;
    const uint32_t count = read16(countBytes, bigEndian);
    // The count is read a second time along with the entries, hence the 2 bytes extra. A 16-bit
    // count limits the buffer to 65535 * 12 + 2 = 786422 bytes.
    std::vector<uint8_t> directory(count * 12 + 2);
    const qint64 wanted = static_cast<qint64>(directory.size());
    if (!file->seek(offset) ||
        file->read(reinterpret_cast<char*>(directory.data()), wanted) != wanted)
        return false;
    // The directory is already in memory, so the seeks made to fetch the rationals do not disturb
    // the loop over its entries.
    decodeExifEntries(info, directory.data() + 2, count, bigEndian,
                      [&](uint32_t valueOffset, Rational* out) {
                          return readRationalsFromDevice(file, valueOffset, bigEndian, 1, out);
                      });
    return true;
}

namespace {

// Shares of the samples below the view's black and above its white: a specular highlight, a
// window or a dead pixel does not set the stretch of the whole picture.
constexpr double kViewBlackShare = 0.005;
constexpr double kViewWhiteShare = 0.005;

// Black and white of the view per channel 0-2 of 16-bit samples, at the percentiles above.
void viewLevels(const RawImage& raw, int black[3], int white[3]) {
    const int channels = raw.channels();
    const size_t pixels = size_t(raw.width()) * size_t(raw.height());
    for (int c = 0; c < 3; ++c) {
        // One bin for each 16-bit value, so the levels found are exact sample values.
        std::vector<uint32_t> histogram(65536, 0);
        for (size_t p = 0; p < pixels; ++p)
            ++histogram[raw.sample16At(p * size_t(channels) + size_t(c))];
        const uint64_t below = uint64_t(std::floor(kViewBlackShare * double(pixels)));
        const uint64_t above = uint64_t(std::floor(kViewWhiteShare * double(pixels)));
        uint64_t seen = 0;
        // Of 1000 pixels, 5 may lie below black, so it stops at the value of the sixth darkest
        // sample. In a tiny picture the share rounds down to 0 and black is simply the smallest
        // sample.
        black[c] = 0;
        while (black[c] < 65535 && seen + histogram[size_t(black[c])] <= below)
            seen += histogram[size_t(black[c]++)];
        seen = 0;
        // The walk down stops at black at the latest, so white cannot end below it even in a flat
        // channel.
        white[c] = 65535;
        while (white[c] > black[c] && seen + histogram[size_t(white[c])] <= above)
            seen += histogram[size_t(white[c]--)];
    }
}

} // namespace

// Draws pixmap_ from the loaded samples and, for 16-bit pictures from the raw decoder, a second
// pixmap stretched to the levels of viewLevels(). The members are set at the very end, so an abort
// leaves the earlier pixmaps and levels as they were.
void Image::createPixmapFromRawImage() {
    const int width = rawImage_.width(), height = rawImage_.height();
    const int channels = rawImage_.channels();
    const int type = rawImage_.sampleType();
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QImage pretty;
    // Levels are worked out on a copy, which replaces levels_ once the drawing is complete.
    // Without a stretched view they go back unchanged.
    PixmapLevels levels = levels_;
    // Sample type 1 is 8-bit, 2 is 16-bit, and the rest is handled as float. The three channels
    // are needed by viewLevels() and by the reading of whole pixels below.
    if (decodedFromRaw_ && type == 2 && channels >= 3) {
        int minima[3], maxima[3];
        viewLevels(rawImage_, minima, maxima);
        for (int c = 0; c < 3; ++c) {
            levels.black[c] = minima[c];
            levels.white[c] = maxima[c];
            // A flat channel has no range to stretch; it is drawn black.
            levels.scale[c] = maxima[c] > minima[c] ? 1.0 / (maxima[c] - minima[c]) : 0.0;
        }
        levels.gamma = 1 / 2.2;
        levels.valid = true;
        pretty = QImage(width, height, QImage::Format_RGB32);
    }
    // A picture with fewer than three channels shows its last channel in the missing ones.
    const int source[3] = {0, std::min(1, channels - 1), std::min(2, channels - 1)};
    // The mixer gets cyan, magenta, yellow and a dark grey in place of full black. Further inks of
    // the file do not appear in the preview.
    ChannelPalette inks(4);
    if (rawImageType_ == typeSeparated) {
        inks.setChannelColor(0, 0, 255, 255);
        inks.setChannelColor(1, 255, 0, 255);
        inks.setChannelColor(2, 255, 255, 0);
        inks.setChannelColor(3, 40, 40, 40);
    }
    const double fullScale = type == 2 ? 65535.0 : type == 3 ? 1.0 : 255.0;
    // Gives a sample as a share of its full scale; 8-bit 255 and 16-bit 65535 both give 1. A
    // channel the picture lacks gives 0, that is, no ink.
    auto fraction = [&](int x, int y, int c) -> double {
        if (c >= channels)
            return 0.0;
        switch (type) {
        case 1:
            return rawImage_.sample8(x, y, c) / fullScale;
        case 2:
            return rawImage_.sample16(x, y, c) / fullScale;
        default:
            return rawImage_.sampleFloat(x, y, c);
        }
    };
    VectorState::clearUpper();
    std::optional<PixmapToneTable> tones;
    if (!pretty.isNull())
        tones.emplace(levels);
    for (int y = 0; y < height && channels > 0; ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        QRgb* prettyOut = pretty.isNull() ? nullptr : reinterpret_cast<QRgb*>(pretty.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (rawImageType_ == typeRgb) {
                int rgb[3];
                for (int c = 0; c < 3; ++c) {
                    const int s = source[c];
                    if (type == 1)
                        rgb[c] = rawImage_.sample8(x, y, s);
                    else if (type == 2)
                        rgb[c] = rawImage_.sampleHighByte(x, y, s);
                    else
                        rgb[c] = PixmapToneTable::toByte(rawImage_.sampleFloat(x, y, s) * 255.0);
                }
                out[x] = qRgb(rgb[0], rgb[1], rgb[2]);
                if (prettyOut) {
                    // A stretched view exists only for 16-bit pictures with at least three
                    // channels, so reading three samples here stays inside the pixel.
                    const uint16_t* sample = rawImage_.pixel16(x, y);
                    prettyOut[x] = qRgb(tones->shown(0, sample[0]), tones->shown(1, sample[1]),
                                        tones->shown(2, sample[2]));
                }
            } else if (rawImageType_ == typeSeparated) {
                const double values[4] = {fraction(x, y, 0), fraction(x, y, 1), fraction(x, y, 2),
                                          fraction(x, y, 3)};
                uint8_t r, g, b;
                inks.mixToRgb8(values, &r, &g, &b);
                out[x] = qRgb(r, g, b);
            } else if (x == 0 && y == 0) {
                // Other types, Lab among them, are not drawn and stay black from the fill above.
                // The test for the first pixel keeps this to one message per picture.
                qCWarning(lcImage, "Image::createPixmapFromRawImage(): wrong _rawImageType!");
            }
        }
        // Continues where decoding stopped: with ends of 0.5 and 1.0, the middle row reports 0.5 +
        // 0.5 * 0.5 = 0.75.
        reportProgress(decodeProgressEnd_ +
                       (pixmapProgressEnd_ - decodeProgressEnd_) * (y + 1) / height);
        if (abortRequested())
            return;
    }
    levels_ = levels;
    pixmap_ = QPixmap::fromImage(std::move(picture));
    // Without a stretched view the old one is cleared, so it cannot remain beside a new picture.
    prettyPixmap_ = pretty.isNull() ? QPixmap() : QPixmap::fromImage(std::move(pretty));
}

// Applies the levels of the stretched view to up to three values in place, given as shares of the
// 16-bit range. It gives false and changes nothing when levels_ is not valid or there are more
// values than channels. With black 1000 and white 21000, a sample of 11000 becomes 0.5 and then
// 0.5 ^ (1 / 2.2), about 0.73. Values above white come out above 1, as there is no upper limit
// here.
bool Image::applyPixmapLevels(double* values, int count) const {
    if (!levels_.valid || !values || count > 3 || count > rawImage_.channels())
        return false;
    for (int c = 0; c < count; ++c) {
        // Values below the black level would give the power of a negative number.
        const double level =
            std::max(0.0, (values[c] * 65535 - levels_.black[c]) * levels_.scale[c]);
        values[c] = std::pow(level, levels_.gamma);
    }
    return true;
}
