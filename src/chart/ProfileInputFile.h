#pragma once

#include <QByteArray>
#include <QString>

// One of the two CGATS files handed to the profiling engine, built in memory and replaced whole:
// a new file is written under a temporary name in the same folder and renamed over the old one,
// so a reader never sees half a file. Its NUMBER_OF_SETS field is six characters wide at a fixed
// offset, the "sets position", so that later rows can be counted in without moving the header.
// Nothing here throws except std::bad_alloc.
class ProfileInputFile {
public:
    // The count a six-character NUMBER_OF_SETS field can hold.
    static constexpr unsigned long maxSetCount = 999999;

    explicit ProfileInputFile(const QString& path);

    // A new file from the header lines up to and including "NUMBER_OF_SETS\t"; the sets
    // position is the header's length.
    void startNew(const QByteArray& header);
    // The present file, to which rows are to be added. False, with a diagnostic, when it cannot
    // be read, its data block is already closed, or "NUMBER_OF_SETS\t" and a six-character
    // field followed by a line end are not at setsPosition.
    bool openForAppend(unsigned long setsPosition);
    void append(const QByteArray& text) { content_ += text; }
    // Closes the data block.
    void finish() { content_ += "END_DATA\n"; }
    // Writes count right-aligned into the NUMBER_OF_SETS field; count must not exceed
    // maxSetCount.
    void setSetCount(unsigned long count);

    unsigned long setsPosition() const { return setsPosition_; }
    const QByteArray& content() const { return content_; }

    // Replaces both files with their new contents: both are written under temporary names
    // first; when the second cannot take its place, the first is put back as it was. True only
    // when both files now hold their new contents; otherwise, with a diagnostic, both files are
    // as they were and no temporary file is left.
    static bool replaceBoth(ProfileInputFile& first, ProfileInputFile& second);

private:
    bool readPrevious();
    bool restorePrevious() const;

    QString path_;
    QByteArray content_;
    unsigned long setsPosition_ = 0;
    // What the file held before, to put it back when its partner cannot be written.
    bool hadPrevious_ = false;
    bool previousRead_ = false;
    QByteArray previous_;
};
