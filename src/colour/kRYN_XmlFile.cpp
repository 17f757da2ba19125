/*
 * Passes each call on to a QSettings object bound to one file and the "xml" format, which gets
 * registered when the first such object is built. Groups nest as in QSettings, so each
 * beginGroup() needs its endGroup().
 */
#include "kRYN_XmlFile.h"

#include "kRYN_XmlSettings.h"

kRYN_XmlFile::kRYN_XmlFile(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, kRYN_xmlSettingsFormat())) {}

kRYN_XmlFile::~kRYN_XmlFile() = default;

void kRYN_XmlFile::beginGroup(const QString& prefix) {
    settings_->beginGroup(prefix);
}

void kRYN_XmlFile::endGroup() {
    settings_->endGroup();
}

void kRYN_XmlFile::setValue(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
}

QVariant kRYN_XmlFile::value(const QString& key, const QVariant& defaultValue) const {
    return settings_->value(key, defaultValue);
}

void kRYN_XmlFile::sync() {
    settings_->sync();
}

QSettings::Status kRYN_XmlFile::status() const {
    return settings_->status();
}
