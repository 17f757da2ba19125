/*
 * Loads the branding document once and settles vendor, product and language in the constructor;
 * later look-ups go through that document and those values. The steps build on each other: the
 * names found in the branding locate the store, and the store may then replace the locale's
 * language.
 */
#include "XMLController.h"

#include "BrandingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>

XMLController::XMLController()
    : XMLController(QCoreApplication::applicationDirPath(), QLocale::system().name()) {}

XMLController::XMLController(const QString& applicationFolder, const QString& localeName)
    : language_(languageOfLocale(localeName)) {
    applicationFolder_ = QDir(QDir::fromNativeSeparators(applicationFolder)).absolutePath();
    styleDocument_ = readBrandingFile(applicationFolder_);
    // This look-up and the one for the product run with an empty product_ and the locale's
    // language, as neither is settled yet.
    const QString vendor = findElement(QStringLiteral("vendor"));
    vendor_ = vendor.isEmpty() ? QStringLiteral("Tolvenaris") : vendor;
    product_ = findElement(QStringLiteral("product"));

    // The framework's product-scope store; the product's own settings are not consulted.
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                          vendor_ + QLatin1Char('.') + findElement(QStringLiteral("prefdomain")),
                          product_);
    // "language" wins over "languageCode". The test is for presence, so a stored empty value also
    // replaces the locale's language.
    if (store.contains(QStringLiteral("language")))
        language_ = store.value(QStringLiteral("language")).toString();
    else if (store.contains(QStringLiteral("languageCode")))
        language_ = store.value(QStringLiteral("languageCode")).toString();
}

XMLController::~XMLController() = default;

QString XMLController::findElement(const QString& name) const {
    return findBrandingElement(styleDocument_, applicationFolder_, product_, language_, name);
}

QString XMLController::findCustomElement(const QString& file, const QString& name) const {
    return readCustomElement(applicationFolder_, file, name);
}
