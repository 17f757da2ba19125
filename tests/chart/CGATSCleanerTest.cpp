/*
 * Runs untidy CGATS chart texts through the cleaner and checks the exact text that comes back. The
 * table tests go through clean(), which calls normalise(), and then hand the cleaned text to
 * TolvenarisFile_Parser, so a repair has to satisfy both the expected string and the parser. The
 * remaining tests use CGATSCleaner directly: its static helpers take single lines, while an
 * instance needs load(), then run(), before output() and messages() are read. The text constants
 * below are joined into inputs and expected outputs alike, so changing one of them changes many
 * cases.
 */
#include "CGATSCleaner.h"
#include "ChartNumber.h"
#include "ParsedText.h"
#include "TolvenarisFile_Parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Passes pointer and length instead of a C string, so a text with a zero byte inside reaches
// normalise() whole. The binary case below depends on this.
std::string clean(const std::string& text) {
    return normalise(reinterpret_cast<const unsigned char*>(text.data()),
                     static_cast<unsigned>(text.size()));
}

// What the cleaner puts in front when the first line is not an identifier it keeps. The old first
// line then follows as a comment, so CGATS.17 comes out as these three lines and later "#
// CGATS.17". The wording is compared byte for byte, including the blank before the first line end.
const std::string insertedHeader =
    "IS12642\n# hier kommt ein langer Kommentar.. \n# ... bis hier\n";
// The three header entries are shared by nearly all cases that the parser is expected to accept.
const std::string keywords = "ORIGINATOR \"o\"\nDESCRIPTOR \"d\"\nCREATED \"c\"\n";
const std::string format = "NUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\n"
                           "END_DATA_FORMAT\n";
// Two rows of two fields, in agreement with the 2 declared here and the 2 in format. Cases that
// swap in another format or count rely on these numbers.
const std::string data = "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 1\nA2 2\nEND_DATA\n";
// Built from the constants above, which must stay defined before it: strings at namespace scope
// are initialised in the order they are written.
const std::string valid = "IS12642\n" + keywords + format + data;

// Each case fixes the whole output, so an unwanted change elsewhere in the text fails it as well.
// The parser result is stored separately because a text can be cleaned as intended and still be
// refused: an empty text stays empty and gives -1.
TEST(CGATSCleaner, RewritesUntidyTexts) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        int parseResult;
    };
    // Counts are taken from the content, not from the declaration: in "set count corrected" 10 is
    // declared, twelve rows follow, and the comment and the empty line among them are not counted,
    // so 12 is written and the note behind it stays. A missing count is inserted before its block
    // in the same way. In "bare field names" six names give NUMBER_OF_FIELDS 6, but the rows still
    // hold two fields, and the parser returns -1. The binary case gives its length of 5
    // explicitly, as its second byte is zero and would otherwise end the string.
    const std::vector<Case> cases = {
        {"valid text unchanged", valid, valid, 0},
        {"IT8.7/2 identifier kept", "IT8.7/2\n" + keywords + format + data,
         "IT8.7/2\n" + keywords + format + data, 0},
        {"Windows line ends", "IS12642\r\n" + keywords + format + data + "\r\n", valid + "\n", 0},
        {"old Mac line ends", "IS12642\rORIGINATOR \"o\"\r", "IS12642\nORIGINATOR \"o\"\n", -1},
        {"LF CR", "IS12642\n\rX", "IS12642\n\n# X", -1},
        {"synonyms in field names",
         "IS12642\n" + keywords +
             "BEGIN_DATA_FORMAT\nSampleID\tLab_L\tLab_a\tLab_b\nEND_DATA_FORMAT\n"
             "BEGIN_DATA\n1 2 3 4\nEND_DATA\n",
         "IS12642\n" + keywords +
             "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tLAB_L\tLAB_A\tLAB_B\n"
             "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 2 3 4\nEND_DATA\n",
         0},
        {"textual synonyms", valid + "# Lab_Lightness CBTD___\n",
         valid + "# LAB_Lightness CBTD______\n", 0},
        {"spectral names",
         "IS12642\n" + keywords +
             "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID nm380 SPECTRAL_390 nm_400\n"
             "END_DATA_FORMAT\n"
             "NUMBER_OF_SETS 1\nBEGIN_DATA\nA 1 2 3\nEND_DATA\n",
         "IS12642\n" + keywords +
             "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID R_380 R_390 R_400\n"
             "END_DATA_FORMAT\n"
             "NUMBER_OF_SETS 1\nBEGIN_DATA\nA 1 2 3\nEND_DATA\n",
         0},
        {"decimal commas only in data",
         "IS12642\nORIGINATOR \"o\"\nDESCRIPTOR \"d\"\nCREATED \"Feb 18, 2008\"\n" + format +
             "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 0,5\n\"B,1\" -12,25\nEND_DATA\n",
         "IS12642\nORIGINATOR \"o\"\nDESCRIPTOR \"d\"\nCREATED \"Feb 18, 2008\"\n" + format +
             "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 0.5\n\"B,1\" -12.25\nEND_DATA\n",
         0},
        {"header inserted with declarations",
         "CGATS.17\n" + keywords +
             "NUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID CONTROL\nEND_DATA_FORMAT\n" + data,
         insertedHeader + "KEYWORD \"CONTROL\"\n# CGATS.17\n" + keywords +
             "NUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID CONTROL\nEND_DATA_FORMAT\n" + data,
         0},
        {"declared keyword gets no second declaration",
         "CTI3\nKEYWORD SAMPLE_LOC # \"x\"\nSAMPLE_LOC here\n" + keywords +
             "NUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_LOC LAB_L\nEND_DATA_FORMAT\n" + data,
         insertedHeader + "# CTI3\nKEYWORD \"SAMPLE_LOC\" # \"x\"\nSAMPLE_LOC \"here\"\n" +
             keywords +
             "NUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_LOC LAB_L\nEND_DATA_FORMAT\n" + data,
         0},
        {"free lines become comments", "IS12642\ni1Pro 2\nCMYK Target\n" + keywords + format + data,
         "IS12642\n# i1Pro 2\n# CMYK Target\n" + keywords + format + data, 0},
        {"unquoted header values",
         "IS12642\nORIGINATOR Graeme Gill # note\nDESCRIPTOR \nCREATED\nDate: 12.3.2010\n" +
             format + data,
         "IS12642\nORIGINATOR \"Graeme Gill\" # note\nDESCRIPTOR \"\"\nCREATED \"\"\n"
         "CREATED \"\" # 12.3.2010\n" +
             format + data,
         0},
        {"set count corrected",
         "IS12642\n" + keywords + format + "NUMBER_OF_SETS 10 # ten\nBEGIN_DATA\n" +
             "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n9 9\n10 10\n11 11\n# c\n\n12 12\nEND_DATA\n",
         "IS12642\n" + keywords + format + "NUMBER_OF_SETS 12 # ten\nBEGIN_DATA\n" +
             "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n9 9\n10 10\n11 11\n# c\n\n12 12\nEND_DATA\n",
         0},
        {"huge counts corrected",
         "IS12642\n" + keywords +
             "NUMBER_OF_FIELDS 99999999999\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\nEND_DATA_FORMAT\n"
             "NUMBER_OF_SETS 2e300\nBEGIN_DATA\nA1 1\nA2 2\nEND_DATA\n",
         valid, 0},
        {"missing counts inserted",
         "IS12642\n" + keywords +
             "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\nEND_DATA_FORMAT\nBEGIN_DATA\nA1 1\nA2 2\n"
             "END_DATA\n",
         valid, 0},
        {"surplus format block erased",
         "IS12642\n" + keywords + "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A\nEND_DATA_FORMAT\n" +
             format + data,
         valid, 0},
        {"BEGIN_DATA twice",
         "IS12642\n" + keywords + format +
             "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 1\nBEGIN_DATA\nA2 2\nEND_DATA\n",
         valid, 0},
        {"bare field names get a format block",
         "IS12642\n" + keywords + "SAMPLE_ID\tC\tM\tY\tK\tYellow\n" + data,
         "IS12642\n" + keywords +
             "NUMBER_OF_FIELDS 6\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\t"
             "Yellow\nEND_DATA_FORMAT\n"
             "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 1\nA2 2\nEND_DATA\n",
         -1},
        {"dialect lines kept",
         "IS12642\n" + keywords +
             "BEGIN_SPECTRUM\nSPECTRUM_START 380\nSPECTRUM_END 390\nSPECTRUM_INC 10\n"
             "END_SPECTRUM\nLINEARIZATION:\nCYAN:\n0 1 2 3 4\n5 6 7 8 9\n" +
             format + data,
         "IS12642\n" + keywords +
             "BEGIN_SPECTRUM\nSPECTRUM_START 380\nSPECTRUM_END 390\nSPECTRUM_INC 10\n"
             "END_SPECTRUM\nLINEARIZATION:\nCYAN:\n0 1 2 3 4\n5 6 7 8 9\n" +
             format + data,
         0},
        {"empty", "", "", -1},
        {"CR alone", "\r", insertedHeader + "\n", -1},
        {"binary bytes", std::string("\xff\x00\x01\"\xfe", 5),
         insertedHeader + "# " + std::string("\xff\x00\x01\"\xfe", 5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cleaned = clean(c.input);
        EXPECT_EQ(cleaned, c.output);
        // The parser gets the cleaned text, not the expected one, so when the comparison above
        // fails this still tells whether the real output can be read.
        ParsedText<TolvenarisFile_Parser> parsed(cleaned);
        EXPECT_EQ(parsed.result, c.parseResult) << parsed.parser->errorText().toStdString();
    }
}

// A number of a data row with a decimal comma, or with its decimal mark first, is written with a
// point the parser reads as that number; fields that are no such number stay as they are. Each
// row holds the field three times, so that a zero put in before one moves none of the others.
TEST(CGATSCleaner, DecimalCommasOfEveryForm) {
    // Marks the fields that must come through unchanged and are not read back as numbers.
    const double none = std::nan("");
    // A zero is added only where no digit stands before the mark, so "-,5" becomes "-0.5" while
    // "5," becomes just "5.". Fields with a second mark, such as "1,2,3" and "1.234,5", with an
    // exponent lacking digits, such as "1,5e", or inside quotes keep their commas.
    const struct {
        const char* field;
        const char* cleaned;
        double value;
    } cases[] = {
        {"0,5", "0.5", 0.5},          {"-12,25", "-12.25", -12.25},
        {"+0,5", "+0.5", 0.5},        {"5,", "5.", 5.0},
        {",5", "0.5", 0.5},           {"-,5", "-0.5", -0.5},
        {"+,5", "+0.5", 0.5},         {"0,5e-3", "0.5e-3", 0.5e-3},
        {"0,5E+2", "0.5E+2", 50.0},   {"-,25e2", "-0.25e2", -25.0},
        {".5", "0.5", 0.5},           {"-.5", "-0.5", -0.5},
        {"0.5", "0.5", 0.5},          {"1e-3", "1e-3", 1e-3},
        {"12", "12", 12.0},           {"B,1", "B,1", none},
        {"\"0,5\"", "\"0,5\"", none}, {"1,2,3", "1,2,3", none},
        {"1.234,5", "1.234,5", none}, {",", ",", none},
        {"-,", "-,", none},           {",e5", ",e5", none},
        {"1,5e", "1,5e", none},       {"+-,5", "+-,5", none},
        {"inf,5", "inf,5", none},
    };
    // Ends right after the sample name without a blank, because row() begins with one. The four
    // declared fields are A1 and the three copies of the tested field.
    const std::string head = "IS12642\n" + keywords +
                             "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                             "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\nA1";
    // The copies are separated by a blank and by a tab, so both separators are covered. The comma
    // in the trailing comment belongs to the input and to the expected text, which shows that
    // comments in data rows are left alone.
    const auto row = [](const std::string& field) {
        return " " + field + " " + field + "\t" + field + " # 1,5\nEND_DATA\n";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string cleaned = clean(head + row(c.field));
        EXPECT_EQ(cleaned, head + row(c.cleaned));
        // NaN equals nothing, itself included, so it has to be tested with isnan. For these fields
        // the text comparison above is the whole check.
        if (std::isnan(c.value))
            continue;
        ParsedText<TolvenarisFile_Parser> parsed(cleaned);
        // Ends the test on failure, because the values read next exist only after a successful
        // parse.
        ASSERT_EQ(parsed.result, 0) << parsed.parser->errorText().toStdString();
        for (const char* column : {"LAB_L", "LAB_A", "LAB_B"}) {
            // Starts as NaN for each column, so a conversion that writes nothing cannot pass with
            // the number of the column before.
            double value = none;
            EXPECT_TRUE(chartNumber(parsed.parser->value(0, column), value)) << column;
            EXPECT_DOUBLE_EQ(value, c.value) << column;
        }
    }
}

// The result is the offset of the word in the line, or -1. A carriage return, a blank, a zero byte
// or the end of the line ends a word, but an underscore does not. In "END_DATA_FORMAT END_DATA"
// the match at 0 is therefore passed over and the search goes on to 16, after 15 letters and a
// blank.
TEST(CGATSCleaner, FindWordNeedsTheWordToEnd) {
    struct Case {
        std::string line;
        const char* word;
        long position;
    };
    const std::vector<Case> cases = {
        {"END_DATA\r", "END_DATA", 0},
        {"END_DATA ", "END_DATA", 0},
        {"END_DATA", "END_DATA", 0},
        {std::string("END_DATA\0x", 10), "END_DATA", 0},
        {"END_DATA_FORMAT", "END_DATA", -1},
        {"END_DATA_FORMAT END_DATA", "END_DATA", 16},
        {"", "END_DATA", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CGATSCleaner::findWord(c.line, c.word), c.position);
    }
}

// The first word does not settle the kind alone: a KEYWORD line that quotes a field name is still
// a KeywordLine, and "CMYK Target" with a further word behind it is an OtherLine.
TEST(CGATSCleaner, ClassifiesAndSplitsLines) {
    using K = CGATSCleaner::LineKind;
    EXPECT_EQ(CGATSCleaner::classifyLine("KEYWORD \"SAMPLE_ID\""), K::KeywordLine);
    EXPECT_EQ(CGATSCleaner::classifyLine("SAMPLE_ID RGB_R"), K::FieldNameLine);
    EXPECT_EQ(CGATSCleaner::classifyLine("CREATED \"x\""), K::HeaderLine);
    EXPECT_EQ(CGATSCleaner::classifyLine("END_DATA"), K::StructureLine);
    EXPECT_EQ(CGATSCleaner::classifyLine("CMY Daily Target"), K::CmyTargetLine);
    EXPECT_EQ(CGATSCleaner::classifyLine("CMYK Target"), K::CmykTargetLine);
    EXPECT_EQ(CGATSCleaner::classifyLine("CMYK Target GRAY_BALANCE"), K::OtherLine);
    // A quoted field keeps its quotes and its inner blank, the decimal comma is already turned
    // into a point, and the lone @ yields no field, whereas the = inside b=c does not split it.
    EXPECT_EQ(CGATSCleaner::splitFields("A1 \"x y\" 0,5 @ b=c"),
              (std::vector<std::string>{"A1", "\"x y\"", "0.5", "b=c"}));
    // A quote that is never closed runs to the end of the line and still gives one field.
    EXPECT_EQ(CGATSCleaner::splitFields("\"open"), (std::vector<std::string>{"\"open"}));
}

// Goes through the instance instead of clean(). Here run() puts no identifier line in front: the
// output starts with the commented x, while normalise() gives such texts the inserted header.
TEST(CGATSCleaner, LogsWhatItChanged) {
    CGATSCleaner cleaner;
    const std::string text = "x\r\nSampleID SampleID\n";
    cleaner.load(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    cleaner.run();
    EXPECT_EQ(cleaner.output(), "# x\nNUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_ID\n"
                                "END_DATA_FORMAT\n");
    // The two messages are searched for anywhere in the log, so further messages or another order
    // do not matter. The replacement is reported once with its number of uses, here 2 for the two
    // SampleID fields.
    const std::vector<std::string>& log = cleaner.messages();
    EXPECT_NE(std::find(log.begin(), log.end(), "LF CR substituted"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Substitution: SampleID, 2-times, substitute \"SAMPLE_ID\""),
              log.end());
}

} // namespace
