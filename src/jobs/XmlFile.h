#pragma once

#include <QDomDocument>
#include <QString>

// The one way the program reads XML that a user, a colleague, a damaged disk or the network gave
// it (job, set and target description files, the update service's answer): only a regular file
// of at most kMaxBytes, no document type (no entities to expand) and no nesting deeper than
// kMaxDepth, then the document is built. A FIFO, a device, a huge file or a crafted nest can
// neither hang nor exhaust the reader.
class XmlFile {
public:
    // Job files hold at most 64 targets with 400-pixel pictures; anything far larger is none.
    static constexpr qint64 kMaxBytes = 48 * 1024 * 1024;
    // These files nest a few levels deep; a deep nest is an attack on the parser, not a file.
    static constexpr int kMaxDepth = 64;

    // Fills `document` from the file at `path`; false with the reason in `problem` ("cannot be
    // opened", "line 3: ...") when the file is refused. Throws nothing.
    static bool read(const QString& path, QDomDocument& document, QString* problem);
    // The same for bytes that came another way.
    static bool parse(const QByteArray& bytes, QDomDocument& document, QString* problem);
};
