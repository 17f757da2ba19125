/*
 * Checks the camera profiles in DCP form, from the raw byte layout up to files written for fitted
 * cameras. The lower tests call the static write functions, which return a buffer that the caller
 * frees; its TIFF structure is read directly by small little-endian helpers, and exiftool serves
 * as an independent reader where it is installed. The upper tests run writeDCP on synthetic
 * cameras and follow the path, name and failure handling on disk. Expected values are recomputed
 * from the same inputs, with tolerances that allow for the rounding of stored rationals.
 */
#include "CurveMatrixTestSupport.h"
#include "IccTestSupport.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/EngineMemory.h"
#include "writers/DcpLayout.h"
#include "writers/ProfileWriter.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr float kColour1[9] = {1.1f, -0.2f, -0.05f, -0.3f, 1.2f, 0.1f, 0.02f, -0.1f, 0.9f};
constexpr float kColour2[9] = {0.9f, -0.25f, -0.5f, -0.35f, 1.3f, 0.05f, 0.04f, -0.15f, 1.1f};
// The rows add up to 0.9642, 1.0 and 0.8249, the XYZ of the D50 white, so equal camera values map
// to white.
constexpr float kForward[9] = {0.6f, 0.25f, 0.1142f, 0.2f, 0.7f, 0.1f, 0.0f, 0.1f, 0.7249f};

// Asking for the version is a cheap probe: a missing program makes the shell return a non-zero
// status, and the tests that depend on it are then skipped instead of failing.
bool exiftoolAvailable() {
    return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

// Runs a shell command; returns its exit status and fills its output (stdout and stderr).
int runTool(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // A result of -1 stands for a pipe that could not be opened and, further down, for a process
    // that did not exit normally. Output is appended, so callers start with an empty string.
    if (!pipe)
        return -1;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output->append(chunk.data(), got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One IFD entry as exiftool -v3 reports it.
struct Listed {
    uint16_t tag;
    std::string format; // exiftool's name: string, rational64s, int16u, int32u, float, int8u
    uint32_t count;
    // Lets a whole list of entries be compared at once, which checks their order as well as their
    // contents.
    bool operator==(const Listed& other) const {
        return tag == other.tag && format == other.format && count == other.count;
    }
};
std::ostream& operator<<(std::ostream& out, const Listed& e) {
    // The stream is set back to decimal after the tag, otherwise the count would be printed in
    // hexadecimal too.
    return out << std::hex << "0x" << e.tag << std::dec << " " << e.format << "[" << e.count << "]";
}

// The entries of the file in the order exiftool lists them ("- Tag 0xc621 (72 bytes,
// rational64s[9]):").
std::vector<Listed> exiftoolEntries(const std::string& path) {
    std::string output;
    // The single quotes keep paths with spaces together; a path that contains an apostrophe would
    // end the quoting early.
    EXPECT_EQ(runTool("exiftool -v3 '" + path + "'", &output), 0) << output;
    std::vector<Listed> entries;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("- Tag 0x");
        if (at == std::string::npos)
            continue;
        unsigned tag = 0, bytes = 0, count = 0;
        char format[32] = {};
        // All four fields must match or the line is dropped. The width 31 leaves room for the
        // terminating NUL in the 32-byte buffer. The sample line above gives tag 0xC621, 72 bytes,
        // rational64s and 9; the byte size is parsed to get past it and is not kept.
        if (std::sscanf(line.c_str() + at, "- Tag 0x%x (%u bytes, %31[a-z0-9][%u]", &tag, &bytes,
                        format, &count) == 4)
            entries.push_back({uint16_t(tag), format, count});
    }
    return entries;
}

// Numbers exiftool prints for one tag (-b: the values themselves, also of large arrays; -m:
// decode large arrays).
std::vector<double> exiftoolValues(const std::string& path, const std::string& tag) {
    std::string output;
    EXPECT_EQ(runTool("exiftool -m -b -" + tag + " '" + path + "'", &output), 0);
    std::istringstream in(output);
    // The classic locale makes the decimal point a dot whatever the global locale is.
    in.imbue(std::locale::classic());
    std::vector<double> values;
    double v;
    // Reading stops at the first text that is not a number, so a shorter list than expected points
    // to unexpected output. Callers therefore check the size before they index.
    while (in >> v)
        values.push_back(v);
    return values;
}

// exiftool's validation prints no warning. -m only silences its note that it did not decode
// the large arrays (the tone curve has 512 values); order and format warnings still show.
void expectValid(const std::string& path) {
    std::string output;
    // The exit status is left aside; the verdict comes from the printed text, which must hold an
    // OK and no warning.
    runTool("exiftool -validate -warning -a -m '" + path + "'", &output);
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
    EXPECT_NE(output.find("OK"), std::string::npos) << output;
}

// Builds the number byte by byte, so it works at any alignment and on any host byte order. The
// casts come before the shifts because a top byte of 128 or more would not fit a signed int once
// shifted by 24.
uint32_t le32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
uint16_t le16(const uint8_t* at) {
    return uint16_t(at[0] | at[1] << 8);
}

// Entry `tag` of a laid-out profile: type, count and value word; false when absent.
struct RawEntry {
    // The value word holds the data itself when it takes at most 4 bytes, and otherwise the offset
    // of the data from the start of the file. The caller decides which from type and count.
    uint16_t type;
    uint32_t count;
    uint32_t value;
};
bool rawEntry(const std::vector<uint8_t>& file, uint16_t tag, RawEntry* entry) {
    // The directory starts at byte 8 with its entry count, and the 12-byte entries follow from
    // byte 10: tag at 0, type at 2, count at 4 and value at 8. When the tag is absent, the
    // caller's entry is left unchanged.
    const uint16_t count = le16(&file[8]);
    for (int i = 0; i < count; ++i) {
        const uint8_t* at = &file[10 + 12 * i];
        if (le16(at) == tag) {
            *entry = {le16(at + 2), le32(at + 4), le32(at + 8)};
            return true;
        }
    }
    return false;
}

// Checks of the TIFF structure every layout shares.
void expectStructure(const std::vector<uint8_t>& file) {
    // Eighteen bytes hold the 8-byte header, a 2-byte count, the 4-byte next-directory word and
    // the 4 closing zero bytes. A failed assertion returns from this helper alone, so the calling
    // test goes on.
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "IIRC");
    EXPECT_EQ(le32(&file[4]), 8u);
    const uint16_t count = le16(&file[8]);
    // The strict comparison demands ascending tags and thereby rules out duplicates as well.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(le16(&file[10 + 12 * (i - 1)]), le16(&file[10 + 12 * i])) << "entry " << i;
    EXPECT_EQ(le32(&file[10 + 12 * count]), 0u) << "next-IFD word";
    EXPECT_EQ(le32(&file[file.size() - 4]), 0u);
}

// Copies the bytes, so the checks can go on after the writer's buffer is freed.
std::vector<uint8_t> bytesOf(const uint8_t* profile, uint32_t size) {
    return std::vector<uint8_t>(profile, profile + size);
}

std::string writeFile(const TempDir& dir, const std::string& name, const uint8_t* profile,
                      uint32_t size) {
    // The explicit size matters: a profile contains zero bytes, and a string built from the
    // pointer alone would end at the first one.
    return dir.write(name, std::string(reinterpret_cast<const char*>(profile), size));
}

// Despite the name it holds a 0.8 power ramp: point 128 is about 0.576 instead of 0.502. It lives
// at file scope because a test compares the profile's curve with it after the writer has returned.
float identityCurve[ProfileWriter::kDcpToneCurvePoints];
const float* rampCurve() {
    for (int i = 0; i < ProfileWriter::kDcpToneCurvePoints; ++i)
        identityCurve[i] = std::pow(i / 255.0f, 0.8f);
    return identityCurve;
}

// Value initialization turns off the optional parts, so a test enables exactly what it examines.
// The codes 17 and 21 are the EXIF light sources for standard light A and D65.
DcpOptions baseOptions() {
    DcpOptions options{};
    options.exposureScale = 1.0f;
    options.calibrationIlluminant1 = 17;
    options.calibrationIlluminant2 = 21;
    return options;
}

// The flags select both the inputs given to the writer and the entries put on the expected list,
// so the two cannot drift apart. A forward matrix is expected for a single illuminant only.
struct LayoutCase {
    const char* name;
    bool dual;
    bool forwardMatrix;
    bool toneCurve;
    bool hueSatMap;
    bool privateTexts;
    bool cameraAndCopyright;
    float baselineExposureOffset;
    bool defaultBlackRender;
};

TEST(DcpWriter, ExiftoolReadsEveryTagWithItsTypeAndCount) {
    if (!exiftoolAvailable())
        GTEST_SKIP() << "exiftool is not installed";
    const LayoutCase cases[] = {
        {"single, matrices only", false, false, false, false, false, false, 0.0f, false},
        {"single, forward matrix and tone curve", false, true, true, false, false, true, 0.0f,
         false},
        {"single, everything", false, true, true, true, true, true, 0.35f, true},
        {"dual, matrices only", true, false, false, false, false, false, 0.0f, false},
        {"dual, everything", true, false, true, false, true, true, 0.5f, true},
    };
    TempDir dir;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        DcpOptions options = baseOptions();
        options.forwardMatrix = c.forwardMatrix;
        options.toneCurve = c.toneCurve;
        options.hueSatMap = c.hueSatMap;
        // The divisions are set in each case but produce entries only with the map switched on: 6
        // * 3 * 2 nodes of three floats, or 108 values.
        options.hueDivisions = 6;
        options.saturationDivisions = 3;
        options.valueDivisions = 2;
        options.baselineExposureOffset = c.baselineExposureOffset;
        options.defaultBlackRender = c.defaultBlackRender;
        // A null text leaves out the entry that would carry it, so the flags for texts work
        // through null pointers instead of options.
        const ProfileWriter::DcpTexts texts{"Velmorix Test",
                                            c.cameraAndCopyright ? "Velmorix Camera" : nullptr,
                                            c.cameraAndCopyright ? "Copyright test" : nullptr,
                                            c.privateTexts ? "exif text" : nullptr,
                                            nullptr,
                                            c.privateTexts ? "target text" : nullptr};
        uint8_t* profile = nullptr;
        uint32_t size = 0;
        const int16_t result =
            c.dual ? ProfileWriter::writeDualIlluminantDCP(texts, kColour1, kColour2, rampCurve(),
                                                           options, &profile, &size)
                   : ProfileWriter::writeSingleIlluminantDCP(texts, kColour1, kForward, rampCurve(),
                                                             &options, &profile, &size);
        ASSERT_EQ(result, 0);
        const std::vector<uint8_t> file = bytesOf(profile, size);
        const std::string path = writeFile(dir, std::string(c.name) + ".dcp", profile, size);
        // The buffer was allocated by the writer and passes to the caller. It is released with the
        // engine's own function, after both the vector and the file have been made from it.
        EngineFree(profile);
        expectStructure(file);

        // The DNG 1.4 tag table, in ascending tag order.
        std::vector<Listed> expected;
        // The counts of strings include the terminating NUL: "Velmorix Camera" has 15 characters
        // and is listed with 16.
        if (c.cameraAndCopyright)
            expected.push_back({0xC614, "string", 16});
        expected.push_back({0xC621, "rational64s", 9});
        if (c.dual)
            expected.push_back({0xC622, "rational64s", 9});
        // In this sum, 10 and 12 are the lengths of "exif text" and "target text" with their NULs.
        if (c.privateTexts)
            expected.push_back({0xC634, "int8u", 11 + 5 + 10 + 5 + 12});
        expected.push_back({0xC65A, "int16u", 1});
        if (c.dual)
            expected.push_back({0xC65B, "int16u", 1});
        expected.push_back({0xC6F8, "string", 14});
        if (c.hueSatMap) {
            expected.push_back({0xC6F9, "int32u", 3});
            expected.push_back({0xC6FA, "float", 6 * 3 * 2 * 3});
        }
        // The 512 floats are 256 points, each stored as input followed by output.
        if (c.toneCurve)
            expected.push_back({0xC6FC, "float", 512});
        if (c.cameraAndCopyright)
            expected.push_back({0xC6FE, "string", 15});
        if (c.forwardMatrix && !c.dual)
            expected.push_back({0xC714, "rational64s", 9});
        if (c.hueSatMap)
            expected.push_back({0xC7A3, "int32u", 1});
        if (c.baselineExposureOffset > 0.0f)
            expected.push_back({0xC7A5, "rational64s", 1});
        if (c.defaultBlackRender)
            expected.push_back({0xC7A6, "int32u", 1});
        EXPECT_EQ(exiftoolEntries(path), expected);
        expectValid(path);

        // The values exiftool reads are ours.
        const auto near = [](const std::vector<double>& read, const float* ours, size_t n) {
            ASSERT_EQ(read.size(), n);
            for (size_t i = 0; i < n; ++i)
                EXPECT_NEAR(read[i], ours[i], 1e-4) << i;
        };
        near(exiftoolValues(path, "ColorMatrix1"), kColour1, 9);
        if (c.dual) {
            near(exiftoolValues(path, "ColorMatrix2"), kColour2, 9);
            EXPECT_EQ(exiftoolValues(path, "CalibrationIlluminant2"), std::vector<double>{21});
        }
        EXPECT_EQ(exiftoolValues(path, "CalibrationIlluminant1"), std::vector<double>{17});
        if (c.forwardMatrix && !c.dual)
            near(exiftoolValues(path, "ForwardMatrix1"), kForward, 9);
        if (c.baselineExposureOffset > 0.0f)
            near(exiftoolValues(path, "BaselineExposureOffset"), &c.baselineExposureOffset, 1);
        if (c.toneCurve) {
            const std::vector<double> curve = exiftoolValues(path, "ProfileToneCurve");
            ASSERT_EQ(curve.size(), 512u);
            EXPECT_EQ(curve[0], 0.0);
            EXPECT_EQ(curve[1], 0.0);
            EXPECT_EQ(curve[510], 1.0);
            EXPECT_EQ(curve[511], 1.0);
            // Even indices hold the inputs and odd ones the outputs. Inputs must rise strictly,
            // while two neighbouring outputs may be equal.
            for (int i = 1; i < 256; ++i) {
                EXPECT_GT(curve[2 * i], curve[2 * i - 2]);
                EXPECT_GE(curve[2 * i + 1], curve[2 * i - 1]);
                EXPECT_NEAR(curve[2 * i + 1], i < 255 ? identityCurve[i] : 1.0, 1e-6);
            }
        }
    }
}

// The exposure lives in the tone curve: the curve keeps it up to the chart's white, where the
// neutral ramp stays within 1 CIEDE2000 of the exposure alone, and rolls off above the white,
// smoothly and monotonically, to 1 at 1.
TEST(DcpWriter, ToneCurveKeepsTheExposureUpToTheChartsWhite) {
    if (!exiftoolAvailable())
        GTEST_SKIP() << "exiftool is not installed";
    struct Case {
        const char* name;
        float scale;
        float white; // where the chart's white enters the curve
    };
    // Scale times white is the output the chart's white would get from the exposure alone. It is
    // about 0.9 in the first four cases, such as 5.3 * 0.17 = 0.901, and 1.0 in the last two,
    // where no headroom is left for a roll-off above the white.
    const Case cases[] = {
        {"full exposure, white at L* 96", 1.06f, 0.85f},
        {"a fifth of it", 5.3f, 0.17f},
        {"a twentieth of it", 20.0f, 0.045f},
        {"over-exposed", 0.93f, 0.98f},
        {"white at full output, full exposure", 1.0f / 0.94f, 0.94f},
        {"white at full output, a fifth", 5.3f, 1.0f / 5.3f},
    };
    // Returns the whole Lab colour of a neutral with luminance Y, because the colour difference
    // below needs all three coordinates. Scaling the D50 white keeps a and b at zero.
    const auto lightness = [](double Y) {
        const cmsCIEXYZ XYZ = {0.9642 * Y, Y, 0.8249 * Y};
        cmsCIELab Lab;
        cmsXYZ2Lab(cmsD50_XYZ(), &Lab, &XYZ);
        return Lab;
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcpOptions options = baseOptions();
        options.toneCurve = 1;
        options.exposureScale = c.scale;
        options.chartWhite = c.white;
        const ProfileWriter::DcpTexts texts{"Tone", nullptr, nullptr, nullptr, nullptr, nullptr};
        uint8_t* profile = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, kColour1, kForward, nullptr,
                                                          &options, &profile, &size),
                  0);
        const std::string path = writeFile(dir, "tone.dcp", profile, size);
        EngineFree(profile);
        const std::vector<double> curve = exiftoolValues(path, "ProfileToneCurve");
        ASSERT_EQ(curve.size(), 512u);
        EXPECT_EQ(curve[1], 0.0);
        EXPECT_EQ(curve[511], 1.0);
        double worst = 0.0;
        for (int i = 1; i < 256; ++i) {
            const double x = curve[2 * i], y = curve[2 * i + 1];
            const double rise = y - curve[2 * i - 1];
            EXPECT_GT(rise, 0.0) << "at " << x;
            // Up to the white the curve is judged by visible difference from the pure exposure.
            // Above it, the roll-off is meant to depart from that line, so just the slope is
            // checked.
            if (x <= c.white) {
                const cmsCIELab ours = lightness(y), exposed = lightness(c.scale * x);
                worst = std::max(worst, cmsCIE2000DeltaE(&ours, &exposed, 1.0, 1.0, 1.0));
                // With headroom left, the curve must equal the exposure line up to the white. The
                // two cases that reach 1.0 are excluded: they have to bend earlier to stay smooth,
                // and the limit of 1 CIEDE2000 alone binds them.
                if (c.scale * c.white <= 0.95f) {
                    EXPECT_NEAR(y, c.scale * x, 1e-5) << "the roll-off starts above the white";
                }
            }
            // No kink: the slope never jumps by more than a factor of 3.5 from one step to
            // the next (clipping at the white would drop it to 0).
            if (i > 1) {
                // The previous step's rise; for i = 2 it is output 1 minus output 0. The first
                // step has no predecessor and is therefore skipped.
                const double before = curve[2 * i - 1] - curve[2 * i - 3];
                EXPECT_GT(rise, before / 3.5) << "at " << x;
                EXPECT_LT(rise, before * 3.5) << "at " << x;
            }
        }
        EXPECT_LE(worst, 1.0);
        std::printf("%s: neutral ramp up to the white within %.2f of the exposure\n", c.name,
                    worst);
    }
}

TEST(DcpWriter, TextsRationalsAndOptionalEntries) {
    DcpOptions options = baseOptions();
    const float halfNegative[9] = {-0.5f, 0, 0, 0, 1, 0, 0, 0, 1};
    // The name's count includes its NUL, so up to 3 characters fit into the 4-byte value word and
    // longer names are stored elsewhere in the file.
    struct Case {
        const char* name;
        const char* profileName;
        const char* cameraModel;
        float baselineExposureOffset;
        uint32_t nameCount;
        bool nameInline;
    };
    const Case cases[] = {
        {"8 characters: 9 bytes and 3 zero bytes", "Eight8ch", "Cam", 0.0f, 9, false},
        {"3 characters fit in the entry", "abc", nullptr, -1.0f, 4, true},
        {"empty name", "", nullptr, 0.0f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileWriter::DcpTexts texts{c.profileName, c.cameraModel, nullptr,
                                            nullptr,       nullptr,       nullptr};
        options.baselineExposureOffset = c.baselineExposureOffset;
        uint8_t* profile = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, halfNegative, kForward, nullptr,
                                                          &options, &profile, &size),
                  0);
        const std::vector<uint8_t> file = bytesOf(profile, size);
        EngineFree(profile);
        expectStructure(file);
        RawEntry name{};
        ASSERT_TRUE(rawEntry(file, 0xC6F8, &name));
        EXPECT_EQ(name.type, 2);
        EXPECT_EQ(name.count, c.nameCount);
        const size_t length = std::strlen(c.profileName);
        if (c.nameInline) {
            // The word starts as zeros, so the comparison also covers the NUL and the padding:
            // "abc" reads as 0x00636261.
            uint8_t word[4] = {};
            std::memcpy(word, c.profileName, length);
            EXPECT_EQ(name.value, le32(word));
        } else {
            const uint8_t* text = &file[name.value];
            EXPECT_EQ(std::string(text, text + length), c.profileName);
            // Eight characters and the NUL make 9 bytes, padded to 12. The loop starts at index 8
            // and thus checks the NUL along with the three padding bytes.
            for (size_t i = length; i < 12; ++i)
                EXPECT_EQ(text[i], 0) << "padding byte " << i;
        }
        RawEntry camera{};
        EXPECT_EQ(rawEntry(file, 0xC614, &camera), c.cameraModel != nullptr);
        if (c.cameraModel) {
            EXPECT_EQ(camera.count, 4u) << "'Cam' and its NUL stand in the entry";
        }
        RawEntry matrix{};
        ASSERT_TRUE(rawEntry(file, 0xC621, &matrix));
        // The value word is an offset here, as nine rationals take 72 bytes. Numerator and
        // denominator follow each other, so -0.5 is stored as -5000 over 10000.
        EXPECT_EQ(int32_t(le32(&file[matrix.value])), -5000);
        EXPECT_EQ(int32_t(le32(&file[matrix.value + 4])), 10000);
        RawEntry none{};
        EXPECT_FALSE(rawEntry(file, 0xC634, &none)) << "no texts, no DNGPrivateData";
        EXPECT_FALSE(rawEntry(file, 0xC7A5, &none)) << "no positive baseline exposure offset";
        EXPECT_FALSE(rawEntry(file, 0xC714, &none)) << "no forward matrix asked for";
    }
}

TEST(DcpWriter, HueSatMapOfUnitScaleIsNeutral) {
    DcpOptions options = baseOptions();
    options.hueSatMap = 1;
    options.hueDivisions = 90;
    options.saturationDivisions = 30;
    options.valueDivisions = 1;
    options.exposureScale = 1.0f;
    const ProfileWriter::DcpTexts texts{"Map", nullptr, nullptr, nullptr, nullptr, nullptr};
    uint8_t* profile = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, kColour1, kForward, nullptr, &options,
                                                      &profile, &size),
              0);
    const std::vector<uint8_t> file = bytesOf(profile, size);
    EngineFree(profile);
    RawEntry data{}, dims{};
    ASSERT_TRUE(rawEntry(file, 0xC6FA, &data));
    ASSERT_TRUE(rawEntry(file, 0xC6F9, &dims));
    EXPECT_EQ(data.count, 8100u);
    EXPECT_EQ(le32(&file[dims.value]), 90u);
    EXPECT_EQ(le32(&file[dims.value + 4]), 30u);
    EXPECT_EQ(le32(&file[dims.value + 8]), 1u);
    // The map has 90 * 30 * 1 = 2700 nodes. Each is a triple of hue shift, saturation scale and
    // value scale, 12 bytes long, which makes 8100 floats.
    for (uint32_t i = 0; i < 2700; ++i) {
        float triple[3];
        std::memcpy(triple, &file[data.value + 12 * i], 12);
        ASSERT_NEAR(triple[0], 0.0f, 1e-2f) << "hue shift of node " << i;
        ASSERT_NEAR(triple[1], 1.0f, 1e-3f) << "saturation scale of node " << i;
        ASSERT_NEAR(triple[2], 1.0f, 1e-3f) << "value scale of node " << i;
    }
    EXPECT_EQ(options.exposureScale, 1.0f);

    // An exposure scale goes into the map's value scales, and the options then hold 1.0.
    options.exposureScale = 1.5f;
    // Three value divisions place the nodes at 0, 0.5 and 1, so the slice in the middle can be
    // examined away from both ends.
    options.valueDivisions = 3;
    options.hueSatMapLinear = 1;
    ASSERT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, kColour1, kForward, nullptr, &options,
                                                      &profile, &size),
              0);
    const std::vector<uint8_t> scaled = bytesOf(profile, size);
    EngineFree(profile);
    EXPECT_EQ(options.exposureScale, 1.0f);
    ASSERT_TRUE(rawEntry(scaled, 0xC6FA, &data));
    float middle[3]; // value 0.5, hue 0, saturation 1/29
    // Nodes run through saturation fastest, then hue, then value. Skipping one value slice of 90 *
    // 30 nodes and one more node gives node 2701, at byte 32412 of the map.
    std::memcpy(middle, &scaled[data.value + 12 * (90 * 30 + 1)], 12);
    EXPECT_NEAR(middle[2], 1.5f, 1e-3f) << "linear value axis: value scale = exposure scale";
    EXPECT_NEAR(middle[1], 1.0f, 1e-3f);
    RawEntry encoding{};
    ASSERT_TRUE(rawEntry(scaled, 0xC7A3, &encoding));
    // The linear option is stored as encoding 0.
    EXPECT_EQ(encoding.value, 0u);
}

TEST(DcpWriter, BadMapDivisions) {
    struct Case {
        const char* name;
        uint32_t hue, saturation, value;
        int16_t result;
    };
    // The limit lies between 1024 * 1365 = 1397760 nodes, which pass, and 1024 more, which fail.
    // In the case of 65536 * 65536 * 2 the product is 2 to the power 33, which would wrap to 0 in
    // 32 bits, so the size must be judged in a wider type or before multiplying.
    const Case cases[] = {
        {"no hue divisions", 0, 10, 1, -32756},
        {"no saturation divisions", 90, 0, 1, -32756},
        {"one saturation division", 90, 1, 1, -32756},
        {"no value divisions", 90, 30, 0, -32756},
        {"beyond the map limit", 1024, 1366, 1, -32756},
        {"at the map limit", 1024, 1365, 1, 0},
        {"beyond a 32-bit profile", 65536, 65536, 2, -32756},
        {"beyond 32-bit counts", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, -32756},
        {"smallest map", 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcpOptions options = baseOptions();
        options.hueSatMap = 1;
        options.hueDivisions = c.hue;
        options.saturationDivisions = c.saturation;
        options.valueDivisions = c.value;
        const ProfileWriter::DcpTexts texts{"Map", nullptr, nullptr, nullptr, nullptr, nullptr};
        uint8_t* profile = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, kColour1, kForward, nullptr,
                                                          &options, &profile, &size),
                  c.result);
        // A refused map leaves the pointer null, and EngineFree is then called with null as well.
        EXPECT_EQ(profile != nullptr, c.result == 0);
        EngineFree(profile);
    }
}

TEST(DcpWriter, MissingMatrices) {
    const ProfileWriter::DcpTexts texts{"Name", nullptr, nullptr, nullptr, nullptr, nullptr};
    DcpOptions options = baseOptions();
    // With the forward matrix asked for, a null one is refused just like a null colour matrix. The
    // dual call further down leaves out the second colour matrix.
    options.forwardMatrix = 1;
    uint8_t* profile = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, nullptr, kForward, nullptr, &options,
                                                      &profile, &size),
              -32756);
    EXPECT_EQ(ProfileWriter::writeSingleIlluminantDCP(texts, kColour1, nullptr, nullptr, &options,
                                                      &profile, &size),
              -32756);
    EXPECT_EQ(ProfileWriter::writeDualIlluminantDCP(texts, kColour1, nullptr, nullptr, options,
                                                    &profile, &size),
              -32756);
    EXPECT_EQ(profile, nullptr);
}

TEST(DcpLayout, RejectsValuesItCannotWrite) {
    const float notFinite[1] = {std::nanf("")};
    DcpLayout layout;
    layout.addSRationals(0xC621, notFinite, 1);
    // A rejected value empties the whole layout, and size 0 is the sign of failure. A caller has
    // to check the size before it allocates and writes.
    EXPECT_EQ(layout.size(), 0u);

    DcpLayout full;
    // The loop runs to kMaxEntries inclusive and so adds one entry too many. The layout is then
    // given up as a whole instead of being cut to the entries that fit.
    for (int i = 0; i <= DcpLayout::kMaxEntries; ++i)
        full.addShort(uint16_t(0xC000 + i), 1);
    EXPECT_EQ(full.size(), 0u);

    // A value beyond the signed 32-bit range is held at its edge, not wrapped.
    const float huge[2] = {1e9f, -1e9f};
    DcpLayout rational;
    rational.addSRationals(0xC621, huge, 2);
    std::vector<uint8_t> file(rational.size());
    rational.write(file.data());
    // The data begins after the 8-byte header, the 2-byte count, one 12-byte entry and the 4-byte
    // next-directory word, at byte 26; the second rational is 8 bytes further on. 1e9 * 10000
    // exceeds the range, and the lower edge is -INT32_MAX, not INT32_MIN.
    EXPECT_EQ(int32_t(le32(&file[8 + 2 + 12 + 4])), INT32_MAX);
    EXPECT_EQ(int32_t(le32(&file[8 + 2 + 12 + 4 + 8])), -INT32_MAX);
}

// A fitted single- or dual-illuminant camera as the matrix builder hands it to the writer.
struct FittedCameras {
    // The declaration order matters: d65Set is generated from d65, so the camera has to be
    // initialized first. The sets are owned here and handed to the optimizers as plain pointers,
    // so they must stay alive while the cameras are used.
    std::unique_ptr<CurveMatrixOptimizer> d65 = knownCamera();
    std::unique_ptr<CurveMatrixOptimizer> lightA = makeOptimizer();
    std::unique_ptr<MeasurementSet> d65Set = syntheticSet(*d65, 24);
    std::unique_ptr<MeasurementSet> lightASet;
    FittedCameras() {
        // The known parameters are copied before scaling, so the first camera and other users of
        // the array keep their values. Entries 0 to 2 and 6 to 8 are two rows of the leading
        // matrix.
        std::vector<double> warm(kKnownParameters, kKnownParameters + 21);
        for (int i = 0; i < 3; ++i) {
            warm[i] *= 1.25;     // red row stronger under tungsten
            warm[6 + i] *= 0.55; // blue row weaker
        }
        EXPECT_EQ(lightA->setParameters(warm.data(), 0, 3, kKnownFlags), 0);
        // This set depends on parameters given in the constructor body, so it cannot be a member
        // initializer like the other one.
        lightASet = syntheticSet(*lightA, 24);
        d65->useDataSet(d65Set.get());
        lightA->useDataSet(lightASet.get());
    }
};

TEST(DcpWriter, WritesFittedCameraThroughExiftool) {
    if (!exiftoolAvailable())
        GTEST_SKIP() << "exiftool is not installed";
    FittedCameras cameras;
    TempDir dir;
    RecordPtr data = newRecord();
    const char target[] = "CGATS.17\nDESCRIPTOR\t\"UniqueCameraModel='Velmorix X'\"\n";
    // The size of the array includes the terminating NUL, so the copied text is a complete C
    // string.
    data->targetText = static_cast<char*>(EngineAlloc(sizeof target));
    std::memcpy(data->targetText, target, sizeof target);
    int16_t result = -1;
    ProfileWriter writer(data.get(), &result);
    ASSERT_EQ(result, 0);

    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual" : "single");
        DcpOptions options = baseOptions();
        options.toneCurve = 1;
        options.forwardMatrix = 1;
        options.dualIlluminant = dual;
        const std::string path = dir.file(dual ? "Velmorix X dual.dcp" : "Velmorix X.dcp");
        // Both cameras are passed in both rounds; the dualIlluminant option decides whether the
        // second one goes into the profile.
        ASSERT_EQ(writer.writeDCP(path.c_str(), "Velmorix X", 0, "Copyright test", "exif", nullptr,
                                  cameras.d65.get(), cameras.lightA.get(), &options),
                  0);
        ASSERT_TRUE(fs::exists(path));
        expectStructure(readBytes(path));
        expectValid(path);
        std::string name;
        runTool("exiftool -s -s -s -ProfileName '" + path + "'", &name);
        // The profile's name comes from the file name without its extension, not from the camera
        // name passed in, so the dual profile is called "Velmorix X dual". exiftool ends the value
        // with a newline.
        EXPECT_EQ(name, fs::path(path).stem().string() + "\n");
        std::string privateData;
        runTool("exiftool -b -DNGPrivateData '" + path + "'", &privateData);
        // The private data also carries the exif text, so it is searched for its parts instead of
        // being compared as a whole.
        EXPECT_NE(privateData.find("targ"), std::string::npos);
        EXPECT_NE(privateData.find("UniqueCameraModel='Velmorix X'"), std::string::npos);

        const std::vector<double> curve = exiftoolValues(path, "ProfileToneCurve");
        ASSERT_EQ(curve.size(), 512u);
        EXPECT_EQ(curve[1], 0.0);
        EXPECT_EQ(curve[511], 1.0);
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(curve[2 * i + 1], curve[2 * i - 1]) << i;

        if (!dual) {
            const std::vector<double> forward = exiftoolValues(path, "ForwardMatrix1");
            ASSERT_EQ(forward.size(), 9u);
            // Equal camera values must map to the D50 white, so each row has to add up to one of
            // its coordinates. Three rationals rounded to within 0.00005 can shift a sum by
            // 0.00015, which the tolerance covers.
            const double white[3] = {0.9642, 1.0, 0.8249};
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(forward[3 * row] + forward[3 * row + 1] + forward[3 * row + 2],
                            white[row], 3e-4)
                    << "row " << row;
        } else {
            // ColorMatrix1 belongs to light A (the second camera), ColorMatrix2 to D65.
            float forward[9], colourA[9], colourD65[9], curveA[256], inverse[256], factor;
            // The expected matrices are recomputed from the cameras. The second call overwrites
            // the forward matrix, the curves and the factor, which is harmless because just the
            // two colour matrices are compared.
            ASSERT_EQ(cameras.lightA->dngMatrices(forward, colourA, curveA, inverse, 256, &factor),
                      0);
            ASSERT_EQ(cameras.d65->dngMatrices(forward, colourD65, curveA, inverse, 256, &factor),
                      0);
            const std::vector<double> m1 = exiftoolValues(path, "ColorMatrix1");
            const std::vector<double> m2 = exiftoolValues(path, "ColorMatrix2");
            ASSERT_EQ(m1.size(), 9u);
            ASSERT_EQ(m2.size(), 9u);
            for (int i = 0; i < 9; ++i) {
                EXPECT_NEAR(m1[i], colourA[i], 1e-4) << i;
                EXPECT_NEAR(m2[i], colourD65[i], 1e-4) << i;
            }
        }
    }
}

// A path with "dcp" is the file; anything else is the profile's name, written into the raw
// converter's camera-profile folder.
TEST(DcpWriter, PathOrProfileName) {
    FittedCameras cameras;
    TempDir dir;
    // Points the data folder into the temporary directory before anything is written, so a bare
    // profile name does not end up in the user's own folder.
    const ScopedEnv xdg("XDG_DATA_HOME", dir.file("data").c_str());
    const std::string folder = dir.file("data/Adobe/CameraRaw/CameraProfiles/");
    RecordPtr data = newRecord();
    int16_t result = -1;
    ProfileWriter writer(data.get(), &result);
    ASSERT_EQ(result, 0);
    struct Case {
        std::string path;
        std::string written;
        std::string profileName;
    };
    const Case cases[] = {
        {dir.file("Studio.dcp"), dir.file("Studio.dcp"), "Studio"},
        {"Studio D65", folder + "Studio D65.dcp", "Studio D65"},
        {"Müller", folder + "Müller.dcp", "Müller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DcpOptions options = baseOptions();
        ASSERT_EQ(writer.writeDCP(c.path.c_str(), "Cam", 0, nullptr, nullptr, nullptr,
                                  cameras.d65.get(), nullptr, &options),
                  0);
        std::ifstream in(c.written, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        expectStructure(file);
        RawEntry name{};
        ASSERT_TRUE(rawEntry(file, 0xC6F8, &name));
        // The size counts bytes, not letters: in UTF-8 "Müller" takes 7 bytes, so the entry's
        // count is 8 with the NUL.
        ASSERT_EQ(name.count, c.profileName.size() + 1);
        const uint8_t* text =
            name.count <= 4 ? reinterpret_cast<const uint8_t*>(&name.value) : &file[name.value];
        EXPECT_EQ(std::string(text, text + c.profileName.size()), c.profileName);
    }
}

TEST(DcpWriter, BadPathsAndFailuresLeaveNoFile) {
    FittedCameras cameras;
    TempDir dir;
    const ScopedEnv xdg("XDG_DATA_HOME", dir.file("data").c_str());
    RecordPtr data = newRecord();
    int16_t result = -1;
    ProfileWriter writer(data.get(), &result);
    ASSERT_EQ(result, 0);
    auto unfitted = makeOptimizer();
    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    // Read and execute permission let the folder be entered but not written to.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool lockHolds = ::access(locked.c_str(), W_OK) != 0; // root writes anywhere

    struct Case {
        const char* name;
        std::string path;
        CurveMatrixOptimizer* first;
        int failAllocAfter;
        int16_t result;
    };
    // A path without "dcp" is taken as a profile name, and a name may neither be empty nor contain
    // a folder separator. The number before the result is the count of allocations allowed to
    // succeed, with -1 for no injected failure.
    const Case cases[] = {
        {"name with a folder", dir.file("profile.icc"), cameras.d65.get(), -1, 1001},
        {"name with a backslash", "..\\profile", cameras.d65.get(), -1, 1001},
        {"empty name", "", cameras.d65.get(), -1, 1001},
        {"unwritable folder", locked + "/camera.dcp", cameras.d65.get(), -1, 1001},
        {"missing folder", dir.file("missing/camera.dcp"), cameras.d65.get(), -1, 1001},
        {"model without data", dir.file("unfitted.dcp"), unfitted.get(), -1, -32756},
        {"no memory", dir.file("memory.dcp"), cameras.d65.get(), 0, -108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where the permissions do not bind the user, the write would succeed, so the case in the
        // locked folder is left out.
        if (c.path.rfind(locked, 0) == 0 && !lockHolds)
            continue;
        DcpOptions options = baseOptions();
        options.toneCurve = 1;
        FailEngineAllocAfter(c.failAllocAfter);
        EXPECT_EQ(writer.writeDCP(c.path.c_str(), "Cam", 0, nullptr, nullptr, nullptr, c.first,
                                  nullptr, &options),
                  c.result);
        // The injected failure is switched off right after the call, so the next case starts with
        // a working allocator.
        FailEngineAllocAfter(-1);
        EXPECT_FALSE(fs::exists(c.path));
    }
    // Full permissions are restored so that the walk below and the removal of the temporary
    // directory can get into the folder.
    fs::permissions(locked, fs::perms::owner_all);
    // The count covers the whole temporary tree, including the redirected data folder, and so also
    // finds files written under another name than the requested path.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0u) << "no temporary file left behind";
}

} // namespace
