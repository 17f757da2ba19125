/*
 * Splits the bytes of a source into tokens with a state machine and a single byte of look-ahead.
 * nextToken pulls bytes through readChar, which also counts lines, and collects the text through
 * the source's virtual methods; the state in which a token ends decides its kind. The byte that
 * ends a number or a name is given back, since it may open a comment or a string. Each call clears
 * the previous text, so a caller copies what it wants to keep before reading on.
 */
#include "ISO12642_Scanner.h"

#include <cstring>

namespace {

// Remembers the last line end so that a two-byte end counts once: in CR LF the CR counts the line
// and the LF only resets the state, and LF CR works the same way, while LF LF counts two lines.
enum LineEndState : unsigned char { NoLineEnd = 0, AfterCR = 1, AfterLF = 2 };

// A token can change its kind as it grows: InInteger becomes InFloat at a point or comma, and both
// become InName at a letter, so 380nm is one Symbol and not a number followed by a name.
enum ReaderState { Between, InString, InComment, InInteger, InFloat, InName, AfterMinus };

struct ReservedWord {
    const char* text;
    int code;
};

// Compared whole and with case, so BEGIN_DATA does not catch BEGIN_DATA_FORMAT, and begin_data is
// a plain Symbol. The null entry ends the search and must stay last.
const ReservedWord reservedWords[] = {
    {"IS12642", ISO12642_Scanner::IS12642},
    {"NUMBER_OF_FIELDS", ISO12642_Scanner::NumberOfFields},
    {"BEGIN_DATA_FORMAT", ISO12642_Scanner::BeginDataFormat},
    {"END_DATA_FORMAT", ISO12642_Scanner::EndDataFormat},
    {"NUMBER_OF_SETS", ISO12642_Scanner::NumberOfSets},
    {"BEGIN_DATA", ISO12642_Scanner::BeginData},
    {"END_DATA", ISO12642_Scanner::EndData},
    {"KEYWORD", ISO12642_Scanner::Keyword},
    {nullptr, 0},
};

bool isAsciiDigit(int c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isBlankOrLineEnd(int c) {
    return c == '\r' || c == '\n' || c == '\t' || c == ' ';
}

} // namespace

ISO12642_Scanner::~ISO12642_Scanner() = default;

bool ISO12642_Scanner::isIdentifierChar(int c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '$' || c == '%' || c == '-' || c == '_' ||
           c == ':';
}

int ISO12642_Scanner::reservedWordCode(const char* text) {
    for (const ReservedWord* word = reservedWords; word->text; ++word) {
        if (std::strcmp(word->text, text) == 0)
            return word->code;
    }
    return Symbol;
}

// A character taken back from the look-ahead was counted when it was first read.
int ISO12642_Scanner::readChar() {
    if (lookAhead_ != -1) {
        const int c = lookAhead_;
        lookAhead_ = -1;
        return c;
    }
    const int c = getChar();
    if (c == EndMarker)
        return c;
    switch (lineEndState_) {
    case NoLineEnd:
        if (c == '\r') {
            ++line_;
            lineEndState_ = AfterCR;
        } else if (c == '\n') {
            ++line_;
            lineEndState_ = AfterLF;
        }
        break;
    case AfterCR:
        if (c == '\r')
            ++line_;
        else
            lineEndState_ = NoLineEnd;
        break;
    default:
        if (c == '\n')
            ++line_;
        else
            lineEndState_ = NoLineEnd;
        break;
    }
    return c;
}

int ISO12642_Scanner::nextToken() {
    clearToken();
    ReaderState state = Between;
    for (;;) {
        const int c = readChar();
        // Tested before any state, so EndMarker is never given back; its value, -1, also means an
        // empty look-ahead.
        if (c == EndMarker)
            return EndOfInput;
        switch (state) {
        case Between:
            if (c == '"') {
                state = InString;
            } else if (c == '#') {
                state = InComment;
            } else if (isAsciiDigit(c)) {
                appendToToken(static_cast<char>(c));
                state = InInteger;
            } else if (c == '-') {
                appendToToken('-');
                state = AfterMinus;
            } else if (isIdentifierChar(c)) {
                appendToToken(static_cast<char>(c));
                state = InName;
            }
            break;
        // Line ends and # belong to the string. Its text is not looked up among the reserved
        // words, so a quoted END_DATA stays a String.
        case InString:
            if (c == '"')
                return String;
            appendToToken(static_cast<char>(c));
            break;
        case InComment:
            if (c == '\r' || c == '\n') {
                clearToken();
                state = Between;
            }
            break;
        case InInteger:
            if (isAsciiDigit(c)) {
                appendToToken(static_cast<char>(c));
            } else if (c == '.' || c == ',') {
                // A decimal comma is stored as a point: 0,35 becomes the Float 0.35.
                appendToToken('.');
                state = InFloat;
            } else if (isIdentifierChar(c)) {
                appendToToken(static_cast<char>(c));
                state = InName;
            } else {
                giveBack(c);
                return Integer;
            }
            break;
        case InFloat:
            // An exponent turns the number into a Symbol: at the E of 1.5E-3 the state becomes
            // InName, which keeps the rest of the text.
            if (isAsciiDigit(c) || isIdentifierChar(c)) {
                appendToToken(static_cast<char>(c));
                if (!isAsciiDigit(c))
                    state = InName;
            } else {
                giveBack(c);
                return Float;
            }
            break;
        case InName:
            if (c == '#' || isBlankOrLineEnd(c)) {
                giveBack(c);
                return reservedWordCode(tokenText());
            }
            // Other bytes are dropped without ending the name, so A*B reads as AB.
            if (isIdentifierChar(c))
                appendToToken(static_cast<char>(c));
            break;
        // A leading minus does not yet tell a number from a name: -5 goes on as an integer, -A as
        // a name.
        case AfterMinus:
            if (isAsciiDigit(c)) {
                appendToToken(static_cast<char>(c));
                state = InInteger;
            } else if (isIdentifierChar(c)) {
                appendToToken(static_cast<char>(c));
                state = InName;
            } else {
                giveBack(c);
                return Integer;
            }
            break;
        }
    }
}
