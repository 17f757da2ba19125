/*
 * Checks the writer of look-up-table profiles at byte level and through Little CMS, with iccdump
 * as a further reader where it is installed. The tests start from lutRecord, which builds a
 * complete record with a grid computed by nodeLab, change one aspect of it and write it through
 * toMemory or directly. lutProfileSize has to be asked first, since the caller provides the block,
 * and its answer must match the written bytes exactly. The expected offsets follow from a fixed
 * front part, with the A2B0 tag at 2392 and the texts after it.
 */
#include "writers/LutProfileTemplate.h"
#include "IccTestSupport.h"
#include "TempDir.h"
#include "base/EngineMemory.h"
#include "writers/ProfileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr float kD50[3] = {0.9642f, 1.0f, 0.8249f};

// The L*a*b* that the test grid holds at node (i, j, k) of an n-point grid.
void nodeLab(int i, int j, int k, int points, double lab[3]) {
    // L* rises from 0 at the first node to 100 at the last, while a* and b* stay within -60 and
    // 60. Node (32, 0, 0) of 33 points holds L* 33.33, a* 60, b* 0. Each axis acts differently, so
    // swapped channels show up.
    const double last = points - 1;
    lab[0] = 100.0 * (i + j + k) / (3 * last);
    lab[1] = 60.0 * (i - j) / last;
    lab[2] = 60.0 * (j - k) / last;
}

// A record as the look-up-table builder leaves it, with identity tables and the test grid in the
// legacy 16-bit L*a*b* encoding of 'mft2' (L* 100 = 0xFF00, a* and b* 0 = 0x8000).
RecordPtr lutRecord(uint32_t space, const char* description = "Velmorix LUT camera") {
    RecordPtr data = newRecord();
    std::strcpy(data->description, description);
    data->dataColourSpace = space;
    data->pcs = FourCC("Lab ");
    std::memcpy(data->mediaWhite, kD50, sizeof kD50);
    // One curve entry stands for a gamma in thousandths; 1000 is 1.0.
    for (int c = 0; c < 3; ++c) {
        data->colorants[c][c] = 1.0f;
        data->trcCount[c] = 1;
        data->trc[c] = static_cast<uint16_t*>(EngineAlloc(2));
        data->trc[c][0] = 1000;
    }
    const bool cmyk = space == FourCC("CMYK");
    LutRecord& lut = data->lut[0];
    lut.type = FourCC("mft2");
    // Four inputs with 17 points give 17^4 = 83521 nodes or 501126 bytes; three inputs with 33
    // points give 35937 nodes or 215622 bytes.
    lut.inputChannels = cmyk ? 4 : 3;
    lut.outputChannels = 3;
    lut.gridPoints = cmyk ? 17 : 33;
    lut.inputTableBytes = lut.outputTableBytes = 8192;
    EXPECT_EQ(ProfileWriter::makeIdentityTables(&lut.inputTables, 8192, lut.inputChannels), 0);
    EXPECT_EQ(ProfileWriter::makeIdentityTables(&lut.outputTables, 8192, 3), 0);
    size_t entries = 1;
    for (int i = 0; i < lut.inputChannels; ++i)
        entries *= lut.gridPoints;
    lut.gridBytes = static_cast<uint32_t>(entries * 6);
    lut.grid = static_cast<uint16_t*>(EngineAlloc(lut.gridBytes));
    // The CMYK grid keeps whatever its allocation held, so a test must not rely on the colours of
    // a CMYK record made here.
    if (!cmyk) {
        const int n = lut.gridPoints;
        // The pointer walks through the nodes with k fastest. The largest a* of 60 becomes 188 x
        // 256 = 48128 and the smallest, -60, becomes 17408, so no code leaves the 16-bit range.
        uint16_t* value = lut.grid;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    double lab[3];
                    nodeLab(i, j, k, n, lab);
                    *value++ = static_cast<uint16_t>(std::lround(lab[0] * 65280.0 / 100.0));
                    *value++ = static_cast<uint16_t>(std::lround((lab[1] + 128.0) * 256.0));
                    *value++ = static_cast<uint16_t>(std::lround((lab[2] + 128.0) * 256.0));
                }
    }
    return data;
}

// Writes into a block 16 bytes longer than announced and filled with 0xEE. The first extra byte
// must keep its value; the extra bytes are then cut off, so callers can take bytes.size() as the
// profile size.
std::vector<uint8_t> toMemory(const ProfileData& data, const char* cprt, const char* exif,
                              const char* wofl) {
    std::vector<uint8_t> bytes(lutProfileSize(&data, cprt, exif, wofl) + 16, 0xEE);
    EXPECT_EQ(writeLutProfileToMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), &data,
                                      cprt, exif, wofl),
              0);
    EXPECT_EQ(bytes[bytes.size() - 16], 0xEE) << "written past the profile";
    bytes.resize(bytes.size() - 16);
    return bytes;
}

TEST(LutTemplate, LayoutOfTheTagTable) {
    struct Case {
        const char* name;
        uint32_t space;
        const char* exif;
        const char* wofl;
        bool target;
        uint32_t tagCount;
        uint32_t lutSize;
        uint32_t cprtOffset;
    };
    // The A2B0 size is 52 bytes of header, 8192 per input table, the grid and 3 x 8192 for the
    // output tables: 52 + 24576 + 215622 + 24576 = 264826 for RGB. From 2392 that ends at 267218,
    // and the next multiple of 4 is the cprt offset 267220. Ten tags are fixed; Exif, wofl and
    // targ add one each when present.
    const Case cases[] = {
        {"RGB, cprt only", FourCC("RGB "), nullptr, nullptr, false, 10, 264826, 267220},
        {"Lab, cprt only", FourCC("Lab "), nullptr, nullptr, false, 10, 264826, 267220},
        {"CMYK, cprt only", FourCC("CMYK"), nullptr, nullptr, false, 10, 558522, 560916},
        {"RGB with Exif and wofl", FourCC("RGB "), "Exif text", "wofl!", false, 12, 264826, 267220},
        {"RGB with Exif, wofl and targ", FourCC("RGB "), "Exif", "wofl", true, 13, 264826, 267220},
        {"CMYK with wofl only", FourCC("CMYK"), nullptr, "wofl", false, 11, 558522, 560916},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPtr data = lutRecord(c.space);
        if (c.target) {
            data->targetText = static_cast<char*>(EngineAlloc(9));
            std::strcpy(data->targetText, "CGATS.17");
        }
        const std::vector<uint8_t> bytes = toMemory(*data, "", c.exif, c.wofl);
        // The ICC header starts with the profile size, and the tag count follows its 128 bytes.
        EXPECT_EQ(be32(&bytes[0]), bytes.size());
        EXPECT_EQ(be32(&bytes[128]), c.tagCount);
        TagInfo a2b0, cprt, desc;
        ASSERT_TRUE(findTag(bytes, "A2B0", &a2b0));
        EXPECT_EQ(a2b0.offset, 2392u);
        EXPECT_EQ(a2b0.size, c.lutSize);
        // Bytes 8 and 10 of an 'mft2' tag hold the number of input channels and of grid points.
        EXPECT_EQ(bytes[2392 + 8], c.space == FourCC("CMYK") ? 4 : 3);
        EXPECT_EQ(bytes[2392 + 10], c.space == FourCC("CMYK") ? 17 : 33);
        ASSERT_TRUE(findTag(bytes, "cprt", &cprt));
        EXPECT_EQ(cprt.offset, c.cprtOffset);
        // An empty text is an 8-byte tag header and a terminator, 9 bytes, filled up to 12.
        EXPECT_EQ(cprt.size, 12u);
        ASSERT_TRUE(findTag(bytes, "desc", &desc));
        // The fixed parts of a 'desc' tag take 90 bytes and the terminator one more; this
        // 19-character description gives 110.
        EXPECT_EQ(desc.size, std::strlen(data->description) + 91);
        // From the end of cprt the optional texts must follow each other without a gap, in the
        // order of extras, and the last one must end the profile.
        uint32_t next = cprt.offset + cprt.size;
        const std::pair<const char*, bool> extras[] = {
            {"Exif", c.exif != nullptr}, {"wofl", c.wofl != nullptr}, {"targ", c.target}};
        for (const auto& [signature, present] : extras) {
            TagInfo tag;
            // findTag takes a reference to an array of five characters. The pair holds a plain
            // pointer, so it is cast back to the four-letter literal and its terminator.
            const char(&name)[5] = *reinterpret_cast<const char(*)[5]>(signature);
            ASSERT_EQ(findTag(bytes, name, &tag), present) << signature;
            if (present) {
                EXPECT_EQ(tag.offset, next) << signature;
                next += tag.size;
            }
        }
        EXPECT_EQ(next, bytes.size());
    }
}

TEST(LutTemplate, EmptyCopyrightRgbProfileSize) {
    RecordPtr data = lutRecord(FourCC("RGB "));
    // 267220, where cprt begins, plus its 12 bytes.
    EXPECT_EQ(lutProfileSize(data.get(), "", nullptr, nullptr), 267232u);
    EXPECT_EQ(lutTemplateTextSize(data.get(), "", nullptr, nullptr), 12u);
    // Each text is rounded up on its own: "abcd" needs 8 + 5 = 13 bytes and takes 16, "e" needs 10
    // and takes 12.
    EXPECT_EQ(lutTemplateTextSize(data.get(), "abcd", "e", nullptr), 16u + 12u);
}

TEST(LutTemplate, LittleCmsAndIccdumpReadEverySpace) {
    TempDir dir;
    const bool haveIccdump = iccdumpAvailable();
    for (uint32_t space : {FourCC("RGB "), FourCC("Lab "), FourCC("CMYK")}) {
        SCOPED_TRACE(space);
        RecordPtr data = lutRecord(space);
        // A red gamma of 2.2 against 1.0 in the other channels lets the curve check below notice a
        // default curve.
        data->trc[0][0] = 2200;
        data->targetText = static_cast<char*>(EngineAlloc(9));
        std::strcpy(data->targetText, "CGATS.17");
        const std::vector<uint8_t> memory = toMemory(*data, "Copyright", "Exif", "wofl");

        const std::string path = dir.file("lut.icc");
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(writeLutProfileToFile(file, data.get(), "Copyright", "Exif", "wofl"), 0);
        // The writer leaves the file open. Closing it here flushes the data before it is read
        // back.
        std::fclose(file);
        std::vector<uint8_t> written = readBytes(path);
        ASSERT_EQ(written.size(), memory.size());
        // The two profiles are written one after the other and may carry different creation times,
        // so the 12 bytes of the header field are made equal before the comparison.
        std::copy(memory.begin() + 24, memory.begin() + 36, written.begin() + 24); // the date
        EXPECT_EQ(written, memory);

        LcmsProfile fromFile(cmsOpenProfileFromFile(path.c_str(), "r"));
        LcmsProfile fromMemory(cmsOpenProfileFromMem(memory.data(), memory.size()));
        for (cmsHPROFILE profile : {fromFile.get(), fromMemory.get()}) {
            ASSERT_NE(profile, nullptr);
            EXPECT_EQ(cmsGetEncodedICCversion(profile), 0x02000000u);
            EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigInputClass);
            EXPECT_EQ(cmsGetColorSpace(profile), static_cast<cmsColorSpaceSignature>(space));
            EXPECT_EQ(cmsGetPCS(profile), cmsSigLabData);
            EXPECT_EQ(profileDescription(profile), "Velmorix LUT camera");
            EXPECT_NE(cmsReadTag(profile, cmsSigMediaWhitePointTag), nullptr);
            EXPECT_NE(cmsReadTag(profile, cmsSigRedColorantTag), nullptr);
            EXPECT_NE(cmsReadTag(profile, cmsSigAToB0Tag), nullptr);
            auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(profile, cmsSigRedTRCTag));
            ASSERT_NE(curve, nullptr);
            // The file stores gamma in steps of 1 / 256: 2.2 becomes 563 / 256 = 2.1992, which
            // lies within one step.
            EXPECT_NEAR(cmsEstimateGamma(curve, 0.001), 2.2, 1.0 / 256);
        }
        if (haveIccdump)
            expectIccdumpClean(path);
    }
    // The skip comes last, so the Little CMS checks have already run and a failure among them
    // still counts.
    if (!haveIccdump)
        GTEST_SKIP() << "iccdump (ArgyllCMS) is not installed; Little CMS checks ran";
}

// Little CMS, relative colorimetric, gives each grid node's L*a*b* back.
TEST(LutTemplate, TransformReproducesTheGrid) {
    RecordPtr data = lutRecord(FourCC("RGB "));
    const std::vector<uint8_t> bytes = toMemory(*data, "", nullptr, nullptr);
    LcmsProfile profile(cmsOpenProfileFromMem(bytes.data(), bytes.size()));
    LcmsProfile lab(cmsCreateLab4Profile(nullptr));
    LcmsTransform transform(cmsCreateTransform(profile.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
    ASSERT_NE(transform, nullptr);
    const int n = 33;
    // Every fourth node gives 9 positions per axis, both ends included. The inputs are node
    // positions, so the tolerance of two encoding steps covers rounding and not interpolation.
    for (int i = 0; i < n; i += 4)
        for (int j = 0; j < n; j += 4)
            for (int k = 0; k < n; k += 4) {
                SCOPED_TRACE(testing::Message() << i << " " << j << " " << k);
                double rgb[3] = {i / 32.0, j / 32.0, k / 32.0};
                cmsCIELab out;
                cmsDoTransform(transform.get(), rgb, &out, 1);
                double expected[3];
                nodeLab(i, j, k, n, expected);
                EXPECT_NEAR(out.L, expected[0], 2 * 100.0 / 65280);
                EXPECT_NEAR(out.a, expected[1], 2 / 256.0);
                EXPECT_NEAR(out.b, expected[2], 2 / 256.0);
            }
}

TEST(LutTemplate, DescriptionsAreCutToTheSlot) {
    for (size_t length : {20, 67, 100, 177, 178, 1000}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'q');
        RecordPtr data = lutRecord(FourCC("RGB "), text.c_str());
        const std::vector<uint8_t> bytes = toMemory(*data, "", nullptr, nullptr);
        // The desc tag starts at 2124 and A2B0 at 2392, which leaves 268 bytes. Less the 91 fixed
        // ones, 177 characters fit, so 178 is the first length to be cut.
        const size_t kept = std::min<size_t>(length, 177);
        TagInfo desc;
        ASSERT_TRUE(findTag(bytes, "desc", &desc));
        EXPECT_EQ(desc.offset, 2124u);
        EXPECT_EQ(desc.size, kept + 91);
        // The count in the tag includes the terminator.
        EXPECT_EQ(be32(&bytes[desc.offset + 8]), kept + 1);
        // Skips the 12-byte start, the text with its terminator and the 8 bytes of Unicode
        // language code and count. The script code takes the next two bytes and its length byte
        // follows; the script text has 67 bytes, so a longer description stores 67 there.
        const size_t script = desc.offset + 12 + kept + 1 + 8;
        EXPECT_EQ(bytes[script + 2], std::min<size_t>(kept + 1, 67));
        // The unused rest of the slot up to A2B0 must be zero and not hold leftovers.
        for (size_t at = desc.offset + desc.size; at < 2392; ++at)
            ASSERT_EQ(bytes[at], 0) << at;
        LcmsProfile profile(cmsOpenProfileFromMem(bytes.data(), bytes.size()));
        EXPECT_EQ(profileDescription(profile.get()), text.substr(0, kept));
    }
}

TEST(LutTemplate, EachProfileGetsItsOwnCurves) {
    RecordPtr gamma = lutRecord(FourCC("RGB "));
    // 1.8 x 256 = 460.8 rounds to 461 = 0x01CD. The tag is a 12-byte start and one 16-bit entry,
    // 14 bytes.
    gamma->trc[1][0] = 1800;
    const std::vector<uint8_t> first = toMemory(*gamma, "", nullptr, nullptr);
    TagInfo green;
    ASSERT_TRUE(findTag(first, "gTRC", &green));
    EXPECT_EQ(green.size, 14u);
    EXPECT_EQ(be32(&first[green.offset + 8]), 1u);
    EXPECT_EQ(be16(&first[green.offset + 12]), 0x01CD);

    RecordPtr table = lutRecord(FourCC("RGB "));
    for (int c = 0; c < 3; ++c) {
        // The one-entry block from lutRecord is released before its pointer is replaced, or it
        // would leak.
        EngineFree(table->trc[c]);
        table->trc[c] = static_cast<uint16_t*>(EngineAlloc(256 * 2));
        table->trcCount[c] = 256;
        for (int k = 0; k < 256; ++k)
            table->trc[c][k] = static_cast<uint16_t>(k);
    }
    table->trcCount[2] = 100; // a short table: entries beyond it stay zero, nothing is overread
    const std::vector<uint8_t> second = toMemory(*table, "", nullptr, nullptr);
    // Byte values are stored shifted to the high byte, so entry 99 reads 99 x 256 = 25344. That is
    // the last entry blue supplies; its entry 255 must be 0, while red and green hold 65280. The
    // size stays 12 + 512 = 524 bytes for all three.
    for (const char* name : {"rTRC", "gTRC", "bTRC"}) {
        SCOPED_TRACE(name);
        TagInfo curve;
        ASSERT_TRUE(findTag(second, *reinterpret_cast<const char(*)[5]>(name), &curve));
        EXPECT_EQ(curve.size, 524u);
        EXPECT_EQ(be32(&second[curve.offset + 8]), 256u);
        EXPECT_EQ(be16(&second[curve.offset + 12 + 2 * 99]), 99 << 8);
        EXPECT_EQ(be16(&second[curve.offset + 12 + 2 * 255]), name[0] == 'b' ? 0 : 255 << 8);
    }
}

TEST(LutTemplate, UnusableRecordsAndSmallBlocksAreRefused) {
    struct Case {
        const char* name;
        // Damages a good record in one place, so the result can be traced to that change.
        void (*spoil)(ProfileData&);
        int16_t result;
    };
    // An unsupported colour space has its own code, -32766; a look-up table that does not fit the
    // space gives -1. Six bytes are one node. The last case leaves three input channels under a
    // space that needs four.
    const Case cases[] = {
        {"data space GRAY", [](ProfileData& d) { d.dataColourSpace = FourCC("GRAY"); }, -32766},
        {"grid missing",
         [](ProfileData& d) {
             // Freed before the pointer is cleared, since the record no longer knows the block
             // afterwards.
             EngineFree(d.lut[0].grid);
             d.lut[0].grid = nullptr;
         },
         -1},
        {"grid of another size", [](ProfileData& d) { d.lut[0].gridBytes -= 6; }, -1},
        {"8-bit record", [](ProfileData& d) { d.lut[0].type = FourCC("mft1"); }, -1},
        {"table of 256 entries", [](ProfileData& d) { d.lut[0].inputTableBytes = 512; }, -1},
        {"CMYK record under RGB", [](ProfileData& d) { d.dataColourSpace = FourCC("CMYK"); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPtr data = lutRecord(FourCC("RGB "));
        c.spoil(*data);
        // Larger than an RGB profile (267232 bytes) and a CMYK one (560928), so lack of room
        // cannot be the reason for a refusal.
        std::vector<uint8_t> block(600000, 0xEE);
        EXPECT_EQ(writeLutProfileToMemory(block.data(), static_cast<uint32_t>(block.size()),
                                          data.get(), "", nullptr, nullptr),
                  c.result);
        // A refused write must not have touched a single byte of the block.
        EXPECT_EQ(std::count(block.begin(), block.end(), 0xEE), long(block.size()));
    }
    RecordPtr data = lutRecord(FourCC("RGB "));
    // One byte less than the profile needs. This gives 1, apart from the negative codes for bad
    // records.
    std::vector<uint8_t> block(267231, 0xEE);
    EXPECT_EQ(writeLutProfileToMemory(block.data(), static_cast<uint32_t>(block.size()), data.get(),
                                      "", nullptr, nullptr),
              1);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0xEE), long(block.size()));
}

} // namespace
