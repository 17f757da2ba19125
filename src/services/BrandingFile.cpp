/*
 * Looks up product texts in XML files and loads pictures, with fallbacks instead of errors.
 * readBrandingFile supplies the document that findBrandingElement searches first, before it turns
 * to the custom files through readCustomElement. Both routes end in firstElementText, and an empty
 * string is the one sign of "not found", whatever the cause.
 */
#include "BrandingFile.h"

#include "ServicesLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QDomDocument readBrandingFile(const QString& applicationFolder) {
    QDomDocument document(QStringLiteral("applicationstyle"));
    QFile file(applicationFolder + QLatin1String("/Resources/style.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        // The same QFile can be pointed at the second path because the first open failed; the
        // warning below therefore names only this second path.
        file.setFileName(applicationFolder + QLatin1String("/style.xml"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcServices, "failed to open %s", qUtf8Printable(file.fileName()));
            return document;
        }
    }
    if (!document.setContent(&file)) {
        qCWarning(lcServices, "failed to parse %s", qUtf8Printable(file.fileName()));
        // A fresh document is returned so that nothing of a file that failed to parse reaches the
        // caller.
        return QDomDocument(QStringLiteral("applicationstyle"));
    }
    return document;
}

QString firstElementText(const QDomDocument& document, const QString& name) {
    // An empty document has a null root, so the loop ends at once and the result is empty.
    for (QDomElement child = document.documentElement().firstChildElement(name); !child.isNull();
         child = child.nextSiblingElement(name)) {
        const QString text = child.text();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString readCustomElement(const QString& applicationFolder, const QString& file,
                          const QString& name) {
    // "oem.xml" is looked up in the Resources folder, while "custom/oem.xml" is used as it stands,
    // so a relative path depends on the working directory.
    const QString relative = QDir::fromNativeSeparators(file);
    const QString path = relative.contains(QLatin1Char('/'))
                             ? relative
                             : applicationFolder + QLatin1String("/Resources/") + relative;
    if (!QFileInfo::exists(path))
        return QString();
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        qCWarning(lcServices, "failed to open %s", qUtf8Printable(path));
        return QString();
    }
    QDomDocument document;
    if (!document.setContent(&input)) {
        qCWarning(lcServices, "failed to parse %s", qUtf8Printable(path));
        return QString();
    }
    return firstElementText(document, name);
}

QString findBrandingElement(const QDomDocument& document, const QString& applicationFolder,
                            const QString& product, const QString& language, const QString& name) {
    QString text = firstElementText(document, name);
    // An element that is present but empty counts as missing. For product "P" and language "de"
    // the order is the document, P_de.xml, P_en.xml.
    if (text.isEmpty())
        text = readCustomElement(applicationFolder,
                                 product + QLatin1Char('_') + language + QLatin1String(".xml"), name);
    if (text.isEmpty())
        text = readCustomElement(applicationFolder, product + QLatin1String("_en.xml"), name);
    return text;
}

QString languageOfLocale(const QString& localeName) {
    if (localeName.isEmpty() || localeName == QLatin1String("C") ||
        localeName.startsWith(QLatin1String("C.")) || localeName.startsWith(QLatin1String("POSIX")))
        return QStringLiteral("en");
    // "de_DE" becomes "de"; "C.UTF-8" was already answered with "en" above.
    return localeName.left(2);
}

QPixmap loadBrandingPicture(const QString& path) {
    const QPixmap picture(path);
    if (picture.isNull())
        qCWarning(lcServices, "cannot load the picture %s", qUtf8Printable(path));
    return picture;
}
