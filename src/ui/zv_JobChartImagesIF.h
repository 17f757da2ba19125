#pragma once

#include "ImageInfo.h"

#include <QString>
#include <QVector>

class RawImageIF;
class kRYN_BezierLut;
class kRYN_ColorCurve;
class kRYN_Spline1;

// The chart photographs and film curve of a job as the image items read them. A job that offers
// them derives from this beside zv_JobIF; the items find it by dynamic_cast and treat a job
// without it as one with no images and no film curve. GUI thread only.
class zv_JobChartImagesIF {
public:
    virtual ~zv_JobChartImagesIF() = default;

    // The current target's images; null when none is held.
    virtual RawImageIF* getChartRawImage() = 0;
    virtual RawImageIF* getLoadedC1TifRawImage() = 0;
    virtual RawImageIF* getC1TifRawImage() = 0;
    virtual bool allChartImagesHaveTransferFunction() const = 0;
    virtual bool areAllChartImagesRaw() const = 0;
    // Null when the job holds no film curve of that form.
    virtual const kRYN_BezierLut* getFilmCurveBezier() const = 0;
    virtual const kRYN_Spline1* getFilmCurveSpline() const = 0;
    virtual QString getProfileBaseName() const = 0;
    // The exposure record of each shot of the job; none by default.
    virtual QVector<ImageInfo> getImageInfos() const { return {}; }
    virtual bool hasFilmCurve(const QString& name) const = 0;
    // An empty name stands for the profile base name.
    virtual bool saveFilmCurve(kRYN_ColorCurve& curve, const QString& name) = 0;
    virtual void setFilmCurveBezier(const kRYN_BezierLut& curve) = 0;
    virtual void setFilmCurveSpline(const kRYN_Spline1& curve) = 0;
};
