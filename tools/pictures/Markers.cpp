#include "Markers.h"

#include "Drawing.h"

#include <QPainter>

using namespace Drawing;

namespace {

QPen rim() {
    return QPen(kNight, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

namespace Markers {

QImage standIn(bool missingTarget) {
    return paint(QSize(300, 200), [missingTarget](QPainter& p) {
    p.setPen(QPen(kMuted, 3, Qt::DashLine, Qt::RoundCap));
    p.setBrush(kPaper);
    // Inset by 2 so that the 3-wide dashed border is not cut off at the image's edge.
    p.drawRoundedRect(QRectF(2, 2, 296, 196), 12, 12);
    if (missingTarget) {
        // An empty chart: the patches are outlines only.
        p.setPen(QPen(kMuted, 3));
        p.setBrush(Qt::NoBrush);
        // Patches of 28 repeat every 36, so six span 208 of the 300 width, from 45 to 253.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 6; ++column)
                p.drawRoundedRect(QRectF(45 + column * 36, 30 + row * 36, 28, 28), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // Covers the patches behind it. The text box below is this disc's bounding square, which
        // centres the question mark on it.
        p.drawEllipse(QPointF(150, 102), 34, 34);
        drawCentredText(p, QRectF(116, 68, 68, 68), QStringLiteral("?"), roboto(46, QFont::Bold), Qt::white);
    } else {
        // A picture frame with mountains, crossed out.
        p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QRectF frame(85, 45, 130, 110);
        p.drawRoundedRect(frame, 8, 8);
        p.drawPolyline(QPolygonF({QPointF(95, 140), QPointF(130, 100), QPointF(152, 122), QPointF(172, 95),
                                  QPointF(205, 140)}));
        p.drawEllipse(QPointF(185, 72), 9, 9);
        p.setPen(QPen(QColor(0xe5, 0x39, 0x35), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(70, 170), QPointF(230, 30));
    }
    });
}

QImage lightning() {
    return paint(QSize(64, 64), [](QPainter& p) {
    p.setPen(rim());
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(30, 3), QPointF(13, 36), QPointF(29, 36), QPointF(22, 61),
                             QPointF(51, 24), QPointF(34, 24), QPointF(48, 3)}));
    });
}

QImage reflection() {
    return paint(QSize(64, 64), [](QPainter& p) {
    p.setPen(rim());
    // Mostly transparent, so the patch underneath still shows through the disc.
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(32, 32), 26, 26);
    // The glare: two white streaks across the upper left of the disc.
    for (const QLineF& streak : {QLineF(16, 34, 34, 16), QLineF(24, 42, 42, 24)}) {
        // Drawing 10 wide in dark and then 5 in white leaves a rim of 2.5. The streaks lie about
        // 11.3 apart, so the second does not paint over the first.
        p.setPen(QPen(kNight, 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(streak);
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(streak);
    }
    });
}

}  // namespace Markers
