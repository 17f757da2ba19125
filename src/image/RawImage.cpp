/*
 * Holds interleaved 8-bit, 16-bit or float samples in one heap block and does the arithmetic on
 * them. Constructors, create() and clone() all reach init(), which empties the image before it
 * checks sizes and allocates, so a failed call leaves sample type 0 rather than the old picture.
 * That type then steers the row size and the choice of typed loop in scaling and scanning.
 * stretchToFullRange() joins the two: it scans the channel maxima, turns them into factors and
 * hands these to scaleChannels(). Allocation failures show as false, null or an empty image.
 */
#include "RawImage.h"

#include "ImageLog.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

// Clearing all 64 bytes first and copying at most 63 keeps the text terminated; a null source
// gives an empty text. Since the target is cleared before the copy, source must not point into it.
void copyText(char (&target)[64], const char* source) {
    std::memset(target, 0, sizeof target);
    if (source)
        std::strncpy(target, source, sizeof target - 1);
}

int sampleTypeForBits(uint16_t bits) {
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 3;
    default:
        return 0;
    }
}

// Adding 0.5 and cutting off the fraction rounds half up: 5 * 1.5 = 7.5 becomes 8.0 and is stored
// as 8.
template <typename T>
void scaleSamples(T* samples, size_t pixels, uint16_t channels, const double* factors, int count) {
    for (size_t p = 0; p < pixels; ++p, samples += channels)
        for (int c = 0; c < count; ++c) {
            // Negative or non-finite products have no integer; they store 0 instead of
            // undefined behaviour.
            const double value = samples[c] * factors[c] + 0.5;
            // 4294967296 is 2^32, the first value a uint32_t cannot hold. NaN fails both
            // comparisons and so also ends as 0.
            samples[c] = value >= 0.0 && value < 4294967296.0
                             ? static_cast<T>(static_cast<uint32_t>(value))
                             : T(0);
        }
}

// Only narrows what the arrays already hold, so the caller must seed minima high and maxima low,
// with one entry for every channel.
template <typename T>
void scanMinMax(const T* samples, size_t pixels, uint16_t channels, int* minima, int* maxima) {
    for (size_t p = 0; p < pixels; ++p, samples += channels)
        for (int c = 0; c < channels; ++c) {
            minima[c] = std::min<int>(minima[c], samples[c]);
            maxima[c] = std::max<int>(maxima[c], samples[c]);
        }
}

} // namespace

// A constructor cannot return init()'s result; a failure shows only as sampleType() 0, which is
// why create() calls init() itself.
RawImage::RawImage(int width, int height, uint16_t channels, uint16_t bits, const char* make,
                   const char* model, const char* uniqueCameraModel, int fullWidth,
                   int fullHeight) {
    init(width, height, channels, bits, make, model, uniqueCameraModel, fullWidth, fullHeight);
}

// An empty source gives an image without texts, even if release() left some in the source. If the
// block cannot be allocated, the copy has the texts but stays empty.
RawImage::RawImage(const RawImage& other) {
    if (other.sampleType_ == 0)
        return;
    if (init(other.width_, other.height_, other.channels_,
             static_cast<uint16_t>(other.bitsPerSample()), other.make_, other.model_,
             other.uniqueCameraModel_, other.fullWidth_, other.fullHeight_))
        copySamples(other.data_);
}

// The parameter is already a deep copy, so self-assignment works, and the old block is freed when
// the parameter dies. If that copy ran out of memory, this image becomes empty.
RawImage& RawImage::operator=(RawImage other) {
    swap(other);
    return *this;
}

RawImage::~RawImage() {
    release();
}

RawImage* RawImage::create(int width, int height, uint16_t channels, uint16_t bits,
                           const char* make, const char* model, const char* uniqueCameraModel,
                           int fullWidth, int fullHeight) {
    auto* image = new (std::nothrow) RawImage;
    if (image && !image->init(width, height, channels, bits, make, model, uniqueCameraModel,
                              fullWidth, fullHeight)) {
        delete image;
        return nullptr;
    }
    return image;
}

RawImage* RawImage::clone(const RawImageIF* other) {
    const auto* source = dynamic_cast<const RawImage*>(other);
    if (!source)
        return nullptr;
    auto* copy = new (std::nothrow) RawImage(*source);
    // The copy constructor cannot report failure, so a loaded source with an empty copy reveals
    // it. An empty source is no failure and yields an empty copy, not null.
    if (copy && source->sampleType_ != 0 && copy->sampleType_ == 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Exchanges the block pointers without copying samples, so sample pointers taken earlier now
// belong to the other image. infoText_ stays behind, as infoText() rewrites it on each call.
void RawImage::swap(RawImage& other) {
    std::swap(data_, other.data_);
    std::swap(sampleType_, other.sampleType_);
    std::swap(fullWidth_, other.fullWidth_);
    std::swap(fullHeight_, other.fullHeight_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(channels_, other.channels_);
    std::swap(make_, other.make_);
    std::swap(model_, other.model_);
    std::swap(uniqueCameraModel_, other.uniqueCameraModel_);
}

bool RawImage::init(int width, int height, uint16_t channels, uint16_t bits, const char* make,
                    const char* model, const char* uniqueCameraModel, int fullWidth,
                    int fullHeight) {
    // Released before anything is checked: on every failure below the old samples are gone and the
    // sizes are 0, but the new texts are already in place.
    release();
    copyText(make_, make);
    copyText(model_, model);
    copyText(uniqueCameraModel_, uniqueCameraModel);
    const int type = sampleTypeForBits(bits);
    if (type == 0 || width < 0 || height < 0 || fullWidth < 0 || fullHeight < 0) {
        qCWarning(lcImage, "RawImage::init(): bad size %d x %d or bits %d", width, height, bits);
        return false;
    }
    const size_t bytes = bits / 8u;
    const size_t limit = std::numeric_limits<size_t>::max();
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // Dividing the limit avoids the overflow being tested for; w * h is computed only once it is
    // known to fit. With a 32-bit size_t, 40000 x 40000 x 3 channels of 16 bits is refused,
    // because 1600000000 exceeds 4294967295 / 3 / 2 = 715827882.
    if ((w != 0 && h > limit / w) || (channels != 0 && w * h > limit / channels / bytes)) {
        qCWarning(lcImage, "RawImage::init(): %d x %d x %d samples do not fit in memory", width,
                  height, channels);
        return false;
    }
    // A zero-sized block still marks the image as loaded, as a picture of no pixels.
    data_ = new (std::nothrow) uint8_t[std::max<size_t>(1, w * h * channels * bytes)];
    if (!data_) {
        qCWarning(lcImage, "RawImage::init(): out of memory for %d x %d x %d samples", width,
                  height, channels);
        return false;
    }
    // Set only after the allocation succeeded, so a sample type other than 0 always means there is
    // a block.
    sampleType_ = type;
    width_ = width;
    height_ = height;
    channels_ = channels;
    fullWidth_ = fullWidth != 0 ? fullWidth : width;
    fullHeight_ = fullHeight != 0 ? fullHeight : height;
    return true;
}

// Nulling the pointer makes a second call harmless; it then returns false.
bool RawImage::release() {
    const bool hadBlock = data_ != nullptr;
    delete[] data_;
    data_ = nullptr;
    sampleType_ = 0;
    fullWidth_ = fullHeight_ = width_ = height_ = 0;
    channels_ = 0;
    return hadBlock;
}

// Copies raw bytes without converting: source must hold the whole picture in the image's own
// sample type, whichever setSamples() overload was called. An empty image or null source changes
// nothing.
void RawImage::copySamples(const void* source) {
    if (data_ && source)
        std::memcpy(data_, source, bytesPerRow() * static_cast<size_t>(height_));
}

void RawImage::setSamples(const uint8_t* source) {
    copySamples(source);
}
void RawImage::setSamples(const uint16_t* source) {
    copySamples(source);
}
void RawImage::setSamples(const float* source) {
    copySamples(source);
}

const char* RawImage::infoText() {
    std::snprintf(infoText_, sizeof infoText_, "image width=%d, height=%d, channels=%d, bits=%d\n",
                  width_, height_, channels_, bitsPerSample());
    return infoText_;
}

// An empty image also answers 1, hence 8 bits, so emptiness has to be tested through sampleType().
int RawImage::bytesPerSample() const {
    switch (sampleType_) {
    case 3:
        return 4;
    case 2:
        return 2;
    default:
        return 1;
    }
}

size_t RawImage::bytesPerRow() const {
    return static_cast<size_t>(bytesPerSample()) * channels_ * static_cast<size_t>(width_);
}

// All checks come before the first write, so false means unchanged samples. Channels from count on
// are left alone, for example the fourth when count is 3.
bool RawImage::scaleChannels(const double* factors, int count) {
    if (count > channels_ || sampleType_ < 1 || sampleType_ > 3 || (count > 0 && !factors))
        return false;
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    switch (sampleType_) {
    case 1:
        scaleSamples(data_, pixels, channels_, factors, count);
        break;
    case 2:
        scaleSamples(samples16(), pixels, channels_, factors, count);
        break;
    // Only type 3 gets here; floats are neither rounded nor limited.
    default: {
        float* samples = samplesFloat();
        for (size_t p = 0; p < pixels; ++p, samples += channels_)
            for (int c = 0; c < count; ++c)
                samples[c] = static_cast<float>(samples[c] * factors[c]);
    }
    }
    return true;
}

bool RawImage::channelMinMax(int* minima, int* maxima, int count) const {
    if (count > channels_)
        return false;
    // Sized for all channels because the scan visits each of them, even when count asks for fewer.
    // The seeds 65535 and 0 remain as the result when no pixel is scanned.
    std::vector<int> low(channels_, 65535), high(channels_, 0);
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (sampleType_ == 1)
        scanMinMax(data_, pixels, channels_, low.data(), high.data());
    else if (sampleType_ == 2)
        scanMinMax(samples16(), pixels, channels_, low.data(), high.data());
    for (int c = 0; c < count; ++c) {
        if (minima)
            minima[c] = low[c];
        if (maxima)
            maxima[c] = high[c];
    }
    return true;
}

// With 16-bit maxima 13107, 21845 and 4369, perChannel gives factors 5, 3 and 15. Otherwise all
// channels get 65535 / 21845 = 3, which keeps their ratios. No sample exceeds its maximum, so no
// product passes full scale.
bool RawImage::stretchToFullRange(bool perChannel) {
    double fullScale = 0.0;
    if (sampleType_ == 1)
        fullScale = 255.0;
    else if (sampleType_ == 2)
        fullScale = 65535.0;
    else
        return false; // float samples have no scanned maximum to stretch from
    std::vector<int> maxima(channels_);
    if (!channelMinMax(nullptr, maxima.data(), channels_))
        return false;
    // init() accepts 0 channels, and max_element() on an empty vector returns an end iterator that
    // must not be dereferenced.
    const int largest = maxima.empty() ? 0 : *std::max_element(maxima.begin(), maxima.end());
    std::vector<double> factors(channels_);
    for (int c = 0; c < channels_; ++c) {
        const int maximum = perChannel ? maxima[c] : largest;
        // An all-black channel has nothing to stretch; dividing by its 0 would be undefined.
        factors[c] = maximum > 0 ? fullScale / maximum : 1.0;
    }
    return scaleChannels(factors.data(), channels_);
}
