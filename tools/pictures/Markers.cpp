#include "Markers.h"

#include "Drawing.h"

#include <QPainter>
#include <QPainterPath>

using namespace Drawing;

namespace {

QImage card(bool missingTarget) {
    QImage image = transparentImage(QSize(300, 200));
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(kMuted, 3, Qt::DashLine, Qt::RoundCap));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(2, 2, 296, 196), 12, 12);
    if (missingTarget) {
        // An empty chart: the patches are outlines only.
        p.setPen(QPen(kMuted, 3));
        p.setBrush(Qt::NoBrush);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 6; ++column)
                p.drawRoundedRect(QRectF(45 + column * 36, 30 + row * 36, 28, 28), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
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
    return image;
}

QPen rim() {
    return QPen(kNight, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QImage lightning() {
    QImage image = transparentImage(QSize(64, 64));
    QPainter p(&image);
    prepare(p);
    p.setPen(rim());
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(30, 3), QPointF(13, 36), QPointF(29, 36), QPointF(22, 61),
                             QPointF(51, 24), QPointF(34, 24), QPointF(48, 3)}));
    return image;
}

QImage reflection() {
    QImage image = transparentImage(QSize(64, 64));
    QPainter p(&image);
    prepare(p);
    p.setPen(rim());
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(32, 32), 26, 26);
    // The glare: two white streaks across the upper left of the disc.
    for (const QLineF& streak : {QLineF(16, 34, 34, 16), QLineF(24, 42, 42, 24)}) {
        p.setPen(QPen(kNight, 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(streak);
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(streak);
    }
    return image;
}

}  // namespace

namespace Markers {

QImage draw(const QString& baseName) {
    if (baseName == QLatin1String("wrong-image"))
        return card(false);
    if (baseName == QLatin1String("missing-target"))
        return card(true);
    if (baseName == QLatin1String("icon-lightning2x"))
        return lightning();
    if (baseName == QLatin1String("icon-reflection"))
        return reflection();
    return QImage();
}

}  // namespace Markers
