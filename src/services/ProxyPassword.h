#pragma once

#include <QByteArray>
#include <QString>

// The proxy password as the framework-scope store keeps it under "ppassword": the UTF-8 bytes
// XORed with a fixed 8-byte key (repeated from the first byte) and Base64-encoded with padding.
// This only keeps the password from being read at a glance: anyone who can read the store gets
// it back, so the store's file is kept readable by its owner alone (FrameworkScopeStore.h).

// The stored form of `password`; "" for an empty one.
QByteArray scrambleProxyPassword(const QString& password);

// The password behind `stored`; "" for an empty value. A value that is not Base64 or does not
// decode to UTF-8 gives whatever text its bytes make, never a failure.
QString descrambleProxyPassword(const QByteArray& stored);
