#include "ISO12642_QFile_Scanner.h"

#include <QIODevice>

namespace {

// Bytes fetched from the device at a time; one call per byte would dominate the parse.
constexpr qint64 chunkSize = 64 * 1024;

} // namespace

ISO12642_QFile_Scanner::ISO12642_QFile_Scanner(QIODevice* device) : device_(device) {}

int ISO12642_QFile_Scanner::getChar() {
    if (endGiven_)
        return EndMarker;
    if (position_ == chunk_.size() && device_) {
        chunk_ = device_->read(chunkSize);
        position_ = 0;
    }
    if (position_ < chunk_.size())
        return static_cast<unsigned char>(chunk_[position_++]);
    endGiven_ = true;
    return '\n';
}

void ISO12642_QFile_Scanner::appendToToken(char byte) {
    token_.append(byte);
}

void ISO12642_QFile_Scanner::clearToken() {
    token_.clear();
}

const char* ISO12642_QFile_Scanner::tokenText() const {
    return token_.constData();
}
