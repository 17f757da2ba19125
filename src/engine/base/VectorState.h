#pragma once

// The upper halves of the 256-bit vector registers. Code built for AVX that returns with them in
// use (Qt's image fills and painting do) makes the SSE code that runs next on the same thread pay
// for every switch between the two encodings on many Intel processors: std::pow, for one, becomes
// ten times slower. Hot paths that may follow such code clear them first. Thread-safe; no throw.
class VectorState {
public:
    using CpuCheck = bool (*)();

    // Clears the upper halves on this thread when the processor has AVX; nothing otherwise. The
    // check is asked once and its answer kept.
    static void clearUpper();
    // True when both the processor and the operating system support AVX.
    static bool processorHasAvx();
    // Replaces the check clearUpper asks (null restores processorHasAvx) and forgets its answer.
    static void setCpuCheck(CpuCheck check);
};
