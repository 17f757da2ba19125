/*
 * Runs short texts through TolvenarisFile_Parser and checks the columns, spectrum, linearisation
 * and patch positions it ends up with. A block under test is placed between a fixed header and a
 * fixed data section, and ParsedText parses the whole on construction. Errors inside a block show
 * up in errorText while the result stays 0, so the tests look at both.
 */
#include "ParsedText.h"
#include "TolvenarisFile_Parser.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <string>
#include <vector>

namespace {

const std::string header = "IS12642\nORIGINATOR \"o\"\nDESCRIPTOR \"d\"\nCREATED \"c\"\n";
// The single row holds 0.5 for R_380, which lets a test see that parsing still reached the data
// after a bad block.
const std::string data = "BEGIN_DATA_FORMAT\nSAMPLE_ID R_380\nEND_DATA_FORMAT\n"
                         "NUMBER_OF_SETS 1\nBEGIN_DATA\nA1 0.5\nEND_DATA\n";

TEST(TolvenarisFileParser, RegistersTheDialectColumns) {
    ParsedText<TolvenarisFile_Parser> parsed(header + data);
    const QStringList names = parsed.parser->columnNames();
    EXPECT_TRUE(names.contains("CMY_C"));
    EXPECT_TRUE(names.contains("R_300"));
    EXPECT_TRUE(names.contains("R_800"));
    EXPECT_FALSE(names.contains("R_805"));
    // R_300 to R_800 in steps of 5 makes (800 - 300) / 5 + 1 = 101 names.
    EXPECT_EQ(names.filter(QRegularExpression("^R_\\d+$")).size(), 101);
}

TEST(TolvenarisFileParser, SpectrumBlock) {
    struct Case {
        const char* name;
        std::string block;
        int start, end, increment;
        const char* errors;
        int registered; // R_ names beyond the 101 of the constructor
    };
    // The range starts at 381 to stay clear of the constructor's multiples of 5, so its (731 -
    // 381) / 10 = 35 names all add to the count. In the failing cases no name is added. A repeated
    // start leaves all three values at -1, while a missing increment still keeps 380 and 730.
    // 7.3e2 equals 730 but is not written as an integer, so it is refused.
    const std::vector<Case> cases = {
        {"range",
         "BEGIN_SPECTRUM SPECTRUM_START 381 SPECTRUM_END 731 SPECTRUM_INC 10 END_SPECTRUM\n", 381,
         731, 10, "", 35},
        {"start twice", "BEGIN_SPECTRUM SPECTRUM_START 380 SPECTRUM_START 390\n", -1, -1, -1,
         "SPECTRUM_START is already defined\nillegal keyword: <BEGIN_SPECTRUM>\n"
         "illegal keyword: <SPECTRUM_START>\n",
         0},
        {"float end", "BEGIN_SPECTRUM SPECTRUM_END 7.3e2\n", -1, -1, -1,
         "INTEGER required as parameter of SPECTRUM_END\nillegal keyword: <BEGIN_SPECTRUM>\n"
         "illegal keyword: <7.3e2>\n",
         0},
        {"increment missing", "BEGIN_SPECTRUM SPECTRUM_START 380 SPECTRUM_END 730 END_SPECTRUM\n",
         380, 730, -1,
         "SPECTRUM_INC is undefined\nillegal keyword: <BEGIN_SPECTRUM>\n"
         "illegal keyword: <END_SPECTRUM>\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedText<TolvenarisFile_Parser> parsed(header + c.block + data);
        const TolvenarisFile_Parser& p = *parsed.parser;
        EXPECT_EQ(parsed.result, 0);
        // The whole text is compared, so the wording and order of the messages count: first the
        // cause, then the block keyword and the word where parsing stopped.
        EXPECT_EQ(p.errorText(), QString::fromLatin1(c.errors));
        EXPECT_EQ(p.spectrumStart(), c.start);
        EXPECT_EQ(p.spectrumEnd(), c.end);
        EXPECT_EQ(p.spectrumIncrement(), c.increment);
        EXPECT_EQ(p.columnNames().filter(QRegularExpression("^R_\\d+$")).size(),
                  101 + c.registered);
        EXPECT_EQ(p.value(0, "R_380"), "0.5");
    }
}

TEST(TolvenarisFileParser, LinearisationBlock) {
    // The leading space lets the list follow a channel keyword directly. It mixes integers with
    // one float, and the last value, 9.5, proves that index 9 was filled.
    const std::string ten = " 0 1 2 3 4 5 6 7 8 9.5";
    struct Case {
        const char* name;
        std::string block;
        const char* errors;
        bool cyan, black;
        double cyanLast;
    };
    // With nine values, BLACK: arrives where the tenth is required, so the block fails and cyan
    // keeps none of its numbers. The block has no end keyword; a word such as SERIAL closes it
    // without an error.
    const std::vector<Case> cases = {
        {"two channels", "LINEARIZATION: CYAN:" + ten + " BLACK:" + ten + "\n", "", true, true,
         9.5},
        {"nine values", "LINEARIZATION: CYAN: 0 1 2 3 4 5 6 7 8 BLACK:\n",
         "INTERGER or FLOAT value required as linearization value\n"
         "illegal keyword: <LINEARIZATION:>\nillegal keyword: <BLACK:>\n",
         false, false, 0.0},
        {"other word ends the block", "LINEARIZATION: CYAN:" + ten + " SERIAL \"s\"\n", "", true,
         false, 9.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedText<TolvenarisFile_Parser> parsed(header + c.block + data);
        const TolvenarisFile_Parser& p = *parsed.parser;
        EXPECT_EQ(parsed.result, 0);
        EXPECT_EQ(p.errorText(), QString::fromLatin1(c.errors));
        EXPECT_EQ(p.linearisationPresent(0), c.cyan);
        EXPECT_EQ(p.linearisationPresent(3), c.black);
        EXPECT_DOUBLE_EQ(p.linearisationValue(0, 9), c.cyanLast);
        // Index 10 is one past the ten values, and no case fills channel 4; both must read as 0.0.
        EXPECT_DOUBLE_EQ(p.linearisationValue(0, 10), 0.0);
        EXPECT_DOUBLE_EQ(p.linearisationValue(4, 0), 0.0);
    }
}

TEST(TolvenarisFileParser, RelativePatchPositions) {
    ParsedText<TolvenarisFile_Parser> given(header +
                                            "RELATIVE_PATCH_POSITIONS_TR_YF \"0 0 1 1\"\n" + data);
    EXPECT_EQ(given.result, 0);
    EXPECT_EQ(given.parser->relativePatchPositions(), "0 0 1 1");
    EXPECT_EQ(given.parser->errorText(), "");
    // A bare number in place of the quoted string leaves the positions empty but does not stop the
    // parse.
    ParsedText<TolvenarisFile_Parser> integer(header + "RELATIVE_PATCH_POSITIONS_TR_YF 12\n" +
                                              data);
    EXPECT_EQ(integer.result, 0);
    EXPECT_EQ(integer.parser->relativePatchPositions(), "");
}

} // namespace
