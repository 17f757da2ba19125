#pragma once

#include <cstdint>

// The optimiser's parameter vector: an owned copy of a double array.
class ParamVector {
public:
    // Copies `count` values (none when `values` is null: then zeros). valid() is false when the
    // array could not be allocated or the count is negative.
    ParamVector(const double* values, int32_t count);
    ~ParamVector();
    ParamVector(const ParamVector&) = delete;
    ParamVector& operator=(const ParamVector&) = delete;

    bool valid() const { return values_ != nullptr; }
    int32_t count() const { return count_; }
    double* data() { return values_; }
    const double* data() const { return values_; }
    double& operator[](int32_t i) { return values_[i]; }
    double operator[](int32_t i) const { return values_[i]; }

private:
    int32_t count_ = 0;
    double* values_ = nullptr;
};
