/*
 * Lets the user drag the grid's handles with the mouse. A press picks a handle, moves shift it in
 * image pixels, and the release marks the quick profile stale so that the next paint can fit it
 * anew. Events that concern no handle go to the base widget.
 */
#include "zv_ImagePatchGridWidget.h"

#include "PatchGrid.h"
#include "zv_JobIF.h"

#include <QMouseEvent>
#include <QPolygonF>

#include <cmath>

// Returns the handle within reach of a widget point, or -1. Before stage two only the corners 0,
// 2, 4 and 6 can be picked; where two overlap, the lower index wins.
int zv_ImagePatchGridWidget::handleAt(const QPointF& p) const {
    const PatchGrid* grid = currentGrid();
    if (!grid)
        return -1;
    const bool stageTwo = grid->isStageTwo();
    for (int h = 0; h < 9; ++h) {
        if (!stageTwo && h % 2 != 0)
            continue;
        if (h == 8 && !stageTwo)
            continue;
        const QPointF at = imageToWidget(grid->handle(h));
        if (std::abs(at.x() - p.x()) < kHandleReach && std::abs(at.y() - p.y()) < kHandleReach)
            return h;
    }
    return -1;
}

bool zv_ImagePatchGridWidget::isInsideGrid(const QPointF& p) const {
    const PatchGrid* grid = currentGrid();
    if (!grid)
        return false;
    // The outline as drawn, handle 0 to 7: on a turned photograph handle 0 is not the top-left
    // corner on the screen, and the grid need not be a rectangle.
    QPolygonF outline;
    for (int h = 0; h < 8; ++h)
        outline << imageToWidget(grid->handle(h));
    return outline.containsPoint(p, Qt::WindingFill);
}

void zv_ImagePatchGridWidget::mousePressEvent(QMouseEvent* event) {
    if (currentGrid() && gridMovable && gridVisible) {
        const int h = handleAt(event->localPos());
        if (h >= 0) {
            draggingHandle = true;
            draggedHandle = h;
            lastMousePos = event->pos();
            dragStartMousePos = event->pos();
            dragMoved = QPoint();
            event->accept();
            return;
        }
    }
    zv_ImageWidget::mousePressEvent(event);
}

void zv_ImagePatchGridWidget::mouseMoveEvent(QMouseEvent* event) {
    PatchGrid* grid = currentGrid();
    if (!grid || !gridMovable || !gridVisible) {
        zv_ImageWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->pos();
    emit patchInfo(false, p.x(), p.y(), false, QColor(Qt::black), QColor(Qt::black));
    if (draggingHandle && draggedHandle >= 0) {
        const QPoint total = p - dragStartMousePos;
        // Taken from the drag's start, so rounding does not add up. At scale 0.5, a total of 10
        // wants 20 image pixels; with 16 already applied, the handle moves 4.
        const QPoint wanted(qRound(total.x() / scale()), qRound(total.y() / scale()));
        grid->setHandle(draggedHandle, grid->handle(draggedHandle) + wanted - dragMoved);
        dragMoved = wanted;
        lastMousePos = p;
        requestRepaintNow();
        return;
    }
    if (handleAt(event->localPos()) < 0)
        zv_ImageWidget::mouseMoveEvent(event);
}

void zv_ImagePatchGridWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!draggingHandle) {
        zv_ImageWidget::mouseReleaseEvent(event);
        return;
    }
    // draggedHandle keeps its index, which paintImage still reads.
    draggingHandle = false;
    markQuickProfileStale();
    requestRepaintNow();
}
