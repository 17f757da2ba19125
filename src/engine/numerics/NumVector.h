#pragma once

#include <cstdint>

// Heap vector of doubles with a 16-bit count; the array holds count + 1 elements (one spare).
struct NumVector {
    int16_t count;
    double* values;
};

// Allocates a vector of `count` elements (not initialised). Sets `result` to 0, or to -108
// when an allocation fails: then null when the record itself failed, else the record with
// count 0 and no array. A negative count gives -32756 and null. Release with freeVector.
NumVector* allocVector(int16_t count, int16_t& result);

// Releases the vector and its array; null is allowed.
void freeVector(NumVector* vector);
