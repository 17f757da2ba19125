#pragma once

#include <cstddef>
#include <cstdint>

// The engine's heap blocks. Every block the engine hands to a caller comes from here, so the
// caller releases it with free() or EngineFree().

// Returns `byteCount` zero-filled bytes, or null when memory runs out. A count of 0 still gives a
// distinct block. Sets the value GetAllocError reports.
void* EngineAlloc(size_t byteCount);

// 0 when the last EngineAlloc succeeded, -108 when it failed. One process-wide value.
int16_t GetAllocError();

// Releases a block of EngineAlloc; null is ignored.
void EngineFree(void* block);

// Test hook: after `successfulCalls` further successful calls, the next EngineAlloc fails (and
// only that one). A negative count switches the hook off. Not for use outside tests.
void FailEngineAllocAfter(int successfulCalls);
