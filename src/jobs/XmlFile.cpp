/*
 * Reads XML in two passes: a streaming pass refuses a type declaration, too deep a nest or broken
 * syntax, and only then is the document tree built from the same bytes. read() checks the file and
 * its size before it hands the content to parse(), which tests the size again for callers that
 * bring their own bytes.
 */
#include "XmlFile.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// The elements, checked before the document is built.
bool hasSafeStructure(const QByteArray& bytes, QString* problem) {
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            *problem = QStringLiteral("a document type declaration");
            return false;
        case QXmlStreamReader::StartElement:
            // The root element counts as depth 1, so with a limit of 64 the 64th level passes and
            // the 65th is refused.
            if (++depth > XmlFile::kMaxDepth) {
                *problem = QStringLiteral("elements nested deeper than %1").arg(XmlFile::kMaxDepth);
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so a broken document leaves the loop just like a
    // complete one and is told apart here.
    if (reader.hasError()) {
        *problem = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    return true;
}

} // namespace

bool XmlFile::read(const QString& path, QDomDocument& document, QString* problem) {
    // Stands in for a null problem, so the code below can write its reason without a test.
    QString ignored;
    if (!problem)
        problem = &ignored;
    QFile file(path);
    // The kind of file is tested before the open, because opening a FIFO for reading can block
    // until a writer comes.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot be opened");
        return false;
    }
    if (file.size() > kMaxBytes) {
        *problem = QStringLiteral("larger than %1 bytes").arg(kMaxBytes);
        return false;
    }
    return parse(file.readAll(), document, problem);
}

bool XmlFile::parse(const QByteArray& bytes, QDomDocument& document, QString* problem) {
    QString ignored;
    if (!problem)
        problem = &ignored;
    if (bytes.size() > kMaxBytes) {
        *problem = QStringLiteral("larger than %1 bytes").arg(kMaxBytes);
        return false;
    }
    if (!hasSafeStructure(bytes, problem))
        return false;
    QString error;
    int line = 0;
    if (!document.setContent(bytes, &error, &line)) {
        *problem = QStringLiteral("line %1: %2").arg(line).arg(error);
        return false;
    }
    return true;
}
