#include "Target.h"

#include "PatchIF.h"

Target::Target() = default;

Target::Target(const Target& other)
    : spectralPrefix_(other.spectralPrefix_), errorText_(other.errorText_),
      referenceMessages_(other.referenceMessages_), columns_(other.columns_), rows_(other.rows_),
      expectedPatchCount_(other.expectedPatchCount_), controlPatchCount_(other.controlPatchCount_),
      patches_(other.patches_), noDeviceColours_(other.noDeviceColours_),
      factorCount_(other.factorCount_), factors_(other.factors_), scale_(other.scale_) {}

// The patches belong to whoever made the chart's job; only the pointers go.
Target::~Target() = default;

bool Target::hasBeginData(const QString& text) const {
    return text.contains(QLatin1String("BEGIN_DATA"), Qt::CaseSensitive);
}

void Target::setRows(int rows) {
    rows_ = rows;
}

int Target::rows() const {
    return rows_;
}

void Target::setColumns(int columns) {
    columns_ = columns;
}

int Target::columns() const {
    return columns_;
}

int Target::expectedPatchCount() const {
    return expectedPatchCount_;
}

int Target::controlPatchCount() const {
    return controlPatchCount_;
}

PatchIF* Target::patch(unsigned x, unsigned y) const {
    const long long index =
        static_cast<long long>(columns_) * static_cast<long long>(y) + static_cast<long long>(x);
    return patchAt(index >= 0 && index < static_cast<long long>(patches_.size())
                       ? static_cast<int>(index)
                       : -1);
}

PatchIF* Target::patchAt(int i) const {
    return i >= 0 && static_cast<size_t>(i) < patches_.size() ? patches_[static_cast<size_t>(i)]
                                                              : nullptr;
}

const QString& Target::definitionErrorText() const {
    return errorText_;
}

void Target::setFactorCount(unsigned n) {
    if (n > factors_.size()) {
        factors_.resize(n, 0.0);
    }
    factorCount_ = n;
}

void Target::setFactor(unsigned i, double v) {
    if (i < factorCount_ && i < factors_.size()) {
        factors_[i] = v;
    }
}

void Target::clearFactors() {
    std::fill(factors_.begin(), factors_.end(), 0.0);
}

unsigned Target::factorCount() const {
    return factorCount_;
}

bool Target::factorsValid(unsigned n) const {
    if (factors_.empty() || n > factorCount_) {
        return false;
    }
    for (unsigned i = 0; i < n; ++i) {
        if (!(factors_[i] > 0.0)) {
            return false;
        }
    }
    return true;
}

double Target::factor(unsigned i) const {
    return i < factorCount_ && i < factors_.size() ? factors_[i] : 0.0;
}

void Target::setScale(double scale) {
    scale_ = scale;
}

void Target::resetScale() {
    scale_ = 1.0;
}

double Target::scale() const {
    return scale_;
}
