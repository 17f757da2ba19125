/*
 * Checks the context that joins an illuminant, an observer and a wavelength grid into a white
 * point, and converts reflectances to XYZ and XYZ to Lab with it. The first tests compare whites
 * with published values and follow them through changes of range, illuminant and observer, through
 * copying and through degenerate input. The later ones compare results with Little CMS, with
 * ArgyllCMS's spec2cie and with a published chart. The chart spectra run from 380 to 780 nm by 5
 * nm, so the tests using them set that range before converting.
 */
#include "colorimetry/csContext.h"
#include "ArgyllTi3.h"
#include "ExternalTool.h"
#include "PublishedCsv.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Y is expected at 100 whatever the illuminant, so callers give only X and Z. The narrow default
// tolerance suits whites that have a tabled value; computed ones are checked by chromaticity
// instead.
void expectWhite(const csContext& c, double X, double Z, double tolerance = 0.002) {
    EXPECT_NEAR(c.whiteX(), X, tolerance);
    EXPECT_NEAR(c.whiteY(), 100.0, tolerance);
    EXPECT_NEAR(c.whiteZ(), Z, tolerance);
}

// Dividing by the sum removes the level, so whites can be compared with published x and y whatever
// they are scaled to.
double chromaticityX(const csContext& c) {
    return c.whiteX() / (c.whiteX() + c.whiteY() + c.whiteZ());
}

double chromaticityY(const csContext& c) {
    return c.whiteY() / (c.whiteX() + c.whiteY() + c.whiteZ());
}

TEST(csContext, DefaultIsTwoDegreeD50From380To730By10) {
    const csContext made;
    // The shared default and a newly constructed context must agree in every respect, so both go
    // through the same checks.
    for (const csContext* c : {&csContext::defaultContext(), &made}) {
        EXPECT_EQ(c->observer(), csContext::CIE1931_2Degree);
        EXPECT_EQ(c->illuminant(), csContext::D50);
        EXPECT_EQ(c->rangeStart(), 380u);
        EXPECT_EQ(c->rangeEnd(), 730u);
        EXPECT_EQ(c->rangeStep(), 10u);
        // Both ends count: (730 - 380) / 10 + 1 = 36.
        EXPECT_EQ(c->sampleCount(), 36u);
        expectWhite(*c, 96.422, 82.521);
        EXPECT_DOUBLE_EQ(c->cam02().whiteY(), c->whiteY());
        float Lab[3];
        const float white[3] = {static_cast<float>(c->whiteX()), static_cast<float>(c->whiteY()),
                                static_cast<float>(c->whiteZ())};
        // The white itself must give L = 100 and a = b = 0, as each of its ratios to the white is
        // 1.
        c->XYZtoLab(white, Lab);
        EXPECT_NEAR(Lab[0], 100.0f, 1e-4f);
        EXPECT_NEAR(Lab[1], 0.0f, 1e-4f);
        EXPECT_NEAR(Lab[2], 0.0f, 1e-4f);
    }
}

TEST(csContext, TabledIlluminantsGiveThePublishedWhite) {
    struct Case {
        csContext::Illuminant illuminant;
        csContext::Observer observer;
        double X, Z;
    };
    const Case cases[] = {
        {csContext::D65, csContext::CIE1964_10Degree, 94.811, 107.304},
        {csContext::D65, csContext::CIE1931_2Degree, 95.047, 108.883},
        {csContext::A, csContext::CIE1931_2Degree, 109.850, 35.585},
        {csContext::A, csContext::CIE1964_10Degree, 111.144, 35.200},
        {csContext::D55, csContext::CIE1931_2Degree, 95.682, 92.149},
        {csContext::D75, csContext::CIE1964_10Degree, 94.416, 120.641},
        {csContext::C, csContext::CIE1931_2Degree, 98.074, 118.232},
        {csContext::Illuminant(10), csContext::CIE1964_10Degree, 95.792, 107.686},
    };
    for (const Case& c : cases) {
        // A string must not be built from a null name, so each case here needs an illuminant
        // number that has one.
        SCOPED_TRACE(std::string(csContext::illuminantName(c.illuminant)) + " observer " +
                     std::to_string(c.observer));
        const csContext context(c.illuminant, c.observer);
        EXPECT_EQ(context.illuminant(), c.illuminant);
        EXPECT_EQ(context.observer(), c.observer);
        expectWhite(context, c.X, c.Z);
        // A perfect reflector on the context's grid gives the white.
        const std::vector<float> ones(context.sampleCount(), 1.0f);
        float X, Y, Z;
        context.reflectanceToXYZ(
            Spectrum(ones.data(), context.sampleCount(), context.rangeStart(), 10), &X, &Y, &Z);
        EXPECT_NEAR(X, c.X, 0.002);
        EXPECT_NEAR(Y, 100.0, 0.002);
        EXPECT_NEAR(Z, c.Z, 0.002);
    }
}

// Without a tabled white, X and Z follow from the same scaling as Y: the white's chromaticity
// is the illuminant's own.
TEST(csContext, UntabledIlluminantsScaleAllThreeAlike) {
    csContext e(csContext::E, csContext::CIE1931_2Degree);
    // The equal-energy point needs nearly the whole visible range: the default grid would leave
    // out the ends of the observer curves and shift the white slightly.
    e.setSpectralRange(360, 830, 1);
    EXPECT_NEAR(chromaticityX(e), 1.0 / 3.0, 0.0002);
    EXPECT_NEAR(chromaticityY(e), 1.0 / 3.0, 0.0002);

    const PublishedCsv published = PublishedCsv::read("cie/illuminant_whitepoints_xy.csv");
    // Index 8 is used for the published values below. If the file's order changes, the test stops
    // here instead of comparing with another illuminant.
    ASSERT_EQ(published.rows[8][0], "FL1");
    for (bool tenDegree : {false, true}) {
        csContext f1(csContext::F1,
                     tenDegree ? csContext::CIE1964_10Degree : csContext::CIE1931_2Degree);
        f1.setSpectralRange(380, 780, 5);
        EXPECT_EQ(f1.whiteY(), 100.0f);
        // The published file gives chromaticities, so the white is compared as x and y, with Y
        // checked on its own above.
        EXPECT_NEAR(chromaticityX(f1), published.number(8, tenDegree ? "x_10deg" : "x_2deg"),
                    0.0005);
        EXPECT_NEAR(chromaticityY(f1), published.number(8, tenDegree ? "y_10deg" : "y_2deg"),
                    0.0005);
    }
}

TEST(csContext, RangeChanges) {
    csContext c;
    // Covering only widens: 400 to 700 already lies inside 380 to 730, so the grid stays as it
    // was.
    c.coverSpectralRange(400, 700, 10);
    EXPECT_EQ(c.rangeStart(), 380u);
    EXPECT_EQ(c.sampleCount(), 36u);

    // Only the start lies outside the present range. The grid grows to (730 - 360) / 10 + 1 = 38
    // samples, and the illuminant has to be brought onto the same grid.
    c.coverSpectralRange(360, 730, 10);
    EXPECT_EQ(c.rangeStart(), 360u);
    EXPECT_EQ(c.rangeEnd(), 730u);
    EXPECT_EQ(c.sampleCount(), 38u);
    EXPECT_EQ(c.illuminantSpectrum()->start(), 360u);
    EXPECT_EQ(c.illuminantSpectrum()->count(), 38u);
    expectWhite(c, 96.422, 82.521);

    // A step of 0 or an end before the start would make no grid: ignored.
    c.setSpectralRange(380, 730, 0);
    c.setSpectralRange(730, 380, 10);
    // These are still the values from the widening above, so neither refused call has changed part
    // of the state.
    EXPECT_EQ(c.rangeStart(), 360u);
    EXPECT_EQ(c.rangeStep(), 10u);
    expectWhite(c, 96.422, 82.521);
}

TEST(csContext, CustomIlluminantSurvivesARangeChange) {
    csContext c(csContext::D65, csContext::CIE1931_2Degree);
    // A constant spectrum stays constant under any interpolation, so each of the (700 - 400) / 5 +
    // 1 = 61 resampled values can be checked against 5.
    const std::vector<float> flat(36, 5.0f);
    c.setCustomIlluminant(Spectrum(flat.data(), 36, 380, 10));
    EXPECT_EQ(c.illuminant(), csContext::Custom);
    c.setSpectralRange(400, 700, 5);
    EXPECT_EQ(c.illuminant(), csContext::Custom);
    const Spectrum* s = c.illuminantSpectrum();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->start(), 400u);
    EXPECT_EQ(s->count(), 61u);
    for (uint32_t i = 0; i < s->count(); ++i) {
        EXPECT_FLOAT_EQ(s->values()[i], 5.0f);
    }
    // The level of 5 does not reach the white, which is scaled to Y = 100.
    EXPECT_NEAR(c.whiteY(), 100.0, 1e-3);

    // The daylight routine leaves a custom illuminant; 0 K cannot be computed and is ignored.
    c.setDaylightIlluminant(6504.0f);
    EXPECT_EQ(c.illuminant(), csContext::Custom);
    // The illuminant number alone would not show a changed spectrum, so the chromaticity is
    // compared before and after the refused temperature.
    const double x = chromaticityX(c);
    c.setDaylightIlluminant(0.0f);
    EXPECT_DOUBLE_EQ(chromaticityX(c), x);
}

// The third observer set is the CIE 2012 2-degree observer: the context keeps its number, and
// the white-point table of the 1931 and 1964 observers does not apply to it. Its equal-energy
// white lies at x = y = 1/3 (CIE 170-2:2015), within what the 10 nm range to 730 nm leaves out.
TEST(csContext, ThirdObserverSetIsTheCie2012Observer) {
    csContext third(csContext::E, csContext::ObserverThirdSet);
    EXPECT_EQ(third.observer(), csContext::ObserverThirdSet);
    const double sum = third.whiteX() + third.whiteY() + third.whiteZ();
    EXPECT_NEAR(third.whiteX() / sum, 1.0 / 3.0, 0.001);
    EXPECT_NEAR(third.whiteY() / sum, 1.0 / 3.0, 0.001);
    EXPECT_NEAR(third.whiteY(), 100.0, 1e-3);

    // Changing the illuminant or the range recomputes the white and must not fall back to one of
    // the two other observers on the way.
    third.setIlluminant(csContext::D50);
    EXPECT_EQ(third.observer(), csContext::ObserverThirdSet);
    // If the tabled white of the 1931 observer were used by mistake, X would be 96.422 and the
    // difference close to 0.
    EXPECT_GT(std::fabs(third.whiteX() - 96.422), 0.1) << "not the 1931 observer's white";
    third.setSpectralRange(400, 700, 10);
    EXPECT_EQ(third.observer(), csContext::ObserverThirdSet);
}

TEST(csContext, DegenerateInputsLeaveAUsableContext) {
    // A dark illuminant has no white to scale to: white (1, 1, 1), XYZ 0, no NaN.
    csContext dark;
    const std::vector<float> zeros(36, 0.0f);
    dark.setCustomIlluminant(Spectrum(zeros.data(), 36, 380, 10));
    // Ones instead of zeros keep the divisions by the white in the Lab conversion finite, which
    // the last check of this block relies on.
    EXPECT_EQ(dark.whiteX(), 1.0);
    EXPECT_EQ(dark.whiteY(), 1.0);
    EXPECT_EQ(dark.whiteZ(), 1.0);
    float X, Y, Z;
    dark.reflectanceToXYZ(Spectrum(zeros.data(), 36, 380, 10), &X, &Y, &Z);
    EXPECT_EQ(X, 0.0f);
    float Lab[3];
    const float xyz[3] = {0.5f, 0.5f, 0.5f};
    dark.XYZtoLab(xyz, Lab);
    EXPECT_TRUE(std::isfinite(Lab[0]) && std::isfinite(Lab[1]) && std::isfinite(Lab[2]));

    // An unknown number keeps the present spectrum.
    csContext kept(csContext::A, csContext::CIE1931_2Degree);
    kept.setIlluminant(csContext::Illuminant(77));
    // The context reports the number it was given although it has no spectrum for it. The x of
    // 0.44758 shows that illuminant A is still in use, so the number alone does not prove which
    // spectrum is active.
    EXPECT_EQ(kept.illuminant(), 77);
    EXPECT_NEAR(chromaticityX(kept), 0.44758, 0.0005);
    EXPECT_EQ(csContext::illuminantName(77), nullptr);
    EXPECT_STREQ(csContext::illuminantName(csContext::FL3_15), "CIE_FL3_15");
    EXPECT_STREQ(csContext::illuminantName(csContext::HP1), "CIE_HP1");
}

TEST(csContext, CopiesAreIndependent) {
    csContext original(csContext::A, csContext::CIE1964_10Degree);
    const csContext copy(original);
    // The copy was made before this change. If the two shared their spectrum or white, the copy
    // would now show D65.
    original.setIlluminant(csContext::D65);
    expectWhite(copy, 111.144, 35.200);
    // Starts as D50 with the 2-degree observer, so the assignment has to replace the illuminant,
    // the observer and the white together.
    csContext assigned;
    assigned = copy;
    expectWhite(assigned, 111.144, 35.200);
    EXPECT_EQ(assigned.illuminant(), csContext::A);
}

// L*a*b* against Little CMS on both branches of the CIE function.
TEST(csContext, LabAgreesWithLittleCms) {
    const csContext c;
    // Little CMS takes XYZ with the white's Y at 1, the context at 100, hence the division here
    // and for each sample.
    const cmsCIEXYZ white = {c.whiteX() / 100.0, c.whiteY() / 100.0, c.whiteZ() / 100.0};
    // The third sample puts Y / 100 at 0.008856451679, where the cube root and the straight line
    // of the CIE function meet. The fourth has Y below that point, black lies wholly on the line,
    // and the last has an X greater than the white's.
    const float samples[][3] = {{96.422f, 100.0f, 82.521f},  {41.2f, 35.1f, 10.0f},
                                {0.5f, 0.8856451679f, 0.2f}, {0.05f, 0.02f, 0.9f},
                                {0.0f, 0.0f, 0.0f},          {120.0f, 80.0f, 5.0f}};
    for (const auto& xyz : samples) {
        SCOPED_TRACE(std::to_string(xyz[0]) + " " + std::to_string(xyz[1]));
        float Lab[3];
        c.XYZtoLab(xyz, Lab);
        const cmsCIEXYZ in = {xyz[0] / 100.0, xyz[1] / 100.0, xyz[2] / 100.0};
        cmsCIELab expected;
        cmsXYZ2Lab(&white, &expected, &in);
        EXPECT_NEAR(Lab[0], expected.L, 2e-3);
        EXPECT_NEAR(Lab[1], expected.a, 2e-3);
        EXPECT_NEAR(Lab[2], expected.b, 2e-3);
        // Converting back must return the input on both branches, so the inverse has to switch at
        // the point that matches the forward direction.
        float back[3];
        c.LabtoXYZ(Lab, back);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back[i], xyz[i], 2e-3f);
        }
    }
}

// Patches keep the row order of the file. The tests pair them by index with the reference rows and
// with the rows that spec2cie writes.
struct ChartSpectra {
    std::vector<std::vector<float>> patches; // 380 to 780 nm by 5 nm, 0 to 1
};

ChartSpectra readChartSpectra() {
    const PublishedCsv csv =
        PublishedCsv::read("charts/colorchecker24_spectra_ohta1997_380_780_5nm.csv");
    ChartSpectra chart;
    for (const auto& row : csv.rows) {
        std::vector<float> values;
        // Columns up to the end of the row count as samples, so nothing may follow the spectrum.
        // Values stay on 0 to 1, the scale on which the context takes reflectances.
        for (std::size_t col = csv.column("r380"); col < row.size(); ++col) {
            values.push_back(static_cast<float>(PublishedCsv::number(row[col])));
        }
        chart.patches.push_back(values);
    }
    return chart;
}

// XYZ_X, XYZ_Y, XYZ_Z of every row of a CGATS file.
std::vector<std::array<double, 3>> readXyz(const std::string& path) {
    // A file that cannot be opened gives no rows, which the caller notices by comparing the number
    // of rows with the number of patches.
    std::ifstream in(path);
    in.imbue(std::locale::classic());
    std::string line;
    std::vector<std::string> fields;
    std::vector<std::array<double, 3>> rows;
    // The two flags say which section a line belongs to. The format section has to come before the
    // data, because its names tell what each cell of a data row means.
    bool inFormat = false;
    bool inData = false;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. BEGIN_DATA further down is compared as a whole line, since it is also the
        // beginning of this keyword.
        if (line.rfind("BEGIN_DATA_FORMAT", 0) == 0) {
            inFormat = true;
        } else if (line.rfind("END_DATA_FORMAT", 0) == 0) {
            inFormat = false;
        } else if (line == "BEGIN_DATA") {
            inData = true;
        } else if (line == "END_DATA") {
            inData = false;
        } else if (inFormat) {
            std::istringstream names(line);
            std::string name;
            // Names are appended, so a format list spread over several lines still gives one list
            // in column order.
            while (names >> name) {
                fields.push_back(name);
            }
        } else if (inData) {
            std::istringstream cells(line);
            cells.imbue(std::locale::classic());
            std::vector<std::string> values;
            std::string cell;
            while (cells >> cell) {
                values.push_back(cell);
            }
            // A column that is absent stays 0, and cells beyond the shorter of the two lists are
            // ignored.
            std::array<double, 3> xyz{};
            for (std::size_t f = 0; f < fields.size() && f < values.size(); ++f) {
                for (int k = 0; k < 3; ++k) {
                    // "XYZ"[k] picks one letter, so k = 1 looks for XYZ_Y. The std::string comes
                    // first so that the letter is appended; adding a char to a bare literal would
                    // move the pointer instead.
                    if (fields[f] == std::string("XYZ_") + "XYZ"[k]) {
                        xyz[k] = PublishedCsv::number(values[f]);
                    }
                }
            }
            rows.push_back(xyz);
        }
    }
    return rows;
}

TEST(csContext, ReflectancesAgreeWithArgyllSpec2cie) {
    // The comparison needs an installed program, so its absence skips the test and does not fail
    // it.
    const std::string spec2cie = findProgram("spec2cie");
    if (spec2cie.empty()) {
        GTEST_SKIP() << "ArgyllCMS spec2cie is not installed";
    }
    const ChartSpectra chart = readChartSpectra();
    ASSERT_EQ(chart.patches.size(), 24u);
    TempDir dir;
    const std::string input = dir.write("chart.ti3", argyllSpectralTi3(chart.patches, 380, 5));
    struct Case {
        csContext::Illuminant illuminant;
        const char* argyllIlluminant;
        csContext::Observer observer;
        const char* argyllObserver;
    };
    const Case cases[] = {
        {csContext::D50, "D50", csContext::CIE1931_2Degree, "1931_2"},
        {csContext::D50, "D50", csContext::CIE1964_10Degree, "1964_10"},
        {csContext::D65, "D65", csContext::CIE1931_2Degree, "1931_2"},
        {csContext::D65, "D65", csContext::CIE1964_10Degree, "1964_10"},
        {csContext::A, "A", csContext::CIE1931_2Degree, "1931_2"},
        {csContext::A, "A", csContext::CIE1964_10Degree, "1964_10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.argyllIlluminant) + " " + c.argyllObserver);
        // Each case writes a file of its own, so a result left by an earlier case cannot be read
        // as the present one.
        const std::string output =
            dir.file(std::string("xyz_") + c.argyllIlluminant + "_" + c.argyllObserver + ".ti3");
        // Both file paths are quoted for the shell. The program's messages are discarded, so a
        // failure shows only as a non-zero status, which the assertion below reports with the
        // command.
        const std::string command = spec2cie + " -n -i " + c.argyllIlluminant + " -o " +
                                    c.argyllObserver + " '" + input + "' '" + output +
                                    "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto argyll = readXyz(output);
        ASSERT_EQ(argyll.size(), chart.patches.size());

        csContext context(c.illuminant, c.observer);
        // With the grid of the measurements, the reflectances need no resampling and the
        // comparison is about tables and weighting alone. The 81 below is (780 - 380) / 5 + 1 and
        // has to match the length of a patch.
        context.setSpectralRange(380, 780, 5);
        for (std::size_t i = 0; i < chart.patches.size(); ++i) {
            SCOPED_TRACE("patch " + std::to_string(i + 1));
            float X, Y, Z;
            context.reflectanceToXYZ(Spectrum(chart.patches[i].data(), 81, 380, 5), &X, &Y, &Z);
            EXPECT_NEAR(X, argyll[i][0], 0.05);
            EXPECT_NEAR(Y, argyll[i][1], 0.05);
            EXPECT_NEAR(Z, argyll[i][2], 0.05);
        }
    }
}

// The published spectra (Ohta 1997) and the maker's reference values are measurements of
// different charts: the differences between the two publications reach 1.7 CIEDE2000, so the
// tolerance is that of chart-to-chart variation, which a wrong table or weighting exceeds.
TEST(csContext, ReflectancesAgreeWithThePublishedChartValues) {
    const ChartSpectra chart = readChartSpectra();
    const PublishedCsv reference =
        PublishedCsv::read("charts/colorchecker24_reference_lab_d50_before_nov2014.csv");
    ASSERT_EQ(reference.rows.size(), chart.patches.size());
    csContext context;
    // Set once before the loop, as each patch is on this grid and the white is the same for all of
    // them.
    context.setSpectralRange(380, 780, 5);
    double total = 0.0;
    for (std::size_t i = 0; i < chart.patches.size(); ++i) {
        SCOPED_TRACE(reference.rows[i][3]);
        float XYZ[3], Lab[3];
        context.reflectanceToXYZ(Spectrum(chart.patches[i].data(), 81, 380, 5), &XYZ[0], &XYZ[1],
                                 &XYZ[2]);
        context.XYZtoLab(XYZ, Lab);
        const cmsCIELab ours = {Lab[0], Lab[1], Lab[2]};
        const cmsCIELab published = {reference.number(i, "L"), reference.number(i, "a"),
                                     reference.number(i, "b")};
        const double dE = cmsCIE2000DeltaE(&ours, &published, 1.0, 1.0, 1.0);
        EXPECT_LT(dE, 2.0);
        total += dE;
    }
    // The per-patch limit of 2.0 leaves room for the largest published difference of 1.7. The mean
    // has to stay lower, so an error that moves every patch a little is still found.
    EXPECT_LT(total / chart.patches.size(), 1.2);
}

} // namespace
