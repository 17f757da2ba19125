#pragma once

#include <QString>

class Spectrum;
class csContext;

// One patch of a chart: name and CONTROL code from the chart definition, type and primary index,
// a reference colour and three sets of measured device values with a noise figure each.
// Getters of absent data return 0, 0.0 or null. Value and flag indexes outside the stored arrays
// are ignored by the setters and read as 0 by the getters (film values NaN). Nothing here throws
// except std::bad_alloc.
class PatchIF {
public:
    virtual ~PatchIF() = default;

    virtual void setName(const QString& name) = 0;
    virtual void setControl(const QString& control) = 0;
    virtual void setType(int type) = 0;
    virtual void setPrimary(int primary) = 0;
    // The reference colour becomes these L*a*b* (or XYZ) values against the default context.
    virtual void setLab(double L, double a, double b) = 0;
    virtual void setXYZ(double X, double Y, double Z) = 0;
    // The reference colour becomes this reflectance spectrum (start and step in nm) against the
    // context, which must outlive the patch (null: the default context).
    virtual void setSpectrum(const double* values, int count, int start, int step,
                             const csContext* context) = 0;
    virtual void setContext(const csContext* context) = 0;
    // Multiplies the reference spectrum; nothing without one.
    virtual void scaleSpectrum(double factor) = 0;
    // Values per measured set. Growing keeps the stored values and adds zeros; shrinking keeps
    // the storage, so values beyond the count come back when it grows again.
    virtual void setValueCount(int n) = 0;
    virtual void setValue(int i, double v) = 0;
    virtual void setNoise(double noise) = 0;
    virtual void setValue2(int i, double v) = 0;
    virtual void setNoise2(double noise) = 0;
    virtual void setValue3(int i, double v) = 0;
    virtual void setNoise3(double noise) = 0;
    // Set A as Capture One makes it: the mean over the patch's pixels of each pixel through the
    // white factors and the film curve, on the 0..65535 scale. Reads NaN (absent) until measured
    // that way, and outside the stored values.
    virtual void setFilmValue(int i, double v) = 0;
    // n zero flag bytes, replacing the former ones.
    virtual void setFlagCount(int n) = 0;
    virtual void setFlag(int i, char v) = 0;

    virtual const QString& name() const = 0;
    virtual const QString& control() const = 0;
    // The chart definition's patch types; the quality report groups lightness-control patches
    // as "uniformity" and black ones as "reflection".
    static constexpr int kIgnoredType = 1;
    static constexpr int kNeutralType = 2;
    static constexpr int kLightnessControlType = 3;
    static constexpr int kBlackType = 4;
    virtual int type() const = 0;
    virtual int primary() const = 0;
    // L*, a*, b* (X, Y, Z) for i = 0, 1, 2; 0.0 otherwise or without a colour.
    virtual float lab(int i) const = 0;
    virtual float xyz(int i) const = 0;
    virtual const Spectrum* spectrum() const = 0;
    virtual int valueCount() const = 0;
    virtual char flag(int i) const = 0;
    virtual double value(int i) const = 0;
    virtual double noise() const = 0;
    virtual double value2(int i) const = 0;
    virtual double noise2() const = 0;
    virtual double value3(int i) const = 0;
    virtual double noise3() const = 0;
    virtual double filmValue(int i) const = 0;
    virtual bool hasSpectrum() const = 0;
    // In nm; 0 without a colour, -1 when the colour has no spectrum.
    virtual int spectrumStart() const = 0;
    virtual int spectrumEnd() const = 0;
    virtual int spectrumStep() const = 0;
    // One line with name, type and primary on the debug stream.
    virtual void debug() const = 0;
};
