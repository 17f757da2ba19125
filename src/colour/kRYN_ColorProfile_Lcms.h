#pragma once

#include "kRYN_ColorProfileIF.h"

#include <QByteArray>
#include <QString>

// An ICC profile opened through Little CMS, from bytes (a private copy) or from a file. Whether
// tag writes are allowed is decided at opening by the process-wide read-only switch; a writable
// file profile that was changed is saved back to its file when the object goes away.
class kRYN_ColorProfile_Lcms : public kRYN_ColorProfileIF {
public:
    explicit kRYN_ColorProfile_Lcms(const QByteArray& bytes);
    explicit kRYN_ColorProfile_Lcms(const QString& path);
    // Only a valid profile of this class can be copied; anything else gives an invalid object.
    explicit kRYN_ColorProfile_Lcms(const kRYN_ColorProfileIF& other);
    ~kRYN_ColorProfile_Lcms() override;
    kRYN_ColorProfile_Lcms(const kRYN_ColorProfile_Lcms&) = delete;
    kRYN_ColorProfile_Lcms& operator=(const kRYN_ColorProfile_Lcms&) = delete;

    // Factories: a new object owned by the caller, or null when it is not valid.
    static kRYN_ColorProfile_Lcms* openFromData(const QByteArray& bytes);
    static kRYN_ColorProfile_Lcms* open(const QString& path);
    static kRYN_ColorProfile_Lcms* copy(const kRYN_ColorProfileIF* other);
    static kRYN_ColorProfile_Lcms* openGenericXYZ();
    static kRYN_ColorProfile_Lcms* openGenericLab();
    // The primary screen's profile; null when the screen has none or it does not open (the
    // callers then fall back to their RGB working space).
    static kRYN_ColorProfile_Lcms* openDisplay();

    // Read access for every profile opened afterwards when true; false until set.
    static void setReadOnly(bool readOnly);
    static bool isReadOnly();

    // The per-user colour directory with a trailing "/", created when missing.
    static QString colorDirectory();
    // The program's own folder of the three built-in profiles below, with a trailing "/"; they
    // are made in it when missing. Every desktop program lists the colour directory, so these
    // helpers of the conversions are kept out of it.
    static QString helperProfileDirectory();
    static QString genericXYZProfilePath();
    static QString genericLabProfilePath();
    static QString sRGBProfilePath();
    static kRYN_ColorProfile_Lcms* openGenericXYZProfile();
    static kRYN_ColorProfile_Lcms* openGenericLabProfile();
    // The profile the X server holds for the primary screen; null when there is none.
    static kRYN_ColorProfile_Lcms* openPrimaryScreen();
    static QByteArray builtInSRGBProfile();

    // The header's device class and data colour space as stored; false without a profile.
    bool rawHeader(quint32* deviceClass, quint32* colorSpace) const;

    bool isDCP() const override { return false; }
    int calibrationIlluminant1() const override { return 0; }
    int calibrationIlluminant2() const override { return 0; }
    QByteArray privateData() const override;
    double colorTemperature() const override { return 0.0; }
    void setColorTemperature(double) override {}

    bool isValid() const override;
    quint32 dataColorSpace() const override;
    quint32 pcs() const override;
    quint32 deviceClass() const override;
    QString description() const override;
    QByteArray data() const override;
    QString filePath() const override;
    bool saveAs(const QString& path) const override;
    bool saveChanges() override;

    bool colorants(double* red, double* green, double* blue) const override;
    bool colorantMatrix(double* matrix) const override;
    bool matrix3x3(double* matrix) const override;
    bool evaluateTRC(QVector<double>* curves, double* gammas, bool* isGamma,
                     bool* isIdentity) const override;
    bool readNumberArrayTag(quint32 signature, double* out) const override;
    bool readTextTag(quint32 signature, QString& text) const override;
    bool readXYZTag(quint32 signature, double* xyz, int* error) const override;
    bool writeXYZTag(quint32 signature, const double* xyz, int* error) override;
    bool readCurveTag(quint32, QVector<double>*, double*) const override { return false; }
    bool writeCurveTag(quint32, const QVector<double>&, double) override { return false; }
    bool readTag(quint32 signature, quint32* size, void* buffer, int* error) const override;
    bool writeTag(quint32 signature, quint32* size, const void* buffer, int* error) override;

    void swap(kRYN_ColorProfile_Lcms& other);

private:
    enum class Kind { None, File, Memory };

    kRYN_ColorProfile_Lcms() = default;
    bool readWholeTag(quint32 signature, QByteArray& out) const;
    bool writeWholeTag(quint32 signature, const QByteArray& bytes);
    QByteArray serialized() const;

    QByteArray bytes_;
    QString path_;
    Kind kind_ = Kind::None;
    void* handle_ = nullptr; // cmsHPROFILE
    bool writable_ = false;
    bool modified_ = false;
};
