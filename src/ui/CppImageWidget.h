#pragma once

#include <QQuickPaintedItem>
#include <QString>

// The chart photograph of the current job with its patch grid: the screens' one entry to the
// per-shot work (binding to a job, orientation search, grid placement and measurement,
// profiling, evaluation and the quality report). GUI thread only.
class CppImageWidget : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString shot READ shot WRITE setShot)
    Q_PROPERTY(QString action READ action WRITE setAction)
public:
    explicit CppImageWidget(QQuickItem* parent = nullptr);
    ~CppImageWidget() override;
    CppImageWidget(const CppImageWidget&) = delete;
    CppImageWidget& operator=(const CppImageWidget&) = delete;

    void paint(QPainter* painter) override;

    QString shot() const { return shot_; }
    QString action() const { return action_; }
    void setShot(const QString& shot);
    void setAction(const QString& action);

private:
    QString shot_;
    QString action_;
};
