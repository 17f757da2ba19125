/*
 * Feeds short data texts to ISO12642_Parser from memory and compares what it returns, stores and
 * reports with exact expectations. A text is built by joining the shared header, extra lines and
 * often the shared table of two columns and two rows; ParsedText then parses it while being
 * constructed, so a test reads the finished result and the parser's getters. The result code and
 * the collected error text are checked separately, because a text can be accepted with complaints
 * or refused without one. The last test goes on to write through the setters of a parser that has
 * already finished.
 */
#include "MessageLog.h"
#include "ParsedText.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

namespace {

const std::string header = "IS12642\n"
                           "ORIGINATOR \"test\"\n"
                           "DESCRIPTOR \"parser\"\n"
                           "CREATED \"today\"\n";

const std::string twoByTwo = "NUMBER_OF_FIELDS 2\n"
                             "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\nEND_DATA_FORMAT\n"
                             "NUMBER_OF_SETS 2\n"
                             "BEGIN_DATA\nA1 50.5\nA2 -3\nEND_DATA\n";

TEST(ISO12642Parser, ReadsKeywordsColumnsAndValues) {
    // A keyword given twice has its values joined in order: "parser" and " two" become "parser
    // two", the blank coming from the second value itself.
    ParsedText<ISO12642_Parser> parsed(header + "DESCRIPTOR \" two\"\n" + twoByTwo);
    ASSERT_EQ(parsed.result, 0) << parsed.parser->errorText().toStdString();
    const ISO12642_Parser& p = *parsed.parser;
    EXPECT_EQ(p.errorText(), QString());
    EXPECT_EQ(p.keywordValue("ORIGINATOR"), "test");
    EXPECT_EQ(p.keywordValue("DESCRIPTOR"), "parser two");
    EXPECT_EQ(p.keywordValue("SERIAL"), "");
    EXPECT_EQ(p.dataColumnNames(), QStringList({"SAMPLE_ID", "LAB_L"}));
    EXPECT_EQ(p.rowCount(), 2);
    EXPECT_EQ(p.setCount(), 2);
    EXPECT_EQ(p.value(0, "SAMPLE_ID"), "A1");
    EXPECT_EQ(p.value(0, 1), "50.5");
    EXPECT_EQ(p.value(1, "LAB_L"), "-3");
    // Rows and columns both run from 0 to 1 here, so index 2 is the first one outside. The checks
    // use isNull because comparing with "" would also accept a cell that exists but is empty.
    EXPECT_TRUE(p.value(2, 0).isNull());
    EXPECT_TRUE(p.value(0, 2).isNull());
    EXPECT_TRUE(p.value(-1, 0).isNull());
    EXPECT_TRUE(p.value(0, "LAB_A").isNull());
    EXPECT_EQ(p.columnIndex("LAB_A"), -1);
}

TEST(ISO12642Parser, CountsTakenFromTheTextWhenNotGiven) {
    // Neither count is declared, so both must come from the text: three names in the format give 3
    // fields, and six values over 3 fields give 2 sets.
    ParsedText<ISO12642_Parser> parsed(header + "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A\n"
                                                "END_DATA_FORMAT\nBEGIN_DATA\n1 2 3\n4 5 6\n"
                                                "END_DATA\n");
    ASSERT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.parser->fieldCount(), 3);
    EXPECT_EQ(parsed.parser->setCount(), 2);
    EXPECT_EQ(parsed.parser->rowCount(), 2);
    EXPECT_EQ(parsed.parser->value(1, "LAB_A"), "6");
}

TEST(ISO12642Parser, KeywordDeclaredInTheFile) {
    // The KEYWORD line makes SAMPLE_LOC legal both as a keyword and as a column name. VENDOR_WORD
    // has no such line: it is reported, yet the result stays 0 and the data after it are still
    // read. Quotes keep "A 1" together as one value and are not part of it.
    ParsedText<ISO12642_Parser> parsed(header +
                                       "KEYWORD \"SAMPLE_LOC\"\nSAMPLE_LOC \"here\"\n"
                                       "VENDOR_WORD \"ignored\"\n"
                                       "BEGIN_DATA_FORMAT\nSAMPLE_LOC XYZ_Y\nEND_DATA_FORMAT\n"
                                       "NUMBER_OF_SETS 1\nBEGIN_DATA\n\"A 1\" 12\nEND_DATA\n");
    ASSERT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.parser->keywordValue("SAMPLE_LOC"), "here");
    EXPECT_EQ(parsed.parser->value(0, "SAMPLE_LOC"), "A 1");
    EXPECT_EQ(parsed.parser->errorText(), "illegal keyword: <VENDOR_WORD>\n");
}

TEST(ISO12642Parser, StructureAndCountFaults) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        const char* errors;
    };
    // In the partial row case, 1 2 3 over columns A and B fills one row and half of the next,
    // which is refused. With an empty format, no values are accepted, but 1 and 2 give one message
    // apiece before the count message.
    const std::vector<Case> cases = {
        {"missing header keywords", "X\n" + twoByTwo, 0,
         "ORIGINATOR is missing\nDESCRIPTOR is missing\nCREATED is missing\n"},
        {"FILE_DESCRIPTOR stands for DESCRIPTOR",
         "X\nORIGINATOR \"o\"\nFILE_DESCRIPTOR \"f\"\nCREATED \"c\"\n" + twoByTwo, 0, ""},
        {"serial with integer", header + "SERIAL 12\n" + twoByTwo, -1,
         "illegal keyword value for SERIAL in line 6\n"},
        {"NUMBER_OF_FIELDS without integer", header + "NUMBER_OF_FIELDS x\n", -1, ""},
        {"zero fields", header + "NUMBER_OF_FIELDS 0\nBEGIN_DATA_FORMAT\nEND_DATA_FORMAT\n", -1,
         "NUMBER_OF_FIELDS has to be defined before BEGIN_DATA_FORMAT\n"},
        {"data before format", header + "BEGIN_DATA\n1\nEND_DATA\n", -1,
         "BEGIN_DATA_FORMAT is needed before BEGIN_DATA\n"},
        {"zero sets",
         header + "BEGIN_DATA_FORMAT\nA\nEND_DATA_FORMAT\nNUMBER_OF_SETS 0\nBEGIN_DATA\nEND_DATA\n",
         -1, "NUMBER_OF_SETS has to be defined before BEGIN_DATA\n"},
        {"partial row without set count",
         header + "BEGIN_DATA_FORMAT\nA B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2 3\nEND_DATA\n", -1,
         "illegal number of data sets\n"},
        {"empty format and no values",
         header + "BEGIN_DATA_FORMAT\nEND_DATA_FORMAT\nBEGIN_DATA\nEND_DATA\n", 0, ""},
        {"empty format with values",
         header + "BEGIN_DATA_FORMAT\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\nEND_DATA\n", -1,
         "addIntegerValue failed\naddIntegerValue failed\nillegal number of data sets\n"},
        {"reserved word in data",
         header +
             "BEGIN_DATA_FORMAT\nA\nEND_DATA_FORMAT\nBEGIN_DATA\n1\nNUMBER_OF_SETS 1\nEND_DATA\n",
         -1, ""},
        {"maker's header",
         "Tolvenaris vimbo qor Reference File\nORIGINATOR \"o\"\nDESCRIPTOR \"d\"\n"
         "CREATED \"c\"\n" +
             twoByTwo,
         0, ""},
        {"maker's name alone", "Tolvenaris", -1, "This is not a valid vimbo file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedText<ISO12642_Parser> parsed(c.text);
        EXPECT_EQ(parsed.result, c.result);
        // The whole text is compared, so the order of the messages and the line break after them
        // count too.
        EXPECT_EQ(parsed.parser->errorText(), QString::fromLatin1(c.errors));
    }
}

// What the parser meets is detail for a debug line, never a warning: a missing CREATED or
// ORIGINATOR is common, and the caller that refuses a text warns about it itself.
TEST(ISO12642Parser, SpeaksOnlyAtDebugLevel) {
    // The first text is accepted with complaints and the second is refused, so both outcomes are
    // covered.
    for (const std::string& text : {"X\n" + twoByTwo, header + "BEGIN_DATA\n1\nEND_DATA\n"}) {
        SCOPED_TRACE(text);
        MessageLog log;
        ParsedText<ISO12642_Parser> parsed(text);
        EXPECT_FALSE(parsed.parser->errorText().isEmpty());
        // Without this check the loop below would pass on an empty log.
        ASSERT_FALSE(MessageLog::entries().isEmpty());
        for (const MessageLog::Entry& entry : MessageLog::entries()) {
            EXPECT_EQ(entry.type, QtDebugMsg) << entry.text.toStdString();
            EXPECT_EQ(entry.category, "velmor.chart");
        }
    }
}

TEST(ISO12642Parser, LongDataBlockGrowsAndThenFailsTheCount) {
    std::string data;
    for (int i = 0; i < 250; ++i)
        data += std::to_string(i) + "\n";
    ParsedText<ISO12642_Parser> parsed(header +
                                       "BEGIN_DATA_FORMAT\nA\nEND_DATA_FORMAT\n"
                                       "NUMBER_OF_SETS 3\nBEGIN_DATA\n" +
                                       data + "END_DATA\n");
    EXPECT_EQ(parsed.result, -1);
    EXPECT_EQ(parsed.parser->errorText(), "illegal number of data sets\n");
    // The 250 one-column rows are stored before the declared count of 3 is found not to match, and
    // the last of them, row 249, is still readable after the failure.
    EXPECT_EQ(parsed.parser->value(249, 0), "249");
}

TEST(ISO12642Parser, IndexesFromCallersAreChecked) {
    ParsedText<ISO12642_Parser> parsed(header + twoByTwo);
    ISO12642_Parser& p = *parsed.parser;
    EXPECT_FALSE(p.setColumnValue(-1, 0, "x"));
    EXPECT_FALSE(p.setColumnValue(0, -1, "x"));
    EXPECT_FALSE(p.setColumnValue(0, 2, "x"));
    // MaxSetCount is itself the first row refused, so the highest row that can be written is
    // MaxSetCount - 1.
    EXPECT_FALSE(p.setColumnValue(ISO12642_Parser::MaxSetCount, 0, "x"));
    EXPECT_FALSE(p.setValueByName(0, "LAB_A", "x"));
    // Writing beyond the end makes the table longer: row 3 in a table of two rows leaves it with
    // 4. The row count above the limit requested below is ignored, so 4 remains.
    EXPECT_TRUE(p.setValueByName(3, "LAB_L", "7"));
    EXPECT_EQ(p.rowCount(), 4);
    EXPECT_EQ(p.value(3, 1), "7");
    p.setRowCount(ISO12642_Parser::MaxSetCount + 1);
    EXPECT_EQ(p.rowCount(), 4);
}

} // namespace
