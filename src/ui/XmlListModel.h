#pragma once

#include "XmlRole.h"

#include <QAbstractListModel>
#include <QDomElement>
#include <QJSValue>
#include <QList>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVector>

// A list of the rows of an XML text for the screens: the elements the absolute `query` selects
// ("/jobs/job", "/expertSettings/*"), each read through the model's XmlRole children. It stands
// in for Qt Quick's XmlListModel with the same names, so the screens read the same, but reads on
// the GUI thread: Qt's reads on a thread of idle priority, which a machine with every core busy
// starves for minutes, and the screens wait on their lists.
//
// A change of the text, query or roles marks the list Loading at once and reads it when the
// event loop next runs, so that changes made together are read once; the old rows stay until
// then. With key roles, the rows at the start and at the end whose keys read as before are kept
// and only their changed values told, so a view keeps their delegates (a field being typed into
// stays); the rows between, and every row of a list without keys, are removed and the new ones
// inserted. The list reads Ready only after that. An empty text is Null; a text that is no XML,
// or a query of another form, is Error, with no rows.
class XmlListModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString xml READ xml WRITE setXml NOTIFY xmlChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QQmlListProperty<XmlRole> roles READ roles)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_CLASSINFO("DefaultProperty", "roles")
public:
    enum Status { Null, Ready, Loading, Error };
    Q_ENUM(Status)

    explicit XmlListModel(QObject* parent = nullptr);

    // Makes XmlListModel and XmlRole known to QML as "import VelmorixLists 1.0".
    static void registerQmlTypes();

    QString xml() const { return xml_; }
    void setXml(const QString& xml);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    QQmlListProperty<XmlRole> roles();
    int count() const { return rows_.size(); }
    Status status() const { return status_; }

    // The row as an object of its role values; an empty object outside the rows.
    Q_INVOKABLE QJSValue get(int index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void xmlChanged();
    void queryChanged();
    void countChanged();
    void statusChanged();

private:
    static void appendRole(QQmlListProperty<XmlRole>* list, XmlRole* role);
    static int roleCount(QQmlListProperty<XmlRole>* list);
    static XmlRole* roleAt(QQmlListProperty<XmlRole>* list, int index);
    static void clearRoles(QQmlListProperty<XmlRole>* list);

    void scheduleRead();
    void read();
    void replaceRows(const QVector<QVector<QVariant>>& rows);
    bool sameKeys(const QVector<QVariant>& a, const QVector<QVariant>& b) const;
    void setStatus(Status status);
    // The elements the query selects, in document order; false when the query is of no known form.
    bool selectRows(const QDomElement& root, QList<QDomElement>* rows) const;

    QString xml_;
    QString query_;
    QList<XmlRole*> roles_;
    QVector<QVector<QVariant>> rows_;
    Status status_ = Null;
    bool complete_ = false;
    bool readPending_ = false;
};
