/*
 * Feeds a table of broken and merely unusual texts to TolvenarisFile_Parser and compares the
 * status and the whole error text with the expected ones. The texts are mostly put together from
 * the shared pieces header, format and data, with one piece damaged, swapped or extended, so that
 * the rest stays readable. A case may carry a check, which then looks at what the parser holds
 * after the parse. Each text also goes through normalise and is parsed a second time, where only
 * the status is held to 0 or -1.
 */
#include "CGATSCleaner.h"
#include "ParsedText.h"
#include "TolvenarisFile_Parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Four lines that meet the parser's demand for a head: given alone, they leave only the fields,
// format, sets and data reported as missing. The line numbers in expected messages count from
// here.
const std::string header = "IS12642\nORIGINATOR \"o\"\nDESCRIPTOR \"d\"\nCREATED \"c\"\n";
// Four more lines, declaring two fields and naming exactly two, so a case that wants a mismatch
// has to bring its own format.
const std::string format = "NUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\n"
                           "END_DATA_FORMAT\n";
// Two sets of two fields make four values. Leaving out one value, or declaring one set for these
// two rows, is refused as an illegal number of data sets.
const std::string data = "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 1\nA2 2\nEND_DATA\n";

// The result is built in a new string, so the line feed inside an inserted LF CR is not replaced
// again: "a\nb" becomes "a\n\rb".
std::string withLineEnds(std::string text, const std::string& lineEnd) {
    std::string result;
    // A single character is wrapped in a string because both branches of the conditional need a
    // common type.
    for (char c : text)
        result += c == '\n' ? lineEnd : std::string(1, c);
    return result;
}

// The block stands before a complete format and data, so a refused spectrum still ends with status
// 0: the parser reports it and reads the table after it.
std::string spectrum(const char* settings) {
    return header + "BEGIN_SPECTRUM " + settings + " END_SPECTRUM\n" + format + data;
}

// Gives distinct names separated by blanks, with one blank at the end: 3 gives "C0 C1 C2 ".
std::string manyColumns(int count) {
    std::string names;
    for (int i = 0; i < count; ++i)
        names += "C" + std::to_string(i) + " ";
    return names;
}

using Check = std::function<void(const TolvenarisFile_Parser&)>;

// One value from each row and each column is enough to show that rows and fields were split in the
// right places. Values are compared as text.
void valuesRead(const TolvenarisFile_Parser& p) {
    EXPECT_EQ(p.value(0, "SAMPLE_ID"), "A1");
    EXPECT_EQ(p.value(1, "LAB_L"), "2");
}

// After a refused block, start, end and increment all read -1, even where the block gave a usable
// start such as 380 before the bad setting.
void noSpectrumRange(const TolvenarisFile_Parser& p) {
    EXPECT_EQ(p.spectrumStart(), -1);
    EXPECT_EQ(p.spectrumEnd(), -1);
    EXPECT_EQ(p.spectrumIncrement(), -1);
    // The standard columns, the dialect's, and no wavelength of the refused block.
    EXPECT_EQ(p.columnNames().size(), 35 + 3 + 101);
}

// Every broken text gives a status and a message, never a crash, a hang or a read out of bounds;
// the clean-up pass in front of the parser must survive each one too.
TEST(BadInput, StatusAndMessageForEveryBrokenText) {
    // 1048576 digits. The size check captures this string by reference, which holds because the
    // checks run before the test body ends.
    const std::string megabyte(1 << 20, '7');
    // The errors text is compared whole, so an empty one demands that nothing is reported, also
    // beside status -1. A null check means that status and errors are all the case looks at.
    struct Case {
        const char* name;
        std::string text;
        int result;
        std::string errors;
        Check check;
    };
    const std::vector<Case> cases = {
        {"empty", "", -1, "no data, file empty?\n", nullptr},
        {"header only", header, -1,
         "NUMBER_OF_FIELDS, DATA_FORMAT, NUMBER_OF_SETS, DATA is missing\n", nullptr},
        {"four fields, five names",
         header + "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nA B C D E\nEND_DATA_FORMAT\n" + data, -1,
         "", nullptr},
        {"data short", header + format + "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 1\nA2\nEND_DATA\n", -1,
         "illegal number of data sets\n", nullptr},
        {"data long", header + format + "NUMBER_OF_SETS 1\nBEGIN_DATA\nA1 1\nA2 2\nEND_DATA\n", -1,
         "illegal number of data sets\n", nullptr},
        {"truncated in the data block", header + format + "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 1\nA2",
         -1, "", nullptr},
        {"unterminated string at the end",
         header + format + "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 1\nA2 \"2\nEND_DATA\n", -1, "",
         nullptr},
        {"CR line ends", withLineEnds(header + format + data, "\r"), 0, "", valuesRead},
        {"LF CR line ends", withLineEnds(header + format + data, "\n\r"), 0, "", valuesRead},
        {"line counted across CR", withLineEnds(header + "SERIAL 12\n", "\r"), -1,
         "illegal keyword value for SERIAL in line 6\n", nullptr},
        {"decimal commas", header + format + "NUMBER_OF_SETS 1\nBEGIN_DATA\nA1 0,5\nEND_DATA\n", 0,
         "", [](const TolvenarisFile_Parser& p) { EXPECT_EQ(p.value(0, "LAB_L"), "0.5"); }},
        {"FF and NUL in strings and names",
         "IS12642\nORIGINATOR \"o\xff\0x\"\nDESCRIPTOR \"d\"\nCREATED \"c\"\n"s + format +
             "NUMBER_OF_SETS 1\nBEGIN_DATA\nA\xff\0"s + "1 \"\xff\"\nEND_DATA\n",
         0, "",
         [](const TolvenarisFile_Parser& p) {
             // Inside quotes the FF byte is kept, while the x behind the NUL does not appear in
             // the value.
             EXPECT_EQ(p.keywordValue("ORIGINATOR"), QString::fromLatin1("o\xff"));
             // Outside quotes FF and NUL both vanish without splitting the word, so A and 1 join.
             EXPECT_EQ(p.value(0, 0), "A1");
             EXPECT_EQ(p.value(0, 1), QString::fromLatin1("\xff"));
         }},
        {"FF and NUL in numbers",
         header + format + "NUMBER_OF_SETS 1\nBEGIN_DATA\nA1 1\xff" + "5\0" + "7\nEND_DATA\n", -1,
         "illegal number of data sets\n", nullptr},
        {"1 MB number without line end",
         header + format + "NUMBER_OF_SETS 1\nBEGIN_DATA\nA1 " + megabyte + "\nEND_DATA", 0, "",
         [&megabyte](const TolvenarisFile_Parser& p) {
             // The number has to come back at full length, neither cut nor split into several
             // values.
             EXPECT_EQ(p.value(0, 1).size(), static_cast<int>(megabyte.size()));
         }},
        {"1 MB string without end", header + "\"" + megabyte, -1,
         "NUMBER_OF_FIELDS, DATA_FORMAT, NUMBER_OF_SETS, DATA is missing\n", nullptr},
        {"wrong maker's header word", "Tolvenaris vimbo qor Referenz File\n" + format + data, -1,
         "This is not a valid vimbo file\n", nullptr},
        {"NUMBER_OF_SETS 2000000000", header + format + "NUMBER_OF_SETS 2000000000\n", -1,
         "NUMBER_OF_SETS 2000000000 is out of range (at most 1000000)\n", nullptr},
        {"NUMBER_OF_FIELDS 99999999999", header + "NUMBER_OF_FIELDS 99999999999\n", -1,
         "NUMBER_OF_FIELDS 99999999999 is out of range (at most 10000)\n", nullptr},
        {"NUMBER_OF_SETS -99999999999", header + "NUMBER_OF_SETS -99999999999\n", -1,
         "NUMBER_OF_SETS -99999999999 is out of range (at most 1000000)\n", nullptr},
        {"sets times fields too many",
         header + "NUMBER_OF_FIELDS 100\nBEGIN_DATA_FORMAT\n" + manyColumns(100) +
             "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1000000\nBEGIN_DATA\nEND_DATA\n",
         -1, "NUMBER_OF_SETS 1000000 with NUMBER_OF_FIELDS 100 exceeds 20000000 values\n", nullptr},
        {"SPECTRUM_INC 0", spectrum("SPECTRUM_START 380 SPECTRUM_END 730 SPECTRUM_INC 0"), 0,
         "SPECTRUM_INC must be greater than 0\nillegal keyword: <BEGIN_SPECTRUM>\n",
         noSpectrumRange},
        {"SPECTRUM_INC -10", spectrum("SPECTRUM_START 380 SPECTRUM_END 730 SPECTRUM_INC -10"), 0,
         "SPECTRUM_INC must be greater than 0\nillegal keyword: <BEGIN_SPECTRUM>\n",
         noSpectrumRange},
        {"SPECTRUM_END below SPECTRUM_START",
         spectrum("SPECTRUM_START 730 SPECTRUM_END 380 SPECTRUM_INC 10"), 0,
         "SPECTRUM_END must be greater than SPECTRUM_START\nillegal keyword: <BEGIN_SPECTRUM>\n",
         noSpectrumRange},
        {"spectrum of two thousand million wavelengths",
         spectrum("SPECTRUM_START 1 SPECTRUM_END 2000000000 SPECTRUM_INC 1"), 0,
         "SPECTRUM range holds more than 1000 wavelengths\nillegal keyword: <BEGIN_SPECTRUM>\n",
         noSpectrumRange},
        {"SPECTRUM value beyond int", spectrum("SPECTRUM_END 99999999999"), 0,
         "INTEGER required as parameter of SPECTRUM_END\nillegal keyword: <BEGIN_SPECTRUM>\n"
         "illegal keyword: <END_SPECTRUM>\n",
         noSpectrumRange},
        {"unknown word in the spectrum block", spectrum("SPECTRUM_START 380 SPECTRUM_STEP 10"), 0,
         "unknown word <SPECTRUM_STEP> in the SPECTRUM block\nillegal keyword: <BEGIN_SPECTRUM>\n"
         "illegal keyword: <SPECTRUM_STEP>\nillegal keyword: <END_SPECTRUM>\n",
         noSpectrumRange},
        {"LINEARIZATION channel twice",
         header + "LINEARIZATION: CYAN: 0 1 2 3 4 5 6 7 8 9 CYAN: 10 11 12 13 14 15 16 17 18 19\n" +
             format + data,
         0, "",
         [](const TolvenarisFile_Parser& p) {
             // The second CYAN list replaces the first, 0 to 9 giving way to 10 to 19, and does
             // not spill into the next channel.
             EXPECT_DOUBLE_EQ(p.linearisationValue(0, 0), 10.0);
             EXPECT_DOUBLE_EQ(p.linearisationValue(0, 9), 19.0);
             EXPECT_FALSE(p.linearisationPresent(1));
         }},
        {"non-finite linearisation value",
         header + "LINEARIZATION: CYAN: 0 1 2 3 4 5 6 7 8 " + std::string(400, '9') + ".5\n" +
             format + data,
         0,
         "INTERGER or FLOAT value required as linearization value\n"
         "illegal keyword: <LINEARIZATION:>\n",
         [](const TolvenarisFile_Parser& p) { EXPECT_FALSE(p.linearisationPresent(0)); }},
        {"twelve thousand undeclared field names",
         header + "BEGIN_DATA_FORMAT\n" + manyColumns(12000) + "\nEND_DATA_FORMAT\n" + data, -1,
         "more than 10000 columns in the data format\n", nullptr},
        {"second table after the first",
         header + format + data +
             "NUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A\nEND_DATA_FORMAT\n"
             "NUMBER_OF_SETS 1\nBEGIN_DATA\nB1 7 8\nEND_DATA\n",
         0, "only the first data table is read (line 14)\n",
         [](const TolvenarisFile_Parser& p) {
             // The second table would give B1, one set and three fields, so each of these
             // expectations tells the two tables apart.
             valuesRead(p);
             EXPECT_EQ(p.rowCount(), 2);
             EXPECT_EQ(p.setCount(), 2);
             EXPECT_EQ(p.fieldCount(), 2);
         }},
        {"non-finite data values stay text",
         header + format + "NUMBER_OF_SETS 2\nBEGIN_DATA\nA1 inf\nA2 1e999\nEND_DATA\n", 0, "",
         [](const TolvenarisFile_Parser& p) { EXPECT_EQ(p.value(1, 1), "1e999"); }},
    };
    for (const Case& c : cases) {
        // All cases fail at the same source lines, so the name is what tells them apart in the
        // output.
        SCOPED_TRACE(c.name);
        ParsedText<TolvenarisFile_Parser> parsed(c.text);
        EXPECT_EQ(parsed.result, c.result);
        // The length is passed along and each byte becomes one character, so the comparison covers
        // the whole expected text.
        EXPECT_EQ(parsed.parser->errorText(),
                  QString::fromLatin1(c.errors.data(), static_cast<int>(c.errors.size())));
        // Calling an empty std::function would throw, hence the test. The expectations above do
        // not stop the case, so the check runs even after a wrong status.
        if (c.check)
            c.check(*parsed.parser);

        // The original text is passed with its length, so NUL bytes inside it reach the clean-up
        // and an empty text arrives as length 0.
        const std::string cleaned = normalise(reinterpret_cast<const unsigned char*>(c.text.data()),
                                              static_cast<unsigned>(c.text.size()));
        // Cleaning may change what the parser objects to, so the case's own status and errors are
        // not expected again here.
        ParsedText<TolvenarisFile_Parser> cleanParse(cleaned);
        EXPECT_TRUE(cleanParse.result == 0 || cleanParse.result == -1);
    }
}

} // namespace
