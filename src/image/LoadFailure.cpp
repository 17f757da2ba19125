#include "LoadFailure.h"

#include "data/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char kCopyAgain[] = " Copy it again from the camera or its memory card.";

} // namespace

namespace LoadFailure {

QString ofFile(const QByteArray& path, std::size_t limit) {
    switch (RegularFile::check(path.constData(), limit)) {
    case RegularFile::Read:
        break;
    case RegularFile::CannotOpen:
        return QStringLiteral("The file cannot be opened: it may have been moved or deleted, or "
                              "you may not have the right to read it.");
    case RegularFile::NotRegular:
        return QStringLiteral("This is not a picture file but a folder or a device.");
    case RegularFile::TooLarge:
        return QStringLiteral("The file is far larger than any photograph of a chart; it is not "
                              "a picture this program reads.");
    case RegularFile::ReadFailed:
        return QStringLiteral("The file cannot be read: the disk or card may be failing.") +
               QLatin1String(kCopyAgain);
    case RegularFile::NoMemory:
        return noMemory();
    }
    if (QFileInfo(QFile::decodeName(path)).size() == 0)
        return QStringLiteral("The file is empty: it holds no picture.") +
               QLatin1String(kCopyAgain);
    return QString();
}

QString notRaw(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    const QString suffix = QFileInfo(file.fileName()).suffix();
    const QString named = suffix.isEmpty()
                              ? QString()
                              : QStringLiteral(", although its name ends in \".%1\"").arg(suffix);
    QString kind;
    if (head.startsWith("\xFF\xD8\xFF"))
        kind = QStringLiteral("JPEG");
    else if (head.startsWith("II*") || head.startsWith(QByteArray("MM\0*", 4)))
        kind = QStringLiteral("TIFF");
    else if (head.startsWith("\x89PNG"))
        kind = QStringLiteral("PNG");
    if (kind.isEmpty())
        return QStringLiteral("The file is not a camera raw file this program can read. Load the "
                              "raw file the camera wrote.");
    return QStringLiteral("The file holds a %1 picture, not the camera's raw data%2. Load the raw "
                          "file the camera wrote.")
        .arg(kind, named);
}

QString truncated() {
    return QStringLiteral("The file ends before its picture does: it was probably cut short "
                          "while being copied.") +
           QLatin1String(kCopyAgain);
}

QString damaged() {
    return QStringLiteral("The picture data in the file are damaged.") + QLatin1String(kCopyAgain);
}

QString noMemory() {
    return QStringLiteral("There is not enough free memory to read the picture. Close other "
                          "programs and try again.");
}

QString undecodable() {
    return QStringLiteral("The camera raw file cannot be decoded: its camera or its kind of raw "
                          "data may not be supported.");
}

QString unreadablePicture() {
    return QStringLiteral("The picture cannot be decoded: the file is damaged or of a kind this "
                          "program does not read (TIFF, JPEG, PNG, BMP and camera raw files "
                          "are read).");
}

QString noChartData() {
    return QStringLiteral("The file holds no chart data that can be drawn: load the photograph "
                          "of the chart, or a profile or target text that carries its data.");
}

} // namespace LoadFailure
