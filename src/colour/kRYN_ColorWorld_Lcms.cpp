/*
 * Converts colours and whole images from one ICC profile to another through Little CMS. create()
 * hands out a world only when the constructor could open both profiles and build a transform
 * between them; further transforms are made on demand and kept per pair of sample formats. The
 * array methods go through translate(), which turns doubles into 16-bit words, or into re-encoded
 * doubles for L*a*b*, and back. transformImage() goes row by row, letting Little CMS use the image
 * memory directly where the layout allows and otherwise copying through packRow() and unpackRow().
 * Conversions between 16-bit XYZ and 16-bit L*a*b* images bypass the profiles.
 */
#include "kRYN_ColorWorld_Lcms.h"

#include "ColourLog.h"
#include "Lab16.h"
#include "base/VectorState.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMath.h"
#include "kRYN_ColorProfileIF.h"

#include <QByteArray>
#include <QDebug>

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Picks the entry of spaceInfo(); translate() also compares with Lab to choose between buffers of
// doubles and buffers of words.
enum Space { Rgb, Cmyk, Xyz, Lab };

// Bitmap formats by the numbering the program has always used.
enum Bitmap {
    RgbTriplets = 2,
    Rgb48 = 10,
    CmykQuads = 32,
    // bitmapFormat() yields this for 8-bit XYZ, but lcmsFormat() has no entry for it and
    // transformImage() refuses it with a log message.
    XyzTriplets = 513,
    LabTriplets = 515,
    // The next four values must stay consecutive: channelsOf() computes the channel count from the
    // distance to this one.
    FiveChannel = 517,
    SixChannel = 518,
    SevenChannel = 519,
    EightChannel = 520,
    Xyz16 = 1281,
    Lab16 = 1283,
};

// The white of the in-process conversions between 16-bit XYZ and L*a*b* images.
constexpr double kWhite[3] = {0.96422, 1.0, 0.82521};

// How translate() presents a space to Little CMS: a caller's double times `scale` is the 16-bit
// word, and a word divided by `scale` is the double again. For L*a*b* the scale is 0 and must not
// be used, since its values travel as doubles.
struct SpaceInfo {
    int channels;
    double scale;
    cmsUInt32Number format;
};

// The XYZ scale maps the interface's 0 to 100 onto words in which 32768 stands for 1.0: 100 *
// 327.68 = 32768. Any value outside the named cases is taken as L*a*b*.
SpaceInfo spaceInfo(int space) {
    switch (space) {
    case Rgb:
        return {3, 65535.0, TYPE_RGB_16};
    case Cmyk:
        return {4, 65535.0, TYPE_CMYK_16};
    case Xyz:
        return {3, 327.68, TYPE_XYZ_16};
    default:
        return {3, 0.0, TYPE_Lab_DBL};
    }
}

// Little CMS's format for the samples of a bitmap format, in channel order and packed; 16-bit
// L*a*b* goes through doubles so that its words keep their own encoding.
cmsUInt32Number lcmsFormat(int bitmap) {
    // The result 0 means that there is no format, and transform() answers it with null.
    switch (bitmap) {
    case RgbTriplets:
        return TYPE_RGB_8;
    case Rgb48:
        return TYPE_RGB_16;
    case CmykQuads:
        return TYPE_CMYK_8;
    case LabTriplets:
        return TYPE_Lab_8;
    case FiveChannel:
        return TYPE_CMYK5_8;
    case SixChannel:
        return TYPE_CMYK6_8;
    case SevenChannel:
        return TYPE_CMYK7_8;
    case EightChannel:
        return TYPE_CMYK8_8;
    case Xyz16:
        return TYPE_XYZ_16;
    case Lab16:
        return TYPE_Lab_DBL;
    default:
        return 0;
    }
}

// Colour channels a bitmap format needs, used to refuse images that have fewer. SevenChannel, for
// example, gives 519 - 517 + 5 = 7.
int channelsOf(int bitmap) {
    switch (bitmap) {
    case CmykQuads:
        return 4;
    case FiveChannel:
    case SixChannel:
    case SevenChannel:
    case EightChannel:
        return bitmap - FiveChannel + 5;
    default:
        return 3;
    }
}

// One side of an image transform: where its rows are and how Little CMS reads them in place.
struct ImageSide {
    const kRYN_ColorImageIF* image;
    int bitmap;
    int bytes;
    int channels;
    // The format that reads or writes the image's rows in place; 0 when the rows must be
    // copied to or from a packed buffer.
    cmsUInt32Number inPlace = 0;
    // Offset from a row's channel 0 of pixel 0 to the pixel's lowest-addressed colour channel.
    qint64 firstOffset = 0;
};

// Decides from the strides whether Little CMS can walk the image's rows itself. Whatever fits
// neither pattern, such as planar data or a negative pixel stride, keeps inPlace at 0 and is
// copied instead, so a layout not handled here costs time but is still converted.
ImageSide describe(const kRYN_ColorImageIF* image, int bitmap) {
    ImageSide side{image, bitmap, image->bytesPerSample(), image->channels()};
    const qint64 bytes = side.bytes, channel = image->channelStride(), pixel = image->pixelStride();
    // 16-bit L*a*b* is handed over as doubles, so its rows never match the format in memory. A
    // pixel stride that is not a whole number of samples cannot be expressed as extra channels.
    if (bitmap == Lab16 || pixel % bytes != 0)
        return side;
    // Samples to skip after the colour channels of each pixel: 8-bit RGB with a pixel stride of 4
    // and 3 channels gives 4 / 1 - 3 = 1. It is negative when pixels lie closer together than
    // their channels need, and both branches below then fail.
    const qint64 extra = pixel / bytes - side.channels;
    const cmsUInt32Number base = lcmsFormat(bitmap);
    // The extra count has only three bits in a Little CMS format, so a value above 7 would spill
    // into the neighbouring fields.
    if (channel == bytes && extra >= 0 && extra <= 7) {
        side.inPlace = base | EXTRA_SH(extra);
    } else if (channel == -bytes && (extra == 0 || extra == 1)) {
        // Reversed channels, the extra channel (if any) after them: BGR, BGRA, KYMC.
        side.inPlace = base | DOSWAP_SH(1) | EXTRA_SH(extra) | SWAPFIRST_SH(extra);
        // Channel 0 has the highest address here, while Little CMS wants the address where the
        // pixel begins. For 8-bit BGR that is -(3 - 1) * 1 = -2 bytes from the red sample, for
        // 16-bit BGR -4. SWAPFIRST above is what tells BGRA from ABGR when there is an extra
        // channel.
        side.firstOffset = -(side.channels - 1) * bytes;
    }
    return side;
}

// Copying the bytes lets a sample sit at any address, since image strides need not keep words
// aligned. The word is taken in the machine's own byte order.
quint16 loadWord(const quint8* p) {
    quint16 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

void storeWord(quint8* p, quint16 word) {
    std::memcpy(p, &word, sizeof word);
}

// Copies row `y` of an image into a packed buffer in Little CMS's channel order; 16-bit L*a*b*
// becomes doubles. `bytesToWords` widens 8-bit samples b to the 16-bit words 257 b.
void packRow(const ImageSide& side, int y, quint8* buffer, bool bytesToWords) {
    const kRYN_ColorImageIF* image = side.image;
    // Every sample is reached from channel 0 of pixel 0 by adding strides, which may be negative,
    // so planar and reversed images need no case of their own.
    const quint8* row = image->sampleAddress(y, 0, 0);
    const qint64 pixel = image->pixelStride(), channel = image->channelStride();
    for (int x = 0; x < image->width(); ++x) {
        const quint8* p = row + x * pixel;
        if (side.bitmap == Lab16) {
            // Each pixel takes three doubles, 24 bytes, matching TYPE_Lab_DBL.
            auto* lab = reinterpret_cast<double*>(buffer) + 3 * x;
            Lab16ToLab(loadWord(p), loadWord(p + channel), loadWord(p + 2 * channel), &lab[0],
                       &lab[1], &lab[2]);
        } else if (bytesToWords) {
            // Multiplying by 257 repeats the byte in both halves of the word, so 255 becomes
            // exactly 65535 and 128 becomes 32896.
            auto* words = reinterpret_cast<quint16*>(buffer) + x * side.channels;
            for (int c = 0; c < side.channels; ++c)
                words[c] = quint16(p[c * channel] * 257);
        } else {
            for (int c = 0; c < side.channels; ++c)
                std::memcpy(buffer + (x * side.channels + c) * side.bytes, p + c * channel,
                            size_t(side.bytes));
        }
    }
}

// The reverse of packRow. `wordsToBytes` turns 16-bit results into the bytes of an 8-bit image
// by min((w + 127) >> 8, 255).
void unpackRow(const ImageSide& side, int y, const quint8* buffer, bool wordsToBytes) {
    const kRYN_ColorImageIF* image = side.image;
    // ImageSide holds a const pointer for source and destination alike. The cast is legitimate
    // because transformImage() received the destination as non-const and passes only that side
    // here.
    quint8* row = const_cast<kRYN_ColorImageIF*>(image)->sampleAddress(y, 0, 0);
    const qint64 pixel = image->pixelStride(), channel = image->channelStride();
    for (int x = 0; x < image->width(); ++x) {
        quint8* p = row + x * pixel;
        if (side.bitmap == Lab16) {
            const auto* lab = reinterpret_cast<const double*>(buffer) + 3 * x;
            quint16 words[3];
            LabToLab16(lab, &words[0], &words[1], &words[2]);
            for (int c = 0; c < 3; ++c)
                storeWord(p + c * channel, words[c]);
        } else if (wordsToBytes) {
            const auto* words = reinterpret_cast<const quint16*>(buffer) + x * side.channels;
            // The sum is computed as int and cannot wrap at 16 bits. The limit is needed at the
            // top: 65535 + 127 = 65662 shifts down to 256, which would become 0 in a byte. At the
            // bottom, 128 gives 0 and 129 gives 1.
            for (int c = 0; c < side.channels; ++c)
                p[c * channel] = quint8(std::min((words[c] + 127) >> 8, 255));
        } else {
            for (int c = 0; c < side.channels; ++c)
                std::memcpy(p + c * channel, buffer + (x * side.channels + c) * side.bytes,
                            size_t(side.bytes));
        }
    }
}

// 16-bit XYZ (1.0 = 32768) and 16-bit L*a*b* images converted in-process against kWhite.
void xyzToLabRow(const kRYN_ColorImageIF* source, kRYN_ColorImageIF* destination, int y) {
    // Source and destination have their own strides, so the two images may be laid out
    // differently.
    const quint8* in = source->sampleAddress(y, 0, 0);
    quint8* out = destination->sampleAddress(y, 0, 0);
    const qint64 sp = source->pixelStride(), sc = source->channelStride();
    const qint64 dp = destination->pixelStride(), dc = destination->channelStride();
    for (int x = 0; x < source->width(); ++x) {
        double xyz[3], lab[3];
        // Words divided by 32768 are on the scale of kWhite, whose Y is 1.0; the largest word,
        // 65535, gives just under 2.0.
        for (int c = 0; c < 3; ++c)
            xyz[c] = loadWord(in + x * sp + c * sc) / 32768.0;
        kRYN_xyzToLab(xyz, lab, kWhite);
        quint16 words[3];
        LabToLab16(lab, &words[0], &words[1], &words[2]);
        for (int c = 0; c < 3; ++c)
            storeWord(out + x * dp + c * dc, words[c]);
    }
}

// The counterpart of xyzToLabRow(); it must use the same white, or a round trip would shift the
// colours.
void labToXyzRow(const kRYN_ColorImageIF* source, kRYN_ColorImageIF* destination, int y) {
    const quint8* in = source->sampleAddress(y, 0, 0);
    quint8* out = destination->sampleAddress(y, 0, 0);
    const qint64 sp = source->pixelStride(), sc = source->channelStride();
    const qint64 dp = destination->pixelStride(), dc = destination->channelStride();
    for (int x = 0; x < source->width(); ++x) {
        const quint8* p = in + x * sp;
        double lab[3], xyz[3];
        Lab16ToLab(loadWord(p), loadWord(p + sc), loadWord(p + 2 * sc), &lab[0], &lab[1], &lab[2]);
        kRYN_labToXyz(lab, xyz, kWhite);
        for (int c = 0; c < 3; ++c)
            storeWord(out + x * dp + c * dc, kRYN_xyzToU1Fixed15(xyz[c]));
    }
}

// Size of one pixel in a packed row buffer. Little CMS stores 0 as the byte count of a double
// because 8 does not fit its three-bit field, so TYPE_Lab_DBL gives 8 * 3 = 24 and TYPE_CMYK_8
// gives 4. Extra channels are not counted, so pass the plain format and not an inPlace one.
cmsUInt32Number packedBytesPerPixel(cmsUInt32Number format) {
    const cmsUInt32Number bytes = T_BYTES(format) == 0 ? 8 : T_BYTES(format);
    return bytes * T_CHANNELS(format);
}

} // namespace

// The caller owns the returned object. Null means an unusable profile, a failed allocation of the
// object or no possible transform between the two.
kRYN_ColorWorld_Lcms* kRYN_ColorWorld_Lcms::create(const kRYN_ColorProfileIF* source,
                                                   const kRYN_ColorProfileIF* destination,
                                                   int intent) {
    if (source == nullptr || destination == nullptr || source->isDCP() || destination->isDCP() ||
        !source->isValid() || !destination->isValid())
        return nullptr;
    auto* world = new (std::nothrow) kRYN_ColorWorld_Lcms(source, destination, intent);
    // The constructor reports failure only by leaving the object without a transform; deleting it
    // releases whatever had been opened by then.
    if (world != nullptr && !world->isValid()) {
        delete world;
        world = nullptr;
    }
    return world;
}

// The accepted numbers equal Little CMS's own intent constants and are passed on unchanged. Any
// other number, 7 for instance, becomes perceptual.
int kRYN_ColorWorld_Lcms::platformIntent(int intent) {
    return intent == relativeColorimetric || intent == saturation || intent == absoluteColorimetric
               ? intent
               : perceptual;
}

// Maps an image's colour space signature and sample size to a Bitmap value, with 0 for unsupported
// pairs. Only RGB, XYZ and L*a*b* have a 16-bit form; the multichannel spaces are accepted under
// both of their signatures, such as 5CLR and MCH5.
int kRYN_ColorWorld_Lcms::bitmapFormat(quint32 colorSpace, int bytesPerSample) {
    if (bytesPerSample != 1 && bytesPerSample != 2)
        return 0;
    const bool eight = bytesPerSample == 1;
    switch (colorSpace) {
    case kRYN_fourCC("RGB "):
        return eight ? RgbTriplets : Rgb48;
    case kRYN_fourCC("XYZ "):
        return eight ? XyzTriplets : Xyz16;
    case kRYN_fourCC("Lab "):
        return eight ? LabTriplets : Lab16;
    case kRYN_fourCC("CMYK"):
        return eight ? CmykQuads : 0;
    case kRYN_fourCC("5CLR"):
    case kRYN_fourCC("MCH5"):
        return eight ? FiveChannel : 0;
    case kRYN_fourCC("6CLR"):
    case kRYN_fourCC("MCH6"):
        return eight ? SixChannel : 0;
    case kRYN_fourCC("7CLR"):
    case kRYN_fourCC("MCH7"):
        return eight ? SevenChannel : 0;
    case kRYN_fourCC("8CLR"):
    case kRYN_fourCC("MCH8"):
        return eight ? EightChannel : 0;
    default:
        return 0;
    }
}

kRYN_ColorWorld_Lcms::kRYN_ColorWorld_Lcms(const kRYN_ColorProfileIF* source,
                                           const kRYN_ColorProfileIF* destination, int intent)
    : intent_(platformIntent(intent)) {
    // Each early return leaves transforms_ empty, so isValid() is false, while the destructor
    // still frees the handles made so far.
    if (source == nullptr || destination == nullptr)
        return;
    context_ = cmsCreateContext(nullptr, nullptr);
    if (context_ == nullptr)
        return;
    const QByteArray bytes[2] = {source->data(), destination->data()};
    for (int i = 0; i < 2; ++i) {
        if (bytes[i].isEmpty())
            return;
        // Little CMS keeps its own copy of the memory, so neither `bytes` nor the two profile
        // objects have to outlive this constructor.
        profiles_[i] =
            cmsOpenProfileFromMemTHR(static_cast<cmsContext>(context_), bytes[i].constData(),
                                     cmsUInt32Number(bytes[i].size()));
        if (profiles_[i] == nullptr)
            return;
    }
    // Little CMS fixes the formats of a transform: the world stands when the profiles make
    // one between their own colour spaces.
    transform(cmsFormatterForColorspaceOfProfile(profiles_[0], 2, FALSE),
              cmsFormatterForColorspaceOfProfile(profiles_[1], 2, FALSE));
}

// The order matters: transforms and profiles live in the context and must be released before it.
// Null entries occur in transforms_ for format pairs that failed, and in profiles_ after an early
// return from the constructor.
kRYN_ColorWorld_Lcms::~kRYN_ColorWorld_Lcms() {
    for (auto& entry : transforms_) {
        if (entry.second != nullptr)
            cmsDeleteTransform(entry.second);
    }
    for (void* profile : profiles_) {
        if (profile != nullptr)
            cmsCloseProfile(profile);
    }
    if (context_ != nullptr)
        cmsDeleteContext(static_cast<cmsContext>(context_));
}

// One usable transform is enough. Null entries for refused format pairs do not make a working
// world invalid.
bool kRYN_ColorWorld_Lcms::isValid() const {
    return std::any_of(transforms_.begin(), transforms_.end(),
                       [](const auto& entry) { return entry.second != nullptr; });
}

// Returns the transform for a pair of Little CMS formats, making it on first use. It stays owned
// by transforms_, so callers must not delete it. Layout bits are part of the key: RGB and BGRA
// rows get separate transforms. The map is changed without a lock here, so calls on one object
// must not overlap.
void* kRYN_ColorWorld_Lcms::transform(quint32 inputFormat, quint32 outputFormat) {
    if (profiles_[0] == nullptr || profiles_[1] == nullptr || inputFormat == 0 || outputFormat == 0)
        return nullptr;
    const auto key = std::make_pair(inputFormat, outputFormat);
    const auto found = transforms_.find(key);
    if (found != transforms_.end())
        return found->second;
    cmsHPROFILE profiles[2] = {profiles_[0], profiles_[1]};
    // A precalculated table over linear XYZ has far too few points in the shadows (the XYZ
    // words (100, 100, 100) came out of it as sRGB 1098 where 2652 is right): XYZ input is
    // evaluated through the whole pipeline.
    const cmsUInt32Number flags =
        T_COLORSPACE(inputFormat) == PT_XYZ ? cmsFLAGS_NOOPTIMIZE : cmsFLAGS_HIGHRESPRECALC;
    void* made = cmsCreateMultiprofileTransformTHR(static_cast<cmsContext>(context_), profiles, 2,
                                                   inputFormat, outputFormat,
                                                   cmsUInt32Number(intent_), flags);
    // A null result is stored too, so a pair that Little CMS refused is not tried again on every
    // call.
    transforms_[key] = made;
    return made;
}

// Converts `count` colours in three passes: encode all input into local buffers, transform, decode
// into `out`. Since `out` is written only after all input has been read, both pointers may be the
// same array. A count of 0 is reported as failure.
bool kRYN_ColorWorld_Lcms::translate(const double* in, int inSpace, double* out, int outSpace,
                                     size_t count) {
    if (in == nullptr || out == nullptr || count == 0)
        return false;
    VectorState::clearUpper();
    const SpaceInfo from = spaceInfo(inSpace), to = spaceInfo(outSpace);
    // Little CMS refuses a format whose colour space differs from the profile's, so asking for
    // CMYK output from a world with an RGB destination ends here with false.
    void* t = transform(from.format, to.format);
    if (t == nullptr)
        return false;
    const size_t inValues = count * size_t(from.channels);
    const size_t outValues = count * size_t(to.channels);
    std::vector<quint16> inWords, outWords;
    std::vector<double> inLab, outLab;
    // Only one buffer of each pair is sized; the other stays empty and is not touched later.
    try {
        (inSpace == Lab ? inLab.resize(inValues) : inWords.resize(inValues));
        (outSpace == Lab ? outLab.resize(outValues) : outWords.resize(outValues));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (inSpace == Lab) {
            // The values Little CMS sees are those of their 16-bit encoding.
            quint16 w[3];
            LabToLab16(in + 3 * i, &w[0], &w[1], &w[2]);
            Lab16ToLab(w[0], w[1], w[2], &inLab[3 * i], &inLab[3 * i + 1], &inLab[3 * i + 2]);
        } else {
            for (int c = 0; c < from.channels; ++c) {
                const size_t k = i * size_t(from.channels) + size_t(c);
                inWords[k] = kRYN_roundToWord(in[k] * from.scale);
            }
        }
    }
    const void* input = inSpace == Lab ? static_cast<const void*>(inLab.data()) : inWords.data();
    void* output = outSpace == Lab ? static_cast<void*>(outLab.data()) : outWords.data();
    const size_t inStep = inSpace == Lab ? 3 * sizeof(double) : from.channels * sizeof(quint16);
    const size_t outStep = outSpace == Lab ? 3 * sizeof(double) : to.channels * sizeof(quint16);
    // cmsDoTransform() takes a 32-bit pixel count, so a larger array is passed in several calls,
    // with the pointers advanced by whole colours: 6 bytes for RGB words, 8 for CMYK words, 24 for
    // L*a*b* doubles.
    constexpr size_t chunk = std::numeric_limits<cmsUInt32Number>::max();
    for (size_t done = 0; done < count; done += chunk) {
        const size_t n = std::min(chunk, count - done);
        cmsDoTransform(t, static_cast<const char*>(input) + done * inStep,
                       static_cast<char*>(output) + done * outStep, cmsUInt32Number(n));
    }
    for (size_t i = 0; i < count; ++i) {
        if (outSpace == Lab) {
            // Results are rounded to the 16-bit encoding as well, so callers see the same L*a*b*
            // steps on output as on input.
            quint16 w[3];
            LabToLab16(&outLab[3 * i], &w[0], &w[1], &w[2]);
            Lab16ToLab(w[0], w[1], w[2], &out[3 * i], &out[3 * i + 1], &out[3 * i + 2]);
        } else {
            for (int c = 0; c < to.channels; ++c) {
                const size_t k = i * size_t(to.channels) + size_t(c);
                out[k] = outWords[k] / to.scale;
            }
        }
    }
    return true;
}

// This and the following methods only name the two spaces. Which of them can succeed depends on
// the colour spaces of the source and destination profiles, in that direction.
bool kRYN_ColorWorld_Lcms::labToCMYK(const double* in, double* out, size_t count) {
    return translate(in, Lab, out, Cmyk, count);
}

bool kRYN_ColorWorld_Lcms::labToRGB(const double* in, double* out, size_t count) {
    return translate(in, Lab, out, Rgb, count);
}

bool kRYN_ColorWorld_Lcms::cmykToLab(const double* in, double* out, size_t count) {
    return translate(in, Cmyk, out, Lab, count);
}

bool kRYN_ColorWorld_Lcms::rgbToLab(const double* in, double* out, size_t count) {
    return translate(in, Rgb, out, Lab, count);
}

bool kRYN_ColorWorld_Lcms::xyzToRGB(const double* in, double* out, size_t count) {
    return translate(in, Xyz, out, Rgb, count);
}

bool kRYN_ColorWorld_Lcms::rgbToXYZ(const double* in, double* out, size_t count) {
    return translate(in, Rgb, out, Xyz, count);
}

bool kRYN_ColorWorld_Lcms::rgbToRGB(const double* in, double* out, size_t count) {
    return translate(in, Rgb, out, Rgb, count);
}

bool kRYN_ColorWorld_Lcms::rgbToRGB(double* data, size_t count) {
    // Converting in place works because translate() buffers its input.
    return translate(data, Rgb, data, Rgb, count);
}

// The spaces are taken from the images, not from the profiles; a mismatch shows up when
// transform() returns null. All checks and buffer allocations come before the first row, so a
// false result leaves the destination unchanged.
bool kRYN_ColorWorld_Lcms::transformImage(const kRYN_ColorImageIF* source,
                                          kRYN_ColorImageIF* destination) {
    if (!isValid() || source == nullptr || destination == nullptr)
        return false;
    VectorState::clearUpper();
    const int width = source->width(), height = source->height();
    if (width != destination->width() || height != destination->height() || width < 1 || height < 1)
        return false;
    const int sourceBitmap = bitmapFormat(source->colorSpace(), source->bytesPerSample());
    const int destinationBitmap =
        bitmapFormat(destination->colorSpace(), destination->bytesPerSample());
    if (sourceBitmap == XyzTriplets || destinationBitmap == XyzTriplets) {
        qCWarning(lcColour) << Q_FUNC_INFO << "8-bit XYZ images are not supported";
        return false;
    }
    if (sourceBitmap == 0 || destinationBitmap == 0 ||
        source->channels() < channelsOf(sourceBitmap) ||
        destination->channels() < channelsOf(destinationBitmap))
        return false;

    // These two pairs are computed by formula, so neither the profiles nor the intent influence
    // the result, although the world must still be valid.
    if (sourceBitmap == Xyz16 && destinationBitmap == Lab16) {
        for (int y = 0; y < height; ++y)
            xyzToLabRow(source, destination, y);
        return true;
    }
    if (sourceBitmap == Lab16 && destinationBitmap == Xyz16) {
        for (int y = 0; y < height; ++y)
            labToXyzRow(source, destination, y);
        return true;
    }
    const bool fromXyz = sourceBitmap == Xyz16, toXyz = destinationBitmap == Xyz16;
    // Past this point 16-bit XYZ is paired only with RGB, in either direction. XYZ to XYZ, CMYK or
    // the multichannel spaces is refused.
    if ((fromXyz && destinationBitmap != RgbTriplets && destinationBitmap != Rgb48) ||
        (toXyz && sourceBitmap != RgbTriplets && sourceBitmap != Rgb48))
        return false;

    ImageSide in = describe(source, sourceBitmap);
    ImageSide out = describe(destination, destinationBitmap);
    // 8-bit RGB enters 16-bit XYZ as the words 257 b, and 16-bit XYZ leaves for 8-bit RGB
    // through 16-bit words rounded in a way of their own: Little CMS's 8-bit paths differ.
    const bool bytesToWords = toXyz && sourceBitmap == RgbTriplets;
    const bool wordsToBytes = fromXyz && destinationBitmap == RgbTriplets;
    cmsUInt32Number inFormat = lcmsFormat(sourceBitmap);
    cmsUInt32Number outFormat = lcmsFormat(destinationBitmap);
    // Clearing inPlace forces the copy through packRow(), which does the widening; the format must
    // change along with it, because the buffer then holds words and not the image's bytes.
    if (bytesToWords) {
        in.inPlace = 0;
        inFormat = TYPE_RGB_16;
    }
    if (wordsToBytes) {
        out.inPlace = 0;
        outFormat = TYPE_RGB_16;
    }
    void* t = transform(in.inPlace != 0 ? in.inPlace : inFormat,
                        out.inPlace != 0 ? out.inPlace : outFormat);
    if (t == nullptr)
        return false;

    // One row per side is enough, as the buffers are reused for each row. A 16-bit L*a*b* row of
    // 1000 pixels takes 24000 bytes; a side read or written in place leaves its buffer empty.
    std::vector<quint8> inBuffer, outBuffer;
    try {
        if (in.inPlace == 0)
            inBuffer.resize(size_t(width) * packedBytesPerPixel(inFormat));
        if (out.inPlace == 0)
            outBuffer.resize(size_t(width) * packedBytesPerPixel(outFormat));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Little CMS gets a single row at a time, so padding between rows and the row order in memory
    // never have to be described to it.
    for (int y = 0; y < height; ++y) {
        const void* input;
        if (in.inPlace != 0) {
            input = source->sampleAddress(y, 0, 0) + in.firstOffset;
        } else {
            packRow(in, y, inBuffer.data(), bytesToWords);
            input = inBuffer.data();
        }
        // The offset is 0 unless the channels are reversed, where it moves the pointer back to the
        // lowest byte of the first pixel.
        void* output = out.inPlace != 0 ? destination->sampleAddress(y, 0, 0) + out.firstOffset
                                        : static_cast<void*>(outBuffer.data());
        cmsDoTransform(t, input, output, cmsUInt32Number(width));
        // The results are still in the buffer at this point and must be copied out before the next
        // row overwrites them.
        if (out.inPlace == 0)
            unpackRow(out, y, outBuffer.data(), wordsToBytes);
    }
    return true;
}
