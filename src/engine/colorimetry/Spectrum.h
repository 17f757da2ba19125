#pragma once

#include <cstdint>
#include <vector>

// A sampled spectrum: float values at start + i * step nm (whole nanometres), i < count.
// A plain value: copies are deep. The count is at least 1 and the step at least 1.
// Nothing here throws except std::bad_alloc.
class Spectrum {
public:
    // Copies count values, or sets them to 0 when values is null. A count of 0 becomes 1; a
    // step of 0 becomes 1 (with a diagnostic) so that every wavelength stays distinct.
    Spectrum(const float* values, uint32_t count, uint32_t start, uint32_t step);

    void scale(float factor);
    static Spectrum scaled(float factor, const Spectrum& spectrum);

    // A new spectrum on the given grid by linear interpolation, rising from 0 at 300 nm below
    // the first wavelength, the last value above the last wavelength, and a curvature-corrected
    // mean exactly half-way between two samples.
    Spectrum resampled(uint32_t count, uint32_t start, uint32_t step) const;

    // In place: cubic interpolation onto a grid as fine or finer, a triangular filter onto a
    // coarser one. Outside the present range the edge values are the first and the last value
    // when modeA is 0 and modeB is 1, otherwise 0.
    void resample(uint32_t count, uint32_t start, uint32_t step, int modeA, int modeB);
    // The same with the edge values of modes (0, 1); nothing when the grid is unchanged.
    void resample(uint32_t count, uint32_t start, uint32_t step);
    Spectrum resampledCopy(uint32_t count, uint32_t start, uint32_t step) const;

    // Element-wise, on the common grid of both (the smaller start and step, up to the larger
    // last wavelength); this spectrum takes that grid.
    void add(const Spectrum& other);
    void multiply(const Spectrum& other);
    static Spectrum sum(const Spectrum& a, const Spectrum& b);
    static Spectrum product(const Spectrum& a, const Spectrum& b);

    // Sum of products in single precision; spectra on different grids are first linearly
    // resampled to their common grid.
    float dot(const Spectrum& other) const;
    static float dot(const Spectrum& a, const Spectrum& b);

    const float* values() const { return values_.data(); }
    float* values() { return values_.data(); }
    uint32_t count() const { return static_cast<uint32_t>(values_.size()); }
    uint32_t start() const { return start_; }
    uint32_t step() const { return step_; }
    uint32_t lastWavelength() const { return start_ + (count() - 1) * step_; }

private:
    bool sameGrid(const Spectrum& other) const;
    void commonGrid(const Spectrum& other, uint32_t& count, uint32_t& start, uint32_t& step) const;
    float halfwayValue(uint32_t k) const;
    std::vector<float> interpolateFiner(uint32_t count, uint32_t start, uint32_t step,
                                        float firstEdge, float lastEdge) const;
    std::vector<float> filterDown(uint32_t count, uint32_t start, uint32_t step, float firstEdge,
                                  float lastEdge) const;

    std::vector<float> values_;
    uint32_t start_;
    uint32_t step_;
};
