/*
 * Supplies a prepared canvas, fonts, palette colours and a few ready shapes for pictures drawn in
 * code. paint() makes the image and runs the caller's drawing on it, while the draw functions work
 * on a painter they are given and restore its state afterwards. drawJobTile() uses drawChart(),
 * which colours its patches through chartPatch().
 */
#include "Drawing.h"

#include <QPainter>

namespace Drawing {

QImage paint(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter);
    return image;
}

QFont roboto(qreal pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("Roboto"));
    // Pixel sizes are whole numbers in QFont, so a fraction is rounded; unlike points they do not
    // depend on the image's resolution.
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QColor chartPatch(int index) {
    // Approximate screen renderings for the drawings only, never used as reference data.
    static const QRgb kPatches[24] = {
        0x735244, 0xc29682, 0x627a9d, 0x576c43, 0x8580b1, 0x67bdaa,
        0xd67e2c, 0x505ba6, 0xc15a63, 0x5e3c6c, 0x9dbc40, 0xe0a32e,
        0x383d96, 0x469449, 0xaf363c, 0xe7c71f, 0xbb5695, 0x0885a1,
        0xf3f3f2, 0xc8c8c8, 0xa0a0a0, 0x7a7a79, 0x555555, 0x343434};
    // Indexes from 24 up start the palette again, so 25 gives entry 1; an index must not be
    // negative.
    return QColor(kPatches[index % 24]);
}

void drawChart(QPainter& painter, const QRectF& frame, int columns, int rows) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1c, 0x1c, 0x1c));
    const qreal radius = qMin(frame.width(), frame.height()) * 0.04;
    painter.drawRoundedRect(frame, radius, radius);
    const qreal margin = qMin(frame.width() / columns, frame.height() / rows) * 0.25;
    // The pitch of a column, patch plus one margin. Taking one margin off the frame first leaves
    // equal borders on both sides: a 600 x 400 frame with 6 x 4 patches has margin 25, pitch 95.8
    // and patches 70.8 wide.
    const qreal cellW = (frame.width() - margin) / columns;
    const qreal cellH = (frame.height() - margin) / rows;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QRectF patch(frame.left() + margin + column * cellW,
                               frame.top() + margin + row * cellH, cellW - margin, cellH - margin);
            painter.setBrush(chartPatch(row * columns + column));
            painter.drawRoundedRect(patch, margin * 0.4, margin * 0.4);
        }
    }
    painter.restore();
}

void drawJobTile(QPainter& painter, const QRectF& card) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 28));
    const qreal radius = card.width() * 0.05;
    painter.drawRoundedRect(card.translated(0, card.height() * 0.02), radius, radius);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, radius, radius);
    const qreal pad = card.width() * 0.08;
    // A 3:2 picture suits the 6 x 4 chart, keeping its patches nearly square. Its size follows the
    // card's width alone, so the card must be at least about 0.85 times as high as wide for both
    // bars to fit.
    const QRectF picture(card.left() + pad, card.top() + pad, card.width() - 2 * pad,
                         (card.width() - 2 * pad) * 2.0 / 3.0);
    drawChart(painter, picture, 6, 4);
    const qreal bar = card.height() * 0.055;
    painter.setBrush(kInk);
    painter.drawRoundedRect(QRectF(picture.left(), picture.bottom() + pad, picture.width() * 0.7, bar),
                            bar / 2, bar / 2);
    painter.setBrush(kMuted);
    painter.drawRoundedRect(
        QRectF(picture.left(), picture.bottom() + pad + bar * 1.8, picture.width() * 0.45, bar),
        bar / 2, bar / 2);
    painter.restore();
}

void drawCentredText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                     const QColor& colour) {
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace Drawing
