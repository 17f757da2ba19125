/*
 * Checks fixed-size spectral records from the bottom up: filling and counting, refinement to a
 * finer step, extension, then integration to XYZ and Lab. A helper builds records from a start, a
 * step and a list of values, and another turns them back into vectors for comparison. Refinement
 * and extension change a record in place, so each case builds its own. Expected results come from
 * published whites, from flat spectra whose outcome is plain arithmetic, and from a measured chart
 * read from CSV.
 */
#include "colorimetry/EngineSpectra.h"
#include "PublishedCsv.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <vector>

namespace {

// The end follows from the number of values: three values from 400 by 10 end at 400 + 10 * 2 =
// 420. An empty list gives an end one step before the start, so the caller must then set the end
// itself. The copy checks no bounds, so the list must fit the record's 120 values.
SpectralRecord record(int32_t start, int32_t step, const std::vector<double>& values) {
    SpectralRecord r{};
    r.start = start;
    r.step = step;
    r.end = start + step * (static_cast<int32_t>(values.size()) - 1);
    std::copy(values.begin(), values.end(), r.values);
    return r;
}

std::vector<double> valuesOf(const SpectralRecord& r) {
    // The length comes from start, end and step, so a record whose grid counts as 0 reads back as
    // an empty vector.
    return std::vector<double>(r.values, r.values + SpectralRecordCount(r));
}

// Published chart spectra on 0 to 100, every `every`-th 5 nm sample from 380 nm.
std::vector<SpectralRecord> chartRecords(int every) {
    const PublishedCsv csv =
        PublishedCsv::read("charts/colorchecker24_spectra_ohta1997_380_780_5nm.csv");
    std::vector<SpectralRecord> records;
    for (const auto& row : csv.rows) {
        std::vector<double> values;
        // Every column from r380 to the end of the row is taken as a sample, so the spectrum must
        // be the last part of each row. With 81 columns, `every` = 1, 2 and 4 gives 81, 41 and 21
        // values, each ending at 780 nm.
        for (std::size_t col = csv.column("r380"); col < row.size(); col += every) {
            values.push_back(100.0 * PublishedCsv::number(row[col]));
        }
        records.push_back(record(380, 5 * every, values));
    }
    return records;
}

TEST(EngineSpectra, RecordsFromTablesAndTheirCounts) {
    SpectralRecord d50;
    SpectralRecordFromTable(kEngineD50Table, &d50);
    EXPECT_EQ(d50.start, 300);
    EXPECT_EQ(d50.end, 830);
    EXPECT_EQ(d50.step, 5);
    // (830 - 300) / 5 + 1 = 107. This stops the test before the loop indexes a record of another
    // size.
    ASSERT_EQ(SpectralRecordCount(d50), 107);
    for (int i = 0; i < 107; ++i) {
        EXPECT_EQ(d50.values[i], static_cast<double>(kEngineD50Table.values[i]));
    }

    struct Case {
        int32_t start, end, step;
        int count;
    };
    // The last two cases sit on either side of the capacity: 595 / 5 + 1 = 120 is accepted, and
    // one band more counts as 0 instead of being cut to 120. Zero, negative and reversed grids
    // also count as 0.
    const Case cases[] = {
        {380, 780, 5, 81}, {380, 380, 10, 1}, {380, 780, 0, 0}, {380, 780, -5, 0},
        {780, 380, 5, 0},  {0, 595, 5, 120},  {0, 600, 5, 0} /* 121 values do not fit */};
    for (const Case& c : cases) {
        SpectralRecord r{};
        r.start = c.start;
        r.end = c.end;
        r.step = c.step;
        EXPECT_EQ(SpectralRecordCount(r), c.count) << c.start << " " << c.end << " " << c.step;
    }
}

TEST(EngineSpectra, LinearRefinementPutsMeansBetweenTheValues) {
    struct Case {
        int32_t step;
        std::vector<double> values;
        bool twenty; // which of the two functions
        int32_t resultStep;
        std::vector<double> result;
    };
    // Refining n values gives 2n - 1, so 61 would become 121. The record must then keep both its
    // values and its step of 20.
    const std::vector<double> sixtyOne(61, 1.0);
    const Case cases[] = {
        {20, {0, 20, 60}, true, 10, {0, 10, 20, 40, 60}},
        {10, {0, 20, 60}, false, 5, {0, 10, 20, 40, 60}},
        {10, {0, 20, 60}, true, 10, {0, 20, 60}}, // not 20 nm: unchanged
        {20, {0, 20, 60}, false, 20, {0, 20, 60}},
        {20, {7}, true, 10, {7}},
        {20, sixtyOne, true, 20, sixtyOne}, // 121 values would not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values.size()) + " values, step " +
                     std::to_string(c.step));
        SpectralRecord r = record(400, c.step, c.values);
        if (c.twenty) {
            SpectralRecordStep20To10Linear(&r);
        } else {
            SpectralRecordStep10To5(&r);
        }
        EXPECT_EQ(r.step, c.resultStep);
        EXPECT_EQ(r.start, 400);
        // Exact comparison works because the means of these small whole numbers have no rounding
        // error.
        EXPECT_EQ(valuesOf(r), c.result);
    }
}

TEST(EngineSpectra, SmoothRefinementFollowsTheValues) {
    // The value at 380 + 10 * i should be 10 * i, including the six new points between the seven
    // given ones. The tolerance of 0.05 allows for the curve not passing exactly through the
    // straight line.
    SpectralRecord ramp = record(380, 20, {0, 20, 40, 60, 80, 100, 120});
    ASSERT_EQ(SpectralRecordStep20To10Bezier(&ramp), 0);
    EXPECT_EQ(ramp.step, 10);
    ASSERT_EQ(SpectralRecordCount(ramp), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_NEAR(ramp.values[i], 10.0 * i, 0.05) << i;
    }

    SpectralRecord other = record(380, 10, {1, 2, 3});
    // A record that is not at 20 nm is left alone and still returns 0, so 0 does not tell a caller
    // that the step changed.
    EXPECT_EQ(SpectralRecordStep20To10Bezier(&other), 0);
    EXPECT_EQ(valuesOf(other), (std::vector<double>{1, 2, 3}));
}

TEST(EngineSpectra, ExtendRepeatsTheEndValuesOnTheRecordsGrid) {
    SpectralRecord r = record(400, 10, {1, 2, 3});
    // 375 lies between grid points, so the start moves outward to 370. That puts three copies of
    // the first value in front (370, 380, 390) and one copy of the last at 430.
    SpectralRecordExtend(&r, 375, 430);
    EXPECT_EQ(r.start, 370); // whole steps: every value keeps its wavelength
    EXPECT_EQ(r.end, 430);
    EXPECT_EQ(valuesOf(r), (std::vector<double>{1, 1, 1, 1, 2, 3, 3}));

    SpectralRecord inside = record(400, 10, {1, 2, 3});
    // A range inside the record does not shorten it.
    SpectralRecordExtend(&inside, 410, 410);
    EXPECT_EQ(valuesOf(inside), (std::vector<double>{1, 2, 3}));

    SpectralRecord tooWide = record(400, 5, {1, 2, 3});
    // 0 to 1000 by 5 would need 201 values, so the whole request is dropped, not partly filled.
    SpectralRecordExtend(&tooWide, 0, 1000);
    EXPECT_EQ(tooWide.start, 400);
    EXPECT_EQ(valuesOf(tooWide), (std::vector<double>{1, 2, 3}));
}

TEST(EngineSpectra, IlluminantsIntegrateToTheirPublishedWhites) {
    SpectralRecord d50;
    SpectralRecordFromTable(kEngineD50Table, &d50);
    // D65's 5 nm values, every fifth of its 1 nm table: a record holds at most 120 bands.
    const CieSpectralTable& d65Table = *CieIlluminantTable(3);
    std::vector<double> d65Values;
    // The table's step must divide 5, as the quotient is the index stride: 5 for a 1 nm table.
    for (uint32_t i = 0; i < d65Table.count; i += 5 / d65Table.step)
        d65Values.push_back(d65Table.values[i]);
    const SpectralRecord d65 = record(d65Table.start, 5, d65Values);
    struct Case {
        const char* name;
        SpectralRecord illuminant;
        int observer;
        double X, Z, tolerance;
    };
    // The empty list leaves the end at 290 and all values zero. The loop then fills 54 values,
    // matching (830 - 300) / 10 + 1, and the end has to be set before the record is used.
    SpectralRecord d50At10 = record(300, 10, {});
    for (int i = 0; i < 107; i += 2) {
        d50At10.values[i / 2] = d50.values[i];
    }
    d50At10.end = 830;
    const Case cases[] = {
        {"D50 2", d50, 0, 96.422, 82.521, 0.05},
        {"D50 10", d50, 1, 96.720, 81.427, 0.05},
        {"D65 10", d65, 1, 94.811, 107.304, 0.05},
        {"D50 at 10 nm, 2", d50At10, 0, 96.422, 82.521, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float XYZ[3];
        IlluminantToXYZ(c.illuminant, XYZ, kEngineObserverTables, c.observer);
        // Y is the divisor below. The integral keeps the illuminant's own level, so X and Z are
        // scaled to Y = 100 before they are compared with the published white.
        ASSERT_GT(XYZ[1], 0.0f);
        EXPECT_NEAR(XYZ[0] * 100.0 / XYZ[1], c.X, c.tolerance);
        EXPECT_NEAR(XYZ[2] * 100.0 / XYZ[1], c.Z, c.tolerance);
    }

    // A flat illuminant gives its level in all three.
    float XYZ[3];
    IlluminantToXYZ(record(360, 5, std::vector<double>(85, 100.0)), XYZ, kEngineObserverTables, 1);
    EXPECT_NEAR(XYZ[0], 100.0f, 1e-3f);
    EXPECT_NEAR(XYZ[1], 100.0f, 1e-3f);
    EXPECT_NEAR(XYZ[2], 100.0f, 1e-3f);
}

TEST(EngineSpectra, ReflectanceUnderAFlatIlluminant) {
    // The table below keeps only a pointer to these values, so the vector has to live as long as
    // the table is used.
    const std::vector<float> flat(107, 100.0f);
    const EngineSpectralTable flatTable = {"flat", 300, 830, 5, flat.data()};
    struct Case {
        const char* name;
        SpectralRecord reflectance;
        int illuminant;
        int observer;
        float Y;
    };
    const Case cases[] = {
        {"perfect reflector, 5 nm", record(380, 5, std::vector<double>(81, 100.0)), 0, 0, 100.0f},
        {"perfect reflector, 10 nm", record(380, 10, std::vector<double>(41, 100.0)), 0, 1, 100.0f},
        {"half grey, 20 nm", record(380, 20, std::vector<double>(21, 50.0)), 0, 0, 50.0f},
        {"15 nm: no common grid", record(380, 15, std::vector<double>(20, 100.0)), 0, 0, 0.0f},
        {"observer 2 does not exist", record(380, 5, std::vector<double>(81, 100.0)), 0, 2, 0.0f},
        {"illuminant 1 does not exist", record(380, 5, std::vector<double>(81, 100.0)), 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 shows that the rejected cases really write zeros: an untouched output
        // would fail the comparison with 0.
        float XYZ[3] = {-1, -1, -1};
        ReflectanceToXYZ(c.reflectance, XYZ, &flatTable, 1, c.illuminant, kEngineObserverTables,
                         c.observer);
        EXPECT_NEAR(XYZ[1], c.Y, 0.01f);
        EXPECT_NEAR(XYZ[0], c.Y, 0.02f);
        EXPECT_NEAR(XYZ[2], c.Y, 0.02f);
    }
}

// The published spectra of the 24-patch chart against the maker's reference values under D50
// (differences up to 1.7 CIEDE2000 between the two publications, see the csContext test), at
// 5 nm and brought from 10 and 20 nm by the refinements.
TEST(EngineSpectra, ChartSpectraGiveThePublishedLab) {
    const PublishedCsv reference =
        PublishedCsv::read("charts/colorchecker24_reference_lab_d50_before_nov2014.csv");
    for (int every : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(5 * every) + " nm");
        const std::vector<SpectralRecord> chart = chartRecords(every);
        // Patches and reference rows are paired by index, so both files need the same number of
        // rows in the same order.
        ASSERT_EQ(chart.size(), reference.rows.size());
        double total = 0.0;
        for (std::size_t i = 0; i < chart.size(); ++i) {
            SCOPED_TRACE(reference.rows[i][3]);
            float XYZ[3], Lab[3];
            SpectrumToLabD50(chart[i], XYZ, Lab);
            const cmsCIELab ours = {Lab[0], Lab[1], Lab[2]};
            const cmsCIELab published = {reference.number(i, "L"), reference.number(i, "a"),
                                         reference.number(i, "b")};
            const double dE = cmsCIE2000DeltaE(&ours, &published, 1.0, 1.0, 1.0);
            EXPECT_LT(dE, 2.0);
            total += dE;
        }
        // The limit on the mean catches a small shift of all patches that stays below 2.0 on each
        // one.
        EXPECT_LT(total / chart.size(), 1.2);
    }

    float XYZ[3], Lab[3];
    SpectrumToLabD50(record(380, 5, std::vector<double>(81, 100.0)), XYZ, Lab);
    EXPECT_NEAR(Lab[0], 100.0f, 1e-3f);
    EXPECT_NEAR(Lab[1], 0.0f, 1e-3f);
    EXPECT_NEAR(Lab[2], 0.0f, 1e-3f);

    // A dark illuminant has no white: zeros, no NaN.
    SpectrumToLab(record(380, 5, std::vector<double>(81, 100.0)), XYZ, Lab,
                  record(380, 5, std::vector<double>(81, 0.0)), kEngineObserverTables, 0);
    // Lab[0] held about 100 from the call before, so a zero here was written by this call.
    EXPECT_EQ(Lab[0], 0.0f);
    EXPECT_EQ(XYZ[1], 0.0f);
}

} // namespace
