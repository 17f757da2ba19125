/*
 * Saves small charts through Target::saveForProfile and reads the two written files back as bytes,
 * with Little CMS and with the engine's own CGATS reader. A chart is loaded and given patch
 * values, a ProfileRun carries paths and counters into the call, and SaveOptions names what the
 * case varies. The tests cover the layout of header and rows, the light and observer, the chain
 * that shapes device values, and what remains after a refused call. Patch values are set on the
 * 16-bit scale, while the files and the expected numbers use 0..255.
 */
#include "ChartTexts.h"
#include "ProfileRun.h"
#include "TempDir.h"
#include "data/CgatsReader.h"
#include "data/MeasurementSet.h"
#include "kRYN_BezierLut.h"
#include "kRYN_Spline1.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string fixturePath(const char* name) {
    return std::string(VELMOR_FIXTURE_DIR) + "/" + name;
}

// 2 x 2: a plain patch, a primary, the white of the grey series and an unmeasured patch whose
// values the grid skipped. Device values are given on 0..255 and stored on the 16-bit scale.
void loadSmallChart(Chart& chart) {
    const QString reference =
        chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B"),
                  {"1 37.99 13.56 14.06", "2 39.92 52.54 26.74", "3 96.54 -0.48 1.19"});
    ASSERT_EQ(chart.load(reference, definition({"N", "PR", "GBW", "I"})), TargetIF::Ok);
    chart.target.setColumns(2);
    chart.target.setRows(2);
    // Multiplying by 257 takes 0..255 to 0..65535: 255 becomes 65535 and 30.5 becomes 7838.5. The
    // loop ends before the fourth patch, which therefore stays without values.
    const double values[3][3] = {{30.5, 20.25, 15.0}, {120.0, 25.5, 18.75}, {240.0, 238.5, 236.25}};
    for (int p = 0; p < 3; ++p) {
        PatchIF& patch = *chart.target.patchAt(p);
        patch.setValueCount(3);
        for (int c = 0; c < 3; ++c) {
            patch.setValue(c, values[p][c] * 257.0);
        }
    }
}

// A row of two plain patches, each to hold three device values.
void loadTwoPatches(Chart& chart) {
    // An ASSERT in a helper leaves only the helper. The calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(chart.load(chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B"),
                                   {"1 50 0 0", "2 60 0 0"}),
                         definition({"N", "N"})),
              TargetIF::Ok);
    chart.target.setColumns(2);
    chart.target.setRows(1);
    for (int p = 0; p < 2; ++p) {
        chart.target.patchAt(p)->setValueCount(3);
    }
}

// The line of a file that starts with the key, without the key; empty when there is none.
std::string headerValue(const std::string& bytes, const std::string& key) {
    // The line break in front ties the key to the start of a line, so a key on the very first line
    // is not found. What follows the key is returned untouched, tab and quotes included: a line
    // OBSERVER, tab, "2" gives the tab and the quoted 2. The key also matches as the beginning of
    // a longer key.
    const std::size_t at = bytes.find("\n" + key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + 1 + key.size();
    // If the last line has no line break, find returns npos and the huge length is cut to the end
    // of the text.
    return bytes.substr(start, bytes.find('\n', start) - start);
}

TEST(SaveForProfile, TwoShotsOfASmallChartMatchTheGoldenFiles) {
    Chart chart;
    loadSmallChart(chart);
    TempDir dir;
    ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
    SaveOptions firstShot;
    // The first call leaves the data section open so that the second, with startNew false, can
    // append to it. The same run object has to serve both calls, because it carries the row count
    // and the two file positions from one to the other.
    firstShot.finishData = false;
    ASSERT_TRUE(run.save(chart.target, firstShot));
    EXPECT_EQ(run.setCount, 4u);
    EXPECT_FALSE(run.suspicious);
    SaveOptions lastShot;
    lastShot.startNew = false;
    ASSERT_TRUE(run.save(chart.target, lastShot));
    EXPECT_EQ(run.setCount, 8u);

    EXPECT_EQ(fileBytes(run.referencePath),
              fileBytes(fixturePath("saveprofile_2x2_reference.txt")));
    EXPECT_EQ(fileBytes(run.measurementPath),
              fileBytes(fixturePath("saveprofile_2x2_measurement.txt")));

    // The engine takes the short row of the unmeasured patch with its device values unset.
    MeasurementSet measurement;
    // Rows 0 to 3 come from the first shot and 4 to 7 from the second, numbered on without a
    // restart. Row 5 is the same patch as row 1, but the appended shot writes it as N instead of
    // PR. Row 6 is the white again, with its reference L of 96.54.
    ASSERT_EQ(ReadCGATSMeasurements(run.measurementPath.c_str(), measurement), 0);
    ASSERT_EQ(measurement.count, 8);
    EXPECT_EQ(measurement.channelCount, 3);
    EXPECT_EQ(measurement.records[3].device[0], kUnsetValue);
    EXPECT_STREQ(measurement.records[1].flags, "PR");
    EXPECT_STREQ(measurement.records[5].flags, "N");
    EXPECT_EQ(measurement.records[7].index, 7);
    MeasurementSet reference;
    ASSERT_EQ(ReadCGATSMeasurements(run.referencePath.c_str(), reference), 0);
    ASSERT_EQ(reference.count, 8);
    EXPECT_NEAR(reference.records[6].Lab[0], 96.54, 1e-4);
}

TEST(SaveForProfile, IlluminantAndObserverLines) {
    TempDir dir;
    const std::string lightFile =
        dir.write("office.light.cgats",
                  chartText(QStringLiteral("SAMPLE_ID nm380 nm730"), {"1 100 100"}).toStdString());
    const std::string brokenFile = dir.write("broken.light", "not a chart\n");
    struct Case {
        // Plain integers are cast to the enumerations below, so the table can name values by
        // number, such as 40 and 41.
        int illuminant;
        std::string file;
        int observer;
        const char* illuminantLine;
        const char* observerLine;
    };
    // Illuminants 0 and 41 take their name from the light file, less its last extension:
    // office.light.cgats gives office.light. The file has to exist but need not be readable as a
    // chart, as broken.light shows; a missing one gives an empty name. A named illuminant such as
    // 3 ignores the file. Observer 1 is written as 10, observers 0 and 2 as 2.
    const Case cases[] = {
        {0, "", 0, "\t\"\"", "\t\"2\""},
        {1, "", 1, "\t\"CIE_D50\"", "\t\"10\""},
        {40, "", 2, "\t\"CIE_HP5\"", "\t\"2\""},
        {41, "", 0, "\t\"\"", "\t\"2\""},
        {0, lightFile, 0, "\t\"office.light\"", "\t\"2\""},
        {0, brokenFile, 0, "\t\"broken\"", "\t\"2\""},
        {0, dir.file("missing.light"), 0, "\t\"\"", "\t\"2\""},
        {41, lightFile, 0, "\t\"office.light\"", "\t\"2\""},
        {3, lightFile, 0, "\t\"CIE_D65\"", "\t\"2\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.illuminant << " " << c.file << " " << c.observer);
        Chart chart;
        loadSmallChart(chart);
        ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
        SaveOptions options;
        options.illuminant = static_cast<csContext::Illuminant>(c.illuminant);
        options.illuminantFile = QString::fromStdString(c.file);
        options.observer = static_cast<csContext::Observer>(c.observer);
        ASSERT_TRUE(run.save(chart.target, options));
        const std::string bytes = fileBytes(run.referencePath);
        EXPECT_EQ(headerValue(bytes, "ILLUMINANT"), c.illuminantLine);
        EXPECT_EQ(headerValue(bytes, "OBSERVER"), c.observerLine);
        // An empty result means that the measurement file has no such line at all. A line with an
        // empty name would give a tab and two quotes.
        EXPECT_EQ(headerValue(fileBytes(run.measurementPath), "ILLUMINANT"), "");
    }
}

// Lab of the first patch, read back by Little CMS, of a spectral patch written under the light.
cmsCIELab spectralPatchLab(csContext::Illuminant illuminant, const std::string& illuminantFile,
                           const TempDir& dir) {
    Chart chart;
    loadSmallChart(chart);
    std::vector<double> reflectance;
    // Gives 36 bands, from 0.1 at 380 nm to 0.9 at 730 nm. The count and the start and step passed
    // to setSpectrum must agree with this loop.
    for (int nm = 380; nm <= 730; nm += 10) {
        // A reddish ramp, so that the light's colour shows in the result.
        reflectance.push_back(0.1 + 0.8 * (nm - 380) / 350.0);
    }
    for (int i = 0; i < 3; ++i) {
        chart.target.patchAt(i)->setSpectrum(
            reflectance.data(), static_cast<int>(reflectance.size()), 380, 10, nullptr);
    }
    ProfileRun run{dir.file("spectral_reference.txt"), dir.file("spectral_measurement.txt")};
    SaveOptions options;
    options.illuminant = illuminant;
    options.illuminantFile = QString::fromStdString(illuminantFile);
    EXPECT_TRUE(run.save(chart.target, options));
    const It8File file(run.referencePath);
    EXPECT_NE(file.handle, nullptr);
    // The expectation above has recorded the failure; returning a zero Lab only avoids reading
    // through a null handle.
    if (!file.handle) {
        return {};
    }
    return {file.number(0, "LAB_L"), file.number(0, "LAB_A"), file.number(0, "LAB_B")};
}

// An equal-energy light read from a file measures as CIE illuminant E; one that cannot be read
// leaves D50. The light changes what a non-flat reflectance looks like against the D50 white.
TEST(SaveForProfile, CustomIlluminantFileIsTheMeasuringLight) {
    TempDir dir;
    QString columns = QStringLiteral("SAMPLE_ID");
    QString row = QStringLiteral("1");
    for (int nm = 380; nm <= 730; nm += 10) {
        columns += QStringLiteral(" nm%1").arg(nm);
        row += QStringLiteral(" 100");
    }
    const std::string flat = dir.write("flat.cgats", chartText(columns, {row}).toStdString());
    const std::string broken = dir.write("broken.cgats", "BEGIN_DATA\n");

    const cmsCIELab d50 = spectralPatchLab(csContext::D50, "", dir);
    const cmsCIELab e = spectralPatchLab(csContext::E, "", dir);
    // The two lights must give clearly different colours. Otherwise the close matches below could
    // not tell which light was used.
    EXPECT_GT(cmsDeltaE(&d50, &e), 1.0);
    const cmsCIELab fromFlatFile = spectralPatchLab(csContext::Custom, flat, dir);
    // The file holds Lab with two decimals. If each of L, a and b differs by one last digit, the
    // distance is the root of 3 times 0.01 squared, about 0.0173, which still passes.
    EXPECT_LT(cmsDeltaE(&fromFlatFile, &e), 0.02);
    const cmsCIELab fromBrokenFile = spectralPatchLab(csContext::Custom, broken, dir);
    EXPECT_LT(cmsDeltaE(&fromBrokenFile, &d50), 0.02);
    const cmsCIELab fromMissingFile =
        spectralPatchLab(csContext::Custom, dir.file("missing.cgats"), dir);
    EXPECT_LT(cmsDeltaE(&fromMissingFile, &d50), 0.02);
}

// Device values on 0..255 of a 2 x 1 chart.
using Values = std::array<double, 3>;

TEST(SaveForProfile, DeviceValueChain) {
    // A gamma or target maximum of 0 leaves that step out, as the first case shows. An all-zero
    // third set means no illumination correction, and an empty factor list means none are set.
    struct Case {
        const char* name;
        Values values[2];
        Values third[2];
        std::vector<double> factors;
        bool applyFactors;
        double gamma;
        double targetMaximum;
        Values expected[2];
    };
    const double g = 255.0 / std::pow(255.0, 1.0 / 2.2);
    // Equals 255 * (v / 255)^(1 / 2.2), so 0 and 255 stay where they are and 127.5 rises to about
    // 186.08, the number written out in the gamma case.
    const auto gammaOf = [g](double v) { return g * std::pow(v, 1.0 / 2.2); };
    const Values plain[2] = {{100.0, 50.0, 25.0}, {200.0, 150.0, 127.5}};
    const Values none[2] = {{0, 0, 0}, {0, 0, 0}};
    // With factors 2, 0.5 and 3 the second patch goes from 200, 150, 127.5 to 400, 75, 382.5 and
    // is clamped to 255, 75, 255. One zero factor discards all three. The illumination correction
    // does not clamp: it doubles 200 to 400. The target maximum scales every value by one ratio,
    // so that the largest meets it: 250 / 200 = 1.25 turns 127.5 into 159.375. After factors the
    // largest is 255, so a maximum of 127.5 halves everything and 75 becomes 37.5.
    const std::vector<Case> cases = {
        {"unchanged",
         {plain[0], plain[1]},
         {none[0], none[1]},
         {},
         false,
         0.0,
         0.0,
         {plain[0], plain[1]}},
        {"gamma 1 changes nothing",
         {plain[0], plain[1]},
         {none[0], none[1]},
         {},
         false,
         1.0,
         0.0,
         {plain[0], plain[1]}},
        // The brightest channel of the third set (G, 200) is the light's reference; the second
        // patch got half of it, so its values double. Factors are not applied then.
        {"illumination correction",
         {plain[0], plain[1]},
         {{{50.0, 200.0, 10.0}}, {{40.0, 100.0, 10.0}}},
         {2.0, 2.0, 2.0},
         true,
         0.0,
         0.0,
         {plain[0], {{400.0, 300.0, 255.0}}}},
        {"factors clamped to 255",
         {plain[0], plain[1]},
         {none[0], none[1]},
         {2.0, 0.5, 3.0},
         true,
         0.0,
         0.0,
         {{{200.0, 25.0, 75.0}}, {{255.0, 75.0, 255.0}}}},
        {"factors clamp a negative value to 0",
         {{{-10.0, 50.0, 25.0}}, plain[1]},
         {none[0], none[1]},
         {2.0, 1.0, 1.0},
         true,
         0.0,
         0.0,
         {{{0.0, 50.0, 25.0}}, {{255.0, 150.0, 127.5}}}},
        {"factors only when asked for",
         {plain[0], plain[1]},
         {none[0], none[1]},
         {2.0, 0.5, 3.0},
         false,
         0.0,
         0.0,
         {plain[0], plain[1]}},
        {"a zero factor makes them invalid",
         {plain[0], plain[1]},
         {none[0], none[1]},
         {2.0, 0.0, 3.0},
         true,
         0.0,
         0.0,
         {plain[0], plain[1]}},
        {"gamma 2.2",
         {plain[0], plain[1]},
         {none[0], none[1]},
         {},
         false,
         2.2,
         0.0,
         {{{gammaOf(100.0), gammaOf(50.0), gammaOf(25.0)}},
          {{gammaOf(200.0), gammaOf(150.0), 186.0837}}}},
        {"target maximum",
         {plain[0], plain[1]},
         {none[0], none[1]},
         {},
         false,
         0.0,
         250.0,
         {{{125.0, 62.5, 31.25}}, {{250.0, 187.5, 159.375}}}},
        // The maximum is taken after the factors: 400 and 382.5 clamp to 255.
        {"target maximum after factors",
         {plain[0], plain[1]},
         {none[0], none[1]},
         {2.0, 0.5, 3.0},
         true,
         0.0,
         127.5,
         {{{100.0, 12.5, 37.5}}, {{127.5, 37.5, 127.5}}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        loadTwoPatches(chart);
        for (int p = 0; p < 2; ++p) {
            PatchIF& patch = *chart.target.patchAt(p);
            for (int i = 0; i < 3; ++i) {
                patch.setValue(i, c.values[p][static_cast<size_t>(i)] * 257.0);
                patch.setValue3(i, c.third[p][static_cast<size_t>(i)] * 257.0);
            }
        }
        // The count is set before the factors themselves, and it is set even for an empty list, so
        // that the chart then has none.
        chart.target.setFactorCount(static_cast<unsigned>(c.factors.size()));
        for (size_t i = 0; i < c.factors.size(); ++i) {
            chart.target.setFactor(static_cast<unsigned>(i), c.factors[i]);
        }
        ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
        SaveOptions options;
        options.applyFactors = c.applyFactors;
        options.gamma = c.gamma;
        options.targetMaximum = c.targetMaximum;
        ASSERT_TRUE(run.save(chart.target, options));
        const It8File file(run.measurementPath);
        ASSERT_NE(file.handle, nullptr);
        const char* const columns[] = {"RGB_R", "RGB_G", "RGB_B"};
        for (int p = 0; p < 2; ++p) {
            for (int i = 0; i < 3; ++i) {
                // Values are written with two decimals, so rounding alone can move one by 0.005;
                // the rest of the tolerance is for floating-point error.
                EXPECT_NEAR(file.number(p, columns[i]), c.expected[p][static_cast<size_t>(i)],
                            0.0051)
                    << "patch " << p << " channel " << i;
            }
        }
    }
}

// Capture One's values have been through its white balance and film curve: they go to the
// engine as they are, whatever factors, curves and scaling the call names; the photograph's go
// through the chain.
TEST(SaveForProfile, CaptureOneTiffValuesAsTheyAre) {
    // Both sets of values are stored in each patch in both cases, so that only the deviceValues
    // option decides which one is written.
    const Values photograph[2] = {{{100.0, 50.0, 25.0}}, {{200.0, 150.0, 127.5}}};
    const Values tiff[2] = {{{131.25, 97.5, 60.75}}, {{230.0, 205.5, 190.25}}};
    kRYN_Spline1 film;
    film.setPoint(0.0, 0.0);
    film.setPoint(0.5, 0.7);
    film.setPoint(1.0, 1.0);
    struct Case {
        const char* name;
        TargetIF::DeviceValues source;
        bool tiffExpected;
    };
    const Case cases[] = {
        {"photograph", TargetIF::DeviceValues::Photograph, false},
        {"Capture One TIFF", TargetIF::DeviceValues::CaptureOneTiff, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        loadTwoPatches(chart);
        for (int p = 0; p < 2; ++p) {
            PatchIF& patch = *chart.target.patchAt(p);
            for (int i = 0; i < 3; ++i) {
                patch.setValue(i, photograph[p][static_cast<size_t>(i)] * 257.0);
                patch.setValue2(i, tiff[p][static_cast<size_t>(i)] * 257.0);
            }
        }
        chart.target.setFactorCount(3);
        for (unsigned i = 0; i < 3; ++i) {
            chart.target.setFactor(i, 1.2);
        }
        ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
        SaveOptions options;
        // All of these would change the TIFF values if they were applied. The factor alone would
        // take 230 to 276, and scaling to a maximum of 250 would move the largest value away from
        // 230.
        options.applyFactors = true;
        options.toneSpline = &film;
        options.targetMaximum = 250.0;
        options.deviceValues = c.source;
        ASSERT_TRUE(run.save(chart.target, options));
        EXPECT_FALSE(run.suspicious);
        const It8File file(run.measurementPath);
        ASSERT_NE(file.handle, nullptr);
        const char* const columns[] = {"RGB_R", "RGB_G", "RGB_B"};
        for (int p = 0; p < 2; ++p) {
            for (int i = 0; i < 3; ++i) {
                const double written = file.number(p, columns[i]);
                const double given = tiff[p][static_cast<size_t>(i)];
                if (c.tiffExpected) {
                    EXPECT_NEAR(written, given, 0.0051) << "patch " << p << " channel " << i;
                } else {
                    // The values that went through the chain must miss the TIFF's in every
                    // channel. If they could coincide, the exact match in the other case would
                    // prove nothing.
                    EXPECT_GT(std::fabs(written - given), 1.0) << "patch " << p << " channel " << i;
                }
            }
        }
    }
}

// A patch measured pixel by pixel through the factors and the film curve gives the engine that
// mean (as Capture One makes it), not the curve of its factored mean; only where the chain would
// take the factors and the spline, and where the patch holds it.
TEST(SaveForProfile, FilmValuesStandForTheCurveOfTheMean) {
    kRYN_Spline1 film;
    film.setPoint(0.0, 0.0);
    film.setPoint(0.5, 0.7);
    film.setPoint(1.0, 1.0);
    // The expected values are computed from a copy, so the curve handed to the call has not been
    // evaluated beforehand.
    kRYN_Spline1 probe = film;
    const Values photograph = {{20.0, 40.0, 80.0}};
    const Values filmValues = {{61.5, 92.25, 140.0}};
    const double factor = 1.5;
    // The factors come before the curve: 80 * 1.5 = 120 enters the spline as 120 / 255. All
    // factored values stay below 255, so clamping plays no part here.
    Values curveOfMean{};
    for (size_t i = 0; i < 3; ++i)
        curveOfMean[i] = 255.0 * probe.value(photograph[i] * factor / 255.0);
    Values curveOfPlainMean{};
    Values factored{};
    for (size_t i = 0; i < 3; ++i) {
        curveOfPlainMean[i] = 255.0 * probe.value(photograph[i] / 255.0);
        factored[i] = photograph[i] * factor;
    }
    struct Case {
        const char* name;
        bool filmValuesHeld;
        bool applyFactors;
        bool spline;
        bool illumination;
        Values expected;
    };
    // Only the first case may write the film values; each later one changes a single condition and
    // has to fall back to the ordinary chain. Without the spline that is the factored mean, for
    // example 20 * 1.5 = 30. Under the illumination correction the factors are dropped, which
    // leaves the curve of the plain mean.
    const Case cases[] = {
        {"film values held", true, true, true, false, filmValues},
        {"none held: the curve of the factored mean", false, true, true, false, curveOfMean},
        {"no factors asked for", true, false, true, false, curveOfPlainMean},
        {"no spline", true, true, false, false, factored},
        {"illumination correction", true, true, true, true, curveOfPlainMean},
    };
    // Both patches alike; a third set of equal channels takes the illumination road.
    const auto measured = [&](PatchIF& patch, const Case& c) {
        for (int i = 0; i < 3; ++i) {
            patch.setValue(i, photograph[static_cast<size_t>(i)] * 257.0);
            // Equal third values in both patches make the correction ratio 1. Taking that road
            // therefore shows only in the missing factors, not in a scaled value.
            patch.setValue3(i, c.illumination ? 100.0 * 257.0 : 0.0);
            // When this is not called the patch holds no film values, which is what the second
            // case needs.
            if (c.filmValuesHeld)
                patch.setFilmValue(i, filmValues[static_cast<size_t>(i)] * 257.0);
        }
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        loadTwoPatches(chart);
        measured(*chart.target.patchAt(0), c);
        measured(*chart.target.patchAt(1), c);
        chart.target.setFactorCount(3);
        for (unsigned i = 0; i < 3; ++i)
            chart.target.setFactor(i, factor);
        ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
        SaveOptions options;
        options.applyFactors = c.applyFactors;
        options.toneSpline = c.spline ? &film : nullptr;
        ASSERT_TRUE(run.save(chart.target, options));
        const It8File file(run.measurementPath);
        ASSERT_NE(file.handle, nullptr);
        const char* const columns[] = {"RGB_R", "RGB_G", "RGB_B"};
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(file.number(p, columns[i]), c.expected[static_cast<size_t>(i)], 0.0051)
                    << "patch " << p << " channel " << i;
    }
}

// Which curve shapes the values: the spline (the film curve itself) before its coarse table
// before gamma.
TEST(SaveForProfile, ToneCurvesInTheirOrder) {
    // The table's points are set on 0..100 and the spline's on 0..1, yet both are evaluated on
    // 0..1 below. The table lifts the middle tones and the spline lowers them, so their results
    // cannot be mistaken for each other.
    kRYN_BezierLut lut;
    lut.addPoint(0.0, 0.0);
    lut.addPoint(40.0, 70.0);
    lut.addPoint(100.0, 100.0);
    kRYN_Spline1 spline;
    spline.setPoint(0.0, 0.0);
    spline.setPoint(0.5, 0.3);
    spline.setPoint(1.0, 1.0);
    kRYN_BezierLut lutProbe = lut;
    kRYN_Spline1 splineProbe = spline;
    const double v = 120.0;
    struct Case {
        const char* name;
        const kRYN_BezierLut* lut;
        const kRYN_Spline1* spline;
        double expected;
    };
    // Each case takes away the curve that won the one before. Gamma 2.2 is set in all three, so
    // the first two also show that it is ignored while a curve is given; alone it takes 120 to
    // about 181.
    const Case cases[] = {
        {"spline", &lut, &spline, 255.0 * splineProbe.value(v / 255.0)},
        {"table", &lut, nullptr, 255.0 * lutProbe.value(v / 255.0)},
        {"gamma", nullptr, nullptr, 255.0 * std::pow(v / 255.0, 1.0 / 2.2)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        loadSmallChart(chart);
        chart.target.patchAt(0)->setValue(0, v * 257.0);
        ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
        SaveOptions options;
        options.toneLut = c.lut;
        options.toneSpline = c.spline;
        options.gamma = 2.2;
        ASSERT_TRUE(run.save(chart.target, options));
        const It8File file(run.measurementPath);
        ASSERT_NE(file.handle, nullptr);
        EXPECT_NEAR(file.number(0, "RGB_R"), c.expected, 0.0051);
    }
    // Guards the table of cases itself: if two curves gave nearly the same value, a wrong order
    // would go unnoticed.
    EXPECT_GT(std::fabs(cases[0].expected - cases[1].expected), 1.0);
    EXPECT_GT(std::fabs(cases[1].expected - cases[2].expected), 1.0);
}

TEST(SaveForProfile, FourValuesGetAnMclrColumnTheEngineDoesNotRead) {
    Chart chart;
    loadSmallChart(chart);
    // Only the three measured patches get a fourth value. The unmeasured patch keeps its short
    // row.
    for (int p = 0; p < 3; ++p) {
        chart.target.patchAt(p)->setValueCount(4);
        chart.target.patchAt(p)->setValue(3, 77.0 * 257.0);
    }
    TempDir dir;
    ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
    ASSERT_TRUE(run.save(chart.target));
    const std::string bytes = fileBytes(run.measurementPath);
    // The six fields are SAMPLE_ID, CONTROL, three RGB columns and MCLR_4. Numbers are padded to
    // six characters and a tab ends the row, both of which the byte comparison below depends on.
    EXPECT_EQ(headerValue(bytes, "NUMBER_OF_FIELDS"), "\t6");
    EXPECT_NE(bytes.find("\nSAMPLE_ID\tCONTROL\tRGB_R\tRGB_G\tRGB_B\tMCLR_4\n"), std::string::npos);
    EXPECT_NE(bytes.find("\n0\tN\t 30.50\t 20.25\t 15.00\t 77.00\t\n"), std::string::npos);
    MeasurementSet set;
    ASSERT_EQ(ReadCGATSMeasurements(run.measurementPath.c_str(), set), 0);
    // The engine's reader still reports three channels, so the extra column does not turn the
    // measurement into a four-channel one.
    EXPECT_EQ(set.channelCount, 3);
}

// Rows are split at blanks and tabs by every reader: a CONTROL text that is empty or holds
// blanks must not move the device values into the wrong columns.
TEST(SaveForProfile, ControlTextsKeepTheColumnsInPlace) {
    Chart chart;
    loadSmallChart(chart);
    chart.target.patchAt(0)->setControl(QString());
    chart.target.patchAt(1)->setControl(QStringLiteral("A B"));
    chart.target.patchAt(2)->setControl(QStringLiteral("X\"Y"));
    TempDir dir;
    ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
    ASSERT_TRUE(run.save(chart.target));
    MeasurementSet set;
    ASSERT_EQ(ReadCGATSMeasurements(run.measurementPath.c_str(), set), 0);
    ASSERT_EQ(set.count, 4);
    const It8File file(run.measurementPath);
    ASSERT_NE(file.handle, nullptr);
    // An empty text and one with a blank come back unchanged, while the quote inside X"Y is
    // dropped, since it would otherwise end the quoted text early.
    const char* const expectedFlags[] = {"", "A B", "XY"};
    // If a control text had shifted its row, the red value would be read from another column. Both
    // readers are asked, as they split the rows independently.
    const double expectedRed[] = {30.5, 120.0, 240.0};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_STREQ(set.records[p].flags, expectedFlags[p]);
        EXPECT_NEAR(set.records[p].device[0], expectedRed[p], 1e-4);
        EXPECT_NEAR(file.number(p, "RGB_R"), expectedRed[p], 1e-4);
    }
    MeasurementSet reference;
    ASSERT_EQ(ReadCGATSMeasurements(run.referencePath.c_str(), reference), 0);
    EXPECT_NEAR(reference.records[1].Lab[0], 39.92, 1e-4);
}

// An unmeasured patch first in the grid has no spectrum; the spectral columns still follow the
// chart's spectra in the header and in every row.
TEST(SaveForProfile, SpectralColumnsAgreeBetweenHeaderAndRows) {
    Chart chart;
    const QString reference =
        chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B"), {"1 50 0 0", "2 60 0 0"});
    ASSERT_EQ(chart.load(reference, definition({"I", "N", "N"})), TargetIF::Ok);
    chart.target.setColumns(3);
    chart.target.setRows(1);
    const double reflectance[] = {0.25, 0.5, 0.75};
    for (int p = 0; p < 3; ++p) {
        PatchIF& patch = *chart.target.patchAt(p);
        patch.setValueCount(3);
        for (int c = 0; c < 3; ++c) {
            patch.setValue(c, 100.0 * 257.0);
        }
        if (p > 0) {
            // Three bands from 400 nm in steps of 100 nm, so the last value, 0.75, belongs to the
            // column R_600 read at the end.
            patch.setSpectrum(reflectance, 3, 400, 100, nullptr);
        }
    }
    TempDir dir;
    ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
    ASSERT_TRUE(run.save(chart.target));
    const std::string bytes = fileBytes(run.referencePath);
    // Eight fields: SAMPLE_ID, CONTROL, three Lab values and three bands. The row without a
    // spectrum is filled up with zeros, so it has as many cells as the header announces.
    EXPECT_EQ(headerValue(bytes, "NUMBER_OF_FIELDS"), "\t8");
    EXPECT_NE(bytes.find("\n0\tI\t  0.00\t  0.00\t  0.00\t0.0000\t0.0000\t0.0000\t\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("\t0.2500\t0.5000\t0.7500\t\n"), std::string::npos);
    const It8File file(run.referencePath);
    ASSERT_NE(file.handle, nullptr);
    EXPECT_EQ(file.rows(), 3);
    EXPECT_DOUBLE_EQ(file.number(2, "R_600"), 0.75);
}

TEST(SaveForProfile, NaNIsWrittenAndMarkedSuspicious) {
    Chart chart;
    loadSmallChart(chart);
    chart.target.patchAt(1)->setValue(2, std::numeric_limits<double>::quiet_NaN());
    TempDir dir;
    ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
    // A NaN does not make the call fail. The suspicious flag is how the caller learns of it, so a
    // true result alone does not mean that the numbers are usable.
    ASSERT_TRUE(run.save(chart.target));
    EXPECT_TRUE(run.suspicious);
    EXPECT_NE(fileBytes(run.measurementPath).find("\n1\tPR\t120.00\t 25.50\t   nan\t\n"),
              std::string::npos);
}

// Every refused call leaves both files and the three counters as an earlier call left them.
TEST(SaveForProfile, BadInputsLeaveTheFilesAsTheyWere) {
    // Each case first makes a good call, then spoil changes the chart, the run or the folder, and
    // a second call must be refused. The suspicious flag tells the two kinds of refusal apart:
    // true for a chart or run that does not fit, false when the file system stands in the way.
    struct Case {
        const char* name;
        bool earlierCallFinished;
        bool startNew;
        std::function<void(Chart&, ProfileRun&, const TempDir&)> spoil;
        bool suspicious;
    };
    // Three rows in two columns ask for six patches where the chart has four. A count of 999996
    // plus this chart's 4 rows reaches 1,000,000, which is already refused. The folder in the
    // measurement's place makes the call fail only after the new reference has been written, so
    // the old one has to be restored.
    const Case cases[] = {
        {"no patch holds values", false, true,
         [](Chart& chart, ProfileRun&, const TempDir&) {
             for (int p = 0; p < 4; ++p) {
                 chart.target.patchAt(p)->setValueCount(0);
             }
         },
         true},
        {"no patch at a grid position", false, true,
         [](Chart& chart, ProfileRun&, const TempDir&) { chart.target.setRows(3); }, true},
        {"a patch with more values than the first", false, false,
         [](Chart& chart, ProfileRun&, const TempDir&) {
             chart.target.patchAt(3)->setValueCount(4);
         },
         true},
        {"a run reaching 1,000,000 rows", false, false,
         [](Chart&, ProfileRun& run, const TempDir&) { run.setCount = 999996; }, true},
        {"positions of other files", false, false,
         [](Chart&, ProfileRun& run, const TempDir&) { run.measurementPosition += 1; }, true},
        {"appending after the data were closed", true, false,
         [](Chart&, ProfileRun&, const TempDir&) {}, true},
        {"a measurement folder that does not exist", false, true,
         [](Chart&, ProfileRun& run, const TempDir& dir) {
             run.measurementPath = dir.file("missing/measurement.txt");
         },
         false},
        {"a folder in the measurement's place: the written reference is put back", false, true,
         [](Chart&, ProfileRun& run, const TempDir& dir) {
             run.measurementPath = dir.file("folder.txt");
             std::filesystem::create_directory(run.measurementPath);
         },
         false},
        {"a reference folder that does not exist", false, true,
         [](Chart&, ProfileRun& run, const TempDir& dir) {
             run.referencePath = dir.file("missing/reference.txt");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that the count of files at the end sees only what this
        // case left.
        TempDir dir;
        Chart chart;
        loadSmallChart(chart);
        ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
        SaveOptions earlier;
        earlier.finishData = c.earlierCallFinished;
        ASSERT_TRUE(run.save(chart.target, earlier));
        // Read through the folder's own names, not the run's, because spoil may point the run at
        // another path while the earlier files must still be intact.
        const std::string reference = fileBytes(dir.file("reference.txt"));
        const std::string measurement = fileBytes(dir.file("measurement.txt"));

        c.spoil(chart, run, dir);
        // Taken after spoil, which may itself alter a counter; what is tested is that the refused
        // call adds no further change.
        const ProfileRun before = run;
        // Starts from the opposite of the expected value, so the call must really set the flag,
        // also when the answer is false.
        run.suspicious = !c.suspicious;
        SaveOptions options;
        options.startNew = c.startNew;
        EXPECT_FALSE(run.save(chart.target, options));
        EXPECT_EQ(run.suspicious, c.suspicious);
        EXPECT_EQ(run.setCount, before.setCount);
        EXPECT_EQ(run.referencePosition, before.referencePosition);
        EXPECT_EQ(run.measurementPosition, before.measurementPosition);
        EXPECT_EQ(fileBytes(dir.file("reference.txt")), reference);
        EXPECT_EQ(fileBytes(dir.file("measurement.txt")), measurement);
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            // Only regular files directly in the folder count, so the directory that one case
            // creates is left out and the two earlier files remain.
            entries += entry.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(entries, 2) << "a temporary file was left";
    }
}

TEST(SaveForProfile, GermanLocaleWritesDecimalPoints) {
    // Copied at once, because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "locale de_DE.UTF-8 missing (Debian package locales-all)";
    }
    // The check above has already switched the locale if it succeeded, so it is put back before
    // the charts are built.
    std::setlocale(LC_ALL, previous.c_str());
    TempDir dir;
    std::string written[2][2];
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const int k = std::string(locale) == "C" ? 0 : 1;
        Chart chart;
        loadSmallChart(chart);
        ProfileRun run{dir.file(std::string(locale) + "_reference.txt"),
                       dir.file(std::string(locale) + "_measurement.txt")};
        SaveOptions options;
        options.gamma = 2.2;
        // The locale is changed for the save alone and restored before the assertion. A failing
        // ASSERT leaves the test at once and would otherwise hand the German locale to the tests
        // that follow.
        std::setlocale(LC_ALL, locale);
        const bool saved = run.save(chart.target, options);
        std::setlocale(LC_ALL, previous.c_str());
        ASSERT_TRUE(saved);
        written[k][0] = fileBytes(run.referencePath);
        written[k][1] = fileBytes(run.measurementPath);
    }
    // The first index is the locale, 0 for C, and the second the file. Comparing bytes also covers
    // number formats that the two searches below would miss.
    EXPECT_EQ(written[1][0], written[0][0]);
    EXPECT_EQ(written[1][1], written[0][1]);
    EXPECT_EQ(written[1][1].find(','), std::string::npos);
    EXPECT_NE(written[1][0].find(" 37.99\t"), std::string::npos);
}

} // namespace
