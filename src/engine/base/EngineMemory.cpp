/*
 * Hands out zero-filled blocks from calloc and keeps the outcome of the latest call in a plain
 * global.
 */
#include "base/EngineMemory.h"

#include "base/ResultCodes.h"

#include <cstdlib>

namespace {
int16_t lastAllocError = EngineResult::Success;
// Negative is off. With 2, two calls count it down to 0, and the third fails and sets it back to
// -1.
int callsBeforeFailure = -1;
} // namespace

void* EngineAlloc(size_t byteCount) {
    void* block = nullptr;
    if (callsBeforeFailure == 0)
        callsBeforeFailure = -1;
    else {
        if (callsBeforeFailure > 0)
            --callsBeforeFailure;
        block = std::calloc(1, byteCount == 0 ? 1 : byteCount);
    }
    lastAllocError = block ? EngineResult::Success : EngineResult::OutOfMemory;
    return block;
}

int16_t GetAllocError() {
    return lastAllocError;
}

void EngineFree(void* block) {
    std::free(block);
}

void FailEngineAllocAfter(int successfulCalls) {
    callsBeforeFailure = successfulCalls;
}
