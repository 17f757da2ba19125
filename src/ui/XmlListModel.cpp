/*
 * Turns an XML text into a flat list model for QML: the query picks the elements that become rows,
 * and each role supplies one column. Changes of text, query or roles do not read at once but go
 * through scheduleRead, which queues a single read on the event loop. The read builds fresh rows
 * and replaceRows merges them into the old ones, so that views keep rows whose keys match. Column
 * order is role order throughout, which ties roles_, rows_ and the role numbers together.
 */
#include "XmlListModel.h"

#include <QDomDocument>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QRegularExpression>
#include <QtQml>

#include <algorithm>

XmlListModel::XmlListModel(QObject* parent) : QAbstractListModel(parent) {}

void XmlListModel::registerQmlTypes() {
    qmlRegisterType<XmlListModel>("VelmorixLists", 1, 0, "XmlListModel");
    qmlRegisterType<XmlRole>("VelmorixLists", 1, 0, "XmlRole");
}

void XmlListModel::setXml(const QString& xml) {
    if (xml == xml_)
        return;
    xml_ = xml;
    emit xmlChanged();
    scheduleRead();
}

void XmlListModel::setQuery(const QString& query) {
    if (query == query_)
        return;
    query_ = query;
    emit queryChanged();
    scheduleRead();
}

QQmlListProperty<XmlRole> XmlListModel::roles() {
    return {this,
            nullptr,
            &XmlListModel::appendRole,
            &XmlListModel::roleCount,
            &XmlListModel::roleAt,
            &XmlListModel::clearRoles};
}

void XmlListModel::appendRole(QQmlListProperty<XmlRole>* list, XmlRole* role) {
    auto* model = static_cast<XmlListModel*>(list->object);
    model->roles_ << role;
    // A later edit of the role itself also has to lead to a new read; clearRoles undoes this
    // connection.
    connect(role, &XmlRole::changed, model, &XmlListModel::scheduleRead);
    model->scheduleRead();
}

int XmlListModel::roleCount(QQmlListProperty<XmlRole>* list) {
    return static_cast<XmlListModel*>(list->object)->roles_.size();
}

XmlRole* XmlListModel::roleAt(QQmlListProperty<XmlRole>* list, int index) {
    // value() gives a null pointer for an index outside the list.
    return static_cast<XmlListModel*>(list->object)->roles_.value(index);
}

void XmlListModel::clearRoles(QQmlListProperty<XmlRole>* list) {
    auto* model = static_cast<XmlListModel*>(list->object);
    for (XmlRole* role : model->roles_)
        disconnect(role, nullptr, model, nullptr);
    model->roles_.clear();
    model->scheduleRead();
}

void XmlListModel::componentComplete() {
    complete_ = true;
    scheduleRead();
}

void XmlListModel::scheduleRead() {
    // While QML is still setting the properties nothing is read; componentComplete makes up for it
    // with one read.
    if (!complete_)
        return;
    setStatus(Loading);
    // Several changes in a row share one read: a new text and a new query set in the same handler
    // queue read() once, and it sees both.
    if (readPending_)
        return;
    readPending_ = true;
    QMetaObject::invokeMethod(this, &XmlListModel::read, Qt::QueuedConnection);
}

void XmlListModel::read() {
    // Cleared first, so that a change arriving during this read can queue the next one.
    readPending_ = false;
    QVector<QVector<QVariant>> rows;
    Status outcome = Ready;
    if (xml_.isEmpty()) {
        outcome = Null;
    } else {
        QDomDocument document;
        QString error;
        QList<QDomElement> elements;
        if (!document.setContent(xml_, &error)) {
            qmlWarning(this) << "the text is no XML: " << error;
            outcome = Error;
        } else if (!selectRows(document.documentElement(), &elements)) {
            qmlWarning(this) << "a query of no known form: " << query_;
            outcome = Error;
        }
        // After an error the element list is empty, so the old rows are removed as well.
        for (const QDomElement& element : elements) {
            QVector<QVariant> values;
            for (const XmlRole* role : roles_)
                values << role->valueIn(element);
            rows << values;
        }
    }
    const int before = rows_.size();
    replaceRows(rows);
    if (rows_.size() != before)
        emit countChanged();
    // A change made while the rows were swapped is read next; until then the list stays Loading.
    if (!readPending_)
        setStatus(outcome);
}

// Keeps the rows with equal keys at the front and back and exchanges only the middle. From keys A
// B C D to A X D, front and back are both 1: rows 1 to 2 are removed, then one row is inserted at
// 1.
void XmlListModel::replaceRows(const QVector<QVector<QVariant>>& rows) {
    const int oldCount = rows_.size();
    const int newCount = rows.size();
    int front = 0;
    while (front < std::min(oldCount, newCount) && sameKeys(rows_.at(front), rows.at(front)))
        ++front;
    int back = 0;
    // Subtracting front keeps a row from being counted at both ends. From A A to A, front is 1 and
    // back stays 0, so one row is removed.
    while (back < std::min(oldCount, newCount) - front &&
           sameKeys(rows_.at(oldCount - 1 - back), rows.at(newCount - 1 - back)))
        ++back;
    if (oldCount - back > front) {
        beginRemoveRows(QModelIndex(), front, oldCount - back - 1);
        rows_.remove(front, oldCount - back - front);
        endRemoveRows();
    }
    if (newCount - back > front) {
        beginInsertRows(QModelIndex(), front, newCount - back - 1);
        for (int row = front; row < newCount - back; ++row)
            rows_.insert(row, rows.at(row));
        endInsertRows();
    }
    for (int row = 0; row < newCount; ++row) {
        QVector<int> changed;
        for (int column = 0; column < rows.at(row).size(); ++column) {
            // Both lists are equally long by now. value() gives an invalid variant where an old
            // row lacks a column, so a newly added role counts as changed.
            if (rows_.at(row).value(column) != rows.at(row).at(column))
                changed << Qt::UserRole + 1 + column;
        }
        if (changed.isEmpty())
            continue;
        rows_[row] = rows.at(row);
        emit dataChanged(index(row), index(row), changed);
    }
}

// Rows of a list without key roles are never the same row read again.
bool XmlListModel::sameKeys(const QVector<QVariant>& a, const QVector<QVariant>& b) const {
    bool keyed = false;
    for (int column = 0; column < roles_.size(); ++column) {
        if (!roles_.at(column)->isKey())
            continue;
        keyed = true;
        if (a.value(column) != b.value(column))
            return false;
    }
    return keyed;
}

void XmlListModel::setStatus(Status status) {
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged();
}

bool XmlListModel::selectRows(const QDomElement& root, QList<QDomElement>* rows) const {
    static const QRegularExpression absolute(QStringLiteral("^(/([A-Za-z_][\\w.-]*|\\*))+$"));
    if (!absolute.match(query_).hasMatch())
        return false;
    const QStringList steps = query_.mid(1).split(QLatin1Char('/'));
    // The first step is compared with the root itself and the rest leads down from it. A root of
    // another name is no error: the result is true with no rows.
    if (!root.isNull() && (steps.first() == QLatin1String("*") || root.tagName() == steps.first()))
        *rows = XmlRole::elementsAlong(root, steps.mid(1));
    return true;
}

QJSValue XmlListModel::get(int index) const {
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return {};
    QJSValue row = engine->newObject();
    // An index outside the list gives an object without properties.
    if (index < 0 || index >= rows_.size())
        return row;
    for (int r = 0; r < roles_.size(); ++r)
        row.setProperty(roles_.at(r)->name(), engine->toScriptValue(rows_.at(index).at(r)));
    return row;
}

int XmlListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.size();
}

QVariant XmlListModel::data(const QModelIndex& index, int role) const {
    // Reverses the numbering of roleNames(): the first role is Qt::UserRole + 1 and becomes column
    // 0. Built-in roles such as Qt::DisplayRole turn negative and get an invalid value.
    const int column = role - (Qt::UserRole + 1);
    if (!index.isValid() || index.row() >= rows_.size() || column < 0 ||
        column >= rows_.at(index.row()).size())
        return {};
    return rows_.at(index.row()).at(column);
}

QHash<int, QByteArray> XmlListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int r = 0; r < roles_.size(); ++r)
        names.insert(Qt::UserRole + 1 + r, roles_.at(r)->name().toUtf8());
    return names;
}
