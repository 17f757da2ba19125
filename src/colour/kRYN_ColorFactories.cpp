/*
 * Creates colour objects behind their interfaces, so callers need not name the implementing class.
 * Profiles go to the DCP class or the Lcms class, chosen by leading bytes, by file extension or by
 * the profile itself; the generic and display profiles come straight from the Lcms class. Strides
 * for images on new memory or a plain buffer come from stridesOf(), which refuses layouts that
 * overflow before an object is made. The image creators return null on failure, so callers must
 * test the result.
 */
#include "kRYN_ColorFactories.h"

#include "kRYN_ColorImage.h"
#include "kRYN_ColorMatch.h"
#include "kRYN_ColorProfileDCP.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_ColorProfile_Lcms.h"
#include "kRYN_ColorWorld_Lcms.h"

#include <QFileInfo>

#include <cmath>
#include <iterator>
#include <new>

kRYN_ColorMatchIF* kRYN_createColorMatch(kRYN_ColorProfileIF* source,
                                         kRYN_ColorProfileIF* destination, int renderingIntent) {
    // The nothrow form gives null instead of an exception when memory for the object cannot be
    // allocated.
    return new (std::nothrow) kRYN_ColorMatch(source, destination, renderingIntent);
}

kRYN_ColorWorldIF* kRYN_createColorWorld(kRYN_ColorProfileIF* source,
                                         kRYN_ColorProfileIF* destination, int renderingIntent) {
    return kRYN_ColorWorld_Lcms::create(source, destination, renderingIntent);
}

void kRYN_setProfileReadOnly(bool readOnly) {
    kRYN_ColorProfile_Lcms::setReadOnly(readOnly);
}

kRYN_ColorProfileIF* kRYN_openColorProfileFromData(const QByteArray& bytes) {
    // Bytes have no file name, so the leading four decide; the same data opened by path is chosen
    // by extension alone.
    if (bytes.size() > 4 && bytes.startsWith("IIRC"))
        return kRYN_ColorProfileDCP::openFromData(bytes);
    return kRYN_ColorProfile_Lcms::openFromData(bytes);
}

kRYN_ColorProfileIF* kRYN_openColorProfile(const QString& path) {
    if (path.endsWith(QLatin1String(".dcp"), Qt::CaseInsensitive))
        return kRYN_ColorProfileDCP::open(path);
    return kRYN_ColorProfile_Lcms::open(path);
}

kRYN_ColorProfileIF* kRYN_copyColorProfile(const kRYN_ColorProfileIF* profile) {
    if (!profile)
        return nullptr;
    if (profile->isDCP())
        return kRYN_ColorProfileDCP::copy(profile);
    return kRYN_ColorProfile_Lcms::copy(profile);
}

kRYN_ColorProfileIF* kRYN_openGenericXYZProfile() {
    return kRYN_ColorProfile_Lcms::openGenericXYZ();
}

kRYN_ColorProfileIF* kRYN_openGenericLabProfile() {
    return kRYN_ColorProfile_Lcms::openGenericLab();
}

kRYN_ColorProfileIF* kRYN_openDisplayProfile() {
    return kRYN_ColorProfile_Lcms::openDisplay();
}

bool kRYN_isNColorSpace(quint32 signature) {
    // Gray, three-channel and CMYK spaces fall below 5, and an unknown signature counts 0, so they
    // all give false.
    return kRYN_channelCountOfColorSpace(signature) >= 5;
}

int kRYN_channelCountOfColorSpace(quint32 signature) {
    switch (signature) {
    case kRYN_fourCC("GRAY"):
        return 1;
    case kRYN_fourCC("RGB "):
    case kRYN_fourCC("Lab "):
    case kRYN_fourCC("XYZ "):
    case kRYN_fourCC("CMY "):
        return 3;
    case kRYN_fourCC("CMYK"):
        return 4;
    default:
        break;
    }
    const quint32 prefix = signature >> 8;
    const char last = char(signature & 0xFF);
    // 'nCLR' with n a hexadecimal digit 5..F, and 'MCH5' .. 'MCH8'.
    if ((signature & 0x00FFFFFF) == (kRYN_fourCC("xCLR") & 0x00FFFFFF)) {
        // ACLR gives 10 and FCLR gives 15. A digit below 5 or a lower-case letter falls through to
        // 0, so 3CLR is not recognised.
        const char first = char(signature >> 24);
        if (first >= '5' && first <= '9')
            return first - '0';
        if (first >= 'A' && first <= 'F')
            return first - 'A' + 10;
    }
    if (prefix == (kRYN_fourCC("MCHx") >> 8) && last >= '5' && last <= '8')
        return last - '0';
    return 0;
}

QString kRYN_getProfileFolder(int kind) {
    static const char* const subfolders[] = {
        "Tolvenaris Profiles/",
        "Tolvenaris Profiles/Monitor Profiles/",
        "Tolvenaris Profiles/Camera Profiles/",
        "Tolvenaris Profiles/Scanner Profiles/",
        "Tolvenaris Profiles/Printer Profiles/",
        "Tolvenaris Profiles/ColorSpace Profiles/",
    };
    const QString directory = kRYN_getColorDirectory();
    if (kind < 0 || kind >= int(std::size(subfolders)))
        return directory;
    // The names are appended without a separator, so the directory path has to end with one.
    const QString folder = directory + QLatin1String(subfolders[kind]);
    return QFileInfo(folder).isDir() ? folder : directory;
}

QString kRYN_getColorDirectory() {
    return kRYN_ColorProfile_Lcms::colorDirectory();
}

QString kRYN_getSRGBProfilePath() {
    return kRYN_ColorProfile_Lcms::sRGBProfilePath();
}

kRYN_ProfileList kRYN_getInputProfileList(const std::set<quint32>& colorSpaces) {
    return kRYN_getInputProfileListFor(colorSpaces);
}

double kRYN_round(double x) {
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, where floor(x + 0.5) alone would
    // give -2.
    return x > 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

namespace {

// Distances in bytes from one channel, pixel or row to the next; channel is negative for reversed
// order.
struct Strides {
    qint64 channel;
    qint64 pixel;
    qint64 row;
};

// False when the strides do not fit in 64 bits: no buffer of that layout could exist.
bool stridesOf(int width, int bitsPerSample, int channels, int extraChannels, bool reversed,
               Strides& strides) {
    // Sample sizes round up to whole bytes: 12 bits take 2. A width of 100 with 8 bits, 3 channels
    // and 1 extra gives a pixel stride of 4 and a row stride of 400.
    const qint64 bytesPerSample = (qint64(bitsPerSample) + 7) / 8;
    strides.channel = reversed ? -bytesPerSample : bytesPerSample;
    // The builtin returns true on overflow. The pixel stride must come first, because the row
    // stride is computed from it.
    return !__builtin_mul_overflow(qint64(channels) + qint64(extraChannels), bytesPerSample,
                                   &strides.pixel) &&
           !__builtin_mul_overflow(qint64(width), strides.pixel, &strides.row);
}

} // namespace

kRYN_ColorImageIF* kRYN_createColorImage(int width, int height, quint32 colorSpace,
                                         int bitsPerSample, int channels, int extraChannels,
                                         bool reversedChannelOrder) {
    Strides s{};
    if (!stridesOf(width, bitsPerSample, channels, extraChannels, reversedChannelOrder, s))
        return nullptr;
    auto* image = new (std::nothrow) kRYN_ColorImage(width, height, colorSpace, bitsPerSample,
                                                     channels, s.row, s.pixel, s.channel);
    // The object can exist although its pixel memory could not be obtained, so this is tested
    // separately from null.
    if (image && image->allocationFailed()) {
        delete image;
        return nullptr;
    }
    return image;
}

kRYN_ColorImageIF* kRYN_createColorImageOnBuffer(void* data, int width, int height,
                                                 quint32 colorSpace, int bitsPerSample,
                                                 int channels, int extraChannels,
                                                 bool reversedChannelOrder) {
    Strides s{};
    if (!stridesOf(width, bitsPerSample, channels, extraChannels, reversedChannelOrder, s))
        return nullptr;
    return new (std::nothrow) kRYN_ColorImage(data, width, height, colorSpace, bitsPerSample,
                                              channels, s.row, s.pixel, s.channel);
}

kRYN_ColorImageIF* kRYN_createColorImageOnQImage(QImage& image, quint32 colorSpace) {
    // Only these formats store four bytes per pixel as B, G, R, A on this machine.
    const QImage::Format format = image.format();
    if (image.isNull() || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
                           format != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    // bits() detaches shared pixel data first, so the view writes this image only.
    uchar* red = image.bits() + 2;
    return new (std::nothrow) kRYN_ColorImage(red, image.width(), image.height(), colorSpace, 8, 3,
                                              image.bytesPerLine(), 4, -1);
}
