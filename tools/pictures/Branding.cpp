/*
 * Draws the program's mark, splash and panel background from shapes and text, with no image files.
 * Each public function passes a lambda to paint(), which makes the image and hands the lambda a
 * painter working in pixels. mark() and splash() share drawMark(), which scales the mark to the
 * box it is given.
 */
#include "Branding.h"

#include "Drawing.h"

#include <QLinearGradient>
#include <QPainter>

using namespace Drawing;

namespace {

// The mark: a dark rounded square holding a 3 x 3 chart whose middle patch is white.
void drawMark(QPainter& p, const QRectF& box) {
    const qreal r = box.width() * 0.22;
    QLinearGradient ground(box.topLeft(), box.bottomRight());
    ground.setColorAt(0, QColor(0x37, 0x47, 0x4f));
    ground.setColorAt(1, kNight.darker(130));
    // Saved because splash() goes on drawing with the same painter after this call.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(box, r, r);
    static const QRgb kPatches[9] = {0xe53935, 0xfb8c00, 0xfdd835, 0x8e24aa, 0xffffff,
                                     0x43a047, 0x1e88e5, 0x00acc1, 0x9e9e9e};
    const qreal margin = box.width() * 0.17, gap = box.width() * 0.055;
    // The side less two margins and two gaps, split in three: a box 100 wide gives (100 - 34 - 11)
    // / 3 = 18.33. The height is never used for the cells, so the box must be square for the grid
    // to sit centred.
    const qreal cell = (box.width() - 2 * margin - 2 * gap) / 3;
    for (int i = 0; i < 9; ++i) {
        p.setBrush(QColor(kPatches[i]));
        const QRectF patch(box.left() + margin + (i % 3) * (cell + gap),
                           box.top() + margin + (i / 3) * (cell + gap), cell, cell);
        p.drawRoundedRect(patch, cell * 0.22, cell * 0.22);
    }
    p.restore();
}

}  // namespace

namespace Branding {

QImage mark(int size) {
    return paint(QSize(size, size), [size](QPainter& p) {
        drawMark(p, QRectF(size * 0.03, size * 0.03, size * 0.94, size * 0.94));
    });
}

QImage splash() {
    return paint(QSize(480, 300), [](QPainter& p) {
    const QRectF card(0, 0, 480, 300);
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0, QColor(0x37, 0x47, 0x4f));
    ground.setColorAt(1, QColor(0x1a, 0x23, 0x27));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(card, 28, 28);
    drawMark(p, QRectF(40, 70, 112, 112));
    p.setPen(Qt::white);
    p.setFont(roboto(52, QFont::Bold));
    p.drawText(QRectF(176, 76, 290, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmorix"));
    p.setPen(kMuted);
    p.setFont(roboto(18, QFont::Light));
    p.drawText(QRectF(178, 138, 290, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Camera profiles from colour charts"));
    // A strip of chart patches along the foot, inside the rounded corners.
    const qreal left = 40, width = 400, step = width / 12;
    for (int i = 0; i < 12; ++i) {
        // Takes palette entries 0, 2 and so on to 16 for the first nine patches, then 19, 21 and
        // 23: the added 1 passes over the near-white at 18 and picks three greys that get darker.
        p.setBrush(chartPatch(i * 2 + (i < 9 ? 0 : 1)));
        p.drawRoundedRect(QRectF(left + i * step + 2, 226, step - 4, 16), 3, 3);
    }
    p.setPen(kMuted);
    p.setFont(roboto(14, QFont::Medium));
    p.drawText(QRectF(40, 252, 400, 28), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Tolvenaris"));
    });
}

QImage background() {
    return paint(QSize(400, 300), [](QPainter& p) {
    const QRectF all(0, 0, 400, 300);
    QLinearGradient ground(0, 0, 0, 300);
    ground.setColorAt(0, QColor(232, 232, 232));
    ground.setColorAt(1, QColor(214, 214, 214));
    p.fillRect(all, ground);
    // A thin column of chart colours along the left edge, visible in every panel size.
    const qreal step = 300.0 / 24;
    // 24 steps of 12.5 pixels fill the height of 300, so each palette colour appears once.
    for (int i = 0; i < 24; ++i)
        p.fillRect(QRectF(0, i * step, 4, step), chartPatch(i));
    });
}

}  // namespace Branding
