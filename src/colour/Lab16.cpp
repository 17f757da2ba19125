#include "Lab16.h"

#include <cmath>

namespace {

uint16_t toWord(double value) {
    if (!(value > 0.0))
        return 0;
    const double rounded = std::round(value);
    return rounded >= 65535.0 ? 65535 : uint16_t(rounded);
}

} // namespace

void Lab16ToLab(uint16_t L, uint16_t a, uint16_t b, double* Lout, double* aout, double* bout) {
    *Lout = L / 65535.0 * 100.0;
    *aout = (a / 32768.0 - 1.0) * 128.0;
    *bout = (b / 32768.0 - 1.0) * 128.0;
}

void LabToLab16(const double lab[3], uint16_t* L, uint16_t* a, uint16_t* b) {
    if (L != nullptr)
        *L = toWord(lab[0] / 100.0 * 65535.0);
    if (a != nullptr)
        *a = toWord((lab[1] / 128.0 + 1.0) * 32768.0);
    if (b != nullptr)
        *b = toWord((lab[2] / 128.0 + 1.0) * 32768.0);
}
