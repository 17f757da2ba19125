/*
 * Saves a chart as a pair of reference and measurement files and reads them back through several
 * independent readers, which must agree with the patches in memory. The common fixture joins
 * published Lab values, CONTROL codes and simulated camera RGB into one 24-patch chart. From there
 * the tests take three paths: a single save, three shots appended to the same files, and a save
 * with spectra whose Lab is compared with an external ArgyllCMS tool. Files go to a temporary
 * directory that each test creates for itself.
 */
#include "ArgyllTi3.h"
#include "ChartScene.h"
#include "ChartTexts.h"
#include "ExternalTool.h"
#include "ISO12642_QFile_Scanner.h"
#include "ProfileRun.h"
#include "TempDir.h"
#include "TolvenarisFile_Parser.h"
#include "data/CgatsReader.h"
#include "data/MeasurementSet.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The chart's CONTROL codes, row-major from dark skin: the third row holds the primaries blue,
// green, red, yellow, magenta and cyan, the fourth the grey series from white to black.
QStringList colorCheckerCodes() {
    // The twelve plain codes fill the first two rows of six, which puts PB at index 12, GBW at 18
    // and BK at 23. The order must match the patch order of the reference text, and a later test
    // relies on index 12 being PB.
    QStringList codes = repeated(QStringLiteral("N"), 12);
    codes << "PB"
          << "PG"
          << "PR"
          << "PY"
          << "PM"
          << "PC";
    codes << "GBW"
          << "GB"
          << "GB"
          << "GB"
          << "GB"
          << "BK";
    return codes;
}

// The maker's published L*a*b* of the 24-patch chart as a reference text.
QString publishedLabReference() {
    const PublishedCsv csv =
        PublishedCsv::read("charts/colorchecker24_reference_lab_d50_before_nov2014.csv");
    QStringList rows;
    for (std::size_t i = 0; i < csv.rows.size(); ++i) {
        // Sample ids start at 1 here, while the saved files count from 0. Columns are looked up by
        // name, so their order in the CSV does not matter.
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(i + 1)
                    .arg(QString::fromStdString(csv.rows[i][csv.column("L")]))
                    .arg(QString::fromStdString(csv.rows[i][csv.column("a")]))
                    .arg(QString::fromStdString(csv.rows[i][csv.column("b")]));
    }
    return chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B"), rows);
}

// The 24-patch chart as one camera photographs it under D50, on the 16-bit scale.
void loadPhotographedChart(Chart& chart) {
    // The ASSERT macros of gtest need a function that returns void, so the chart is handed back
    // through the reference.
    ASSERT_EQ(chart.load(publishedLabReference(), definition(colorCheckerCodes())), TargetIF::Ok);
    chart.target.setColumns(6);
    chart.target.setRows(4);
    const std::vector<std::vector<double>> rgb =
        ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Nikon_D850", "D50");
    ASSERT_EQ(rgb.size(), 24u);
    for (int p = 0; p < 24; ++p) {
        PatchIF& patch = *chart.target.patchAt(p);
        // The count has to come first, since a value written beyond it is ignored.
        patch.setValueCount(3);
        for (int c = 0; c < 3; ++c) {
            // Values are rounded to whole 16-bit steps, as in an image: 0.5 * 65535 = 32767.5
            // becomes 32768.
            patch.setValue(
                c, std::round(rgb[static_cast<size_t>(p)][static_cast<size_t>(c)] * 65535.0));
        }
    }
}

// Our own chart-file parser on a written file.
struct ParsedFile {
    // Each member takes a pointer to the one declared before it, and members are initialised in
    // declaration order, so file, scanner and parser must keep this order. The file is opened
    // before parsing starts; a result of 0 means success.
    explicit ParsedFile(const std::string& path)
        : file(QString::fromStdString(path)), scanner(&file), parser(&scanner) {
        file.open(QIODevice::ReadOnly);
        result = parser.parse();
    }
    QFile file;
    ISO12642_QFile_Scanner scanner;
    TolvenarisFile_Parser parser;
    int result = -1;
};

TEST(ProfileFilesRoundTrip, EngineLittleCmsAndOurParserReadBothFiles) {
    Chart chart;
    loadPhotographedChart(chart);
    TempDir dir;
    ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
    // Default options write both files complete in one call, so every reader below can load them
    // at once.
    ASSERT_TRUE(run.save(chart.target));
    EXPECT_FALSE(run.suspicious);
    EXPECT_EQ(run.setCount, 24u);

    MeasurementSet measurement;
    ASSERT_EQ(ReadCGATSMeasurements(run.measurementPath.c_str(), measurement), 0);
    MeasurementSet reference;
    ASSERT_EQ(ReadCGATSMeasurements(run.referencePath.c_str(), reference), 0);
    ASSERT_EQ(measurement.count, 24);
    ASSERT_EQ(reference.count, 24);
    // The two files are told apart by their data space: device RGB in the measurement, Lab in the
    // reference.
    EXPECT_EQ(measurement.dataSpace, MeasurementSet::kRGB);
    EXPECT_EQ(reference.dataSpace, MeasurementSet::kLab);

    const It8File lcmsMeasurement(run.measurementPath);
    const It8File lcmsReference(run.referencePath);
    // The handle is null when LittleCMS cannot load the file, so it is checked before rows are
    // asked for.
    ASSERT_NE(lcmsMeasurement.handle, nullptr);
    ASSERT_NE(lcmsReference.handle, nullptr);
    EXPECT_EQ(lcmsMeasurement.rows(), 24);
    EXPECT_EQ(lcmsReference.rows(), 24);

    const ParsedFile ours(run.measurementPath);
    ASSERT_EQ(ours.result, 0) << ours.parser.errorText().toStdString();
    EXPECT_EQ(ours.parser.rowCount(), 24);

    const char* const rgb[] = {"RGB_R", "RGB_G", "RGB_B"};
    const char* const lab[] = {"LAB_L", "LAB_A", "LAB_B"};
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const PatchIF& patch = *chart.target.patchAt(i);
        EXPECT_EQ(measurement.records[i].index, i);
        EXPECT_EQ(reference.records[i].index, i);
        EXPECT_EQ(QString::fromLatin1(measurement.records[i].flags), patch.control());
        for (int c = 0; c < 3; ++c) {
            // The files hold RGB on a 0 to 255 scale with decimals: 65535 / 257 = 255 exactly, and
            // 32768 / 257 is about 127.50. Rounding to whole 8-bit steps would exceed the 0.01
            // tolerance.
            const double device = patch.value(c) / 257.0;
            EXPECT_NEAR(measurement.records[i].device[c], device, 0.01);
            EXPECT_NEAR(lcmsMeasurement.number(i, rgb[c]), device, 0.01);
            EXPECT_NEAR(ours.parser.value(i, QString::fromLatin1(rgb[c])).toDouble(), device, 0.01);
            EXPECT_NEAR(reference.records[i].Lab[c], patch.lab(c), 0.01);
            EXPECT_NEAR(lcmsReference.number(i, lab[c]), patch.lab(c), 0.01);
        }
    }
}

// The NUMBER_OF_SETS count of a file, read from its text.
long setsInFile(const std::string& path) {
    const std::string bytes = fileBytes(path);
    const std::size_t at = bytes.find("\nNUMBER_OF_SETS\t");
    // 16 is the length of the search text, including the leading newline and the tab, so the
    // number starts right there. A missing keyword gives -1, which can match no expected count.
    return at == std::string::npos ? -1 : std::strtol(bytes.c_str() + at + 16, nullptr, 10);
}

TEST(ProfileFilesRoundTrip, ThreeShotsCountOnAndCloseOnlyAtTheEnd) {
    Chart chart;
    loadPhotographedChart(chart);
    TempDir dir;
    ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE(shot);
        SaveOptions options;
        // Only the first shot starts the files afresh and only the last one closes the data. The
        // shots between must append, and the same run object carries the count on from 24 to 48 to
        // 72.
        options.startNew = shot == 0;
        options.finishData = shot == 2;
        ASSERT_TRUE(run.save(chart.target, options));
        EXPECT_EQ(run.setCount, 24u * static_cast<unsigned>(shot + 1));
        for (const std::string& path : {run.referencePath, run.measurementPath}) {
            // The stated count has to be brought up to date after each shot, even while END_DATA
            // is still absent. That is why it is taken from the raw text here and the parsers run
            // only after the loop.
            EXPECT_EQ(setsInFile(path), 24 * (shot + 1));
            EXPECT_EQ(fileBytes(path).find("\nEND_DATA\n") != std::string::npos, shot == 2);
        }
    }
    const It8File measurement(run.measurementPath);
    const It8File reference(run.referencePath);
    ASSERT_NE(measurement.handle, nullptr);
    ASSERT_NE(reference.handle, nullptr);
    ASSERT_EQ(measurement.rows(), 72);
    ASSERT_EQ(reference.rows(), 72);
    for (int row = 0; row < 72; ++row) {
        SCOPED_TRACE(row);
        // From the second shot on, a patch with a primary code is written as plain N, so each
        // primary is marked once per file; other patches repeat their own code. Row 36 is patch 36
        // % 24 = 12, which was PB in row 12 and is N now.
        const QString expectedControl = row < 24
                                            ? chart.target.patchAt(row)->control()
                                            : (chart.target.patchAt(row % 24)->primary() != 0
                                                   ? QStringLiteral("N")
                                                   : chart.target.patchAt(row % 24)->control());
        for (const It8File* file : {&measurement, &reference}) {
            // Ids run through from 0 to 71 instead of starting again with each shot, and both
            // files must carry the same ids and codes row by row.
            EXPECT_EQ(std::string(cmsIT8GetDataRowCol(file->handle, row, 0)), std::to_string(row));
            EXPECT_EQ(QString::fromLatin1(cmsIT8GetDataRowCol(file->handle, row, 1)),
                      expectedControl);
        }
    }
    // Literal codes back up the computed expectation, which would still agree with the files if no
    // patch reported a primary at all.
    EXPECT_EQ(QString::fromLatin1(cmsIT8GetDataRowCol(measurement.handle, 12, 1)), "PB");
    EXPECT_EQ(QString::fromLatin1(cmsIT8GetDataRowCol(measurement.handle, 36, 1)), "N");
    MeasurementSet set;
    ASSERT_EQ(ReadCGATSMeasurements(run.measurementPath.c_str(), set), 0);
    EXPECT_EQ(set.count, 72);
}

// The Lab written for each published spectrum against ArgyllCMS's spec2cie under D50 and the
// 2-degree observer. spec2cie interpolates the 10 nm samples and integrates finely where the
// context sums at 10 nm: up to about 0.4 CIE 1976 units on the saturated patches; a wrong column,
// light or white is off by whole units.
constexpr double kSpec2cieTolerance = 0.5;

TEST(ProfileFilesRoundTrip, SpectralReferenceAgreesWithSpec2cie) {
    const std::vector<std::vector<float>> spectra = publishedSpectra10nm();
    ASSERT_EQ(spectra.size(), 24u);
    Chart chart;
    loadPhotographedChart(chart);
    for (int p = 0; p < 24; ++p) {
        const std::vector<double> values(spectra[static_cast<size_t>(p)].begin(),
                                         spectra[static_cast<size_t>(p)].end());
        // The spectrum replaces the published Lab as the source of the patch colour. A null
        // context means the default one, D50 with the 2-degree observer, which the spec2cie call
        // below has to match.
        chart.target.patchAt(p)->setSpectrum(values.data(), static_cast<int>(values.size()), 380,
                                             10, nullptr);
    }
    TempDir dir;
    ProfileRun run{dir.file("reference.txt"), dir.file("measurement.txt")};
    ASSERT_TRUE(run.save(chart.target));
    const std::string bytes = fileBytes(run.referencePath);
    // Every name in the format line is followed by a tab, the last one too. The search text covers
    // the whole line up to END_DATA_FORMAT, so an extra, missing or misplaced column fails.
    std::string format = "\nSAMPLE_ID\tCONTROL\tLAB_L\tLAB_A\tLAB_B\t";
    for (int nm = 380; nm <= 730; nm += 10) {
        format += "R_" + std::to_string(nm) + "\t";
    }
    // 5 leading fields and 36 wavelengths from 380 to 730 make 41.
    EXPECT_NE(bytes.find("\nNUMBER_OF_FIELDS\t41\n"), std::string::npos);
    EXPECT_NE(bytes.find(format + "\nEND_DATA_FORMAT\n"), std::string::npos);

    const It8File ours(run.referencePath);
    ASSERT_NE(ours.handle, nullptr);
    ASSERT_EQ(ours.rows(), 24);
    for (int p = 0; p < 24; ++p) {
        // Sample 17 belongs to 550 nm, as (550 - 380) / 10 = 17; a shift by one column would show
        // here. The tolerance is half a unit of the fourth decimal.
        EXPECT_NEAR(ours.number(p, "R_550"), spectra[static_cast<size_t>(p)][17], 0.00005) << p;
    }
    // The engine reads the spectra, in percent, and its own colour of them.
    MeasurementSet reference;
    ASSERT_EQ(ReadCGATSMeasurements(run.referencePath.c_str(), reference), 0);
    EXPECT_EQ(reference.spectral, 1);

    SaveOptions withoutSpectra;
    withoutSpectra.noSpectra = true;
    // Separate paths keep the spectral reference file from being overwritten by the plain save.
    // Without spectra just the 5 leading fields remain.
    ProfileRun plain{dir.file("plain_reference.txt"), dir.file("plain_measurement.txt")};
    ASSERT_TRUE(plain.save(chart.target, withoutSpectra));
    const std::string plainBytes = fileBytes(plain.referencePath);
    EXPECT_NE(plainBytes.find("\nNUMBER_OF_FIELDS\t5\n"), std::string::npos);
    EXPECT_EQ(plainBytes.find("\tR_"), std::string::npos);

    const std::string spec2cie = findProgram("spec2cie");
    if (spec2cie.empty()) {
        // The skip ends the test here, so the checks of the file layout above run on machines
        // without ArgyllCMS as well.
        GTEST_SKIP() << "ArgyllCMS spec2cie is not installed";
    }
    const std::string input = dir.write("chart.ti3", argyllSpectralTi3(spectra, 380, 10));
    const std::string output = dir.file("chart_lab.ti3");
    // Light and observer are named explicitly to equal the default context. The paths are quoted
    // for the shell, and the tool's own output is discarded, so a failure prints the command
    // instead.
    const std::string command = spec2cie + " -n -i D50 -o 1931_2 " + ExternalTool::quote(input) +
                                " " + ExternalTool::quote(output) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const It8File argyll(output);
    ASSERT_NE(argyll.handle, nullptr);
    ASSERT_EQ(argyll.rows(), 24);
    double largest = 0.0;
    for (int p = 0; p < 24; ++p) {
        SCOPED_TRACE(p);
        // spec2cie writes XYZ on a scale of 100, while LittleCMS expects Y 1.0 for white. Lab is
        // then worked out against the same D50 white as the saved values, so a difference comes
        // from the integration and not from the white.
        const cmsCIEXYZ xyz = {argyll.number(p, "XYZ_X") / 100.0, argyll.number(p, "XYZ_Y") / 100.0,
                               argyll.number(p, "XYZ_Z") / 100.0};
        cmsCIELab expected;
        cmsXYZ2Lab(cmsD50_XYZ(), &expected, &xyz);
        const cmsCIELab written = {ours.number(p, "LAB_L"), ours.number(p, "LAB_A"),
                                   ours.number(p, "LAB_B")};
        // This is the straight distance in Lab: differences of 0.3 in L and 0.4 in b give 0.5,
        // which already fails, as the limit itself is excluded.
        const double dE = cmsDeltaE(&written, &expected);
        EXPECT_LT(dE, kSpec2cieTolerance);
        largest = std::max(largest, dE);
    }
    // Printed on success too, so that a drift towards the tolerance can be seen before the test
    // fails.
    std::printf("largest difference to spec2cie: %.3f CIE 1976 (tolerance %.2f)\n", largest,
                kSpec2cieTolerance);
}

} // namespace
