/*
 * Looks up an element by tag name and returns its text when exactly one match exists; otherwise it
 * logs a line and returns an empty string.
 */
#include "XmlHelper.h"

#include "ColourLog.h"

#include <QDebug>
#include <QDomNodeList>

QString checkAndReadTagToText(const QDomElement& parent, const QString& tag, QString* attribute) {
    // The search covers all depths, so a nested element with the same name counts as a second
    // match.
    const QDomNodeList matches = parent.elementsByTagName(tag);
    if (matches.size() == 1) {
        const QDomElement element = matches.at(0).toElement();
        if (attribute)
            *attribute = element.attribute(*attribute);
        return element.text();
    }
    // Many tags are optional: only a doubled one is a fault of the file.
    if (matches.isEmpty())
        qCDebug(lcColour).noquote()
            << "zv_Job::checkAndReadTagToText" << tag << "tag is not defined";
    else
        qCWarning(lcColour).noquote()
            << "zv_Job::checkAndReadTagToText" << tag << "tag is defined multiple times ERROR";
    return {};
}
