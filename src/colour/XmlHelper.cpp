#include "XmlHelper.h"

#include <QDebug>
#include <QDomNodeList>

QString checkAndReadTagToText(const QDomElement& parent, const QString& tag, QString* attribute) {
    const QDomNodeList matches = parent.elementsByTagName(tag);
    if (matches.size() == 1) {
        const QDomElement element = matches.at(0).toElement();
        if (attribute)
            *attribute = element.attribute(*attribute);
        return element.text();
    }
    const char* reason = matches.isEmpty() ? "not defined" : "defined multiple times";
    qWarning().noquote() << "zv_Job::checkAndReadTagToText" << tag << "tag is" << reason << "ERROR";
    return {};
}
