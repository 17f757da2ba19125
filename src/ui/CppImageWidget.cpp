#include "CppImageWidget.h"

#include "ChartDetector.h"
#include "DeltaEHistogram.h"
#include "NameRefusal.h"
#include "PatchGrid.h"
#include "Target.h"
#include "UiLog.h"
#include "VelmorixQt.h"
#include "base/ResultCodes.h"
#include "kRYN_CameraProfiles.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorMath.h"
#include "kRYN_ColorProfileIF.h"
#include "requests/ProfileSettingsRecord.h"
#include "zv_Application.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"
#include "zv_JobListIF.h"
#include "zv_ProfilingThreadMgrIF.h"
#include "zv_Report.h"
#include "zv_Settings.h"
#include "zv_jobExpertSettingsIF.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTransform>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>

namespace {

// The Capture One profile type code of the profiling run.
constexpr int kCaptureOneProfileType = 7;
constexpr int kIccScannerType = 3;
// The camera illuminant setting that takes two shots: the first at D65, the others under A.
constexpr int kTwoIlluminants = 1;
constexpr int kProfilingRunning = 5;
constexpr int kProfileNameRefused = 6;

VelmorixQt* facade() { return VelmorixQt::instance(); }

// A half turn of the view maps a normalised point to (1 - x, 1 - y) and reverses the corners.
QPolygonF halfTurn(const QPolygonF& corners) {
    QPolygonF turned;
    for (int k = corners.size() - 1; k >= 0; --k)
        turned << QPointF(1.0 - corners[k].x(), 1.0 - corners[k].y());
    return turned;
}

int roundHalfUp(double value) { return int(std::floor(value + 0.5)); }

} // namespace

CppImageWidget::CppImageWidget(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setFlag(QQuickItem::ItemAcceptsInputMethod, true);
    setFlag(QQuickItem::ItemAcceptsDrops, true);
    zv_ProfilingThreadMgrIF* manager = zv_ProfilingThreadMgrIF::instance();
    connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationAborted, this,
            &CppImageWidget::catchProfileCreationAborted);
    connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationDone, this,
            &CppImageWidget::catchProfileCreationDone);
    connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationError, this,
            &CppImageWidget::catchProfileCreationError);
    connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationProgress, this,
            &CppImageWidget::catchProfileCreationProgress);
    connect(this, &CppImageWidget::signalMouseReleased, this, &CppImageWidget::catchMouseReleased);
    if (VelmorixQt* owner = facade()) {
        owner->setImageItem(this);
        connect(owner, &VelmorixQt::evaluateProfileRequested, this,
                &CppImageWidget::evaluateProfile);
    }
}

CppImageWidget::~CppImageWidget() {
    if (VelmorixQt* owner = facade()) {
        if (owner->imageItem() == static_cast<zv_ShotViewIF*>(this))
            owner->setImageItem(nullptr);
    }
    if (job_)
        disconnect(job_, nullptr, this, nullptr);
}

zv_Job* CppImageWidget::boundJob() const { return qobject_cast<zv_Job*>(job_); }

void CppImageWidget::paint(QPainter* painter) {
    if (!gridItem_)
        return;
    gridItem_->setWidth(width());
    gridItem_->setHeight(height());
    gridItem_->paint(painter);
}

double CppImageWidget::zoom() const {
    return gridItem_ ? gridItem_->scale() : 1.0;
}

void CppImageWidget::setZoom(double zoom) {
    if (gridItem_)
        gridItem_->setScaleFactor(zoom);
}

double CppImageWidget::minimumZoom() {
    return zv_ImageWidget::kMinScale;
}

double CppImageWidget::maximumZoom() {
    return zv_ImageWidget::kMaxScale;
}

bool CppImageWidget::deltaEIsGood() const {
    return hasFigures_ && meanDeltaE_ <= zv_Settings::instance()->getOverallDeltaEThreshold();
}

void CppImageWidget::setShot(const QString& shot) {
    // A dropped shot starts a new round: the profile evaluated in an earlier one, perhaps of
    // another job, is not evaluated again when a Capture One TIFF comes back with a shot, which
    // would walk the targets and leave the next drop on the first.
    evaluatedProfilePath_.clear();
    shot_ = shot;
    const QUrl url(shot);
    shotPath_ = url.isLocalFile() ? url.toLocalFile() : shot;
    if (job_)
        job_->setChartImagePath(shotPath_);
}

void CppImageWidget::setAction(const QString& action) {
    action_ = action;
    qCDebug(lcUi) << "Called setAction:" << action;
    const bool withGrid = gridItem_ != nullptr;
    if (action == QLatin1String("zoomIn")) {
        if (withGrid)
            gridItem_->setIncZoom();
    } else if (action == QLatin1String("zoomOut")) {
        if (withGrid)
            gridItem_->setDecZoom();
    } else if (action == QLatin1String("rotateCCW")) {
        rotateBy(false);
    } else if (action == QLatin1String("rotateCW")) {
        rotateBy(true);
    } else if (action == QLatin1String("toggleMaskExtended")) {
        if (withGrid) {
            gridItem_->setMaskExtended(!gridItem_->isMaskExtended());
            isMaskExtended_ = gridItem_->isMaskExtended();
            emit signalIsMaskExtendedChanged();
        }
    } else if (action == QLatin1String("toggleGrid")) {
        setGridVisible(!isGridVisible());
    } else if (action == QLatin1String("togglePicker")) {
        if (VelmorixQt* owner = facade())
            owner->toggleColorPicker(false);
    } else if (action == QLatin1String("startProfiling")) {
        startProfiling();
    } else if (action == QLatin1String("cancelProfiling")) {
        cancelProfiling();
    } else if (action == QLatin1String("writeReport")) {
        writeReport();
    }
    // "enablePickerW" and "enablePickerRGB" are known and do nothing; any other text is only
    // stored.
}

void CppImageWidget::rotateBy(bool clockwise) {
    if (!gridItem_)
        return;
    const QTransform before = gridItem_->rotationTransform(false);
    if (clockwise)
        gridItem_->setRotateCW();
    else
        gridItem_->setRotateCCW();
    rotations_[shotPath_] = gridItem_->rotationAngle();
    zv_Job* job = boundJob();
    PatchGrid* grid = job ? job->getCurrentPatchGrid() : nullptr;
    const QSize placedOn = grid ? QSize(grid->imageWidth(), grid->imageHeight()) : QSize();
    if (placedOn.isEmpty()) {
        placeAndMeasure(nullptr);
        return;
    }
    // A grid placed where no turn fitted, and not moved by hand since, is placed again as at the
    // new turn: from the corners found there, its first patch at the new top-left.
    const auto unfit = unfitPlacements_.constFind(shotPath_);
    if (unfit != unfitPlacements_.constEnd() && *unfit == gridHandles()) {
        float mean = -1.0f;
        placeAndMeasure(&mean);
        rememberPlacement(mean);
        return;
    }
    // The grid turns with the photograph: every handle keeps its point of the photograph, so
    // the grid stays on the chart and each cell on its patch. Placing it anew would lay a grid
    // found at another angle, or stored for one, over the turned photograph.
    const QTransform turn = before.inverted() * gridItem_->rotationTransform(false);
    for (int i = 0; i <= 8; ++i)
        grid->setHandle(i, turn.map(grid->handle(i)));
    const QSize turned = placedOn.transposed();
    grid->setImageSize(turned);
    // The stand-in grid over a photograph without a found chart spans it from its top-left
    // corner again, so that the chart turned upright meets the grid's first patch there.
    const QPoint corners[] = {QPoint(0, 0), QPoint(turned.width(), 0), QPoint(0, turned.height()),
                              QPoint(turned.width(), turned.height())};
    const auto atACorner = [&](int handle) {
        return std::find(std::begin(corners), std::end(corners), grid->handle(handle)) !=
               std::end(corners);
    };
    if (atACorner(0) && atACorner(2) && atACorner(4) && atACorner(6) &&
        grid->handle(0) != grid->handle(2) && grid->handle(0) != grid->handle(4) &&
        grid->handle(2) != grid->handle(6)) {
        grid->resetCorners();
        grid->updateHandles(-1);
    }
    gridItem_->doMeasurement(nullptr);
}

void CppImageWidget::setJobByName(const QString& name) {
    qCDebug(lcUi) << "setJobByName:" << name;
    VelmorixQt* owner = facade();
    zv_JobListIF* jobs = owner ? owner->getJobList() : nullptr;
    if (!jobs || name.isEmpty()) {
        if (job_)
            disconnect(job_, nullptr, this, nullptr);
        job_ = nullptr;
        // The grid item would keep the job, which may be deleted with its list.
        releaseGridItem();
        return;
    }
    if (job_ && job_->getDisplayName() == name) {
        qCDebug(lcUi) << "already connected\n";
        return;
    }
    if (job_)
        disconnect(job_, nullptr, this, nullptr);
    for (int i = 0; i < jobs->count(); ++i) {
        zv_JobIF* candidate = jobs->getJobAt(i);
        if (!candidate || candidate->getDisplayName() != name)
            continue;
        qCDebug(lcUi) << "found\n";
        job_ = candidate;
        connect(job_, &zv_JobIF::chartImageLoaded, this, &CppImageWidget::catchImageLoaded);
        connect(job_, &zv_JobIF::chartC1TifLoaded, this, &CppImageWidget::catchC1TifLoaded);
        connect(job_, &zv_JobIF::chartC1TifReloaded, this, &CppImageWidget::catchC1TifReloaded);
        qCDebug(lcUi) << "initializeWidget\n";
        initializeWidget();
        break;
    }
    qCDebug(lcUi) << "done\n";
}

void CppImageWidget::releaseGridItem() {
    if (!gridItem_)
        return;
    disconnect(gridItem_.get(), nullptr, nullptr, nullptr);
    gridItem_.reset();
    update();
    emit signalZoomChanged();
}

void CppImageWidget::initializeWidget() {
    // Nothing refers to the grid item of an earlier binding: it goes with its connections.
    releaseGridItem();
    kindNote_.clear();
    gridItem_ = std::make_unique<zv_ImagePatchGridWidget>();
    zv_ImagePatchGridWidget* grid = gridItem_.get();
    grid->setHostItem(this);
    const QString kelvaro = kRYN_getColorDirectory() + QStringLiteral("/KelvaroRGB.icc");
    grid->setDefaultRGBProfilePath(QFileInfo::exists(kelvaro) ? kelvaro
                                                              : kRYN_getSRGBProfilePath());
    grid->setGridMovable(true);
    grid->setImageMovable(true);
    grid->setMeasurementEnabled(true);
    grid->setJob(job_);
    connect(grid, &zv_ImageWidget::scaleChanged, this, &CppImageWidget::signalZoomChanged,
            Qt::QueuedConnection);
    emit signalZoomChanged();
    emit signalIsGridVisibleChanged();
    isMaskExtended_ = grid->isMaskExtended();
    grid->setGreenDeltaColorsEnabled(greenDelta_);
    grid->setYellowDeltaColorsEnabled(yellowDelta_);
    grid->setRedDeltaColorsEnabled(redDelta_);
    connect(this, &CppImageWidget::signalGreenDeltaChecked, grid,
            &zv_ImagePatchGridWidget::setGreenDeltaColorsEnabled);
    connect(this, &CppImageWidget::signalYellowDeltaChecked, grid,
            &zv_ImagePatchGridWidget::setYellowDeltaColorsEnabled);
    connect(this, &CppImageWidget::signalRedDeltaChecked, grid,
            &zv_ImagePatchGridWidget::setRedDeltaColorsEnabled);
    if (VelmorixQt* owner = facade()) {
        connect(grid, &zv_ImagePatchGridWidget::patchInfo, owner, &VelmorixQt::catchPatchInfo);
        connect(grid, &zv_ImagePatchGridWidget::pickerInfo, owner, &VelmorixQt::catchColorPicker);
        connect(grid, &zv_ImageWidget::signalFileDropped, this, &CppImageWidget::takeDroppedFile);
        owner->setPickerImage(grid);
    }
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

void CppImageWidget::placeNewShot() {
    cornerCache_.clear();
    cornerMisses_.clear();
    cornerDetections_ = 0;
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

bool CppImageWidget::takesC1Tif() const {
    const zv_Job* job = boundJob();
    return job && job->filmCurveApplies();
}

void CppImageWidget::askForFilmCurve() {
    isFilmCurveMissing_ = true;
    emit signalIsFilmCurveMissingChanged();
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
    gridItem_->setRotationAngle(chosen);
    rotations_[shotPath_] = chosen;
    placeAndMeasure(nullptr);
    rememberPlacement(angleByMean.empty() ? -1.0f : angleByMean.begin()->first);
    if (zv_Job* job = boundJob())
        job->savePatchGrid(chosen);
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
    if (job->loadPatchGrid(gridItem_->rotationAngle())) {
        gridItem_->doMeasurement(meanDeltaE);
        return;
    }
    PatchGrid* grid = job->getCurrentPatchGrid();
    Target* target = job->getCurrentTarget();
    const QPixmap& photo =
        job->getChartPixmap2().isNull() ? job->getChartPixmap() : job->getChartPixmap2();
    if (!grid || !target || photo.isNull())
        return;
    const int angle = gridItem_->rotationAngle();
    // The grid lives on the displayed pixmap turned by the view's angle.
    const QSize turned = angle % 180 == 0 ? photo.size() : photo.size().transposed();
    grid->setImageSize(turned);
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

bool CppImageWidget::isRawDcpJob() const {
    const zv_Job* job = boundJob();
    return job && job->areAllChartImagesRaw() && !job->isC1InsteadOfDCP();
}

void CppImageWidget::prepareProfilingStage() {
    zv_Job* job = boundJob();
    VelmorixQt* owner = facade();
    if (!job || !owner)
        return;
    owner->showProfileNameOf(*job);
    if (!job->targetInfos().isEmpty() && job->targetInfos().first())
        owner->selectTarget4Profiling(0);
    const zv_targetInfo* info = job->getCurrentTargetInfo();
    if (!info || info->referenceData.isEmpty())
        owner->alertCritical(QStringLiteral("Error"), QStringLiteral("No Reference Data in job!"));
}

void CppImageWidget::startProfiling() {
    zv_Job* job = boundJob();
    if (!job) {
        // The progress screen is up: it must learn that nothing runs.
        if (VelmorixQt* owner = facade()) {
            owner->currentJob.insert(QStringLiteral("progressValue"), 0);
            owner->alertCritical(QStringLiteral("Profiling did not start"),
                                 QStringLiteral("No job is bound to the photograph. Go back, "
                                                "choose the job and start again."));
        }
        return;
    }
    // A Capture One profile stands on the camera's film curve, never on the default one: the
    // user gives the TIFF it is read from first, whichever way the kind was chosen.
    if (job->lacksExtractedFilmCurve()) {
        askForFilmCurve();
        return;
    }
    // Patches measured where no chart lies would make a profile that only looks made.
    if (const QString refusal = gridRefusal(*job); !refusal.isEmpty()) {
        if (VelmorixQt* owner = facade()) {
            owner->currentJob.insert(QStringLiteral("progressValue"), 0);
            owner->alertCritical(QStringLiteral("The grid lies on nothing"), refusal);
        }
        return;
    }
    const zv_jobExpertSettingsIF& expert = *job->getExpertSettings();
    const bool allRaw = job->areAllChartImagesRaw();
    const bool allTransfer = job->allChartImagesHaveTransferFunction();
    ProfileSettingsRecord settings;
    settings.illuminantMode = expert.getCameraIlluminantEnum();
    settings.observer = expert.getObserverEnum();
    if (allRaw)
        settings.profileType = job->isC1InsteadOfDCP() ? kCaptureOneProfileType
                                                       : expert.getCameraProfileTypeEnum();
    else
        settings.profileType = allTransfer ? kCaptureOneProfileType : expert.getICCProfileTypeEnum();
    settings.greyWeight = expert.getGrayWeightEnum();
    settings.reserved = 0;
    settings.exposureOffset = float(expert.getExposureOffsetValue());
    settings.whiteMapBalanced = 0;

    bool applyTransfer = allTransfer;
    double gamma = 1.0;
    if (allRaw && job->isC1InsteadOfDCP() && !job->isChartFileICC() && !job->isChartFileTXT()) {
        applyTransfer = true;
        gamma = 1.8;
    }
    QString illuminantFile;
    const QString illuminantText = expert.getIlluminantICC();
    if (!illuminantText.isEmpty()) {
        const QDir folder(zv_Application::getIlluminantsPath());
        for (const QFileInfo& file :
             folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Unsorted)) {
            if (file.completeBaseName() == illuminantText) {
                illuminantFile = file.absoluteFilePath();
                break;
            }
        }
    }
    const bool xyz = expert.isConnectionSpaceXYZ() &&
                     (allRaw || expert.getICCProfileTypeEnum() != kIccScannerType);
    QString profileName;
    const int result = job->createProfile(
        profileName, xyz, expert.getOptimizationEnum(),
        csContext::Illuminant(expert.getICCIlluminantEnum()), illuminantFile, &settings,
        applyTransfer, job->getFilmCurveBezier(), job->getFilmCurveSpline(), gamma, 0.0,
        gridItem_ ? gridItem_->rotationAngle() : 0);
    VelmorixQt* owner = facade();
    if (owner && result != kProfilingRunning)
        owner->currentJob.insert(QStringLiteral("progressValue"), 0);
    reportCreateProfileResult(result, profileName);
}

QString CppImageWidget::gridRefusal(const zv_Job& job) {
    const zv_targetInfoList& targets = job.targetInfos();
    for (int k = 0; k < targets.size(); ++k) {
        QString why;
        switch (job.gridPlacement(k)) {
        case zv_Job::GridPlacement::onChart:
            continue;
        case zv_Job::GridPlacement::noShot:
            why = QStringLiteral("no shot is loaded. Drop the photograph of its chart");
            break;
        case zv_Job::GridPlacement::offShot:
            why = QStringLiteral("the corners of the grid lie off the photograph or on one "
                                 "another. Place them on the corner patches of the chart");
            break;
        case zv_Job::GridPlacement::spansShot:
            why = QStringLiteral("no chart was found on its shot, and its grid still spans the "
                                 "whole photograph. Place the grid's corners on the corner "
                                 "patches of the chart");
            break;
        }
        const zv_targetInfo* info = targets.at(k);
        return QStringLiteral("No profile is made: for target %1 (%2) %3, then start profiling "
                              "again.")
            .arg(k + 1)
            .arg(info ? info->name : QString(), why);
    }
    return QString();
}

void CppImageWidget::reportCreateProfileResult(int result, const QString& profileName) {
    VelmorixQt* owner = facade();
    if (!owner)
        return;
    switch (result) {
    case 0:
        clearStatistics();
        runStarted_ = true;
        cancelRequested_ = false;
        emit signalIsProfilingChanged();
        break;
    case 1:
        owner->alertCritical(QStringLiteral("Failed to write intermediate files"),
                             QStringLiteral("Failed to write files for profile '%1'.").arg(profileName));
        break;
    case 2:
        owner->alertCritical(
            QStringLiteral("Bad pixel data"),
            QStringLiteral("Bad pixel data for profile '%1', did you position the grid correctly?")
                .arg(profileName));
        break;
    case 3:
        owner->alertCritical(QStringLiteral("Empty target"),
                             QStringLiteral("Target contains no samples for profile '%1'.").arg(profileName));
        break;
    case 4:
        owner->alertCritical(
            QStringLiteral("Cannot find destination directory"),
            QStringLiteral("No directory '%1' found.").arg(job_ ? job_->getProfileFolder() : QString()));
        break;
    case kProfilingRunning:
        // The running computation goes on undisturbed; its progress stays shown.
        owner->alertWarning(QStringLiteral("Profiling is running"),
                            QStringLiteral("A profile is being computed already; wait for it or "
                                           "cancel it before starting another."));
        break;
    case kProfileNameRefused: {
        const QString name = job_ ? job_->getProfileName() : profileName;
        owner->alertCritical(QStringLiteral("Profile name refused"),
                             QStringLiteral("\"%1\" cannot be the name of a profile: %2")
                                 .arg(name, nameRefusal(name)));
        break;
    }
    default:
        break;
    }
}

void CppImageWidget::cancelProfiling() {
    if (!runStarted_)
        return;
    cancelRequested_ = true;
    zv_ProfilingThreadMgrIF::instance()->stop();
}

void CppImageWidget::endRun() {
    runStarted_ = false;
    cancelRequested_ = false;
    emit signalIsProfilingChanged();
}

void CppImageWidget::clearStatistics() {
    currentStatistics_ = nullptr;
    statistics_.clear();
}

QString CppImageWidget::profileFilePath() const {
    return job_ ? job_->getProfileFolder() + job_->getProfileName() + QLatin1Char('.') +
                      job_->getProfileExtension()
                : QString();
}

void CppImageWidget::catchProfileCreationProgress(double fraction) {
    if (VelmorixQt* owner = facade())
        owner->currentJob.insert(QStringLiteral("progressValue"),
                                 QString::number(fraction * 100.0, 'g', 6));
}

QString CppImageWidget::refusalText(int code) {
    static const std::pair<int, const char*> texts[] = {
        {EngineResult::BlackShot,
         "The shot is black: no patch of the chart shows any light. Expose longer or open the "
         "lens (or add light), check the lens cap and load the new shot."},
        {EngineResult::ClippedShot,
         "The shot is clipped: every patch, the darkest too, is at full white. Expose shorter or "
         "close the lens down so that the white patch is bright but not clipped, and load the new "
         "shot."},
        {EngineResult::FlatShot,
         "The shot is flat: in one colour channel all patches read the same. Check that the grid "
         "lies on the chart's patches and that the chart is evenly lit and well exposed, then try "
         "again."},
        {EngineResult::TooFewPatches,
         "Too few patches of the chart could be measured to make a profile. Place the grid over "
         "the chart's patches, or photograph the whole chart, and try again."},
        {EngineResult::BadValue,
         "Some measured or reference values are not numbers. Place the grid on the chart again, "
         "check the chart's reference data, and try again."},
        {EngineResult::NoNeutralWhite,
         "No neutral white patch that is not clipped was found. Expose so that the white patch "
         "is bright but not clipped, under neutral light, and load the new shot."},
        {EngineResult::SetsDoNotMatch,
         "The measured patches do not match the chart's reference data. Check that the job's "
         "chart is the one photographed, with its own reference file."},
        {EngineResult::OutOfMemory,
         "Memory ran out while computing the profile. Close other programs and try again."},
    };
    for (const auto& [refused, text] : texts)
        if (refused == code)
            return QString::fromUtf8(text);
    return QString();
}

void CppImageWidget::catchProfileCreationError(int code) {
    endRun();
    QString message;
    if (code == 1001) {
        message = QStringLiteral("Could not write profile '%1'").arg(profileFilePath());
    } else if (code == 1002) {
        message = QStringLiteral("Could not write buffer '%1'").arg(profileFilePath());
    } else {
        // What is wrong and what to do first; the number after it, for support.
        message = QStringLiteral("Profile creation returned an error code %1").arg(code);
        const QString refusal = refusalText(code);
        if (!refusal.isEmpty())
            message = refusal + QStringLiteral("\n\n") + message;
    }
    if (VelmorixQt* owner = facade())
        owner->alertCritical(QStringLiteral("An error occured"), message);
}

void CppImageWidget::catchProfileCreationAborted() {
    endRun();
    if (VelmorixQt* owner = facade())
        owner->alertWarning(QStringLiteral("Aborted by user"),
                            QStringLiteral("Profile creation aborted by user"));
}

void CppImageWidget::catchProfileCreationDone(const QString& path) {
    // A run that ended before the request to cancel it reached the worker is cancelled all the
    // same: the user asked to go back to the grid, and the profile written is not shown.
    if (cancelRequested_) {
        catchProfileCreationAborted();
        return;
    }
    endRun();
    if (gridItem_)
        gridItem_->setRenderingIntentToLab(kRYN_ColorWorldIF::eRenderingIntent(3));
    const QString full =
        path.contains(QLatin1Char('/')) || !job_ ? path : job_->getProfileFolder() + path;
    evaluateProfile(full);
    VelmorixQt* owner = facade();
    if (!owner)
        return;
    owner->setLastProfile(full);
    owner->refreshProfiles4UI();
    zv_Job* job = boundJob();
    if (job && currentStatistics_) {
        const QString metric = job->getExpertSettings()->getProfileOptimization();
        owner->recordQualityResult(
            job, QStringLiteral("%1, mean %2 %3")
                     .arg(deltaEIsGood() ? QStringLiteral("passed") : QStringLiteral("failed"),
                          metric, QString::number(meanDeltaE_, 'f', 1)));
    }
    // Where the profile went: the user looks for it there, and in another program; and, when
    // it is of another kind than asked, why.
    kindNote_ = zv_ProfilingThreadMgrIF::instance()->lastKindNote();
    QString message = successText(job && job->getProfileType() == 2, QFileInfo(full));
    if (!kindNote_.isEmpty())
        message += QStringLiteral("\n\n") + kindNote_;
    owner->alertInformation(QStringLiteral("SUCCESS!"), message);
}

QString CppImageWidget::successText(bool captureOne, const QFileInfo& written) {
    const QString folder = QDir::toNativeSeparators(written.absolutePath());
    if (captureOne)
        return QStringLiteral("Enjoy your ICC Profile for Capture One\n\nProfile: %1\nFolder: "
                              "%2\n\nCapture One finds it in this folder: choose it as the ICC "
                              "Profile in the Base Characteristics of your photographs.")
            .arg(written.fileName(), folder);
    return QStringLiteral("Enjoy your Digital Camera Profile in Adobe® ACR and "
                          "Lightroom\n\nProfile: %1\nFolder: %2")
        .arg(written.fileName(), folder);
}

bool CppImageWidget::setDisplayProfileFromFile(const QString& profilePath) {
    if (!gridItem_)
        return false;
    if (profilePath.isEmpty()) {
        gridItem_->clearImageProfile();
        return false;
    }
    QString path = profilePath;
    const zv_Job* job = boundJob();
    if (isRawDcpJob() || (job && job->isChartFileDCPData())) {
        const QString dcp = kRYN_getCameraProfileFolder() + QLatin1Char('/') +
                            QFileInfo(profilePath).completeBaseName() + QStringLiteral(".dcp");
        if (QFileInfo::exists(dcp))
            path = dcp;
    }
    std::unique_ptr<kRYN_ColorProfileIF> profile(kRYN_openColorProfile(path));
    if (profile)
        gridItem_->setImageProfile(profile.get());
    else
        gridItem_->clearImageProfile();
    return profile != nullptr;
}

void CppImageWidget::evaluateProfile(const QString& profilePath) {
    // The kind of a profile just made is noted again once it is evaluated.
    kindNote_.clear();
    evaluatedProfilePath_ = profilePath;
    const bool profiled = setDisplayProfileFromFile(profilePath);
    if (gridItem_)
        gridItem_->setDeltaColorsEnabled(profiled);
    zv_Job* job = boundJob();
    VelmorixQt* owner = facade();
    if (!job || !owner)
        return;
    clearStatistics();
    // Without a profile the photos are compared with nothing: any figure would be made up.
    if (!profiled) {
        showNoFigures(profilePath.isEmpty()
                          ? QStringLiteral("Nothing to compare: choose a profile under "
                                           "COMPARE PROFILE.")
                          : QStringLiteral("Nothing to compare: the profile \"%1\" could not "
                                           "be read.")
                                .arg(QFileInfo(profilePath).fileName()));
        return;
    }
    const bool twoIlluminants =
        job->getExpertSettings()->getCameraIlluminantEnum() == kTwoIlluminants;
    const int targets = job->targetInfos().size();
    for (int i = 0; i < targets; ++i) {
        if (!job->targetInfos().at(i))
            continue;
        const size_t group = twoIlluminants && i > 0 ? 1 : 0;
        while (statistics_.size() <= group)
            statistics_.push_back(std::make_unique<Histogram>());
        owner->selectTarget4Profiling(i);
        const Histogram* measured = gridItem_ ? gridItem_->getStatistics() : nullptr;
        if (!measured || measured->isEmpty())
            continue;
        Histogram& sum = *statistics_[group];
        for (auto it = measured->constBegin(); it != measured->constEnd(); ++it)
            sum[it.key()] += it.value();
    }
    for (auto& set : statistics_) {
        if (set && set->isEmpty())
            set.reset();
    }
    currentStatistics_ = statistics_.empty() ? nullptr : statistics_.front().get();
    if (currentStatistics_)
        catchStatistics(histogramQuantile(*currentStatistics_, 0.1),
                        histogramMean(*currentStatistics_),
                        histogramQuantile(*currentStatistics_, 0.9));
    else
        showNoFigures(QStringLiteral("No patch could be measured through the profile \"%1\".")
                          .arg(QFileInfo(profilePath).fileName()));
    if (targets > 0 && job->targetInfos().first())
        owner->selectTarget4Profiling(0);
}

void CppImageWidget::applySliderLimit() {
    const double q = currentStatistics_ ? histogramQuantile(*currentStatistics_, qaSliderValue_)
                                        : 0.0;
    if (gridItem_) {
        // At the ends of the slider no patch, or every patch, is marked.
        const double d = qaSliderValue_ <= 0.0 ? -0.05 : qaSliderValue_ >= 1.0 ? 0.05 : 0.0;
        gridItem_->setDeltaColorsLimitForShow(std::max(q + d, 0.0));
        // A new limit switches every class on in the grid item; a class the user switched off
        // stays off, as its toggle says.
        gridItem_->setGreenDeltaColorsEnabled(greenDelta_);
        gridItem_->setYellowDeltaColorsEnabled(yellowDelta_);
        gridItem_->setRedDeltaColorsEnabled(redDelta_);
    }
    deltaEValue_ = currentStatistics_ ? QString::number(q, 'f', 1) : QString();
}

void CppImageWidget::catchStatistics(double p10, double mean, double p90) {
    applySliderLimit();
    const QString metric =
        job_ ? job_->getExpertSettings()->getProfileOptimization() : QString();
    deltaLabel_ = job_ ? metric + QLatin1Char(':') : QStringLiteral("ΔE:");
    meanDeltaE_ = mean;
    hasFigures_ = true;
    deltaENote_.clear();
    const QString basis = figuresBasis();
    deltaEStatistics_ =
        QStringLiteral("10%/mean/90% ΔE:") + QLatin1Char(' ') + QString::number(p10, 'f', 1) +
        QStringLiteral(" / ") + QString::number(mean, 'f', 1) + QStringLiteral(" / ") +
        QString::number(p90, 'f', 1) + QLatin1Char('\n') + QLatin1Char('(') + metric +
        (basis.isEmpty() ? QString() : QStringLiteral(", ") + basis) + QLatin1Char(')');
    emit signalDeltaEChanged();
}

void CppImageWidget::showNoFigures(const QString& note) {
    hasFigures_ = false;
    meanDeltaE_ = 0.0;
    deltaEValue_.clear();
    deltaLabel_.clear();
    deltaEStatistics_.clear();
    deltaENote_ = note;
    emit signalDeltaEChanged();
}

void CppImageWidget::qaSliderChanged(double value) {
    qCDebug(lcUi) << "qaSliderChanged=" << value;
    qaSliderValue_ = value;
    applySliderLimit();
    emit signalDeltaEChanged();
}

void CppImageWidget::catchDeltaEThresholdsChanged() {
    if (gridItem_) {
        // While suspended the repaint waits for the end of the orientation search.
        gridItem_->requestRepaint();
    }
    emit signalDeltaEChanged();
}

void CppImageWidget::applyChartImageProfile() {
    if (!gridItem_)
        return;
    zv_Job* job = boundJob();
    if (!job) {
        gridItem_->clearImageProfile();
        return;
    }
    std::unique_ptr<kRYN_ColorProfileIF> profile;
    if (job->isChartFileICC()) {
        profile.reset(kRYN_openColorProfile(job->getChartImagePath(job->getCurrentTargetIndex())));
    } else if (!job->hasTransferFunction()) {
        const QByteArray& embedded = job->getChartImageProfileBytes();
        if (!embedded.isEmpty())
            profile.reset(kRYN_openColorProfileFromData(embedded));
    }
    if (!profile) {
        gridItem_->clearImageProfile();
        return;
    }
    qaSliderValue_ = 1.0;
    gridItem_->setDeltaColorsLimitForShow(1000.0);
    // Every class is marked again, and the toggles say so.
    setGreenDeltaChecked(true);
    setYellowDeltaChecked(true);
    setRedDeltaChecked(true);
    gridItem_->setImageProfile(profile.get());
}

void CppImageWidget::setC1TifPath(const QString& path) {
    if (zv_Job* job = boundJob())
        job->setC1TifPathAndLoad(path);
}

void CppImageWidget::writeReport() {
    const QString folder = zv_Application::firstExistingFolder(
        {zv_Application::getDesktopPath(),
         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
         zv_Application::getHomePath()});
    const QString suggested = folder + QLatin1Char('/') +
                              (job_ ? job_->getProfileName() : QString()) + QLatin1String(".pdf");
    // A name typed without ending gets ".pdf" from the dialogue itself, which then also asks
    // before replacing a file of the completed name.
    QFileDialog dialog(nullptr, QStringLiteral("PDF Report File Name"), suggested,
                       QStringLiteral("PDF Documents (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggested);
    const QString chosen =
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    if (!chosen.isEmpty() && gridItem_)
        writeReportTo(chosen);
}

zv_ReportStatistics CppImageWidget::reportStatistics() const {
    if (!gridItem_)
        return zv_ReportStatistics();
    zv_ReportStatistics statistics = gridItem_->reportStatistics();
    if (!kindNote_.isEmpty())
        statistics.profileTypeText += QStringLiteral(" - ") + kindNote_;
    if (const QString basis = figuresBasis(); !basis.isEmpty())
        statistics.profileTypeText += QStringLiteral(" - ") + tr("figures %1").arg(basis);
    return statistics;
}

bool CppImageWidget::writeReportTo(const QString& path) {
    if (!gridItem_ || path.isEmpty())
        return false;
    zv_Report report;
    report.setStatistics(reportStatistics());
    if (!report.writePdf(path)) {
        // Nothing is shown for a report that is not there.
        if (VelmorixQt* owner = facade())
            owner->alertCritical(QStringLiteral("Could not write the report"), path);
        return false;
    }
    showInExplorer(path);
    return true;
}

void CppImageWidget::showInExplorer(const QString& path) {
    if (path.isEmpty())
        return;
    // The folder that holds the file, then the file in the system's viewer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
    gridItem_->readFilmCurveFromC1Tif();
    // One whose greys are not the shot's has been let go, and the user told why.
    if (job->getLoadedC1TifRawImage().sampleType() == 0)
        return;
    if (!fromGrid) {
        goOnAfterShot();
        return;
    }
    if (VelmorixQt* owner = facade())
        owner->showProfileNameOf(*job);
    emit signalIsLastShotChanged();
}

void CppImageWidget::catchC1TifReloaded(int code, const QString& tif) {
    // One that no longer passes is named with its reason; the figures and the profile stay on
    // the shot's values, which the figures say.
    if (code != 0) {
        catchErrorExtractFilmCurve(code, QString(), tif);
        return;
    }
    zv_Job* job = boundJob();
    if (!job || !gridItem_)
        return;
    // Its greys are read on the grid before its values are used.
    gridItem_->readFilmCurveFromC1Tif();
    if (job->getLoadedC1TifRawImage().sampleType() == 0)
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

void CppImageWidget::catchMouseReleased() {
    if (gridItem_)
        gridItem_->doMeasurement(nullptr);
}

void CppImageWidget::setGreenDeltaChecked(bool checked) {
    greenDelta_ = checked;
    emit signalGreenDeltaChecked(checked);
    qCDebug(lcUi) << "green delta toggled to: " << (checked ? "true" : "false");
}

void CppImageWidget::setYellowDeltaChecked(bool checked) {
    yellowDelta_ = checked;
    emit signalYellowDeltaChecked(checked);
    qCDebug(lcUi) << "yellow delta toggled to: " << (checked ? "true" : "false");
}

void CppImageWidget::setRedDeltaChecked(bool checked) {
    redDelta_ = checked;
    emit signalRedDeltaChecked(checked);
    qCDebug(lcUi) << "red delta toggled to: " << (checked ? "true" : "false");
}

void CppImageWidget::setGridMovable(bool movable) {
    if (gridItem_)
        gridItem_->setGridMovable(movable);
}

bool CppImageWidget::isGridVisible() const {
    return !gridItem_ || gridItem_->isGridVisible();
}

void CppImageWidget::setGridVisible(bool visible) {
    if (!gridItem_ || gridItem_->isGridVisible() == visible)
        return;
    gridItem_->setGridVisible(visible);
    emit signalIsGridVisibleChanged();
}

void CppImageWidget::setLightnessControlVisible(bool visible) {
    if (gridItem_)
        gridItem_->setLightnessControlVisible(visible);
}

void CppImageWidget::setRenderingIntentToLab(int intent) {
    if (gridItem_)
        gridItem_->setRenderingIntentToLab(kRYN_ColorWorldIF::eRenderingIntent(intent));
}

QImage CppImageWidget::grabImage(const QPoint& widgetCentre, const QSize& size) {
    return gridItem_ ? gridItem_->grabImage(widgetCentre, size) : QImage();
}

QVector<double> CppImageWidget::pickColor(const QPoint& widgetPos, int radius) {
    return gridItem_ ? gridItem_->pickColor(widgetPos, radius) : QVector<double>();
}

void CppImageWidget::mousePressEvent(QMouseEvent* event) {
    if (gridItem_)
        QCoreApplication::sendEvent(gridItem_.get(), event);
}

void CppImageWidget::mouseMoveEvent(QMouseEvent* event) {
    if (gridItem_)
        QCoreApplication::sendEvent(gridItem_.get(), event);
}

void CppImageWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!gridItem_)
        return;
    QCoreApplication::sendEvent(gridItem_.get(), event);
    emit signalMouseReleased();
}

void CppImageWidget::hoverMoveEvent(QHoverEvent* event) {
    if (gridItem_)
        QCoreApplication::sendEvent(gridItem_.get(), event);
}

void CppImageWidget::hoverLeaveEvent(QHoverEvent* event) {
    if (gridItem_)
        QCoreApplication::sendEvent(gridItem_.get(), event);
}

bool CppImageWidget::takesDroppedShots() const {
    // Only the grid placement shows the photograph to drop on: quality control and "Save
    // Profile" over it take no shot.
    return gridItem_ && facade() &&
           facade()->getProfilingStage() == QLatin1String("Adjust the Mask");
}

void CppImageWidget::takeDroppedFile(const QString& path) {
    VelmorixQt* owner = facade();
    if (!owner)
        return;
    // A Capture One job's grid takes the TIFF of the shot shown, as EXTRACT FILM CURVE does;
    // anything else dropped there is offered as a further shot of the target.
    const QString lower = path.toLower();
    const bool tiff =
        lower.endsWith(QLatin1String(".tif")) || lower.endsWith(QLatin1String(".tiff"));
    if (tiff && takesC1Tif())
        owner->dropC1Tif(path);
    else
        owner->dropShot(path);
}

void CppImageWidget::offerDrop(QEvent* event) {
    if (takesDroppedShots())
        QCoreApplication::sendEvent(gridItem_.get(), event);
    else
        event->ignore();
}

void CppImageWidget::dragEnterEvent(QDragEnterEvent* event) {
    offerDrop(event);
}

void CppImageWidget::dragMoveEvent(QDragMoveEvent* event) {
    offerDrop(event);
}

void CppImageWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    if (gridItem_)
        QCoreApplication::sendEvent(gridItem_.get(), event);
}

void CppImageWidget::dropEvent(QDropEvent* event) {
    offerDrop(event);
}
