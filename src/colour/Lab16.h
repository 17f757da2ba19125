#pragma once

#include <cstdint>

// L*a*b* in the ICC 16-bit encoding: L* = L / 65535 x 100, a* = (a / 32768 - 1) x 128 and
// likewise b*. The encoding of every 16-bit L*a*b* value the program exchanges with the
// colour-management library.

void Lab16ToLab(uint16_t L, uint16_t a, uint16_t b, double* Lout, double* aout, double* bout);

// Each output that is not null receives its word, rounded half away from zero and clamped to
// 0 .. 65535; a value that is not a number gives 0.
void LabToLab16(const double lab[3], uint16_t* L, uint16_t* a, uint16_t* b);
