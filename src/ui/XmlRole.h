#pragma once

#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// One column of an XmlListModel: its name as the delegates read it and the query that reads its
// value from a row's element. The queries the screens use are the XPath forms "path/string()",
// "path/number()" and "boolean(path)", where a path is element names or "*" separated by "/",
// optionally ending in "@attribute". A missing string reads as "", a missing number as
// undefined; a query of any other form is warned about once and reads as undefined. A key role
// (`isKey`) names a row: a row whose keys read the same again is kept, not made anew.
class XmlRole : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool isKey READ isKey WRITE setIsKey NOTIFY changed)
public:
    explicit XmlRole(QObject* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    bool isKey() const { return isKey_; }
    void setIsKey(bool isKey);

    // The value of the query for the row element.
    QVariant valueIn(const QDomElement& row) const;
    // The elements below `from` along the names ("*" for any), in document order.
    static QList<QDomElement> elementsAlong(const QDomElement& from, const QStringList& names);

signals:
    void changed();

private:
    enum class Kind { Unsupported, String, Number, Boolean };
    void parseQuery();

    QString name_;
    QString query_;
    Kind kind_ = Kind::Unsupported;
    QStringList steps_;
    QString attribute_;
    bool isKey_ = false;
};
