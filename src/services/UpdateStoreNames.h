#pragma once

#include <QString>

// The style elements that name the update check's per-user stores: the product-scope store
// (organisation vendor + "." + prefdomain, application product) holds "updateServiceUrl", the
// framework-scope store (same organisation, application "kRYNFramework") the proxy keys. The
// vendor is the element as written, without a default.
struct UpdateStoreNames {
    QString vendor;
    QString prefDomain;
    QString product;

    QString organisation() const { return vendor + QLatin1Char('.') + prefDomain; }
};
