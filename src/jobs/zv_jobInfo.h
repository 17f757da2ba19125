#pragma once

#include <QDomElement>
#include <QString>

// The nine profile information texts of a job, from the creator to the copyright.
class zv_jobInfo {
public:
    static constexpr int kFieldCount = 9;

    // Each of the nine elements found below element once with a non-empty text replaces its
    // field; the others keep theirs.
    void readFromXML(const QDomElement& element);
    // The "<info>" text for the screens, creator first (index 8) to copyright (index 0).
    QString makeUIXMLString() const;
    // The field whose item name ("CREATOR" ... "COPYRIGHT", exact case) is itemName takes text.
    void setItem(const QString& itemName, const QString& text);
    // The text of that item; empty for an unknown name.
    QString item(const QString& itemName) const;
    // The "JobInfo" block of a job file; empty while every field is empty.
    QString makeExportXMLString() const;

private:
    QString fields_[kFieldCount];
};
