#pragma once

#include <QtGlobal>

class kRYN_BezierLut;
class kRYN_ColorProfileIF;
class kRYN_Spline1;

// A rectangular pixel buffer for colour work: size, colour space, sample depth, channel count and
// three byte strides, with an optional attached profile it owns. Samples of 1 to 8 bits are
// stored in one byte, of 9 to 16 bits in one 16-bit word in machine order. The sample (row,
// column, channel) lies at origin + row x rowStride + column x pixelStride + channel x
// channelStride. Whole-image operations report failure by returning false and never throw.
class kRYN_ColorImageIF {
public:
    virtual ~kRYN_ColorImageIF() = default;

    virtual const quint8* sampleAddress(int row, int column, int channel) const = 0;
    virtual quint8* sampleAddress(int row, int column, int channel) = 0;
    virtual const quint8* rowAddress(int row) const = 0;
    virtual quint8* rowAddress(int row) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual quint32 colorSpace() const = 0;
    virtual int bitsPerSample() const = 0;
    virtual int bytesPerSample() const = 0;
    virtual int bitsPerPixel() const = 0;
    virtual int bytesPerPixel() const = 0;
    virtual bool is8Bit() const = 0;
    virtual bool is16Bit() const = 0;
    virtual int channels() const = 0;
    virtual qint64 rowStride() const = 0;
    virtual qint64 pixelStride() const = 0;
    virtual qint64 channelStride() const = 0;
    virtual kRYN_ColorProfileIF* profile() const = 0;
    // Attaches a copy of `profile` (null detaches) and returns it; the copy may be null when the
    // profile cannot be copied.
    virtual kRYN_ColorProfileIF* setProfile(const kRYN_ColorProfileIF* profile) = 0;

    // Factors that make the average of channels 0-2 over the rectangle neutral ('RGB ' only).
    virtual bool rgbBalanceFactorsInRect(double* out, int x0, int x1, int y0, int y1) const = 0;
    virtual bool rgbBalanceFactorsInRelativeRect(double* out, double x0, double x1, double y0,
                                                 double y1) const = 0;
    virtual bool rgbBalanceFactors(double* out) const = 0;
    // In place between the ICC 16-bit Lab encoding and the legacy (version 2) one.
    virtual bool labToLegacyLab16() = 0;
    virtual bool legacyLab16ToLab() = 0;
    // Row copies from an image of the same width, rescaled to this image's depth.
    virtual bool copyRows(const kRYN_ColorImageIF* source, int count, int firstSourceRow,
                          int firstDestinationRow) = 0;
    virtual bool copyFrom(const kRYN_ColorImageIF* source) = 0;
    virtual bool copyRow(const kRYN_ColorImageIF* source, int sourceRow, int destinationRow) = 0;
    // In place: per-channel factors, then a curve (the spline, else the table, else 1 / gamma),
    // then a scale.
    virtual bool applyFactorsAndCurves(const double* factors, kRYN_BezierLut* lut,
                                       kRYN_Spline1* spline, double gamma, double scale) = 0;
};
