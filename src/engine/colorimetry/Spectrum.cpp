/*
 * Does arithmetic on spectra sampled at whole-nanometre steps, first bringing operands on
 * different grids to one grid. Two resampling paths exist. The in-place one (cubic or triangular
 * filter) serves sums and products, which change the left operand's grid. The linear one returns a
 * new spectrum, fades to dark at 300 nm and serves the dot product, which changes neither operand.
 * The arithmetic methods call themselves once after aligning the grids, and that second call finds
 * equal grids and works element by element.
 */
#include "colorimetry/Spectrum.h"

#include "base/EngineLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Below this wavelength every spectrum is taken as dark by the linear resampling.
constexpr double kDarkBelowNm = 300.0;

// The step is a divisor in the grid arithmetic below, so a zero must be replaced before it is
// stored or used.
uint32_t nonZeroStep(uint32_t value, const char* function) {
    if (value == 0) {
        EngineWarning("%s: step 0 taken as 1", function);
        return 1;
    }
    return value;
}

} // namespace

// The vector is zero-filled first, so a count of 0 copies nothing and leaves one sample of 0. A
// non-null values must point to at least count floats.
Spectrum::Spectrum(const float* values, uint32_t count, uint32_t start, uint32_t step)
    : values_(std::max<uint32_t>(count, 1), 0.0f), start_(start),
      step_(nonZeroStep(step, "Spectrum::Spectrum")) {
    if (values != nullptr) {
        std::copy(values, values + count, values_.begin());
    }
}

void Spectrum::scale(float factor) {
    for (float& v : values_) {
        v *= factor;
    }
}

Spectrum Spectrum::scaled(float factor, const Spectrum& spectrum) {
    Spectrum result(spectrum);
    result.scale(factor);
    return result;
}

bool Spectrum::sameGrid(const Spectrum& other) const {
    return count() == other.count() && start_ == other.start_ && step_ == other.step_;
}

// Integer division keeps the last point at or below the larger last wavelength. For 400 to 700 by
// 10 and 380 to 730 by 5, the result starts at 380 with step 5 and count (730 - 380) / 5 + 1 = 71.
void Spectrum::commonGrid(const Spectrum& other, uint32_t& count, uint32_t& start,
                          uint32_t& step) const {
    start = std::min(start_, other.start_);
    step = std::min(step_, other.step_);
    count = (std::max(lastWavelength(), other.lastWavelength()) - start) / step + 1;
}

// The mean of samples k and k + 1, corrected by the slopes on either side so that a curved
// spectrum is not flattened between its samples.
float Spectrum::halfwayValue(uint32_t k) const {
    const std::vector<float>& v = values_;
    const float mean = (v[k] + v[k + 1]) / 2.0f;
    const uint32_t n = count();
    // With two samples there is no outer neighbour to take a slope from, and v[2] would be out of
    // range.
    if (n == 2) {
        return mean;
    }
    // For samples 0, 1, 4, 9 and k = 1 the mean is 2.5 and c = (1 - 0) + (4 - 9) = -4, giving
    // 2.25, the true square of 1.5. At either end only the one neighbour that exists contributes.
    // Callers must ensure k + 1 < n.
    float c;
    if (k == 0) {
        c = v[1] - v[2];
    } else if (k == n - 2) {
        c = v[k] - v[k - 1];
    } else {
        c = (v[k] - v[k - 1]) + (v[k + 1] - v[k + 2]);
    }
    return mean + c / 16.0f;
}

Spectrum Spectrum::resampled(uint32_t count, uint32_t start, uint32_t step) const {
    // The constructor turns a zero count or step into 1, so the loop reads the grid back from the
    // result and not from the arguments.
    Spectrum result(nullptr, count, start, step);
    const uint32_t n = this->count();
    for (uint32_t i = 0; i < result.count(); ++i) {
        const uint32_t w = result.start_ + i * result.step_;
        float value;
        // This test comes first, so samples the spectrum itself has at 300 nm or below are dropped
        // too. It also keeps the next branch's divisor positive, since there start_ > w > 300.
        if (w <= kDarkBelowNm) {
            value = 0.0f;
        } else if (w < start_) {
            // A straight ramp from 0 at 300 nm: with a first sample of 0.5 at 400 nm, 350 nm gives
            // 0.5 * 50 / 100 = 0.25.
            value = static_cast<float>(values_[0] * (w - kDarkBelowNm) / (start_ - kDarkBelowNm));
        } else {
            const uint32_t k = (w - start_) / step_;
            const uint32_t offset = w - start_ - k * step_;
            // Catches the last sample and everything above it, so the branches below can read
            // values_[k + 1].
            if (k >= n - 1) {
                value = values_[n - 1];
            } else if (offset == 0) {
                value = values_[k];
            } else if (2 * offset == step_) {
                value = halfwayValue(k);
            } else {
                const float t = static_cast<float>(offset) / static_cast<float>(step_);
                value = (1.0f - t) * values_[k] + t * values_[k + 1];
            }
        }
        result.values_[i] = value;
    }
    return result;
}

// Used by resample for a step no larger than the present one. Each new wavelength is located
// between samples k and k + 1, and an existing sample is copied exactly.
std::vector<float> Spectrum::interpolateFiner(uint32_t count, uint32_t start, uint32_t step,
                                              float firstEdge, float lastEdge) const {
    std::vector<float> out(count);
    const uint32_t n = this->count();
    const double h = step_;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t w = start + i * step;
        if (w < start_) {
            out[i] = firstEdge;
            continue;
        }
        if (w > lastWavelength()) {
            out[i] = lastEdge;
            continue;
        }
        const uint32_t k = (w - start_) / step_;
        const uint32_t offset = w - start_ - k * step_;
        // This also covers w at the last wavelength, where k is n - 1 and sample k + 1 does not
        // exist. Any later branch therefore has a right-hand neighbour.
        if (offset == 0) {
            out[i] = values_[k];
        } else if (2 * offset == step_) {
            // The cubic below would give the same value up to rounding: its weights at the middle
            // are -1/16, 9/16, 9/16 and -1/16.
            out[i] = halfwayValue(k);
        } else {
            // Lagrange cubic through samples k - 1 .. k + 2, the end samples standing in for
            // neighbours beyond the table.
            const double vPrev = values_[k == 0 ? 0 : k - 1];
            const double v0 = values_[k];
            const double v1 = values_[k + 1];
            const double vNext = values_[k + 2 < n ? k + 2 : k + 1];
            const double x = offset;
            const double h3 = h * h * h;
            // The four weights add up to 1, so a constant spectrum stays constant. With h = 10 and
            // x = 2 they are 0.864 for v0, -0.048 for vPrev, 0.216 for v1 and -0.032 for vNext.
            const double value = v0 * (x + h) * (h - x) * (2 * h - x) / (2 * h3) -
                                 vPrev * x * (h - x) * (2 * h - x) / (6 * h3) +
                                 v1 * (x + h) * x * (2 * h - x) / (2 * h3) -
                                 vNext * (x + h) * x * (h - x) / (6 * h3);
            out[i] = static_cast<float>(value);
        }
    }
    return out;
}

// Averages the old samples around each new wavelength with weights falling linearly to 0 at one
// new step away. Going from 5 to 10 nm, the value at 400 takes 395, 400 and 405 with weights 0.5,
// 1 and 0.5, divided by their sum of 2.
std::vector<float> Spectrum::filterDown(uint32_t count, uint32_t start, uint32_t step,
                                        float firstEdge, float lastEdge) const {
    std::vector<float> out(count);
    // Signed, because j runs below 0 when the filter reaches before the first sample.
    const int64_t n = this->count();
    const double d = step;
    for (uint32_t i = 0; i < count; ++i) {
        const double w = start + static_cast<double>(i) * step;
        // Every old sample position strictly within d of w; positions beyond the table take the
        // edge values.
        const int64_t first =
            static_cast<int64_t>(std::floor((w - d - static_cast<double>(start_)) / step_));
        const int64_t last =
            static_cast<int64_t>(std::ceil((w + d - static_cast<double>(start_)) / step_));
        double weighted = 0.0;
        double weights = 0.0;
        for (int64_t j = first; j <= last; ++j) {
            const double lambda = static_cast<double>(start_) + static_cast<double>(j) * step_;
            const double distance = std::fabs(w - lambda);
            // Floor and ceil can include positions at or beyond the filter's edge; these would get
            // a zero or negative weight.
            if (distance >= d) {
                continue;
            }
            const double weight = (d - distance) / d;
            const float value = j < 0 ? firstEdge : (j >= n ? lastEdge : values_[j]);
            weighted += weight * value;
            weights += weight;
        }
        // resample calls this only when the new step exceeds the old one, so at least one old
        // position lies inside the filter and the weights are positive.
        out[i] = weights > 0.0 ? static_cast<float>(weighted / weights) : firstEdge;
    }
    return out;
}

void Spectrum::resample(uint32_t count, uint32_t start, uint32_t step, int modeA, int modeB) {
    // Count and step are normalised before the comparison, so an equal grid is recognised and its
    // values stay bit for bit the same.
    count = std::max<uint32_t>(count, 1);
    step = nonZeroStep(step, "Spectrum::resample");
    if (count == this->count() && start == start_ && step == step_) {
        return;
    }
    const bool keepEdges = modeA == 0 && modeB == 1;
    const float firstEdge = keepEdges ? values_.front() : 0.0f;
    const float lastEdge = keepEdges ? values_.back() : 0.0f;
    // Both helpers read the old values_, start_ and step_, so the new grid may be stored only
    // after they return. An equal step with a shifted start goes to the cubic.
    values_ = step <= step_ ? interpolateFiner(count, start, step, firstEdge, lastEdge)
                            : filterDown(count, start, step, firstEdge, lastEdge);
    start_ = start;
    step_ = step;
}

void Spectrum::resample(uint32_t count, uint32_t start, uint32_t step) {
    resample(count, start, step, 0, 1);
}

Spectrum Spectrum::resampledCopy(uint32_t count, uint32_t start, uint32_t step) const {
    Spectrum copy(*this);
    copy.resample(count, start, step);
    return copy;
}

// Beyond its own range each operand counts with its first or last value, not with 0, because
// resample repeats the edges.
void Spectrum::add(const Spectrum& other) {
    if (sameGrid(other)) {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values_[i] += other.values_[i];
        }
        return;
    }
    uint32_t n, s, d;
    commonGrid(other, n, s, d);
    // The common grid must be worked out before this call, which replaces the grid it is derived
    // from.
    resample(n, s, d);
    add(other.resampledCopy(n, s, d));
}

// Aligns grids as add does, so outside the range of other the product is scaled by the nearest
// edge value of other and does not drop to 0.
void Spectrum::multiply(const Spectrum& other) {
    if (sameGrid(other)) {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values_[i] *= other.values_[i];
        }
        return;
    }
    uint32_t n, s, d;
    commonGrid(other, n, s, d);
    resample(n, s, d);
    multiply(other.resampledCopy(n, s, d));
}

Spectrum Spectrum::sum(const Spectrum& a, const Spectrum& b) {
    Spectrum result(a);
    result.add(b);
    return result;
}

Spectrum Spectrum::product(const Spectrum& a, const Spectrum& b) {
    Spectrum result(a);
    result.multiply(b);
    return result;
}

// The sum is not multiplied by the step, so it grows with the number of samples: the same curves
// at 5 nm give about twice the total at 10 nm. Callers must normalise or keep to one grid.
float Spectrum::dot(const Spectrum& other) const {
    if (!sameGrid(other)) {
        uint32_t n, s, d;
        commonGrid(other, n, s, d);
        // resampled applies the 300 nm cut and ramp here, whereas spectra already on one grid are
        // summed as they stand.
        return resampled(n, s, d).dot(other.resampled(n, s, d));
    }
    float total = 0.0f;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        total += values_[i] * other.values_[i];
    }
    return total;
}

float Spectrum::dot(const Spectrum& a, const Spectrum& b) {
    return a.dot(b);
}
