/*
 * Turns the outcome of a file check or a failed decode into text for the user. ofFile() runs
 * before decoding and answers an empty text when the file may go to a reader, so its caller tests
 * for emptiness. After a failed decode, beginsAsRawData() and notRaw() each open the file again
 * and judge it by its first bytes, not by its name. ofCaptureOneTiff() reworks a finished message
 * by matching its wording.
 */
#include "LoadFailure.h"

#include "data/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The leading space joins it to the sentence before. ofCaptureOneTiff() searches for this exact
// text, so a message must append the constant, not spell the advice out.
const char kCopyAgain[] = " Copy it again from the camera or its memory card.";

// The first bytes of the file, which tell what it holds; none when it cannot be read.
QByteArray headOf(const QByteArray& path) {
    // A file under 16 bytes gives a shorter head, and a signature that does not fit in it simply
    // fails to match.
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
}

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
    // Only the Read case gets here; a file of 0 bytes still counts as a failure.
    if (QFileInfo(QFile::decodeName(path)).size() == 0)
        return QStringLiteral("The file is empty: it holds no picture.") +
               QLatin1String(kCopyAgain);
    return QString();
}

bool beginsAsRawData(const QByteArray& path) {
    // Signatures holding a zero byte carry their length, because a plain literal would end at that
    // byte.
    const QByteArray head = headOf(path);
    // TIFF (DNG and most cameras' raw files), Olympus, Panasonic, Phase One, Fuji, Minolta,
    // Sigma, Canon's CRW and the ISO media files of CR3.
    for (const QByteArray& start :
         {QByteArray("II*\0", 4), QByteArray("MM\0*", 4), QByteArray("IIRO"), QByteArray("IIRS"),
          QByteArray("MMOR"), QByteArray("IIU\0", 4), QByteArray("IIII"), QByteArray("FUJIFILM"),
          QByteArray("\0MRM", 4), QByteArray("FOVb")})
        if (head.startsWith(start))
            return true;
    // These two marks stand at bytes 6 and 4, not at the start; on a short head mid() yields fewer
    // bytes and the comparison is false.
    return head.mid(6, 8) == "HEAPCCDR" || head.mid(4, 4) == "ftyp";
}

QString notRaw(const QByteArray& path) {
    const QByteArray head = headOf(path);
    const QString suffix = QFileInfo(QFile::decodeName(path)).suffix();
    // Brings its own comma, so a name without a suffix leaves no gap in the sentence: shot.cr2
    // adds ", although its name ends in ".cr2"".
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
        return QStringLiteral("The file is not a raw photograph this program can read%1. Load "
                              "the raw file the camera wrote.")
            .arg(named);
    // One arg() call fills both places at once, so a %2 within the file's suffix is not taken for
    // a place marker.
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

QString ofCaptureOneTiff(const QString& failure) {
    // This message lacks kCopyAgain, so the replacement below would leave it unchanged.
    if (failure == unreadablePicture())
        return QStringLiteral("The picture cannot be decoded: the file is damaged or is no TIFF. "
                              "Export the shot from Capture One again as a TIFF.");
    // replace() edits in place, hence the copy; a text without the advice, such as noMemory(),
    // comes back as it was.
    return QString(failure).replace(QLatin1String(kCopyAgain),
                                    QLatin1String(" Export it again from Capture One."));
}

QString noChartData() {
    return QStringLiteral("The file holds no chart data that can be drawn: load the photograph "
                          "of the chart, or a profile or target text that carries its data.");
}

} // namespace LoadFailure
