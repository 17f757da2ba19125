/*
 * Passes repaint requests on to the host item, or only marks them as pending while updates are
 * suspended.
 */
#include "QckWidget.h"

QckWidget::QckWidget(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void QckWidget::requestRepaint() {
    if (updatesSuspended_) {
        updatePending_ = true;
        return;
    }
    requestRepaintNow();
}

void QckWidget::requestRepaintNow() {
    if (hostItem_) {
        hostItem_->update();
        emit hostRepaintRequested();
    }
    updatePending_ = false;
}
