/*
 * Compares the built-in spectral tables with published data in two ways: sample by sample against
 * CSV files, and by result, integrating an illuminant against an observer and comparing the white
 * it gives. On the second path a table, or a spectrum made by csContext, goes through integrate()
 * to expectPublishedWhite(), which looks up X and Z by illuminant number and the chromaticity by
 * name. The number is therefore the key that CieIlluminantTable(), kPublishedWhites and
 * csContext::Illuminant must agree on. The tests share only constant tables, so their order does
 * not matter.
 */
#include "colorimetry/CieTables.h"
#include "PublishedCsv.h"
#include "colorimetry/csContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// X and Z of the white for Y = 100 (CIE 15, ASTM E308), 2-degree then 10-degree.
struct PublishedWhite {
    // The number CieIlluminantTable() takes; a csContext::Illuminant converts to the same number.
    int illuminant;
    double x2, z2, x10, z10;
};

// Illuminants without a row here are checked by chromaticity alone. Rows 17 and 18 have no
// spectral table behind them and serve the computed D55 and D75.
const PublishedWhite kPublishedWhites[] = {
    {1, 96.422, 82.521, 96.720, 81.427},    {2, 109.850, 35.585, 111.144, 35.200},
    {3, 95.047, 108.883, 94.811, 107.304},  {5, 99.186, 67.393, 103.279, 69.027},
    {10, 95.041, 108.747, 95.792, 107.686}, {14, 100.962, 64.350, 103.863, 65.607},
    {17, 95.682, 92.149, 95.799, 90.926},   {18, 94.972, 122.638, 94.416, 120.641},
    {20, 98.074, 118.232, 97.285, 116.145},
};

// A null result is an ordinary outcome, not an error: it tells expectPublishedWhite() to skip the
// X and Z check.
const PublishedWhite* publishedWhite(int illuminant) {
    for (const PublishedWhite& w : kPublishedWhites) {
        if (w.illuminant == illuminant) {
            return &w;
        }
    }
    return nullptr;
}

struct Tristimulus {
    double X, Y, Z;
};

// Sums the spectrum against the 1 nm observer at the spectrum's own wavelengths, Y = 100.
Tristimulus integrate(const float* values, uint32_t count, uint32_t start, uint32_t step,
                      const CieObserverTable& observer) {
    double X = 0, Y = 0, Z = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The spectrum's grid drives the sum, so a 5 nm spectrum picks every fifth entry of a 1 nm
        // observer. Wavelengths outside the observer add nothing. The lower bound has to be tested
        // before the unsigned subtraction below, which would wrap round for a smaller w.
        const uint32_t w = start + i * step;
        if (w < observer.start || w >= observer.start + observer.count * observer.step) {
            continue;
        }
        const uint32_t k = (w - observer.start) / observer.step;
        X += values[i] * observer.xbar[k];
        Y += values[i] * observer.ybar[k];
        Z += values[i] * observer.zbar[k];
    }
    // Dividing by Y cancels both the scale of the spectrum and the width of the step, which is why
    // the sums carry no factor for either. If no wavelength overlapped, Y would be 0 and the
    // resulting NaN would fail the comparisons that follow.
    return {100 * X / Y, 100.0, 100 * Z / Y};
}

// Checks a white against CIE 15's X, Z (where published) and against the chromaticities of the
// shared white-point table.
void expectPublishedWhite(const std::string& name, int number, bool tenDegree, uint32_t step,
                          const Tristimulus& white, const PublishedCsv& chromaticities) {
    SCOPED_TRACE(name + (tenDegree ? " 10-degree" : " 2-degree"));
    if (const PublishedWhite* published = publishedWhite(number)) {
        // A spectrum with a step above 1 nm samples the observer more coarsely, so its white may
        // deviate twice as far.
        const double tolerance = step == 1 ? 0.05 : 0.1;
        EXPECT_NEAR(white.X, tenDegree ? published->x10 : published->x2, tolerance);
        EXPECT_NEAR(white.Z, tenDegree ? published->z10 : published->z2, tolerance);
    }
    // Chromaticity is each component's share of the sum. For the first white above, 96.422 + 100 +
    // 82.521 = 278.943, so x = 0.3457 and y = 0.3585.
    const double sum = white.X + white.Y + white.Z;
    // Records that a row was compared. A name missing from the CSV would otherwise run through the
    // loop without a single check and pass.
    bool found = false;
    for (std::size_t row = 0; row < chromaticities.rows.size(); ++row) {
        if (chromaticities.rows[row][0] != name) {
            continue;
        }
        found = true;
        EXPECT_NEAR(white.X / sum, chromaticities.number(row, tenDegree ? "x_10deg" : "x_2deg"),
                    0.0005);
        EXPECT_NEAR(white.Y / sum, chromaticities.number(row, tenDegree ? "y_10deg" : "y_2deg"),
                    0.0005);
    }
    EXPECT_TRUE(found) << "no published chromaticity";
}

TEST(CieTables, EveryTabledIlluminantIntegratesToItsPublishedWhite) {
    const PublishedCsv chromaticities = PublishedCsv::read("cie/illuminant_whitepoints_xy.csv");
    ASSERT_FALSE(chromaticities.rows.empty());
    // Missing tables are skipped in the loop, so this count is what reveals one that has
    // disappeared.
    int tabled = 0;
    for (int number = 1; number <= 40; ++number) {
        const CieSpectralTable* table = CieIlluminantTable(number);
        if (table == nullptr) {
            continue;
        }
        ++tabled;
        for (bool tenDegree : {false, true}) {
            const Tristimulus white =
                integrate(table->values, table->count, table->start, table->step,
                          tenDegree ? kCieObserver10Deg : kCieObserver2Deg);
            expectPublishedWhite(table->name, number, tenDegree, table->step, white,
                                 chromaticities);
        }
    }
    EXPECT_EQ(tabled, 37); // all of 1 to 40 but the computed E, D55 and D75
    for (int computed : {16, 17, 18}) {
        EXPECT_EQ(CieIlluminantTable(computed), nullptr);
    }
    // The numbers just outside 1 to 40 must give null rather than read beyond the ends of the
    // lookup.
    EXPECT_EQ(CieIlluminantTable(0), nullptr);
    EXPECT_EQ(CieIlluminantTable(41), nullptr);
}

// The computed illuminants: E flat, D55 and D75 from S0, S1, S2, as the context makes them.
TEST(CieTables, ComputedIlluminantsGiveTheirPublishedWhites) {
    const PublishedCsv chromaticities = PublishedCsv::read("cie/illuminant_whitepoints_xy.csv");
    struct Case {
        csContext::Illuminant illuminant;
        const char* name;
    };
    for (const Case& c :
         {Case{csContext::E, "E"}, Case{csContext::D55, "D55"}, Case{csContext::D75, "D75"}}) {
        for (bool tenDegree : {false, true}) {
            csContext context(c.illuminant,
                              tenDegree ? csContext::CIE1964_10Degree : csContext::CIE1931_2Degree);
            // Set before the spectrum is fetched, since integrate() takes start, step and count
            // from the spectrum itself. The 5 nm step is also what is passed on below to choose
            // the 0.1 tolerance.
            context.setSpectralRange(300, 830, 5);
            const Spectrum* s = context.illuminantSpectrum();
            ASSERT_NE(s, nullptr);
            const Tristimulus white = integrate(s->values(), s->count(), s->start(), s->step(),
                                                tenDegree ? kCieObserver10Deg : kCieObserver2Deg);
            expectPublishedWhite(c.name, c.illuminant, tenDegree, 5, white, chromaticities);
            // E has no row in kPublishedWhites. A flat spectrum weighs all wavelengths equally, so
            // its white shows directly whether the observer's three functions have equal areas.
            if (c.illuminant == csContext::E) {
                const double sum = white.X + white.Y + white.Z;
                EXPECT_NEAR(white.X / sum, 1.0 / 3.0, 0.0002);
                EXPECT_NEAR(white.Y / sum, 1.0 / 3.0, 0.0002);
            }
        }
    }
}

TEST(CieTables, DaylightFromComponentsMatchesPublishedD55AndD75) {
    struct Case {
        csContext::Illuminant illuminant;
        const char* file;
    };
    for (const Case& c : {Case{csContext::D55, "cie/illuminants/D55.csv"},
                          Case{csContext::D75, "cie/illuminants/D75.csv"}}) {
        SCOPED_TRACE(c.file);
        const PublishedCsv published = PublishedCsv::read(c.file);
        // From 300 to 780 nm in 5 nm steps is 480 / 5 + 1 = 97 samples. The context below gets the
        // same range, so one index serves both series.
        ASSERT_EQ(published.rows.size(), 97u);
        csContext context(c.illuminant, csContext::CIE1931_2Degree);
        context.setSpectralRange(300, 780, 5);
        EXPECT_EQ(context.illuminant(), c.illuminant);
        const Spectrum& ours = *context.illuminantSpectrum();
        // Index 52. Both series are divided by their own value at 560 nm, so only the shape of the
        // spectrum is compared and the scale of either one has no effect.
        const std::size_t at560 = (560 - 300) / 5;
        const double ours560 = ours.values()[at560];
        const double published560 = published.number(at560, "relative_power");
        for (std::size_t i = 0; i < published.rows.size(); ++i) {
            SCOPED_TRACE(published.rows[i][0] + " nm");
            EXPECT_NEAR(ours.values()[i] / ours560,
                        published.number(i, "relative_power") / published560, 0.005);
        }
    }
}

// The engine's 5 nm tables against the separately published 5 nm files.
// D65 at 1 nm from 300 to 830 nm and C at 5 nm from 320 to 830 nm. Where the data set publishes
// a value the table holds it; D65 between its 5 nm values is their linear interpolation (how
// CIE 15 derives the 1 nm table) and beyond 780 nm takes CIE 15:2004 table T.1; C has no
// published value beyond 780 nm, where the one at 780 nm stands.
TEST(CieTables, D65AndCCoverTheirWholeRanges) {
    struct Case {
        int number;
        const char* file;
        uint32_t start, step, count;
    };
    // CIE 15:2004 table T.1, D65 from 785 to 830 nm.
    const double d65Beyond780[] = {63.8434, 64.304,  61.8779, 59.4519, 55.7054,
                                   51.959,  54.6998, 57.4406, 58.8765, 60.3125};
    // The counts include both ends: 530 / 1 + 1 = 531 for D65 and 510 / 5 + 1 = 103 for C.
    for (const Case& c : {Case{3, "cie/illuminants/D65.csv", 300, 1, 531},
                          Case{20, "cie/illuminants/C.csv", 320, 5, 103}}) {
        SCOPED_TRACE(c.file);
        const CieSpectralTable* table = CieIlluminantTable(c.number);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->start, c.start);
        EXPECT_EQ(table->step, c.step);
        ASSERT_EQ(table->count, c.count);
        EXPECT_EQ(table->start + (table->count - 1) * table->step, 830u);
        const PublishedCsv published = PublishedCsv::read(c.file);
        // Slot k stands for 300 + 5k nm, so 830 nm is slot 106. A slot that no row fills keeps -1,
        // which makes the comparison fail if the table reaches it.
        std::vector<double> fiveNm(107, -1.0); // 300 to 830 nm
        for (std::size_t i = 0; i < published.rows.size(); ++i)
            fiveNm[static_cast<std::size_t>(published.number(i, "wavelength_nm") - 300) / 5] =
                published.number(i, "relative_power");
        // Slot 96 is 780 nm. This has to hold before the slots above it are filled, because those
        // for C are copied from it.
        ASSERT_EQ(fiveNm[96], c.number == 3 ? 63.3828 : 59.1) << "published to 780 nm";
        for (std::size_t k = 97; k < 107; ++k)
            fiveNm[k] = c.number == 3 ? d65Beyond780[k - 97] : fiveNm[96];
        for (uint32_t i = 0; i < table->count; ++i) {
            const uint32_t w = table->start + i * table->step;
            // At 302 nm, k is 0 and the fraction is 2 / 5.0 = 0.4, so the expected value lies 0.4
            // of the way from slot 0 to slot 1. At 830 nm the fraction is 0, so slot 107, which
            // does not exist, is not read.
            const std::size_t k = (w - 300) / 5;
            const double fraction = (w - 300) % 5 / 5.0;
            const double expected =
                fraction == 0.0 ? fiveNm[k] : fiveNm[k] + fraction * (fiveNm[k + 1] - fiveNm[k]);
            // The relative part allows for single-precision storage; the small constant keeps the
            // tolerance above zero for tiny values.
            EXPECT_NEAR(table->values[i], expected, 1e-5 * expected + 1e-6) << w << " nm";
        }
    }
}

// The third observer, CIE 2012 2-degree (CIE 170-2:2015), as published from 390 nm; its three
// functions have equal areas, which puts the equal-energy white at x = y = 1/3.
TEST(CieTables, ThirdObserverIsTheCie2012TwoDegreeObserver) {
    const CieObserverTable& table = kCieObserver2012_2Deg;
    EXPECT_EQ(table.start, 380u);
    EXPECT_EQ(table.step, 5u);
    ASSERT_EQ(table.count, 81u);
    struct Case {
        uint32_t wavelength;
        double x, y, z;
    };
    // CIE 170-2:2015 at 1 nm; 380 nm is not published and holds 0.
    const Case cases[] = {
        {380, 0.0, 0.0, 0.0},
        {390, 3.769647e-03, 4.146161e-04, 1.847260e-02},
        {460, 2.485254e-01, 8.514816e-02, 1.522157e+00},
        {555, 5.280233e-01, 9.994608e-01, 2.327186e-03},
        {600, 1.151033e+00, 6.918553e-01, 3.549661e-05},
        {700, 1.096778e-02, 4.195941e-03, 0.0},
        {780, 3.806114e-05, 1.487243e-05, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wavelength);
        // Wavelength 555 gives (555 - 380) / 5 = 35. Each wavelength in the cases must lie on the
        // 5 nm grid, or the division would silently pick the entry below it.
        const uint32_t i = (c.wavelength - table.start) / table.step;
        EXPECT_FLOAT_EQ(table.xbar[i], static_cast<float>(c.x));
        EXPECT_FLOAT_EQ(table.ybar[i], static_cast<float>(c.y));
        EXPECT_FLOAT_EQ(table.zbar[i], static_cast<float>(c.z));
    }
    // With a constant step the plain sums are proportional to the areas, so the step need not be
    // multiplied in.
    double X = 0.0, Y = 0.0, Z = 0.0;
    for (uint32_t i = 0; i < table.count; ++i) {
        X += table.xbar[i];
        Y += table.ybar[i];
        Z += table.zbar[i];
    }
    EXPECT_NEAR(X / (X + Y + Z), 1.0 / 3.0, 1e-4);
    EXPECT_NEAR(Y / (X + Y + Z), 1.0 / 3.0, 1e-4);
}

TEST(CieTables, EngineTablesEqualThePublishedFiveNanometreValues) {
    struct Case {
        int observer;
        const char* file;
    };
    for (const Case& c : {Case{0, "cie/cmf_cie1931_2deg_380_780_5nm.csv"},
                          Case{1, "cie/cmf_cie1964_10deg_380_780_5nm.csv"}}) {
        SCOPED_TRACE(c.file);
        const EngineObserverTable& table = kEngineObserverTables[c.observer];
        EXPECT_STREQ(table.name, c.observer == 0 ? "2" : "10");
        EXPECT_EQ(table.start, 360);
        EXPECT_EQ(table.end, 780);
        EXPECT_EQ(table.step, 5);
        const PublishedCsv published = PublishedCsv::read(c.file);
        ASSERT_EQ(published.rows.size(), 81u);
        for (std::size_t i = 0; i < published.rows.size(); ++i) {
            const int w = static_cast<int>(published.number(i, "wavelength_nm"));
            // The engine table starts at 360 nm and the file at 380 nm, so the row number cannot
            // be the index: 380 nm is row 0 of the file but entry (380 - 360) / 5 = 4 of the
            // table.
            const auto& triple = table.triples[(w - table.start) / table.step];
            EXPECT_FLOAT_EQ(triple[0], static_cast<float>(published.number(i, "xbar"))) << w;
            EXPECT_FLOAT_EQ(triple[1], static_cast<float>(published.number(i, "ybar"))) << w;
            EXPECT_FLOAT_EQ(triple[2], static_cast<float>(published.number(i, "zbar"))) << w;
        }
    }

    EXPECT_STREQ(kEngineD50Table.name, "D50");
    EXPECT_EQ(kEngineD50Table.start, 300);
    EXPECT_EQ(kEngineD50Table.end, 830);
    EXPECT_EQ(kEngineD50Table.step, 5);
    const PublishedCsv d50 = PublishedCsv::read("cie/illuminants/D50.csv");
    ASSERT_EQ(d50.rows.size(), 97u);
    // Here file and table both start at 300 nm with a 5 nm step, so row i is entry i.
    for (std::size_t i = 0; i < d50.rows.size(); ++i) {
        EXPECT_FLOAT_EQ(kEngineD50Table.values[i],
                        static_cast<float>(d50.number(i, "relative_power")))
            << d50.rows[i][0];
    }
    // Beyond 780 nm the values come from the daylight components; they continue the published
    // end of the table (78.274 at 780 nm) without a jump.
    for (int i = 97; i < 107; ++i) {
        // Entries 97 to 106 are 785 to 830 nm. No published value is compared here, only a band
        // around the last one.
        EXPECT_GT(kEngineD50Table.values[i], 60.0f);
        EXPECT_LT(kEngineD50Table.values[i], 85.0f);
    }
}

} // namespace
