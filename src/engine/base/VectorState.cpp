#include "base/VectorState.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMOR_VECTOR_X86 1
#endif

namespace {

std::atomic<VectorState::CpuCheck> gCpuCheck{&VectorState::processorHasAvx};
// The check's answer: -1 not asked yet, 0 no AVX, 1 AVX.
std::atomic<int> gHasAvx{-1};

#ifdef VELMOR_VECTOR_X86
// Built for AVX alone, so that nothing else in the program needs it.
__attribute__((target("avx"))) void zeroUpperHalves() {
    _mm256_zeroupper();
}
#endif

} // namespace

void VectorState::clearUpper() {
    int hasAvx = gHasAvx.load(std::memory_order_relaxed);
    if (hasAvx < 0) {
        hasAvx = gCpuCheck.load()() ? 1 : 0;
        gHasAvx.store(hasAvx, std::memory_order_relaxed);
    }
#ifdef VELMOR_VECTOR_X86
    if (hasAvx == 1)
        zeroUpperHalves();
#endif
}

bool VectorState::processorHasAvx() {
#ifdef VELMOR_VECTOR_X86
    // GCC's answer includes the operating system's consent (OSXSAVE and the YMM state in XCR0).
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

void VectorState::setCpuCheck(CpuCheck check) {
    gCpuCheck.store(check ? check : &VectorState::processorHasAvx);
    gHasAvx.store(-1);
}
