#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// The process-wide store of the application's own settings: one typed reader and writer per key,
// each reader giving the key's default when the key is absent and, for numbers, when the stored
// value does not convert. A thin layer over the platform's native per-user QSettings, filed under
// the organisation and application names that the application object sets before the first use.
// Every access takes one global lock for that single call, so any thread may use the store; a
// read-change-write sequence is not atomic. Nothing throws.
class zv_Settings {
public:
    // Created on the first call; the same object until destroy().
    static zv_Settings* instance();
    // Writes out and deletes the store (a diagnostic names the file when it cannot be written); a
    // later instance() makes a fresh one over the same stored data.
    static void destroy();

    virtual ~zv_Settings();

    // Display names joined by "|"; an empty text is an empty list.
    QString getAutoJobsList() const;
    void setAutoJobsList(const QString& list);
    bool hasAutoJobsList() const;
    QString getDisabledJobsList() const;
    void setDisabledJobsList(const QString& list);
    bool hasDisabledJobsList() const;
    QString getFixedJobsList() const;
    void setFixedJobsList(const QString& list);
    bool hasFixedJobsList() const;
    bool getSortingJobsAuto() const;
    void setSortingJobsAuto(bool automatic);
    bool hasSortingJobsAuto() const;

    bool getShowIntro() const;
    void setShowIntro(bool show);

    double getColorDeltaEThresholdLower() const;
    void setColorDeltaEThresholdLower(double threshold);
    double getColorDeltaEThresholdUpper() const;
    void setColorDeltaEThresholdUpper(double threshold);
    double getNeutralDeltaEThreshold() const;
    void setNeutralDeltaEThreshold(double threshold);
    double getNeutralLightThreshold() const;
    void setNeutralLightThreshold(double threshold);
    double getNeutralChromaThreshold() const;
    void setNeutralChromaThreshold(double threshold);
    double getOverallDeltaEThreshold() const;
    void setOverallDeltaEThreshold(double threshold);

    // Two-letter code; empty means the system locale's language.
    QString getLanguage() const;
    void setLanguage(const QString& language);

    int getPickerRadius() const;
    void setPickerRadius(int radius);

    // The folder of the chart photograph chosen last; empty before the first.
    QString getShotFolder() const;
    void setShotFolder(const QString& folder);

private:
    zv_Settings() = default;
    zv_Settings(const zv_Settings&) = delete;
    zv_Settings& operator=(const zv_Settings&) = delete;

    // QSettings::value under the lock; the typed readers' one way in.
    QVariant value(const QString& key, const QVariant& defaultValue) const;
    QString text(const char* name) const;
    bool flag(const char* name) const;
    double number(const char* name, double defaultValue) const;
    void store(const char* name, const QVariant& value);
    bool contains(const char* name) const;

    QSettings settings_;
};
