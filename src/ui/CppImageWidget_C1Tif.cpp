#include "CppImageWidget.h"

#include "CppImageWidget_Private.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"

#include <QDir>

#include <iterator>

bool CppImageWidget::takesC1Tif() const {
    const zv_Job* job = boundJob();
    return job && job->filmCurveApplies();
}

void CppImageWidget::askForFilmCurve() {
    isFilmCurveMissing_ = true;
    emit signalIsFilmCurveMissingChanged();
}

void CppImageWidget::setC1TifPath(const QString& path) {
    if (zv_Job* job = boundJob())
        job->setC1TifPathAndLoad(path);
}

void CppImageWidget::catchC1TifLoaded(int code, const QString& failure) {
    zv_Job* job = boundJob();
    if (code != 0 || !job || !gridItem_) {
        catchErrorExtractFilmCurve(code, failure);
        return;
    }
    // Given on the way from the shot to the grid, the shot is placed first; given from the
    // grid, the grid stays where the user left it.
    const bool fromGrid = isLastShot_;
    if (!fromGrid)
        placeNewShot();
    // One whose greys are not the shot's is not taken, and the user told why.
    if (!gridItem_->readFilmCurveFromC1Tif())
        return;
    if (!fromGrid) {
        goOnAfterShot();
        return;
    }
    if (VelmorixQt* owner = facade())
        owner->showProfileNameOf(*job);
    emit signalIsLastShotChanged();
}

void CppImageWidget::catchC1TifReloaded(int code, const QString& tif, const QString& failure) {
    // One that no longer passes is named with its reason; the figures and the profile stay on
    // the shot's values, which the figures say.
    if (code != 0) {
        catchErrorExtractFilmCurve(code, failure, tif);
        return;
    }
    if (!boundJob() || !gridItem_)
        return;
    // Its greys are read on the grid before its values are used.
    if (!gridItem_->readFilmCurveFromC1Tif())
        return;
    if (hasFigures_ && !evaluatedProfilePath_.isEmpty())
        evaluateProfile(evaluatedProfilePath_);
    else
        gridItem_->doMeasurement(nullptr);
}

QString CppImageWidget::figuresBasis() const {
    const zv_Job* job = boundJob();
    if (!job || !job->getFilmCurveSpline())
        return QString();
    return job->fitsOnCaptureOneTiffValues() ? tr("on the Capture One TIFF's values")
                                             : tr("on the shot's values through the film curve");
}

void CppImageWidget::catchC1TifCurveNotTaken(const QString& tif) {
    errorExtractFilmCurve_ =
        QStringLiteral("The camera's film curve was kept: the grey patches of this Capture One "
                       "TIFF are not neutral, so it gives no film curve. The profile is made on "
                       "its values.\n%1\n\nFor the camera's film curve, export the TIFF "
                       "white-balanced on the chart's white patch, with \"Linear Response\" "
                       "and the camera profile embedded.")
            .arg(QDir::toNativeSeparators(tif));
    emit signalErrorExtractFilmCurveChanged();
}

void CppImageWidget::catchErrorExtractFilmCurve(int code, const QString& failure,
                                                const QString& keptTif) {
    static const char* const texts[] = {
        "Could not read the Capture One TIFF!",
        "File is not a Capture One TIFF!",
        "File is from wrong camera!",
        "File has wrong aspect ratio!",
        "File is not the TIFF of this shot: its grey patches do not brighten with the shot's!",
        "File is not the TIFF of this shot: the film curve read from it does not rise!",
        "The film curve read from the TIFF could not be saved in the film-curve folder!"};
    if (code < 1 || code > int(std::size(texts)))
        return;
    errorExtractFilmCurve_ = QString::fromLatin1(texts[code - 1]);
    if (!failure.isEmpty())
        errorExtractFilmCurve_ += QLatin1Char('\n') + failure;
    if (!keptTif.isEmpty())
        errorExtractFilmCurve_ =
            QStringLiteral("The Capture One TIFF kept with this shot is not used: the profile is "
                           "made on the shot's own values.\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(keptTif), errorExtractFilmCurve_);
    emit signalErrorExtractFilmCurveChanged();
}
