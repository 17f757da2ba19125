#pragma once

#include <QDomDocument>
#include <QString>

// Reading of the branding file "style.xml" and of the custom XML files beside it, shared by the
// framework and the XML controller. Every element is a plain child of the root, whatever the
// root's name; names compare case-sensitively. Unreadable files leave a diagnostic and read empty.

// The branding file of `applicationFolder`: "Resources/style.xml", else "style.xml" beside the
// program; an empty document when neither opens or the file does not parse.
QDomDocument readBrandingFile(const QString& applicationFolder);

// The first non-empty text of a child element `name` of the document's root, in document order.
QString firstElementText(const QDomDocument& document, const QString& name);

// The element `name` of the custom file `file`: a bare name lies in `applicationFolder`
// + "/Resources/", a name with a folder separator is a path. A missing file reads empty silently.
QString readCustomElement(const QString& applicationFolder, const QString& file,
                          const QString& name);

// The element `name` of the branding document, else of the product's custom file of `language`
// ("Resources/" + product + "_" + language + ".xml"), else of its English one.
QString findBrandingElement(const QDomDocument& document, const QString& applicationFolder,
                            const QString& product, const QString& language, const QString& name);

// The two-letter language of a locale name; a locale without a language ("C", "POSIX") is "en".
QString languageOfLocale(const QString& localeName);
