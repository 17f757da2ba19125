/*
 * Creates and releases vectors of doubles held in two blocks, the record and its values.
 */
#include "NumVector.h"

#include "NumAllocation.h"
#include "ResultCodes.h"

#include <cstdio>
#include <cstdlib>

NumVector* allocVector(int16_t count, int16_t& result) {
    if (count < 0) {
        std::fprintf(stderr, "allocVector: negative count %d\n", count);
        result = EngineResult::NotUsable;
        return nullptr;
    }
    auto* vector = static_cast<NumVector*>(numAlloc(sizeof(NumVector)));
    if (!vector) {
        result = EngineResult::OutOfMemory;
        return nullptr;
    }
    vector->count = count;
    // The extra element keeps the block non-empty for a count of 0. The values are left
    // uninitialised.
    vector->values = static_cast<double*>(numAlloc(sizeof(double) * (count + 1)));
    if (!vector->values) {
        // The record is still returned, with count 0 and null values, so the caller has to pass it
        // to freeVector despite the error.
        vector->count = 0;
        result = EngineResult::OutOfMemory;
        return vector;
    }
    result = EngineResult::Success;
    return vector;
}

void freeVector(NumVector* vector) {
    if (!vector)
        return;
    std::free(vector->values);
    std::free(vector);
}
