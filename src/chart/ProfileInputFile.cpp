/*
 * Builds a CGATS data file as one byte array and swaps it, together with a partner, for the files
 * on disk. The content starts from a fresh header or from the file's present bytes, then takes
 * rows, an optional END_DATA and the row count, which is written over a fixed slot so that nothing
 * after it moves. The bytes read from the first file beforehand let replaceBoth undo its
 * replacement when the second one fails.
 */
#include "ProfileInputFile.h"

#include "ChartLog.h"
#include "data/ProfileOutputFile.h"
#include "data/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

const char kSetsKeyword[] = "NUMBER_OF_SETS\t";
// Without the terminating zero: 15 characters, the tab included, so the count field begins right
// behind the match.
constexpr int kSetsKeywordLength = sizeof kSetsKeyword - 1;
constexpr int kSetsFieldWidth = 6;
// As wide as the count field, plus the line end that openForAppend looks for behind it.
const char kPlaceholder[] = "######\n";
// A million rows of the widest spectral data stay below this.
constexpr size_t kMaxFileBytes = size_t{1} << 30;

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string_view bytesOf(const QByteArray& content) {
    return std::string_view(content.constData(), static_cast<size_t>(content.size()));
}

} // namespace

ProfileInputFile::ProfileInputFile(const QString& path) : path_(path) {}

void ProfileInputFile::startNew(const QByteArray& header) {
    content_ = header;
    // Taken before the placeholder goes in, so it is the offset of the field's first character.
    setsPosition_ = static_cast<unsigned long>(content_.size());
    content_ += kPlaceholder;
    content_ += "BEGIN_DATA\n";
}

bool ProfileInputFile::openForAppend(unsigned long setsPosition) {
    if (!readPrevious() || !hadPrevious_) {
        qCWarning(lcChart, "ProfileInputFile::openForAppend: cannot read %s",
                  qUtf8Printable(path_));
        return false;
    }
    const unsigned long size = static_cast<unsigned long>(previous_.size());
    // Checked first, because mid and at below need offsets inside the file. In a file of 100 bytes
    // the last position accepted is 93: the line end behind the field is then byte 99.
    const bool fieldInside = setsPosition >= static_cast<unsigned long>(kSetsKeywordLength) &&
                             setsPosition + kSetsFieldWidth < size;
    if (!fieldInside ||
        previous_.mid(static_cast<int>(setsPosition) - kSetsKeywordLength, kSetsKeywordLength) !=
            kSetsKeyword ||
        previous_.at(static_cast<int>(setsPosition) + kSetsFieldWidth) != '\n') {
        qCWarning(lcChart, "ProfileInputFile::openForAppend: %s has no NUMBER_OF_SETS field at %lu",
                  qUtf8Printable(path_), setsPosition);
        return false;
    }
    if (!previous_.endsWith('\n') || previous_.endsWith("\nEND_DATA\n")) {
        qCWarning(lcChart,
                  "ProfileInputFile::openForAppend: the data of %s are closed or cut short",
                  qUtf8Printable(path_));
        return false;
    }
    content_ = previous_;
    setsPosition_ = setsPosition;
    return true;
}

void ProfileInputFile::setSetCount(unsigned long count) {
    char field[kSetsFieldWidth + 1];
    // A count of 24 becomes four blanks and "24". More than six digits would be cut to the first
    // six.
    std::snprintf(field, sizeof field, "%6lu", count);
    content_.replace(static_cast<int>(setsPosition_), kSetsFieldWidth,
                     QByteArray(field, kSetsFieldWidth));
}

bool ProfileInputFile::readPrevious() {
    // A missing file counts as read, with hadPrevious_ false. A failed read is not remembered, so
    // the next call tries again.
    if (previousRead_) {
        return true;
    }
    hadPrevious_ = QFileInfo::exists(path_);
    if (hadPrevious_) {
        std::string bytes;
        const RegularFile::Status status =
            RegularFile::read(QFile::encodeName(path_).constData(), kMaxFileBytes, bytes);
        if (status != RegularFile::Read) {
            qCWarning(lcChart, "ProfileInputFile: %s %s", qUtf8Printable(path_),
                      RegularFile::describe(status));
            return false;
        }
        previous_ = QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    }
    previousRead_ = true;
    return true;
}

bool ProfileInputFile::restorePrevious() const {
    // There was no file before, so going back means deleting the new one.
    if (!hadPrevious_) {
        return QFile::remove(path_);
    }
    return ProfileOutputFile::writeWhole(localPath(path_), bytesOf(previous_));
}

bool ProfileInputFile::replaceBoth(ProfileInputFile& first, ProfileInputFile& second) {
    // The first file can be put back only when its old content is known.
    if (!first.readPrevious()) {
        return false;
    }
    // Both new contents are on the disk before either old file is touched.
    ProfileOutputFile firstFile;
    ProfileOutputFile secondFile;
    if (!firstFile.prepare(localPath(first.path_), bytesOf(first.content_)) ||
        !secondFile.prepare(localPath(second.path_), bytesOf(second.content_))) {
        return false;
    }
    if (!firstFile.replace()) {
        return false;
    }
    if (!secondFile.replace()) {
        if (!first.restorePrevious()) {
            qCWarning(lcChart, "ProfileInputFile::replaceBoth: %s could not be put back as it was",
                      qUtf8Printable(first.path_));
        }
        return false;
    }
    return true;
}
