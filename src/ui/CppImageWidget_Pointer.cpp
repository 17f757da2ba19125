/*
 * Forwards mouse, hover and drag events to the grid item, which does the actual handling, and
 * measures again once the mouse is released. Mouse and hover events need only a grid item, while
 * drags and drops also depend on the profiling stage. A dropped file comes back from the grid item
 * by signal to takeDroppedFile, which sorts it by its ending and hands it to the facade.
 */
#include "CppImageWidget.h"

#include "CppImageWidget_Private.h"
#include "zv_ImagePatchGridWidget.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHoverEvent>
#include <QMouseEvent>

void CppImageWidget::catchMouseReleased() {
    if (gridItem_)
        gridItem_->doMeasurement(nullptr);
}

// Gives a null image without a grid item, as pickColor() gives an empty vector; callers must
// expect both.
QImage CppImageWidget::grabImage(const QPoint& widgetCentre, const QSize& size) {
    return gridItem_ ? gridItem_->grabImage(widgetCentre, size) : QImage();
}

QVector<double> CppImageWidget::pickColor(const QPoint& widgetPos, int radius) {
    return gridItem_ ? gridItem_->pickColor(widgetPos, radius) : QVector<double>();
}

// The same event object is passed on, so Qt Quick sees whether the grid item accepted it; an
// ignored press brings no moves and no release.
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
    // The grid item gets the release first, so the measurement set off by the signal uses the
    // final handles.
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
    // Tested on the lower-cased path, so "SHOT.TIF" counts too; the facade still gets the path as
    // dropped.
    const bool tiff =
        lower.endsWith(QLatin1String(".tif")) || lower.endsWith(QLatin1String(".tiff"));
    if (tiff && takesC1Tif())
        owner->dropC1Tif(path);
    else
        owner->dropShot(path);
}

void CppImageWidget::offerDrop(QEvent* event) {
    // This test covers the grid item as well, so it can be used unchecked.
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

// Sent on at any stage, so a grid item that saw the drag enter also sees it leave when the stage
// has changed meanwhile.
void CppImageWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    if (gridItem_)
        QCoreApplication::sendEvent(gridItem_.get(), event);
}

void CppImageWidget::dropEvent(QDropEvent* event) {
    offerDrop(event);
}
