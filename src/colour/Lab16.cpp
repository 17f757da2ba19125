/*
 * Converts L*a*b* between doubles and 16-bit words; an a* or b* of 0 maps to word 32768, and word
 * 65535 decodes to just under 128.
 */
#include "Lab16.h"

#include "kRYN_ColorMath.h"

void Lab16ToLab(uint16_t L, uint16_t a, uint16_t b, double* Lout, double* aout, double* bout) {
    *Lout = L / 65535.0 * 100.0;
    *aout = (a / 32768.0 - 1.0) * 128.0;
    *bout = (b / 32768.0 - 1.0) * 128.0;
}

void LabToLab16(const double lab[3], uint16_t* L, uint16_t* a, uint16_t* b) {
    if (L != nullptr)
        *L = kRYN_roundToWord(lab[0] / 100.0 * 65535.0);
    if (a != nullptr)
        *a = kRYN_roundToWord((lab[1] / 128.0 + 1.0) * 32768.0);
    if (b != nullptr)
        *b = kRYN_roundToWord((lab[2] / 128.0 + 1.0) * 32768.0);
}
