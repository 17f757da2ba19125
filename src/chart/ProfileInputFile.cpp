#include "ProfileInputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

const char kSetsKeyword[] = "NUMBER_OF_SETS\t";
constexpr int kSetsKeywordLength = sizeof kSetsKeyword - 1;
constexpr int kSetsFieldWidth = 6;
const char kPlaceholder[] = "######\n";

bool writeWhole(QSaveFile& file, const QByteArray& content) {
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("ProfileInputFile: cannot create a temporary file beside %s: %s",
                 qUtf8Printable(file.fileName()), qUtf8Printable(file.errorString()));
        return false;
    }
    if (file.write(content) != content.size()) {
        qWarning("ProfileInputFile: cannot write %s: %s", qUtf8Printable(file.fileName()),
                 qUtf8Printable(file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

bool commit(QSaveFile& file) {
    if (!file.commit()) {
        qWarning("ProfileInputFile: cannot replace %s: %s", qUtf8Printable(file.fileName()),
                 qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

ProfileInputFile::ProfileInputFile(const QString& path) : path_(path) {}

void ProfileInputFile::startNew(const QByteArray& header) {
    content_ = header;
    setsPosition_ = static_cast<unsigned long>(content_.size());
    content_ += kPlaceholder;
    content_ += "BEGIN_DATA\n";
}

bool ProfileInputFile::openForAppend(unsigned long setsPosition) {
    if (!readPrevious() || !hadPrevious_) {
        qWarning("ProfileInputFile::openForAppend: cannot read %s", qUtf8Printable(path_));
        return false;
    }
    const unsigned long size = static_cast<unsigned long>(previous_.size());
    const bool fieldInside = setsPosition >= static_cast<unsigned long>(kSetsKeywordLength) &&
                             setsPosition + kSetsFieldWidth < size;
    if (!fieldInside ||
        previous_.mid(static_cast<int>(setsPosition) - kSetsKeywordLength, kSetsKeywordLength) !=
            kSetsKeyword ||
        previous_.at(static_cast<int>(setsPosition) + kSetsFieldWidth) != '\n') {
        qWarning("ProfileInputFile::openForAppend: %s has no NUMBER_OF_SETS field at %lu",
                 qUtf8Printable(path_), setsPosition);
        return false;
    }
    if (!previous_.endsWith('\n') || previous_.endsWith("\nEND_DATA\n")) {
        qWarning("ProfileInputFile::openForAppend: the data of %s are closed or cut short",
                 qUtf8Printable(path_));
        return false;
    }
    content_ = previous_;
    setsPosition_ = setsPosition;
    return true;
}

void ProfileInputFile::setSetCount(unsigned long count) {
    char field[kSetsFieldWidth + 1];
    std::snprintf(field, sizeof field, "%6lu", count);
    content_.replace(static_cast<int>(setsPosition_), kSetsFieldWidth,
                     QByteArray(field, kSetsFieldWidth));
}

bool ProfileInputFile::readPrevious() {
    if (previousRead_) {
        return true;
    }
    hadPrevious_ = QFileInfo::exists(path_);
    if (hadPrevious_) {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("ProfileInputFile: cannot read %s: %s", qUtf8Printable(path_),
                     qUtf8Printable(file.errorString()));
            return false;
        }
        previous_ = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            qWarning("ProfileInputFile: cannot read %s: %s", qUtf8Printable(path_),
                     qUtf8Printable(file.errorString()));
            return false;
        }
    }
    previousRead_ = true;
    return true;
}

bool ProfileInputFile::restorePrevious() const {
    if (!hadPrevious_) {
        return QFile::remove(path_);
    }
    QSaveFile file(path_);
    return writeWhole(file, previous_) && commit(file);
}

bool ProfileInputFile::replaceBoth(ProfileInputFile& first, ProfileInputFile& second) {
    // The first file can be put back only when its old content is known.
    if (!first.readPrevious()) {
        return false;
    }
    QSaveFile firstFile(first.path_);
    QSaveFile secondFile(second.path_);
    if (!writeWhole(firstFile, first.content_) || !writeWhole(secondFile, second.content_)) {
        return false;
    }
    if (!commit(firstFile)) {
        return false;
    }
    if (!commit(secondFile)) {
        if (!first.restorePrevious()) {
            qWarning("ProfileInputFile::replaceBoth: %s could not be put back as it was",
                     qUtf8Printable(first.path_));
        }
        return false;
    }
    return true;
}
