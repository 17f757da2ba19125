#pragma once

#include <cstddef>
#include <cstdint>

// The sample buffer of a chart photograph as the rest of the system sees it: interleaved
// samples, sample (x, y, c) at index (width * y + x) * channels + c, rows without padding.
// Per-sample accessors do not check their arguments or the sample type; the caller picks the
// family (8-bit, 16-bit, float) that matches sampleType() and stays inside the rectangle.
// Nothing here throws.
class RawImageIF {
public:
    virtual ~RawImageIF() = default;

    // Releases the old block and allocates width x height x channels samples of the type given
    // by bits (8, 16 or 32 = float). Full sizes of 0 mean the held size. Texts are cut to 63
    // characters. False, leaving the image empty, for bad sizes or bits, or when the block
    // cannot be allocated.
    virtual bool init(int width, int height, uint16_t channels, uint16_t bits, const char* make,
                      const char* model, const char* uniqueCameraModel, int fullWidth = 0,
                      int fullHeight = 0) = 0;
    // Frees the block; sizes, channels and sample type become 0, the texts stay. True when a
    // block was freed.
    virtual bool release() = 0;
    // Copies bytesPerRow() x height() bytes from source into the block.
    virtual void setSamples(const uint8_t* source) = 0;
    virtual void setSamples(const uint16_t* source) = 0;
    virtual void setSamples(const float* source) = 0;

    virtual uint8_t* pixel8(int x, int y) = 0;
    virtual const uint8_t* pixel8(int x, int y) const = 0;
    virtual uint8_t sample8(int x, int y, int c) const = 0;
    virtual uint8_t sample8At(size_t i) const = 0;
    virtual uint16_t* pixel16(int x, int y) = 0;
    virtual const uint16_t* pixel16(int x, int y) const = 0;
    virtual uint16_t sample16(int x, int y, int c) const = 0;
    virtual uint16_t sample16At(size_t i) const = 0;
    virtual float* pixelFloat(int x, int y) = 0;
    virtual const float* pixelFloat(int x, int y) const = 0;
    virtual float sampleFloat(int x, int y, int c) const = 0;
    virtual float sampleFloatAt(size_t i) const = 0;
    virtual uint8_t* row8(int y) = 0;
    virtual const uint8_t* row8(int y) const = 0;
    virtual uint16_t* row16(int y) = 0;
    virtual const uint16_t* row16(int y) const = 0;
    virtual float* rowFloat(int y) = 0;
    virtual const float* rowFloat(int y) const = 0;
    virtual uint8_t sampleHighByte(int x, int y, int c) const = 0;
    virtual void setSampleFloat(int x, int y, int c, float value) = 0;
    virtual void setSample16(int x, int y, int c, uint16_t value) = 0;
    virtual void setSample8(int x, int y, int c, uint8_t value) = 0;

    // "image width=%d, height=%d, channels=%d, bits=%d\n" in a buffer of this object that the
    // next call overwrites.
    virtual const char* infoText() = 0;
    // 0 empty, 1 unsigned 8-bit, 2 unsigned 16-bit, 3 32-bit float.
    virtual int sampleType() const = 0;
    virtual int fullWidth() const = 0;
    virtual int fullHeight() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual uint16_t channels() const = 0;
    virtual int bitsPerSample() const = 0;
    virtual int bytesPerSample() const = 0;
    virtual size_t bytesPerRow() const = 0;
    virtual const char* make() const = 0;
    virtual const char* model() const = 0;
    virtual const char* uniqueCameraModel() const = 0;

    // Scales the samples so that the largest reaches full scale, per channel or with one factor
    // for all. A channel whose maximum is 0 stays unchanged; float images answer false.
    virtual bool stretchToFullRange(bool perChannel) = 0;
    // Multiplies the first count channels of every pixel (integers rounded half up).
    virtual bool scaleChannels(const double* factors, int count) = 0;
    // Per-channel extremes of 8- and 16-bit images into the arrays that are not null.
    virtual bool channelMinMax(int* minima, int* maxima, int count) const = 0;
};
