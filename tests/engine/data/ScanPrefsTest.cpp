/*
 * Preference files are written into a temporary folder, read with ReadScanPrefsFile, and the
 * resulting record is compared with the defaults. A read overwrites just the fields whose keys it
 * finds, so each record starts from defaults() and an untouched field must still equal the copy in
 * prefs_. The defaults live in one process-wide instance shared by all the tests here, which is
 * why it is cleared and refilled before use. The table covers syntax, line ends, number parsing
 * and the size limit; the later tests cover paths that cannot be opened, the overload that fills
 * the shared instance, and the numeric locale.
 */
#include "data/ScanPrefs.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

using namespace std::string_literals;

class ScanPrefsFile : public ::testing::Test {
protected:
    void SetUp() override { prefs_ = defaults(); }

    // Clears the shared instance before setting the defaults, because SetDefaultScanPrefs leaves
    // some fields alone and values from an earlier test would otherwise survive. The result is a
    // copy, so a test may change its record without touching the instance.
    static ScanPrefs defaults() {
        defaultScanPrefs() = ScanPrefs{};
        SetDefaultScanPrefs(nullptr);
        return defaultScanPrefs();
    }

    // Returns the path of the written file. The name is fixed, so a test has one preference file
    // at a time.
    std::string write(const std::string& bytes) { return dir_.write("ScanPrefs", bytes); }

    TempDir dir_;
    ScanPrefs prefs_{};
};

// The record is zeroed first, so the nonzero values checked below can only come from
// SetDefaultScanPrefs. The two fields set to 1 by hand show which ones it leaves alone.
TEST(ScanPrefsDefaults, SetsDocumentedValuesAndKeepsTheRest) {
    // This is a reference to the shared instance, so the call with nullptr below shows its effect
    // through it.
    ScanPrefs& prefs = defaultScanPrefs();
    prefs = ScanPrefs{};
    prefs.map_relative = 1;
    prefs.lut_grid_flag = 1;
    EXPECT_EQ(SetDefaultScanPrefs(nullptr), 0);
    EXPECT_FLOAT_EQ(prefs.white_luminance, 98.0f);
    EXPECT_FLOAT_EQ(prefs.deviceWhiteLevel[0], 255.0f);
    EXPECT_FLOAT_EQ(prefs.deviceWhiteLevel[2], 255.0f);
    EXPECT_EQ(prefs.poly_quality, 5);
    EXPECT_FLOAT_EQ(prefs.curveFactor, 1.0f);
    EXPECT_EQ(prefs.map_white_maintain_hue, 1);
    EXPECT_EQ(prefs.map_in_XYZ, 1);
    EXPECT_EQ(prefs.map_in_LAB, 0);
    EXPECT_EQ(prefs.iterate_on_gamma, 1);
    EXPECT_EQ(prefs.iterate_on_gamma_basic, 1);
    EXPECT_EQ(prefs.merge_transform_with_alt, 1);
    EXPECT_EQ(prefs.jobSwitches[0], 1);
    EXPECT_EQ(prefs.jobSwitches[1], 1);
    EXPECT_STREQ(prefs.added_point_file, "");
    // Fields the defaults do not set keep their values.
    EXPECT_EQ(prefs.map_relative, 1);
    EXPECT_EQ(prefs.lut_grid_flag, 1);
}

// Each case: file bytes, expected status, and a check of the record read from them.
struct FileCase {
    const char* name;
    std::string bytes;
    ScanPrefsReadStatus status;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*check)(const ScanPrefs& read, const ScanPrefs& defaults);
};

// Compares the fields that the table's files try to set, so a key that was wrongly accepted shows
// up here. A field outside this list could change unnoticed; extend it when a new key enters the
// table.
void unchanged(const ScanPrefs& read, const ScanPrefs& defaults) {
    EXPECT_EQ(read.poly_quality, defaults.poly_quality);
    EXPECT_EQ(read.iterate_on_gamma, defaults.iterate_on_gamma);
    EXPECT_EQ(read.iterate_on_gamma_basic, defaults.iterate_on_gamma_basic);
    EXPECT_EQ(read.map_relative, defaults.map_relative);
    EXPECT_EQ(read.map_in_LAB, defaults.map_in_LAB);
    EXPECT_STREQ(read.added_point_file, defaults.added_point_file);
}

TEST_F(ScanPrefsFile, TableOfFiles) {
    // This header is 11 bytes and "poly_quality 2\n" is 15. The two size cases therefore pad with
    // 255974 and 255973 '#' characters to reach exactly 256000 and 255999 bytes, one on each side
    // of the limit.
    const std::string block = "BEGIN_DATA\n";
    const FileCase cases[] = {
        {"basic key clears only itself", "BEGIN_DATA\niterate_on_gamma_basic 0\nEND_DATA\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) {
             // Keys match as substrings and iterate_on_gamma is contained in this longer key, so a
             // reader that tried the short name alone would clear the wrong field.
             EXPECT_EQ(r.iterate_on_gamma_basic, 0);
             EXPECT_EQ(r.iterate_on_gamma, 1);
         }},
        {"plain iterate_on_gamma", "BEGIN_DATA\niterate_on_gamma\t0\nEND_DATA\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) {
             EXPECT_EQ(r.iterate_on_gamma, 0);
             EXPECT_EQ(r.iterate_on_gamma_basic, 1);
         }},
        {"order rounds half up", "BEGIN_DATA\npoly_quality 2.6\nEND_DATA\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) { EXPECT_EQ(r.poly_quality, 3); }},
        {"order 2.4 rounds down", "BEGIN_DATA\npoly_quality, 2.4\nEND_DATA\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) { EXPECT_EQ(r.poly_quality, 2); }},
        {"flags take any nonzero number",
         "BEGIN_DATA\nmap_relative -7\nmap_in_LAB,\t ,0.5\nEND_DATA\n", ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) {
             // The result is stored as 1, not as the number read. A value of 0.5 must count as
             // set, so it may not be cut to an integer first; a mixed run of commas, tabs and
             // spaces is one separator.
             EXPECT_EQ(r.map_relative, 1);
             EXPECT_EQ(r.map_in_LAB, 1);
         }},
        {"key matched as a substring", "BEGIN_DATA\nmy_map_relative_flag 1\nEND_DATA\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) { EXPECT_EQ(r.map_relative, 1); }},
        {"text value", "BEGIN_DATA\nadded_point_file extra points.txt \nEND_DATA\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) {
             // The blank inside the name is kept and the one at the end is dropped.
             EXPECT_STREQ(r.added_point_file, "extra points.txt");
         }},
        {"keys outside the data block", "poly_quality 2\nBEGIN_DATA\nEND_DATA\nmap_relative 1\n",
         ScanPrefsReadStatus::Read, unchanged},
        {"indented keys", "BEGIN_DATA\n  poly_quality 3\n\t map_relative,1\n \t\nEND_DATA\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) {
             EXPECT_EQ(r.poly_quality, 3);
             EXPECT_EQ(r.map_relative, 1);
         }},
        {"comments skipped", "BEGIN_DATA\n# poly_quality 2\nEND_DATA\n", ScanPrefsReadStatus::Read,
         unchanged},
        {"CR line ends", "BEGIN_DATA\rpoly_quality 3\r\r\rmap_relative 1\rEND_DATA\r",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) {
             // A run of bare CRs is just a row of empty lines, and the key after it is still
             // found.
             EXPECT_EQ(r.poly_quality, 3);
             EXPECT_EQ(r.map_relative, 1);
         }},
        {"CRLF line ends", "BEGIN_DATA\r\npoly_quality 4\r\nEND_DATA\r\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) { EXPECT_EQ(r.poly_quality, 4); }},
        {"no final line end", "BEGIN_DATA\npoly_quality 1", ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) { EXPECT_EQ(r.poly_quality, 1); }},
        {"empty file", "", ScanPrefsReadStatus::Read, unchanged},
        {"unknown keys", "BEGIN_DATA\ncolour_of_sky 3\nEND_DATA\n", ScanPrefsReadStatus::Read,
         unchanged},
        {"values that do not parse",
         "BEGIN_DATA\npoly_quality high\nmap_relative\nmap_in_LAB nan\nEND_DATA\n",
         ScanPrefsReadStatus::Read, unchanged},
        {"order out of range",
         "BEGIN_DATA\npoly_quality 1e30\npoly_quality -3\npoly_quality 0\nEND_DATA\n",
         ScanPrefsReadStatus::Read, unchanged},
        {"binary bytes", "BEGIN_DATA\n\x00\xff\x01poly\x7f\n\x80\x81 2\nEND_DATA"s,
         ScanPrefsReadStatus::Read, unchanged},
        {"very long line", block + std::string(200000, 'x') + " 1\npoly_quality 2\n",
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) { EXPECT_EQ(r.poly_quality, 2); }},
        {"file name longer than the field", block + "added_point_file " + std::string(300, 'f'),
         ScanPrefsReadStatus::Read, unchanged},
        {"256000 bytes ignored whole",
         block + "poly_quality 2\n" + std::string(256000 - block.size() - 15, '#'),
         ScanPrefsReadStatus::TooLarge, unchanged},
        {"one byte less is read",
         block + "poly_quality 2\n" + std::string(255999 - block.size() - 15, '#'),
         ScanPrefsReadStatus::Read,
         [](const ScanPrefs& r, const ScanPrefs&) { EXPECT_EQ(r.poly_quality, 2); }},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps one file's values from leaking into the next check.
        ScanPrefs read = defaults();
        EXPECT_EQ(ReadScanPrefsFile(write(c.bytes).c_str(), read), c.status);
        c.check(read, prefs_);
    }
}

// Neither a missing file nor a FIFO or a device blocks or changes anything.
TEST_F(ScanPrefsFile, MissingFileOrNoFileChangesNothing) {
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end,
    // so a reader that treated them as ordinary files would hang here instead of failing.
    for (const std::string& path :
         {dir_.file("absent"), dir_.fifo("pipe"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        ScanPrefs read = defaults();
        EXPECT_EQ(ReadScanPrefsFile(path.c_str(), read), ScanPrefsReadStatus::CannotOpen);
        unchanged(read, prefs_);
    }
}

// The overload without a record argument writes to the instance that defaultScanPrefs() returns.
TEST_F(ScanPrefsFile, FillsTheProcessWideInstance) {
    const std::string path = write("BEGIN_DATA\npoly_quality 3\nEND_DATA\n");
    defaults();
    EXPECT_EQ(ReadScanPrefsFile(path.c_str()), ScanPrefsReadStatus::Read);
    EXPECT_EQ(defaultScanPrefs().poly_quality, 3);
    // Puts poly_quality back to its default, so the 3 does not stay behind in the shared instance.
    SetDefaultScanPrefs(nullptr);
}

// German number format uses a comma, so a parser that follows the locale would stop at the point
// in 2.6 and yield 2. The expected 3 proves that the fraction was read.
TEST_F(ScanPrefsFile, NumbersUseADecimalPointInEveryLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because a later setlocale call may overwrite the string behind the
    // returned pointer.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so skipping needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    ScanPrefs read = defaults();
    EXPECT_EQ(ReadScanPrefsFile(write("BEGIN_DATA\npoly_quality 2.6\nEND_DATA\n").c_str(), read),
              ScanPrefsReadStatus::Read);
    // The locale belongs to the whole process and must be restored before the test ends. The check
    // above does not stop the test on failure, so this step is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(read.poly_quality, 3);
}

} // namespace
