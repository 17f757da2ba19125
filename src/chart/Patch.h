/*
 * Holds the state of one chart patch: its labels, reference colour, flags, and three sets of
 * measured values with a noise figure for each. PatchGrid fills it through the PatchIF setters,
 * giving the value count before the values of set A or B. Film values are stored separately and
 * belong to set A, since measuring that set again overwrites them with NaN.
 */
#pragma once

#include "PatchIF.h"

#include <memory>
#include <vector>

class CIEColor;

// The chart patch behind PatchIF. It owns its reference colour, flags and value arrays.
class Patch : public PatchIF {
public:
    Patch();
    // Declared here and defined where CIEColor is complete, because the unique_ptr member cannot
    // delete a type that is only forward-declared.
    ~Patch() override;

    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    void setName(const QString& name) override;
    void setControl(const QString& control) override;
    void setType(int type) override;
    void setPrimary(int primary) override;
    void setLab(double L, double a, double b) override;
    void setXYZ(double X, double Y, double Z) override;
    void setSpectrum(const double* values, int count, int start, int step,
                     const csContext* context) override;
    void setContext(const csContext* context) override;
    void scaleSpectrum(double factor) override;
    void setValueCount(int n) override;
    void setValue(int i, double v) override;
    void setNoise(double noise) override;
    void setValue2(int i, double v) override;
    void setNoise2(double noise) override;
    void setValue3(int i, double v) override;
    void setNoise3(double noise) override;
    void setFilmValue(int i, double v) override;
    void setFlagCount(int n) override;
    void setFlag(int i, char v) override;

    const QString& name() const override;
    const QString& control() const override;
    int type() const override;
    int primary() const override;
    float lab(int i) const override;
    float xyz(int i) const override;
    const Spectrum* spectrum() const override;
    int valueCount() const override;
    char flag(int i) const override;
    double value(int i) const override;
    double noise() const override;
    double value2(int i) const override;
    double noise2() const override;
    double value3(int i) const override;
    double noise3() const override;
    double filmValue(int i) const override;
    bool hasSpectrum() const override;
    int spectrumStart() const override;
    int spectrumEnd() const override;
    int spectrumStep() const override;
    void debug() const override;

    // Resamples the reference spectrum in place (edge values 0); the colour keeps its XYZ and
    // L*a*b*. Nothing without a spectrum.
    void resampleSpectrum(int count, int start, int step);

private:
    // Static and handed the vector, so one routine can serve several value arrays.
    static void store(std::vector<double>& values, int i, double v);
    static double load(const std::vector<double>& values, int i);

    QString name_ = QStringLiteral("");
    QString control_;
    int type_ = 0;
    int primary_ = 0;
    std::vector<char> flags_;
    std::unique_ptr<CIEColor> colour_;
    // Kept apart from the vectors' size, which is capacity. Film measurement uses this count as
    // its upper limit on channels.
    int valueCount_ = 0;
    // The sets share one capacity, their size.
    std::vector<double> valuesA_;
    // One figure for the whole set, not one per channel: PatchGrid stores the deviation averaged
    // over the channels.
    double noiseA_ = 0.0;
    std::vector<double> valuesB_;
    double noiseB_ = 0.0;
    std::vector<double> valuesC_;
    double noiseC_ = 0.0;
    std::vector<double> filmValues_;
};
