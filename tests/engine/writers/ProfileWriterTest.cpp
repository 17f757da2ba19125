/*
 * Writes ICC profiles through ProfileWriter and checks them with Little CMS, iccdump, md5sum and
 * direct reads of big-endian fields. fillRecord() builds a record and its writer for one row of
 * kKinds, writeKind() turns the row's flags into writeICC() arguments, and the tests open the file
 * or memory block that results. The writer keeps working on the record it was constructed with, so
 * a change to the record shows in the next write. Other tests provoke failures, such as bad paths,
 * short writes, small blocks and failed allocations, or call the table helpers directly.
 */
#include "writers/ProfileWriter.h"
#include "IccTestSupport.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/EngineMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// sRGB primaries adapted to D50 (device RGB 0..1 to XYZ, row order), a realistic camera matrix.
constexpr float kMatrix[9] = {0.4361f, 0.3851f, 0.1431f, 0.2225f, 0.7169f,
                              0.0606f, 0.0139f, 0.0971f, 0.7141f};
// Gamma times 1000, one entry per channel: 2200 stands for 2.2.
constexpr uint16_t kGammaEntries[3] = {2200, 1800, 2400};
constexpr float kD50[3] = {0.9642f, 1.0f, 0.8249f};
const char* const kDescription = "Velmorix test camera";
const char* const kCopyright = "Copyright test";

// One profile kind of the writer, as the engine's callers ask for it.
struct Kind {
    const char* name;
    // When set, the tests expect neither A2B0 nor P1MX, and colour comes from the colorants and
    // curves alone.
    bool forceXYZ;
    bool privateMatrixTag;
    // The tests expect version 4 profiles to have no colorant tags and to carry a profile ID.
    bool version4;
    bool lutAtoB; // 'mAB ' A2B0 rather than 'mft2'
    bool texts;   // Exif and wofl texts
    bool target;  // a 'targ' text
};

// Tests pick rows 0, 2 and 3 by index, so a row inserted before these would silently change what
// they test.
const Kind kKinds[] = {
    {"matrix profile to a file", true, false, false, true, true, false},
    {"matrix profile without Exif and wofl", true, false, false, true, false, false},
    {"quick in-memory profile", false, false, true, true, true, false},
    {"builder profile, mft2, targ and P1MX", false, true, false, false, false, true},
    {"builder profile, version 4, targ and P1MX", false, true, true, true, true, true},
};

// A record filled as the builders fill it, with its writer.
struct Filled {
    // Declared before the writer because members are destroyed in reverse order: the writer holds
    // a pointer to this record and has to go first.
    RecordPtr data = newRecord();
    std::unique_ptr<ProfileWriter> writer;
};

std::unique_ptr<Filled> fillRecord(const Kind& kind) {
    auto filled = std::make_unique<Filled>();
    ProfileData& data = *filled->data;
    std::strcpy(data.description, kDescription);
    data.dataColourSpace = FourCC("RGB ");
    data.pcs = FourCC("XYZ ");
    // One of two table forms is asked for: lutAtoB[0], which buildMatrixGammaLut() fills further
    // down, or lut[0] as 'mft2' with a grid of its own.
    data.lutAtoBUsed[0] = kind.lutAtoB;
    data.lut[0].type = FourCC("mft2");
    data.lut[0].allocateGrid = !kind.lutAtoB;
    // Starts as a failure, so a constructor that does not report its result fails the check below.
    int16_t result = -1;
    filled->writer = std::make_unique<ProfileWriter>(&data, &result);
    EXPECT_EQ(result, 0);
    std::memcpy(data.mediaWhite, kD50, sizeof kD50);
    std::memcpy(data.matrix, kMatrix, sizeof kMatrix);
    for (int c = 0; c < 3; ++c) {
        // The matrix is in row order and a colorant is a column of it: red takes entries 0, 3 and
        // 6, which are 0.4361, 0.2225 and 0.0139.
        for (int i = 0; i < 3; ++i)
            data.colorants[c][i] = kMatrix[3 * i + c];
        data.trc[c][0] = kGammaEntries[c];
    }
    // Has to follow the matrix and gammas above, because the table is computed from the values in
    // the record at this moment.
    if (kind.lutAtoB) {
        EXPECT_EQ(filled->writer->buildMatrixGammaLut(&data.lutAtoB[0], data.dataColourSpace), 0);
    }
    if (kind.target) {
        const char target[] = "CGATS.17\nBEGIN_DATA\nEND_DATA\n";
        // The text comes from EngineAlloc because it is released with EngineFree, as the target
        // text test does. sizeof includes the closing zero, which marks the end of the text.
        data.targetText = static_cast<char*>(EngineAlloc(sizeof target));
        std::memcpy(data.targetText, target, sizeof target);
    }
    return filled;
}

// Writes to `path`, or into `block` when `path` is null. `size` goes in as the capacity of the
// block and comes back as the length of the profile; for a file both are null. The result is 0 on
// success.
int16_t writeKind(Filled& filled, const Kind& kind, const char* path, uint8_t* block,
                  uint32_t* size) {
    return filled.writer->writeICC(path, FourCC("kRYN"), kCopyright,
                                   kind.texts ? "Exif text" : nullptr,
                                   kind.texts ? "wofl text" : nullptr, kind.forceXYZ,
                                   kind.privateMatrixTag, kind.version4, block, size);
}

std::string hexBytes(const uint8_t* bytes, size_t count);
std::string md5sumOfProfile(std::vector<uint8_t> bytes);

// What Little CMS reads from a profile of `kind`.
void expectReadable(cmsHPROFILE profile, const std::vector<uint8_t>& bytes, const Kind& kind) {
    // A failed ASSERT returns from this helper alone, so the calling test carries on with its next
    // step.
    ASSERT_NE(profile, nullptr);
    // The version word has the major number in its top byte and the minor one in the next four
    // bits: 0x04300000 is 4.3.
    EXPECT_EQ(cmsGetEncodedICCversion(profile), kind.version4 ? 0x04300000u : 0x02000000u);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigInputClass);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile), cmsSigXYZData);
    EXPECT_EQ(profileDescription(profile), kDescription);
    EXPECT_NE(cmsReadTag(profile, cmsSigMediaWhitePointTag), nullptr);
    EXPECT_EQ(cmsIsTag(profile, cmsSigRedColorantTag), !kind.version4);
    if (!kind.version4) {
        EXPECT_NE(cmsReadTag(profile, cmsSigRedColorantTag), nullptr);
        auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(profile, cmsSigRedTRCTag));
        ASSERT_NE(curve, nullptr);
        // The curve holds its gamma in steps of 1/256, so 2.2 is stored as 563 / 256, about
        // 2.1992. The tolerance is one such step.
        EXPECT_NEAR(cmsEstimateGamma(curve, 0.001), 2.2, 1.0 / 256);
    }
    EXPECT_EQ(cmsIsTag(profile, cmsSigAToB0Tag), !kind.forceXYZ);
    if (!kind.forceXYZ) {
        EXPECT_NE(cmsReadTag(profile, cmsSigAToB0Tag), nullptr);
    }
    TagInfo tag;
    EXPECT_EQ(findTag(bytes, "Exif", &tag), kind.texts);
    EXPECT_EQ(findTag(bytes, "wofl", &tag), kind.texts);
    EXPECT_EQ(findTag(bytes, "targ", &tag), kind.target);
    EXPECT_EQ(findTag(bytes, "P1MX", &tag), kind.privateMatrixTag && !kind.forceXYZ);
    // The ID that Little CMS returns must be the 16 bytes at offset 84 and must match a digest
    // computed outside the writer.
    if (kind.version4) {
        cmsUInt8Number stored[16];
        cmsGetHeaderProfileID(profile, stored);
        EXPECT_EQ(std::memcmp(stored, &bytes[84], 16), 0);
        EXPECT_EQ(hexBytes(stored, 16), md5sumOfProfile(bytes));
    }
}

// Lower-case hex with two digits per byte is the form md5sum prints, so the two digests can be
// compared as strings.
std::string hexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// The profile ID as ICC defines it, computed by coreutils' md5sum: the MD5 of the whole profile
// with the flags, the rendering intent and the ID itself zero. (Little CMS's cmsMD5computeID
// hashes its own re-serialisation, which packs the tag table, so it cannot judge a profile whose
// tag table keeps spare entries.)
std::string md5sumOfProfile(std::vector<uint8_t> bytes) {
    // The three ranges are the flags at 44 to 47, the rendering intent at 64 to 67 and the ID at
    // 84 to 99. `bytes` is passed by value, so the caller's profile stays as it was.
    std::fill(bytes.begin() + 44, bytes.begin() + 48, 0);
    std::fill(bytes.begin() + 64, bytes.begin() + 68, 0);
    std::fill(bytes.begin() + 84, bytes.begin() + 100, 0);
    TempDir dir;
    const std::string path = dir.write("zeroed.icc", std::string(bytes.begin(), bytes.end()));
    FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r");
    if (!pipe)
        return "md5sum did not run";
    char digest[33] = {};
    // md5sum prints 32 hex digits before the file name, and reading stops after them. If the
    // command fails, the string is shorter and the comparison in the caller fails.
    const size_t got = fread(digest, 1, 32, pipe);
    pclose(pipe);
    return std::string(digest, got);
}

TEST(ProfileKinds, LittleCmsReadsEveryKindFromFileAndMemory) {
    TempDir dir;
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto filled = fillRecord(kind);
        const std::string path = dir.file(std::string(kind.name) + ".icc");
        ASSERT_EQ(writeKind(*filled, kind, path.c_str(), nullptr, nullptr), 0);
        // The block has to be larger than any profile of kKinds, so that block[size] exists and
        // still shows the 0xEE filling if the writer stopped in time.
        std::vector<uint8_t> block(600000, 0xEE);
        uint32_t size = static_cast<uint32_t>(block.size());
        ASSERT_EQ(writeKind(*filled, kind, nullptr, block.data(), &size), 0);

        const std::vector<uint8_t> file = readBytes(path);
        ASSERT_EQ(file.size(), size);
        // The header opens with the length of the whole profile.
        EXPECT_EQ(be32(&file[0]), size);
        EXPECT_EQ(block[size], 0xEE) << "written past the profile";
        // Identical but for the date and the ID that covers it.
        std::vector<uint8_t> memory(block.begin(), block.begin() + size);
        std::vector<uint8_t> fileUndated = file;
        for (auto* bytes : {&memory, &fileUndated}) {
            // The creation date takes bytes 24 to 35 and may differ between the two writes.
            std::fill(bytes->begin() + 24, bytes->begin() + 36, 0);
            std::fill(bytes->begin() + 84, bytes->begin() + 100, 0);
        }
        EXPECT_EQ(memory, fileUndated);

        LcmsProfile fromFile(cmsOpenProfileFromFile(path.c_str(), "r"));
        expectReadable(fromFile.get(), file, kind);
        LcmsProfile fromMemory(cmsOpenProfileFromMem(block.data(), size));
        expectReadable(fromMemory.get(), std::vector<uint8_t>(block.begin(), block.begin() + size),
                       kind);
    }
}

// Layout facts that readers rely on: 4-byte aligned elements, the tag table's capacity, the
// shared A2B1 element.
TEST(ProfileKinds, LayoutOfTheTagTable) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto filled = fillRecord(kind);
        std::vector<uint8_t> bytes(600000);
        uint32_t size = static_cast<uint32_t>(bytes.size());
        ASSERT_EQ(writeKind(*filled, kind, nullptr, bytes.data(), &size), 0);
        // Each flag adds one slot to the 19 that every kind has. The last row has all three, so 22
        // slots, and its first element starts at 132 + 12 * 22 = 396.
        const int capacity = 19 + kind.version4 + kind.privateMatrixTag + kind.target;
        // The count at byte 128 covers the entries in use and may be below the capacity. An entry
        // is 12 bytes of signature, offset and size from byte 132 on, so entry 0 has its offset at
        // 136 and its size at 140.
        const uint32_t count = be32(&bytes[128]);
        uint32_t lowest = size;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t offset = be32(&bytes[136 + 12 * i]);
            const uint32_t tagSize = be32(&bytes[140 + 12 * i]);
            EXPECT_EQ(offset % 4, 0u);
            // The ICC format lets a stored size leave out the padding; this writer counts it in,
            // so sizes are multiples of 4 too.
            EXPECT_EQ(tagSize % 4, 0u);
            EXPECT_LE(offset + tagSize, size);
            lowest = std::min(lowest, offset);
        }
        // Equality shows that the elements start behind the full capacity, even when some slots
        // are spare.
        EXPECT_EQ(lowest, 132u + 12u * capacity);
        TagInfo desc;
        ASSERT_TRUE(findTag(bytes, "desc", &desc));
        EXPECT_EQ(desc.offset, 132u + 12u * capacity);
        if (!kind.forceXYZ) {
            TagInfo a2b0, a2b1;
            ASSERT_TRUE(findTag(bytes, "A2B0", &a2b0));
            ASSERT_TRUE(findTag(bytes, "A2B1", &a2b1));
            EXPECT_EQ(a2b1.offset, a2b0.offset);
            EXPECT_EQ(a2b1.size, a2b0.size);
            TagInfo p1mx;
            if (findTag(bytes, "P1MX", &p1mx)) {
                EXPECT_EQ(p1mx.offset, a2b0.offset + a2b0.size);
                // 8 bytes of type header, 4 of flag and nine 4-byte floats make 48.
                EXPECT_EQ(p1mx.size, 48u);
                EXPECT_EQ(be32(&bytes[p1mx.offset + 8]), 0x00010000u);
                float first;
                const uint32_t bits = be32(&bytes[p1mx.offset + 12]);
                std::memcpy(&first, &bits, 4);
                // An exact comparison works because the element keeps the bits of the float in
                // big-endian order, without conversion to fixed point.
                EXPECT_EQ(first, kMatrix[0]);
            }
        }
    }
}

// iccdump of this system reports a private 'data' element whose flag is not 0 or 1; the 'P1MX'
// element keeps the bytes that the raw converter reads.
bool onlyPrivateMatrixComplaint(const std::string& output) {
    std::string rest = output;
    const std::string accepted = "Unable to read: 1, icmData_read: Unknown flag value 0x10000";
    // The accepted complaint contains "Unable to read" itself, so each occurrence is cut out
    // before the search below.
    for (size_t at; (at = rest.find(accepted)) != std::string::npos;)
        rest.erase(at, accepted.size());
    // The first letter is left off so that both "Error" and "error" match, and likewise "Unable"
    // and "unable".
    return rest.find("rror") == std::string::npos &&
           rest.find("nable to read") == std::string::npos;
}

TEST(ProfileKinds, IccdumpParsesEveryVersion2Kind) {
    if (!iccdumpAvailable())
        GTEST_SKIP() << "iccdump (ArgyllCMS) is not installed";
    TempDir dir;
    for (const Kind& kind : kKinds) {
        if (kind.version4)
            continue;
        SCOPED_TRACE(kind.name);
        auto filled = fillRecord(kind);
        const std::string path = dir.file("v2.icc");
        ASSERT_EQ(writeKind(*filled, kind, path.c_str(), nullptr, nullptr), 0);
        std::string output;
        EXPECT_EQ(runIccdump(path, &output), 0) << output;
        EXPECT_TRUE(onlyPrivateMatrixComplaint(output)) << output;
    }
}

TEST(ProfileKinds, IccdumpParsesEveryVersion4Kind) {
    if (!iccdumpAvailable())
        GTEST_SKIP() << "iccdump (ArgyllCMS) is not installed";
    TempDir dir;
    for (const Kind& kind : kKinds) {
        if (!kind.version4)
            continue;
        SCOPED_TRACE(kind.name);
        auto filled = fillRecord(kind);
        const std::string path = dir.file("v4.icc");
        ASSERT_EQ(writeKind(*filled, kind, path.c_str(), nullptr, nullptr), 0);
        std::string output;
        const int status = runIccdump(path, &output);
        // GTEST_SKIP leaves the whole test, so the first version 4 kind decides for all of them.
        // This comes before the status check because a build without support may also report
        // failure through its status.
        if (output.find("V4 not supported") != std::string::npos)
            GTEST_SKIP() << "this iccdump was built without ICC version 4 support";
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(onlyPrivateMatrixComplaint(output)) << output;
    }
}

// Model XYZ of device RGB through the matrix and per-channel gammas.
void modelXYZ(const double rgb[3], const double gammas[3], double xyz[3]) {
    // The gamma is applied to each channel first, then row i weights the results. Device white
    // gives the row sums, for X 0.4361 + 0.3851 + 0.1431 = 0.9643, close to the D50 white.
    for (int i = 0; i < 3; ++i) {
        xyz[i] = 0;
        for (int c = 0; c < 3; ++c)
            xyz[i] += kMatrix[3 * i + c] * std::pow(rgb[c], gammas[c]);
    }
}

// Little CMS, relative colorimetric without black-point compensation, reproduces the model.
void expectReproducesModel(cmsHPROFILE profile, const double gammas[3]) {
    LcmsProfile xyzProfile(cmsCreateXYZProfile());
    // Without cmsFLAGS_NOOPTIMIZE, Little CMS may replace the steps of the profile with a
    // resampled table, whose interpolation error could exceed the 1e-4 allowed below.
    LcmsTransform transform(cmsCreateTransform(profile, TYPE_RGB_DBL, xyzProfile.get(),
                                               TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_NOOPTIMIZE));
    ASSERT_NE(transform, nullptr);
    const double samples[][3] = {
        {0, 0, 0}, {1, 1, 1},        {0.5, 0.5, 0.5}, {1, 0, 0},         {0, 1, 0},
        {0, 0, 1}, {0.25, 0.6, 0.9}, {0.8, 0.3, 0.1}, {0.05, 0.02, 0.1}, {0.33, 0.66, 0.99}};
    for (const auto& rgb : samples) {
        SCOPED_TRACE(testing::Message() << rgb[0] << " " << rgb[1] << " " << rgb[2]);
        double in[3] = {rgb[0], rgb[1], rgb[2]};
        cmsCIEXYZ out;
        cmsDoTransform(transform.get(), in, &out, 1);
        double expected[3];
        modelXYZ(rgb, gammas, expected);
        EXPECT_NEAR(out.X, expected[0], 1e-4);
        EXPECT_NEAR(out.Y, expected[1], 1e-4);
        EXPECT_NEAR(out.Z, expected[2], 1e-4);
    }
}

TEST(ProfileTransforms, MatrixProfileFileGivesMatrixTimesStoredGamma) {
    TempDir dir;
    const Kind& kind = kKinds[0];
    auto filled = fillRecord(kind);
    const std::string path = dir.file("matrix.icc");
    ASSERT_EQ(writeKind(*filled, kind, path.c_str(), nullptr, nullptr), 0);
    LcmsProfile profile(cmsOpenProfileFromFile(path.c_str(), "r"));
    double stored[3];
    // The model has to use the rounded gammas, or the file would seem wrong: 1.8 * 256 = 460.8 is
    // stored as 461, which reads back as about 1.8008.
    for (int c = 0; c < 3; ++c) // u8Fixed8, as the 'curv' element holds it
        stored[c] = std::round(kGammaEntries[c] / 1000.0 * 256) / 256;
    expectReproducesModel(profile.get(), stored);
}

TEST(ProfileTransforms, Version4ProfileInMemoryGivesMatrixTimesGamma) {
    const Kind& kind = kKinds[2];
    auto filled = fillRecord(kind);
    std::vector<uint8_t> block(200000);
    uint32_t size = static_cast<uint32_t>(block.size());
    ASSERT_EQ(writeKind(*filled, kind, nullptr, block.data(), &size), 0);
    LcmsProfile profile(cmsOpenProfileFromMem(block.data(), size));
    // No rounding here: this kind has no colorants, so the transform runs through the A2B0 table,
    // which has to keep the gammas finer than steps of 1/256.
    const double gammas[3] = {2.2, 1.8, 2.4};
    expectReproducesModel(profile.get(), gammas);
}

TEST(ProfileWriterFiles, BadTargetsLeaveNothingBehind) {
    TempDir dir;
    const Kind& kind = kKinds[0];
    auto filled = fillRecord(kind);
    struct Case {
        const char* name;
        std::string path;
    };
    // The second case creates "plain" as a regular file and uses it as a folder. The third relies
    // on /proc, which refuses new files even to root, where a folder without write permission
    // would not.
    const Case cases[] = {
        {"folder missing", dir.file("missing/profile.icc")},
        {"folder is a file", dir.write("plain", "x") + "/profile.icc"},
        {"folder not writable", "/proc/velmorix-profile.icc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeKind(*filled, kind, c.path.c_str(), nullptr, nullptr), 1);
        EXPECT_FALSE(fs::exists(c.path));
    }
    // The one entry is "plain"; a temporary file left behind would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A write that the file system cuts short removes the temporary file and keeps the old profile.
TEST(ProfileWriterFiles, ShortWriteKeepsTheOldProfile) {
    TempDir dir;
    const std::string path = dir.write("profile.icc", "old profile");
    const Kind& kind = kKinds[2];
    auto filled = fillRecord(kind);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the writer can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 1000 bytes are less than the profile needs. The hard limit stays, because a process without
    // privileges could not raise it again.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const int16_t result = writeKind(*filled, kind, path.c_str(), nullptr, nullptr);
    // Restored before the checks, since the limit holds for the whole process and could also cut
    // off test output that goes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(result, 1);
    const std::vector<uint8_t> kept = readBytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old profile");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ProfileWriterFiles, BareNameGoesIntoTheColourFolder) {
    TempDir dir;
    const std::string dataHome = dir.file("data");
    const ScopedEnv xdg("XDG_DATA_HOME", dataHome.c_str());
    const Kind& kind = kKinds[0];
    auto filled = fillRecord(kind);
    EXPECT_EQ(writeKind(*filled, kind, "Bare camera.icc", nullptr, nullptr), 0);
    // Opening by full path shows that the bare name reached the colour folder and that the file
    // there is a readable profile.
    LcmsProfile profile(cmsOpenProfileFromFile((dataHome + "/icc/Bare camera.icc").c_str(), "r"));
    EXPECT_NE(profile, nullptr);
}

TEST(ProfileWriterMemory, TooSmallBlockIsRefusedUntouched) {
    const Kind& kind = kKinds[2];
    auto filled = fillRecord(kind);
    std::vector<uint8_t> block(200000);
    uint32_t size = static_cast<uint32_t>(block.size());
    ASSERT_EQ(writeKind(*filled, kind, nullptr, block.data(), &size), 0);
    // The ample block serves to learn the exact size of this profile.
    const uint32_t needed = size;

    // One byte too few is the tightest case. The writer has to know the full size before it stores
    // anything, which the intact 0xEE filling and the unchanged `size` confirm.
    std::vector<uint8_t> small(needed - 1, 0xEE);
    size = needed - 1;
    EXPECT_EQ(writeKind(*filled, kind, nullptr, small.data(), &size), 1);
    EXPECT_EQ(size, needed - 1);
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xEE), long(small.size()));
}

// Every allocation of the writer failing in turn gives -108, leaks nothing (LeakSanitizer) and
// leaves no file.
TEST(ProfileWriterMemory, EachFailedAllocationGivesOutOfMemory) {
    TempDir dir;
    const std::string path = dir.file("profile.icc");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        bool written = false;
        // `successes` is the number of allocations let through before one fails. Each round fails
        // one later, until a write gets by without reaching the failure. The bound of 200 ends the
        // loop if that does not happen, and the check on `written` then reports it.
        for (int successes = 0; !written && successes < 200; ++successes) {
            SCOPED_TRACE(successes);
            // Each round starts from a new record, so nothing from a failed attempt carries over
            // into the next.
            RecordPtr data = newRecord();
            std::strcpy(data->description, kDescription);
            data->dataColourSpace = FourCC("RGB ");
            data->pcs = FourCC("XYZ ");
            data->lutAtoBUsed[0] = kind.lutAtoB;
            data->lut[0].allocateGrid = 1;
            data->lutUsed[1] = !kind.lutAtoB;
            // Armed after the record is made, so that allocations for the record itself do not
            // count.
            FailEngineAllocAfter(successes);
            int16_t result = -1;
            ProfileWriter writer(data.get(), &result);
            // After a failed constructor the write is left out, and `result` still holds the
            // constructor's error for the checks below.
            if (result == 0)
                result = writer.writeICC(path.c_str(), FourCC("kRYN"), kCopyright, nullptr, nullptr,
                                         kind.forceXYZ, kind.privateMatrixTag, kind.version4,
                                         nullptr, nullptr);
            // A negative count turns the failures off, so that the checks and the next record can
            // allocate again.
            FailEngineAllocAfter(-1);
            written = result == 0;
            if (!written) {
                EXPECT_EQ(result, -108);
                EXPECT_EQ(GetAllocError(), -108);
                EXPECT_FALSE(fs::exists(path));
            }
        }
        EXPECT_TRUE(written);
        // The failing rounds of the next kind expect no file at this path.
        fs::remove(path);
    }
}

TEST(ProfileWriterTargetText, FilesMissingUnreadableAndRead) {
    TempDir dir;
    const Kind& kind = kKinds[3];
    auto filled = fillRecord(kind);
    // This kind comes with a target text. It is freed and the pointer cleared so that the record
    // starts without one.
    EngineFree(filled->data->targetText);
    filled->data->targetText = nullptr;
    ProfileWriter& writer = *filled->writer;

    // A missing file is no error and leaves the record without text, while a folder exists but
    // cannot be read and gives -1.
    EXPECT_EQ(writer.loadTargetText(dir.file("missing.txt").c_str()), 0);
    EXPECT_EQ(filled->data->targetText, nullptr);
    fs::create_directory(dir.file("folder"));
    EXPECT_EQ(writer.loadTargetText(dir.file("folder").c_str()), -1);
    EXPECT_EQ(filled->data->targetText, nullptr);

    std::vector<uint8_t> bytes(600000);
    uint32_t size = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(writeKind(*filled, kind, nullptr, bytes.data(), &size), 0);
    TagInfo tag;
    // Without a text the tag is left out of the table rather than written empty.
    EXPECT_FALSE(findTag(bytes, "targ", &tag));

    const std::string text = "CGATS.17\nNUMBER_OF_SETS 1\n";
    EXPECT_EQ(writer.loadTargetText(dir.write("target.txt", text).c_str()), 0);
    ASSERT_NE(filled->data->targetText, nullptr);
    EXPECT_EQ(filled->data->targetText, text);
    // `size` now holds the length of the profile without the text, so it is set back to the full
    // capacity; the larger profile would be refused otherwise.
    size = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(writeKind(*filled, kind, nullptr, bytes.data(), &size), 0);
    ASSERT_TRUE(findTag(bytes, "targ", &tag));
    // The characters follow 8 bytes of type header. Building the string from a pointer relies on
    // the closing zero in the element.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[tag.offset + 8])), text);
}

TEST(ProfileWriterTexts, Latin1DescriptionReadsAsUnicode) {
    const Kind& kind = kKinds[2];
    auto filled = fillRecord(kind);
    // The escape ends before 'r', which is no hex digit, so it gives the single byte 0xE9, Latin-1
    // for U+00E9. Version 4 stores descriptions as UTF-16, so the byte has to be widened and not
    // taken for UTF-8.
    std::strcpy(filled->data->description, "Cam\xE9ra");
    std::vector<uint8_t> block(200000);
    uint32_t size = static_cast<uint32_t>(block.size());
    ASSERT_EQ(writeKind(*filled, kind, nullptr, block.data(), &size), 0);
    LcmsProfile profile(cmsOpenProfileFromMem(block.data(), size));
    wchar_t text[64] = {};
    cmsGetProfileInfo(profile.get(), cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_EQ(std::wstring(text), L"Cam\u00E9ra");
}

// Descriptions of any length: the ASCII text whole in a version 2 'desc', as Little CMS reads it.
TEST(ProfileWriterTexts, LongDescriptionsStayWhole) {
    const Kind& kind = kKinds[0];
    for (size_t length : {67, 100, 177, 178, 1000}) {
        SCOPED_TRACE(length);
        auto filled = fillRecord(kind);
        const std::string text(length, 'd');
        std::strcpy(filled->data->description, text.c_str());
        std::vector<uint8_t> block(200000);
        uint32_t size = static_cast<uint32_t>(block.size());
        ASSERT_EQ(writeKind(*filled, kind, nullptr, block.data(), &size), 0);
        LcmsProfile profile(cmsOpenProfileFromMem(block.data(), size));
        EXPECT_EQ(profileDescription(profile.get()), text);
        TagInfo desc;
        ASSERT_TRUE(findTag(block, "desc", &desc));
        // The element has 12 bytes before the text, the text and its zero, 8 bytes for an empty
        // Unicode part and 3 + 67 for the script part, so length + 91, rounded up to 4. Length 100
        // gives 191, stored as 192.
        EXPECT_EQ(desc.size, (length + 91 + 3) / 4 * 4);
        // Start of the script part: two bytes of code, one of count, then a fixed field of 67
        // bytes. That field takes 66 characters and a zero, so all lengths tested here are cut
        // there, while the ASCII text stays whole.
        const size_t script = desc.offset + 12 + length + 1 + 8;
        EXPECT_EQ(block[script + 2], 67);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[script + 3])), text.substr(0, 66));
    }
}

TEST(ProfileWriterTables, IdentityTablesAndCopies) {
    uint16_t** tables = nullptr;
    // The size is in bytes and decides the entry width: 256 bytes hold 256 entries of 8 bits, 8192
    // bytes hold 4096 entries of 16 bits. This is why the first kind is read through a byte
    // pointer.
    ASSERT_EQ(ProfileWriter::makeIdentityTables(&tables, 256, 2), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(tables[1]);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[255], 255);
    // The pointer array has one more slot than tables, with a null as its end mark.
    EXPECT_EQ(tables[2], nullptr);
    LutRecord source{};
    source.inputChannels = 2;
    source.outputChannels = 1;
    source.inputTableBytes = 256;
    // The record takes over the tables, so they are released with it at the end and not
    // separately.
    source.inputTables = tables;
    ASSERT_EQ(ProfileWriter::makeIdentityTables(&source.outputTables, 8192, 1), 0);
    EXPECT_EQ(source.outputTables[0][1], 16); // round(65535 / 4095)
    EXPECT_EQ(source.outputTables[0][4095], 65535);
    source.outputTableBytes = 8192;
    // 6 bytes are three 16-bit entries, so the value at index 2 would be lost if the copy stopped
    // short.
    source.gridBytes = 6;
    source.grid = static_cast<uint16_t*>(EngineAlloc(6));
    source.grid[2] = 77;

    LutRecord copy{};
    ASSERT_EQ(ProfileWriter::copyLutRecord(&copy, source), 0);
    // Different pointers show a deep copy. If the records shared memory, the two FreeLutRecord()
    // calls below would free it twice.
    EXPECT_NE(copy.grid, source.grid);
    EXPECT_EQ(copy.grid[2], 77);
    EXPECT_NE(copy.inputTables[1], source.inputTables[1]);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(copy.inputTables[1])[200], 200);
    EXPECT_EQ(copy.outputTables[0][4095], 65535);
    FreeLutRecord(&copy);
    FreeLutRecord(&source);
}

} // namespace
