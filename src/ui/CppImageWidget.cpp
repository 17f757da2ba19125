/*
 * Binds the photograph item to one job at a time and passes the screens' commands on to the grid
 * item, which paints and measures. setJobByName finds the job, connects its signals and has
 * initializeWidget build a new grid item for it; unbinding releases that item again. gridItem_ is
 * therefore null before the first binding and after an unbinding, and the methods here test it
 * before use. A turn of the photograph goes through rotateBy, which shares the remembered
 * rotations and unfit placements, both kept by shot path, with the code that places the grid.
 */
#include "CppImageWidget.h"

#include "CppImageWidget_Private.h"
#include "PatchGrid.h"
#include "UiLog.h"
#include "kRYN_ColorFactories.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"
#include "zv_JobListIF.h"
#include "zv_ProfilingThreadMgrIF.h"

#include <QDebug>
#include <QFileInfo>
#include <QTransform>

#include <algorithm>
#include <iterator>

CppImageWidget::CppImageWidget(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // A QQuickItem gets no mouse buttons, hover events or drops unless it asks for them; without
    // these calls the handlers that forward events to the grid item would not run.
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setFlag(QQuickItem::ItemAcceptsInputMethod, true);
    setFlag(QQuickItem::ItemAcceptsDrops, true);
    // These connections last as long as the item and do not depend on the bound job, so the
    // outcome of a run still arrives after another job was bound.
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
        // The facade is cleared only while it still names this item, so that one registered later
        // keeps its place.
        if (owner->imageItem() == static_cast<zv_ShotViewIF*>(this))
            owner->setImageItem(nullptr);
    }
    if (job_)
        disconnect(job_, nullptr, this, nullptr);
}

// Null without a job and also when the bound job is of another class than zv_Job, so callers have
// one test for both.
zv_Job* CppImageWidget::boundJob() const { return qobject_cast<zv_Job*>(job_); }

void CppImageWidget::paint(QPainter* painter) {
    if (!gridItem_)
        return;
    // The size is handed over at each paint, so the grid item follows a resized item without a
    // handler of its own for that.
    gridItem_->setWidth(width());
    gridItem_->setHeight(height());
    gridItem_->paint(painter);
}

double CppImageWidget::zoom() const {
    return gridItem_ ? gridItem_->scale() : 1.0;
}

// No signal is sent from here: the grid item's scaleChanged, connected in initializeWidget, brings
// signalZoomChanged.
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

// Writing the property runs the command. The text is not compared with the last one, so "zoomIn"
// written twice zooms two steps.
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
            // Read back from the grid item instead of assumed, so the property shows the state
            // that it really took.
            isMaskExtended_ = gridItem_->isMaskExtended();
            emit signalIsMaskExtendedChanged();
        }
    } else if (action == QLatin1String("toggleGrid")) {
        // Without a grid item isGridVisible() answers true and setGridVisible() returns at once,
        // so the toggle changes nothing.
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

// Turns the photograph a quarter and settles what becomes of the grid: placed from the corners
// when it has no image size yet, placed again when its last placement did not fit and was left
// alone, otherwise turned along handle by handle.
void CppImageWidget::rotateBy(bool clockwise) {
    if (!gridItem_)
        return;
    // Must be taken before the turn, as the mapping of the handles needs the old and the new
    // transform.
    const QTransform before = gridItem_->rotationTransform(false);
    if (clockwise)
        gridItem_->setRotateCW();
    else
        gridItem_->setRotateCCW();
    // Stored ahead of the early returns below, so the turn is remembered whichever way the grid
    // goes.
    rotations_[shotPath_] = gridItem_->rotationAngle();
    zv_Job* job = boundJob();
    PatchGrid* grid = job ? job->getCurrentPatchGrid() : nullptr;
    const QSize placedOn = grid ? QSize(grid->imageWidth(), grid->imageHeight()) : QSize();
    // A default QSize is -1 by -1 and counts as empty, so no job, no grid and a grid without an
    // image size all end here.
    if (placedOn.isEmpty()) {
        placeAndMeasure(nullptr);
        return;
    }
    // A grid placed where no turn fitted, and not moved by hand since, is placed again as at the
    // new turn: from the corners found there, its first patch at the new top-left.
    const auto unfit = unfitPlacements_.constFind(shotPath_);
    // All nine handles must be equal; a single one moved makes the grid the user's own, and it is
    // turned below instead.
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
    // QTransform products apply the left factor first: a handle goes back to the unturned
    // photograph, then forward to the new turn.
    for (int i = 0; i <= 8; ++i)
        grid->setHandle(i, turn.map(grid->handle(i)));
    // A quarter turn swaps the sides: a grid placed on 4000 by 3000 now lies on 3000 by 4000, and
    // the corners tested below are (0, 0), (3000, 0), (0, 4000) and (3000, 4000).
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
    // Handles collapsed onto one corner would pass the corner test as well, so three pairs must
    // also differ before the grid counts as spanning the photograph. The match is exact: a handle
    // one pixel off a corner leaves the grid as it was turned.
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
    // No facade, no job list and an empty name all unbind. The signals are cut while job_ still
    // points to the job.
    if (!jobs || name.isEmpty()) {
        if (job_)
            disconnect(job_, nullptr, this, nullptr);
        job_ = nullptr;
        // The grid item would keep the job, which may be deleted with its list.
        releaseGridItem();
        return;
    }
    // A repeated call for the bound name keeps the grid item, and with it the zoom and the grid's
    // state.
    if (job_ && job_->getDisplayName() == name) {
        qCDebug(lcUi) << "already connected\n";
        return;
    }
    // Otherwise a load finished by the former job would still reach catchImageLoaded and act on
    // the new job's photograph.
    if (job_)
        disconnect(job_, nullptr, this, nullptr);
    for (int i = 0; i < jobs->count(); ++i) {
        zv_JobIF* candidate = jobs->getJobAt(i);
        if (!candidate || candidate->getDisplayName() != name)
            continue;
        qCDebug(lcUi) << "found\n";
        // Set before initializeWidget(), which hands job_ to the new grid item. The first job with
        // the name is taken, as the loop ends there.
        job_ = candidate;
        connect(job_, &zv_JobIF::chartImageLoaded, this, &CppImageWidget::catchImageLoaded);
        connect(job_, &zv_JobIF::chartC1TifLoaded, this, &CppImageWidget::catchC1TifLoaded);
        connect(job_, &zv_JobIF::chartC1TifReloaded, this, &CppImageWidget::catchC1TifReloaded);
        connect(job_, &zv_JobIF::outputKindChanged, this, &CppImageWidget::catchOutputKindChanged);
        connect(job_, &zv_JobIF::c1TifCurveNotTaken, this,
                &CppImageWidget::catchC1TifCurveNotTaken);
        qCDebug(lcUi) << "initializeWidget\n";
        initializeWidget();
        break;
    }
    qCDebug(lcUi) << "done\n";
}

void CppImageWidget::releaseGridItem() {
    if (!gridItem_)
        return;
    // Cuts what the grid item sends; connections towards it go when it is deleted.
    disconnect(gridItem_.get(), nullptr, nullptr, nullptr);
    gridItem_.reset();
    update();
    // Sent after the reset, so that a screen reading zoom() now gets 1.
    emit signalZoomChanged();
}

void CppImageWidget::initializeWidget() {
    // Nothing refers to the grid item of an earlier binding: it goes with its connections.
    releaseGridItem();
    kindNote_.clear();
    gridItem_ = std::make_unique<zv_ImagePatchGridWidget>();
    zv_ImagePatchGridWidget* grid = gridItem_.get();
    grid->setHostItem(this);
    // The sRGB profile stands in where this file is not installed.
    const QString kelvaro = kRYN_getColorDirectory() + QStringLiteral("/KelvaroRGB.icc");
    grid->setDefaultRGBProfilePath(QFileInfo::exists(kelvaro) ? kelvaro
                                                              : kRYN_getSRGBProfilePath());
    grid->setGridMovable(true);
    grid->setImageMovable(true);
    grid->setMeasurementEnabled(true);
    grid->setJob(job_);
    // Queued, so the screens hear of a new scale only after the grid item's running call has
    // returned.
    connect(grid, &zv_ImageWidget::scaleChanged, this, &CppImageWidget::signalZoomChanged,
            Qt::QueuedConnection);
    emit signalZoomChanged();
    emit signalIsGridVisibleChanged();
    isMaskExtended_ = grid->isMaskExtended();
    // The three choices are kept in this item, so a new grid item starts with them; the
    // connections below carry later changes.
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

void CppImageWidget::setGridMovable(bool movable) {
    if (gridItem_)
        gridItem_->setGridMovable(movable);
}

bool CppImageWidget::isGridVisible() const {
    return !gridItem_ || gridItem_->isGridVisible();
}

void CppImageWidget::setGridVisible(bool visible) {
    // Stopping at an unchanged value keeps the change signal to real changes.
    if (!gridItem_ || gridItem_->isGridVisible() == visible)
        return;
    gridItem_->setGridVisible(visible);
    emit signalIsGridVisibleChanged();
}

void CppImageWidget::setLightnessControlVisible(bool visible) {
    if (gridItem_)
        gridItem_->setLightnessControlVisible(visible);
}

// The number is cast unchecked, so callers must pass a value of eRenderingIntent.
void CppImageWidget::setRenderingIntentToLab(int intent) {
    if (gridItem_)
        gridItem_->setRenderingIntentToLab(kRYN_ColorWorldIF::eRenderingIntent(intent));
}
