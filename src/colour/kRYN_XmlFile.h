#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// A settings file in the "xml" format. Pending changes are written when the object goes away,
// or earlier by sync(). Nothing here throws.
class kRYN_XmlFile {
public:
    explicit kRYN_XmlFile(const QString& fileName);
    virtual ~kRYN_XmlFile();

    kRYN_XmlFile(const kRYN_XmlFile&) = delete;
    kRYN_XmlFile& operator=(const kRYN_XmlFile&) = delete;

    void beginGroup(const QString& prefix);
    void endGroup();
    void setValue(const QString& key, const QVariant& value);
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;

    // Writes pending changes now; status() then tells whether the file was read and written.
    void sync();
    QSettings::Status status() const;

private:
    std::unique_ptr<QSettings> settings_;
};
