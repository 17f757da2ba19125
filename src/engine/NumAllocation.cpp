/*
 * Wraps malloc with a countdown that makes calls fail on request (-1 is off); zero bytes still
 * yield a block, so null means failure.
 */
#include "NumAllocation.h"

#include <cstdlib>

namespace {
int allocationsBeforeFailure = -1;
}

void* numAlloc(std::size_t bytes) {
    if (allocationsBeforeFailure == 0)
        return nullptr;
    if (allocationsBeforeFailure > 0)
        --allocationsBeforeFailure;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void failNumAllocationsAfter(int successes) {
    allocationsBeforeFailure = successes < 0 ? -1 : successes;
}
