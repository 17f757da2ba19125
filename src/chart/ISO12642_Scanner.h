#pragma once

// Character source and token reader of ISO 12642 / CGATS texts. The token reader holds the whole
// lexical grammar; a concrete source supplies the bytes and keeps the token text.
class ISO12642_Scanner {
public:
    // Token kinds returned by nextToken.
    enum Token {
        EndOfInput = 0,
        Symbol = 1,
        String = 2,
        Integer = 3,
        Float = 4,
        IS12642 = 5,
        NumberOfFields = 6,
        BeginDataFormat = 7,
        EndDataFormat = 8,
        NumberOfSets = 9,
        BeginData = 10,
        EndData = 11,
        Keyword = 12,
    };

    // Returned by getChar when the input is exhausted; distinct from every byte value.
    static constexpr int EndMarker = -1;

    virtual ~ISO12642_Scanner();

    // Reads the next token; its text is then available through tokenText. Never fails: bytes that
    // fit no token are skipped, and a token cut off by the end of the input is dropped.
    int nextToken();

    // Number of the line being read, starting at 1; the parser quotes it in its messages.
    int line() const { return line_; }

    static bool isIdentifierChar(int c);

    // Next byte (0..255) of the input, or EndMarker.
    virtual int getChar() = 0;
    virtual void appendToToken(char byte) = 0;
    virtual void clearToken() = 0;
    // NUL-terminated token text, valid until the next token is read.
    virtual const char* tokenText() const = 0;

private:
    int readChar();
    void giveBack(int c) { lookAhead_ = c; }
    static int reservedWordCode(const char* text);

    int lookAhead_ = -1;
    unsigned char lineEndState_ = 0;
    int line_ = 1;
};
