#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <QVector>

// The colour picker's magnifier: a 32 x 32 cut of the chart photo around the picker enlarged
// eight times, and the picked colour as a colour string and three percentages. It paints the
// enlargement as a round lens with the picked pixel framed in its middle; its implicit size holds
// the cut but one row and column. The facade feeds it; on construction it registers itself there
// as the one magnifier. GUI thread only.
class CppZoomedArea : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int pixelSize READ pixelSize NOTIFY signalPixelChanged)
    Q_PROPERTY(QString pixelColor READ pixelColor NOTIFY signalPixelChanged)
    Q_PROPERTY(int sampleWidth READ sampleWidth NOTIFY signalPixelChanged)
    Q_PROPERTY(int sampleHeight READ sampleHeight NOTIFY signalPixelChanged)
    Q_PROPERTY(int centerPixelx READ centerPixelx NOTIFY signalPixelChanged)
    Q_PROPERTY(int centerPixely READ centerPixely NOTIFY signalPixelChanged)
    Q_PROPERTY(QString pixelRed READ pixelRed NOTIFY signalPixelChanged)
    Q_PROPERTY(QString pixelGreen READ pixelGreen NOTIFY signalPixelChanged)
    Q_PROPERTY(QString pixelBlue READ pixelBlue NOTIFY signalPixelChanged)
public:
    explicit CppZoomedArea(QQuickItem* parent = nullptr);
    ~CppZoomedArea() override;
    CppZoomedArea(const CppZoomedArea&) = delete;
    CppZoomedArea& operator=(const CppZoomedArea&) = delete;

    void paint(QPainter* painter) override;

    // Stores the cut and the picked colour (red, green, blue in 0..1); only a cut of exactly the
    // sample size is shown and announced, anything else changes nothing visible.
    void setSource(const QImage& image, const QVector<double>& colour);

    // The size of the cut the item accepts, in photo pixels.
    QSize sampleSize() const { return sampleSize_; }
    QImage shownImage() const { return shownImage_; }

    int pixelSize() const { return pixelSize_; }
    QString pixelColor() const { return pixelColor_; }
    int sampleWidth() const { return sampleSize_.width() * pixelSize_; }
    int sampleHeight() const { return sampleSize_.height() * pixelSize_; }
    int centerPixelx() const { return centerX_; }
    int centerPixely() const { return centerY_; }
    QString pixelRed() const { return pixelRed_; }
    QString pixelGreen() const { return pixelGreen_; }
    QString pixelBlue() const { return pixelBlue_; }

signals:
    void signalPixelChanged();

private:
    void updateFromSource();

    QImage shownImage_;
    int pixelSize_ = 8;
    QSize sampleSize_{32, 32};
    QString pixelColor_;
    int centerX_ = 0;
    int centerY_ = 0;
    QString pixelRed_;
    QString pixelGreen_;
    QString pixelBlue_;
    QImage sourceImage_;
    QVector<double> colour_;
};
