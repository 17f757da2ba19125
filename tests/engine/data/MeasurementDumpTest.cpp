/*
 * Checks the writing side of MeasurementSet: the exact text of a dump, the refusals, and that the
 * text can be read back. The ChartDump fixture reads the measured and the reference chart, joins
 * them with CompareMeasurementSets, and lets tests dump the result under different field masks.
 * Spectra and user columns are tested on small sets built by hand. The later tests cover
 * DumpMeasurementsForProfile and the independence from the locale; both change process-wide state,
 * which they put back before any assertion that could leave the test.
 */
#include "TempDir.h"
#include "base/ResultCodes.h"
#include "data/CgatsReader.h"
#include "data/MeasurementSet.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = VELMOR_FIXTURE_DIR;

std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes as written, since dumps are compared character by character.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The text between "BEGIN_DATA_FORMAT\n" and "\nEND_DATA_FORMAT", and the data rows.
std::string formatLine(const std::string& text) {
    // 18 is the length of the marker with its line break, so the result starts at the first column
    // name. The tab after the last name is kept.
    const std::size_t begin = text.find("BEGIN_DATA_FORMAT\n") + 18;
    return text.substr(begin, text.find("\nEND_DATA_FORMAT") - begin);
}

std::vector<std::string> dataRows(const std::string& text) {
    // The line break in the marker keeps the search from stopping at BEGIN_DATA_FORMAT; the marker
    // is 11 characters long. The end is looked for from there on.
    const std::size_t begin = text.find("BEGIN_DATA\n") + 11;
    return lines(text.substr(begin, text.find("END_DATA\n", begin) - begin));
}

// The reference of the 24-patch chart carrying the measured device values, as the builders
// dump it.
class ChartDump : public ::testing::Test {
protected:
    // Both sets must be read before the comparison, which brings the measured device values into
    // set_. A failure here keeps the test body from running on a half-filled set.
    void SetUp() override {
        const std::string measured = kFixtures + "/colorchecker24_measurement_rgb.cgats";
        const std::string published = kFixtures + "/colorchecker24_reference_lab.cgats";
        MeasurementSet measurement;
        ASSERT_EQ(ReadCGATSMeasurements(measured.c_str(), measurement), 0);
        ASSERT_EQ(ReadCGATSMeasurements(published.c_str(), set_), 0);
        ASSERT_EQ(CompareMeasurementSets(measurement, set_), 0);
    }
    // Writes to the same CamData.CIE each time, so a later dump replaces the earlier one; a test
    // may also open that file itself afterwards. The default comment of -1 is what the tests pass
    // when they want no comment.
    std::string dump(uint32_t mask, const char* descriptor = nullptr, int comment = -1) {
        const std::string path = dir_.file("CamData.CIE");
        EXPECT_EQ(set_.writeCGATS(path.c_str(), mask, comment, descriptor), 0);
        return readFile(path);
    }
    TempDir dir_;
    MeasurementSet set_;
};

TEST_F(ChartDump, ProfileDumpLayout) {
    const std::string text = dump(kProfileDumpFields, "DESCRIPTOR\t\"UniqueCameraModel='X'\"\n", 6);
    // rfind with position 0 can match at the start alone, so a result of 0 means the text begins
    // with this header.
    EXPECT_EQ(
        text.rfind("Reference File\n\nKEYWORD\tCONTROL\nKEYWORD\tSAMPLE_LOC\nPATCHES 24\n\n"
                   "\nBEGIN_COMMENT\n6\nEND_COMMENT\n\nDESCRIPTOR\t\"UniqueCameraModel='X'\"\n\n"
                   "\nBEGIN_DATA_FORMAT\n",
                   0),
        0u);
    EXPECT_EQ(formatLine(text), "SAMPLE_LOC\tCONTROL\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B\t");
    const std::vector<std::string> rows = dataRows(text);
    ASSERT_EQ(rows.size(), 24u);
    // Device values have two decimals and L*a*b* three, and a tab follows the last field as well.
    EXPECT_EQ(rows[0], "A1\tN\t44.12\t20.94\t14.47\t37.986\t13.555\t14.059\t");
    EXPECT_EQ(rows[18].substr(0, 7), "D1\tGBW\t");
    EXPECT_EQ(text.substr(text.size() - 9), "END_DATA\n");
}

TEST_F(ChartDump, RowsWithoutIdentifierFlagsOrIgnored) {
    // Without an identifier the row gets its number counted from 1, so record 2 is written as 3;
    // empty flags are written as N.
    set_.records[2].identifier[0] = '\0';
    set_.records[3].flags[0] = '\0';
    std::strcpy(set_.records[0].flags, "I");
    std::vector<std::string> rows = dataRows(dump(kProfileDumpFields));
    EXPECT_EQ(rows[2].substr(0, 4), "3\tN\t");
    EXPECT_EQ(rows[3].substr(0, 5), "A4\tN\t");
    const std::string skipped = dump(kProfileDumpFields | kDumpSkipIgnored);
    // The header still gives the size of the set, although one row fewer is written.
    EXPECT_NE(skipped.find("PATCHES 24\n"), std::string::npos);
    rows = dataRows(skipped);
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(rows[0].substr(0, 3), "A2\t");
    EXPECT_EQ(rows[1].substr(0, 2), "2\t"); // running number of the written rows
}

// What we write, we and Little CMS read back: values within the printed precision.
TEST_F(ChartDump, RoundTripThroughOurReaderAndLittleCms) {
    const uint32_t mask = kDumpSampleId | kProfileDumpFields | kDumpXYZ | kDumpDeltaE;
    // Gives each patch its own difference, from 0 to 5.75, so that a mixed-up row would show.
    for (int i = 0; i < set_.count; ++i)
        set_.records[i].deltaE = 0.25f * static_cast<float>(i);
    const std::string text = dump(mask);
    MeasurementSet back;
    const std::string path = dir_.file("CamData.CIE");
    ASSERT_EQ(ReadCGATSMeasurements(path.c_str(), back), 0);
    ASSERT_EQ(back.count, 24);
    EXPECT_EQ(back.dataSpace, MeasurementSet::kRGB);
    EXPECT_EQ(back.colorimetricSpace, MeasurementSet::kLab);

    // The dump carries no NUMBER_OF_FIELDS and NUMBER_OF_SETS, which Little CMS requires.
    std::string counted = text;
    cmsHANDLE lcms = cmsIT8LoadFromFile(nullptr, path.c_str());
    if (!lcms) {
        // 13 fields: SAMPLE_ID, SAMPLE_LOC, CONTROL, three each of RGB, LAB and XYZ, and DE2000.
        counted.insert(counted.find("BEGIN_DATA_FORMAT"), "NUMBER_OF_FIELDS 13\n");
        counted.insert(counted.find("BEGIN_DATA\n"), "NUMBER_OF_SETS 24\n");
        const std::string countedPath = dir_.write("counted.txt", counted);
        lcms = cmsIT8LoadFromFile(nullptr, countedPath.c_str());
    }
    ASSERT_NE(lcms, nullptr);
    const char* labColumns[] = {"LAB_L", "LAB_A", "LAB_B"};
    const char* rgbColumns[] = {"RGB_R", "RGB_G", "RGB_B"};
    const char* xyzColumns[] = {"XYZ_X", "XYZ_Y", "XYZ_Z"};
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const MeasurementRecord& written = set_.records[i];
        const MeasurementRecord& read = back.records[i];
        EXPECT_STREQ(read.identifier, written.identifier);
        EXPECT_STREQ(read.flags, written.flags);
        EXPECT_EQ(read.index, i);
        // Looks a column up by name, so the checks do not depend on the order in which the dump
        // writes them.
        const auto column = [&](const char* name) {
            return cmsIT8GetDataRowColDbl(lcms, i, cmsIT8FindDataFormat(lcms, name));
        };
        const std::string sample =
            cmsIT8GetDataRowCol(lcms, i, cmsIT8FindDataFormat(lcms, "SAMPLE_LOC"));
        EXPECT_EQ(sample, written.identifier);
        for (int c = 0; c < 3; ++c) {
            // Against the written record the tolerance is half a unit of the last printed digit:
            // 0.005 for two decimals, 0.0005 for three. The two readers parse the same text, so
            // between them 1e-4 is enough.
            EXPECT_NEAR(read.device[c], written.device[c], 0.005);
            EXPECT_NEAR(read.Lab[c], written.Lab[c], 0.0005);
            EXPECT_NEAR(column(rgbColumns[c]), read.device[c], 1e-4);
            EXPECT_NEAR(column(labColumns[c]), read.Lab[c], 1e-4);
            EXPECT_NEAR(column(xyzColumns[c]), written.XYZ[c], 0.0005);
        }
        EXPECT_NEAR(column("DE2000"), written.deltaE, 0.005);
    }
    cmsIT8Free(lcms);
}

// A spectral set of `bands` values from 380 nm by 5 nm.
void makeSpectralSet(MeasurementSet& set, int bands) {
    // A failed ASSERT leaves this helper, not the calling test.
    ASSERT_EQ(set.allocate(2), 0);
    set.dataSpace = MeasurementSet::kLab;
    set.spectral = 1;
    for (int i = 0; i < 2; ++i) {
        MeasurementRecord& record = set.records[i];
        record = MeasurementRecord{};
        std::snprintf(record.identifier, sizeof record.identifier, "A%d", i + 1);
        record.spectrum.start = 380;
        record.spectrum.step = 5;
        // The end is the wavelength of the last band: 119 bands give 380 + 118 * 5 = 970.
        record.spectrum.end = 380 + (bands - 1) * 5;
        // The record number is added to each value, so the second record starts 11.0, 11.5, 12.0
        // and cannot be confused with the first.
        for (int b = 0; b < bands; ++b)
            record.spectrum.values[b] = 10.0 + b * 0.5 + i;
    }
}

struct WriteCase {
    const char* name;
    int bands;          // 0: an empty set
    std::string folder; // relative to the test folder; "missing/" does not exist
    uint32_t mask;
    int16_t code;
};

TEST(MeasurementSetWriteCGATS, FailuresLeaveNoFile) {
    // A set of 120 bands is refused just when the mask asks for spectra; 119 is the most that can
    // be written.
    const WriteCase cases[] = {
        {"119 bands", 119, "", kDumpSampleLoc | kDumpSpectrum, 0},
        {"120 bands", 120, "", kDumpSampleLoc | kDumpSpectrum, EngineResult::NotUsable},
        {"120 bands without spectra", 120, "", kDumpSampleLoc | kDumpLab, 0},
        {"empty set", 0, "", kProfileDumpFields, EngineResult::EmptySet},
        {"folder missing", 3, "missing/", kProfileDumpFields, EngineResult::CouldNotStart},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MeasurementSet set;
        if (c.bands > 0)
            makeSpectralSet(set, c.bands);
        const std::string path = dir.file(c.folder + "dump.txt");
        EXPECT_EQ(set.writeCGATS(path.c_str(), c.mask, -1, nullptr), c.code);
        // Counts what is in the folder, so a partial or temporary file left by a failed write
        // would be found too.
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, c.code == 0 ? 1 : 0);
        // The layout below applies to the one case that writes spectra and succeeds.
        if (c.code != 0 || !(c.mask & kDumpSpectrum))
            continue;
        const std::string text = readFile(path);
        const std::string format = formatLine(text);
        EXPECT_EQ(format.rfind("SAMPLE_LOC\tR_380\tR_385\t", 0), 0u);
        EXPECT_NE(format.find("\tR_970\t"), std::string::npos);
        EXPECT_EQ(dataRows(text)[1].substr(0, 20), "A2\t11.0000\t11.5000\t1");
    }
}

TEST(MeasurementSetWriteCGATS, UserColumnsAndExtraChannels) {
    MeasurementSet set;
    ASSERT_EQ(set.allocate(1), 0);
    set.dataSpace = MeasurementSet::colourChannels(5);
    set.channelCount = 5;
    set.records[0] = MeasurementRecord{};
    for (int c = 0; c < 5; ++c)
        set.records[0].device[c] = static_cast<float>(c + 1);
    const uint16_t userColumns = 1;
    // The first two bytes of entry 0 hold the number of user columns; the names start after them.
    std::memcpy(set.channelNames[0], &userColumns, sizeof userColumns);
    // With one user column among five channels, the last channel carries its name.
    std::strcpy(set.channelNames[4] + 2, "GLOSS");
    TempDir dir;
    const std::string path = dir.file("d.txt");
    ASSERT_EQ(
        set.writeCGATS(path.c_str(), kDumpRGB | kDumpExtraChannels | kDumpUserColumns, -1, nullptr),
        0);
    const std::string text = readFile(path);
    EXPECT_NE(text.find("KEYWORD\tSAMPLE_LOC\nKEYWORD\tGLOSS\n\nPATCHES 1\n"), std::string::npos);
    // Channels beyond RGB are numbered from MCH0. The fifth value therefore appears twice, as MCH1
    // and as GLOSS.
    EXPECT_EQ(formatLine(text), "RGB_R\tRGB_G\tRGB_B\tMCH0\tMCH1\tGLOSS\t");
    // Values are padded to five characters, hence the blank before each.
    EXPECT_EQ(dataRows(text)[0], " 1.00\t 2.00\t 3.00\t 4.00\t 5.00\t 5.00\t");
}

// The builders' dump: kept in the dump folder, or made in a private folder that goes away.
TEST_F(ChartDump, ProfileDumpWithAndWithoutFolder) {
    std::string kept;
    ASSERT_EQ(DumpMeasurementsForProfile(set_, dir_.path().c_str(), "Velmor X", kept), 0);
    EXPECT_EQ(kept, readFile(dir_.file("CamData.CIE")));
    EXPECT_NE(kept.find("\nDESCRIPTOR\t\"UniqueCameraModel='Velmor X'\"\n"), std::string::npos);

    // The private folder is made under TMPDIR: a folder of this test's own, so that other
    // processes' dumps cannot change the count.
    const std::filesystem::path temp = dir_.path() / "tmp";
    std::filesystem::create_directory(temp);
    const char* const previous = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = previous ? previous : "";
    ASSERT_EQ(setenv("TMPDIR", temp.c_str(), 1), 0);
    std::string text;
    // The code is kept and asserted after TMPDIR is restored; a fatal assertion here would leave
    // the changed variable to later tests.
    const int16_t code = DumpMeasurementsForProfile(set_, nullptr, "Velmor X", text);
    if (previous)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_EQ(code, 0);
    // The text must not depend on whether a folder was given.
    EXPECT_EQ(text, kept);
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << "the private folder is left behind";

    MeasurementSet empty;
    EXPECT_EQ(DumpMeasurementsForProfile(empty, nullptr, "Velmor X", text), EngineResult::EmptySet);
}

// Numbers are written and read with a decimal point whatever the user's locale.
TEST_F(ChartDump, DecimalCommaLocaleGivesTheSameBytesAndValues) {
    const std::string underC = dump(kProfileDumpFields | kDumpXYZ);
    // A null result means the system lacks this locale, and the test is skipped rather than passed
    // unproven.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    char decimal[16];
    // Proves that the C library now prints a comma; otherwise the comparison below would show
    // nothing.
    std::snprintf(decimal, sizeof decimal, "%.1f", 1.5);
    EXPECT_STREQ(decimal, "1,5");
    const std::string underGerman = dump(kProfileDumpFields | kDumpXYZ);
    MeasurementSet reread;
    const std::string path = kFixtures + "/colorchecker24_reference_lab.cgats";
    const int16_t code = ReadCGATSMeasurements(path.c_str(), reread);
    // Restored ahead of the fatal assertions, so that a failure does not leave the German locale
    // to the tests that follow.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(underGerman, underC);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(reread.count, 24);
    EXPECT_FLOAT_EQ(reread.records[0].Lab[0], 37.986f);
    EXPECT_FLOAT_EQ(reread.records[23].Lab[2], -0.973f);
}

} // namespace
