/*
 * Loads illuminant spectra from text files and checks the wavelength range, the values by index
 * and the error reports. Most inputs are built by illuminantText, written into a temporary folder
 * and loaded through the load helper, which returns the result code along with the error text.
 * Spectra installed with ArgyllCMS are also loaded, after their columns are renamed, and compared
 * with what lcms2 reads from the same originals. The failure test loads a good spectrum first and
 * runs its cases on that one object, so that a refused file must leave the range, values and name
 * as they were.
 */
#include "Illuminant.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kArgyllFolder = "/usr/share/color/argyll/ref/";

// An illuminant text with the given wavelength columns and rows (cells separated by blanks).
// Without rows it declares no set count, since the parser refuses a count of 0.
std::string illuminantText(const std::string& columns, const std::vector<std::string>& rows) {
    // The field count is taken from the column names themselves, so the declared number matches
    // the format block: "SAMPLE_ID nm400 nm410" gives 3. Extra blanks between names do not change
    // it.
    std::istringstream names(columns);
    std::string name;
    int fieldCount = 0;
    while (names >> name) {
        ++fieldCount;
    }
    std::ostringstream text;
    text << "IS12642\nORIGINATOR \"Velmorix tests\"\nDESCRIPTOR \"illuminant\"\nCREATED \"today\"\n"
         << "NUMBER_OF_FIELDS " << fieldCount << "\nBEGIN_DATA_FORMAT\n"
         << columns << "\nEND_DATA_FORMAT\n";
    if (!rows.empty()) {
        text << "NUMBER_OF_SETS " << rows.size() << '\n';
    }
    text << "BEGIN_DATA\n";
    for (const std::string& row : rows) {
        text << row << '\n';
    }
    text << "END_DATA\n";
    return text.str();
}

// A file that cannot be opened gives an empty string, which the ArgyllCMS test takes as the sign
// that it is not installed.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Loaded {
    IlluminantIF::LoadError result;
    QString errorText;
};

Loaded load(Illuminant& illuminant, const std::string& path) {
    // The marker text shows whether loadFromFile wrote to its error argument: it must survive a
    // successful load and those failures that have no details to give.
    Loaded loaded{IlluminantIF::NoError, QStringLiteral("untouched")};
    loaded.result = illuminant.loadFromFile(QString::fromStdString(path), loaded.errorText);
    return loaded;
}

TEST(IlluminantTest, NewIlluminantIsEmpty) {
    std::unique_ptr<IlluminantIF> illuminant(IlluminantIF::create());
    // Starting from -1 proves that the zeros come from range() and were not there before the call.
    int start = -1, end = -1, step = -1;
    illuminant->range(&start, &end, &step);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(illuminant->value(0), 0.0);
    EXPECT_TRUE(illuminant->name().isNull());
    illuminant->setName(QStringLiteral("Studio flash"));
    EXPECT_EQ(illuminant->name(), QStringLiteral("Studio flash"));
}

TEST(IlluminantTest, ArgyllSpectraNeedRenamedColumns) {
    for (const char* name : {"F8.sp", "CIE_C.sp"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(kArgyllFolder) + name;
        const std::string original = readFile(path);
        if (original.empty()) {
            // GTEST_SKIP returns from the test function, so one absent file ends the whole test
            // and not just this pass of the loop.
            GTEST_SKIP() << path << " is absent (Debian package argyll-ref)";
        }
        Illuminant illuminant;
        // The original column names are refused first, and step() must still be 0. The same object
        // then loads the renamed copy, which shows that a refusal does not stop a later load.
        EXPECT_EQ(load(illuminant, path).result, IlluminantIF::NoSpectralColumns);
        EXPECT_EQ(illuminant.step(), 0);

        // ArgyllCMS's SPEC_380 ... become nm380 ...; the keyword lines declaring them go, as the
        // dialect knows no such declarations for wavelength columns.
        QString renamed = QString::fromLatin1(original.c_str());
        // This has to run before the renaming below, which would also turn the quoted "SPEC_380"
        // into "nm380" and leave this pattern nothing to match.
        renamed.remove(QRegularExpression(QStringLiteral("KEYWORD \"SPEC_\\d+\"\\s*\\n")));
        renamed.replace(QRegularExpression(QStringLiteral("\\bSPEC_(\\d+)")),
                        QStringLiteral("nm\\1"));
        TempDir dir;
        const std::string copy = dir.write(name, renamed.toLatin1().toStdString());
        const Loaded loaded = load(illuminant, copy);
        ASSERT_EQ(loaded.result, IlluminantIF::NoError) << loaded.errorText.toStdString();
        EXPECT_EQ(loaded.errorText, QStringLiteral("untouched"));

        // Opens the original and not the renamed copy, so the expected numbers come from a second
        // reader and do not depend on the text replacements above. The handle has to be released
        // with cmsIT8Free.
        cmsHANDLE file = cmsIT8LoadFromFile(nullptr, path.c_str());
        ASSERT_NE(file, nullptr);
        const int first = static_cast<int>(cmsIT8GetPropertyDbl(file, "SPECTRAL_START_NM"));
        const int last = static_cast<int>(cmsIT8GetPropertyDbl(file, "SPECTRAL_END_NM"));
        const int bands = static_cast<int>(cmsIT8GetPropertyDbl(file, "SPECTRAL_BANDS"));
        EXPECT_EQ(illuminant.start(), first);
        EXPECT_EQ(illuminant.end(), last);
        EXPECT_EQ(illuminant.step(), 5);
        // Confirms the spacing of 5 nm on which the column names in the loop rest: 380 to 780, for
        // instance, would need 400 / 5 + 1 = 81 bands.
        ASSERT_EQ((last - first) / 5 + 1, bands);
        for (int i = 0; i < bands; ++i) {
            const std::string column = "SPEC_" + std::to_string(first + 5 * i);
            const double expected =
                cmsIT8GetDataRowColDbl(file, 0, cmsIT8FindDataFormat(file, column.c_str()));
            EXPECT_DOUBLE_EQ(illuminant.value(i), expected) << column;
        }
        EXPECT_EQ(illuminant.value(bands), 0.0);
        cmsIT8Free(file);
    }
}

TEST(IlluminantTest, WavelengthColumnsGiveRangeAndValues) {
    std::string nm400to700;
    std::string ones;
    // Gives 31 columns, (700 - 400) / 10 + 1, hence the 31 expected values of 1.0. Each piece
    // starts with a blank, so the strings can be joined straight to "SAMPLE_ID" and "A".
    for (int nm = 400; nm <= 700; nm += 10) {
        nm400to700 += " nm" + std::to_string(nm);
        ones += " 1";
    }
    struct Case {
        const char* what;
        std::string columns;
        std::vector<std::string> rows;
        int start, end, step;
        std::vector<double> values; // from index 0; the value past them reads 0.0
    };
    // Values follow their wavelength and not their place in the row: columns 380, 400, 390 holding
    // 1 3 2 read back as 1, 2, 3. Several rows are averaged by column, (1 + 3 + 5) / 3 = 3 and (10
    // + 20 + 60) / 3 = 30. With R_ first, the columns holding 9 must drop out, or the range would
    // reach 520. A single wavelength has no spacing to measure, and its step is expected to be
    // 1000.
    const std::vector<Case> cases = {
        {"nm400 to nm700",
         "SAMPLE_ID" + nm400to700,
         {"A" + ones},
         400,
         700,
         10,
         std::vector<double>(31, 1.0)},
        {"given out of order",
         "SAMPLE_ID SPECTRAL_380 SPECTRAL_400 SPECTRAL_390",
         {"A 1 3 2"},
         380,
         400,
         10,
         {1.0, 2.0, 3.0}},
        {"descending",
         "SAMPLE_ID R_420 R_410 R_400 R_390 R_380",
         {"A 5 4 3 2 1"},
         380,
         420,
         10,
         {1.0, 2.0, 3.0, 4.0, 5.0}},
        {"mean of the rows",
         "SAMPLE_ID nm500 nm505",
         {"A 1 10", "B 3 20", "C 5 60"},
         500,
         505,
         5,
         {3.0, 30.0}},
        {"other prefixes after R_ ignored",
         "SAMPLE_ID R_500 SPECTRAL_505 R_510 nm520",
         {"A 1 9 2 9"},
         500,
         510,
         10,
         {1.0, 2.0}},
        {"single column", "SAMPLE_ID nm555", {"A 42"}, 555, 555, 1000, {42.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Illuminant illuminant;
        const Loaded loaded =
            load(illuminant, dir.write("light.txt", illuminantText(c.columns, c.rows)));
        ASSERT_EQ(loaded.result, IlluminantIF::NoError) << loaded.errorText.toStdString();
        EXPECT_EQ(loaded.errorText, QStringLiteral("untouched"));
        EXPECT_EQ(illuminant.start(), c.start);
        EXPECT_EQ(illuminant.end(), c.end);
        EXPECT_EQ(illuminant.step(), c.step);
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_DOUBLE_EQ(illuminant.value(static_cast<int>(i)), c.values[i]) << i;
        }
        // Both the index just past the last value and -1 must read as 0.0, so callers get a number
        // for an index outside the spectrum.
        EXPECT_EQ(illuminant.value(static_cast<int>(c.values.size())), 0.0);
        EXPECT_EQ(illuminant.value(-1), 0.0);
    }
}

TEST(IlluminantTest, FailuresKeepTheEarlierIlluminant) {
    TempDir dir;
    Illuminant illuminant;
    illuminant.setName(QStringLiteral("kept"));
    // Sets the state that has to outlive the failures below: 400 to 450 in a step of 50, with the
    // values 7 and 8.
    ASSERT_EQ(
        load(illuminant, dir.write("good.txt", illuminantText("SAMPLE_ID nm400 nm450", {"A 7 8"})))
            .result,
        IlluminantIF::NoError);

    const std::string refused = "Tolvenaris vimbo qor Referenz File\n";
    struct Case {
        const char* what;
        std::string text; // empty: no file at all, or the file `path`
        IlluminantIF::LoadError result;
        const char* errorText; // null: the text stays untouched; from ':' on: after the path
        std::string path = {};
    };
    // Data rows are counted from 1 in the messages, so the nan in row B is in row 2. The value
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, and has its own message.
    // Wavelengths 380, 390, 410 imply a step of 10 and so a missing R_400, named with the prefix
    // in use. The widest range would lack almost two billion names; the list stops after 16 of
    // them, nm2 to nm17, and ends in dots.
    const Case cases[] = {
        {"missing file", "", IlluminantIF::CannotOpen, nullptr},
        {"a FIFO", "", IlluminantIF::CannotOpen, nullptr, dir.fifo("pipe.txt")},
        {"/dev/zero", "", IlluminantIF::CannotOpen, nullptr, "/dev/zero"},
        {"NaN", illuminantText("SAMPLE_ID nm400 nm410", {"A 1 2", "B 1 nan"}),
         IlluminantIF::BadValue, ": data row 2, field nm410: \"nan\" is not a finite number"},
        {"infinity", illuminantText("SAMPLE_ID nm400 nm410", {"A inf 2"}), IlluminantIF::BadValue,
         ": data row 1, field nm400: \"inf\" is not a finite number"},
        {"1e39", illuminantText("SAMPLE_ID nm400 nm410", {"A 1 1e39"}), IlluminantIF::BadValue,
         ": data row 1, field nm410: \"1e39\" is out of range"},
        {"text", illuminantText("SAMPLE_ID nm400 nm410", {"A 1x 2"}), IlluminantIF::BadValue,
         ": data row 1, field nm400: \"1x\" is not a finite number"},
        {"refused", refused, IlluminantIF::ParseFailed, "This is not a valid vimbo file\n"},
        {"no rows", illuminantText("SAMPLE_ID nm400 nm410", {}), IlluminantIF::NoData, nullptr},
        {"no wavelength columns", illuminantText("SAMPLE_ID XYZ_Y", {"A 100"}),
         IlluminantIF::NoSpectralColumns, nullptr},
        {"a gap", illuminantText("SAMPLE_ID R_380 R_390 R_410", {"A 1 2 3"}),
         IlluminantIF::MissingSpectralColumns, " R_400"},
        {"two gaps", illuminantText("SAMPLE_ID nm400 nm410 nm440", {"A 1 2 3"}),
         IlluminantIF::MissingSpectralColumns, " nm420 nm430"},
        {"a range too wide to list", illuminantText("SAMPLE_ID nm0 nm1 nm2000000000", {"A 1 2 3"}),
         IlluminantIF::MissingSpectralColumns,
         " nm2 nm3 nm4 nm5 nm6 nm7 nm8 nm9 nm10 nm11 nm12 nm13 nm14 nm15 nm16 nm17 ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A path given in the case wins; otherwise an empty text means a name at which no file was
        // written, and other text goes into bad.txt, which is written anew for the case.
        const std::string path = !c.path.empty()  ? c.path
                                 : c.text.empty() ? dir.file("absent.txt")
                                                  : dir.write("bad.txt", c.text);
        const Loaded loaded = load(illuminant, path);
        EXPECT_EQ(loaded.result, c.result);
        if (c.errorText && c.errorText[0] == ':') {
            // Messages about a value begin with the path of the file, which is not known when the
            // table is written, so it is put in front here.
            EXPECT_EQ(loaded.errorText, QString::fromStdString(path) + QLatin1String(c.errorText));
        } else if (c.errorText) {
            EXPECT_EQ(loaded.errorText, QString::fromLatin1(c.errorText));
        } else if (c.result != IlluminantIF::MissingSpectralColumns) {
            EXPECT_EQ(loaded.errorText, QStringLiteral("untouched"));
        }
        // The object is shared by all the cases, so these checks run after each failure and a
        // change made by one would be seen at once.
        EXPECT_EQ(illuminant.start(), 400);
        EXPECT_EQ(illuminant.end(), 450);
        EXPECT_EQ(illuminant.step(), 50);
        EXPECT_EQ(illuminant.value(1), 8.0);
        EXPECT_EQ(illuminant.name(), QStringLiteral("kept"));
    }
}

} // namespace
