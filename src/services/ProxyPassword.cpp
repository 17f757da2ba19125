#include "ProxyPassword.h"

namespace {

// XOR is its own inverse: the same pass scrambles and descrambles.
QByteArray xorWithKey(QByteArray bytes) {
    static const char key[] = "Hq7mW2cP";
    constexpr int keyLength = sizeof key - 1;
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % keyLength]);
    return bytes;
}

} // namespace

QByteArray scrambleProxyPassword(const QString& password) {
    return xorWithKey(password.toUtf8()).toBase64();
}

QString descrambleProxyPassword(const QByteArray& stored) {
    return QString::fromUtf8(xorWithKey(QByteArray::fromBase64(stored)));
}
