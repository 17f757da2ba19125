#pragma once

#include <cstddef>

// Heap blocks of the engine's numeric records (malloc'd; released with std::free).
// Returns null when the block cannot be had.
void* numAlloc(std::size_t bytes);

// Test hook: after `successes` more successful numAlloc calls every further call fails, until
// the hook is called again; a negative count switches the failure off. Used from one thread.
void failNumAllocationsAfter(int successes);
