/*
 * Drives the two entry points of the profile engine with simulated charts: RunProfileBuild, which
 * works from files, and BuildInMemoryProfile, which works from arrays and returns a buffer. The
 * fixture computes a 24-patch chart and a synthetic one of 140 records from one simulated camera,
 * and writes the smaller to disk; tests that need the larger write as many of its records as they
 * want. Each test then checks the result code together with what was left behind, such as an
 * output file, a buffer or changed options. Abort tests share two global counters that must be set
 * before each run.
 */
#include "EngineEntry.h"
#include "ExternalTool.h"
#include "ProfileBuildSupport.h"
#include "ResultCodes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// Abort queries that stop at their n-th poll.
int gPolls = 0;
// Globals, because the abort query takes no argument that could carry a state. Set this and put
// gPolls back to zero before each run, or the count goes on from the run before.
int gStopAt = 0;
int stopAtPoll() {
    // Once the limit is reached, later polls ask for the stop as well, so a stage that polls again
    // gets the same answer.
    return ++gPolls >= gStopAt ? 1 : 0;
}

class EngineEntry : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string testdata = VELMOR_TESTDATA_DIR;
        // Both charts come from this one camera, so their device values follow the same response.
        const SimulatedCamera camera(testdata, "Nikon_D850_ssf_380_780_5nm.csv", "D50");
        ASSERT_TRUE(camera.valid());
        chart_ = SimulatedChart::make(camera, chartSpectra24(testdata));
        synthetic_ = SimulatedChart::make(camera, syntheticSpectra140(testdata), true);
        ASSERT_TRUE(
            writeProfilingFiles(file("m24"), file("r24"), chart_.rgb, chart_.lab, chart_.spectra));
    }

    std::string file(const std::string& name) const { return dir_.file(name); }

    // The first `count` records of the synthetic chart, as files m<count> and r<count>.
    void writeSynthetic(size_t count) {
        // The end is not checked against the chart, so count must not exceed its 140 records.
        const std::vector<std::array<double, 3>> rgb(synthetic_.rgb.begin(),
                                                     synthetic_.rgb.begin() + count);
        const std::vector<std::array<double, 3>> lab(synthetic_.lab.begin(),
                                                     synthetic_.lab.begin() + count);
        // A failed assertion here leaves this helper alone; the calling test runs on and fails
        // later for want of the files.
        ASSERT_TRUE(writeProfilingFiles(file("m" + std::to_string(count)),
                                        file("r" + std::to_string(count)), rgb, lab, {}));
    }

    // Device values and XYZ of the 24 patches as BuildInMemoryProfile takes them.
    void quickArrays(std::vector<double>& device, std::vector<double>& xyz) const {
        // Patch i takes elements 3i to 3i + 2. Values are appended, so the vectors have to be
        // empty at the start.
        for (size_t i = 0; i < chart_.rgb.size(); ++i)
            for (int c = 0; c < 3; ++c) {
                device.push_back(chart_.rgb[i][c]);
                xyz.push_back(chart_.xyz[i][c]);
            }
    }

    TempDir dir_;
    SimulatedChart chart_, synthetic_;
};

TEST_F(EngineEntry, QuickProfileRefusesMissingInputsAndChangesNothing) {
    std::vector<double> device, xyz;
    quickArrays(device, xyz);
    struct Case {
        const char* name;
        int count;
        const double* device;
        const double* reference;
    };
    const Case cases[] = {
        {"no patches", 0, device.data(), xyz.data()},
        {"negative count", -3, device.data(), xyz.data()},
        {"no device values", 24, nullptr, xyz.data()},
        {"no reference values", 24, device.data(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start with recognisable values, and a refused call must leave all three as
        // they are. A caller may then keep its earlier results.
        uint8_t sentinel = 0;
        uint8_t* bytes = &sentinel;
        uint32_t size = 77;
        float mean = -5.0f;
        EXPECT_EQ(BuildInMemoryProfile(&bytes, &size, "", "", c.count, nullptr, nullptr, c.device,
                                       c.reference, 0, true, &mean, nullptr, nullptr, nullptr,
                                       nullptr),
                  EngineResult::CouldNotStart);
        EXPECT_EQ(bytes, &sentinel);
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(mean, -5.0f);
    }
}

TEST_F(EngineEntry, QuickProfileSkipsPatchesAndCarriesOnPastLightnessControl) {
    std::vector<double> device, xyz;
    quickArrays(device, xyz);
    std::vector<uint8_t> skipAll(24, 1);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(BuildInMemoryProfile(&bytes, &size, "", "", 24, skipAll.data(), nullptr,
                                   device.data(), xyz.data(), 0, true, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
              EngineResult::EmptySet);
    // With every patch skipped the inputs are valid but nothing is left to fit, which has its own
    // code, and no buffer is handed out.
    EXPECT_EQ(bytes, nullptr);

    // The neutral row marked as lightness control spans far more than 2.5 L*.
    std::string controls;
    // Each patch has three characters, so its mark is found at 3i. Patches 18 to 23, the last six,
    // are marked.
    for (int i = 0; i < 24; ++i)
        controls += i >= 18 ? "LC " : "N  ";
    // A wild patch that is skipped must not spoil the fit.
    std::vector<uint8_t> skip(24, 0);
    // Patch 3 owns elements 9, 10 and 11, the ones overwritten next. If the skip were ignored or
    // applied to a neighbour, the value of 250 would enter the fit.
    skip[3] = 1;
    device[9] = device[10] = device[11] = 250.0;
    float mean = 0.0f, second = 0.0f;
    ASSERT_EQ(BuildInMemoryProfile(&bytes, &size, "", "", 24, skip.data(), controls.c_str(),
                                   device.data(), xyz.data(), 0, true, &mean, &second, nullptr,
                                   nullptr, nullptr),
              EngineResult::Success);
    ASSERT_NE(bytes, nullptr);
    // 128 bytes is the length of an ICC header, so a larger size means that tags follow it.
    EXPECT_GT(size, 128u);
    EXPECT_LT(mean, 5.0f);
    EXPECT_GE(second, mean);
    // The buffer now belongs to the caller and is released with free, not delete.
    std::free(bytes);
}

TEST_F(EngineEntry, BadRequestsGiveClearCodesAndNoProfile) {
    // Only m23 is used, paired below with r24, so the two files differ by one record.
    writeSynthetic(23);
    struct Case {
        const char* name;
        std::string measurement;
        std::string reference;
        int16_t expected;
    };
    const Case cases[] = {
        {"unreadable measurement", file("missing"), file("r24"), EngineResult::CouldNotStart},
        {"unreadable reference", file("m24"), file("missing"), EngineResult::CouldNotStart},
        {"fewer measurements than references", file("m23"), file("r24"),
         EngineResult::SetsDoNotMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one output name; a file left by any of them would also fail the cases
        // after it.
        RunRequest run(c.measurement, c.reference, file("bad.icc"), 1, true, false);
        EXPECT_EQ(RunProfileBuild(&run.request), c.expected);
        EXPECT_FALSE(std::filesystem::exists(run.output));
    }
    EXPECT_EQ(RunProfileBuild(nullptr), EngineResult::CouldNotStart);
}

TEST_F(EngineEntry, AbortStopsEveryStageWithTheAbortCode) {
    writeSynthetic(140);
    struct Case {
        const char* name;
        const char* measurement;
        const char* reference;
        int32_t type;
        int stopAt;
    };
    // A whole matrix build polls before its bias search, then once per candidate triple, then
    // once per optimiser iteration: its last poll lies in the optimiser.
    int matrixPolls = 0;
    {
        RunRequest run(file("m24"), file("r24"), file("counted.icc"), 1, true, false);
        gPolls = 0;
        // A limit that is never reached lets the build finish while its polls are counted.
        gStopAt = std::numeric_limits<int>::max();
        run.callbacks.abortQuery = stopAtPoll;
        // The count stands for a whole build only if that build succeeded, so the test cannot go
        // on without it.
        ASSERT_EQ(RunProfileBuild(&run.request), EngineResult::Success);
        matrixPolls = gPolls;
    }
    // The optimiser case stops at the last poll counted above. It relies on the same input giving
    // the same number of polls; with fewer, the stop would never come and the build would succeed.
    const Case cases[] = {
        {"matrix builder, first poll", "m24", "r24", 1, 1},
        {"bias search", "m24", "r24", 1, 2},
        {"optimiser", "m24", "r24", 1, matrixPolls},
        {"look-up-table builder, first poll", "m140", "r140", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRequest run(file(c.measurement), file(c.reference), file(std::string(c.name) + ".icc"),
                       c.type, true, false);
        gPolls = 0;
        gStopAt = c.stopAt;
        run.callbacks.abortQuery = stopAtPoll;
        EXPECT_EQ(RunProfileBuild(&run.request), EngineResult::Aborted);
        // Even a stop at the very last poll must come before the output is written.
        EXPECT_FALSE(std::filesystem::exists(run.output));
    }

    std::vector<double> device, xyz;
    quickArrays(device, xyz);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    gPolls = 0;
    gStopAt = 1;
    // The in-memory call takes the query as its last argument and must leave the buffer pointer
    // null when stopped.
    EXPECT_EQ(BuildInMemoryProfile(&bytes, &size, "", "", 24, nullptr, nullptr, device.data(),
                                   xyz.data(), 0, false, nullptr, nullptr, nullptr, nullptr,
                                   stopAtPoll),
              EngineResult::Aborted);
    EXPECT_EQ(bytes, nullptr);
}

TEST_F(EngineEntry, LookUpTableProfilesNeed140Records) {
    struct Case {
        size_t records;
        int32_t typeAfter;
        uint32_t pcsAfter;
    };
    // With 139 records the requested type 3 is lowered to 1 and the build still succeeds; with 140
    // it stays 3. The engine writes its choice back into the options, the one place where a caller
    // sees the change.
    for (const Case& c : {Case{139, 1, FourCC("Lab ")}, Case{140, 3, FourCC("Lab ")}}) {
        SCOPED_TRACE(c.records);
        writeSynthetic(c.records);
        const std::string n = std::to_string(c.records);
        RunRequest run(file("m" + n), file("r" + n), file("t" + n + ".icc"), 3, false, false);
        ASSERT_EQ(RunProfileBuild(&run.request), EngineResult::Success);
        EXPECT_EQ(run.options.profileType, c.typeAfter);
        EXPECT_EQ(run.options.pcs, c.pcsAfter);
        EXPECT_TRUE(std::filesystem::exists(run.output));
    }
}

TEST_F(EngineEntry, CameraProfileShotsAndModel) {
    // Two shots of 24 patches in a file of 24 records.
    {
        // Two shots of 24 need 48 records. This part stands before the exiftool check because it
        // writes no profile to read back, so it runs without the tool.
        RunRequest run(file("m24"), file("r24"), file("two.dcp"), 1, true, true);
        run.options.dualIlluminant = 1;
        run.setShots(2, 24);
        EXPECT_EQ(RunProfileBuild(&run.request), EngineResult::SetsDoNotMatch);
        EXPECT_FALSE(std::filesystem::exists(run.output));
    }
    if (!ExternalTool::available("exiftool"))
        GTEST_SKIP() << "exiftool not found: the written camera profiles are not read back";
    // The dual switch with a one-shot record gives a one-illuminant profile; camera models are
    // renamed as the raw converters know them.
    struct Case {
        const char* model;
        const char* written;
    };
    // An empty model gets a default name. The Nikon entry loses the maker's long form, the Canon
    // one changes its regional name, and the Sony one passes through unchanged.
    const Case cases[] = {
        {"", "Fujifilm X-T1"},
        {"NIKON CORPORATION NIKON D850", "NIKON D850"},
        {"Canon EOS REBEL T5i", "Canon EOS 700D"},
        {"Sony ILCE-7M3", "Sony ILCE-7M3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        RunRequest run(file("m24"), file("r24"), file("one.dcp"), 1, true, true);
        run.options.dualIlluminant = 1;
        run.options.uniqueCameraModel = c.model;
        run.setShots(1, 24);
        ASSERT_EQ(RunProfileBuild(&run.request), EngineResult::Success);
        const std::string tags =
            ExternalTool::run("exiftool -s -ColorMatrix1 -ColorMatrix2 -UniqueCameraModel " +
                              ExternalTool::quote(run.output));
        EXPECT_NE(tags.find("ColorMatrix1"), std::string::npos) << tags;
        // A second matrix would mean that the dual switch had won over the single shot.
        EXPECT_EQ(tags.find("ColorMatrix2"), std::string::npos) << tags;
        // The colon in front and the line break behind make the whole value match: "NIKON D850" is
        // not accepted as the tail of the longer name.
        EXPECT_NE(tags.find(std::string(": ") + c.written + "\n"), std::string::npos) << tags;
    }
}

} // namespace
