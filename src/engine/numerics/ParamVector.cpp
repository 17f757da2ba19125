/*
 * Makes a zero-initialised heap array and copies the caller's values into it; after a failed
 * allocation or a negative count the array stays null and the count 0.
 */
#include "numerics/ParamVector.h"

#include <algorithm>
#include <new>

ParamVector::ParamVector(const double* values, int32_t count) {
    if (count < 0)
        return;
    values_ = new (std::nothrow) double[count == 0 ? 1 : count]();
    if (!values_)
        return;
    count_ = count;
    if (values)
        std::copy(values, values + count, values_);
}

ParamVector::~ParamVector() {
    delete[] values_;
}
