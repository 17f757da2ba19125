/*
 * A single invalid sequence counted by the converter state makes the whole text decode again as
 * Latin-1.
 */
#include "TextDecoding.h"

#include <QTextCodec>

QString decodeUtf8OrLatin1(const QByteArray& bytes) {
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars > 0 ? QString::fromLatin1(bytes.constData(), bytes.size()) : text;
}
