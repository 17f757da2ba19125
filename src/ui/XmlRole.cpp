/*
 * Splits a role's query once, when it is set, into a kind, the element names to walk and an
 * optional attribute, and later reads each row from those parts alone. A read walks the names down
 * from the row's element, collects the texts found and converts them by kind. The setters share
 * one change signal and stay silent when the value is the same.
 */
#include "XmlRole.h"

#include <QQmlInfo>
#include <QRegularExpression>

#include <limits>

XmlRole::XmlRole(QObject* parent) : QObject(parent) {}

// Goes down one level per name, replacing the reached elements by their matching children, and
// comes back empty once a name matches nothing. With no names the result is `from` itself, which
// lets a query such as "@id/string()" read an attribute of the row.
QList<QDomElement> XmlRole::elementsAlong(const QDomElement& from, const QStringList& names) {
    QList<QDomElement> reached{from};
    for (const QString& name : names) {
        QList<QDomElement> next;
        for (const QDomElement& element : reached)
            for (QDomElement child = element.firstChildElement(); !child.isNull();
                 child = child.nextSiblingElement())
                if (name == QLatin1String("*") || child.tagName() == name)
                    next << child;
        reached = next;
    }
    return reached;
}

void XmlRole::setName(const QString& name) {
    if (name == name_)
        return;
    name_ = name;
    emit changed();
}

void XmlRole::setQuery(const QString& query) {
    if (query == query_)
        return;
    query_ = query;
    // Parsed before the signal, so a listener that reads values at once gets those of the new
    // query.
    parseQuery();
    emit changed();
}

void XmlRole::setIsKey(bool isKey) {
    if (isKey == isKey_)
        return;
    isKey_ = isKey;
    emit changed();
}

void XmlRole::parseQuery() {
    static const QRegularExpression typed(QStringLiteral("^(.+)/(string|number)\\(\\)$"));
    static const QRegularExpression boolean(QStringLiteral("^boolean\\((.+)\\)$"));
    static const QRegularExpression path(
        QStringLiteral("^(([A-Za-z_][\\w.-]*|\\*)/)*([A-Za-z_][\\w.-]*|\\*|@[A-Za-z_][\\w.-]*)$"));
    const QString query = query_.trimmed();
    QString pathText;
    // Stays Unsupported unless a form matches: a bare "a/b" leaves the path text empty and ends in
    // the warning.
    kind_ = Kind::Unsupported;
    if (const QRegularExpressionMatch m = typed.match(query); m.hasMatch()) {
        kind_ = m.captured(2) == QLatin1String("string") ? Kind::String : Kind::Number;
        pathText = m.captured(1);
    } else if (const QRegularExpressionMatch b = boolean.match(query); b.hasMatch()) {
        kind_ = Kind::Boolean;
        pathText = b.captured(1);
    }
    // Cleared for a refused query too, so nothing of the earlier one remains.
    steps_.clear();
    attribute_.clear();
    if (kind_ != Kind::Unsupported && path.match(pathText).hasMatch()) {
        // "patch/@id/string()" gives the path "patch/@id", split into "patch" and "@id"; the last
        // is taken off, leaving one step and the attribute "id".
        steps_ = pathText.split(QLatin1Char('/'));
        if (steps_.last().startsWith(QLatin1Char('@')))
            attribute_ = steps_.takeLast().mid(1);
    } else {
        kind_ = Kind::Unsupported;
        qmlWarning(this) << "role " << name_ << ": a query of no known form: " << query_;
    }
}

QVariant XmlRole::valueIn(const QDomElement& row) const {
    if (kind_ == Kind::Unsupported)
        return {};
    QStringList found;
    for (const QDomElement& element : elementsAlong(row, steps_)) {
        if (attribute_.isEmpty())
            found << element.text();
        else if (element.hasAttribute(attribute_))
            found << element.attribute(attribute_);
    }
    switch (kind_) {
    case Kind::Boolean:
        return !found.isEmpty();
    case Kind::String:
        return found.value(0);
    // Only the first text counts: " 3.5 " reads as 3.5, while a text that is there but is no
    // number, such as "12 mm", gives NaN and not undefined.
    case Kind::Number: {
        if (found.isEmpty())
            return {};
        bool ok = false;
        const double number = found.first().trimmed().toDouble(&ok);
        return ok ? number : std::numeric_limits<double>::quiet_NaN();
    }
    case Kind::Unsupported:
        break;
    }
    return {};
}
