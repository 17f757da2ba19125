#pragma once

#include "colorimetry/ColourMaths.h"
#include "data/MeasurementSet.h"
#include "models/CurveMatrixOptimizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

// A known camera for the optimiser tests: a realistic matrix (device 0 to 1 to XYZ / 100, white
// at D50) with per-channel input bias, gain and gamma and per-output offsets (mask 0x549).
constexpr uint32_t kKnownFlags = 0x549;
// Packing order of 0x549: matrix, output offsets, input biases, input gains, input gammas.
constexpr double kKnownParameters[21] = {0.5510, 0.3002, 0.1130, 0.2650,  0.6800, 0.0550, 0.0150,
                                         0.1100, 0.7000, 0.0020, -0.0010, 0.0030, 0.46,   0.52,
                                         0.55,   0.48,   0.53,   0.45,    1.10,   0.95,   1.05};

inline std::unique_ptr<CurveMatrixOptimizer>
makeOptimizer(const ProgressCallbacks* progress = nullptr) {
    int16_t result = -1;
    auto optimizer = std::make_unique<CurveMatrixOptimizer>(progress, &result);
    EXPECT_EQ(result, 0);
    return optimizer;
}

// An optimiser holding the known camera.
inline std::unique_ptr<CurveMatrixOptimizer> knownCamera() {
    auto camera = makeOptimizer();
    EXPECT_EQ(camera->setParameters(kKnownParameters, 0, 3, kKnownFlags), 0);
    return camera;
}

// A device set of `count` patches (RGB 0 to 255) whose reference L*a*b* is what `camera` makes
// of them: a white "GBW", a grey series "GB" (unless `greys` is false) and seeded random
// colours.
inline std::unique_ptr<MeasurementSet> syntheticSet(const CurveMatrixOptimizer& camera,
                                                    int32_t count, bool greys = true) {
    auto set = std::make_unique<MeasurementSet>();
    EXPECT_EQ(set->allocate(count), 0);
    set->dataSpace = MeasurementSet::kRGB;
    set->channelCount = 3;
    set->colorimetricSpace = MeasurementSet::kLab;
    set->colorimetricChannelCount = 3;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> channel(8.0f, 247.0f);
    const int greyCount = greys ? count / 6 : -1;
    for (int32_t p = 0; p < count; ++p) {
        MeasurementRecord& record = set->records[p];
        std::memset(&record, 0, sizeof record);
        record.index = p;
        float device[3];
        if (p == 0 && greys) {
            device[0] = device[1] = device[2] = 250.0f;
            std::strcpy(record.flags, "GBW");
        } else if (p <= greyCount) {
            device[0] = device[1] = device[2] =
                250.0f * float(greyCount + 1 - p) / float(greyCount + 1);
            std::strcpy(record.flags, "GB");
        } else {
            for (float& d : device)
                d = channel(random);
        }
        std::copy(device, device + 3, record.device);
        const float unit[3] = {device[0] / 255.0f, device[1] / 255.0f, device[2] / 255.0f};
        float out[3];
        camera.applyCurveMatrix(3, unit, out, camera.parameters().flags, false);
        const float XYZ[3] = {out[0] * 100.0f, out[1] * 100.0f, out[2] * 100.0f};
        std::copy(XYZ, XYZ + 3, record.XYZ);
        XYZToLabD50Unclamped(XYZ, record.Lab);
    }
    return set;
}

// Caller-owned descriptor storage.
struct ParamStorage {
    double matrix[27] = {};
    double sumTerm[9] = {};
    double inputOffset[9] = {};
    double outputOffset[9] = {};
    double inputBias[9] = {};
    double inputGain[9] = {};
    double inputGamma[9] = {};
    double outputBias[3] = {};
    double outputGain[3] = {};
    double outputGamma[3] = {};

    CurveMatrixParams descriptor(uint32_t flags) {
        return CurveMatrixParams{0,          0,          0,           flags,
                                 matrix,     sumTerm,    inputOffset, outputOffset,
                                 inputBias,  inputGain,  inputGamma,  outputBias,
                                 outputGain, outputGamma};
    }
};
