#include "FuzzInput.h"
#include "kRYN_ColorCurve.h"

#include <QString>

// A tone-curve file, loaded by its path as the curve editor loads it; then every channel's points,
// table and spline as the editor draws them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzInputFile::write(data, size, "curve.xml");
    kRYN_ColorCurve curve;
    curve.load(QString::fromStdString(path));
    for (int channel = 0; channel < kRYN_ColorCurve::maxChannels; ++channel) {
        if (curve.isChannelEmpty(channel))
            continue;
        curve.points(channel);
        FUZZ_CHECK(curve.tableParameters(channel).size() == 4);
        curve.spline(channel);
        curve.bezierLut(channel);
    }
    return 0;
}
