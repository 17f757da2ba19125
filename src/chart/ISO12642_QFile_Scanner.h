#pragma once

#include "ISO12642_Scanner.h"

#include <QByteArray>

class QIODevice;

// Reads the bytes of an already opened device. The device is borrowed: the caller opens and
// closes it and keeps it alive while the scanner lives. A read error counts as the end of input.
class ISO12642_QFile_Scanner : public ISO12642_Scanner {
public:
    explicit ISO12642_QFile_Scanner(QIODevice* device);

    // Delivers one line feed after the last byte, so that a last token without a line end is
    // still ended, and EndMarker from then on.
    int getChar() override;
    void appendToToken(char byte) override;
    void clearToken() override;
    const char* tokenText() const override;

private:
    QIODevice* device_;
    QByteArray chunk_;
    int position_ = 0;
    QByteArray token_;
    bool endGiven_ = false;
};
