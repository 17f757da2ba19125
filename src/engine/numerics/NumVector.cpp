/*
 * Creates and releases a vector held as two heap blocks, the record and its array, where a record
 * without an array is a valid result that freeVector must still receive.
 */
#include "numerics/NumVector.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"

#include <cstdio>

NumVector* allocVector(int16_t count, int16_t& result) {
    if (count < 0) {
        EngineWarning("allocVector: negative count %d", count);
        result = EngineResult::NotUsable;
        return nullptr;
    }
    auto* vector = static_cast<NumVector*>(EngineAlloc(sizeof(NumVector)));
    if (!vector) {
        result = EngineResult::OutOfMemory;
        return nullptr;
    }
    vector->count = count;
    vector->values = static_cast<double*>(EngineAlloc(sizeof(double) * (count + 1)));
    if (!vector->values) {
        // The count returns to 0 so that loops bounded by it never touch the null array.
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
    EngineFree(vector->values);
    EngineFree(vector);
}
