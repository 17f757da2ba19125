/*
 * Holds one chart patch: its labels, an optional colour, and parallel arrays of values with noise
 * figures and flags. The colour is a single object that setLab, setXYZ and setSpectrum replace as
 * a whole, so the last call wins, and colour queries without one give zero or null. setValueCount
 * has to come before the value setters and setFlagCount before setFlag, because writes outside the
 * arrays are ignored without a message.
 */
#include "Patch.h"

#include "CIEColor.h"
#include "ChartLog.h"
#include "colorimetry/Spectrum.h"
#include "colorimetry/csContext.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

Patch::Patch() = default;

Patch::~Patch() = default;

void Patch::setName(const QString& name) {
    name_ = name;
}

void Patch::setControl(const QString& control) {
    control_ = control;
}

void Patch::setType(int type) {
    type_ = type;
}

void Patch::setPrimary(int primary) {
    primary_ = primary;
}

// The values are narrowed to float and the new colour starts with the default context; a context
// given earlier through setContext goes away with the old colour.
void Patch::setLab(double L, double a, double b) {
    colour_ =
        std::make_unique<CIEColor>(CIEColor::Lab, static_cast<float>(L), static_cast<float>(a),
                                   static_cast<float>(b), &csContext::defaultContext());
}

void Patch::setXYZ(double X, double Y, double Z) {
    colour_ =
        std::make_unique<CIEColor>(CIEColor::XYZ, static_cast<float>(X), static_cast<float>(Y),
                                   static_cast<float>(Z), &csContext::defaultContext());
}

void Patch::setSpectrum(const double* values, int count, int start, int step,
                        const csContext* context) {
    colour_ = std::make_unique<CIEColor>(values, count, start, step, context);
}

// Without a colour the context is dropped, not kept for later, so this call has to follow the one
// that sets the colour.
void Patch::setContext(const csContext* context) {
    if (colour_) {
        colour_->setContext(context);
    }
}

void Patch::scaleSpectrum(double factor) {
    // A colour from L*a*b* or XYZ has no samples to scale; rebuilding it would lose its values.
    if (!colour_ || !colour_->spectrum()) {
        return;
    }
    const int count = colour_->spectrumCount();
    std::vector<double> scaled(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        scaled[static_cast<size_t>(i)] = colour_->spectrumValue(static_cast<unsigned>(i)) * factor;
    }
    // The new colour is complete before the assignment releases the old one, so start, step and
    // context can still be read from the old one here.
    colour_ = std::make_unique<CIEColor>(scaled.data(), count, colour_->spectrumStart(),
                                         colour_->spectrumStep(), colour_->context());
}

// The four arrays grow together, while a lower count changes only valueCount_ and frees nothing.
// After counts of 5 and 3, a count of 8 makes arrays of 8 that keep indexes 0 to 2 and hold the
// absent value at 3 to 7.
void Patch::setValueCount(int n) {
    if (n < 0) {
        qCWarning(lcChart, "Patch::setValueCount: negative count %d taken as 0", n);
        n = 0;
    }
    // The length of valuesA_ stands for all four arrays, so a further array would have to be
    // regrown here too.
    if (static_cast<size_t>(n) > valuesA_.size()) {
        // Growth makes new arrays holding only the values within the count: what lay beyond a
        // smaller count set earlier belonged to an older measurement and reads as absent.
        const auto regrow = [this, n](std::vector<double>& values, double absent) {
            std::vector<double> grown(static_cast<size_t>(n), absent);
            std::copy_n(values.begin(), valueCount_, grown.begin());
            values.swap(grown);
        };
        regrow(valuesA_, 0.0);
        regrow(valuesB_, 0.0);
        regrow(valuesC_, 0.0);
        // Film values use NaN for absent, because 0.0 could not be told from a stored zero.
        regrow(filmValues_, std::numeric_limits<double>::quiet_NaN());
    }
    // Set last, because regrow copies as many values as the old count says.
    valueCount_ = n;
}

// The bound is the length of the array, not valueCount_, so after the count was lowered an index
// beyond it is still written.
void Patch::store(std::vector<double>& values, int i, double v) {
    if (i >= 0 && static_cast<size_t>(i) < values.size()) {
        values[static_cast<size_t>(i)] = v;
    }
}

// Uses the same bound as store. The 0.0 for an index outside looks like a stored zero, so callers
// should go by valueCount.
double Patch::load(const std::vector<double>& values, int i) {
    return i >= 0 && static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : 0.0;
}

void Patch::setValue(int i, double v) {
    store(valuesA_, i, v);
}

void Patch::setNoise(double noise) {
    noiseA_ = noise;
}

void Patch::setValue2(int i, double v) {
    store(valuesB_, i, v);
}

void Patch::setNoise2(double noise) {
    noiseB_ = noise;
}

void Patch::setValue3(int i, double v) {
    store(valuesC_, i, v);
}

void Patch::setNoise3(double noise) {
    noiseC_ = noise;
}

void Patch::setFilmValue(int i, double v) {
    store(filmValues_, i, v);
}

// Starts over with n zero flags: unlike setValueCount it keeps no earlier entries, even when n is
// unchanged. A negative n empties the list.
void Patch::setFlagCount(int n) {
    flags_.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
}

void Patch::setFlag(int i, char v) {
    if (i >= 0 && static_cast<size_t>(i) < flags_.size()) {
        flags_[static_cast<size_t>(i)] = v;
    }
}

const QString& Patch::name() const {
    return name_;
}

const QString& Patch::control() const {
    return control_;
}

int Patch::type() const {
    return type_;
}

int Patch::primary() const {
    return primary_;
}

// The 0.0f for a patch without a colour, or for an index outside 0 to 2, cannot be told from a
// real zero.
float Patch::lab(int i) const {
    return colour_ && i >= 0 && i < 3 ? colour_->lab()[i] : 0.0f;
}

float Patch::xyz(int i) const {
    return colour_ && i >= 0 && i < 3 ? colour_->xyz()[i] : 0.0f;
}

const Spectrum* Patch::spectrum() const {
    return colour_ ? colour_->spectrum() : nullptr;
}

int Patch::valueCount() const {
    return valueCount_;
}

char Patch::flag(int i) const {
    return i >= 0 && static_cast<size_t>(i) < flags_.size() ? flags_[static_cast<size_t>(i)] : 0;
}

double Patch::value(int i) const {
    return load(valuesA_, i);
}

double Patch::noise() const {
    return noiseA_;
}

double Patch::value2(int i) const {
    return load(valuesB_, i);
}

double Patch::noise2() const {
    return noiseB_;
}

double Patch::value3(int i) const {
    return load(valuesC_, i);
}

double Patch::noise3() const {
    return noiseC_;
}

// Does not go through load, which would give 0.0 outside the array. NaN is unequal even to itself,
// so callers must test the result with std::isnan.
double Patch::filmValue(int i) const {
    return i >= 0 && static_cast<size_t>(i) < filmValues_.size()
               ? filmValues_[static_cast<size_t>(i)]
               : std::numeric_limits<double>::quiet_NaN();
}

// Also false for a colour set from L*a*b* or XYZ, which has no samples.
bool Patch::hasSpectrum() const {
    return colour_ && colour_->spectrum();
}

// Guards only against a missing colour; for a colour without samples the answer is whatever the
// colour reports, so ask hasSpectrum first. The same holds for the end and the step.
int Patch::spectrumStart() const {
    return colour_ ? colour_->spectrumStart() : 0;
}

int Patch::spectrumEnd() const {
    return colour_ ? colour_->spectrumEnd() : 0;
}

int Patch::spectrumStep() const {
    return colour_ ? colour_->spectrumStep() : 0;
}

void Patch::debug() const {
    qCDebug(lcChart, "patch _name=%s, _type=%d, _primary=%d", qUtf8Printable(name_), type_,
            primary_);
}

void Patch::resampleSpectrum(int count, int start, int step) {
    // The range tests must precede the casts below: as uint32_t a count of -1 would become
    // 4294967295. A start of 0 is allowed.
    if (!colour_ || !colour_->spectrum() || count < 1 || start < 0 || step < 1) {
        return;
    }
    Spectrum* own = colour_->spectrum();
    own->resample(static_cast<uint32_t>(count), static_cast<uint32_t>(start),
                  static_cast<uint32_t>(step), 0, 0);
    // The samples were changed through the pointer, so the colour is handed the same object again.
    colour_->setSpectrum(own);
}
