#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// An ICC four-character code as a 32-bit integer, first character in the most significant byte.
constexpr quint32 kRYN_fourCC(const char (&code)[5]) {
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

// An abstract colour profile: an ICC profile or a DNG camera profile. Objects come from the
// kRYN_ factories; the caller owns them and deletes them through this interface. No operation
// throws: failures are reported by the result (false, empty, four spaces) and, where an `error`
// pointer is taken, by -1 in it (0 on success).
class kRYN_ColorProfileIF {
public:
    virtual ~kRYN_ColorProfileIF() = default;

    virtual bool isDCP() const = 0;
    virtual int calibrationIlluminant1() const = 0;
    virtual int calibrationIlluminant2() const = 0;
    // The maker's private text tags, NUL-separated after the maker's name; empty when none.
    virtual QByteArray privateData() const = 0;
    virtual double colorTemperature() const = 0;
    virtual void setColorTemperature(double kelvin) = 0;

    virtual bool isValid() const = 0;
    virtual quint32 dataColorSpace() const = 0;
    virtual quint32 pcs() const = 0;
    virtual quint32 deviceClass() const = 0;
    virtual QString description() const = 0;
    // The whole profile as stored; empty when it cannot be had.
    virtual QByteArray data() const = 0;
    // The file the profile was opened from; empty for one opened from memory.
    virtual QString filePath() const = 0;
    // Writes the profile to `path` completely or not at all.
    virtual bool saveAs(const QString& path) const = 0;
    // Writes tags changed on a profile opened from a file back to that file, whole or not at
    // all. True when nothing was changed or the file now holds the changes; false when it could
    // not be written (the changes are kept for another try; the destructor tries once more and
    // can only log a failure).
    virtual bool saveChanges() = 0;

    // Each non-null argument receives the X, Y, Z of its colorant.
    virtual bool colorants(double* red, double* green, double* blue) const = 0;
    // Rows: the red, green and blue colorants' X, Y, Z.
    virtual bool colorantMatrix(double* matrix) const = 0;
    // The RGB-to-XYZ matrix, row-major (the colorant matrix transposed); untouched on failure.
    virtual bool matrix3x3(double* matrix) const = 0;
    // Tone curves of the three channels; no profile kind of this system reads them.
    virtual bool evaluateTRC(QVector<double>* curves, double* gammas, bool* isGamma,
                             bool* isIdentity) const = 0;
    // Nine numbers of an 'sf32' tag (such as 'chad'); out may be null.
    virtual bool readNumberArrayTag(quint32 signature, double* out) const = 0;
    virtual bool readTextTag(quint32 signature, QString& text) const = 0;
    virtual bool readXYZTag(quint32 signature, double* xyz, int* error) const = 0;
    virtual bool writeXYZTag(quint32 signature, const double* xyz, int* error) = 0;
    // Tone-curve tags, read and written: no profile kind of this system supports them, so both
    // answer false.
    virtual bool readCurveTag(quint32 signature, QVector<double>* curve, double* gamma) const = 0;
    virtual bool writeCurveTag(quint32 signature, const QVector<double>& curve, double gamma) = 0;
    // With a null buffer *size receives the tag's size; with a buffer of *size bytes the tag is
    // copied when it fits and *size receives the bytes copied.
    virtual bool readTag(quint32 signature, quint32* size, void* buffer, int* error) const = 0;
    // Replaces the tag by *size bytes from buffer.
    virtual bool writeTag(quint32 signature, quint32* size, const void* buffer, int* error) = 0;
};
