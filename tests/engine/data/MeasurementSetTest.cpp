/*
 * Checks measurement sets in memory: indexed access, ignore flags, copying, the hue table, pairing
 * by identifier, grey and primary series, white mapping and the conversion of spectra. Small
 * helpers build sets by hand with worked colours, and the fixtures reload such sets in SetUp,
 * which several tests call again to start a new case from fresh data. A typical mapping test fills
 * a measurement set with device values and a reference set with colours, joins them with
 * CompareMeasurementSets, runs a mapping and then reads the reference records and the preferences.
 * Refused input is mostly tested by its result code and by data left unchanged.
 */
#include "data/MeasurementSet.h"

#include "TempDir.h"
#include "base/EngineLog.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "data/CgatsReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The macro has to expand to a string literal that names the fixture directory; the paths in
// ChartSeries append a slash and a file name to it.
const std::string kFixtures = VELMOR_FIXTURE_DIR;

// strncpy writes no terminator when the text fills the space it is given, so the last byte is set
// by hand. Longer text is cut to capacity - 1 characters.
void setText(char* field, std::size_t capacity, const char* text) {
    std::strncpy(field, text, capacity - 1);
    field[capacity - 1] = '\0';
}

// A set whose data space is `space` with one record per identifier.
void makeSet(MeasurementSet& set, uint32_t space, std::initializer_list<const char*> identifiers) {
    // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
    // runs on.
    ASSERT_EQ(set.allocate(static_cast<int32_t>(identifiers.size())), 0);
    set.dataSpace = space;
    // Only an RGB set gets device channels; a set in another space starts with none until
    // CompareMeasurementSets gives it those of its partner.
    set.channelCount = space == MeasurementSet::kRGB ? 3 : 0;
    int i = 0;
    for (const char* identifier : identifiers) {
        MeasurementRecord& record = set.records[i];
        // Resetting the whole record first keeps flags, colours and spectra of an earlier use out
        // of the set, which matters because fixtures run makeSet again on the same objects.
        record = MeasurementRecord{};
        setText(record.identifier, sizeof record.identifier, identifier);
        setText(record.flags, sizeof record.flags, "N");
        record.index = i++;
    }
}

// Writes the record directly instead of going through setColor, so it works whatever spaces the
// set declares. Lab is refreshed in the same step because expectXYZ requires the two to agree.
void setXYZ(MeasurementSet& set, int i, float X, float Y, float Z) {
    const float XYZ[3] = {X, Y, Z};
    std::copy(XYZ, XYZ + 3, set.records[i].XYZ);
    XYZToLabD50(XYZ, set.records[i].Lab);
}

void setDevice(MeasurementSet& set, int i, float r, float g, float b) {
    const float values[3] = {r, g, b};
    ASSERT_EQ(set.setDeviceValues(i, values), 0);
}

// Besides the three components, this recomputes L* from the stored XYZ and compares it with the
// stored one. A mapping that scales XYZ but forgets to refresh Lab therefore fails here, even with
// correct XYZ values.
void expectXYZ(const MeasurementSet& set, int i, float X, float Y, float Z, float tolerance) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(set.records[i].XYZ[0], X, tolerance);
    EXPECT_NEAR(set.records[i].XYZ[1], Y, tolerance);
    EXPECT_NEAR(set.records[i].XYZ[2], Z, tolerance);
    float Lab[3];
    XYZToLabD50(set.records[i].XYZ, Lab);
    EXPECT_FLOAT_EQ(set.records[i].Lab[0], Lab[0]);
}

// Compares the floats as raw bytes, without tolerance: a value that was scaled and scaled back, or
// a zero that changed its sign, counts as a change. The counts are asserted first so that the loop
// stays within both sets.
void expectSameRecords(const MeasurementSet& a, const MeasurementSet& b) {
    ASSERT_EQ(a.count, b.count);
    for (int i = 0; i < a.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(a.records[i].identifier, b.records[i].identifier);
        EXPECT_STREQ(a.records[i].flags, b.records[i].flags);
        EXPECT_EQ(std::memcmp(a.records[i].device, b.records[i].device, sizeof a.records[i].device),
                  0);
        EXPECT_EQ(std::memcmp(a.records[i].XYZ, b.records[i].XYZ, sizeof a.records[i].XYZ), 0);
        EXPECT_EQ(std::memcmp(a.records[i].Lab, b.records[i].Lab, sizeof a.records[i].Lab), 0);
    }
}

TEST(MeasurementSet, AccessorsCheckIndexAndSpace) {
    MeasurementSet set;
    makeSet(set, MeasurementSet::kRGB, {"A1"});
    float Lab[3];
    // The index is valid here, but an RGB set without a colorimetric space has no colour to give;
    // the next two calls use indices just past either end of the single record.
    EXPECT_EQ(set.getLab(0, Lab), EngineResult::SpaceNotSupported);
    EXPECT_EQ(set.getXYZ(1, Lab), EngineResult::IndexOutOfRange);
    EXPECT_EQ(set.getLab(-1, Lab), EngineResult::IndexOutOfRange);
    EXPECT_EQ(set.setColor(0, Lab), EngineResult::SpaceNotSupported);
    // Naming a colorimetric space is enough to make the colour accessors work; the data space
    // stays RGB.
    set.colorimetricSpace = MeasurementSet::kXYZ;
    // setColor takes L*a*b* although the space just chosen is XYZ: (100, 0, 0) comes back from
    // getXYZ as the D50 white (96.422, 100, 82.521).
    const float white[3] = {100.0f, 0.0f, 0.0f};
    ASSERT_EQ(set.setColor(0, white), 0);
    float XYZ[3];
    ASSERT_EQ(set.getXYZ(0, XYZ), 0);
    EXPECT_NEAR(XYZ[0], 96.422f, 1e-3);
    EXPECT_NEAR(XYZ[2], 82.521f, 1e-3);
    ASSERT_EQ(set.getLab(0, Lab), 0);
    EXPECT_NEAR(Lab[0], 100.0f, 1e-4);
}

TEST(MeasurementSet, RemoveIgnoredEmptiesAnAllIgnoredSet) {
    MeasurementSet set;
    makeSet(set, MeasurementSet::kLab, {"A1", "A2", "A3"});
    setText(set.records[1].flags, 12, "I");
    ASSERT_EQ(set.removeIgnored(), 0);
    ASSERT_EQ(set.count, 2);
    // The gap is closed and the order kept: A3 moves from index 2 to index 1.
    EXPECT_STREQ(set.records[1].identifier, "A3");
    setText(set.records[0].flags, 12, "I");
    // The longer word has to count as ignored too, or one record would remain.
    setText(set.records[1].flags, 12, "IGNORE");
    // Emptying the set is a success; the error comes with the next call, which finds nothing to
    // work on.
    ASSERT_EQ(set.removeIgnored(), 0);
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.removeIgnored(), EngineResult::EmptySet);
}

// A reading clipped in any channel leaves the fit with its reference; already ignored records
// are not counted again.
TEST(MeasurementSet, IgnoreClippedFlagsBothPartners) {
    MeasurementSet measurement, reference;
    makeSet(measurement, MeasurementSet::kRGB, {"A1", "A2", "A3", "A4"});
    makeSet(reference, MeasurementSet::kLab, {"A1", "A2", "A3", "A4"});
    // Record 1 reaches 255 in one channel and is clipped, while 253.9 in record 2 still passes, so
    // the limit lies above 253.9. Record 3 is clipped in every channel but gets its ignore flag
    // beforehand.
    const float device[4][3] = {{40, 50, 30}, {40, 255, 30}, {253.9f, 10, 10}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i)
        std::copy(device[i], device[i] + 3, measurement.records[i].device);
    setText(measurement.records[3].flags, 12, "I");
    // The result counts newly flagged pairs: record 1 makes one, record 3 adds nothing.
    EXPECT_EQ(measurement.ignoreClipped(reference), 1);
    for (const MeasurementSet* set : {&measurement, &reference}) {
        EXPECT_STREQ(set->records[0].flags, "N");
        EXPECT_STREQ(set->records[1].flags, "I");
        EXPECT_STREQ(set->records[2].flags, "N");
    }
    // A second run finds record 1 already ignored, so repeating the call is harmless to the count.
    EXPECT_EQ(measurement.ignoreClipped(reference), 0);
}

TEST(MeasurementSet, ResizeGivesNewSpectralRecordsTheFirstRange) {
    MeasurementSet set;
    makeSet(set, MeasurementSet::kLab, {"A1"});
    // The spectral mark and a range in record 0 are the precondition: resize takes start, end and
    // step for the added records from there.
    set.spectral = 1;
    set.records[0].spectrum.start = 380;
    set.records[0].spectrum.end = 730;
    set.records[0].spectrum.step = 10;
    ASSERT_EQ(set.resize(3), 0);
    ASSERT_EQ(set.count, 3);
    EXPECT_STREQ(set.records[0].identifier, "A1");
    // Index 2 is the last of the two added records, so the range has to reach beyond the first new
    // one.
    EXPECT_EQ(set.records[2].spectrum.start, 380);
    EXPECT_EQ(set.records[2].spectrum.end, 730);
    EXPECT_EQ(set.records[2].spectrum.step, 10);
}

TEST(MeasurementSet, CopyIsDeepAndRebuildsTheHueTable) {
    MeasurementSet set;
    makeSet(set, MeasurementSet::kRGB, {"A1", "A2"});
    setDevice(set, 0, 255, 0, 0);
    setDevice(set, 1, 0, 0, 128);
    set.header[250] = 7;
    ASSERT_EQ(set.buildHueTable(), 0);
    MeasurementSet copy;
    ASSERT_EQ(set.copyTo(copy), 0);
    // Changed after the copy was made: if both sets shared their records, the copy would now read
    // 1 instead of 255.
    set.records[0].device[0] = 1.0f;
    EXPECT_EQ(copy.count, 2);
    EXPECT_FLOAT_EQ(copy.records[0].device[0], 255.0f);
    EXPECT_EQ(copy.header[250], 7u);
    ASSERT_NE(copy.hueTable, nullptr);
    // The copy needs a table in storage of its own; the next check shows that its cells are filled
    // as well.
    EXPECT_NE(copy.hueTable, set.hueTable);
    // Cells are stored row by row, so row 20, column 0 sits at 20 * kHueTableColumns. It holds the
    // lightness of the red record.
    EXPECT_FLOAT_EQ(copy.hueTable[20 * kHueTableColumns], 50.0f);
}

// Red (255, 0, 0) has HLS hue 0, lightness 127/255, saturation 255/255: row 20, column 0,
// lightness 50. Dark blue (0, 0, 128): hue 170/255 (column 33), lightness 64/255 (25), row 20.
TEST(MeasurementSet, HueTableCellsFromHandWorkedColours) {
    MeasurementSet set;
    makeSet(set, MeasurementSet::kRGB, {"A1", "A2"});
    const float probe[3] = {255, 128, 128};
    // Without a table the lookup answers -1, the same mark that unfilled cells carry.
    EXPECT_FLOAT_EQ(set.hueTableValue(probe), -1.0f);
    setDevice(set, 0, 255, 0, 0);
    setDevice(set, 1, 0, 0, 128);
    ASSERT_EQ(set.buildHueTable(), 0);
    const float* row20 = set.hueTable + 20 * kHueTableColumns;
    EXPECT_FLOAT_EQ(row20[0], 50.0f);
    EXPECT_FLOAT_EQ(row20[33], 25.0f);
    // Columns between two filled ones are interpolated linearly: column 11 is a third of the way
    // from 50 at column 0 to 25 at column 33, which gives 41.67.
    EXPECT_NEAR(row20[11], 50.0f - 25.0f * 11.0f / 33.0f, 1e-4);
    // Filling stops at the last known column; it does not run on around the hue circle back to
    // red.
    EXPECT_FLOAT_EQ(row20[34], -1.0f);
    // Neither colour falls into row 0, and rows are not filled from one another.
    EXPECT_FLOAT_EQ(set.hueTable[0], -1.0f);
    // (255, 128, 128): hue 0, saturation 255, lightness 191/255 = 74.902 % above the cell's 50.
    EXPECT_NEAR(set.hueTableValue(probe), (191.0f * 257.0f / 65535.0f * 100.0f - 50.0f) / 100.0f,
                1e-5);
    // Same hue and saturation as the red record, but lightness 64/255 is about 25 %, below the
    // cell's 50. The result stops at 0 instead of going negative.
    const float darker[3] = {128, 0, 0};
    EXPECT_FLOAT_EQ(set.hueTableValue(darker), 0.0f);

    MeasurementSet lab;
    makeSet(lab, MeasurementSet::kLab, {"A1"});
    // A set with L*a*b* as its data space has no device colours to sort into hues; an empty set is
    // reported with a code of its own.
    EXPECT_EQ(lab.buildHueTable(), EngineResult::DeviceNotRgbOrCmyk);
    MeasurementSet empty;
    EXPECT_EQ(empty.buildHueTable(), EngineResult::EmptySet);
}

TEST(AlignMeasurementSets, RemovesSurplusRecordsAndFailsWithoutPartner) {
    MeasurementSet a;
    MeasurementSet b;
    makeSet(a, MeasurementSet::kRGB, {"A11", "A12", "A13", "B1", "B2", "B3"});
    makeSet(b, MeasurementSet::kLab, {"A11", "A12", "B1", "B2"});
    // The surplus A13 and B3 drop out of the first set, from the middle and from the end, and the
    // rest stays in the order of the second set.
    ASSERT_EQ(AlignMeasurementSets(a, b), 0);
    ASSERT_EQ(a.count, 4);
    const char* expected[] = {"A11", "A12", "B1", "B2"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(a.records[i].identifier, expected[i]);

    MeasurementSet c;
    makeSet(c, MeasurementSet::kRGB, {"A1", "A2", "A3"});
    MeasurementSet d;
    // Both sets have three records, so equal counts alone do not make a match: B07 has no partner
    // for A2.
    makeSet(d, MeasurementSet::kLab, {"A1", "B07", "A3"});
    EXPECT_EQ(AlignMeasurementSets(c, d), EngineResult::SetsDoNotMatch);

    // "A07" and "A7" carry the same number.
    MeasurementSet e;
    makeSet(e, MeasurementSet::kRGB, {"A07", "A8"});
    MeasurementSet f;
    makeSet(f, MeasurementSet::kLab, {"A7", "A8"});
    // Leading zeros do not matter in the comparison, so A07 pairs with A7 and both records stay.
    EXPECT_EQ(AlignMeasurementSets(e, f), 0);
    EXPECT_EQ(e.count, 2);
}

// Pairing is by identifier, whatever the order of either set; a set that cannot be paired one
// to one is refused and left as it was.
TEST(AlignMeasurementSets, PairsByIdentifierAndRefusesDuplicatesAndStrangers) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> a;
        std::initializer_list<const char*> b;
        int16_t code;
    };
    // The first three cases can be paired, even with a surplus X9 or with 10 beside 100, where a
    // trailing zero does make a different identifier. In the others some reference record has no
    // partner of its own, or an identifier occurs twice.
    const Case cases[] = {
        {"reversed", {"3", "2", "1", "0"}, {"0", "1", "2", "3"}, 0},
        {"shuffled with surplus", {"B2", "A1", "X9", "B1", "A2"}, {"A1", "A2", "B1", "B2"}, 0},
        {"10 and 100 stay apart", {"100", "10", "1"}, {"1", "10", "100"}, 0},
        {"duplicate in the measurement",
         {"A1", "A2", "A1"},
         {"A1", "A2", "A3"},
         EngineResult::SetsDoNotMatch},
        {"duplicate in the reference",
         {"A1", "A2", "A3"},
         {"A1", "A1", "A3"},
         EngineResult::SetsDoNotMatch},
        {"unmatched", {"A1", "A2", "A3"}, {"A1", "A2", "A4"}, EngineResult::SetsDoNotMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementSet a;
        MeasurementSet b;
        makeSet(a, MeasurementSet::kRGB, c.a);
        makeSet(b, MeasurementSet::kLab, c.b);
        // Each record carries its starting index in the red channel, so that after sorting it can
        // be traced back to where it came from.
        for (int32_t i = 0; i < a.count; ++i)
            a.records[i].device[0] = static_cast<float>(i);
        // The identifiers in their original order, needed both to prove that a refused set is
        // untouched and to look up the index carried in device[0].
        const std::vector<std::string> before(c.a.begin(), c.a.end());
        EXPECT_EQ(AlignMeasurementSets(a, b), c.code);
        if (c.code != 0) {
            ASSERT_EQ(a.count, static_cast<int32_t>(before.size()));
            for (int32_t i = 0; i < a.count; ++i)
                EXPECT_EQ(a.records[i].identifier, before[static_cast<std::size_t>(i)]);
            continue;
        }
        ASSERT_EQ(a.count, b.count);
        // In the shuffled case A1 starts at index 1 and ends at index 0. Its device[0] is still 1,
        // and before[1] is A1, so the device values moved along with the identifier.
        for (int32_t i = 0; i < a.count; ++i) {
            EXPECT_STREQ(a.records[i].identifier, b.records[i].identifier);
            // The whole record travels with its identifier.
            EXPECT_EQ(before[static_cast<std::size_t>(a.records[i].device[0])],
                      a.records[i].identifier);
        }
    }
}

TEST(AlignMeasurementSets, StopsOnAbortAndRefusesMoreThanTheCap) {
    MeasurementSet a;
    MeasurementSet b;
    ASSERT_EQ(a.allocate(5000), 0);
    ASSERT_EQ(b.allocate(5000), 0);
    for (int32_t i = 0; i < a.count; ++i) {
        // Set a runs from P4999 down to P0 and b upwards, so alignment has to move every record
        // and an early stop is easy to tell from a finished run.
        std::snprintf(a.records[i].identifier, sizeof a.records[i].identifier, "P%d",
                      a.count - 1 - i);
        std::snprintf(b.records[i].identifier, sizeof b.records[i].identifier, "P%d", i);
    }
    // The second member is the abort query; a non-zero answer asks for a stop.
    ProgressCallbacks stop{nullptr, [] { return 1; }, 0, 100, 100};
    EXPECT_EQ(AlignMeasurementSets(a, b, &stop), EngineResult::Aborted);
    // An aborted run must leave the original order behind, not a half-sorted set; the following
    // call without callbacks then completes on the same data.
    EXPECT_STREQ(a.records[0].identifier, "P4999");
    ASSERT_EQ(AlignMeasurementSets(a, b), 0);
    EXPECT_STREQ(a.records[0].identifier, "P0");
    EXPECT_STREQ(a.records[4999].identifier, "P4999");

    // The cap is checked before any record is looked at.
    MeasurementSet huge;
    // Only the count is raised, no records are allocated behind it, so any access to a record
    // before the cap check would go astray. The cap itself is the largest count allowed.
    huge.count = kMaxAlignedRecords + 1;
    EXPECT_EQ(AlignMeasurementSets(huge, b), EngineResult::NotUsable);
    EXPECT_EQ(AlignMeasurementSets(a, huge), EngineResult::NotUsable);
    // Brings the count back in line with the storage, which was never allocated.
    huge.count = 0;
}

TEST(CompareMeasurementSets, CopiesDeviceValuesAndFlagsOfEqualCounts) {
    MeasurementSet measurement;
    MeasurementSet reference;
    makeSet(measurement, MeasurementSet::kRGB, {"A1", "A2"});
    makeSet(reference, MeasurementSet::kLab, {"A1", "A2"});
    setDevice(measurement, 1, 10, 20, 30);
    setText(measurement.records[1].flags, 12, "GBW");
    // Data flows from the first set to the second: the reference receives device values and flags,
    // and keeps its own colours.
    ASSERT_EQ(CompareMeasurementSets(measurement, reference), 0);
    EXPECT_EQ(reference.dataSpace, MeasurementSet::kRGB);
    // RGB takes over the data space, so the former data space, Lab, moves to the colorimetric one.
    // Without that move the colours could no longer be read.
    EXPECT_EQ(reference.colorimetricSpace, MeasurementSet::kLab);
    EXPECT_EQ(reference.channelCount, 3);
    EXPECT_FLOAT_EQ(reference.records[1].device[2], 30.0f);
    EXPECT_STREQ(reference.records[1].flags, "GBW");

    MeasurementSet shorter;
    makeSet(shorter, MeasurementSet::kLab, {"A1"});
    EXPECT_EQ(CompareMeasurementSets(measurement, shorter), EngineResult::SetsDoNotMatch);
    // The counts are checked before anything is written, so a refused reference keeps its data
    // space.
    EXPECT_EQ(shorter.dataSpace, MeasurementSet::kLab);
}

// The 24-patch fixtures carry the chart's grey row (GBW, GB) and its six primaries.
class ChartSeries : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp makes googletest skip the test body, so the tests can rely on
    // both files having been read.
    void SetUp() override {
        const std::string measured = kFixtures + "/colorchecker24_measurement_rgb.cgats";
        const std::string published = kFixtures + "/colorchecker24_reference_lab.cgats";
        ASSERT_EQ(ReadCGATSMeasurements(measured.c_str(), measurement_), 0);
        ASSERT_EQ(ReadCGATSMeasurements(published.c_str(), reference_), 0);
    }
    MeasurementSet measurement_;
    MeasurementSet reference_;
    MeasurementSet out_;
};

TEST_F(ChartSeries, GreySeriesRunsFromWhiteToBlack) {
    // Shuffle the grey row so that the order comes from the sort.
    std::swap(measurement_.records[19], measurement_.records[23]);
    std::swap(reference_.records[19], reference_.records[23]);
    ASSERT_EQ(measurement_.extractGreySeries(reference_, out_), 0);
    ASSERT_EQ(out_.count, 6);
    EXPECT_EQ(out_.colorimetricSpace, MeasurementSet::kLab);
    const float published[] = {96.539f, 81.257f, 66.766f, 50.867f, 35.656f, 20.461f};
    const char* identifiers[] = {"D1", "D2", "D3", "D4", "D5", "D6"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Colour comes from the reference, while the device value checked after the loop comes
        // from the measurement: the series joins the two.
        EXPECT_NEAR(out_.records[i].Lab[0], published[i], 1e-4);
        EXPECT_STREQ(out_.records[i].identifier, identifiers[i]);
    }
    // D1 at index 18 was not part of the swap, so it still serves as the source to compare with.
    EXPECT_FLOAT_EQ(out_.records[0].device[1], measurement_.records[18].device[1]);
}

TEST_F(ChartSeries, SixPrimariesInTheirOrder) {
    ASSERT_EQ(measurement_.extractPrimaries(reference_, out_), 0);
    ASSERT_EQ(out_.count, 6);
    // Red C3, yellow C4, green C2, cyan C6, blue C1, magenta C5.
    const char* identifiers[] = {"C3", "C4", "C2", "C6", "C1", "C5"};
    const float lightness[] = {42.101f, 81.733f, 55.261f, 51.038f, 28.778f, 51.935f};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(out_.records[i].identifier, identifiers[i]);
        EXPECT_NEAR(out_.records[i].Lab[0], lightness[i], 1e-4);
    }
    // Two patches of the first row join the six primaries; eight is outside the accepted six or
    // seven, and the call has to refuse rather than choose.
    setText(measurement_.records[0].flags, 12, "PO");
    setText(measurement_.records[1].flags, 12, "PO");
    EXPECT_EQ(measurement_.extractPrimaries(reference_, out_), EngineResult::NotUsable);
}

// A primary left out of the measurement, as a patch off the photograph is, only skips the
// primaries' step of the table builder: a debug line, no warning.
TEST_F(ChartSeries, AMissingPrimaryIsADebugLineNotAWarning) {
    // The sink below is a lambda without captures, so it can reach the list only if that has
    // static storage. Static contents outlast one run of the test, hence the clear.
    static std::vector<std::pair<EngineLogLevel, std::string>> lines;
    lines.clear();
    SetEngineLogSink(
        [](EngineLogLevel level, const char* line) { lines.emplace_back(level, line); });
    // Exactly one record carries this flag, so ignoring it takes the number of primaries from six
    // to five, as the expected message says.
    for (int32_t i = 0; i < measurement_.count; ++i)
        if (std::string(measurement_.records[i].flags) == "PC")
            setText(measurement_.records[i].flags, 12, "I");
    EXPECT_EQ(measurement_.extractPrimaries(reference_, out_), EngineResult::NotUsable);
    // The sink is removed before the assertions: a failing ASSERT returns at once and would leave
    // it installed for later tests.
    SetEngineLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, EngineLogLevel::Debug);
    EXPECT_EQ(lines[0].second, "MeasurementSet::extractPrimaries: 5 primaries, 6 or 7 expected");
}

// The span is answered with the lightness warning code; the log notes the figure as a debug
// line, not as a warning of its own at every profile.
TEST(MeasurementSet, LightnessControlSpanWarnsAbove2_5) {
    struct Case {
        float second;
        int16_t code;
    };
    static std::vector<std::pair<EngineLogLevel, std::string>> lines;
    // Against the first patch at L* 50 the spans are 2.5 and 2.6. The limit itself still passes,
    // only a larger span warns.
    for (const Case c : {Case{52.5f, 0}, Case{52.6f, EngineResult::LightnessWarning}}) {
        SCOPED_TRACE(c.second);
        MeasurementSet measurement;
        MeasurementSet reference;
        makeSet(measurement, MeasurementSet::kRGB, {"A1", "A2", "A3"});
        makeSet(reference, MeasurementSet::kLab, {"A1", "A2", "A3"});
        // The flagged records are 0 and 2, with a plain one between them, so the series has to be
        // picked by flag and not by position.
        for (int i = 0; i < 3; ++i)
            setText(measurement.records[i].flags, 12, i == 1 ? "N" : "LC");
        const float first[3] = {50.0f, 0, 0};
        const float second[3] = {c.second, 0, 0};
        // The colours belong in the reference; the flags that select them were set in the
        // measurement.
        reference.setColor(0, first);
        reference.setColor(2, second);
        MeasurementSet out;
        lines.clear();
        SetEngineLogSink(
            [](EngineLogLevel level, const char* line) { lines.emplace_back(level, line); });
        EXPECT_EQ(measurement.extractLCSeries(reference, out), c.code);
        SetEngineLogSink(nullptr);
        // The warning does not hold back the result: both patches are delivered in either case.
        EXPECT_EQ(out.count, 2);
        // A record with the flag N does not count as flagged.
        EXPECT_EQ(measurement.countFlagged(), 2);
        ASSERT_EQ(lines.size(), c.code ? 1u : 0u);
        if (c.code) {
            EXPECT_EQ(lines[0].first, EngineLogLevel::Debug);
            EXPECT_EQ(lines[0].second, "MeasurementSet::extractLCSeries: lightness-control L* spans 2.60");
        }
    }
}

// Reference in XYZ: record 0 the white at half D50, record 1 a black, record 2 a colour.
class WhiteMapping : public ::testing::Test {
protected:
    // Builds everything anew, preferences included, so that tests can call it again between cases.
    // The white is D50 halved, (96.422, 100, 82.521) / 2, and the black a tenth of that white;
    // this keeps the expected factors simple.
    void SetUp() override {
        makeSet(measurement_, MeasurementSet::kRGB, {"A1", "A2", "A3"});
        makeSet(reference_, MeasurementSet::kXYZ, {"A1", "A2", "A3"});
        setDevice(measurement_, 0, 200, 100, 50);
        setDevice(measurement_, 1, 10, 10, 10);
        setDevice(measurement_, 2, 100, 60, 20);
        setXYZ(reference_, 0, 48.211f, 50.0f, 41.2605f);
        setXYZ(reference_, 1, 4.8211f, 5.0f, 4.12605f);
        setXYZ(reference_, 2, 10.0f, 20.0f, 30.0f);
        // Has to run before the mappings: it gives the reference the RGB values and flags of the
        // measurement beside its own XYZ colours.
        ASSERT_EQ(CompareMeasurementSets(measurement_, reference_), 0);
        prefs_ = ScanPrefs{};
        prefs_.white_luminance = 100.0f;
        prefs_.map_in_XYZ = 1;
        // The level that device whites are raised to; the added white points and the balanced
        // mapping are checked against it.
        prefs_.deviceWhiteLevel[0] = prefs_.deviceWhiteLevel[1] = prefs_.deviceWhiteLevel[2] = 255;
    }
    MeasurementSet measurement_;
    MeasurementSet reference_;
    ScanPrefs prefs_{};
};

TEST_F(WhiteMapping, ScalesTheWhitePatchToD50) {
    ASSERT_EQ(MapWhite(measurement_, reference_, prefs_), 0);
    expectXYZ(reference_, 0, 96.422f, 100.0f, 82.521f, 0.01f);
    // Each component takes the factor of the white, here 100 / 50 = 2, so (10, 20, 30) doubles.
    expectXYZ(reference_, 2, 20.0f, 40.0f, 60.0f, 0.01f);
    EXPECT_NEAR(prefs_.mediaWhite[1], 100.0f, 0.01f);
    // The black point is noted after scaling: Y 5 becomes 10.
    EXPECT_NEAR(prefs_.blackPoint[1], 10.0f, 0.01f);
}

TEST_F(WhiteMapping, WhiteLuminanceAndHueKeepingScale) {
    prefs_.white_luminance = 98.0f;
    // Z factor 2.4, X and Y factor 2: a near-neutral white, as the white search asks.
    setXYZ(reference_, 0, 48.211f, 50.0f, 34.384f);
    // One common factor replaces the three separate ones. Here it is 2 * 0.98 = 1.96, so Z of the
    // white ends at 34.384 * 1.96 = 67.39 and not at the D50 share of 80.87.
    prefs_.map_white_maintain_hue = 1;
    ASSERT_EQ(MapWhite(measurement_, reference_, prefs_), 0);
    expectXYZ(reference_, 0, 0.98f * 96.422f, 98.0f, 0.98f * 68.768f, 0.01f);
    expectXYZ(reference_, 2, 19.6f, 39.2f, 58.8f, 0.01f);
}

TEST_F(WhiteMapping, BlackKeepingHueSubtractsTheBlackPatch) {
    prefs_.map_black_maintain_hue = 1;
    ASSERT_EQ(MapWhite(measurement_, reference_, prefs_), 0);
    // Every factor is 1 / (0.5 - 0.05) of D50 over the white: 20 / 9.
    expectXYZ(reference_, 2, (10.0f - 4.8211f) * 20 / 9, 15.0f * 20 / 9,
              (30.0f - 4.12605f) * 20 / 9, 0.01f);
    // The black patch itself lands on zero, while the white still reaches D50: (50 - 5) * 20 / 9 =
    // 100.
    expectXYZ(reference_, 1, 0.0f, 0.0f, 0.0f, 0.01f);
}

TEST_F(WhiteMapping, RelativeAndChromaticityModes) {
    prefs_.map_relative = 1;
    ASSERT_EQ(MapWhite(measurement_, reference_, prefs_), 0);
    expectXYZ(reference_, 2, 20.0f, 40.0f, 60.0f, 0.01f);

    // The first mapping has already scaled the reference and set its switch in the preferences, so
    // both are rebuilt before the second mode.
    SetUp();
    prefs_.xyMapping = 1;
    setXYZ(reference_, 0, 48.57f, 50.0f, 44.29f); // x = 0.34, y = 0.35: a near-neutral white
    ASSERT_EQ(MapWhite(measurement_, reference_, prefs_), 0);
    float x = 0, y = 0, Y = 0;
    XYZToxyY(reference_.records[0].XYZ[0], reference_.records[0].XYZ[1],
             reference_.records[0].XYZ[2], &x, &y, &Y);
    // The white moves to the D50 chromaticity, but its Y stays at 50: this mode does not raise it
    // to the white luminance of 100, although map_in_XYZ is still set.
    EXPECT_NEAR(x, 0.3457f, 1e-5);
    EXPECT_NEAR(y, 0.3585f, 1e-5);
    EXPECT_NEAR(Y, 50.0f, 1e-3);
}

TEST_F(WhiteMapping, AddedWhitePoints) {
    prefs_.addWhitePoints = 1;
    ASSERT_EQ(MapWhite(measurement_, reference_, prefs_), 0);
    // Two records are appended to both sets, which keeps them paired by index. The first lies
    // halfway between the white patch and the device level, 227.5 in red, and the second at the
    // level itself.
    ASSERT_EQ(measurement_.count, 5);
    ASSERT_EQ(reference_.count, 5);
    EXPECT_FLOAT_EQ(measurement_.records[3].device[0], (200.0f + 255.0f) / 2.0f);
    EXPECT_FLOAT_EQ(measurement_.records[4].device[2], 255.0f);
}

TEST_F(WhiteMapping, BalancedMappingMakesTheWhiteRecordD50) {
    ASSERT_EQ(MapWhiteBalanced(measurement_, reference_, prefs_), 0);
    expectXYZ(reference_, 0, 96.422f, 100.0f, 82.521f, 0.01f);
    expectXYZ(reference_, 2, 20.0f, 40.0f, 60.0f, 0.01f);
    // Channel factors 255 / (200, 100, 50).
    EXPECT_FLOAT_EQ(measurement_.records[2].device[0], 100.0f * 1.275f);
    // The reference holds device values of its own, and they must be scaled together with the
    // measurement: blue goes from 20 to 102 with the factor 5.1.
    EXPECT_FLOAT_EQ(reference_.records[2].device[2], 20.0f * 5.1f);
    // The media white is given per device channel here, as 50 divided by the channel's factor:
    // 39.22 for red and 9.80 for blue.
    EXPECT_NEAR(prefs_.mediaWhite[0], 50.0f / 1.275f, 1e-3);
    EXPECT_NEAR(prefs_.mediaWhite[2], 50.0f / 5.1f, 1e-3);
}

// The white a DNG reader balances on becomes neutral at its own luminance; X, Y and Z of every
// colour take the white's factors. Without a white record, or with one of a zero component,
// nothing changes.
TEST_F(WhiteMapping, NeutralWhiteKeepsItsLuminance) {
    struct Case {
        const char* name;
        int32_t whiteRecord;
        float white[3];
        int16_t code;
    };
    const Case cases[] = {
        {"yellowish white", 0, {50.0f, 50.0f, 40.0f}, 0},
        {"no white record", -1, {50.0f, 50.0f, 40.0f}, -32756},
        {"white record beyond the set", 3, {50.0f, 50.0f, 40.0f}, -32756},
        {"white without blue", 0, {50.0f, 50.0f, 0.0f}, -32756},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setXYZ(reference_, 0, c.white[0], c.white[1], c.white[2]);
        // Set by hand, since no white search runs in this test. With three records the valid
        // indices are 0 to 2, so -1 and 3 both mean that there is no white.
        reference_.whiteRecord = c.whiteRecord;
        EXPECT_EQ(MapWhiteNeutral(reference_), c.code);
        if (c.code != 0) {
            expectXYZ(reference_, 2, 10.0f, 20.0f, 30.0f, 1e-4f);
            continue;
        }
        expectXYZ(reference_, 0, 48.211f, 50.0f, 41.2605f, 0.01f);
        // X takes the factor 48.211 / 50 = 0.96422 and Z 41.2605 / 40 = 1.0315, while Y keeps its
        // value: (10, 20, 30) becomes about (9.64, 20, 30.95).
        expectXYZ(reference_, 2, 10.0f * 0.96422f, 20.0f, 30.0f * 50.0f * 0.82521f / 40.0f, 0.01f);
    }
}

// Inputs that would put infinities into a profile: a clear code and both sets unchanged.
TEST_F(WhiteMapping, UnusableWhitesChangeNothing) {
    struct Case {
        const char* name;
        // A plain function pointer, which the captureless lambdas below convert to; each one
        // spoils the fresh fixture data in one particular way.
        void (*prepare)(MeasurementSet& measurement, MeasurementSet& reference, ScanPrefs& prefs);
        bool balanced;
        int16_t code;
    };
    const Case cases[] = {
        {"white equal to black",
         [](MeasurementSet&, MeasurementSet& r, ScanPrefs& p) {
             // With the black subtracted the factor is one over white minus black, which has no
             // finite value once the patches are equal.
             p.map_black_maintain_hue = 1;
             for (int i = 1; i < 3; ++i)
                 r.records[i] = r.records[0];
         },
         false, EngineResult::NotUsable},
        {"every patch black",
         [](MeasurementSet&, MeasurementSet& r, ScanPrefs&) {
             // Scaling a white of zero up to D50 would divide by zero.
             for (int i = 0; i < 3; ++i)
                 setXYZ(r, i, 0.0f, 0.0f, 0.0f);
         },
         false, EngineResult::NotUsable},
        {"relative to a zero white",
         [](MeasurementSet&, MeasurementSet& r, ScanPrefs& p) {
             p.map_relative = 1;
             setXYZ(r, 0, 0.0f, 0.0f, 0.0f);
             setXYZ(r, 1, 0.0f, 0.0f, 0.0f);
         },
         false, EngineResult::NotUsable},
        {"chromaticity of black",
         [](MeasurementSet&, MeasurementSet& r, ScanPrefs& p) {
             // The chromaticity x = X / (X + Y + Z) of a zero white is 0 / 0.
             p.xyMapping = 1;
             setXYZ(r, 0, 0.0f, 0.0f, 0.0f);
             setXYZ(r, 1, 0.0f, 0.0f, 0.0f);
         },
         false, EngineResult::NotUsable},
        {"zero device white",
         [](MeasurementSet& m, MeasurementSet&, ScanPrefs& p) {
             // Raising a device white of 0 to 255 has no finite factor either. The balanced case
             // that follows shows that a single zero channel is enough.
             p.deviceWhiteScaling = 1;
             setDevice(m, 0, 0, 0, 0);
         },
         false, EngineResult::NotUsable},
        {"balanced, zero device white",
         [](MeasurementSet& m, MeasurementSet&, ScanPrefs&) { setDevice(m, 0, 200, 0, 50); }, true,
         EngineResult::NotUsable},
        {"balanced, no neutral patch left",
         [](MeasurementSet&, MeasurementSet& r, ScanPrefs&) {
             // Z of zero colours the white and the black strongly, and the third patch is bluish
             // from the start, so the search runs out of candidates.
             setXYZ(r, 0, 48.0f, 50.0f, 0.0f);
             setXYZ(r, 1, 4.8f, 5.0f, 0.0f);
         },
         true, EngineResult::NoNeutralWhite},
        {"white clipped, the grey coloured",
         [](MeasurementSet& m, MeasurementSet& r, ScanPrefs&) {
             // Red at 255 counts as clipped and rules out the white; the next candidate has a Z
             // far too low to be neutral.
             setDevice(m, 0, 255, 120, 60);
             setXYZ(r, 1, 4.8f, 5.0f, 0.5f);
         },
         false, EngineResult::NoNeutralWhite},
        {"counts differ", [](MeasurementSet& m, MeasurementSet&, ScanPrefs&) { m.resize(2); },
         false, EngineResult::SetsDoNotMatch},
        {"balanced, counts differ",
         [](MeasurementSet& m, MeasurementSet&, ScanPrefs&) { m.resize(2); }, true,
         EngineResult::SetsDoNotMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.prepare(measurement_, reference_, prefs_);
        // The copies are taken after prepare, because the spoiled input is what has to survive the
        // refused call.
        MeasurementSet measurementBefore;
        MeasurementSet referenceBefore;
        ASSERT_EQ(measurement_.copyTo(measurementBefore), 0);
        ASSERT_EQ(reference_.copyTo(referenceBefore), 0);
        const ScanPrefs prefsBefore = prefs_;
        const int16_t code = c.balanced ? MapWhiteBalanced(measurement_, reference_, prefs_)
                                        : MapWhite(measurement_, reference_, prefs_);
        EXPECT_EQ(code, c.code);
        expectSameRecords(measurement_, measurementBefore);
        expectSameRecords(reference_, referenceBefore);
        for (int c = 0; c < 3; ++c) {
            // The preferences are an output of the mapping too, so a refused call may not leave
            // half-computed points in them.
            EXPECT_EQ(prefs_.mediaWhite[c], prefsBefore.mediaWhite[c]);
            EXPECT_EQ(prefs_.blackPoint[c], prefsBefore.blackPoint[c]);
        }
    }
}

// A chart whose lightest patch is yellow (record 0), then its white (1), a mid grey (2) and a
// black (3): the white search passes over coloured, excluded and clipped patches.
class WhiteSearch : public ::testing::Test {
protected:
    void SetUp() override {
        makeSet(measurement_, MeasurementSet::kRGB, {"A1", "A2", "A3", "A4"});
        makeSet(reference_, MeasurementSet::kXYZ, {"A1", "A2", "A3", "A4"});
        setDevice(measurement_, 0, 60, 140, 30);
        setDevice(measurement_, 1, 50, 120, 90);
        setDevice(measurement_, 2, 11, 26, 20);
        setDevice(measurement_, 3, 2, 4, 3);
        // The yellow has Y 92 against 90 for the white, so a search by lightness alone would stop
        // at the wrong patch.
        setXYZ(reference_, 0, 80.0f, 92.0f, 12.0f);
        // White, grey and black keep about the D50 proportions, X / Y near 0.964 and Z / Y near
        // 0.825, which makes them neutral; the yellow has Z / Y of only 0.13.
        setXYZ(reference_, 1, 86.78f, 90.0f, 74.27f);
        setXYZ(reference_, 2, 19.28f, 20.0f, 16.5f);
        setXYZ(reference_, 3, 2.89f, 3.0f, 2.48f);
        ASSERT_EQ(CompareMeasurementSets(measurement_, reference_), 0);
    }
    MeasurementSet measurement_;
    MeasurementSet reference_;
};

TEST_F(WhiteSearch, TakesTheLightestNeutralUnclippedPatch) {
    struct Case {
        const char* name;
        void (*prepare)(MeasurementSet& measurement, MeasurementSet& reference);
        int32_t white;
        int16_t code;
    };
    const Case cases[] = {
        {"white present", [](MeasurementSet&, MeasurementSet&) {}, 1, EngineResult::Success},
        {"white excluded",
         [](MeasurementSet&, MeasurementSet& r) { std::strcpy(r.records[1].flags, "I"); }, 2,
         EngineResult::Success},
        {"white clipped in one channel",
         [](MeasurementSet& m, MeasurementSet&) { m.records[1].device[1] = 255.0f; }, 2,
         EngineResult::Success},
        {"white missing, the grey tinted",
         [](MeasurementSet&, MeasurementSet& r) {
             // With the white ignored and Z / Y of the grey down to 0.5, the black is the lightest
             // neutral patch left.
             std::strcpy(r.records[1].flags, "I");
             setXYZ(r, 2, 22.0f, 20.0f, 10.0f);
         },
         3, EngineResult::Success},
        {"no neutral patch",
         [](MeasurementSet&, MeasurementSet& r) {
             // The yellow at index 0 is the one patch not ignored, and it may not serve as a
             // stand-by white.
             for (int i = 1; i < 4; ++i)
                 std::strcpy(r.records[i].flags, "I");
         },
         -1, EngineResult::NoNeutralWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.prepare(measurement_, reference_);
        // Starts at an index that no case expects, so a search that fails to write its result is
        // noticed, also where -1 is due.
        int32_t white = 0;
        EXPECT_EQ(FindNeutralWhite(measurement_, reference_, white), c.code);
        EXPECT_EQ(white, c.white);
    }
}

// With no map switch the media white is D50 and the colours stay as they are: a chart without a
// neutral white is taken, and the white of one that has it is still noted. Every mapping that
// scales by the white refuses the chart without one.
TEST_F(WhiteSearch, WithoutMapSwitchTheMediaWhiteIsD50) {
    struct Case {
        const char* name;
        bool tinted;
        int32_t white;
    };
    const Case cases[] = {{"white present", false, 1}, {"every patch coloured", true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.tinted) {
            setXYZ(reference_, 1, 86.78f, 90.0f, 40.0f);
            setXYZ(reference_, 2, 22.0f, 20.0f, 10.0f);
            setXYZ(reference_, 3, 2.4f, 3.0f, 4.0f);
        }
        MeasurementSet referenceBefore;
        ASSERT_EQ(reference_.copyTo(referenceBefore), 0);
        ScanPrefs prefs{};
        // Keeping the hue modifies a mapping but does not select one, so the colours must stay as
        // they are even with this set.
        prefs.map_white_maintain_hue = 1;
        ASSERT_EQ(MapWhite(measurement_, reference_, prefs), EngineResult::Success);
        EXPECT_EQ(reference_.whiteRecord, c.white);
        expectSameRecords(reference_, referenceBefore);
        const float d50[3] = {96.422f, 100.0f, 82.521f};
        float black[3];
        reference_.getXYZ(3, black);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(prefs.mediaWhite[k], d50[k]);
            // The black point is taken from the darkest patch without scaling, since no mapping
            // was applied.
            EXPECT_NEAR(prefs.blackPoint[k], black[k], 1e-3f);
        }
    }
    // This loop relies on the tinted chart that the last case above left in the fixture; another
    // case added after it would change the input here. The unary plus turns each lambda into a
    // function pointer, giving the list one element type.
    for (void (*mode)(ScanPrefs&) :
         {+[](ScanPrefs& p) { p.map_in_XYZ = 1; }, +[](ScanPrefs& p) { p.map_in_LAB = 1; },
          +[](ScanPrefs& p) { p.map_relative = 1; }, +[](ScanPrefs& p) { p.xyMapping = 1; }}) {
        ScanPrefs prefs{};
        prefs.white_luminance = 100.0f;
        mode(prefs);
        EXPECT_EQ(MapWhite(measurement_, reference_, prefs), EngineResult::NoNeutralWhite);
    }
}

TEST_F(WhiteSearch, FlatReflectanceDecidesWhereThereAreSpectra) {
    // A white of small D50 chroma whose reflectance rises from 40 % to 90 % is not neutral,
    // nor the yellow; the flat grey is.
    for (int i = 0; i < 4; ++i) {
        SpectralRecord& spectrum = reference_.records[i].spectrum;
        spectrum = SpectralRecord{};
        spectrum.start = 380;
        // From 380 to 730 by 10 there are 36 values, so v / 35 runs from 0 to 1.
        spectrum.end = 730;
        spectrum.step = 10;
        for (int v = 0; v < SpectralRecordCount(spectrum); ++v)
            spectrum.values[v] = i == 0   ? 5.0 + 75.0 * v / 35.0
                                 : i == 1 ? 40.0 + 50.0 * v / 35.0
                                          : 20.0;
    }
    int32_t white = 0;
    ASSERT_EQ(FindNeutralWhite(measurement_, reference_, white), 0);
    // XYZ is unchanged, and by colour alone record 1 would win. Grey and black now have the same
    // flat spectrum, and the grey is the lighter of the two.
    EXPECT_EQ(white, 2);
}

TEST_F(WhiteSearch, EveryMappingScalesByTheWhiteNotTheFirstRecord) {
    ScanPrefs prefs{};
    prefs.deviceWhiteLevel[0] = prefs.deviceWhiteLevel[1] = prefs.deviceWhiteLevel[2] = 255;
    struct Mode {
        const char* name;
        void (*set)(ScanPrefs& prefs);
        bool balanced;
    };
    const Mode modes[] = {
        {"xyz per component",
         [](ScanPrefs& p) {
             p.map_in_XYZ = 1;
             p.white_luminance = 100.0f;
         },
         false},
        {"relative", [](ScanPrefs& p) { p.map_relative = 1; }, false},
        {"balanced", [](ScanPrefs&) {}, true},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        SetUp();
        // Each mode gets its own copy, because a mapping writes media white and black point into
        // the preferences it is given.
        ScanPrefs p = prefs;
        mode.set(p);
        ASSERT_EQ(mode.balanced ? MapWhiteBalanced(measurement_, reference_, p)
                                : MapWhite(measurement_, reference_, p),
                  0);
        EXPECT_EQ(reference_.whiteRecord, 1);
        // Record 1 ends at D50, which a factor taken from the yellow at index 0 would miss, most
        // clearly in Z: 82.521 / 12 instead of 82.521 / 74.27.
        expectXYZ(reference_, 1, 96.422f, 100.0f, 82.521f, 0.05f);
    }
    SetUp();
    ScanPrefs p = prefs;
    p.xyMapping = 1;
    ASSERT_EQ(MapWhite(measurement_, reference_, p), 0);
    float x = 0, y = 0, Y = 0;
    const float* XYZ = reference_.records[1].XYZ;
    XYZToxyY(XYZ[0], XYZ[1], XYZ[2], &x, &y, &Y);
    EXPECT_NEAR(x, 0.3457f, 1e-4);
    EXPECT_NEAR(y, 0.3585f, 1e-4);
}

} // namespace

namespace {

// Two flat reflectances, 90 % and 3 %, 380..780 nm by 5 nm, read as a spectral reference set.
void makeFlatSpectra(MeasurementSet& set) {
    // Stays in scope until the file has been read back.
    TempDir dir;
    std::string text = "BEGIN_DATA_FORMAT\nSAMPLE_ID";
    for (int nm = 380; nm <= 780; nm += 5)
        text += "\tnm" + std::to_string(nm);
    text += "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (const double reflectance : {0.9, 0.03}) {
        text += "A1";
        for (int nm = 380; nm <= 780; nm += 5)
            text += "\t" + std::to_string(reflectance);
        text += "\n";
    }
    text += "END_DATA\n";
    const std::string path = dir.write("flat.txt", text);
    ASSERT_EQ(ReadCGATSMeasurements(path.c_str(), set), 0);
    // Confirms that the nm columns were recognised as spectra; the conversion refuses a set
    // without this mark.
    ASSERT_EQ(set.spectral, 1);
}

// A flat reflectance has the chromaticity of the illuminant and Y equal to the reflectance, under
// any illuminant and observer.
TEST(MeasurementSet, SpectraToXYZOfFlatReflectances) {
    MeasurementSet set;
    makeFlatSpectra(set);
    EXPECT_NEAR(set.records[0].XYZ[1], 90.0f, 0.01f);
    // The reader takes L*a*b* against the fixed D50 white, a little off the integrated one.
    EXPECT_NEAR(set.records[0].Lab[1], 0.0f, 0.05f);
    // Without arguments the conversion uses D50: a reflectance of 3 % gives Y 3 and X 3 * 0.96422.
    ASSERT_EQ(set.spectraToXYZ(), 0);
    EXPECT_NEAR(set.records[1].XYZ[1], 3.0f, 0.01f);
    EXPECT_NEAR(set.records[1].XYZ[0], 3.0f * 0.96422f, 0.01f);

    SpectralRecord reddish{};
    // Borrows the range and step of the D50 table; the loop then replaces its values by a ramp
    // that rises towards long wavelengths.
    SpectralRecordFromTable(kEngineD50Table, &reddish);
    for (int v = 0; v < SpectralRecordCount(reddish); ++v)
        reddish.values[v] = 300.0 + 2.0 * v;
    for (const int observer : {0, 1, 2}) {
        SCOPED_TRACE(observer);
        ASSERT_EQ(set.spectraToXYZ(reddish, observer), 0);
        EXPECT_NEAR(set.records[0].XYZ[1], 90.0f, 0.01f);
        // L* for Y 0.9 is 116 * cbrt(0.9) - 16, about 96.0. Here a* is held to 0.01, tighter than
        // after reading, because the white comes from the same illuminant and observer as the
        // colour.
        EXPECT_NEAR(set.records[0].Lab[0], 100.0f * 1.16f * std::cbrt(0.9f) - 16.0f, 0.01f);
        EXPECT_NEAR(set.records[0].Lab[1], 0.0f, 0.01f);
    }

    // Gives record 1 a step that no longer agrees with the 5 nm of record 0. Record 0 must come
    // through unchanged, so the ranges are checked before the first result is written.
    set.records[1].spectrum.step = 20;
    const float before = set.records[0].XYZ[0];
    EXPECT_EQ(set.spectraToXYZ(), EngineResult::DeviceNotRgbOrCmyk);
    EXPECT_EQ(set.records[0].XYZ[0], before);
    // The spectral mark decides, not the count: two records without it are answered like an empty
    // set.
    set.spectral = 0;
    EXPECT_EQ(set.spectraToXYZ(), EngineResult::EmptySet);
}

} // namespace
