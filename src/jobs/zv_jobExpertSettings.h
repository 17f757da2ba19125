#pragma once

#include "zv_expertParameter.h"
#include "zv_jobExpertSettingsIF.h"

#include <QDomElement>
#include <QMap>
#include <QString>

// The expert parameters of one job (or of a set of them) by key name, with their lock flags,
// groups and display order. A new object holds the eight defaults; reading a file changes their
// values and locks but never adds a parameter. Copying copies every parameter. GUI thread only.
class zv_jobExpertSettings : public zv_jobExpertSettingsIF {
public:
    zv_jobExpertSettings();

    QString getProfileTypeCamera() const override;
    QString getProfileTypeC1() const override;
    QString getProfileTypeICC() const override;
    QString getProfileOptimization() const override;
    QString getQualityControl() const override;
    QString getShading() const override;
    QString getBatchMode() const override;
    QString getIlluminantCamera() const override;
    QString getIlluminantICC() const override;
    QString getExposureOffset() const override;
    QString getWhitePoint() const override;
    QString getConnectionSpace() const override;
    QString getGrayWeight() const override;
    QString getObserver() const override;
    bool getExtraFlag() const override;

    int getCameraProfileTypeEnum() const override;
    int getC1ProfileTypeEnum() const override;
    bool isC1ProfileType7Or8() const override;
    bool isC1ProfileType6Or8Or9() const override;
    int getICCProfileTypeEnum() const override;
    int getOptimizationEnum() const override;
    int getCameraIlluminantEnum() const override;
    int getICCIlluminantEnum() const override;
    double getExposureOffsetValue() const override;
    bool isConnectionSpaceXYZ() const override;
    int getGrayWeightEnum() const override;
    int getObserverEnum() const override;
    bool isWhitePointAutoExposure() const override;

    // The effective value of the parameter with this key; empty when there is none.
    QString getValue(const QString& key) const;

    // True unless a parameter of a group not trimmed away is unlocked. "ExpertIlluminantICC"
    // and "ExpertObserver" count only with includeIlluminantAndObserver.
    bool isAllLocked(bool trimCamera, bool trimC1, bool trimIcc,
                     bool includeIlluminantAndObserver) const;
    bool isAllLockedAll() const;
    bool isAllLockedC1Icc() const;
    bool isAllLockedIcc() const;
    bool isAllLockedCamera() const;
    bool isAllLockedC1() const;

    void clearTemporaries();
    // The first parameter in key order with this uiId takes the flag, unless it is lockFixed.
    void setLockedByUIId(const QString& uiId, bool locked);
    // The first parameter in key order with this uiId takes the text as its temporary or its
    // committed value; choosing "Scanner" as ICC profile type hides the connection space.
    void applyProfileTypeICCRule(const QString& uiId, const QString& text, bool temporary);

    // The "ExpertSettings" block of job and set files: committed values, every one escaped.
    QString makeExportXMLString() const;
    // Reads the block written by makeExportXMLString; a missing or doubled element keeps the
    // parameter as it was and leaves a diagnostic line.
    void readFromXML(const QDomElement& element);
    // The "<expertSettings>" text for the screens, for the profile kind "DCP", "C1", "ICC" or
    // empty (all kinds).
    QString makeUIXMLString(bool trimLocked, bool includeIlluminantAndObserver,
                            const QString& profileKind) const;

    // The parameter with this key, null when there is none.
    const zv_expertParameter* parameter(const QString& key) const;

private:
    void resetToDefaults();
    bool allLockedInGroup(const QString& group) const;
    void hideConnectionSpaceFor(const QString& profileTypeICC);
    zv_expertParameter* firstWithUIId(const QString& uiId);

    // Set by nothing in the system; kept through copies.
    bool extraFlag_ = false;
    QMap<QString, zv_expertParameter> parameters_;
};
