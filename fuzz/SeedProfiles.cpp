/*
 * Makes each profile in memory, with Little CMS or the engine's writer, and saves it under the
 * folder named on the command line. main stores that folder first, since save and engineProfile
 * both build their paths from it. A failed file is reported and turns the exit code to 1, while a
 * wrong argument count gives 2.
 */
#include "ProfileData.h"
#include "ProfileWriter.h"

#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Writes small ICC profiles of every kind the program meets into the folder given, as seeds for
// the profile fuzzer: Little CMS's own (matrix, grey, Lab, abstract with a table, device link,
// tabulated curves with text tags) and this engine's writer's (matrix and version 4 with 'targ').
namespace {

std::string folder;

// Owns the handle from here on and closes it on success and failure alike; callers must not use it
// again.
bool save(cmsHPROFILE profile, const char* name) {
    const std::string path = folder + "/" + name;
    const bool saved = profile && cmsSaveProfileToFile(profile, path.c_str());
    if (profile)
        cmsCloseProfile(profile);
    if (!saved)
        std::fprintf(stderr, "SeedProfiles: %s not written\n", name);
    return saved;
}

// Hands back the handle it was given, so it fits between making a profile and saving it. Setting
// the version first matters, as Little CMS chooses the text tags' types by it.
cmsHPROFILE described(cmsHPROFILE profile, const char* text, double version) {
    cmsSetProfileVersion(profile, version);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsWriteTag(profile, cmsSigCopyrightTag, mlu);
    cmsMLUfree(mlu);
    return profile;
}

cmsHPROFILE tabulatedCamera() {
    std::vector<cmsUInt16Number> table(256);
    // Entry i holds i squared: 0, 1, 4 and so on up to 65025, which still fits 16 bits.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<cmsUInt16Number>(i * i);
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 256, table.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    const char target[] = "CGATS.17\nNUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\n"
                          "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\nA1 50\nEND_DATA\n";
    // The first 8 bytes are the type signature and four zeros, which cmsWriteRawTag does not add;
    // the text follows with its terminating null.
    std::vector<char> targ(8 + sizeof target);
    std::memcpy(targ.data(), "text\0\0\0\0", 8);
    std::memcpy(targ.data() + 8, target, sizeof target);
    cmsWriteRawTag(profile, cmsSigCharTargetTag, targ.data(),
                   static_cast<cmsUInt32Number>(targ.size()));
    return described(profile, "tabulated camera", 2.1);
}

bool engineProfile(const char* name, bool version4) {
    ProfileData data{};
    data.dataColourSpace = FourCC("RGB ");
    data.pcs = FourCC("XYZ ");
    data.lutAtoBUsed[0] = 1;
    std::strcpy(data.description, "engine seed");
    // Must be set to 0 by the writer's constructor, or the build and the write are both skipped.
    int16_t result = -1;
    ProfileWriter writer(&data, &result);
    const float matrix[9] = {0.4361f, 0.3851f, 0.1431f, 0.2225f, 0.7169f,
                             0.0606f, 0.0139f, 0.0971f, 0.7141f};
    std::memcpy(data.matrix, matrix, sizeof matrix);
    for (int c = 0; c < 3; ++c) {
        // Turns rows into columns: channel 1 gets elements 1, 4 and 7, which are 0.3851, 0.7169
        // and 0.0971.
        for (int i = 0; i < 3; ++i)
            data.colorants[c][i] = matrix[3 * i + c];
        data.trc[c][0] = 2200;
    }
    const char target[] = "CGATS.17\nBEGIN_DATA\nEND_DATA\n";
    data.targetText = static_cast<char*>(std::malloc(sizeof target));
    std::memcpy(data.targetText, target, sizeof target);
    bool written =
        result == 0 && writer.buildMatrixGammaLut(&data.lutAtoB[0], data.dataColourSpace) == 0;
    std::vector<uint8_t> block(1 << 20);
    // Capacity on the way in; after writeICC, the count of bytes that fwrite must put out in full.
    uint32_t size = static_cast<uint32_t>(block.size());
    written = written && writer.writeICC(nullptr, FourCC("kRYN"), "seed", "Exif seed", "wofl seed",
                                         !version4, true, version4, block.data(), &size) == 0;
    FreeProfileTables(&data);
    if (written) {
        FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        written = file && std::fwrite(block.data(), 1, size, file) == size;
        if (file)
            std::fclose(file);
    }
    if (!written)
        std::fprintf(stderr, "SeedProfiles: %s not written\n", name);
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    folder = argv[1];
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    bool ok = save(described(cmsCreate_sRGBProfile(), "sRGB v4", 4.3), "srgb-v4.icc");
    // With &= each later seed is still tried after a failure, where && would skip it.
    ok &= save(described(cmsCreate_sRGBProfile(), "sRGB v2", 2.1), "srgb-v2.icc");
    ok &= save(cmsCreateLab2Profile(nullptr), "lab-v2.icc");
    ok &= save(cmsCreateLab4Profile(nullptr), "lab-v4.icc");
    ok &= save(cmsCreateXYZProfile(), "xyz.icc");
    ok &= save(described(cmsCreateGrayProfile(cmsD50_xyY(), gamma), "grey", 2.1), "grey.icc");
    ok &= save(cmsCreateBCHSWabstractProfile(5, 0, 1.1, 0, 0, 5000, 5000), "abstract.icc");
    ok &= save(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 250), "ink-limit.icc");
    ok &= save(tabulatedCamera(), "tabulated-camera.icc");
    // Kept until here because the grey profile is built from this curve.
    cmsFreeToneCurve(gamma);
    ok &= engineProfile("engine-matrix.icc", false);
    ok &= engineProfile("engine-v4.icc", true);
    return ok ? 0 : 1;
}
