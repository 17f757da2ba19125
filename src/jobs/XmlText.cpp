/*
 * Turns text into XML character data one UTF-16 unit at a time, keeping valid surrogate pairs
 * whole and replacing what XML cannot carry.
 */
#include "XmlText.h"

namespace {

constexpr QChar kReplacement(0xFFFD);

bool isControlXmlRefuses(QChar c) {
    const ushort u = c.unicode();
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF;
}

} // namespace

QString escapeXmlText(const QString& text) {
    QString escaped;
    // The extra eighth leaves room for entities, 900 units for a text of 800; the string still
    // grows when that is too little.
    escaped.reserve(text.size() + text.size() / 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            escaped += QLatin1String("&amp;");
        } else if (c == QLatin1Char('<')) {
            escaped += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            escaped += QLatin1String("&gt;");
        } else if (c == QLatin1Char('\r')) {
            escaped += QLatin1String("&#13;");
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Both halves are taken in one step; otherwise the next round would see the low half
            // as unpaired and replace it.
            escaped += c;
            escaped += text.at(++i);
        } else if (c.isSurrogate() || isControlXmlRefuses(c)) {
            escaped += kReplacement;
        } else {
            escaped += c;
        }
    }
    return escaped;
}
