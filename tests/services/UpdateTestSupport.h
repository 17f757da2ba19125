#pragma once

#include "UpdateStoreNames.h"

#include <QSettings>
#include <QString>

#include <atomic>

// Shared by the tests of the update check and the proxy settings. All stores live in the test
// program's private home (ReportApplication.cpp); each test takes a prefdomain of its own.
namespace updatetest {

// The proxy password of the tests. It is kept out of the sources in one piece so that a search
// for it in anything the tests write can only find a leak.
inline QString password() {
    return QStringLiteral("s3cr3t") + QStringLiteral("-pass");
}

inline const char kAccessKey[] = "qwpr**519x62!!**?ht--mz48";
inline const char kServicePath[] = "/ws/ProductService.asmx";

// Store names no other test uses.
inline UpdateStoreNames freshNames() {
    static std::atomic<int> counter{0};
    return {QStringLiteral("Tolvenaris"),
            QStringLiteral("updatetest%1").arg(counter.fetch_add(1)), QStringLiteral("Velmorix")};
}

// Points the product-scope store of `names` at `url` (an empty text removes the setting).
inline void setServiceUrl(const UpdateStoreNames& names, const QString& url) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, names.organisation(),
                    names.product);
    store.setValue(QStringLiteral("updateServiceUrl"), url);
}

} // namespace updatetest
