#include "ISO12642_QFile_Scanner.h"

#include <QIODevice>

ISO12642_QFile_Scanner::ISO12642_QFile_Scanner(QIODevice* device) : device_(device) {}

int ISO12642_QFile_Scanner::getChar() {
    if (endGiven_)
        return EndMarker;
    char byte = 0;
    if (device_ && device_->getChar(&byte))
        return static_cast<unsigned char>(byte);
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
