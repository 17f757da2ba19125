// velmor_manual FONT.ttf... MANUAL.md PDF... [--section HEADING PDF...]...
// Sets the user manual at build time: the Markdown text read by Qt's own Markdown reader
// (GitHub dialect; pictures named relative to the text's folder, shrunk to the text width), in
// Roboto from the given font files, printed by Qt's PDF writer on A4 pages with page numbers to
// the first PDF path and copied to the others (the program looks for its manual under more than
// one name). Each "--section" sets the part of the manual under that heading (down to the next
// heading of its level or above) the same way to the PDF paths after it: a screen's help opens
// its own part, where PDF viewers do not take a page to open at. Any unreadable input, missing
// heading or failed write stops with status 1, so the build never carries a broken manual.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <QVector>

#include <cstdio>
#include <utility>

namespace {

// The text width of an A4 page with the printer's 2 cm margins, in the document's pixels.
constexpr double kTextWidth = (210.0 - 2 * 20.0) / 25.4 * 96.0;

bool fail(const char* what, const QString& path) {
    std::fprintf(stderr, "velmor_manual: %s %s\n", what, qPrintable(path));
    return false;
}

// Every picture of the document read from `folder` and at most as wide as the text, its aspect
// kept; false when one cannot be read.
bool fitPictures(QTextDocument& document, const QDir& folder) {
    struct Picture {
        int position;
        int length;
        QTextImageFormat format;
    };
    QVector<Picture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            if (format.isValid())
                pictures.append({fragment.position(), fragment.length(), format});
        }
    }
    for (Picture& picture : pictures) {
        const QString path = folder.filePath(picture.format.name());
        const QImage image(path);
        if (image.isNull())
            return fail("cannot read the picture", path);
        // Held by the document itself: printing lays out a copy, which keeps the resources.
        document.addResource(QTextDocument::ImageResource, QUrl(picture.format.name()), image);
        const double width = qMin<double>(image.width(), kTextWidth);
        picture.format.setWidth(width);
        picture.format.setHeight(width * image.height() / image.width());
        QTextCursor cursor(&document);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
    return true;
}

// Writes `path` through `write` (given a path to fill) beside its place and renames it, so no
// half-written manual is ever found.
template <typename Write> bool writeFile(const QString& path, Write write) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail("cannot make the folder of", path);
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    write(partial);
    QFile::remove(path);
    if (QFileInfo(partial).size() == 0 || !QFile::rename(partial, path))
        return fail("cannot write", path);
    return true;
}

void print(const QTextDocument& document, const QString& path, const QString& title) {
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tolvenaris Velmorix"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(300);
    document.print(&writer);
}

// Sets `markdown` (pictures read from `folder`) titled `title` to the first of `outputs` and
// copies it to the others.
bool setAsPdf(const QString& markdown, const QDir& folder, const QString& title,
              const QStringList& outputs) {
    QTextDocument document;
    QFont font(QStringLiteral("Roboto"));
    font.setPointSizeF(10.5);
    // Without ligatures the PDF's text reads and searches as written ("fi", not one glyph).
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    if (!fitPictures(document, folder))
        return false;
    // Printed once; the other names get the same file.
    const QString& printed = outputs.first();
    if (!writeFile(printed, [&](const QString& path) { print(document, path, title); }))
        return false;
    for (const QString& output : outputs.mid(1)) {
        if (!writeFile(output, [&](const QString& path) { QFile::copy(printed, path); }))
            return false;
    }
    return true;
}

// The lines of `markdown` from the heading `heading` (of any level) to the next heading of its
// level or above; empty when there is no such heading.
QString sectionOf(const QString& markdown, const QString& heading) {
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    const auto levelOf = [](const QString& line) {
        int level = 0;
        while (level < line.size() && line.at(level) == QLatin1Char('#'))
            ++level;
        return level > 0 && line.midRef(level).startsWith(QLatin1Char(' ')) ? level : 0;
    };
    QStringList section;
    int level = 0;
    for (const QString& line : lines) {
        const int lineLevel = levelOf(line);
        if (level == 0) {
            if (lineLevel > 0 && line.mid(lineLevel).trimmed() == heading) {
                level = lineLevel;
                section << line;
            }
        } else if (lineLevel > 0 && lineLevel <= level) {
            break;
        } else {
            section << line;
        }
    }
    return section.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QString manual;
    QStringList outputs;
    // Each section's heading with the PDF paths given after it.
    QVector<std::pair<QString, QStringList>> sections;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--section") && i + 1 < arguments.size()) {
            sections.append({arguments.at(++i), {}});
        } else if (argument.endsWith(QLatin1String(".ttf"))) {
            if (QFontDatabase::addApplicationFont(argument) < 0) {
                fail("cannot register the font", argument);
                return 1;
            }
        } else if (argument.endsWith(QLatin1String(".md"))) {
            manual = argument;
        } else if (sections.isEmpty()) {
            outputs << argument;
        } else {
            sections.last().second << argument;
        }
    }
    QFile source(manual);
    if (manual.isEmpty() || outputs.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        std::fprintf(
            stderr,
            "usage: velmor_manual FONT.ttf... MANUAL.md PDF... [--section HEADING PDF...]...\n");
        return 1;
    }
    const QString text = QString::fromUtf8(source.readAll());
    const QDir folder = QFileInfo(manual).absoluteDir();
    // The first heading is the manual's title.
    const QString title = text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('#')).trimmed();
    if (!setAsPdf(text, folder, title, outputs))
        return 1;
    for (const auto& [heading, paths] : sections) {
        const QString part = sectionOf(text, heading);
        if (part.isEmpty() || paths.isEmpty()) {
            fail("no heading, or no PDF, for the section", heading);
            return 1;
        }
        if (!setAsPdf(part, folder, title + QStringLiteral(": ") + heading, paths))
            return 1;
    }
    return 0;
}
