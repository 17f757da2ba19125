#pragma once

#include "ISO12642_Parser.h"
#include "ISO12642_QFile_Scanner.h"

#include <QBuffer>
#include <QByteArray>

#include <memory>
#include <ostream>
#include <string>

// A text parsed in memory by the parser class P, with the buffer and scanner it read through.
template <typename P> struct ParsedText {
    explicit ParsedText(const QByteArray& text) : scanner(&buffer) {
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        parser = std::make_unique<P>(&scanner);
        result = parser->parse();
    }
    explicit ParsedText(const std::string& text)
        : ParsedText(QByteArray(text.data(), static_cast<int>(text.size()))) {}
    explicit ParsedText(const char* text) : ParsedText(QByteArray(text)) {}

    QBuffer buffer;
    ISO12642_QFile_Scanner scanner;
    std::unique_ptr<P> parser;
    int result = 0;
};

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
