/*
 * Holds the nine information texts of a job in a fixed order and moves them between job files, the
 * screens and single edits by item name. One table ties each field's position to its item name and
 * its element name, so reading, writing and lookup agree as long as all of them go through it.
 * Reading merges into the present texts instead of clearing them first.
 */
#include "zv_jobInfo.h"

#include "XmlHelper.h"
#include "XmlText.h"

namespace {

// A row's position is the index into fields_, so moving a row moves the meaning of the stored
// texts as well.
struct InfoField {
    const char* itemName;
    const char* element;
};

// In field order; the screens' index runs from 8 for the first down to 0 for the last.
const InfoField kFields[zv_jobInfo::kFieldCount] = {
    {"CREATOR", "InfoCreator"},        {"CREATOR'S JOB TITLE", "InfoJobTitle"},
    {"COMPANY", "InfoCompany"},        {"ADDRESS", "InfoAddress"},
    {"POSTAL CODE", "InfoPostalCode"}, {"CITY", "InfoCity"},
    {"MAIL ADDRESS", "InfoEmail"},     {"WEBSITE", "InfoWebsite"},
    {"COPYRIGHT", "InfoCopyright"},
};

int fieldIndex(const QString& itemName) {
    for (int i = 0; i < zv_jobInfo::kFieldCount; ++i) {
        if (itemName == QLatin1String(kFields[i].itemName))
            return i;
    }
    // The callers test for -1 before they touch fields_: setItem then ignores the text and item
    // returns an empty one.
    return -1;
}

} // namespace

void zv_jobInfo::readFromXML(const QDomElement& element) {
    for (int i = 0; i < kFieldCount; ++i) {
        const QString text =
            checkAndReadTagToText(element, QString::fromLatin1(kFields[i].element), nullptr);
        // An element without text leaves the field alone, so a file cannot empty a field that is
        // already filled.
        if (!text.isEmpty())
            fields_[i] = text;
    }
}

QString zv_jobInfo::makeUIXMLString() const {
    QString text = QStringLiteral("<info>\n");
    for (int i = 0; i < kFieldCount; ++i) {
        text += "<item><index>" + QString::number(kFieldCount - 1 - i) + "</index><name>" +
                escapeXmlText(QLatin1String(kFields[i].itemName)) + "</name><value>" +
                escapeXmlText(fields_[i]) + "</value></item>\n";
    }
    text += QLatin1String("</info>\n");
    return text;
}

void zv_jobInfo::setItem(const QString& itemName, const QString& text) {
    const int i = fieldIndex(itemName);
    if (i >= 0)
        fields_[i] = text;
}

QString zv_jobInfo::item(const QString& itemName) const {
    const int i = fieldIndex(itemName);
    return i >= 0 ? fields_[i] : QString();
}

QString zv_jobInfo::makeExportXMLString() const {
    bool anyText = false;
    for (const QString& field : fields_)
        anyText = anyText || !field.isEmpty();
    // With all fields empty the whole block is left out. As soon as one has text, all nine
    // elements are written, the empty ones included.
    if (!anyText)
        return {};
    QString block = QStringLiteral("\t<JobInfo>\n");
    for (int i = 0; i < kFieldCount; ++i) {
        const QLatin1String element(kFields[i].element);
        block += "\t\t<" + element + ">" + escapeXmlText(fields_[i]) + "</" + element + ">\n";
    }
    block += QLatin1String("\t</JobInfo>\n");
    return block;
}
