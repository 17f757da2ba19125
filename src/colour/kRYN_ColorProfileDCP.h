#pragma once

#include "kRYN_ColorProfileDCPIF.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <map>
#include <utility>
#include <vector>

// A DNG camera profile read by the program itself, in either byte order ("IIRC", "MMCR" and the
// program's own "MMRC"). It keeps the matrices, maps, tone curve and calibration illuminants
// and evaluates camera RGB into XYZ (D50) as the program always has; that evaluation is not
// the one the DNG format describes:
// - with forward matrices, the blend of ForwardMatrix1 and 2 is taken over the camera neutral
//   that the blend of the colour matrices gives the D50 white; without, the inverses of
//   ColorMatrix1 and 2 are blended, not the matrices themselves (each matrix first scaled as
//   DNG readers scale it, so that the tone curve alone carries the exposure); the shot's own
//   white balance never enters;
// - the tone curve is applied to X, Y and Z, before the hue/saturation map;
// - the look table is read and kept but not used.
class kRYN_ColorProfileDCP : public kRYN_ColorProfileDCPIF {
public:
    using ToneCurvePoint = std::pair<double, double>;

    explicit kRYN_ColorProfileDCP(const QByteArray& bytes);
    // The name is the file's complete base name unless the file holds a ProfileName.
    explicit kRYN_ColorProfileDCP(const QString& path);
    // Only a valid camera profile is copied (with its colour temperature); anything else gives
    // an invalid object.
    explicit kRYN_ColorProfileDCP(const kRYN_ColorProfileIF& other);
    ~kRYN_ColorProfileDCP() override = default;
    kRYN_ColorProfileDCP(const kRYN_ColorProfileDCP&) = delete;
    kRYN_ColorProfileDCP& operator=(const kRYN_ColorProfileDCP&) = delete;

    // Factories: a new object owned by the caller, or null when it is not valid.
    static kRYN_ColorProfileDCP* openFromData(const QByteArray& bytes);
    static kRYN_ColorProfileDCP* open(const QString& path);
    static kRYN_ColorProfileDCP* copy(const kRYN_ColorProfileIF* other);

    bool isDCP() const override { return true; }
    int calibrationIlluminant1() const override { return calibrationIlluminant1_; }
    int calibrationIlluminant2() const override { return calibrationIlluminant2_; }
    QByteArray privateData() const override { return privateData_; }
    double colorTemperature() const override { return colorTemperature_; }
    void setColorTemperature(double kelvin) override { colorTemperature_ = kelvin; }

    // From a file: the file exists and was read. From bytes: there are bytes.
    bool isValid() const override;
    quint32 dataColorSpace() const override { return kRYN_fourCC("RGB "); }
    quint32 pcs() const override { return kRYN_fourCC("XYZ "); }
    quint32 deviceClass() const override { return kRYN_fourCC("scnr"); }
    // The ProfileName as stored, a terminating NUL counted in the tag included.
    QString description() const override { return name_; }
    QByteArray data() const override { return bytes_; }
    QString filePath() const override { return path_; }
    bool saveAs(const QString&) const override { return false; }
    bool saveChanges() override { return true; }

    bool colorants(double*, double*, double*) const override { return false; }
    bool colorantMatrix(double*) const override { return false; }
    bool matrix3x3(double*) const override { return false; }
    bool evaluateTRC(QVector<double>*, double*, bool*, bool*) const override { return false; }
    bool readNumberArrayTag(quint32, double*) const override { return false; }
    bool readTextTag(quint32, QString&) const override { return false; }
    bool readXYZTag(quint32 signature, double* xyz, int* error) const override;
    bool writeXYZTag(quint32 signature, const double* xyz, int* error) override;
    bool readCurveTag(quint32, QVector<double>*, double*) const override { return false; }
    bool writeCurveTag(quint32, const QVector<double>&, double) override { return false; }
    bool readTag(quint32, quint32*, void*, int*) const override { return false; }
    bool writeTag(quint32, quint32*, const void*, int*) override { return false; }

    bool apply(const kRYN_ColorImageIF* source, kRYN_ColorImageIF* destination,
               const double* whiteBalance) const override;
    // Camera RGB (0 to 1) to XYZ (D50, white Y = 1) as apply evaluates each pixel, without the
    // 16-bit encoding of its images: the one evaluation behind the quality screen, its
    // statistics and the check of a written profile. False as apply fails for want of a matrix
    // or of data.
    bool evaluate(const std::vector<std::array<double, 3>>& rgb,
                  std::vector<std::array<double, 3>>& xyz) const;
    void addToneCurvePoint(double x, double y) override;
    void swap(kRYN_ColorProfileDCP& other);

    // The weight of ColorMatrix1 at the colour temperature, from the calibration illuminants'
    // temperatures; 0 when any of the three is unknown.
    double illuminantWeight() const;
    // The camera-to-XYZ matrix as a DNG reader forms it for the D50 white: with forward
    // matrices, the forward matrix over the camera neutral (the colour matrix's response to
    // D50, largest channel 1); without, the colour matrix's inverse scaled so that D50 gives
    // a largest camera value of 1. Matrices of both illuminants are blended by
    // illuminantWeight. False when no colour matrix can be inverted (or, with forward
    // matrices, none gives a positive neutral).
    bool interpolatedColorMatrix(double out[9]) const;
    // The hue/saturation map in effect at the colour temperature; false when there is none.
    bool blendedHueSatMap(std::vector<double>& map) const;
    double toneCurveValue(double x) const;
    // One XYZ (D50, white Y = 1) colour through `map` (as blendedHueSatMap gives it).
    void applyHueSatMap(const double xyz[3], double out[3], const std::vector<double>& map) const;

    const double* colorMatrix1() const { return colorMatrix1_; }
    const double* colorMatrix2() const { return colorMatrix2_; }
    const double* forwardMatrix1() const { return forwardMatrix1_; }
    const double* forwardMatrix2() const { return forwardMatrix2_; }
    const std::vector<int>& hueSatMapDims() const { return hueSatMapDims_; }
    const std::vector<double>& hueSatMapData1() const { return hueSatMapData1_; }
    const std::vector<double>& hueSatMapData2() const { return hueSatMapData2_; }
    int hueSatMapEncoding() const { return hueSatMapEncoding_; }
    const std::vector<int>& lookTableDims() const { return lookTableDims_; }
    const std::vector<double>& lookTableData() const { return lookTableData_; }
    const std::vector<ToneCurvePoint>& toneCurve() const { return toneCurveSorted_; }
    int embedPolicy() const { return embedPolicy_; }
    int defaultBlackRender() const { return defaultBlackRender_; }

private:
    // What apply and evaluate prepare once for all colours.
    struct Evaluation {
        double matrix[9] = {};
        std::vector<double> map;
        bool hasMap = false;
    };
    bool prepareEvaluation(Evaluation& evaluation) const;
    void evaluate(const Evaluation& evaluation, const double rgb[3], double xyz[3]) const;

    kRYN_ColorProfileDCP();
    void parse(const QByteArray& data);
    void readFile();

    QByteArray bytes_;
    QString path_;
    QString name_;
    std::map<double, double> toneCurve_;
    std::vector<ToneCurvePoint> toneCurveSorted_;
    int defaultBlackRender_ = 0;
    int embedPolicy_ = 0;
    int hueSatMapEncoding_ = 0;
    std::vector<int> hueSatMapDims_;
    std::vector<double> hueSatMapData1_;
    std::vector<double> hueSatMapData2_;
    std::vector<int> lookTableDims_;
    std::vector<double> lookTableData_;
    double colorMatrix1_[9] = {};
    double colorMatrix2_[9] = {};
    double forwardMatrix1_[9] = {};
    double forwardMatrix2_[9] = {};
    int calibrationIlluminant1_ = 0;
    int calibrationIlluminant2_ = 0;
    double colorTemperature_ = 0.0;
    QByteArray privateData_;
    bool readFailed_ = false;
};
