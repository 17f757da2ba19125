#pragma once

#include <QByteArray>
#include <QString>

// A text file's bytes as UTF-8 when they are valid UTF-8, else as Latin-1: files written on
// older systems in an 8-bit code page keep their letters instead of turning into U+FFFD.
QString decodeUtf8OrLatin1(const QByteArray& bytes);
