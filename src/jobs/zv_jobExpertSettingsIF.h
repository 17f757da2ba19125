#pragma once

#include <QString>

// A job's expert parameters as the profiling run and the screens read them: the effective text
// of each parameter (empty for a key the object has no parameter for) and the codes derived
// from those texts, with a fixed fall-back code for any text not in a mapping.
class zv_jobExpertSettingsIF {
public:
    virtual ~zv_jobExpertSettingsIF() = default;

    virtual QString getProfileTypeCamera() const = 0;
    virtual QString getProfileTypeC1() const = 0;
    virtual QString getProfileTypeICC() const = 0;
    virtual QString getProfileOptimization() const = 0;
    virtual QString getQualityControl() const = 0;
    virtual QString getShading() const = 0;
    virtual QString getBatchMode() const = 0;
    virtual QString getIlluminantCamera() const = 0;
    virtual QString getIlluminantICC() const = 0;
    virtual QString getExposureOffset() const = 0;
    virtual QString getWhitePoint() const = 0;
    virtual QString getConnectionSpace() const = 0;
    virtual QString getGrayWeight() const = 0;
    virtual QString getObserver() const = 0;
    virtual bool getExtraFlag() const = 0;

    virtual int getCameraProfileTypeEnum() const = 0;
    virtual int getC1ProfileTypeEnum() const = 0;
    virtual bool isC1ProfileType7Or8() const = 0;
    virtual bool isC1ProfileType6Or8Or9() const = 0;
    virtual int getICCProfileTypeEnum() const = 0;
    virtual int getOptimizationEnum() const = 0;
    virtual int getCameraIlluminantEnum() const = 0;
    // The csContext::Illuminant number; 0 (custom) for any other text.
    virtual int getICCIlluminantEnum() const = 0;
    virtual double getExposureOffsetValue() const = 0;
    virtual bool isConnectionSpaceXYZ() const = 0;
    virtual int getGrayWeightEnum() const = 0;
    virtual int getObserverEnum() const = 0;
    virtual bool isWhitePointAutoExposure() const = 0;
};
