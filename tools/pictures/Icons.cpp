/*
 * Draws small line icons by name. A name is looked up in a table that is built once, and the
 * function found there runs on a painter already moved and scaled so that the target box measures
 * 24 by 24 units. The pen set just before the call carries the ink and the stroke width, and
 * glyphs read their colour back from it. They also count on an empty brush, so a glyph part that
 * fills or changes the pen puts the painter's state back before the next part is drawn. Small
 * helpers for arrow heads, dots and crossing out are shared by the table's entries.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <functional>
#include <map>

namespace {

using Glyph = std::function<void(QPainter&)>;

// Reads the colour from the current pen, so call it before switching to Qt::NoPen, whose colour
// would be the default black. The brush stays changed afterwards, which is why callers wrap this
// in save and restore.
void fillInk(QPainter& p) {
    p.setBrush(p.pen().color());
}

// A filled arrow head with its tip at `tip`, pointing along `direction` (any length).
void arrowHead(QPainter& p, QPointF tip, QPointF direction, qreal size = 3.2) {
    // Dividing by the length gives a unit vector, so the head's size does not depend on how long
    // `direction` is. A zero vector has no direction and must not be passed.
    const qreal length = std::hypot(direction.x(), direction.y());
    const QPointF d = direction / length;
    // This is the direction turned by a quarter, used to set the two rear corners. With tip (12,
    // 2.5), direction (0, -1) and size 3.2, the base lies at (12, 5.7) and the corners at x 14.4
    // and 9.6.
    const QPointF n(-d.y(), d.x());
    const QPointF base = tip - d * size;
    p.save();
    fillInk(p);
    // The thin round-joined outline softens the corners and adds half a unit around the head. The
    // usual 2-unit pen would add a whole unit and make the small head look blunt.
    p.setPen(QPen(p.pen().color(), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(QPolygonF({tip, base + n * size * 0.75, base - n * size * 0.75}));
    p.restore();
}

// An arc about `centre` from `startDeg` over `spanDeg` (counter-clockwise when positive, as on
// screen), with an arrow head at its end pointing the way of travel.
void arcArrow(QPainter& p, QPointF centre, qreal radius, qreal startDeg, qreal spanDeg) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // Starts the path on the arc itself. Without it arcTo would first draw a straight line from
    // the path's origin to the start of the arc.
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg);
    p.drawPath(arc);
    const qreal end = qDegreesToRadians(startDeg + spanDeg);
    // The sine is subtracted because y grows downwards on screen while Qt's arc angles grow
    // counter-clockwise. An end angle of 90 degrees must give the topmost point, centre.y() -
    // radius.
    const QPointF tip(centre.x() + radius * qCos(end), centre.y() - radius * qSin(end));
    const qreal sign = spanDeg > 0 ? 1.0 : -1.0;
    // (-sin, -cos) is the direction of counter-clockwise travel on screen, and `sign` turns it
    // round for a negative span. The head is pushed 1.6 units past the end, half its default size
    // of 3.2, so that it straddles the end of the arc instead of covering its last stretch.
    arrowHead(p, tip + QPointF(-qSin(end), -qCos(end)) * sign * 1.6,
              QPointF(-qSin(end), -qCos(end)) * sign);
}

// The glyph crossed out: the stroke is cut free of it by a margin where the glyph is not drawn.
void crossedOut(QPainter& p, const Glyph& glyph) {
    QPainterPath stroke;
    stroke.moveTo(3.5, 3.5);
    stroke.lineTo(20.5, 20.5);
    QPainterPathStroker margin;
    // A 5.5-unit band reaches 2.75 units to each side of the line. The 2-unit ink stroke takes up
    // 1 of these, which leaves a clear gap of 1.75 units on both sides.
    margin.setWidth(5.5);
    margin.setCapStyle(Qt::RoundCap);
    QPainterPath everything;
    // One unit larger than the grid on each side, so the clip does not trim strokes that run close
    // to the edge.
    everything.addRect(QRectF(-1, -1, 26, 26));
    p.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the glyph draw
    // outside that area.
    p.setClipPath(everything.subtracted(margin.createStroke(stroke)), Qt::IntersectClip);
    glyph(p);
    p.restore();
    // Must come after the restore, because the clip cuts out just the band in which this stroke
    // lies.
    p.drawPath(stroke);
}

// The ring is centred on (10, 10), not on the grid's centre, to make room for the grip at the
// lower right. A sign drawn inside the glass has to use the same centre.
void magnifier(QPainter& p) {
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    p.save();
    p.setPen(QPen(p.pen().color(), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
    p.restore();
}

// A dot in the ink colour with no outline, so `radius` is its full extent; the pen would add
// another unit around it.
void handle(QPainter& p, QPointF centre, qreal radius = 2.3) {
    p.save();
    fillInk(p);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

// The inner lines divide the 16-unit square into thirds: 4 + 16 / 3 is 9.33 and 4 + 32 / 3 is
// 14.67.
void grid(QPainter& p) {
    p.drawRoundedRect(QRectF(4, 4, 16, 16), 1.5, 1.5);
    for (qreal at : {9.33, 14.67}) {
        p.drawLine(QPointF(at, 4), QPointF(at, 20));
        p.drawLine(QPointF(4, at), QPointF(20, at));
    }
}

// The four ticks cross the ring, whose edge lies at 4.5 and 19.5, and stop at 8 and 16 so that the
// middle stays open.
void loupe(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
    p.drawLine(QPointF(12, 2.5), QPointF(12, 8));
    p.drawLine(QPointF(12, 16), QPointF(12, 21.5));
    p.drawLine(QPointF(2.5, 12), QPointF(8, 12));
    p.drawLine(QPointF(16, 12), QPointF(21.5, 12));
}

// An eyedropper lying from the lower left to the upper right; the sample drop is left free.
void dropper(QPainter& p) {
    // The parts are laid out along the x axis around the origin, then turned by -45 degrees so
    // that positive x points to the upper right. The point (-7, 0) ends up near (7, 17), just
    // above the place where the callers put their drops.
    p.save();
    p.translate(12, 12);
    p.rotate(-45);
    p.drawLine(QPointF(-7, 0), QPointF(3, 0));
    p.drawRoundedRect(QRectF(-7.5, -2, 10, 4), 2, 2);
    // Set only after the tube has been drawn, so the tube stays hollow while the collar and the
    // bulb come out solid.
    fillInk(p);
    p.drawRoundedRect(QRectF(3, -3.5, 2.2, 7), 0.8, 0.8);
    p.drawRoundedRect(QRectF(5.2, -2.2, 4.5, 4.4), 2.2, 2.2);
    p.restore();
}

void plus(QPainter& p, QPointF c, qreal half) {
    p.drawLine(c - QPointF(half, 0), c + QPointF(half, 0));
    p.drawLine(c - QPointF(0, half), c + QPointF(0, half));
}

void document(QPainter& p) {
    QPainterPath page;
    page.moveTo(6, 3);
    page.lineTo(14, 3);
    page.lineTo(19, 8);
    page.lineTo(19, 21);
    page.lineTo(6, 21);
    page.closeSubpath();
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
}

// The offsets from `centre` are scaled but the pen is not, so a caller wanting a heavier tick sets
// its own pen. At scale 1.3 about (12, 12) the tick runs from x 4.85 to 19.8.
void check(QPainter& p, qreal scale = 1.0, QPointF centre = QPointF(12, 12)) {
    p.drawPolyline(QPolygonF({centre + QPointF(-5.5, 0.5) * scale, centre + QPointF(-1.5, 4.5) * scale,
                              centre + QPointF(6, -4) * scale}));
}

// The dot's centre lies 3.8 units below the line's end. The line's round cap uses 1 of these and
// the dot's radius 1.5, leaving a gap of 1.3.
void exclamation(QPainter& p, qreal top, qreal bottom) {
    p.drawLine(QPointF(12, top), QPointF(12, bottom));
    handle(p, QPointF(12, bottom + 3.8), 1.5);
}

// An open padlock has its shackle lifted and free on the right.
void padlock(QPainter& p, bool open) {
    p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
    handle(p, QPointF(12, 16));
    const qreal lift = open ? 1.0 : 0.0;
    QPainterPath shackle;
    shackle.moveTo(8, 11);
    shackle.lineTo(8, 7.5 - lift);
    // Sweeps clockwise over the top from the left side to the right. The rectangle's middle is at
    // 7.5 - lift, exactly where the left leg ends, so the leg and the arc join without a kink.
    shackle.arcTo(QRectF(8, 3.5 - lift, 8, 8), 180, -180);
    // A closed shackle runs down to the body at y 11. An open one ends at 7.5, which leaves 3.5
    // units free above the body.
    shackle.lineTo(16, open ? 7.5 : 11);
    p.drawPath(shackle);
}

// The table is built on the first call and lives until the program ends, so iterators into it stay
// valid. Its keys are the names callers pass to Icons::draw, so renaming one makes draw return
// false for the old name.
const std::map<QString, Glyph>& glyphs() {
    static const std::map<QString, Glyph> table = {
        {QStringLiteral("view-perspective"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(8, 5, 8, 14), 1, 1);
             // The side panels mirror each other about x 12: 2.5 answers to 21.5 and 5.5 to 18.5.
             // Change them in pairs.
             p.drawPolygon(QPolygonF({QPointF(2.5, 7), QPointF(5.5, 8), QPointF(5.5, 16), QPointF(2.5, 17)}));
             p.drawPolygon(QPolygonF({QPointF(21.5, 7), QPointF(18.5, 8), QPointF(18.5, 16), QPointF(21.5, 17)}));
         }},
        {QStringLiteral("view-slider"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2.5, 6, 5.5, 9), 1, 1);
             p.drawRoundedRect(QRectF(9.25, 6, 5.5, 9), 1, 1);
             p.drawRoundedRect(QRectF(16, 6, 5.5, 9), 1, 1);
             handle(p, QPointF(8, 19.5), 1.4);
             handle(p, QPointF(12, 19.5), 1.4);
             handle(p, QPointF(16, 19.5), 1.4);
         }},
        {QStringLiteral("zoom-in"),
         [](QPainter& p) {
             magnifier(p);
             plus(p, QPointF(10, 10), 3);
         }},
        {QStringLiteral("zoom-out"),
         [](QPainter& p) {
             magnifier(p);
             p.drawLine(QPointF(7, 10), QPointF(13, 10));
         }},
        {QStringLiteral("rotate-left"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(9, 10, 7, 7), 1, 1);
             // Runs counter-clockwise from -60 to 170 degrees, leaving a gap of 130 degrees at the
             // lower left where the head points down.
             arcArrow(p, QPointF(12.5, 13.5), 8, -60, 230);
         }},
        {QStringLiteral("rotate-right"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(8, 10, 7, 7), 1, 1);
             // The mirror image of rotate-left about x 12: angle a becomes 180 - a, so -60 turns
             // into 240 and the end at 170 into 10. The centre moves from 12.5 to 11.5 to match.
             arcArrow(p, QPointF(11.5, 13.5), 8, 240, -230);
         }},
        {QStringLiteral("mask-4"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(20, 4), QPointF(19, 20), QPointF(5, 19)}));
             for (QPointF c : {QPointF(4, 5), QPointF(20, 4), QPointF(19, 20), QPointF(5, 19)})
                 handle(p, c);
         }},
        {QStringLiteral("mask-9"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(20, 4), QPointF(19, 20), QPointF(5, 19)}));
             // The lines join the midpoints of opposite sides, for example (4, 5) and (20, 4) give
             // (12, 4.5). If a corner moves, these lines and the dots below have to follow.
             p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
             p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
             for (QPointF c : {QPointF(4, 5), QPointF(12, 4.5), QPointF(20, 4), QPointF(4.5, 12), QPointF(12, 12),
                               QPointF(19.5, 12), QPointF(5, 19), QPointF(12, 19.5), QPointF(19, 20)})
                 handle(p, c);
         }},
        {QStringLiteral("picker-white"),
         [](QPainter& p) {
             dropper(p);
             p.drawEllipse(QPointF(5, 19), 2.4, 2.4);
         }},
        {QStringLiteral("picker-rgb"),
         [](QPainter& p) {
             dropper(p);
             p.save();
             p.setPen(Qt::NoPen);
             // The three drops have fixed colours and ignore the ink, so they stay red, green and
             // blue even when the icon is drawn in white or an accent colour.
             p.setBrush(QColor(0xe5, 0x39, 0x35));
             p.drawEllipse(QPointF(3.5, 17.5), 1.7, 1.7);
             p.setBrush(QColor(0x43, 0xa0, 0x47));
             p.drawEllipse(QPointF(6.5, 20.5), 1.7, 1.7);
             p.setBrush(QColor(0x1e, 0x88, 0xe5));
             p.drawEllipse(QPointF(3.5, 21.5), 1.7, 1.7);
             p.restore();
         }},
        {QStringLiteral("grid-on"), [](QPainter& p) { grid(p); }},
        {QStringLiteral("grid-off"),
         [](QPainter& p) { crossedOut(p, grid); }},
        {QStringLiteral("picker-on"), [](QPainter& p) { loupe(p); }},
        {QStringLiteral("picker-off"),
         [](QPainter& p) { crossedOut(p, loupe); }},
        {QStringLiteral("new"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
             plus(p, QPointF(12, 12), 4.5);
         }},
        {QStringLiteral("edit"),
         [](QPainter& p) {
             // Laid out flat with the point at (-10, 0) and then turned like the eyedropper, which
             // brings the point to about (5, 19) at the lower left.
             p.save();
             p.translate(12, 12);
             p.rotate(-45);
             p.drawPolygon(QPolygonF({QPointF(-10, 0), QPointF(-6, -2.6), QPointF(8, -2.6), QPointF(8, 2.6),
                                      QPointF(-6, 2.6)}));
             p.drawLine(QPointF(-6, -2.6), QPointF(-6, 2.6));
             p.drawLine(QPointF(4.5, -2.6), QPointF(4.5, 2.6));
             p.restore();
         }},
        {QStringLiteral("duplicate"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(8, 8, 12.5, 12.5), 2, 2);
             // Nothing is filled, so the front sheet cannot hide the one behind. The rear outline
             // is therefore left open and ends at 5.5, before the front sheet's edge at 8.
             p.drawPolyline(QPolygonF({QPointF(16, 5.5), QPointF(16, 3.5), QPointF(3.5, 3.5), QPointF(3.5, 16),
                                       QPointF(5.5, 16)}));
         }},
        {QStringLiteral("move"),
         [](QPainter& p) {
             // The shafts stop 1.5 units short of the arrow tips, so their round caps, 1 unit
             // long, do not blunt the points.
             p.drawLine(QPointF(12, 4), QPointF(12, 20));
             p.drawLine(QPointF(4, 12), QPointF(20, 12));
             arrowHead(p, QPointF(12, 2.5), QPointF(0, -1));
             arrowHead(p, QPointF(12, 21.5), QPointF(0, 1));
             arrowHead(p, QPointF(2.5, 12), QPointF(-1, 0));
             arrowHead(p, QPointF(21.5, 12), QPointF(1, 0));
         }},
        {QStringLiteral("export"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(4, 20), QPointF(20, 20), QPointF(20, 13)}));
             p.drawLine(QPointF(12, 15), QPointF(12, 5));
             arrowHead(p, QPointF(12, 2.5), QPointF(0, -1), 4);
         }},
        {QStringLiteral("delete"),
         [](QPainter& p) {
             p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
             p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6)}));
             p.drawPolygon(QPolygonF({QPointF(5.5, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18.5, 6)}));
             p.drawLine(QPointF(10, 10), QPointF(10, 17));
             p.drawLine(QPointF(14, 10), QPointF(14, 17));
         }},
        {QStringLiteral("save"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(3.5, 3.5), QPointF(17, 3.5), QPointF(20.5, 7), QPointF(20.5, 20.5),
                                      QPointF(3.5, 20.5)}));
             p.drawRect(QRectF(7.5, 3.5, 8, 5));
             p.drawRoundedRect(QRectF(7, 13, 10, 7.5), 1, 1);
         }},
        {QStringLiteral("back"),
         [](QPainter& p) {
             p.drawLine(QPointF(5, 12), QPointF(20, 12));
             p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
         }},
        {QStringLiteral("next"),
         [](QPainter& p) {
             p.drawLine(QPointF(4, 12), QPointF(19, 12));
             p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
         }},
        {QStringLiteral("close"),
         [](QPainter& p) {
             p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 18.5));
             p.drawLine(QPointF(18.5, 5.5), QPointF(5.5, 18.5));
         }},
        {QStringLiteral("add"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
             plus(p, QPointF(12, 12), 4);
         }},
        {QStringLiteral("remove"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
             p.drawLine(QPointF(8, 12), QPointF(16, 12));
         }},
        {QStringLiteral("check"),
         [](QPainter& p) {
             p.save();
             p.setPen(QPen(p.pen().color(), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             check(p, 1.3);
             p.restore();
         }},
        {QStringLiteral("reference-file"),
         [](QPainter& p) {
             document(p);
             for (qreal y : {11.5, 15.0, 18.0}) {
                 handle(p, QPointF(9.5, y), 1.2);
                 p.drawLine(QPointF(12, y), QPointF(16, y));
             }
         }},
        {QStringLiteral("drop"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
             p.drawLine(QPointF(12, 3), QPointF(12, 13));
             arrowHead(p, QPointF(12, 16.5), QPointF(0, 1), 4);
         }},
        {QStringLiteral("folder"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(9, 6), QPointF(11, 8.5), QPointF(21, 8.5),
                                      QPointF(21, 19), QPointF(3, 19)}));
             p.drawLine(QPointF(3, 11), QPointF(21, 11));
         }},
        {QStringLiteral("report"),
         [](QPainter& p) {
             document(p);
             p.drawLine(QPointF(9, 18), QPointF(9, 15));
             p.drawLine(QPointF(12.5, 18), QPointF(12.5, 11.5));
             p.drawLine(QPointF(16, 18), QPointF(16, 13.5));
         }},
        {QStringLiteral("lock"), [](QPainter& p) { padlock(p, false); }},
        {QStringLiteral("unlock"), [](QPainter& p) { padlock(p, true); }},
        {QStringLiteral("expert"),
         [](QPainter& p) {
             const qreal knobs[3] = {15, 8, 13};
             for (int i = 0; i < 3; ++i) {
                 const qreal y = 6 + 6 * i;
                 p.drawLine(QPointF(3.5, y), QPointF(20.5, y));
                 p.save();
                 // The white fill hides the rail behind each knob. It is white whatever the ink,
                 // unlike the other hollow shapes, which let the ground show through.
                 p.setBrush(Qt::white);
                 p.drawEllipse(QPointF(knobs[i], y), 2.4, 2.4);
                 p.restore();
             }
         }},
        {QStringLiteral("info"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3.5, 5, 17, 14), 2, 2);
             p.drawLine(QPointF(7, 9.5), QPointF(17, 9.5));
             p.drawLine(QPointF(7, 14.5), QPointF(13, 14.5));
         }},
        {QStringLiteral("warning"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21.5, 20), QPointF(2.5, 20)}));
             exclamation(p, 8.5, 12.5);
         }},
        {QStringLiteral("critical"),
         [](QPainter& p) {
             QPolygonF octagon;
             for (int i = 0; i < 8; ++i) {
                 // Starting half a step in, at 22.5 degrees, puts flat sides at the top, bottom,
                 // left and right; starting at 0 would stand the octagon on a corner.
                 const qreal a = qDegreesToRadians(22.5 + 45.0 * i);
                 octagon << QPointF(12 + 9 * qCos(a), 12 + 9 * qSin(a));
             }
             p.drawPolygon(octagon);
             exclamation(p, 6.5, 11.5);
         }},
        {QStringLiteral("information"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawLine(QPointF(12, 11), QPointF(12, 17));
             handle(p, QPointF(12, 7.5), 1.5);
         }},
        {QStringLiteral("success"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             check(p, 0.85, QPointF(12, 12.5));
         }},
        {QStringLiteral("manual"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(12, 6.5), QPointF(7, 4.5), QPointF(2.5, 5), QPointF(2.5, 19),
                                      QPointF(7, 18.5), QPointF(12, 20.5)}));
             p.drawPolygon(QPolygonF({QPointF(12, 6.5), QPointF(17, 4.5), QPointF(21.5, 5), QPointF(21.5, 19),
                                      QPointF(17, 18.5), QPointF(12, 20.5)}));
         }},
        {QStringLiteral("film-curve"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(3.5, 3.5), QPointF(3.5, 20.5), QPointF(20.5, 20.5)}));
             QPainterPath curve;
             curve.moveTo(6, 18);
             // Each control point is level with its end point, so the curve leaves and arrives
             // flat and forms an S.
             curve.cubicTo(13, 18, 11, 6, 19, 6);
             p.drawPath(curve);
         }},
        {QStringLiteral("sort"),
         [](QPainter& p) {
             p.drawLine(QPointF(3.5, 6), QPointF(14, 6));
             p.drawLine(QPointF(3.5, 12), QPointF(11, 12));
             p.drawLine(QPointF(3.5, 18), QPointF(8, 18));
             p.drawLine(QPointF(18.5, 4), QPointF(18.5, 17));
             arrowHead(p, QPointF(18.5, 20.5), QPointF(0, 1), 3.5);
         }},
    };
    return table;
}

}  // namespace

namespace Icons {

// The name is looked up before the painter is touched, so an unknown name leaves it exactly as it
// was. After a successful draw the restore brings back the caller's pen, brush and transform.
bool draw(QPainter& painter, const QString& name, const QRectF& box, const QColor& ink) {
    const auto found = glyphs().find(name);
    if (found == glyphs().end())
        return false;
    painter.save();
    painter.translate(box.topLeft());
    // Must follow the translation, or the box's offset would be scaled as well. Width and height
    // scale separately, so a box that is not square stretches the glyph. A 48 by 48 box doubles
    // everything, including the stroke, which becomes 4 wide.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Clears any brush the caller left set, which would otherwise fill the closed shapes.
    painter.setBrush(Qt::NoBrush);
    found->second(painter);
    painter.restore();
    return true;
}

}  // namespace Icons
