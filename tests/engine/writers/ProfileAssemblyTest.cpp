/*
 * Tests the two functions that turn a filled record into a finished profile, WriteMatrixProfile
 * and WriteLutProfile. With null for the last two arguments they write to the given path; with a
 * buffer and a size pointer they hand out a block that the caller releases with free. Little CMS
 * reads the results back and its colours are compared with the matrix or the grid that went in.
 * Failure paths start with non-null junk in the output arguments to prove that these are reset,
 * and a countdown in the engine's allocator makes each allocation fail in turn.
 */
#include "writers/ProfileAssembly.h"
#include "IccTestSupport.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/EngineMemory.h"
#include "writers/ProfileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Row by row: X, Y and Z, each with its weights for red, green and blue. White (1, 1, 1) gives Y =
// 0.3 + 0.65 + 0.05 = 1.
constexpr double kModel[9] = {0.6, 0.25, 0.1, 0.3, 0.65, 0.05, 0.02, 0.1, 0.7};

// A record as the look-up-table builder leaves it for the matrix writer (poly_quality 1).
RecordPtr matrixRecord() {
    // No curves are set here, because WriteMatrixProfile fills them from the gammas it is given.
    RecordPtr data = newRecord();
    std::strcpy(data->description, "QuickProfile");
    data->dataColourSpace = FourCC("RGB ");
    data->pcs = FourCC("XYZ ");
    data->deviceClass = FourCC("scnr");
    const float white[3] = {0.9642f, 1.0f, 0.8249f};
    std::memcpy(data->mediaWhite, white, sizeof white);
    std::memcpy(data->modelMatrix, kModel, sizeof kModel);
    return data;
}

// The options keep the caller's pointer, so the text must live as long as they are used; the tests
// pass literals.
BuildOptions optionsWith(const char* copyright) {
    BuildOptions options{};
    options.copyright = copyright;
    options.exifText = "Exif: test camera";
    options.jobText = "job";
    return options;
}

void expectModel(cmsHPROFILE profile, const double gammas[3]) {
    ASSERT_NE(profile, nullptr);
    LcmsProfile xyz(cmsCreateXYZProfile());
    LcmsTransform transform(cmsCreateTransform(profile, TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
    ASSERT_NE(transform, nullptr);
    for (const auto& rgb : {std::array<double, 3>{1, 1, 1},
                            {0.5, 0.5, 0.5},
                            {0.2, 0.7, 0.4},
                            {0.9, 0.1, 0.3},
                            {0.01, 0.03, 0.02}}) {
        SCOPED_TRACE(testing::Message() << rgb[0] << " " << rgb[1] << " " << rgb[2]);
        double in[3] = {rgb[0], rgb[1], rgb[2]};
        cmsCIEXYZ out;
        cmsDoTransform(transform.get(), in, &out, 1);
        const double* got[3] = {&out.X, &out.Y, &out.Z};
        for (int i = 0; i < 3; ++i) {
            double expected = 0;
            for (int c = 0; c < 3; ++c)
                expected += kModel[3 * i + c] * std::pow(rgb[c], gammas[c]);
            EXPECT_NEAR(*got[i], expected, 1e-4);
        }
    }
}

TEST(WriteMatrixProfile, FileAndMemoryReproduceTheModel) {
    TempDir dir;
    const BuildOptions options = optionsWith("Copyright Velmorix");
    // 1.8001 is given to show the rounding to thousandths: the record must hold 1800.
    float gammas[4] = {2.2f, 1.8001f, 2.0f, 1.0f};

    RecordPtr data = matrixRecord();
    const std::string path = dir.file("matrix.icc");
    ASSERT_EQ(WriteMatrixProfile(data.get(), path.c_str(), FourCC("kRYN"), &options, gammas,
                                 nullptr, nullptr),
              0);
    EXPECT_EQ(data->trc[0][0], 2200);
    EXPECT_EQ(data->trc[1][0], 1800);
    const std::vector<uint8_t> file = readBytes(path);
    TagInfo rTRC;
    ASSERT_TRUE(findTag(file, "rTRC", &rTRC));
    // 2.2 x 256 = 563.2, stored as 563 = 0x0233.
    EXPECT_EQ(be16(&file[rTRC.offset + 12]), 0x0233);
    LcmsProfile fromFile(cmsOpenProfileFromFile(path.c_str(), "r"));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(cmsGetEncodedICCversion(fromFile.get()), 0x02000000u);
    EXPECT_EQ(cmsGetPCS(fromFile.get()), cmsSigXYZData);
    EXPECT_FALSE(cmsIsTag(fromFile.get(), cmsSigAToB0Tag));
    // The file has to be measured against the rounded exponents it holds, 2.1992 and 1.8008, and
    // not against the requested ones.
    const double stored[3] = {563 / 256.0, 461 / 256.0, 512 / 256.0}; // u8Fixed8 in the file
    expectModel(fromFile.get(), stored);

    RecordPtr quick = matrixRecord();
    // A non-null start value, so the check below needs a pointer that really came from the writer.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 0;
    ASSERT_EQ(WriteMatrixProfile(quick.get(), "QuickProfile", FourCC("????"), &options, gammas,
                                 &buffer, &size),
              0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(be32(buffer), size);
    EXPECT_LT(size, 200000u);
    LcmsProfile fromMemory(cmsOpenProfileFromMem(buffer, size));
    ASSERT_NE(fromMemory, nullptr);
    // The profile in memory is version 4.3 while the file is 2.0, so the two are read and checked
    // separately instead of byte by byte.
    EXPECT_EQ(cmsGetEncodedICCversion(fromMemory.get()), 0x04300000u);
    EXPECT_EQ(profileDescription(fromMemory.get()), "QuickProfile");
    // No rounding to 1 / 256 applies here, so the gammas are compared as thousandths; 1.8001
    // counts as 1.8.
    const double exact[3] = {2.2, 1.8, 2.0};
    expectModel(fromMemory.get(), exact);
    free(buffer);
}

TEST(WriteMatrixProfile, BareNameGoesIntoTheCreatedColourFolder) {
    TempDir dir;
    // Points the user data folder at a path that does not exist. The writer has to create it
    // together with its icc subfolder, since the name "Camera.icc" has no folder of its own.
    const ScopedEnv xdg("XDG_DATA_HOME", dir.file("missing/data").c_str());
    RecordPtr data = matrixRecord();
    const BuildOptions options = optionsWith("");
    float gammas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(WriteMatrixProfile(data.get(), "Camera.icc", FourCC("kRYN"), &options, gammas,
                                 nullptr, nullptr),
              0);
    EXPECT_TRUE(fs::is_regular_file(dir.file("missing/data/icc/Camera.icc")));
}

TEST(WriteMatrixProfile, ProfileLargerThanItsBlockIsRefused) {
    RecordPtr data = matrixRecord();
    // A text of 250000 characters makes the matrix profile outgrow its block. The result is 1, and
    // the output arguments must change from 1 and 7 to null and 0.
    const std::string target(250000, 't');
    data->targetText = static_cast<char*>(EngineAlloc(target.size() + 1));
    std::memcpy(data->targetText, target.c_str(), target.size() + 1);
    const BuildOptions options = optionsWith("c");
    float gammas[4] = {2.2f, 2.2f, 2.2f, 1.0f};
    uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 7;
    EXPECT_EQ(
        WriteMatrixProfile(data.get(), "Quick", FourCC("kRYN"), &options, gammas, &buffer, &size),
        1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
}

// Every allocation failing in turn: -108, nothing handed out, nothing leaked (LeakSanitizer).
TEST(WriteMatrixProfile, EachFailedAllocationGivesOutOfMemory) {
    const BuildOptions options = optionsWith("c");
    bool written = false;
    // Allows one more successful allocation in each round until the write gets through, so every
    // allocation on the way has failed once. The limit of 100 ends the loop if that never happens.
    for (int successes = 0; !written && successes < 100; ++successes) {
        SCOPED_TRACE(successes);
        // The record is built before the countdown starts, or its own allocations would use it up.
        RecordPtr data = matrixRecord();
        float gammas[4] = {2.2f, 2.2f, 2.2f, 1.0f};
        uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 7;
        FailEngineAllocAfter(successes);
        const int16_t result = WriteMatrixProfile(data.get(), "Quick", FourCC("kRYN"), &options,
                                                  gammas, &buffer, &size);
        // Switches the failures off again, so that the next round can build its record.
        FailEngineAllocAfter(-1);
        written = result == 0;
        if (written) {
            free(buffer);
        } else {
            EXPECT_EQ(result, -108);
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(size, 0u);
        }
    }
    EXPECT_TRUE(written);
}

// The grid the look-up-table builder leaves: L*a*b* of each node in the legacy 16-bit encoding
// (L* 100 = 0xFF00).
void nodeLab(int i, int j, int k, double lab[3]) {
    // The last node is L* 100 with a* = b* = 0, the white that the RGB test asks for. Node (32, 0,
    // 0) holds L* 33.33, a* 50, b* 0 and node (0, 32, 0) holds b* -40.
    lab[0] = 100.0 * (i + j + k) / 96.0;
    lab[1] = 50.0 * (i - k) / 32.0;
    lab[2] = -40.0 * (j - k) / 32.0;
}

// Sets the grid and its byte count but no table type, channel counts, point count or tables;
// WriteLutProfile works these out from the colour space.
RecordPtr lutRecord(uint32_t space) {
    RecordPtr data = newRecord();
    std::strcpy(data->description, "LUT camera");
    data->dataColourSpace = space;
    data->deviceClass = FourCC("scnr");
    const float white[3] = {0.9642f, 1.0f, 0.8249f};
    std::memcpy(data->mediaWhite, white, sizeof white);
    const bool cmyk = space == FourCC("CMYK");
    const int points = cmyk ? 17 : 33;
    const int inputs = cmyk ? 4 : 3;
    size_t entries = 1;
    for (int i = 0; i < inputs; ++i)
        entries *= points;
    LutRecord& lut = data->lut[0];
    lut.gridBytes = static_cast<uint32_t>(entries * 6);
    lut.grid = static_cast<uint16_t*>(EngineAlloc(lut.gridBytes));
    // Only the three-channel grid gets known colours; the CMYK grid is there for its size.
    if (!cmyk) {
        uint16_t* value = lut.grid;
        for (int i = 0; i < 33; ++i)
            for (int j = 0; j < 33; ++j)
                for (int k = 0; k < 33; ++k) {
                    double lab[3];
                    nodeLab(i, j, k, lab);
                    *value++ = static_cast<uint16_t>(std::lround(lab[0] * 652.80));
                    *value++ = static_cast<uint16_t>(std::lround((lab[1] + 128) * 256));
                    *value++ = static_cast<uint16_t>(std::lround((lab[2] + 128) * 256));
                }
    }
    return data;
}

TEST(WriteLutProfile, RgbProfileGivesTheGridBackWithWhiteAtHundred) {
    TempDir dir;
    const BuildOptions options = optionsWith("Copyright Velmorix");
    float gammas[4] = {2.2f, 1.8f, 2.0f, 1.0f};
    RecordPtr data = lutRecord(FourCC("RGB "));
    const std::string path = dir.file("lut.icc");
    ASSERT_EQ(WriteLutProfile(data.get(), path.c_str(), FourCC("kRYN"), &options, gammas, nullptr,
                              nullptr),
              0);
    // For an RGB table the writer sets the caller's gammas to 1.0, so the array cannot be used
    // again for the original values.
    EXPECT_EQ(gammas[0], 1.0f);
    EXPECT_EQ(gammas[2], 1.0f);
    // The tables are built for the write and released afterwards, while the grid stays with the
    // record. That is why the same record can be written a second time below.
    EXPECT_EQ(data->lut[0].inputTables, nullptr);
    EXPECT_EQ(data->lut[0].outputTables, nullptr);
    EXPECT_NE(data->lut[0].grid, nullptr);
    const bool iccdump = iccdumpAvailable();
    if (iccdump)
        expectIccdumpClean(path);

    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(
        WriteLutProfile(data.get(), path.c_str(), FourCC("kRYN"), &options, gammas, &buffer, &size),
        0);
    // File and memory output of a look-up-table profile must have the same length.
    EXPECT_EQ(size, fs::file_size(path));
    LcmsProfile fromFile(cmsOpenProfileFromFile(path.c_str(), "r"));
    LcmsProfile fromMemory(cmsOpenProfileFromMem(buffer, size));
    for (cmsHPROFILE profile : {fromFile.get(), fromMemory.get()}) {
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(cmsGetPCS(profile), cmsSigLabData);
        LcmsProfile lab(cmsCreateLab4Profile(nullptr));
        LcmsTransform transform(cmsCreateTransform(profile, TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                                   INTENT_RELATIVE_COLORIMETRIC,
                                                   cmsFLAGS_NOOPTIMIZE));
        ASSERT_NE(transform, nullptr);
        // Steps of 8 hit nodes, 5 per axis and 125 in all, so two encoding steps of tolerance are
        // enough.
        for (int i = 0; i <= 32; i += 8)
            for (int j = 0; j <= 32; j += 8)
                for (int k = 0; k <= 32; k += 8) {
                    SCOPED_TRACE(testing::Message() << i << " " << j << " " << k);
                    double rgb[3] = {i / 32.0, j / 32.0, k / 32.0};
                    cmsCIELab out;
                    cmsDoTransform(transform.get(), rgb, &out, 1);
                    double expected[3];
                    nodeLab(i, j, k, expected);
                    EXPECT_NEAR(out.L, expected[0], 2 * 100.0 / 65280);
                    EXPECT_NEAR(out.a, expected[1], 2 / 256.0);
                    EXPECT_NEAR(out.b, expected[2], 2 / 256.0);
                }
        double white[3] = {1, 1, 1};
        cmsCIELab out;
        cmsDoTransform(transform.get(), white, &out, 1);
        EXPECT_NEAR(out.L, 100.0, 0.002);
    }
    // Little CMS reads from its own copy of the block, so the buffer can go while fromMemory is
    // still open.
    free(buffer);
    if (!iccdump)
        GTEST_SKIP() << "iccdump (ArgyllCMS) is not installed: Little CMS alone read the profile";
}

TEST(WriteLutProfile, CmykTakesReciprocalGammasAndSeventeenPoints) {
    RecordPtr data = lutRecord(FourCC("CMYK"));
    const BuildOptions options = optionsWith("");
    // The first three gammas must have no effect. The fourth, 2.0, goes into its input table as
    // the exponent 1/2.
    float gammas[4] = {2.2f, 2.2f, 2.2f, 2.0f};
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(WriteLutProfile(data.get(), "x", FourCC("kRYN"), &options, gammas, &buffer, &size),
              0);
    LcmsProfile profile(cmsOpenProfileFromMem(buffer, size));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsSigCmykData);
    // The A2B0 tag begins at 2392; its bytes 8 and 10 are the input channels and grid points.
    EXPECT_EQ(buffer[2392 + 8], 4);
    EXPECT_EQ(buffer[2392 + 10], 17);
    // Input tables follow the 2444-byte start: the first three identity, the fourth gamma 1/2.
    const auto entry = [&](int table, int i) { return be16(&buffer[2444 + 8192 * table + 2 * i]); };
    // Entry 1000 must be about 16004 in an identity table and about 32385 in the fourth, where it
    // is the square root of 1000 / 4095.
    for (int i : {0, 1000, 2048, 4095}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(entry(0, i), i * 65535.0 / 4095, 1.0);
        EXPECT_NEAR(entry(2, i), i * 65535.0 / 4095, 1.0);
        EXPECT_NEAR(entry(3, i), std::sqrt(i / 4095.0) * 65535, 1.0);
    }
    free(buffer);
}

TEST(WriteLutProfile, BadRecordsAndFailedAllocations) {
    const BuildOptions options = optionsWith("");
    float gammas[4] = {1, 1, 1, 1};
    struct Case {
        const char* name;
        void (*spoil)(ProfileData&);
        int16_t result;
    };
    // A wrong colour space gives -32766, a missing grid or one of half the size -1.
    const Case cases[] = {
        {"data space GRAY", [](ProfileData& d) { d.dataColourSpace = FourCC("GRAY"); }, -32766},
        {"no grid",
         [](ProfileData& d) {
             EngineFree(d.lut[0].grid);
             d.lut[0].grid = nullptr;
         },
         -1},
        {"grid of another size", [](ProfileData& d) { d.lut[0].gridBytes /= 2; }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPtr data = lutRecord(FourCC("RGB "));
        c.spoil(*data);
        // Junk in both outputs, which a refusal has to replace with null and 0.
        uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 7;
        EXPECT_EQ(
            WriteLutProfile(data.get(), "x", FourCC("kRYN"), &options, gammas, &buffer, &size),
            c.result);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);
    }

    bool written = false;
    for (int successes = 0; !written && successes < 100; ++successes) {
        SCOPED_TRACE(successes);
        RecordPtr data = lutRecord(FourCC("RGB "));
        uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 7;
        // Counts from here, after the record has taken its own blocks; -1 below ends the counting
        // before anything else is allocated.
        FailEngineAllocAfter(successes);
        const int16_t result =
            WriteLutProfile(data.get(), "x", FourCC("kRYN"), &options, gammas, &buffer, &size);
        FailEngineAllocAfter(-1);
        written = result == 0;
        if (written) {
            free(buffer);
        } else {
            EXPECT_EQ(result, -108);
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(size, 0u);
            // A write that fails halfway must also clear the input tables it may have attached to
            // the record.
            EXPECT_EQ(data->lut[0].inputTables, nullptr);
        }
    }
    EXPECT_TRUE(written);
}

// Every text element of every profile the writers put in a file is 7-bit ASCII, as Little CMS
// reads it back and iccdump parses it, also when a caller hands over UTF-8 ("ΔE 2000", "©").
TEST(ProfileTexts, EveryTextElementOfEveryFileIsSevenBitAscii) {
    TempDir dir;
    BuildOptions options{};
    options.copyright = "\u00a9 2026 Z\u00fcrich";
    options.exifText = "<make>Caf\u00e9</make>";
    options.jobText = "<ExpertProfileOptimization>\u0394E 2000</ExpertProfileOptimization>";
    const bool iccdump = iccdumpAvailable();
    const struct {
        const char* name;
        bool lut;
    } cases[] = {{"matrix", false}, {"LUT", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPtr data = c.lut ? lutRecord(FourCC("RGB ")) : matrixRecord();
        std::strcpy(data->description, "Profil \u00e9t\u00e9");
        float gammas[4] = {2.2f, 1.8f, 2.0f, 1.0f};
        const std::string path = dir.file(std::string(c.name) + ".icc");
        // Both writers take the same arguments, so one pointer serves for either and the checks
        // are shared.
        const auto write = c.lut ? WriteLutProfile : WriteMatrixProfile;
        ASSERT_EQ(write(data.get(), path.c_str(), FourCC("kRYN"), &options, gammas, nullptr,
                        nullptr),
                  0);
        LcmsProfile profile(cmsOpenProfileFromFile(path.c_str(), "r"));
        ASSERT_NE(profile, nullptr);
        // Lists the offending elements, so that a failure names them.
        const std::vector<std::string> outside = nonAsciiTextElements(profile.get());
        EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
        // A text that was dropped would also pass the ASCII check, so the tags must be present.
        EXPECT_TRUE(cmsIsTag(profile.get(), cmsSigCopyrightTag));
        EXPECT_TRUE(cmsIsTag(profile.get(), cmsTagSignature(FourCC("wofl"))));
        if (iccdump)
            expectIccdumpClean(path);
    }
    if (!iccdump)
        GTEST_SKIP() << "iccdump (ArgyllCMS) is not installed: Little CMS alone read the profiles";
}

} // namespace
