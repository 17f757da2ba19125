#include "FuzzInput.h"
#include "Illuminant.h"

#include <QString>

#include <cmath>

// An illuminant spectrum file, loaded from its path as the chart settings do. A load that
// succeeds gives an even wavelength range whose every value can be read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzInputFile::write(data, size, "illuminant.txt");
    Illuminant illuminant;
    QString errorText;
    if (illuminant.loadFromFile(QString::fromStdString(path), errorText) != IlluminantIF::NoError)
        return 0;
    int start = 0, end = 0, step = 0;
    illuminant.range(&start, &end, &step);
    FUZZ_CHECK(step > 0 && start <= end);
    for (int i = 0; i <= (end - start) / step; ++i)
        illuminant.value(i);
    return 0;
}
