/*
 * Reads, writes and converts the samples of a strided pixel buffer. Construction either adopts a
 * caller's buffer or works out the span the strides cover and allocates it; without a buffer the
 * origin stays null, and the address methods pass that null on for the loops to test. The
 * whole-image operations check the depth, take a row address, then step by pixel and channel
 * stride. Samples go through one load and one store helper that hide one-byte and two-byte storage
 * from the arithmetic in between.
 */
#include "kRYN_ColorImage.h"

#include "kRYN_BezierLut.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_Spline1.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

bool isStorableDepth(int bits) {
    return bits >= 1 && bits <= 16;
}

// Beyond any machine this program runs on: such a request is refused before the allocator sees
// it.
constexpr qint64 maxBufferBytes = qint64(1) << 36;

// 2^bits - 1 for a depth already checked with isStorableDepth.
quint32 maximumOf(int bits) {
    // The shift is unsigned and at most 16 places, so it cannot overflow: 10 bits give 1023, 16
    // bits give 65535.
    return (1u << bits) - 1u;
}

quint32 loadSample(const quint8* p, int bits) {
    if (bits <= 8)
        return *p;
    // Strides and origin may put a 16-bit word at an odd address; memcpy reads it without needing
    // alignment.
    quint16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void storeSample(quint8* p, int bits, quint32 v) {
    if (bits <= 8) {
        *p = quint8(v);
        return;
    }
    const quint16 w = quint16(v);
    std::memcpy(p, &w, sizeof w);
}

// Divides by the maximum of the storage word, not of the depth. The balance factors are ratios of
// sums, so this common divisor cancels out.
double normalizedSample(const quint8* p, int bits) {
    return bits <= 8 ? loadSample(p, bits) / 255.0 : loadSample(p, bits) / 65535.0;
}

// A relative coordinate as a pixel index in 0 .. extent, rounded half upward.
int pixelIndex(double relative, int extent) {
    // For an extent of 10, 0.25 gives floor(3.0) = 3 and 0.24 gives floor(2.9) = 2.
    const double v = std::floor(relative * extent + 0.5);
    // Written as a negation so that NaN also ends up at 0.
    if (!(v > 0.0))
        return 0;
    // The comparison is made in double, before the cast, because converting a value too large for
    // int is undefined.
    return v >= extent ? extent : int(v);
}

// Lowest and highest byte offsets of the samples the strides reach; false on overflow.
bool sampleSpan(int width, int height, int channels, qint64 rowStride, qint64 pixelStride,
                qint64 channelStride, qint64& lowest, qint64& highest) {
    // Both ends start at 0 because the origin itself is a sample.
    lowest = 0;
    highest = 0;
    if (width < 1 || height < 1 || channels < 1)
        return true;
    const std::pair<qint64, qint64> terms[] = {
        {height - 1, rowStride}, {width - 1, pixelStride}, {channels - 1, channelStride}};
    // A negative stride lowers one end, a positive one raises the other. For 2 x 2 pixels of 3
    // one-byte channels with strides 8, 4 and -1, the terms are 8, 4 and -2, so the span runs from
    // -2 to 12.
    for (const auto& [count, stride] : terms) {
        qint64 extent;
        if (__builtin_mul_overflow(count, stride, &extent))
            return false;
        qint64& end = extent < 0 ? lowest : highest;
        if (__builtin_add_overflow(end, extent, &end))
            return false;
    }
    return true;
}

} // namespace

// Checks nothing and leaves ownedBuffer_ null, so the destructor frees no pixels of the caller's.
kRYN_ColorImage::kRYN_ColorImage(void* origin, int width, int height, quint32 colorSpace,
                                 int bitsPerSample, int channels, qint64 rowStride,
                                 qint64 pixelStride, qint64 channelStride)
    : origin_(static_cast<quint8*>(origin)), width_(width), height_(height),
      colorSpace_(colorSpace), bitsPerSample_(bitsPerSample), channels_(channels),
      rowStride_(rowStride), pixelStride_(pixelStride), channelStride_(channelStride) {}

kRYN_ColorImage::kRYN_ColorImage(int width, int height, quint32 colorSpace, int bitsPerSample,
                                 int channels, qint64 rowStride, qint64 pixelStride,
                                 qint64 channelStride)
    : kRYN_ColorImage(nullptr, width, height, colorSpace, bitsPerSample, channels, rowStride,
                      pixelStride, channelStride) {
    // Nothing to address: no sample can be read or written, so no buffer is needed.
    if (!isStorableDepth(bitsPerSample) || width < 1 || height < 1 || channels < 1)
        return;
    // The span ends at the first byte of the highest sample, so one sample size is added: offsets
    // -2 to 12 with one-byte samples need 14 + 1 = 15 bytes. Overflow in any of these sums counts
    // as a failed allocation.
    qint64 lowest = 0;
    qint64 highest = 0;
    qint64 size = 0;
    if (!sampleSpan(width, height, channels, rowStride, pixelStride, channelStride, lowest,
                    highest) ||
        __builtin_sub_overflow(highest, lowest, &size) ||
        __builtin_add_overflow(size, qint64(bytesPerSample()), &size) || size > maxBufferBytes) {
        allocationFailed_ = true;
        return;
    }
    ownedBuffer_ = new (std::nothrow) quint8[size_t(size)];
    if (!ownedBuffer_) {
        allocationFailed_ = true;
        return;
    }
    // Reversed channels and negative strides reach below the origin; keep them in the buffer.
    origin_ = ownedBuffer_ - lowest;
}

kRYN_ColorImage::~kRYN_ColorImage() {
    delete[] ownedBuffer_;
    delete profile_;
}

// Indices are not range-checked. The strides are 64-bit, so the products are computed in 64 bits
// even for int indices.
const quint8* kRYN_ColorImage::sampleAddress(int row, int column, int channel) const {
    if (!origin_)
        return nullptr;
    return origin_ + row * rowStride_ + column * pixelStride_ + channel * channelStride_;
}

quint8* kRYN_ColorImage::sampleAddress(int row, int column, int channel) {
    // as_const selects the const overload; without it this method would call itself.
    return const_cast<quint8*>(std::as_const(*this).sampleAddress(row, column, channel));
}

const quint8* kRYN_ColorImage::rowAddress(int row) const {
    return origin_ ? origin_ + row * rowStride_ : nullptr;
}

quint8* kRYN_ColorImage::rowAddress(int row) {
    return const_cast<quint8*>(std::as_const(*this).rowAddress(row));
}

kRYN_ColorProfileIF* kRYN_ColorImage::setProfile(const kRYN_ColorProfileIF* profile) {
    // Copied before the old one goes, so that attaching the image's own profile again works.
    kRYN_ColorProfileIF* copy = profile ? kRYN_copyColorProfile(profile) : nullptr;
    // The old profile goes even when the copy failed, which leaves the image with none.
    delete profile_;
    profile_ = copy;
    return profile_;
}

// Scales each channel's sum to the mean of the three: sums of 2, 4 and 6 have mean 4 and give
// factors 2, 1 and 0.667. The rectangle excludes x1 and y1, and `out` is written only on success.
bool kRYN_ColorImage::rgbBalanceFactorsInRect(double* out, int x0, int x1, int y0, int y1) const {
    if (!out || colorSpace() != kRYN_fourCC("RGB ") || channels() < 3 ||
        !isStorableDepth(bitsPerSample()))
        return false;
    x1 = std::min(x1, width());
    y1 = std::min(y1, height());
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    const int bits = bitsPerSample();
    double sum[3] = {0.0, 0.0, 0.0};
    for (int y = y0; y < y1; ++y) {
        const quint8* pixel = sampleAddress(y, x0, 0);
        if (!pixel)
            return false;
        for (int x = x0; x < x1; ++x, pixel += pixelStride()) {
            const quint8* sample = pixel;
            for (int c = 0; c < 3; ++c, sample += channelStride())
                sum[c] += normalizedSample(sample, bits);
        }
    }
    // Catches an empty rectangle as well as a channel that is zero throughout, either of which
    // would mean dividing by zero.
    if (sum[0] <= 0.0 || sum[1] <= 0.0 || sum[2] <= 0.0)
        return false;
    const double mean = (sum[0] + sum[1] + sum[2]) / 3.0;
    for (int c = 0; c < 3; ++c)
        out[c] = mean / sum[c];
    return true;
}

bool kRYN_ColorImage::rgbBalanceFactorsInRelativeRect(double* out, double x0, double x1, double y0,
                                                      double y1) const {
    return rgbBalanceFactorsInRect(out, pixelIndex(x0, width()), pixelIndex(x1, width()),
                                   pixelIndex(y0, height()), pixelIndex(y1, height()));
}

bool kRYN_ColorImage::rgbBalanceFactors(double* out) const {
    return rgbBalanceFactorsInRelativeRect(out, 0.0, 1.0, 0.0, 1.0);
}

namespace {

// Calls change(sample, channel) for channels 0, 1, 2 of every pixel; false when the image cannot
// hold Lab (fewer than three channels, unusable depth, no buffer).
template <typename Change> bool forEachLabSample(kRYN_ColorImageIF& image, Change change) {
    // Channels after the third are left as they are. An image without rows succeeds, having
    // nothing to change.
    if (image.channels() < 3 || !isStorableDepth(image.bitsPerSample()))
        return false;
    for (int y = 0; y < image.height(); ++y) {
        quint8* pixel = image.rowAddress(y);
        if (!pixel && image.width() > 0)
            return false;
        for (int x = 0; x < image.width(); ++x, pixel += image.pixelStride()) {
            quint8* sample = pixel;
            for (int c = 0; c < 3; ++c, sample += image.channelStride())
                change(sample, c);
        }
    }
    return true;
}

} // namespace

// Lightness shrinks so that 65535 becomes 65280 (0xFF00). For the other two channels, adding half
// the range modulo the word size flips the top bit, turning 0 into 32768, or into 128 at 8 bits.
// Lightness of 8 bits or less is unchanged.
bool kRYN_ColorImage::labToLegacyLab16() {
    const int bits = bitsPerSample();
    return forEachLabSample(*this, [bits](quint8* sample, int channel) {
        const quint32 v = loadSample(sample, bits);
        if (bits <= 8) {
            if (channel > 0)
                storeSample(sample, bits, (v + 128u) & 0xFFu);
        } else if (channel == 0) {
            storeSample(sample, bits, quint32(std::trunc(v * 0.9961089494163424 + 0.5)));
        } else {
            storeSample(sample, bits, (v + 32768u) & 0xFFFFu);
        }
    });
}

// The inverse: lightness 65280 x 1.00390625 = 65535, and larger inputs are capped there so they do
// not wrap in the 16-bit store. Adding 32768 modulo 65536 undoes itself, hence the same step as in
// the other direction.
bool kRYN_ColorImage::legacyLab16ToLab() {
    const int bits = bitsPerSample();
    return forEachLabSample(*this, [bits](quint8* sample, int channel) {
        const quint32 v = loadSample(sample, bits);
        if (bits <= 8) {
            if (channel > 0)
                storeSample(sample, bits, (v - 128u) & 0xFFu);
        } else if (channel == 0) {
            storeSample(sample, bits, std::min(65535u, quint32(std::trunc(v * 1.00390625 + 0.5))));
        } else {
            storeSample(sample, bits, (v + 32768u) & 0xFFFFu);
        }
    });
}

bool kRYN_ColorImage::copyRow(const kRYN_ColorImageIF* source, int sourceRow, int destinationRow) {
    if (!source || sourceRow < 0 || sourceRow >= source->height() || destinationRow < 0 ||
        destinationRow >= height() || source->width() != width())
        return false;
    const int sourceBits = source->bitsPerSample();
    const int bits = bitsPerSample();
    if (!isStorableDepth(sourceBits) || !isStorableDepth(bits) || source->channels() < 1 ||
        channels() < 1)
        return false;
    // From 8 to 16 bits the factor is 65535 / 255 = 257, so 255 becomes 65535 and 128 becomes
    // 32896; the way back divides by 257.
    const double factor = double(maximumOf(bits)) / double(maximumOf(sourceBits));
    const int shared = std::min(source->channels(), channels());

    const quint8* sourcePixel = source->rowAddress(sourceRow);
    quint8* pixel = rowAddress(destinationRow);
    if (width() > 0 && (!sourcePixel || !pixel))
        return false;
    for (int x = 0; x < width();
         ++x, sourcePixel += source->pixelStride(), pixel += pixelStride()) {
        const quint8* sourceSample = sourcePixel;
        quint8* sample = pixel;
        // Surplus source channels are dropped and surplus destination channels are set to 0. The
        // source pointer moves only for shared channels, so it does not run into samples the
        // source lacks.
        for (int c = 0; c < channels(); ++c, sample += channelStride()) {
            double v = 0.0;
            if (c < shared) {
                v = loadSample(sourceSample, sourceBits);
                sourceSample += source->channelStride();
            }
            if (factor != 1.0)
                v = std::floor(v * factor + 0.5);
            storeSample(sample, bits, quint32(v));
        }
    }
    return true;
}

// Stops at the first row that fails, leaving earlier rows already copied. A count of zero or less
// succeeds without copying.
bool kRYN_ColorImage::copyRows(const kRYN_ColorImageIF* source, int count, int firstSourceRow,
                               int firstDestinationRow) {
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
        ok = copyRow(source, firstSourceRow + i, firstDestinationRow + i);
    return ok;
}

bool kRYN_ColorImage::copyFrom(const kRYN_ColorImageIF* source) {
    // Widths are compared in copyRow, so they go unchecked when the height is 0.
    if (!source || source->height() != height())
        return false;
    return copyRows(source, height(), 0, 0);
}

// `factors`, when given, needs one entry per channel, extra channels included. An 8-bit sample of
// 64 with factor 2, gamma 2 and no curve becomes 0.502, then its square root 0.708, and is stored
// as 181.
bool kRYN_ColorImage::applyFactorsAndCurves(const double* factors, kRYN_BezierLut* lut,
                                            kRYN_Spline1* spline, double gamma, double scale) {
    const int bits = bitsPerSample();
    if (!isStorableDepth(bits))
        return false;
    const double maximum = maximumOf(bits);
    // A gamma of zero or less means no gamma step.
    const double exponent = gamma > 0.0 ? 1.0 / gamma : 1.0;

    for (int y = 0; y < height(); ++y) {
        quint8* pixel = rowAddress(y);
        if (!pixel && width() > 0 && channels() > 0)
            return false;
        for (int x = 0; x < width(); ++x, pixel += pixelStride()) {
            quint8* sample = pixel;
            for (int c = 0; c < channels(); ++c, sample += channelStride()) {
                double v = loadSample(sample, bits) / maximum;
                // Capped before the curve, so factors above 1 cannot push its input past 1.
                if (factors)
                    v = std::min(v * factors[c], 1.0);
                if (spline)
                    v = spline->value(v, 1.0);
                else if (lut)
                    v = lut->value(v);
                else if (exponent != 1.0)
                    v = std::pow(v, exponent);
                // A scale of 0 means no scaling, not black.
                if (scale != 0.0 && scale != 1.0)
                    v = std::min(scale * v, 1.0);
                // Curves may overshoot; a negative value would otherwise wrap round to white.
                v = v > 0.0 ? std::min(v, 1.0) : 0.0;
                // Here v lies within 0 to 1 whatever the curve returned, NaN having become 0, so
                // the rounded result fits the depth.
                storeSample(sample, bits, quint32(std::floor(v * maximum + 0.5)));
            }
        }
    }
    return true;
}
