/*
 * Maps typed getters and setters onto string keys in one shared QSettings object. Getters go
 * through text(), flag() or number(), or convert for themselves, and reach the store through
 * value(); setters go through store(), and the has-queries through contains(). Those three lowest
 * methods take the global mutex, which also covers creation and deletion of the instance. Defaults
 * are supplied at read time and are not written back, so an absent key stays absent until a setter
 * is called.
 */
#include "zv_Settings.h"

#include "JobsLog.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Not recursive: code that holds it must not call value(), store(), contains() or instance(), or
// it would block on itself.
QMutex gSettingsMutex;
zv_Settings* gSettings = nullptr;

// Builds the key for readers, writers and has-queries alike, so they agree on it: "language"
// becomes "/language". Names must be Latin-1.
QString keyOf(const char* name) {
    return QLatin1Char('/') + QLatin1String(name);
}

} // namespace

// Callers should fetch the pointer anew rather than keep it, since destroy() leaves earlier copies
// dangling.
zv_Settings* zv_Settings::instance() {
    QMutexLocker lock(&gSettingsMutex);
    if (!gSettings)
        gSettings = new zv_Settings;
    return gSettings;
}

void zv_Settings::destroy() {
    QMutexLocker lock(&gSettingsMutex);
    if (!gSettings)
        return;
    // A store that cannot be written would otherwise lose the user's changes without a word.
    gSettings->settings_.sync();
    // The status is read after sync(), because a write error shows only once the pending changes
    // have been flushed.
    if (gSettings->settings_.status() != QSettings::NoError)
        qCWarning(lcJobs, "zv_Settings::destroy(): cannot write the settings to %s",
                  qUtf8Printable(gSettings->settings_.fileName()));
    delete gSettings;
    gSettings = nullptr;
}

zv_Settings::~zv_Settings() = default;

QVariant zv_Settings::value(const QString& key, const QVariant& defaultValue) const {
    QMutexLocker lock(&gSettingsMutex);
    return settings_.value(key, defaultValue);
}

// An absent key and a stored empty text both give an empty string; contains() tells them apart.
QString zv_Settings::text(const char* name) const {
    return value(keyOf(name), QVariant(QString())).toString();
}

// An absent key reads as true, so every switch read through here is on until it is stored as
// false. A store that hands back text still works: QVariant takes "false", "0" and empty text as
// false.
bool zv_Settings::flag(const char* name) const {
    return value(keyOf(name), QVariant(true)).toBool();
}

double zv_Settings::number(const char* name, double defaultValue) const {
    bool converted = false;
    // The default serves twice: value() returns it for an absent key, and the check below returns
    // it for one that does not convert. With a default of 3.5, a stored "abc" gives 3.5.
    const double result = value(keyOf(name), QVariant(defaultValue)).toDouble(&converted);
    return converted ? result : defaultValue;
}

// The parameter hides the method value() in this body. QSettings may hold the change in memory and
// write it later; destroy() forces the write.
void zv_Settings::store(const char* name, const QVariant& value) {
    QMutexLocker lock(&gSettingsMutex);
    settings_.setValue(keyOf(name), value);
}

bool zv_Settings::contains(const char* name) const {
    QMutexLocker lock(&gSettingsMutex);
    return settings_.contains(keyOf(name));
}

QString zv_Settings::getAutoJobsList() const {
    return text("autoJobsList");
}
void zv_Settings::setAutoJobsList(const QString& list) {
    store("autoJobsList", QVariant(list));
}
// True once a list has been stored, even an empty one, which getAutoJobsList() alone cannot show.
bool zv_Settings::hasAutoJobsList() const {
    return contains("autoJobsList");
}

QString zv_Settings::getDisabledJobsList() const {
    return text("disabledJobsList");
}
void zv_Settings::setDisabledJobsList(const QString& list) {
    store("disabledJobsList", QVariant(list));
}
bool zv_Settings::hasDisabledJobsList() const {
    return contains("disabledJobsList");
}

QString zv_Settings::getFixedJobsList() const {
    return text("fixedJobsList");
}
void zv_Settings::setFixedJobsList(const QString& list) {
    store("fixedJobsList", QVariant(list));
}
bool zv_Settings::hasFixedJobsList() const {
    return contains("fixedJobsList");
}

bool zv_Settings::getSortingJobsAuto() const {
    return flag("sortingJobsAuto");
}
void zv_Settings::setSortingJobsAuto(bool automatic) {
    store("sortingJobsAuto", QVariant(automatic));
}
bool zv_Settings::hasSortingJobsAuto() const {
    return contains("sortingJobsAuto");
}

bool zv_Settings::getShowIntro() const {
    return flag("showIntro");
}
void zv_Settings::setShowIntro(bool show) {
    store("showIntro", QVariant(show));
}

// Lower and upper limits are separate keys, so storing one leaves the other unchanged, and two
// calls are needed to change the pair.
double zv_Settings::getColorDeltaEThresholdLower() const {
    return number("colorDeltaEThresholdLower", 5.0);
}
void zv_Settings::setColorDeltaEThresholdLower(double threshold) {
    store("colorDeltaEThresholdLower", QVariant(threshold));
}

double zv_Settings::getColorDeltaEThresholdUpper() const {
    return number("colorDeltaEThresholdUpper", 10.0);
}
void zv_Settings::setColorDeltaEThresholdUpper(double threshold) {
    store("colorDeltaEThresholdUpper", QVariant(threshold));
}

double zv_Settings::getNeutralDeltaEThreshold() const {
    return number("neutralDeltaEThreshold", 3.5);
}
void zv_Settings::setNeutralDeltaEThreshold(double threshold) {
    store("neutralDeltaEThreshold", QVariant(threshold));
}

double zv_Settings::getNeutralLightThreshold() const {
    return number("neutralLightThreshold", 2.5);
}
void zv_Settings::setNeutralLightThreshold(double threshold) {
    store("neutralLightThreshold", QVariant(threshold));
}

double zv_Settings::getNeutralChromaThreshold() const {
    return number("neutralChromaThreshold", 2.5);
}
void zv_Settings::setNeutralChromaThreshold(double threshold) {
    store("neutralChromaThreshold", QVariant(threshold));
}

double zv_Settings::getOverallDeltaEThreshold() const {
    return number("overallDeltaEThreshold", 5.0);
}
void zv_Settings::setOverallDeltaEThreshold(double threshold) {
    store("overallDeltaEThreshold", QVariant(threshold));
}

QString zv_Settings::getLanguage() const {
    return text("language");
}
void zv_Settings::setLanguage(const QString& language) {
    store("language", QVariant(language));
}

// Converts to int itself, as number() yields a double. The fallback 2 stands in two places, for an
// absent key and for an unconvertible value, and both must change together. No range is applied,
// so a stored 0 comes back as 0.
int zv_Settings::getPickerRadius() const {
    bool converted = false;
    const int radius = value(keyOf("pickerRadius"), QVariant(2)).toInt(&converted);
    return converted ? radius : 2;
}
void zv_Settings::setPickerRadius(int radius) {
    store("pickerRadius", QVariant(radius));
}

QString zv_Settings::getShotFolder() const {
    return text("shotFolder");
}
// The text is stored as given; whether the folder exists is not checked here.
void zv_Settings::setShotFolder(const QString& folder) {
    store("shotFolder", QVariant(folder));
}
