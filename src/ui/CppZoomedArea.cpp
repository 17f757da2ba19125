#include "CppZoomedArea.h"

#include "VelmorixQt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// A channel of the picked colour as 0..255; out-of-range or undefined values would spill into
// the neighbouring channel of the colour string.
int channelByte(const QVector<double>& colour, int channel) {
    if (colour.size() <= channel || !std::isfinite(colour[channel]))
        return 0;
    return qRound(std::clamp(colour[channel], 0.0, 1.0) * 255.0);
}

// "%" after the percentage right-aligned in five characters with one decimal: " 50.0%".
QString channelPercent(const QVector<double>& colour, int channel) {
    if (colour.size() <= channel)
        return QString();
    return QStringLiteral("%1%").arg(colour[channel] * 100.0, 5, 'f', 1);
}

} // namespace

CppZoomedArea::CppZoomedArea(QQuickItem* parent) : QQuickPaintedItem(parent) {
    shownImage_ = QImage(sampleSize_ * pixelSize_, QImage::Format_RGB32);
    shownImage_.fill(Qt::black);
    // The cut's pixels but its first row and column: an odd count, so that the picked pixel (at
    // half the cut's size) lies in the middle with as many pixels on each side.
    setImplicitSize(sampleWidth() - pixelSize_, sampleHeight() - pixelSize_);
    setAntialiasing(true);
    if (VelmorixQt* facade = VelmorixQt::instance())
        facade->setZoomedArea(this);
}

CppZoomedArea::~CppZoomedArea() = default;

void CppZoomedArea::paint(QPainter* painter) {
    if (shownImage_.isNull())
        return;
    // The picked pixel's block in the middle of the round lens, and nothing outside the lens.
    const QRectF lens = boundingRect();
    const QPointF middle = lens.center();
    const QPointF picked(centerX_ + pixelSize_ / 2.0, centerY_ + pixelSize_ / 2.0);
    QPainterPath round;
    round.addEllipse(lens);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(round);
    painter->drawImage((middle - picked).toPoint(), shownImage_);
    // The picked pixel framed around its block, light inside dark, over any colour; the block
    // itself shows the photograph's pixel unchanged.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QRectF block(middle - QPointF(pixelSize_ / 2.0, pixelSize_ / 2.0),
                       QSizeF(pixelSize_, pixelSize_));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::white, 1));
    painter->drawRect(block.adjusted(-1, -1, 0, 0));
    painter->setPen(QPen(QColor(0x26, 0x32, 0x38), 1));
    painter->drawRect(block.adjusted(-2, -2, 1, 1));
    painter->restore();
}

void CppZoomedArea::setSource(const QImage& image, const QVector<double>& colour) {
    sourceImage_ = image;
    colour_ = colour;
    updateFromSource();
}

void CppZoomedArea::updateFromSource() {
    if (sourceImage_.size() != sampleSize_)
        return;
    shownImage_ =
        sourceImage_.scaled(sampleSize_ * pixelSize_, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .convertToFormat(QImage::Format_RGB32);
    centerX_ = sampleSize_.width() / 2 * pixelSize_;
    centerY_ = sampleSize_.height() / 2 * pixelSize_;
    const quint32 argb = 0xFF000000u | quint32(channelByte(colour_, 0)) << 16 |
                         quint32(channelByte(colour_, 1)) << 8 | quint32(channelByte(colour_, 2));
    pixelColor_ = QLatin1Char('#') + QString::number(argb, 16);
    pixelRed_ = channelPercent(colour_, 0);
    pixelGreen_ = channelPercent(colour_, 1);
    pixelBlue_ = channelPercent(colour_, 2);
    update();
    emit signalPixelChanged();
}
