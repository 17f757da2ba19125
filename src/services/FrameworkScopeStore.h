#pragma once

#include <QString>

#include <memory>

class QSettings;

// The framework's own per-user store, which holds the proxy keys: organisation vendor + "." +
// prefdomain, application "kRYNFramework", Qt's native format. Because it holds the scrambled
// proxy password (ProxyPassword.h), its file is kept readable and writable by its owner alone.
// Qt keeps the mode of a file it rewrites but creates a new one 0644 under the usual umask, so
// the file is made 0600 before anything is written to it.

// Opens the store, creating its folder and an empty file of mode 0600 when there is none.
std::unique_ptr<QSettings> openFrameworkScopeStore(const QString& vendor,
                                                   const QString& prefDomain);

// Writes `store` through to its file: made 0600 first when it does not exist yet, and checked
// afterwards; a mode that something widened is put back to 0600 with a diagnostic. False, with a
// diagnostic, when the write failed or the file could not be kept private.
bool syncFrameworkScopeStore(QSettings& store);
