#pragma once

#include "IlluminantIF.h"

#include <vector>

// The illuminant behind IlluminantIF, read from a chart-style CGATS text whose data columns are
// the wavelengths ("R_380", "nm380" or "SPECTRAL_380"), without the clean-up pass.
class Illuminant : public IlluminantIF {
public:
    Illuminant();
    ~Illuminant() override;

    void range(int* start, int* end, int* step) const override;
    double value(int i) const override;
    int start() const override;
    int end() const override;
    int step() const override;
    const QString& name() const override;
    void setName(const QString& name) override;
    LoadError loadFromFile(const QString& path, QString& errorText) override;

private:
    std::vector<double> values_;
    int start_ = 0;
    int end_ = 0;
    int step_ = 0;
    QString name_;
};
