#include "CppImageWidget.h"

#include "ChartDetector.h"
#include "CppImageWidget_Private.h"
#include "DeltaEHistogram.h"
#include "PatchGrid.h"
#include "Target.h"
#include "kRYN_ColorMath.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"

#include <QTransform>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A half turn of the view maps a normalised point to (1 - x, 1 - y) and reverses the corners.
QPolygonF halfTurn(const QPolygonF& corners) {
    QPolygonF turned;
    for (int k = corners.size() - 1; k >= 0; --k)
        turned << QPointF(1.0 - corners[k].x(), 1.0 - corners[k].y());
    return turned;
}

int roundHalfUp(double value) { return int(std::floor(value + 0.5)); }

} // namespace

void CppImageWidget::setShot(const QString& shot) {
    // A dropped shot starts a new round: the profile evaluated in an earlier one, perhaps of
    // another job, is not evaluated again when a Capture One TIFF comes back with a shot, which
    // would walk the targets and leave the next drop on the first.
    evaluatedProfilePath_.clear();
    shot_ = shot;
    const QUrl url(shot);
    shotPath_ = url.isLocalFile() ? url.toLocalFile() : shot;
    // A shot dropped again is placed anew, turned as its chart is found.
    rotations_.remove(shotPath_);
    if (job_)
        job_->setChartImagePath(shotPath_);
}

void CppImageWidget::showShot(int illuminantCode) {
    if (!gridItem_)
        return;
    gridItem_->setTemperature(kRYN_illuminantTemperature(illuminantCode));
    if (zv_Job* job = boundJob())
        gridItem_->setPixmap(&job->getChartPixmap(), &job->getChartRawImage(),
                             &job->getChartPixmap2());
    // Waits for the end of an orientation search.
    gridItem_->requestRepaint();
}

void CppImageWidget::loadShot(const QString& shotPath, int illuminantCode) {
    shot_ = shotPath;
    const QUrl url(shotPath);
    shotPath_ = url.isLocalFile() ? url.toLocalFile() : shotPath;
    // Showing a shot again must not decode it again: only another photo is loaded.
    if (zv_Job* job = boundJob()) {
        if (shotPath_ != job->getChartImagePath(job->getCurrentTargetIndex()))
            job->setChartImagePath(shotPath_);
    }
    const size_t set = illuminantCode == 2 ? 1 : 0;
    if (set < statistics_.size() && statistics_[set]) {
        currentStatistics_ = statistics_[set].get();
        catchStatistics(histogramQuantile(*currentStatistics_, 0.1),
                        histogramMean(*currentStatistics_),
                        histogramQuantile(*currentStatistics_, 0.9));
    }
    if (gridItem_ && rotations_.contains(shotPath_))
        gridItem_->setRotationAngle(rotations_.value(shotPath_));
    showShot(illuminantCode);
}

void CppImageWidget::resetShotState(bool keepRotations) {
    isFilmCurveMissing_ = false;
    // Only the image is reset when the rotations are kept: the job keeps its shots, the last one
    // included.
    if (!keepRotations) {
        isLastShot_ = false;
        rotations_.clear();
        unfitPlacements_.clear();
        if (gridItem_)
            gridItem_->setRotationAngle(0);
    }
    applyChartImageProfile();
}

void CppImageWidget::catchImageLoaded(bool success, const QString& message) {
    if (!success) {
        // The job reports only the failure of its latest load, with why; a replaced one stays
        // silent.
        if (VelmorixQt* owner = facade())
            owner->alertWarning(QStringLiteral("Could not read shot"),
                                message.isEmpty() ? shotPath_
                                                  : shotPath_ + QStringLiteral("\n\n") + message);
        return;
    }
    zv_Job* job = boundJob();
    if (job && !job->isTargetDataValid()) {
        if (VelmorixQt* owner = facade())
            owner->alertWarning(
                QStringLiteral("Error loading Job"),
                QStringLiteral("Error, either targetdefinition or reference data are malformed"));
    }
    // The message names the film curve missing: the shot's target stays current until its
    // Capture One TIFF is given, which is checked against this shot.
    if (!message.isEmpty()) {
        askForFilmCurve();
        return;
    }
    placeNewShot();
    goOnAfterShot();
}

void CppImageWidget::catchOutputKindChanged() {
    zv_Job* job = boundJob();
    VelmorixQt* owner = facade();
    if (!job || !owner || !gridItem_ || job->targetInfos().isEmpty())
        return;
    // A Capture One profile takes each patch's pixels through the white factors and the film
    // curve one by one, and its quick profile, the display's, stands on them; another kind takes
    // the shot's own values. Each shot is shown afresh (which drops the quick profile of the
    // kind before) and measured; the target shown stays.
    const int shown = job->getCurrentTargetIndex();
    const int targets = job->targetInfos().size();
    for (int k = 0; k <= targets; ++k) {
        const int target = k < targets ? k : shown;
        if (k < targets && (k == shown || job->getChartImagePath(k).isEmpty()))
            continue;
        owner->selectTarget4Profiling(target);
        if (job->getCurrentTargetIndex() == target)
            gridItem_->doMeasurement(nullptr);
    }
}

void CppImageWidget::placeNewShot() {
    cornerCache_.clear();
    cornerMisses_.clear();
    cornerDetections_ = 0;
    // A shot chosen again keeps the turn it was last shown at, found or given by the user.
    const auto kept = rotations_.constFind(shotPath_);
    if (kept != rotations_.constEnd())
        keepOrientation(*kept);
    else
        findOrientation();
}

void CppImageWidget::goOnAfterShot() {
    // Once every target has its shot the grid shows: a shot chosen or dropped there stays shown
    // on its target. Only while the shots are being dropped does the next target await one.
    if (!isLastShot_) {
        const bool more = facade() && facade()->selectNextTarget4Drop();
        isLastShot_ = !more;
        if (isLastShot_)
            prepareProfilingStage();
    }
    emit signalIsLastShotChanged();
}

void CppImageWidget::findOrientation() {
    if (!gridItem_)
        return;
    gridItem_->setUpdatesSuspended(true);
    showShot(0);
    // The first quarter turn whose grid fits wins; when none fits the photo stays unturned.
    std::map<float, int> angleByMean;
    for (int angle : {0, 90, 180, 270}) {
        gridItem_->setRotationAngle(angle);
        float mean = -1.0f;
        placeAndMeasure(&mean);
        if (mean > 0.0f) {
            angleByMean.emplace(mean, angle);
            if (mean < kGoodPlacement)
                break;
        }
    }
    const int chosen = !angleByMean.empty() && angleByMean.begin()->first < kGoodPlacement
                           ? angleByMean.begin()->second
                           : 0;
    settleOrientation(chosen, angleByMean.empty() ? -1.0f : angleByMean.begin()->first);
}

void CppImageWidget::keepOrientation(int angle) {
    if (!gridItem_)
        return;
    gridItem_->setUpdatesSuspended(true);
    showShot(0);
    gridItem_->setRotationAngle(angle);
    float mean = -1.0f;
    placeAndMeasure(&mean);
    settleOrientation(angle, mean);
}

void CppImageWidget::settleOrientation(int angle, float meanDeltaE) {
    gridItem_->setRotationAngle(angle);
    rotations_[shotPath_] = angle;
    placeAndMeasure(nullptr);
    rememberPlacement(meanDeltaE);
    if (zv_Job* job = boundJob())
        job->savePatchGrid(angle);
    applyChartImageProfile();
    gridItem_->setUpdatesSuspended(false);
    // The display images were left alone while suspended: rebuilt and fitted at the one repaint.
    gridItem_->setFitPending();
    gridItem_->requestRepaint();
}

QVector<QPoint> CppImageWidget::gridHandles() const {
    zv_Job* job = boundJob();
    const PatchGrid* grid = job ? job->getCurrentPatchGrid() : nullptr;
    QVector<QPoint> handles;
    for (int i = 0; grid && i <= 8; ++i)
        handles << grid->handle(i);
    return handles;
}

void CppImageWidget::rememberPlacement(float meanDeltaE) {
    if (meanDeltaE > 0.0f && meanDeltaE < kGoodPlacement)
        unfitPlacements_.remove(shotPath_);
    else
        unfitPlacements_[shotPath_] = gridHandles();
}

void CppImageWidget::placeAndMeasure(float* meanDeltaE) {
    zv_Job* job = boundJob();
    if (!job || !gridItem_)
        return;
    PatchGrid* grid = job->getCurrentPatchGrid();
    const QPixmap& photo =
        job->getChartPixmap2().isNull() ? job->getChartPixmap() : job->getChartPixmap2();
    const int angle = gridItem_->rotationAngle();
    // The grid lives on the displayed pixmap turned by the view's angle, a grid read from its
    // file too: its placement is judged on that size.
    const QSize turned = angle % 180 == 0 ? photo.size() : photo.size().transposed();
    if (grid && !photo.isNull())
        grid->setImageSize(turned);
    if (job->loadPatchGrid(angle)) {
        gridItem_->doMeasurement(meanDeltaE);
        return;
    }
    Target* target = job->getCurrentTarget();
    if (!grid || !target || photo.isNull())
        return;
    grid->setGridSize(target->rows(), target->columns());

    // The detector follows the view through half turns: a miss at one angle is a miss at the
    // opposite one too.
    const auto placeOnPhoto = [&] {
        grid->resetCorners();
        grid->updateHandles(-1);
        gridItem_->doMeasurement(nullptr);
        if (meanDeltaE)
            *meanDeltaE = -1.0f;
    };
    if (cornerMisses_.contains(angle % 180)) {
        placeOnPhoto();
        return;
    }
    QPolygonF corners;
    const auto cached = cornerCache_.constFind(angle % 180);
    if (cached != cornerCache_.constEnd()) {
        corners = angle >= 180 ? halfTurn(*cached) : *cached;
    } else {
        int longer = std::max(photo.width(), photo.height());
        if (longer < 2)
            longer = 1;
        const int reduction = std::max(1, longer / kDetectionSize);
        QImage view = photo.toImage()
                          .scaled(roundHalfUp(double(photo.width()) / reduction),
                                  roundHalfUp(double(photo.height()) / reduction),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .transformed(QTransform().rotate(angle))
                          .convertToFormat(QImage::Format_RGB32);
        double x[4] = {0.0, 1.0, 0.0, 1.0};
        double y[4] = {0.0, 0.0, 1.0, 1.0};
        ++cornerDetections_;
        const int found = detectChartCorners(view.bits(), view.width(), view.height(), x, y, 4,
                                             target->rows(), target->columns());
        if (found != 0) {
            // No chart here: the grid spans the photo and the angle counts as failed.
            cornerMisses_.insert(angle % 180);
            placeOnPhoto();
            return;
        }
        for (int k = 0; k < 4; ++k)
            corners << QPointF(x[k], y[k]);
        cornerCache_[angle % 180] = angle >= 180 ? halfTurn(corners) : corners;
    }
    QPoint points[4];
    for (int k = 0; k < 4; ++k)
        points[k] = QPoint(roundHalfUp(corners[k].x() * turned.width()),
                           roundHalfUp(corners[k].y() * turned.height()));
    grid->setCorners(points[0], points[1], points[2], points[3]);
    gridItem_->doMeasurement(meanDeltaE);
}
