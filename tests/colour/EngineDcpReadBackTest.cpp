// The engine writes DNG camera profiles and the colour core reads them: what one writes, the
// other must read back.
#include "base/EngineMemory.h"
#include "kRYN_ColorProfileDCP.h"
#include "writers/ProfileWriter.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>

namespace {

// The two colour matrices differ in all nine places by far more than the test's tolerance, and
// neither is symmetric, so swapped or transposed matrices would be noticed.
constexpr float kColour1[9] = {1.1f, -0.2f, -0.05f, -0.3f, 1.2f, 0.1f, 0.02f, -0.1f, 0.9f};
constexpr float kColour2[9] = {0.9f, -0.1f, -0.02f, -0.25f, 1.1f, 0.12f, 0.05f, -0.15f, 1.0f};
// The rows sum to 0.9642, 1.0 and 0.8249, the D50 white point, as a DNG forward matrix should.
constexpr float kForward[9] = {0.6f, 0.25f, 0.1142f, 0.2f, 0.7f, 0.1f, 0.0f, 0.1f, 0.7249f};

QByteArray takeBytes(uint8_t* profile, uint32_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(profile), static_cast<int>(size));
    // QByteArray has made its own copy by now, so the engine's buffer can go. The caller's pointer
    // dangles afterwards and must be set anew before it is used again.
    EngineFree(profile);
    return bytes;
}

void expectMatrix(const double* read, const float* written) {
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // Rationals of the writer carry four decimals.
        EXPECT_NEAR(read[i], written[i], 1e-4);
    }
}

TEST(EngineDcpReadBack, SingleAndDualIlluminantProfiles) {
    // The braces zero the fields that are not set below.
    DcpOptions options{};
    options.exposureScale = 1.0f;
    options.calibrationIlluminant1 = 17;
    options.calibrationIlluminant2 = 21;
    options.forwardMatrix = 1;
    const ProfileWriter::DcpTexts texts{"Velmorix Test", "Velmorix Camera", "Copyright",
                                        nullptr,         nullptr,           nullptr};
    uint8_t* profile = nullptr;
    uint32_t size = 0;

    ASSERT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, kColour1, kForward, nullptr, &options,
                                                      &profile, &size),
              0);
    std::unique_ptr<kRYN_ColorProfileDCP> single(
        kRYN_ColorProfileDCP::openFromData(takeBytes(profile, size)));
    // Stops here on a failed read, before the pointer is used.
    ASSERT_NE(single, nullptr);
    expectMatrix(single->colorMatrix1(), kColour1);
    expectMatrix(single->forwardMatrix1(), kForward);

    // The same options serve again; the forward matrix is switched off because this call passes no
    // kForward.
    options.dualIlluminant = 1;
    options.forwardMatrix = 0;
    // The check must come before takeBytes: until the writer sets it, profile still holds the
    // freed first buffer.
    ASSERT_EQ(ProfileWriter::writeDualIlluminantDCP(texts, kColour1, kColour2, nullptr, options,
                                                    &profile, &size),
              0);
    std::unique_ptr<kRYN_ColorProfileDCP> dual(
        kRYN_ColorProfileDCP::openFromData(takeBytes(profile, size)));
    ASSERT_NE(dual, nullptr);
    expectMatrix(dual->colorMatrix1(), kColour1);
    expectMatrix(dual->colorMatrix2(), kColour2);
    // The two illuminants differ, so a swap would show.
    EXPECT_EQ(dual->calibrationIlluminant1(), 17);
    EXPECT_EQ(dual->calibrationIlluminant2(), 21);
}

} // namespace
