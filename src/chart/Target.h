#pragma once

#include "TargetIF.h"

#include <QMap>
#include <QString>

#include <cstdint>

#include <string>
#include <vector>

class QIODevice;
class TolvenarisFile_Parser;

// The chart behind TargetIF. It owns its factors and its cache of cleaned reference texts; a
// copy shares the source's Patch objects and starts with an empty cache.
class Target : public TargetIF {
public:
    Target();
    Target(const Target& other);
    Target& operator=(const Target&) = delete;
    ~Target() override;

    bool saveForProfile(const QString& referencePath, const QString& measurementPath, bool startNew,
                        bool finishData, unsigned long& setCount,
                        unsigned long& referenceSetsPosition,
                        unsigned long& measurementSetsPosition, csContext::Observer observer,
                        csContext::Illuminant illuminant, const QString& illuminantFile,
                        bool& suspiciousData, bool applyFactors, const kRYN_BezierLut* toneLut,
                        const kRYN_Spline1* toneSpline, double gamma, double targetMaximum,
                        bool noSpectra, DeviceValues deviceValues) override;
    bool hasBeginData(const QString& text) const override;
    statusE loadReferenceFromISO12642(const QString& text, unsigned index) override;
    statusE loadDefFromISO12642(const QString& text) override;
    void adjustReferenceLightness() override;
    void setRows(int rows) override;
    int rows() const override;
    void setColumns(int columns) override;
    int columns() const override;
    int expectedPatchCount() const override;
    int controlPatchCount() const override;
    PatchIF* patch(unsigned x, unsigned y) const override;
    PatchIF* patchAt(int i) const override;
    const QString& definitionErrorText() const override;
    void setFactorCount(unsigned n) override;
    void setFactor(unsigned i, double v) override;
    void clearFactors() override;
    unsigned factorCount() const override;
    bool factorsValid(unsigned n) const override;
    double factor(unsigned i) const override;
    void setScale(double scale) override;
    void resetScale() override;
    double scale() const override;

    // Column prefix of the spectral reference data ("R_", "SPECTRAL_" or "nm_"); empty until a
    // spectral reference was read.
    const QString& spectralPrefix() const { return spectralPrefix_; }
    // The parser's messages of the last reference inspection (index 1).
    const QString& referenceMessages() const { return referenceMessages_; }
    // 0 when the last definition gave its patches nominal RGB values.
    int noDeviceColours() const { return noDeviceColours_; }

private:
    enum ReferenceKind {
        XYZReference = 0,
        LabReference = 1,
        SpectralReference = 2,
        NoReference = 3
    };

    statusE readDefinition(QIODevice* device);
    statusE readReference(QIODevice* device, unsigned index);
    // Also sets the spectral prefix for a spectral reference.
    ReferenceKind referenceKind(const TolvenarisFile_Parser& parser);
    // The wavelengths of the spectral columns; stores a range found from the columns back into
    // the parser. False when no evenly spaced range is complete.
    bool findSpectralRange(TolvenarisFile_Parser& parser, int& start, int& end, int& step) const;
    std::string cleanedReferenceText(const QString& text);

    QString spectralPrefix_;
    QString errorText_;
    QString referenceMessages_;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t expectedPatchCount_ = 0;
    int32_t controlPatchCount_ = 0;
    std::vector<PatchIF*> patches_;
    int32_t noDeviceColours_ = 1;
    uint32_t factorCount_ = 0;
    // Its size is the capacity; empty until a count first grows it.
    std::vector<double> factors_;
    double scale_ = 1.0;
    QMap<QString, std::string> cleanedTexts_;
};
