#include "ISO12642_QFile_Scanner.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

namespace {

using Token = std::pair<int, std::string>;

struct ScanResult {
    std::vector<Token> tokens;
    int line = 0;
};

ScanResult scan(const QByteArray& bytes) {
    QBuffer buffer;
    // QBuffer ignores setData once it is open, so the bytes have to go in first.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ISO12642_QFile_Scanner scanner(&buffer);
    ScanResult result;
    for (int kind = scanner.nextToken(); kind != ISO12642_Scanner::EndOfInput;
         kind = scanner.nextToken())
        result.tokens.emplace_back(kind, scanner.tokenText());
    // Read after the loop so that the line feed added at the end is included: "a\r\rb" starts at
    // 1, gains two for the CRs and one at the end, which gives 4.
    result.line = scanner.line();
    return result;
}

QByteArray bytes(const char* text, int length) {
    return QByteArray(text, length);
}

TEST(ISO12642Scanner, EmptyInputGivesOneLineFeedThenEndForEver) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    ISO12642_QFile_Scanner scanner(&buffer);
    EXPECT_EQ(scanner.getChar(), '\n');
    EXPECT_EQ(scanner.getChar(), ISO12642_Scanner::EndMarker);
    EXPECT_EQ(scanner.nextToken(), ISO12642_Scanner::EndOfInput);
    EXPECT_EQ(scanner.nextToken(), ISO12642_Scanner::EndOfInput);
}

// As a signed char the byte would be -1, a usual end-of-file value; getChar has to return it as
// 255 and go on to the added line feed.
TEST(ISO12642Scanner, ByteFFIsDataNotTheEnd) {
    QBuffer buffer;
    buffer.setData(QByteArray("\xff", 1));
    buffer.open(QIODevice::ReadOnly);
    ISO12642_QFile_Scanner scanner(&buffer);
    EXPECT_EQ(scanner.getChar(), 0xff);
    EXPECT_EQ(scanner.getChar(), '\n');
    EXPECT_EQ(scanner.getChar(), ISO12642_Scanner::EndMarker);
}

TEST(ISO12642Scanner, TokensAndLineCounts) {
    using S = ISO12642_Scanner;
    struct Case {
        const char* name;
        QByteArray input;
        std::vector<Token> tokens;
        int line;
    };
    // A token ends where the next character cannot continue it: "12.5.3" splits into 12.5 and 3.
    // Letters after digits turn the whole word into a Symbol, as in 1e5.
    const std::vector<Case> cases = {
        {"decimal comma", "12,5", {{S::Float, "12.5"}}, 2},
        {"second point", "12.5.3", {{S::Float, "12.5"}, {S::Integer, "3"}}, 2},
        {"minus alone", "- x", {{S::Integer, "-"}, {S::Symbol, "x"}}, 2},
        {"negative", "-12 -1.5", {{S::Integer, "-12"}, {S::Float, "-1.5"}}, 2},
        {"names from numbers",
         "12AB 1e5 -X --",
         {{S::Symbol, "12AB"}, {S::Symbol, "1e5"}, {S::Symbol, "-X"}, {S::Symbol, "--"}},
         2},
        {"reserved words",
         "BEGIN_DATA begin_data END_DATA_FORMAT KEYWORD IS12642",
         {{S::BeginData, "BEGIN_DATA"},
          {S::Symbol, "begin_data"},
          {S::EndDataFormat, "END_DATA_FORMAT"},
          {S::Keyword, "KEYWORD"},
          {S::IS12642, "IS12642"}},
         2},
        {"quoted reserved word is a string", "\"BEGIN_DATA\"", {{S::String, "BEGIN_DATA"}}, 2},
        {"comment after name", "SAMPLE_ID#x y\nz", {{S::Symbol, "SAMPLE_ID"}, {S::Symbol, "z"}}, 3},
        {"dropped character in name", "A.B", {{S::Symbol, "AB"}}, 2},
        {"string over lines", "\"a\r\nb\"", {{S::String, "a\r\nb"}}, 3},
        {"CR LF once", "a\r\nb", {{S::Symbol, "a"}, {S::Symbol, "b"}}, 3},
        {"LF CR once", "a\n\rb", {{S::Symbol, "a"}, {S::Symbol, "b"}}, 3},
        {"CR alone", "a\rb\rc", {{S::Symbol, "a"}, {S::Symbol, "b"}, {S::Symbol, "c"}}, 4},
        {"CR CR twice", "a\r\rb", {{S::Symbol, "a"}, {S::Symbol, "b"}}, 4},
        {"LF LF twice", "a\n\nb", {{S::Symbol, "a"}, {S::Symbol, "b"}}, 4},
        {"FF in string", bytes("\"a\xff\"", 4), {{S::String, "a\xff"}}, 2},
        {"FF in name dropped",
         bytes("ab\xff"
               "c",
               4),
         {{S::Symbol, "abc"}},
         2},
        {"unterminated string lost", "x \"abc", {{S::Symbol, "x"}}, 2},
        {"last token without line end", "END_DATA", {{S::EndData, "END_DATA"}}, 2},
        {"skipped characters", "@ ! x", {{S::Symbol, "x"}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult result = scan(c.input);
        EXPECT_EQ(result.tokens, c.tokens);
        EXPECT_EQ(result.line, c.line);
    }
}

} // namespace
