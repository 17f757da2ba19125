/*
 * Drives the two entry points of the engine, RunProfileBuild with files on disk and
 * BuildInMemoryProfile with plain arrays, and checks the result code, the reported figures and
 * what a refused build leaves behind. The fixture simulates a 24-patch chart and a larger
 * synthetic one; its helpers turn them into files or flat arrays, which the tests then shorten,
 * repeat or spoil. The abort and progress callbacks are plain functions that keep their state in
 * globals of this namespace, so a test has to reset those before the run it wants to observe.
 */
#include "builders/EngineEntry.h"
#include "ExternalTool.h"
#include "ProfileBuildSupport.h"
#include "TempDir.h"
#include "base/ResultCodes.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// Abort queries that stop at their n-th poll.
int gPolls = 0;
// The poll number at which stopAtPoll starts to answer 1. It is set together with gPolls = 0
// before a run, as a count left from an earlier run would stop the next one too soon.
int gStopAt = 0;
// Reads the whole file in binary, so offsets found in the text match the bytes on disk. A file
// that can't be opened gives an empty string, not an error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts first and compares afterwards, so gStopAt = 1 stops at the first poll. Later polls answer
// 1 as well, since the count only grows. With gStopAt at the largest int it serves as a mere poll
// counter.
int stopAtPoll() {
    return ++gPolls >= gStopAt ? 1 : 0;
}

// Googletest makes a new fixture object for each test, so the charts and the folder are not
// shared: a test may overwrite m24 or add files without touching another test's input.
class EngineEntry : public ::testing::Test {
protected:
    // Only the 24-patch chart goes to disk here, as m24 and r24. The synthetic one stays in memory
    // until writeSynthetic picks a size. A fatal failure in SetUp keeps the test body from
    // running, so the tests can rely on both files.
    void SetUp() override {
        const std::string testdata = VELMOR_TESTDATA_DIR;
        const SimulatedCamera camera(testdata, "Nikon_D850_ssf_380_780_5nm.csv", "D50");
        ASSERT_TRUE(camera.valid());
        chart_ = SimulatedChart::make(camera, chartSpectra24(testdata));
        synthetic_ = SimulatedChart::make(camera, syntheticSpectra140(testdata), true);
        ASSERT_TRUE(
            writeProfilingFiles(file("m24"), file("r24"), chart_.rgb, chart_.lab, chart_.spectra));
    }

    std::string file(const std::string& name) const { return dir_.file(name); }

    // The first `count` records of the synthetic chart, as files m<count> and r<count>; with
    // `shots`, they come that many times over, as repeated shots of one chart give them.
    void writeSynthetic(size_t count, int shots = 1) {
        // The file names carry the number of records written, count times shots:
        // writeSynthetic(24, 6) makes m144 and r144. The count must not exceed the size of the
        // synthetic chart, because the ranges below run to begin() + count unchecked.
        std::vector<std::array<double, 3>> rgb, lab;
        for (int s = 0; s < shots; ++s) {
            rgb.insert(rgb.end(), synthetic_.rgb.begin(), synthetic_.rgb.begin() + count);
            lab.insert(lab.end(), synthetic_.lab.begin(), synthetic_.lab.begin() + count);
        }
        ASSERT_TRUE(writeProfilingFiles(file("m" + std::to_string(rgb.size())),
                                        file("r" + std::to_string(rgb.size())), rgb, lab, {}));
    }

    // Device values and XYZ of the 24 patches as BuildInMemoryProfile takes them.
    void quickArrays(std::vector<double>& device, std::vector<double>& xyz) const {
        // Channel c of patch i lands at index 3 * i + c, so patch 3 takes 9 to 11. The values are
        // appended; the vectors must come in empty for that to hold.
        for (size_t i = 0; i < chart_.rgb.size(); ++i)
            for (int c = 0; c < 3; ++c) {
                device.push_back(chart_.rgb[i][c]);
                xyz.push_back(chart_.xyz[i][c]);
            }
    }

    // The quick profile of the 24 patches less those `skip` marks.
    int16_t quickProfile(const std::vector<uint8_t>& skip, uint8_t*& bytes, uint32_t& size) const {
        // The skip vector needs 24 entries, one per patch, as only its address is passed on. After
        // a success the caller owns the bytes and releases them with std::free.
        std::vector<double> device, xyz;
        quickArrays(device, xyz);
        return BuildInMemoryProfile(&bytes, &size, "", "", 24, skip.data(), nullptr, device.data(),
                                    xyz.data(), 0, true, nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
    }

    TempDir dir_;
    SimulatedChart chart_, synthetic_;
};

// A call with missing inputs must fail before it writes any output, unlike a build refused for its
// data, which sets the figures to kNoFigure.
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
        // The outputs start from values a build would hardly leave by chance: a pointer to a local
        // byte, 77 and -5. Had they started from null and zero, a call that cleared them would go
        // unnoticed.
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
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // With 24 of 24 patches skipped there is nothing to fit; the code is EmptySet, not
    // TooFewPatches, and the pointer stays null.
    EXPECT_EQ(quickProfile(std::vector<uint8_t>(24, 1), bytes, size), EngineResult::EmptySet);
    EXPECT_EQ(bytes, nullptr);

    // The neutral row marked as lightness control spans far more than 2.5 L*.
    std::vector<double> device, xyz;
    quickArrays(device, xyz);
    // Three characters stand for one patch, padded with blanks, so the 24 entries make 72
    // characters. Patches 18 to 23, the neutral row, get the LC mark.
    std::string controls;
    for (int i = 0; i < 24; ++i)
        controls += i >= 18 ? "LC " : "N  ";
    // A wild patch that is skipped must not spoil the fit.
    std::vector<uint8_t> skip(24, 0);
    // Patch 3 holds device values 9 to 11. They are overwritten with 250 while the XYZ stays, so
    // the mean would suffer if the skip mark were not honoured.
    skip[3] = 1;
    device[9] = device[10] = device[11] = 250.0;
    float mean = 0.0f, second = 0.0f;
    ASSERT_EQ(BuildInMemoryProfile(&bytes, &size, "", "", 24, skip.data(), controls.c_str(),
                                   device.data(), xyz.data(), 0, true, &mean, &second, nullptr,
                                   nullptr, nullptr),
              EngineResult::Success);
    ASSERT_NE(bytes, nullptr);
    // 128 bytes is the length of an ICC header, so a larger size means that there is something
    // after it.
    EXPECT_GT(size, 128u);
    EXPECT_LT(mean, 5.0f);
    EXPECT_GE(second, mean);
    std::free(bytes);
}

// The quick profile maps no white: with the grey row left out, no patch is a neutral white, and
// the profile is still made, with the D50 media white.
TEST_F(EngineEntry, QuickProfileWithoutMapSwitchTakesD50) {
    // Patches 18 to 23 are the greys; the 18 coloured ones that remain are enough for a fit.
    std::vector<uint8_t> skipGreys(24, 0);
    std::fill(skipGreys.begin() + 18, skipGreys.end(), 1);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(quickProfile(skipGreys, bytes, size), EngineResult::Success);
    ASSERT_NE(bytes, nullptr);
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes, size);
    ASSERT_NE(profile, nullptr);
    // The tag's data belongs to the open profile, so the white is read before cmsCloseProfile. The
    // bytes are ours and are freed last.
    const auto* white =
        static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    ASSERT_NE(white, nullptr);
    EXPECT_NEAR(white->X, 0.96422, 1e-3);
    EXPECT_NEAR(white->Y, 1.0, 1e-3);
    EXPECT_NEAR(white->Z, 0.82521, 1e-3);
    cmsCloseProfile(profile);
    std::free(bytes);
}

TEST_F(EngineEntry, BadRequestsGiveClearCodesAndNoProfile) {
    // Writes m23, one record short of the 24 references in r24, for the last case below.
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
        RunRequest run(c.measurement, c.reference, file("bad.icc"), 1, true, false);
        EXPECT_EQ(RunProfileBuild(&run.request), c.expected);
        EXPECT_FALSE(std::filesystem::exists(run.output));
    }
    EXPECT_EQ(RunProfileBuild(nullptr), EngineResult::CouldNotStart);
}

// Every bad input of this table is refused with its code before any profile file exists; rows
// in another order than the reference's pair by their identifiers and give the same profile.
TEST_F(EngineEntry, NoBadInputMakesAProfile) {
    const std::string measurement = readText(file("m24"));
    const std::string reference = readText(file("r24"));
    // 11 is the length of BEGIN_DATA with its line end, so both offsets point at the first
    // character of the first row.
    const std::size_t data = measurement.find("BEGIN_DATA\n") + 11;
    const std::size_t referenceData = reference.find("BEGIN_DATA\n") + 11;
    // The data rows of a file, and the file with other rows.
    const auto rowsOf = [](const std::string& text, std::size_t start) {
        // Rows keep their line ends, so joining them gives the block back unchanged. The loop ends
        // only at END_DATA, which the text must therefore contain.
        std::vector<std::string> rows;
        for (std::size_t at = start; text.compare(at, 8, "END_DATA") != 0;) {
            const std::size_t end = text.find('\n', at);
            rows.push_back(text.substr(at, end + 1 - at));
            at = end + 1;
        }
        return rows;
    };
    // Swaps only the rows: what stands before them and from END_DATA on is copied as it was, even
    // when fewer rows go in. An element may hold several lines, as the rows are simply joined.
    const auto withRows = [](const std::string& text, std::size_t start,
                             const std::vector<std::string>& rows) {
        std::string joined;
        for (const std::string& row : rows)
            joined += row;
        return text.substr(0, start) + joined + text.substr(text.find("END_DATA\n", start));
    };
    const std::vector<std::string> rows = rowsOf(measurement, data);
    const std::vector<std::string> referenceRows = rowsOf(reference, referenceData);
    // Changes the first occurrence only, in a copy. The searched text must be present: find would
    // otherwise return npos and replace would throw std::out_of_range.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // The device values of every row replaced.
    const auto device = [&](const char* values) {
        // Rows are numbered from 0 as in the chart's own files, so they still pair with the
        // reference and the build gets as far as judging the values.
        std::vector<std::string> changed;
        for (std::size_t i = 0; i < rows.size(); ++i)
            changed.push_back(std::to_string(i) + "\tN\t" + values + "\n");
        return withRows(measurement, data, changed);
    };
    std::vector<std::string> reversed(rows.rbegin(), rows.rend());
    std::vector<std::string> duplicate = rows;
    // Row 5 takes identifier 4, so 4 comes twice and 5 is missing, while the number of rows stays
    // 24. Below, 99 is an identifier outside 0 to 23.
    duplicate[5] = replaced(duplicate[5], "5\t", "4\t");
    std::vector<std::string> stranger = rows;
    stranger[5] = replaced(stranger[5], "5\t", "99\t");
    std::string spread;
    // Red runs from 0 to 230 and blue from 0 to 115 while green stays at 100; the last row reads
    // 23, N, 230, 100, 115. The shot is neither black nor clipped, and just one channel is flat.
    for (std::size_t i = 0; i < rows.size(); ++i)
        spread += std::to_string(i) + "\tN\t" + std::to_string(10 * i) + "\t100\t" +
                  std::to_string(5 * i) + "\n";

    struct Case {
        const char* name;
        std::string measurement; // a path when it starts with '/'
        std::string reference;
        int16_t expected;
    };
    // The cases put other text in place of these six characters. As replaced takes the first match
    // in the whole file, the same digits must not occur before the first row.
    const std::string firstLab = referenceRows[0].substr(4, 6); // L* of the first row
    // 1e39 is finite as a double but beyond the largest float, about 3.4e38. The FIFO and
    // /dev/zero must be refused without being read to the end: opening a FIFO for reading normally
    // waits for a writer, and /dev/zero has no end, so a mistake there shows as a hanging test.
    const Case cases[] = {
        {"reference NaN", measurement, replaced(reference, firstLab, "nan"),
         EngineResult::BadValue},
        {"reference infinite", measurement, replaced(reference, firstLab, "inf"),
         EngineResult::BadValue},
        {"reference 1e39", measurement, replaced(reference, firstLab, "1e39"),
         EngineResult::BadValue},
        {"reference with a decimal comma", measurement,
         replaced(reference, firstLab, replaced(firstLab, ".", ",")), EngineResult::BadValue},
        {"reference field missing", measurement,
         withRows(reference, referenceData, {referenceRows[0].substr(0, 11) + "\n"}),
         EngineResult::BadValue},
        {"measurement a FIFO", dir_.fifo("pipe.txt"), reference, EngineResult::CouldNotStart},
        {"reference /dev/zero", measurement, "/dev/zero", EngineResult::CouldNotStart},
        {"duplicate identifier", withRows(measurement, data, duplicate), reference,
         EngineResult::SetsDoNotMatch},
        {"unmatched identifier", withRows(measurement, data, stranger), reference,
         EngineResult::SetsDoNotMatch},
        {"three patches", withRows(measurement, data, {rows[0], rows[1], rows[2]}),
         withRows(reference, referenceData, {referenceRows[0], referenceRows[1], referenceRows[2]}),
         EngineResult::TooFewPatches},
        {"four patches", withRows(measurement, data, {rows[0], rows[1], rows[2], rows[3]}),
         withRows(reference, referenceData,
                  {referenceRows[0], referenceRows[1], referenceRows[2], referenceRows[3]}),
         EngineResult::TooFewPatches},
        {"black shot", device("0\t0\t0"), reference, EngineResult::BlackShot},
        {"all clipped", device("255\t255\t255"), reference, EngineResult::ClippedShot},
        {"no spread in green", withRows(measurement, data, {spread}), reference,
         EngineResult::FlatShot},
        {"rows in reverse order", withRows(measurement, data, reversed), reference,
         EngineResult::Success},
    };
    // The reference build with rows in their usual order; the reversed case is compared with its
    // first figure.
    RunRequest ordered(file("m24"), file("r24"), file("ordered.icc"), 1, true, false);
    ASSERT_EQ(RunProfileBuild(&ordered.request), EngineResult::Success);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = [&](const std::string& text, const char* name) {
            // Paths pass through as they are, other text is written to a file first. front() needs
            // a text that is not empty. The file names are reused, so each case replaces the input
            // of the one before.
            return text.front() == '/' ? text : dir_.write(name, text);
        };
        RunRequest run(path(c.measurement, "bad-m.txt"), path(c.reference, "bad-r.txt"),
                       file("bad.icc"), 1, true, false);
        EXPECT_EQ(RunProfileBuild(&run.request), c.expected);
        if (c.expected != EngineResult::Success) {
            EXPECT_FALSE(std::filesystem::exists(run.output));
            continue;
        }
        // Pairing by position would set the first patch against the last reference and give
        // another figure; equality shows that the identifiers decide.
        EXPECT_FLOAT_EQ(run.results.values[0], ordered.results.values[0]);
        // The cases share bad.icc, so a profile left here would make the existence check fail for
        // a refused case added after this one.
        std::filesystem::remove(run.output);
    }
}

// The quick profile refuses too few patches (a fit through four patches would match any turn of
// the chart), values that are not finite and a flat shot, and builds from five.
TEST_F(EngineEntry, QuickProfileRefusesDataNoProfileShouldComeFrom) {
    std::vector<double> device, xyz;
    quickArrays(device, xyz);
    std::vector<double> nan = device;
    // Index 4 is the second channel of patch 1: a single bad value among 72 is enough for a
    // refusal.
    nan[4] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> black(device.size(), 0.0);
    struct Case {
        const char* name;
        int count;
        const std::vector<double>* device;
        int16_t expected;
    };
    // The four-patch case passes the good 24-patch array and lowers only the count, so nothing but
    // the number of patches can cause the refusal.
    const Case cases[] = {
        {"four patches", 4, &device, EngineResult::TooFewPatches},
        {"a device value NaN", 24, &nan, EngineResult::BadValue},
        {"black", 24, &black, EngineResult::BlackShot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        // A refused build has no figures, not the zero of a perfect fit.
        float mean = 5.0f, second = 5.0f;
        EXPECT_EQ(BuildInMemoryProfile(&bytes, &size, "", "", c.count, nullptr, nullptr,
                                       c.device->data(), xyz.data(), 0, true, &mean, &second,
                                       nullptr, nullptr, nullptr),
                  c.expected);
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(mean, kNoFigure);
        EXPECT_EQ(second, kNoFigure);
    }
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
        // A limit that is not reached lets the build finish while stopAtPoll counts. This relies
        // on the build polling equally often when it is repeated with the same input.
        gStopAt = std::numeric_limits<int>::max();
        run.callbacks.abortQuery = stopAtPoll;
        ASSERT_EQ(RunProfileBuild(&run.request), EngineResult::Success);
        matrixPolls = gPolls;
    }
    // Type 1 is the matrix build and type 3 the table. Since the first poll comes before the bias
    // search, stopping at the second lands inside it, and the counted total picks the last poll of
    // the optimiser.
    const Case cases[] = {
        {"matrix builder, first poll", "m24", "r24", 1, 1},
        {"bias search", "m24", "r24", 1, 2},
        {"optimiser", "m24", "r24", 1, matrixPolls},
        {"look-up-table builder, first poll", "m140", "r140", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is named after the case, so the existence check can't meet a profile from
        // another case or from the counting run.
        RunRequest run(file(c.measurement), file(c.reference), file(std::string(c.name) + ".icc"),
                       c.type, true, false);
        gPolls = 0;
        gStopAt = c.stopAt;
        run.callbacks.abortQuery = stopAtPoll;
        EXPECT_EQ(RunProfileBuild(&run.request), EngineResult::Aborted);
        EXPECT_FALSE(std::filesystem::exists(run.output));
    }

    std::vector<double> device, xyz;
    quickArrays(device, xyz);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    gPolls = 0;
    gStopAt = 1;
    EXPECT_EQ(BuildInMemoryProfile(&bytes, &size, "", "", 24, nullptr, nullptr, device.data(),
                                   xyz.data(), 0, false, nullptr, nullptr, nullptr, nullptr,
                                   stopAtPoll),
              EngineResult::Aborted);
    EXPECT_EQ(bytes, nullptr);
}

// Repeated shots of a chart add records but no colours: a table needs 140 records and, for a
// model of order 3, twice its 19 terms in distinct colours. A matrix profile built in its
// place says from how many records and colours.
// Every value a build reports, as a fraction of its scale.
std::vector<double> gReported;
// The scale may differ from one report to the next, so the raw values can't be compared; as
// fractions, 5 of 10 and 50 of 100 are the same place on the bar. The list grows across runs until
// the test clears it.
int recordProgress(int value, int scale) {
    gReported.push_back(double(value) / scale);
    return 0;
}

// The bar the user watches never runs back, whichever builder and whichever steps make the
// profile, and it ends full.
TEST_F(EngineEntry, ProfilingProgressOnlyRises) {
    writeSynthetic(140);
    // The 24 device records twice over make 48, but the reference keeps its 24 rows: r48 is named
    // after its partner, not after its length. Two shots of 24 patches share one reference.
    std::vector<std::array<double, 3>> twoShots = chart_.rgb;
    twoShots.insert(twoShots.end(), chart_.rgb.begin(), chart_.rgb.end());
    ASSERT_TRUE(writeProfilingFiles(file("m48"), file("r48"), twoShots, chart_.lab,
                                    chart_.spectra));
    struct Case {
        const char* name;
        const char* measurement;
        const char* reference;
        int32_t type;
        bool dng;
        int shots;
    };
    const Case cases[] = {
        {"matrix profile, bias searched per channel", "m24", "r24", 1, false, 0},
        {"look-up-table profile, two exponent searches", "m140", "r140", 3, false, 0},
        {"camera profile", "m24", "r24", 1, true, 0},
        {"camera profile of two lights", "m48", "r48", 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRequest run(file(c.measurement), file(c.reference),
                       file(std::string(c.name) + (c.dng ? ".dcp" : ".icc")), c.type, true,
                       c.dng);
        // A case with shots 0 leaves the shot record and the dual switch as RunRequest sets them.
        if (c.shots > 0) {
            run.options.dualIlluminant = 1;
            run.setShots(c.shots, 24);
        }
        run.callbacks.progress = recordProgress;
        gReported.clear();
        ASSERT_EQ(RunProfileBuild(&run.request), EngineResult::Success);
        // At least three reports, so that the loop below has two steps or more to compare. A bar
        // that only jumped once would prove little.
        ASSERT_GT(gReported.size(), 2u);
        for (size_t i = 1; i < gReported.size(); ++i)
            ASSERT_GE(gReported[i], gReported[i - 1])
                << "report " << i << " of " << gReported.size();
        EXPECT_DOUBLE_EQ(gReported.back(), 1.0);
    }
}

TEST_F(EngineEntry, LookUpTableProfilesNeed140RecordsOf38Colours) {
    struct Case {
        size_t colours;
        int shots;
        int32_t typeAfter;
        uint32_t pcsAfter;
        int32_t refusedRecords, refusedColours;
    };
    // 139 records fail by one record, and hold 138 colours as one repeats. 24 x 6 = 144 and 37 x 4
    // = 148 have records enough but fall short of 2 x 19 = 38 colours. 38 x 4 = 152 meets both
    // limits. The refused counts are 0 where the table is built.
    for (const Case& c :
         {Case{139, 1, 1, FourCC("Lab "), 139, 138}, Case{140, 1, 3, FourCC("Lab "), 0, 0},
          Case{24, 6, 1, FourCC("Lab "), 144, 24}, Case{37, 4, 1, FourCC("Lab "), 148, 37},
          Case{38, 4, 3, FourCC("Lab "), 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.colours) + " x " + std::to_string(c.shots));
        writeSynthetic(c.colours, c.shots);
        // The same product that writeSynthetic puts in its file names. It differs in all five
        // cases, so no output file is left over from an earlier one.
        const std::string n = std::to_string(c.colours * c.shots);
        RunRequest run(file("m" + n), file("r" + n), file("t" + n + ".icc"), 3, false, false);
        // Falling back to a matrix profile still counts as success. The caller learns of it from
        // the options, where the build changes the type from 3 to 1, and from the refused counts.
        ASSERT_EQ(RunProfileBuild(&run.request), EngineResult::Success);
        EXPECT_EQ(run.options.profileType, c.typeAfter);
        EXPECT_EQ(run.options.pcs, c.pcsAfter);
        EXPECT_EQ(run.results.tableRefusedRecords, c.refusedRecords);
        EXPECT_EQ(run.results.tableRefusedColours, c.refusedColours);
        EXPECT_TRUE(std::filesystem::exists(run.output));
    }
}

TEST_F(EngineEntry, CameraProfileShotsAndModel) {
    // Two shots of 24 patches in a file of 24 records.
    {
        // Two shots of 24 need 48 records and m24 has 24. This part stands before the check for
        // exiftool because GTEST_SKIP leaves the test, and it needs no tool.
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
    // An empty model still gets a name in the file. The second case loses the maker's prefix, the
    // third changes to another market's name, and the last passes through unchanged.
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
        // The -s option prints tag names in their short form, which is what the searches below
        // look for.
        const std::string tags =
            ExternalTool::run("exiftool -s -ColorMatrix1 -ColorMatrix2 -UniqueCameraModel " +
                              ExternalTool::quote(run.output));
        EXPECT_NE(tags.find("ColorMatrix1"), std::string::npos) << tags;
        EXPECT_EQ(tags.find("ColorMatrix2"), std::string::npos) << tags;
        // The colon before the name and the line end after it make the match cover the whole
        // value; a name that kept its prefix would not pass.
        EXPECT_NE(tags.find(std::string(": ") + c.written + "\n"), std::string::npos) << tags;
    }
}

} // namespace
