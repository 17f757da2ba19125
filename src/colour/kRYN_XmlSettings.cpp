/*
 * Converts between the flat key map of QSettings and nested XML elements. The writer first checks
 * the whole map, then walks the sorted keys, closing and opening only the elements that differ
 * from the previous key. The reader keeps the path of open elements and stores the gathered text
 * at each tag. Both sides share the array prefix and the wrapper name, so a change to either makes
 * existing files read back under other keys.
 */
#include "kRYN_XmlSettings.h"

#include "ColourLog.h"

#include <QIODevice>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString arrayPrefix = QStringLiteral("arrayElement_");
const QString wrapperName = QStringLiteral("kRYN_XmlSettings");

// Names without a namespace prefix, so that a namespace-aware reader accepts them too.
bool isElementName(const QString& name) {
    // An empty part fails here, so a key such as "a//b" is refused.
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('_')))
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
              c == QLatin1Char('.')))
            return false;
    }
    return true;
}

// XML 1.0 Char: tab, line feed, carriage return, U+0020 and above without the surrogate block's
// unpaired halves and U+FFFE, U+FFFF.
bool isXmlText(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            // Steps over the low half of a valid pair, which would otherwise be taken for an
            // unpaired one.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

QString elementName(const QString& part) {
    bool isNumber = false;
    // "7" becomes "arrayElement_7". A number too large for int gets no prefix and is then refused
    // by isElementName for its leading digit.
    part.toInt(&isNumber, 10);
    return isNumber ? arrayPrefix + part : part;
}

} // namespace

bool kRYN_writeXmlSettings(QIODevice& device, const QSettings::SettingsMap& map) {
    // Checked before anything is written, so that a refused map leaves no partial document.
    QSet<QString> firstParts;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'));
        for (const QString& part : parts) {
            if (!isElementName(elementName(part))) {
                qCWarning(lcColour,
                          "kRYN_writeXmlSettings: key \"%s\" has a part that is no element name",
                          qUtf8Printable(it.key()));
                return false;
            }
        }
        if (!isXmlText(it.value().toString())) {
            qCWarning(
                lcColour,
                "kRYN_writeXmlSettings: the value of \"%s\" holds characters XML cannot carry",
                qUtf8Printable(it.key()));
            return false;
        }
        firstParts.insert(parts.first());
    }
    // An empty map is wrapped to give the document a root element. A map whose only first part is
    // the wrapper's own name is wrapped as well, because the reader would otherwise strip that
    // part.
    const bool wrapped = firstParts.size() != 1 || firstParts.contains(wrapperName);

    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    if (wrapped)
        writer.writeStartElement(wrapperName);
    QStringList previous;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'));
        // Going from "a/b/c" to "a/b/d" gives common = 2, so one element is closed and one opened.
        // From "a/b" to "a/b/c" nothing is closed and c nests after the text of b.
        const int limit = qMin(parts.size(), previous.size());
        int common = 0;
        while (common < limit && parts.at(common) == previous.at(common))
            ++common;
        for (int i = common; i < previous.size(); ++i)
            writer.writeEndElement();
        for (int i = common; i < parts.size(); ++i)
            writer.writeStartElement(elementName(parts.at(i)));
        writer.writeCharacters(it.value().toString());
        previous = parts;
    }
    for (int i = 0; i < previous.size(); ++i)
        writer.writeEndElement();
    if (wrapped)
        writer.writeEndElement();
    writer.writeEndDocument();
    return !writer.hasError();
}

bool kRYN_readXmlSettings(QIODevice& device, QSettings::SettingsMap& map) {
    // A sequential device cannot report its total size, so only a random-access one is tested for
    // being empty.
    if (!device.isSequential() && device.size() == 0)
        return true;
    QXmlStreamReader reader(&device);
    QStringList path;
    bool unwrap = false;
    bool atRoot = true;
    // Text is gathered up to the next tag: a CDATA section or a comment splits one value into
    // several pieces that belong together.
    QString text;
    // Stores the gathered text under the current path. Whitespace alone counts as indentation and
    // is dropped, and text directly inside the wrapper has no key.
    auto storeText = [&] {
        if (!text.trimmed().isEmpty() && path.size() > (unwrap ? 1 : 0))
            map.insert((unwrap ? path.mid(1) : path).join(QLatin1Char('/')), text);
        text.clear();
    };
    while (!reader.atEnd() && !reader.hasError()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Text before a child element belongs to the parent, so it is stored before the path
            // grows.
            storeText();
            QString name = reader.name().toString();
            // Only the root element can be the wrapper; a deeper element of that name is an
            // ordinary key part.
            if (atRoot) {
                unwrap = name == wrapperName;
                atRoot = false;
            }
            if (name.startsWith(arrayPrefix))
                name.remove(0, arrayPrefix.size());
            path.append(name);
            break;
        }
        case QXmlStreamReader::EndElement:
            // Has to run before the path shrinks, or the value would land under the parent's key.
            storeText();
            if (!path.isEmpty())
                path.removeLast();
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

QSettings::Format kRYN_xmlSettingsFormat() {
    // Every registerFormat call takes another of Qt's few custom format slots, so the result is
    // kept.
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("xml"), kRYN_readXmlSettings, kRYN_writeXmlSettings, Qt::CaseSensitive);
    return format;
}
