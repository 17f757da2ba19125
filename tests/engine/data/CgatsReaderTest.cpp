/*
 * Checks the CGATS reader from three sides: fixture files against published chart tables, the same
 * files against Little CMS's own parse, and small texts built in memory for the edge cases. The
 * fixture tests read a file into a MeasurementSet and compare it record by record with rows from
 * publishedValues or cells from LittleCmsTable. The table-driven tests write bytes into a TempDir,
 * run the reader and check the return code as well as what is left in the set. The last test
 * covers the small text helpers, where a failing call must leave the caller's buffer as it was.
 */
#include "data/CgatsReader.h"
#include "TempDir.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "data/MeasurementSet.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = VELMOR_FIXTURE_DIR;
const std::string kCharts = std::string(VELMOR_TESTDATA_DIR) + "/charts/";

// Rows of a published chart table: the numbers of `columns` per patch, in patch order.
std::vector<std::vector<double>> publishedValues(const std::string& file,
                                                 const std::vector<std::string>& columns) {
    // A file that cannot be opened gives an empty table rather than an error, so the size is worth
    // asserting before rows are indexed.
    std::ifstream in(kCharts + file);
    std::string line;
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        // Blank lines and # lines are dropped before the header is looked for, so a table may open
        // with notes.
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream split(line);
        // Cells are split at each comma with no notion of quotes, so a quoted cell that holds a
        // comma would shift the columns after it.
        for (std::string cell; std::getline(split, cell, ',');)
            cells.push_back(cell);
        // The first line that is neither blank nor a comment is the header; nothing from it
        // reaches the rows.
        if (header.empty()) {
            header = cells;
            continue;
        }
        std::vector<double> row;
        // The outer loop runs over the requested names, so values come in the caller's order, not
        // the file's. A name absent from the header adds nothing and leaves the row one value
        // short.
        for (const std::string& column : columns)
            for (std::size_t k = 0; k < header.size(); ++k)
                if (header[k] == column)
                    row.push_back(std::stod(cells[k]));
        rows.push_back(row);
    }
    return rows;
}

// Names the place of a patch on the chart, six to a letter: patch 0 is A1, patch 14 is C3 (14 / 6
// = 2, 14 % 6 + 1 = 3) and patch 18 is D1.
std::string location(int patch) {
    return std::string(1, static_cast<char>('A' + patch / 6)) + std::to_string(patch % 6 + 1);
}

// Little CMS's reading of a CGATS file, the independent check of ours.
class LittleCmsTable {
public:
    // A failed load leaves a null handle instead of throwing, so a test asserts loaded() before it
    // asks for cells or rows.
    explicit LittleCmsTable(const std::string& path)
        : handle_(cmsIT8LoadFromFile(nullptr, path.c_str())) {}
    ~LittleCmsTable() {
        if (handle_)
            cmsIT8Free(handle_);
    }
    // The object owns the handle and frees it in the destructor; a copy would free the same handle
    // a second time.
    LittleCmsTable(const LittleCmsTable&) = delete;
    LittleCmsTable& operator=(const LittleCmsTable&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Goes through text(), so it parses the characters Little CMS kept for the cell; std::stod
    // throws if they are not a number.
    double number(int row, const char* column) const { return std::stod(text(row, column)); }
    // Finds the column by an exact, case-sensitive match on its name, then fetches the cell by row
    // and column position.
    std::string text(int row, const char* column) const {
        char** names = nullptr;
        const int n = cmsIT8EnumDataFormat(handle_, &names);
        for (int k = 0; k < n; ++k)
            if (std::strcmp(names[k], column) == 0)
                return cmsIT8GetDataRowCol(handle_, row, k);
        // ADD_FAILURE marks the test failed but does not stop it. The "0" returned afterwards
        // still parses, so number() does not throw on top of the reported failure.
        ADD_FAILURE() << "no column " << column;
        return "0";
    }
    // Takes the row count the file declares in its header rather than counting rows.
    int rows() const { return static_cast<int>(cmsIT8GetPropertyDbl(handle_, "NUMBER_OF_SETS")); }

private:
    cmsHANDLE handle_;
};

TEST(CgatsFixtures, ReferenceLabReadsToThePublishedValues) {
    const std::string path = kFixtures + "/colorchecker24_reference_lab.cgats";
    MeasurementSet set;
    ASSERT_EQ(ReadCGATSMeasurements(path.c_str(), set), 0);
    const auto published =
        publishedValues("colorchecker24_reference_lab_d50_before_nov2014.csv", {"L", "a", "b"});
    // Fatal on purpose: the loop below indexes published[i] for 24 patches.
    ASSERT_EQ(published.size(), 24u);
    const LittleCmsTable lcms(path);
    ASSERT_TRUE(lcms.loaded());
    ASSERT_EQ(set.count, 24);
    EXPECT_EQ(set.dataSpace, MeasurementSet::kLab);
    EXPECT_EQ(set.spectral, 0);
    for (int i = 0; i < 24; ++i) {
        // Adds the patch number to any failure message from this round of the loop.
        SCOPED_TRACE(i);
        const MeasurementRecord& record = set.records[i];
        EXPECT_EQ(record.index, i);
        EXPECT_STREQ(record.identifier, location(i).c_str());
        // With a std::string on one side the comparison is of the text, not of pointers.
        EXPECT_EQ(record.identifier, lcms.text(i, "SAMPLE_LOC"));
        EXPECT_EQ(record.flags, lcms.text(i, "CONTROL"));
        const char* columns[] = {"LAB_L", "LAB_A", "LAB_B"};
        for (int c = 0; c < 3; ++c) {
            // The value is held against the publication and against Little CMS separately, so a
            // mistake in the fixture and a mistake in parsing show up differently.
            EXPECT_NEAR(record.Lab[c], published[i][c], 1e-4);
            EXPECT_NEAR(record.Lab[c], lcms.number(i, columns[c]), 1e-4);
        }
        // The file gives L*a*b* and no XYZ, so the XYZ in the record must be what LabToXYZD50
        // makes of the record's own L*a*b*.
        float XYZ[3];
        LabToXYZD50(record.Lab, XYZ);
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(record.XYZ[c], XYZ[c]);
    }
    // Two flags are spelled out as literals, so that a reading error shared with Little CMS would
    // still be caught.
    EXPECT_STREQ(set.records[18].flags, "GBW");
    EXPECT_STREQ(set.records[14].flags, "PR");
}

TEST(CgatsFixtures, MeasurementReadsTheDeviceValuesLittleCmsReads) {
    const std::string path = kFixtures + "/colorchecker24_measurement_rgb.cgats";
    MeasurementSet set;
    ASSERT_EQ(ReadCGATSMeasurements(path.c_str(), set), 0);
    const LittleCmsTable lcms(path);
    ASSERT_TRUE(lcms.loaded());
    ASSERT_EQ(set.count, lcms.rows());
    EXPECT_EQ(set.dataSpace, MeasurementSet::kRGB);
    EXPECT_EQ(set.channelCount, 3);
    // The file has device columns but no L*a*b* or XYZ, and the reader reports that as kUnknown
    // instead of picking a space.
    EXPECT_EQ(set.colorimetricSpace, MeasurementSet::kUnknown);
    // The name starts two bytes into its entry. In entry 0 those two bytes hold the number of user
    // columns, which the keyword case below reads back.
    EXPECT_STREQ(set.channelNames[1] + 2, "RGB_G");
    for (int i = 0; i < set.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.records[i].index, i);
        const char* columns[] = {"RGB_R", "RGB_G", "RGB_B"};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(set.records[i].device[c], lcms.number(i, columns[c]), 1e-4);
        // The channel after the last one filled must hold the unset marker, not zero, which would
        // pass for a measured value.
        EXPECT_EQ(set.records[i].device[3], kUnsetValue);
    }
}

TEST(CgatsFixtures, XyYOnTheUnitScaleIsReadAsGiven) {
    const std::string path = kFixtures + "/colorchecker24_reference_xyY.cgats";
    MeasurementSet set;
    ASSERT_EQ(ReadCGATSMeasurements(path.c_str(), set), 0);
    const auto published =
        publishedValues("colorchecker24_mccamy1976_xyY_illC.csv", {"x", "y", "Y"});
    const LittleCmsTable lcms(path);
    ASSERT_TRUE(lcms.loaded());
    ASSERT_EQ(set.count, 24);
    EXPECT_EQ(set.dataSpace, MeasurementSet::kXYZ);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const float* XYZ = set.records[i].XYZ;
        // Turns XYZ back into chromaticities: x = X / (X + Y + Z) and y = Y / (X + Y + Z), which
        // undoes the conversion from the file's xyY.
        const double sum = XYZ[0] + XYZ[1] + XYZ[2];
        EXPECT_NEAR(XYZ[0] / sum, published[i][0], 1e-5);
        EXPECT_NEAR(XYZ[1] / sum, lcms.number(i, "xyY_y"), 1e-5);
        // Y must come through on the scale of the file; a reader that multiplied it by 100 would
        // fail here.
        EXPECT_NEAR(XYZ[1], published[i][2], 1e-6);
        // Y at most 1: L*a*b* against D50 on the 0..100 scale, so every patch is dark.
        float Lab[3];
        XYZToLabD50(XYZ, Lab);
        EXPECT_FLOAT_EQ(set.records[i].Lab[0], Lab[0]);
        // On the 0..100 scale Y = 1 gives L* = 116 * cbrt(0.01) - 16, about 9.0, so 10 is an upper
        // bound for the whole chart.
        EXPECT_LT(set.records[i].Lab[0], 10.0f);
    }
}

// The published reflectances (fractions, 380..780 nm by 5 nm) at `step` nm, as the chart model
// writes spectra: SAMPLE_ID, CONTROL, R_<nm> columns.
std::string chartSpectraFile(int step) {
    // Builds the column names of the published table; with a step of 5, 10 or 20 nm this selects
    // 81, 41 or 21 of its columns. The step must divide 400 for the last column to be 780 nm.
    std::vector<std::string> columns;
    for (int nm = 380; nm <= 780; nm += step)
        columns.push_back("r" + std::to_string(nm));
    const auto spectra =
        publishedValues("colorchecker24_spectra_ohta1997_380_780_5nm.csv", columns);
    std::ostringstream out;
    // Pins the decimal point and rules out digit grouping, whatever the global C++ locale is.
    out.imbue(std::locale::classic());
    // The field count is the number of bands plus two, for SAMPLE_ID and CONTROL.
    out << "IS12642\nOBSERVER\t\"2\"\nNUMBER_OF_FIELDS\t" << columns.size() + 2
        << "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCONTROL";
    for (int nm = 380; nm <= 780; nm += step)
        out << "\tR_" << nm;
    // The format line and the rows below end in a tab before the line break, so the reader must
    // not take that tab as the start of another column.
    out << "\t\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t" << spectra.size() << "\nBEGIN_DATA\n";
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        // SAMPLE_ID counts from 0 here, which the test relies on when it expects record i to have
        // index i.
        out << i << "\tN";
        for (double value : spectra[i])
            out << '\t' << value;
        out << "\t\n";
    }
    out << "END_DATA\n";
    return out.str();
}

// Spectra in the chart model's file at 5, 10 and 20 nm give the maker's published L*a*b* to
// within the differences between the two publications (they measured different charts).
TEST(CgatsFixtures, SpectraGiveThePublishedChartValues) {
    const auto published =
        publishedValues("colorchecker24_reference_lab_d50_before_nov2014.csv", {"L", "a", "b"});
    TempDir dir;
    // The same file name is written again for each step, so each round reads a fresh file in the
    // one folder.
    for (const int step : {5, 10, 20}) {
        SCOPED_TRACE(step);
        const std::string path = dir.write("spectra.cie", chartSpectraFile(step));
        MeasurementSet set;
        ASSERT_EQ(ReadCGATSMeasurements(path.c_str(), set), 0);
        ASSERT_EQ(set.count, 24);
        EXPECT_EQ(set.spectral, 1);
        EXPECT_EQ(set.dataSpace, MeasurementSet::kLab);
        // Record 18 is the patch at D1, the one the reference fixture flags GBW.
        const SpectralRecord& white = set.records[18].spectrum;
        EXPECT_EQ(white.start, 380);
        EXPECT_EQ(white.end, 780);
        // The 20 nm file comes back at 10 nm, so the step of a record need not be the spacing of
        // the columns it was read from.
        EXPECT_EQ(white.step, step == 20 ? 10 : step);
        EXPECT_GT(white.values[10], 80.0); // fractions are taken as percent
        double total = 0.0;
        for (int i = 0; i < 24; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(set.records[i].index, i);
            const cmsCIELab ours = {set.records[i].Lab[0], set.records[i].Lab[1],
                                    set.records[i].Lab[2]};
            const cmsCIELab maker = {published[i][0], published[i][1], published[i][2]};
            // The three factors of 1 are the plain weights of CIEDE2000 for lightness, chroma and
            // hue.
            const double dE = cmsCIE2000DeltaE(&ours, &maker, 1.0, 1.0, 1.0);
            EXPECT_LT(dE, 2.0);
            total += dE;
        }
        // The mean is held tighter than a single patch: a shift of 1.5 on the whole chart would
        // pass the limit of 2 each time but fail here.
        EXPECT_LT(total / 24, 1.2);
    }
}

// One CGATS text around data rows.
std::string cgats(const std::string& format, const std::string& rows,
                  const std::string& header = "") {
    return "CGATS.17\n" + header + "BEGIN_DATA_FORMAT\n" + format +
           "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + rows + "END_DATA\n";
}

// Flips all bits of each byte, the form in which the reader expects a .CIEX file. Applying it
// twice gives the original bytes back.
std::string invert(std::string bytes) {
    for (char& c : bytes)
        c = static_cast<char>(~static_cast<unsigned char>(c));
    return bytes;
}

// One input for the reader with the code it must return and a check on the set afterwards. The
// checks are lambdas returning void, as ASSERT_ macros require, and a failed ASSERT_ in one leaves
// just that lambda.
struct ReadCase {
    const char* name;
    std::string file;  // file name in the test folder; empty: the path is the folder itself
    std::string bytes; // written unless `file` is "missing"
    int16_t code;
    std::function<void(const MeasurementSet&)> check;
};

// Both rows are complete in the column order of kLabFormat; they are strings rather than literals
// so that cases can join further text to them.
const std::string kLabRow = "1\tA1\tN\t50\t10\t-10\n2\tA2\tN\t60\t0\t0\n";
const std::string kLabFormat = "SAMPLE_ID\tSAMPLE_LOC\tCONTROL\tLAB_L\tLAB_A\tLAB_B";

std::vector<ReadCase> readCases() {
    // Added to RGB_R this makes a column name of 75 characters, longer than the reader keeps.
    const std::string longName(70, 'Q');
    std::string manyKeywords;
    // Declares 130 keywords, USER_0 to USER_129, to go past the reader's limit.
    for (int k = 0; k < 130; ++k)
        manyKeywords += "KEYWORD\t\"USER_" + std::to_string(k) + "\"\n";
    std::string binary;
    // Since 37 is odd, 256 steps pass through all 256 byte values, so 4096 bytes hold each value
    // 16 times, with NUL, CR and LF among them. The bytes are the same on each run.
    for (int k = 0; k < 4096; ++k)
        binary += static_cast<char>((k * 37 + 11) % 256);
    std::string spectralFormat = "SAMPLE_ID";
    std::string spectralRow = "1";
    // From 380 to 1000 nm by 5 nm is 125 columns, five more than the 120 positions of a spectrum.
    for (int nm = 380; nm <= 1000; nm += 5) {
        spectralFormat += "\tR_" + std::to_string(nm);
        spectralRow += "\t0.5";
    }
    // In the two cases with code -1 the count of 3 is what the test allocated beforehand: a path
    // that cannot be read must leave the set alone. The SPECTRUM_INC 0 and integer-limit cases
    // must end without spectra rather than fail. Their dangers are a step of zero and a wavelength
    // difference of 4294967295, which does not fit a 32-bit int.
    return {
        {"missing file", "missing", "", -1, [](const MeasurementSet& s) { EXPECT_EQ(s.count, 3); }},
        {"a folder", "", "", -1, [](const MeasurementSet& s) { EXPECT_EQ(s.count, 3); }},
        {"inverted bytes .CIEX", "ref.CIEX", invert(cgats(kLabFormat, kLabRow)), 0,
         [](const MeasurementSet& s) {
             // ASSERT rather than EXPECT, because the next line indexes the second record.
             ASSERT_EQ(s.count, 2);
             EXPECT_FLOAT_EQ(s.records[1].Lab[0], 60.0f);
         }},
        {"inverted bytes .ciex", "ref.ciex", invert(cgats(kLabFormat, kLabRow)), 0,
         [](const MeasurementSet& s) { EXPECT_EQ(s.count, 2); }},
        {"comment lines in the data", "c.txt",
         cgats(kLabFormat, "# 0\tA0\n" + kLabRow + "#3\tA3\tN\t1\t1\t1\n"), 0,
         [](const MeasurementSet& s) {
             ASSERT_EQ(s.count, 2);
             // The # line ahead of the rows carries an A0 that must not become the first record.
             EXPECT_STREQ(s.records[0].identifier, "A1");
         }},
        {"CR line ends, blank lines", "cr.txt",
         "CGATS.17\r\rBEGIN_DATA_FORMAT\r" + kLabFormat + "\rEND_DATA_FORMAT\rBEGIN_DATA\r\r" +
             "1\tA1\tN\t50\t10\t-10\r\n2\tA2\tN\t60\t0\t0\n\rEND_DATA\r",
         0,
         [](const MeasurementSet& s) {
             // The rows end in CR LF and in LF CR, with empty lines around them; none of those
             // breaks may add an empty record.
             ASSERT_EQ(s.count, 2);
             EXPECT_FLOAT_EQ(s.records[1].Lab[0], 60.0f);
         }},
        {"long rows, and a short row of an ignored patch", "rows.txt",
         cgats(kLabFormat, "1\tA1\tI\t50\n2\tA2\tN\t60\t1\t2\t99\t98\n", "KEYWORD\tCONTROL\n"), 0,
         [](const MeasurementSet& s) {
             ASSERT_EQ(s.count, 2);
             EXPECT_FLOAT_EQ(s.records[0].Lab[0], 50.0f);
             EXPECT_FLOAT_EQ(s.records[0].Lab[1], kUnsetOpponent);
             EXPECT_FLOAT_EQ(s.records[1].Lab[2], 2.0f);
         }},
        {"no data lines", "empty.txt", cgats(kLabFormat, ""), 0,
         [](const MeasurementSet& s) { EXPECT_EQ(s.count, 0); }},
        {"empty file", "zero.txt", "", 0, [](const MeasurementSet& s) { EXPECT_EQ(s.count, 0); }},

        {"one spectral column", "s1.txt", cgats("SAMPLE_ID\tR_500", "1\t0.5\n"), 0,
         [](const MeasurementSet& s) {
             ASSERT_EQ(s.count, 1);
             // A lone wavelength without a spectrum header gives no step, so the record is kept
             // but the set does not count as spectral.
             EXPECT_EQ(s.spectral, 0);
         }},
        {"SPECTRUM_INC 0", "s0.txt",
         cgats("SAMPLE_ID\tSPECTRAL_500", "1\t0.5\n",
               "BEGIN_SPECTRUM\nSPECTRUM_START 500\nSPECTRUM_END 600\nSPECTRUM_INC 0\n"),
         0, [](const MeasurementSet& s) { EXPECT_EQ(s.spectral, 0); }},
        {"one spectral column inside a BEGIN_SPECTRUM block", "sb.txt",
         cgats("SAMPLE_ID\tSPECTRAL_400", "1\t50\n",
               "BEGIN_SPECTRUM\nSPECTRUM_START\t400\nSPECTRUM_END\t\"700\"\nSPECTRUM_INC 10\n"),
         0,
         [](const MeasurementSet& s) {
             // Here the header supplies the range a single column cannot, with keywords separated
             // by tab or space and one value in quotes. The value 50 is already percent and stays
             // as it is, unlike the fractions in the next cases.
             ASSERT_EQ(s.spectral, 1);
             EXPECT_EQ(s.records[0].spectrum.end, 700);
             EXPECT_EQ(s.records[0].spectrum.step, 10);
             EXPECT_DOUBLE_EQ(s.records[0].spectrum.values[0], 50.0);
         }},
        {"wavelengths at the ends of the integers", "big.txt",
         cgats("SAMPLE_ID\tR_-2147483648\tR_2147483647", "1\t0.5\t0.5\n"), 0,
         [](const MeasurementSet& s) { EXPECT_EQ(s.spectral, 0); }},
        {"wavelengths beyond 120 positions", "s125.txt", cgats(spectralFormat, spectralRow + "\n"),
         0,
         [](const MeasurementSet& s) {
             ASSERT_EQ(s.count, 1);
             EXPECT_EQ(s.spectral, 1);
             const SpectralRecord& spectrum = s.records[0].spectrum;
             EXPECT_EQ(spectrum.start, 380);
             EXPECT_EQ(spectrum.step, 5);
             // Position 119 is the last one kept: 380 + 119 * 5 = 975 nm. The five columns from
             // 980 to 1000 nm are dropped without refusing the file.
             EXPECT_EQ(spectrum.end, 380 + 119 * 5);
             EXPECT_DOUBLE_EQ(spectrum.values[119], 50.0); // fractions become percent
         }},
        {"long identifier, flags and column name", "long.txt",
         cgats("SAMPLE_ID\tSAMPLE_LOC\tCONTROL\tRGB_R" + longName + "\tLAB_L",
               "1\t" + std::string(40, 'I') + "\t" + std::string(20, 'G') + "\t7\t55\n",
               "KEYWORD\tCONTROL\n"),
         0,
         [](const MeasurementSet& s) {
             ASSERT_EQ(s.count, 1);
             // Overlong text is cut, not refused: 40 characters become 31 for the identifier, and
             // 20 become 11 for the flags.
             EXPECT_EQ(std::string(s.records[0].identifier), std::string(31, 'I'));
             EXPECT_EQ(std::string(s.records[0].flags), std::string(11, 'G'));
             EXPECT_FLOAT_EQ(s.records[0].Lab[0], 55.0f);
             EXPECT_FLOAT_EQ(s.records[0].device[0], 7.0f);
             // The column still counts as a device channel and delivers its 7, although its name
             // of 75 characters is cut to 61.
             EXPECT_EQ(std::strlen(s.channelNames[0] + 2), 61u);
         }},
        {"more than 120 keywords", "kw.txt",
         cgats("SAMPLE_ID\tUSER_5\tUSER_125\tLAB_L", "1\tx\t9\t44\n", manyKeywords), 0,
         [](const MeasurementSet& s) {
             ASSERT_EQ(s.count, 1);
             uint16_t userColumns = 0;
             // The count lies in the first two bytes of a character array; memcpy reads it without
             // assuming alignment.
             std::memcpy(&userColumns, s.channelNames[0], sizeof userColumns);
             // The count follows the declared keywords up to the limit, not the columns present:
             // the file has just two USER_ columns. L*, which stands after both, must still be
             // read from its own field.
             EXPECT_EQ(userColumns, 119);
             EXPECT_FLOAT_EQ(s.records[0].Lab[0], 44.0f);
         }},
        {"an empty keyword swallows nothing", "kw0.txt",
         cgats(kLabFormat, kLabRow, "KEYWORD\t\"\"\n"), 0,
         [](const MeasurementSet& s) { EXPECT_FLOAT_EQ(s.records[0].Lab[0], 50.0f); }},
        {"binary bytes", "bin.txt", binary, 0, [](const MeasurementSet&) {}},
        {"no line ends, a 1 MB line", "line.txt",
         "BEGIN_DATA_FORMAT\nSAMPLE_ID\tLAB_L\nEND_DATA_FORMAT\nBEGIN_DATA\n" +
             std::string(1 << 20, '7') + "\t50",
         0,
         [](const MeasurementSet& s) {
             // The row is 1048576 digits, a tab and 50, with neither a line end nor END_DATA after
             // it. It must still become a record, with the identifier cut and no refusal for an
             // index beyond any integer.
             ASSERT_EQ(s.count, 1);
             EXPECT_EQ(std::strlen(s.records[0].identifier), 31u);
         }},
        {"indices from 0 keep their values", "zero.cgats",
         cgats(kLabFormat, "0\tA1\tN\t50\t0\t0\n1\tA2\tN\t60\t0\t0\n"), 0,
         [](const MeasurementSet& s) {
             // Numbers that already start at 0 are stored as given; taking 1 off would make the
             // first index -1.
             EXPECT_EQ(s.records[0].index, 0);
             EXPECT_EQ(s.records[1].index, 1);
         }},
        {"XYZ whose white lies above 100", "xyz.txt",
         cgats("SAMPLE_ID\tXYZ_X\tXYZ_Y\tXYZ_Z", "1\t241.055\t250\t206.3025\n2\t10\t20\t30\n"), 0,
         [](const MeasurementSet& s) {
             EXPECT_EQ(s.dataSpace, MeasurementSet::kXYZ);
             // The first row is the D50 white scaled to Y = 250 (241.055 / 250 = 0.96422), so
             // L*a*b* is taken relative to 250 and gives 100, 0, 0. Against a white of 100 it
             // would give an L* of about 141. The stored XYZ keeps the file's numbers.
             EXPECT_NEAR(s.records[0].Lab[0], 100.0f, 1e-4);
             EXPECT_NEAR(s.records[0].Lab[1], 0.0f, 1e-4);
             EXPECT_FLOAT_EQ(s.records[0].XYZ[1], 250.0f);
         }},
        {"LCh columns give L*a*b*", "lch.txt",
         cgats("SAMPLE_ID\tLCH_L\tLCH_C\tLCH_H", "1\t50\t20\t90\n2\t40\t10\t180\n"), 0,
         [](const MeasurementSet& s) {
             EXPECT_EQ(s.dataSpace, MeasurementSet::kLab);
             // a* = C cos h and b* = C sin h with h in degrees: chroma 20 at 90 gives (0, 20),
             // chroma 10 at 180 gives (-10, 0).
             EXPECT_NEAR(s.records[0].Lab[1], 0.0f, 1e-5);
             EXPECT_NEAR(s.records[0].Lab[2], 20.0f, 1e-5);
             EXPECT_NEAR(s.records[1].Lab[1], -10.0f, 1e-5);
         }},
        {"colour channels", "clr.txt",
         cgats("SAMPLE_ID\tCLR_1\tCLR_2\tCLR_3\tCLR_4\tCLR_5\tLAB_L", "1\t1\t2\t3\t4\t5\t50\n"), 0,
         [](const MeasurementSet& s) {
             // With device and colorimetric columns in one file, the device side sets dataSpace
             // and L*a*b* goes to colorimetricSpace.
             EXPECT_EQ(s.dataSpace, MeasurementSet::colourChannels(5));
             EXPECT_EQ(s.colorimetricSpace, MeasurementSet::kLab);
             EXPECT_EQ(s.channelCount, 5);
             EXPECT_FLOAT_EQ(s.records[0].device[4], 5.0f);
         }},
    };
}

TEST(ReadCGATSMeasurements, BadAndOddInputs) {
    TempDir dir;
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        // Stays the folder itself when the case names no file.
        std::string path = dir.path().string();
        if (c.file == "missing")
            path = dir.file("missing.txt");
        else if (!c.file.empty())
            path = dir.write(c.file, c.bytes);
        MeasurementSet set;
        // The set starts with three records so that the checks can tell an untouched set (3) from
        // one the reader emptied (0) or filled.
        ASSERT_EQ(set.allocate(3), 0);
        EXPECT_EQ(ReadCGATSMeasurements(path.c_str(), set), c.code);
        c.check(set);
    }
}

// A value that cannot be taken refuses the whole file, naming its line and field; a FIFO or a
// device refuses at once instead of blocking or reading without end.
TEST(ReadCGATSMeasurements, RefusesBadValuesAndFilesThatAreNotFiles) {
    TempDir dir;
    const std::string good = "1\tA1\tN\t50\t10\t-10\n";
    struct Case {
        const char* name;
        std::string path;
        int16_t code;
        std::string message;
    };
    const auto file = [&](const char* name, const std::string& rows) {
        return dir.write(name, cgats(kLabFormat, rows));
    };
    // The files are written while this table is built. 1e39 fits a double but exceeds the largest
    // float, about 3.4e38, and 1e999 exceeds both; the two share one message. A number must fill
    // its whole field, so 12abc is refused. The last file has 67108865 bytes, one more than 64
    // MiB.
    const Case cases[] = {
        {"NaN", file("nan.txt", good + "2\tA2\tN\tnan\t0\t0\n"), EngineResult::BadValue,
         "line 7, field LAB_L: \"nan\" is not a finite number"},
        {"infinity", file("inf.txt", "1\tA1\tN\t50\t-inf\t0\n"), EngineResult::BadValue,
         "line 6, field LAB_A: \"-inf\" is not a finite number"},
        {"1e39", file("huge.txt", good + "2\tA2\tN\t50\t0\t1e39\n"), EngineResult::BadValue,
         "line 7, field LAB_B: \"1e39\" is out of range"},
        {"1e999", file("over.txt", "1\tA1\tN\t1e999\t0\t0\n"), EngineResult::BadValue,
         "line 6, field LAB_L: \"1e999\" is out of range"},
        {"text", file("text.txt", "1\tA1\tN\t50\t12abc\t0\n"), EngineResult::BadValue,
         "line 6, field LAB_A: \"12abc\" is not a finite number"},
        {"decimal comma", file("comma.txt", "1\tA1\tN\t0,4512\t0\t0\n"), EngineResult::BadValue,
         "line 6, field LAB_L: \"0,4512\" has a decimal comma (numbers take a decimal point)"},
        {"missing field", file("short.txt", good + "2\tA2\tN\t60\n"), EngineResult::BadValue,
         "line 7, field LAB_A: \"\" is missing"},
        {"FIFO", dir.fifo("pipe.txt"), EngineResult::CouldNotStart, "is not a regular file"},
        {"/dev/zero", "/dev/zero", EngineResult::CouldNotStart, "is not a regular file"},
        {"beyond 64 MiB", dir.write("big.txt", std::string((64 << 20) + 1, '#')),
         EngineResult::CouldNotStart, "is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementSet set;
        // The reader reports on stderr, so the capture has to start before the call and is ended
        // right after it.
        testing::internal::CaptureStderr();
        const int16_t code = ReadCGATSMeasurements(c.path.c_str(), set);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code);
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Good rows read ahead of the bad one must not stay behind: a refused file leaves the set
        // empty.
        EXPECT_EQ(set.count, 0);
    }
}

TEST(ReadCGATSMeasurements, IndicesFromOneCountFromZeroAndRowsWithoutIdentifierKeepTheirLine) {
    TempDir dir;
    // This format has no SAMPLE_LOC column, so the identifier has to come from elsewhere.
    const std::string path =
        dir.write("m.txt", cgats("SAMPLE_ID\tCONTROL\tRGB_R\tRGB_G\tRGB_B",
                                 "0\tN\t1\t2\t3\n1\tI\t4\t5\t6\n", "KEYWORD\t\"CONTROL\"\n"));
    MeasurementSet set;
    ASSERT_EQ(ReadCGATSMeasurements(path.c_str(), set), 0);
    ASSERT_EQ(set.count, 2);
    // The chart model's files: SAMPLE_ID is the identifier, the index is the line.
    EXPECT_STREQ(set.records[1].identifier, "1");
    EXPECT_EQ(set.records[1].index, 1);
    EXPECT_STREQ(set.records[1].flags, "I");
}

// One call of a text helper: the bytes of the file, the buffer size passed in, and the code and
// buffer content expected afterwards.
struct HelperCase {
    const char* name;
    std::string bytes;
    const char* key; // null: ReadCGATSComment
    std::size_t capacity;
    int16_t code;
    const char* value;
};

TEST(CgatsFileHelpers, CommentAndKeyValues) {
    // A key counts at the start of a line or after a tab, not inside a longer name. Its value runs
    // to a tab or LF, loses its quotes but keeps a CR; without such an end the key is treated as
    // absent. The capacity includes the terminator, so 5 leaves ABCD of ABCDEFGHIJ. A comment is
    // the line after BEGIN_COMMENT with its line end.
    const HelperCase cases[] = {
        {"MaxValue with CR LF", "A=1\r\nMaxValue=65535\r\nB=2\r\n", "MaxValue=", 64, 0, "65535\r"},
        {"quoted value", "Make='Velmor Cam'\tnext\n", "Make=", 64, 0, "Velmor Cam"},
        {"value cut to the buffer", "CameraModel=ABCDEFGHIJ\n", "CameraModel=", 5, 0, "ABCD"},
        {"key absent", "A=1\n", "MaxValue=", 64, -1, "untouched"},
        {"key ending a longer name first", "UniqueCameraModel=U\nCameraModel=M\n",
         "CameraModel=", 64, 0, "M"},
        {"key only inside a longer name", "UniqueCameraModel=U\n", "CameraModel=", 64, -1,
         "untouched"},
        {"key after a tab", "CameraMake=A\tCameraModel=B\n", "CameraModel=", 64, 0, "B"},
        {"no terminator", "MaxValue=65535", "MaxValue=", 64, -1, "untouched"},
        {"comment line", "X\nBEGIN_COMMENT\n6 columns\r\nEND_COMMENT\n", nullptr, 64, 0,
         "6 columns\r\n"},
        {"comment cut to the buffer", "BEGIN_COMMENT\n123456789\n", nullptr, 4, 0, "123"},
        {"no comment", "X\nY\n", nullptr, 64, -1, "untouched"},
        {"comment at the end", "BEGIN_COMMENT", nullptr, 64, -1, "untouched"},
    };
    TempDir dir;
    for (const HelperCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("t.txt", c.bytes);
        // Filled anew for each case, so a failing call that writes into the buffer is noticed.
        char buffer[64] = "untouched";
        const int16_t code = c.key ? ReadFileKeyValue(path.c_str(), c.key, buffer, c.capacity)
                                   : ReadCGATSComment(path.c_str(), buffer, c.capacity);
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(buffer, c.value);
    }
    char buffer[64] = "untouched";
    const std::string missing = dir.file("missing.txt");
    EXPECT_EQ(ReadFileKeyValue(missing.c_str(), "A=", buffer, sizeof buffer), -1);
    EXPECT_EQ(ReadCGATSComment(missing.c_str(), buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "untouched");

    // The length is given because the text holds a NUL: 8 + 1 + 11 = 20 bytes. Without it the
    // string would end after TOP_LEFT.
    const std::string chart = dir.write("c.txt", std::string("TOP_LEFT\0BY_COLUMNS\n", 20));
    // The search must go on past the NUL, where a C string function would stop.
    EXPECT_TRUE(FileContainsText(chart.c_str(), "BY_COLUMNS"));
    EXPECT_FALSE(FileContainsText(chart.c_str(), "BY_ROWS"));
    EXPECT_FALSE(FileContainsText(missing.c_str(), "TOP_LEFT"));
}

} // namespace
