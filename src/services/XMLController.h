#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>

// A reader of the branding file "style.xml" and the custom XML files beside it for objects that
// do not go through the framework singleton. Its look-ups follow the framework's; its language
// comes from the framework's product-scope store, else from the locale. Reads the file once, at
// construction. GUI thread only.
class XMLController : public QObject {
    Q_OBJECT
public:
    // The program's folder and the system locale.
    XMLController();
    XMLController(const QString& applicationFolder, const QString& localeName);
    ~XMLController() override;

    // The first non-empty text of the branding element `name`, else that of the product's custom
    // file of the language, else that of its English custom file.
    QString findElement(const QString& name) const;
    // The element `name` of a custom XML file: a bare file name lies in "Resources", a name with
    // a folder separator is a path.
    QString findCustomElement(const QString& file, const QString& name) const;

    QString vendor() const { return vendor_; }
    QString product() const { return product_; }
    QString language() const { return language_; }

private:
    QString applicationFolder_;
    QString vendor_;
    QString product_;
    QDomDocument styleDocument_;
    QString language_;
};
