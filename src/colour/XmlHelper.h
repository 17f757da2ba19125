#pragma once

#include <QDomElement>
#include <QString>

// The text of the one descendant element of `parent` named `tag`. When `attribute` is given, the
// string it points to names an attribute of that element and is replaced by its value (empty
// when absent). No element or several give an empty text and one diagnostic line; `attribute`
// is then left as it was.
QString checkAndReadTagToText(const QDomElement& parent, const QString& tag, QString* attribute);
