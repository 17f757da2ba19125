#include "FuzzColourImage.h"
#include "FuzzInput.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorProfileDCP.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool finite(const double* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// What the program reads from a camera profile it did not write, and one image converted.
void evaluate(const kRYN_ColorProfileIF& profile) {
    const auto* dcp = dynamic_cast<const kRYN_ColorProfileDCP*>(&profile);
    FUZZ_CHECK(dcp);
    if (!dcp->isValid())
        return;
    FUZZ_CHECK(finite(dcp->colorMatrix1(), 9) && finite(dcp->colorMatrix2(), 9));
    FUZZ_CHECK(finite(dcp->forwardMatrix1(), 9) && finite(dcp->forwardMatrix2(), 9));
    dcp->description();
    dcp->privateData();
    double matrix[9];
    dcp->interpolatedColorMatrix(matrix);
    std::vector<double> map;
    if (dcp->blendedHueSatMap(map)) {
        const double xyz[3] = {0.4, 0.5, 0.3};
        double out[3];
        dcp->applyHueSatMap(xyz, out, map);
    }
    dcp->toneCurveValue(0.5);
    double white[3];
    int error = 0;
    dcp->readXYZTag(kRYN_fourCC("wtpt"), white, &error);

    const std::unique_ptr<kRYN_ColorImageIF> source = makeFuzzSampleImage();
    const std::unique_ptr<kRYN_ColorImageIF> destination = makeFuzzDestinationImage(kRYN_fourCC("XYZ "));
    if (!source || !destination)
        return;
    dcp->apply(source.get(), destination.get(), nullptr);
}

} // namespace

// DNG camera profiles through the colour factories: from a ".dcp" file as the profile folder is
// read, and from memory (little-endian ones) as the profile lists hand them on. A profile that
// opens has finite matrices.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzInputFile::write(data, size, "camera.dcp");
    if (std::unique_ptr<kRYN_ColorProfileIF> profile{
            kRYN_openColorProfile(QString::fromStdString(path))}) {
        evaluate(*profile);
        if (std::unique_ptr<kRYN_ColorProfileIF> copy{kRYN_copyColorProfile(profile.get())})
            evaluate(*copy);
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (bytes.startsWith("IIRC")) {
        if (std::unique_ptr<kRYN_ColorProfileIF> profile{kRYN_openColorProfileFromData(bytes)})
            evaluate(*profile);
    }
    return 0;
}
