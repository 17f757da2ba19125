#pragma once

#include "kRYN_ColorImageIF.h"

// The pixel-buffer descriptor: a view on a caller's buffer, or the owner of a buffer it
// allocates. Depths outside 1..16 bits make every sample operation fail.
class kRYN_ColorImage : public kRYN_ColorImageIF {
public:
    // A view: `origin` is channel 0 of the pixel at row 0, column 0; the caller keeps the buffer.
    kRYN_ColorImage(void* origin, int width, int height, quint32 colorSpace, int bitsPerSample,
                    int channels, qint64 rowStride, qint64 pixelStride, qint64 channelStride);
    // An owner: allocates (uncleared) the span the strides address. See allocationFailed().
    kRYN_ColorImage(int width, int height, quint32 colorSpace, int bitsPerSample, int channels,
                    qint64 rowStride, qint64 pixelStride, qint64 channelStride);
    ~kRYN_ColorImage() override;
    kRYN_ColorImage(const kRYN_ColorImage&) = delete;
    kRYN_ColorImage& operator=(const kRYN_ColorImage&) = delete;

    // True when an owning image needed a buffer and memory could not be had for it.
    bool allocationFailed() const { return allocationFailed_; }

    const quint8* sampleAddress(int row, int column, int channel) const override;
    quint8* sampleAddress(int row, int column, int channel) override;
    const quint8* rowAddress(int row) const override;
    quint8* rowAddress(int row) override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    quint32 colorSpace() const override { return colorSpace_; }
    int bitsPerSample() const override { return bitsPerSample_; }
    int bytesPerSample() const override { return (bitsPerSample_ + 7) / 8; }
    int bitsPerPixel() const override { return channels_ * bitsPerSample_; }
    int bytesPerPixel() const override { return channels_ * bytesPerSample(); }
    bool is8Bit() const override { return bitsPerSample_ >= 1 && bitsPerSample_ <= 8; }
    bool is16Bit() const override { return bitsPerSample_ >= 9 && bitsPerSample_ <= 16; }
    int channels() const override { return channels_; }
    qint64 rowStride() const override { return rowStride_; }
    qint64 pixelStride() const override { return pixelStride_; }
    qint64 channelStride() const override { return channelStride_; }
    kRYN_ColorProfileIF* profile() const override { return profile_; }
    kRYN_ColorProfileIF* setProfile(const kRYN_ColorProfileIF* profile) override;

    bool rgbBalanceFactorsInRect(double* out, int x0, int x1, int y0, int y1) const override;
    bool rgbBalanceFactorsInRelativeRect(double* out, double x0, double x1, double y0,
                                         double y1) const override;
    bool rgbBalanceFactors(double* out) const override;
    bool labToLegacyLab16() override;
    bool legacyLab16ToLab() override;
    bool copyRows(const kRYN_ColorImageIF* source, int count, int firstSourceRow,
                  int firstDestinationRow) override;
    bool copyFrom(const kRYN_ColorImageIF* source) override;
    bool copyRow(const kRYN_ColorImageIF* source, int sourceRow, int destinationRow) override;
    bool applyFactorsAndCurves(const double* factors, kRYN_BezierLut* lut, kRYN_Spline1* spline,
                               double gamma, double scale) override;

private:
    quint8* ownedBuffer_ = nullptr;
    quint8* origin_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    quint32 colorSpace_ = 0;
    int bitsPerSample_ = 0;
    int channels_ = 0;
    qint64 rowStride_ = 0;
    qint64 pixelStride_ = 0;
    qint64 channelStride_ = 0;
    kRYN_ColorProfileIF* profile_ = nullptr;
    bool allocationFailed_ = false;
};
