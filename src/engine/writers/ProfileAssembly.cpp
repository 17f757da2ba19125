/*
 * Finishes a filled ProfileData as an ICC profile in one of two ways that share the option texts
 * and the choice between memory and file. The matrix way lets ProfileWriter set the record up,
 * then replaces its identity colorants, matrix and gammas and has writeICC serialise it. The table
 * way prepares the first lut record itself around the grid already in it, fills input and output
 * tables for this one write, and calls the lutProfile functions. Both change the record they are
 * given, and WriteLutProfile also changes the caller's gammas.
 */
#include "writers/ProfileAssembly.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "numerics/BezierCurve.h"
#include "writers/LutProfileTemplate.h"
#include "writers/ProfileFiles.h"
#include "writers/ProfileWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Capacity offered to writeICC in memory mode; a larger profile makes it return IccWriteFailed.
constexpr uint32_t kMatrixBlockBytes = 200000;
constexpr int32_t kLutTableEntries = 4096;
constexpr uint16_t kLutTableBytes = kLutTableEntries * 2;

struct Texts {
    const char* cprt;
    const char* exif;
    const char* wofl;
};
Texts textsOf(const BuildOptions* options) {
    if (!options)
        return {"", nullptr, nullptr};
    return {options->copyright ? options->copyright : "", options->exifText, options->jobText};
}

// Gamma in thousandths: 2.2 gives 2200, which buildMatrixGammaLut divides by 1000 again. The
// negated comparison also turns NaN into 0, and gammas above 65.535 stop at 65535 so that the
// value fits the cast.
uint16_t gammaEntry(float gamma) {
    const float entry = std::trunc(gamma * 1000.0f);
    if (!(entry >= 0.0f))
        return 0;
    return static_cast<uint16_t>(entry > 65535.0f ? 65535.0f : entry);
}

// A gamma the curves can use: finite and positive, else 1.0 (with a diagnostic).
float usableGamma(float gamma) {
    if (std::isfinite(gamma) && gamma > 0.0f)
        return gamma;
    EngineWarning("WriteLutProfile: gamma %g is not usable, 1.0 taken", gamma);
    return 1.0f;
}

// Hands nothing out: the state of a memory write until it succeeds, and after any failure.
int16_t handOutNothing(uint8_t** outBuffer, uint32_t* outSize, int16_t code) {
    *outBuffer = nullptr;
    *outSize = 0;
    return code;
}

int16_t writeLutProfile(ProfileData& data, const char* path, const Texts& texts,
                        uint8_t** outBuffer, uint32_t* outSize) {
    if (outBuffer && outSize) {
        // Measured with the same record and texts as the write below, so nothing may change them
        // in between.
        const uint32_t size = lutProfileSize(&data, texts.cprt, texts.exif, texts.wofl);
        auto* block = static_cast<uint8_t*>(EngineAlloc(size));
        if (!block)
            return handOutNothing(outBuffer, outSize, EngineResult::OutOfMemory);
        const int16_t result =
            writeLutProfileToMemory(block, size, &data, texts.cprt, texts.exif, texts.wofl);
        if (result != EngineResult::Success) {
            EngineFree(block);
            return handOutNothing(outBuffer, outSize, result);
        }
        *outBuffer = block;
        *outSize = size;
        return EngineResult::Success;
    }
    ProfileOutputFile file;
    if (OpenProfileFile(&file, path, true) != EngineResult::Success)
        return EngineResult::IccWriteFailed;
    const int16_t result =
        writeLutProfileToFile(file.stream(), &data, texts.cprt, texts.exif, texts.wofl);
    if (result != EngineResult::Success)
        return result;
    return file.commit() ? EngineResult::Success : EngineResult::IccWriteFailed;
}

} // namespace

int16_t WriteMatrixProfile(ProfileData* data, const char* path, uint32_t cmmSignature,
                           const BuildOptions* options, float gammas[4], uint8_t** outBuffer,
                           uint32_t* outSize) {
    const bool toMemory = outBuffer && outSize;
    // Cleared before anything can fail, so the plain error returns further down need not touch the
    // outputs.
    if (toMemory)
        handOutNothing(outBuffer, outSize, EngineResult::Success);
    // Chooses lutAtoB[0] as the one table in use. This has to precede the writer's constructor,
    // which reads these flags to decide which records to size and allocate.
    data->lutAtoBUsed[0] = 1;
    data->lutAtoBUsed[1] = 0;
    for (uint8_t& used : data->lutUsed)
        used = 0;

    int16_t result = EngineResult::Success;
    ProfileWriter writer(data, &result);
    if (result != EngineResult::Success)
        return result;
    // After the writer's init, which sets identity colorants.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            data->colorants[c][i] = static_cast<float>(data->modelMatrix[3 * i + c]);
    // Each colorant above is a column of this row-by-row matrix: the second takes modelMatrix[1],
    // [4] and [7]. The matrix itself is copied in order, for buildMatrixGammaLut to read.
    for (int i = 0; i < 9; ++i)
        data->matrix[i] = static_cast<float>(data->modelMatrix[i]);
    // Comes after the constructor, whose SetGammaCurves call sets the curves up, and before
    // buildMatrixGammaLut, which reads this entry.
    for (int c = 0; c < 3; ++c)
        data->trc[c][0] = gammaEntry(gammas ? gammas[c] : 1.0f);
    result = writer.buildMatrixGammaLut(&data->lutAtoB[0], data->dataColourSpace);
    if (result != EngineResult::Success)
        return result;

    const Texts texts = textsOf(options);
    // The file form sets forceXYZ, so the A2B tags are left out; the memory form below is version
    // 4, where A2B0 is written and the colorant and curve tags are not.
    if (!toMemory)
        return writer.writeICC(path, cmmSignature, texts.cprt, texts.exif, texts.wofl, true, false,
                               false, nullptr, nullptr);
    auto* block = static_cast<uint8_t*>(EngineAlloc(kMatrixBlockBytes));
    if (!block)
        return handOutNothing(outBuffer, outSize, EngineResult::OutOfMemory);
    uint32_t size = kMatrixBlockBytes;
    result = writer.writeICC(path, cmmSignature, texts.cprt, texts.exif, texts.wofl, false, false,
                             true, block, &size);
    if (result != EngineResult::Success) {
        EngineFree(block);
        return handOutNothing(outBuffer, outSize, result);
    }
    *outBuffer = block;
    *outSize = size;
    return EngineResult::Success;
}

int16_t WriteLutProfile(ProfileData* data, const char* path, uint32_t /*cmmSignature*/,
                        const BuildOptions* options, float gammas[4], uint8_t** outBuffer,
                        uint32_t* outSize) {
    const bool toMemory = outBuffer && outSize;
    if (toMemory)
        handOutNothing(outBuffer, outSize, EngineResult::Success);
    const uint32_t space = data->dataColourSpace;
    const bool cmyk = space == FourCC("CMYK");
    if (!cmyk && space != FourCC("RGB ") && space != FourCC("Lab ")) {
        EngineWarning("WriteLutProfile: the data space is not RGB, Lab or CMYK");
        return EngineResult::SpaceNotSupported;
    }
    // The fourth gamma is read from the caller, while the first three are 1.0 whatever was passed.
    float channelGammas[4] = {1.0f, 1.0f, 1.0f, gammas ? gammas[3] : 1.0f};
    if (gammas)
        gammas[0] = gammas[1] = gammas[2] = 1.0f;

    SetPcsScaling(data);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            data->colorants[c][i] = c == i ? 1.0f : 0.0f;
    for (int i = 0; i < 9; ++i)
        data->matrix[i] = i % 4 == 0 ? 1.0f : 0.0f;
    if (SetGammaCurves(data, 1000) != EngineResult::Success)
        return EngineResult::OutOfMemory;

    LutRecord& lut = data->lut[0];
    // Drops earlier curve tables only; the grid stays and is checked below.
    FreeLutTables(&lut);
    data->lutAtoBUsed[0] = 0;
    data->pcs = FourCC("Lab ");
    lut.type = FourCC("mft2");
    lut.inputChannels = cmyk ? 4 : 3;
    lut.outputChannels = 3;
    lut.gridPoints = cmyk ? 17 : 33;
    lut.inputTableBytes = lut.outputTableBytes = kLutTableBytes;
    uint32_t gridEntries = 1;
    for (uint16_t i = 0; i < lut.inputChannels; ++i)
        gridEntries *= lut.gridPoints;
    // 33^3 nodes of 3 outputs at 2 bytes make 215622 bytes for RGB and Lab, 17^4 nodes make 501126
    // for CMYK. A grid of another size does not match the point count just set.
    if (!lut.grid || lut.gridBytes != gridEntries * 3 * 2) {
        EngineWarning("WriteLutProfile: the look-up table's grid is missing or of "
                      "another size");
        return EngineResult::CouldNotStart;
    }

    // The tables live only for this write, whatever way it ends.
    const std::unique_ptr<LutRecord, void (*)(LutRecord*)> tablesGuard(&lut, FreeLutTables);
    // The input tables are overwritten below, so for them this call only allocates; the output
    // tables stay identity.
    if (ProfileWriter::makeIdentityTables(&lut.outputTables, kLutTableBytes, 3) != 0 ||
        ProfileWriter::makeIdentityTables(&lut.inputTables, kLutTableBytes, lut.inputChannels) != 0)
        return EngineResult::OutOfMemory;
    for (uint16_t c = 0; c < lut.inputChannels; ++c) {
        // A shaping value takes the place of the gamma curve. With inputShaping 2.0 the exponent
        // is 0.5, so an input of one quarter comes out at one half of 65535.
        if (!cmyk && c < 3 && data->inputShaping[c] > 0.0f) {
            const double exponent = 1.0 / data->inputShaping[c];
            for (int k = 0; k < kLutTableEntries; ++k)
                lut.inputTables[c][k] = static_cast<uint16_t>(
                    std::lround(std::pow(k / double(kLutTableEntries - 1), exponent) * 65535.0));
            continue;
        }
        float gamma = usableGamma(channelGammas[c]);
        // A CMYK gamma of 2.0 is applied as 0.5; usableGamma has already ruled out a division by
        // zero.
        if (cmyk)
            gamma = 1.0f / gamma;
        int16_t result = EngineResult::Success;
        BezierCurve curve(1, gamma, kLutTableEntries, 65535.0f, &result);
        if (result != EngineResult::Success)
            return result;
        std::memcpy(lut.inputTables[c], curve.table, kLutTableBytes);
    }
    return writeLutProfile(*data, path, textsOf(options), outBuffer, outSize);
}
