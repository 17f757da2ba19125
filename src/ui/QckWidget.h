#pragma once

#include <QQuickPaintedItem>

// A painted item that does not show itself: it paints into the painter its host item hands it and
// asks that host to repaint. GUI thread only.
class QckWidget : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit QckWidget(QQuickItem* parent = nullptr);

    // The item that really shows the picture; null until it sets itself.
    void setHostItem(QQuickPaintedItem* host) { hostItem_ = host; }
    QQuickPaintedItem* hostItem() const { return hostItem_; }
    // While suspended, repaint requests only record that one is due; the owner that suspended
    // them repaints once afterwards when updatePending() says so.
    void setUpdatesSuspended(bool suspended) { updatesSuspended_ = suspended; }
    bool updatesSuspended() const { return updatesSuspended_; }
    bool updatePending() const { return updatePending_; }
    // The deferred request: recorded while updates are suspended.
    void requestRepaint();

signals:
    // The host was asked to repaint all of itself.
    void hostRepaintRequested();

protected:
    // The immediate request of drags: repaints whatever the suspension says.
    void requestRepaintNow();

private:
    QQuickPaintedItem* hostItem_ = nullptr;
    bool updatesSuspended_ = false;
    bool updatePending_ = false;
};
