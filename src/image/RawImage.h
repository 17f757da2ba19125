/*
 * Stores a picture as one untyped byte block plus a sample type, and offers typed views of it. The
 * accessors add one shared offset, counted in samples, to a pointer cast to the wanted type, so
 * the three families differ only in that cast. They check nothing: an image must have been loaded
 * by init(), directly or through a constructor or create(), before a sample is touched. Pointers
 * they return end with the block, at the next init(), release(), assignment or destruction.
 */
#pragma once

#include "RawImageIF.h"

// The one implementation of RawImageIF. Owns its sample block; copies are deep.
class RawImage : public RawImageIF {
public:
    RawImage() = default;
    RawImage(int width, int height, uint16_t channels, uint16_t bits, const char* make,
             const char* model, const char* uniqueCameraModel, int fullWidth = 0,
             int fullHeight = 0);
    RawImage(const RawImage& other);
    // Takes its argument by value so that the copy is finished before this image changes.
    RawImage& operator=(RawImage other);
    ~RawImage() override;

    // A new image as the constructor would make it; null when anything cannot be allocated.
    static RawImage* create(int width, int height, uint16_t channels, uint16_t bits,
                            const char* make, const char* model, const char* uniqueCameraModel,
                            int fullWidth = 0, int fullHeight = 0);
    // A new copy of other when it is a RawImage, else null (also when memory runs out).
    static RawImage* clone(const RawImageIF* other);
    void swap(RawImage& other);

    // Default arguments follow the static type of the call, so these must stay equal to those in
    // RawImageIF, or the same call would differ through a base pointer.
    bool init(int width, int height, uint16_t channels, uint16_t bits, const char* make,
              const char* model, const char* uniqueCameraModel, int fullWidth = 0,
              int fullHeight = 0) override;
    bool release() override;
    void setSamples(const uint8_t* source) override;
    void setSamples(const uint16_t* source) override;
    void setSamples(const float* source) override;

    uint8_t* pixel8(int x, int y) override { return data_ + offset(x, y); }
    const uint8_t* pixel8(int x, int y) const override { return data_ + offset(x, y); }
    uint8_t sample8(int x, int y, int c) const override { return pixel8(x, y)[c]; }
    uint8_t sample8At(size_t i) const override { return data_[i]; }
    uint16_t* pixel16(int x, int y) override { return samples16() + offset(x, y); }
    const uint16_t* pixel16(int x, int y) const override { return samples16() + offset(x, y); }
    uint16_t sample16(int x, int y, int c) const override { return pixel16(x, y)[c]; }
    uint16_t sample16At(size_t i) const override { return samples16()[i]; }
    float* pixelFloat(int x, int y) override { return samplesFloat() + offset(x, y); }
    const float* pixelFloat(int x, int y) const override { return samplesFloat() + offset(x, y); }
    float sampleFloat(int x, int y, int c) const override { return pixelFloat(x, y)[c]; }
    float sampleFloatAt(size_t i) const override { return samplesFloat()[i]; }
    uint8_t* row8(int y) override { return data_ + offset(0, y); }
    const uint8_t* row8(int y) const override { return data_ + offset(0, y); }
    uint16_t* row16(int y) override { return samples16() + offset(0, y); }
    const uint16_t* row16(int y) const override { return samples16() + offset(0, y); }
    float* rowFloat(int y) override { return samplesFloat() + offset(0, y); }
    const float* rowFloat(int y) const override { return samplesFloat() + offset(0, y); }
    // Reads the 16-bit view only: 0x1234 gives 0x12. The low byte is dropped without rounding.
    uint8_t sampleHighByte(int x, int y, int c) const override {
        return static_cast<uint8_t>(sample16(x, y, c) >> 8);
    }
    void setSampleFloat(int x, int y, int c, float value) override { pixelFloat(x, y)[c] = value; }
    void setSample16(int x, int y, int c, uint16_t value) override { pixel16(x, y)[c] = value; }
    void setSample8(int x, int y, int c, uint8_t value) override { pixel8(x, y)[c] = value; }

    const char* infoText() override;
    int sampleType() const override { return sampleType_; }
    int fullWidth() const override { return fullWidth_; }
    int fullHeight() const override { return fullHeight_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    uint16_t channels() const override { return channels_; }
    // Derived from the sample type rather than stored, so the two cannot disagree.
    int bitsPerSample() const override { return bytesPerSample() * 8; }
    int bytesPerSample() const override;
    size_t bytesPerRow() const override;
    const char* make() const override { return make_; }
    const char* model() const override { return model_; }
    const char* uniqueCameraModel() const override { return uniqueCameraModel_; }

    bool stretchToFullRange(bool perChannel) override;
    bool scaleChannels(const double* factors, int count) override;
    bool channelMinMax(int* minima, int* maxima, int count) const override;

private:
    // Offset in samples of pixel (x, y); computed in size_t so that large images do not wrap.
    size_t offset(int x, int y) const {
        // For width 100 and 3 channels, pixel (2, 5) is at (100 * 5 + 2) * 3 = 1506. That is an
        // index of samples, not bytes: typed pointer arithmetic turns it into byte 3012 for 16-bit
        // data.
        return (static_cast<size_t>(width_) * static_cast<size_t>(y) + static_cast<size_t>(x)) *
               channels_;
    }
    size_t sampleCount() const {
        return static_cast<size_t>(width_) * static_cast<size_t>(height_) * channels_;
    }
    // Being const, this serves both kinds of accessor, yet it returns a writable pointer; the
    // const overloads above add the const back in their return types.
    uint16_t* samples16() const { return reinterpret_cast<uint16_t*>(data_); }
    float* samplesFloat() const { return reinterpret_cast<float*>(data_); }
    void copySamples(const void* source);

    // Owned by this object and freed in release(). Non-null exactly when sampleType_ is not 0, so
    // the two must change together.
    uint8_t* data_ = nullptr;
    int sampleType_ = 0;
    // Size of the whole picture, which may differ from the held size. It is only reported; offsets
    // and block size come from width_ and height_.
    int fullWidth_ = 0;
    int fullHeight_ = 0;
    int width_ = 0;
    int height_ = 0;
    uint16_t channels_ = 0;
    // The texts lie inside the object, so pointers from make() and its siblings stay valid as long
    // as it lives, though init(), swap() and assignment change what they show.
    char make_[64] = {};
    char model_[64] = {};
    char uniqueCameraModel_[64] = {};
    // The longest text infoText() can form is under 70 characters, so it is not cut.
    char infoText_[96] = {};
};
