/*
 * Draws the pictures of a guided tour, each made of a scene above a dark heading band. The
 * requested name selects a heading and a scene function from a table, and `draw` paints the
 * ground, the scene and then the band into one image. Scenes work in fixed pixel coordinates and
 * take no input but the painter. They build on shared helpers for cards, text bars and the mouse
 * pointer, and on the project's icons, charts and job tiles. Within a scene the later shapes cover
 * the earlier ones, so the order of the calls sets what lies on top.
 */
#include "Slides.h"

#include "Drawing.h"
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>
#include <map>

using namespace Drawing;

namespace {

const QSize kSize(720, 480);
// Stage and band together must fill the picture exactly: 384 + 96 is the height of 480.
const QRectF kStage(0, 0, 720, 384);   // the drawing
const QRectF kBand(0, 384, 720, 96);   // the heading

using Scene = std::function<void(QPainter&)>;

// One table entry: the text for the band and the function that paints the stage.
struct Slide {
    QString heading;
    Scene scene;
};

// The shadow is the same shape moved down by 6 and drawn first, so only its lower edge shows below
// the white card.
void shadowedCard(QPainter& p, const QRectF& card, qreal radius) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 26));
    p.drawRoundedRect(card.translated(0, 6), radius, radius);
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, radius, radius);
    p.restore();
}

// The corner radius is half the height, which gives round ends; the bar stands for a line of text.
void textBar(QPainter& p, QRectF bar, const QColor& colour) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    p.restore();
}

// The mouse pointer, tip at `tip`.
void pointer(QPainter& p, QPointF tip, qreal scale) {
    // The outline has its tip at the origin, so scaling it leaves the tip in place and the pointer
    // touches exactly `tip` at any scale. The pen width does not grow with it.
    QPolygonF arrow({QPointF(0, 0), QPointF(0, 17), QPointF(4.2, 13.2), QPointF(7.2, 19.5),
                     QPointF(9.8, 18.3), QPointF(6.9, 12.2), QPointF(12.5, 12.2)});
    for (QPointF& point : arrow)
        point = tip + point * scale;
    p.save();
    p.setPen(QPen(kNight, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    p.restore();
}

void dragDrop(QPainter& p) {
    const QRectF tile(420, 60, 200, 270);
    p.save();
    p.setPen(QPen(kAccent, 4, Qt::DashLine, Qt::RoundCap));
    p.setBrush(QColor(0x1e, 0x88, 0xe5, 24));
    // Drawn before the tile and 18 wider on every side, so that it reads as a drop zone around it.
    p.drawRoundedRect(tile.adjusted(-18, -18, 18, 18), 18, 18);
    p.restore();
    drawJobTile(p, tile);
    // The photograph on its way to the tile.
    p.save();
    // The photo's rectangle is centred on the origin, so it tilts about its own middle, which
    // comes to lie at (220, 170).
    p.translate(220, 170);
    p.rotate(-8);
    const QRectF photo(-130, -90, 260, 180);
    shadowedCard(p, photo.adjusted(-10, -10, 10, 10), 6);
    p.fillRect(photo, QColor(0x8d, 0x99, 0xa6));
    drawChart(p, photo.adjusted(30, 25, -30, -25), 6, 4);
    p.restore();
    p.save();
    p.setPen(QPen(kAccent, 6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath path;
    path.moveTo(260, 300);
    path.quadTo(330, 350, 400, 290);
    p.drawPath(path);
    p.restore();
    // The icon's box is centred on (400, 284), close to the curve's end at (400, 290), so the two
    // read as one arrow. Move them together.
    Icons::draw(p, QStringLiteral("next"), QRectF(378, 262, 44, 44), kAccent);
    pointer(p, QPointF(300, 205), 3.2);
}

void placeGrid(QPainter& p) {
    p.fillRect(kStage, QColor(0x6f, 0x7b, 0x86));
    // The order is top left, top right, bottom right, bottom left. `at` relies on it, and so does
    // the outline, which would cross itself in another order.
    const QPolygonF corners({QPointF(150, 70), QPointF(590, 52), QPointF(570, 338), QPointF(168, 322)});
    // The chart seen a little at an angle: its patches follow the four corners.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1c, 0x1c, 0x1c));
    p.drawPolygon(corners);
    // Maps u and v from 0 to 1 onto the tilted chart: it finds the points at u on the top and
    // bottom edges, then goes from one to the other by v. For (0.5, 0.5) these are (370, 61) and
    // (369, 330), which gives (369.5, 195.5).
    auto at = [&corners](qreal u, qreal v) {
        const QPointF top = corners[0] + (corners[1] - corners[0]) * u;
        const QPointF bottom = corners[3] + (corners[2] - corners[3]) * u;
        return top + (bottom - top) * v;
    };
    const int columns = 6, rows = 4;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Each patch keeps 18 percent of its cell free on every side, so neighbours are 36
            // percent of a cell apart and the dark ground shows between them.
            const qreal u0 = (column + 0.18) / columns, u1 = (column + 0.82) / columns;
            const qreal v0 = (row + 0.18) / rows, v1 = (row + 0.82) / rows;
            p.setBrush(chartPatch(row * columns + column));
            p.drawPolygon(QPolygonF({at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)}));
        }
    }
    p.setPen(QPen(kAccent, 2.5));
    p.setBrush(Qt::NoBrush);
    // Starts at 1 because the outer edges are drawn afterwards, in a heavier pen, as one polygon.
    for (int column = 1; column < columns; ++column)
        p.drawLine(at(qreal(column) / columns, 0), at(qreal(column) / columns, 1));
    for (int row = 1; row < rows; ++row)
        p.drawLine(at(0, qreal(row) / rows), at(1, qreal(row) / rows));
    p.setPen(QPen(kAccent, 4));
    p.drawPolygon(corners);
    p.setPen(QPen(kAccent, 3));
    p.setBrush(Qt::white);
    for (qreal u : {0.0, 0.5, 1.0})
        for (qreal v : {0.0, 0.5, 1.0})
            p.drawEllipse(at(u, v), 9, 9);
    p.restore();
    pointer(p, at(1, 1) + QPointF(2, 2), 2.6);
}

void tools(QPainter& p) {
    // A floating tool palette; the slide is kept as PNG so its corners stay transparent.
    const char* const row1[] = {"zoom-in", "zoom-out", "rotate-left", "rotate-right"};
    const char* const row2[] = {"mask-9", "picker-white", "picker-rgb", "grid-on"};
    const qreal button = 112, gap = 36;
    // Centres the four buttons: 720 less 4 * 112 and 3 * 36 leaves 164, so the first one starts at
    // 82.
    const qreal left = (kStage.width() - 4 * button - 3 * gap) / 2;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 4; ++i) {
            // The rows start at 52 and 204, so the lower one ends at 316 and stays clear of the
            // heading band.
            const QRectF box(left + i * (button + gap), 52 + row * (button + 40), button, button);
            // Only the first button of the second row is shown as chosen, with an accent fill and
            // a white icon to stand out from it.
            const bool selected = row == 1 && i == 0;
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 22));
            p.drawEllipse(box.translated(0, 5));
            p.setBrush(selected ? kAccent : Qt::white);
            p.drawEllipse(box);
            p.restore();
            Icons::draw(p, QLatin1String(row == 0 ? row1[i] : row2[i]), box.adjusted(24, 24, -24, -24),
                        selected ? Qt::white : kInk);
        }
    }
}

void expertMode(QPainter& p) {
    const QRectF card(110, 36, 500, 312);
    shadowedCard(p, card, 14);
    const qreal valueWidths[5] = {120, 90, 140, 70, 110};
    for (int i = 0; i < 5; ++i) {
        // Rows repeat every 56 from y 66. The fifth starts at 290 and its value box ends at 324,
        // inside the card's lower edge at 348.
        const qreal y = card.top() + 30 + i * 56;
        textBar(p, QRectF(card.left() + 32, y + 12, 150 - 18 * (i % 3), 14), kMuted);
        const QRectF value(card.left() + 250, y + 4, valueWidths[i], 30);
        p.save();
        p.setPen(QPen(i == 1 ? kAccent : kMuted, 2));
        p.setBrush(i == 1 ? QColor(0x1e, 0x88, 0xe5, 30) : QColor(Qt::white));
        p.drawRoundedRect(value, 15, 15);
        p.restore();
        // The bar starts 14 in and leaves 32 free on the right for the arrow. Even the narrowest
        // value, 70 wide, still gets a bar of 24; a width below 46 would make it negative.
        textBar(p, QRectF(value.left() + 14, value.top() + 10, value.width() - 46, 10),
                i == 1 ? kAccent : kInk);
        Icons::draw(p, QStringLiteral("next"), QRectF(value.right() - 28, value.top() + 6, 18, 18),
                    i == 1 ? kAccent : kInk);
        // Only the third row is locked, and its accent colour sets it apart from the muted open
        // padlocks.
        Icons::draw(p, QLatin1String(i == 2 ? "lock" : "unlock"),
                    QRectF(card.right() - 62, y + 2, 34, 34), i == 2 ? kAccent : kMuted);
    }
}

void multitargeting(QPainter& p) {
    const struct {
        QRectF frame;
        int columns, rows;
    } charts[] = {{QRectF(70, 40, 270, 180), 6, 4},
                  {QRectF(250, 110, 250, 190), 4, 3},
                  {QRectF(420, 60, 240, 160), 12, 8}};
    // The frames overlap on purpose, so the array's order decides which chart lies in front. The
    // number in the disc below is a fixed text and has to be changed along with the count of
    // charts.
    for (const auto& chart : charts) {
        shadowedCard(p, chart.frame.adjusted(-10, -10, 10, 10), 8);
        drawChart(p, chart.frame, chart.columns, chart.rows);
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(610, 300), 42, 42);
    p.restore();
    drawCentredText(p, QRectF(568, 258, 84, 84), QStringLiteral("3"), roboto(46, QFont::Bold), Qt::white);
}

void illuminants(QPainter& p) {
    const QRectF plot(120, 40, 480, 270);
    p.save();
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    // Rainbow of the visible range under the axis.
    QLinearGradient rainbow(plot.left(), 0, plot.right(), 0);
    const QColor hues[] = {QColor(0x6a, 0x1b, 0x9a), QColor(0x1e, 0x88, 0xe5), QColor(0x43, 0xa0, 0x47),
                           QColor(0xfd, 0xd8, 0x35), QColor(0xfb, 0x8c, 0x00), QColor(0xe5, 0x39, 0x35)};
    // Six hues need five steps, so the stops fall at 0, 0.2 and so on up to 1, the ends of the
    // gradient.
    for (int i = 0; i < 6; ++i)
        rainbow.setColorAt(i / 5.0, hues[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(rainbow);
    p.drawRoundedRect(QRectF(plot.left(), plot.bottom() + 14, plot.width(), 14), 7, 7);
    // Without this the rainbow brush would stay set and drawPath would fill the area under each
    // curve.
    p.setBrush(Qt::NoBrush);
    // `f` takes a position from 0 to 1 and returns a share of the plot's height. That share is
    // taken off the bottom because y grows downwards. Values above 1 would leave the plot at the
    // top. The 97 points lie close enough to look smooth.
    auto curve = [&](const std::function<qreal(qreal)>& f, const QColor& colour) {
        QPainterPath path;
        for (int i = 0; i <= 96; ++i) {
            const qreal x = i / 96.0;
            const QPointF point(plot.left() + x * plot.width(), plot.bottom() - f(x) * plot.height());
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    };
    // Rises steadily from 0.08 at the left to 0.94 at the right.
    curve([](qreal x) { return 0.08 + 0.86 * x * x; }, QColor(0xfb, 0x8c, 0x00));
    // The factor (1 - x) makes the waves die out towards the right, where the curve ends at 0.65.
    curve([](qreal x) { return 0.55 + 0.25 * qSin(x * 9.0) * (1 - x) + 0.1 * x; }, kAccent);
    curve([](qreal x) {
        // Three narrow peaks on a floor of 0.18. At x 0.3 the first adds its full 0.7 and the
        // others next to nothing, so the curve reaches about 0.88.
        return 0.18 + 0.7 * qExp(-qPow((x - 0.3) / 0.025, 2)) + 0.6 * qExp(-qPow((x - 0.55) / 0.03, 2)) +
               0.45 * qExp(-qPow((x - 0.78) / 0.03, 2));
    }, QColor(0x43, 0xa0, 0x47));
    p.restore();
}

void signalColors(QPainter& p) {
    const QRectF frame(110, 30, 500, 330);
    drawChart(p, frame, 6, 4);
    // The 15 taken off is a margin of 7.5 on each side, which the centres below add back. A cell
    // is therefore 485 / 6, about 80.8 wide, and 78.75 high.
    const qreal cellW = (frame.width() - 15) / 6, cellH = (frame.height() - 15) / 4;
    const QColor marks[] = {kGood, kGood, kFair, kGood, kPoor, kGood};
    p.save();
    p.setPen(QPen(kNight, 3));
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            const QPointF centre(frame.left() + 7.5 + (column + 0.5) * cellW,
                                 frame.top() + 7.5 + (row + 0.5) * cellH);
            p.setBrush(marks[(row * 6 + column * 5) % 6]);
            p.drawEllipse(centre, cellW * 0.17, cellW * 0.17);
        }
    }
    p.restore();
}

void qualityStatistics(QPainter& p) {
    const QRectF plot(110, 50, 500, 260);
    // Shares of the plot's height, so the tallest bar, at 1.0, fills it. There must be as many as
    // `count`.
    const qreal heights[] = {0.35, 0.8, 1.0, 0.78, 0.55, 0.4, 0.28, 0.18, 0.12, 0.08, 0.05, 0.03};
    const int count = 12;
    const qreal slot = plot.width() / count;
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Bars 0 to 5 are green, 6 to 8 amber and 9 to 11 red, so the colour follows the position
        // along the axis, not the height.
        p.setBrush(i < 6 ? kGood.darker(115) : i < 9 ? QColor(0xff, 0xc8, 0x00) : kPoor);
        const qreal h = heights[i] * plot.height();
        p.drawRoundedRect(QRectF(plot.left() + i * slot + 5, plot.bottom() - h, slot - 10, h), 4, 4);
    }
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    // Lowered by 4 so that the 3-wide line does not run over the feet of the bars.
    p.drawLine(plot.bottomLeft() + QPointF(0, 4), plot.bottomRight() + QPointF(0, 4));
    p.setPen(QPen(kNight, 3, Qt::DashLine));
    // A position chosen by hand, not worked out from the heights: 3.1 slots of about 41.7 put the
    // line near x 239, just inside the fourth bar's slot.
    const qreal meanX = plot.left() + 3.1 * slot;
    p.drawLine(QPointF(meanX, plot.top() - 10), QPointF(meanX, plot.bottom()));
    p.restore();
    p.save();
    p.setFont(roboto(30, QFont::Medium));
    p.setPen(kInk);
    // The literal is split before the E because E is also a hex digit and would otherwise be read
    // as part of the escape in front of it.
    p.drawText(QRectF(plot.left(), plot.bottom() + 14, plot.width(), 40), Qt::AlignRight | Qt::AlignTop,
               QString::fromUtf8("\xce\x94" "E 2000"));
    p.restore();
}

void compareProfile(QPainter& p) {
    const QRectF frame(110, 30, 500, 330);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1c, 0x1c, 0x1c));
    p.drawRoundedRect(frame, 12, 12);
    // Each cell holds a patch and a 16-wide gap. Taking off one more gap first makes the margins
    // equal: the last patch ends at 484 of 500, as far from the edge as the first.
    const qreal cellW = (frame.width() - 16) / 6, cellH = (frame.height() - 16) / 4;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            const QRectF patch(frame.left() + 16 + column * cellW, frame.top() + 16 + row * cellH,
                               cellW - 16, cellH - 16);
            // The second half turns the hue by 12 degrees, wrapping at 360, so 355 becomes 7. Qt
            // reports a hue of -1 for greys, which have none, and these get 0 instead. Saturation
            // and value are capped at 255, the top of their range.
            const QColor base = chartPatch(row * 6 + column);
            p.setBrush(base);
            // The two triangles share the diagonal from top right to bottom left and together fill
            // the patch, the plain colour at the upper left.
            p.drawPolygon(QPolygonF({patch.topLeft(), patch.topRight(), patch.bottomLeft()}));
            // The second profile renders the patch a little differently.
            p.setBrush(QColor::fromHsv(base.hsvHue() < 0 ? 0 : (base.hsvHue() + 12) % 360,
                                       qMin(255, base.hsvSaturation() + 20), qMin(255, base.value() + 14)));
            p.drawPolygon(QPolygonF({patch.topRight(), patch.bottomRight(), patch.bottomLeft()}));
        }
    }
    p.restore();
}

void createJobs(QPainter& p) {
    drawJobTile(p, QRectF(150, 40, 200, 270));
    const QRectF card(390, 40, 200, 270);
    p.save();
    p.setPen(QPen(kAccent, 4, Qt::DashLine, Qt::RoundCap));
    p.setBrush(QColor(0x1e, 0x88, 0xe5, 20));
    p.drawRoundedRect(card, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(card.center() - QPointF(0, 24), 46, 46);
    p.restore();
    // The disc is centred 24 above the card's middle, and this box is centred there too: half of
    // 84 is 42, and 42 + 24 is the 66 taken off the height.
    Icons::draw(p, QStringLiteral("add"), QRectF(card.center() - QPointF(42, 66), QSizeF(84, 84)), Qt::white);
    drawCentredText(p, QRectF(card.left(), card.bottom() - 78, card.width(), 40), QStringLiteral("NEW"),
                    roboto(28, QFont::Medium), kAccent);
}

void manageJobs(QPainter& p) {
    const char* const tools[] = {"edit", "duplicate", "move", "delete"};
    for (int i = 0; i < 3; ++i) {
        // Tiles of 160 repeat every 190, so the row runs from 90 to 630 and leaves 90 free on both
        // sides.
        const QRectF tile(90 + i * 190, 30, 160, 216);
        drawJobTile(p, tile);
        // Four icons of 30 at steps of 38 take 144 and leave 8 on either side of the 160-wide
        // tile. The highlighted one is the move icon under the middle tile.
        for (int t = 0; t < 4; ++t)
            Icons::draw(p, QLatin1String(tools[t]), QRectF(tile.left() + 8 + t * 38, tile.bottom() + 24, 30, 30),
                        i == 1 && t == 2 ? kAccent : kInk);
    }
    // The tip lies inside the highlighted icon, which covers x 364 to 394 and y 270 to 300. Moving
    // the tiles means moving this too.
    pointer(p, QPointF(378, 280), 2.4);
}

void editJobs(QPainter& p) {
    drawJobTile(p, QRectF(150, 40, 200, 270));
    const QRectF card(390, 48, 220, 256);
    shadowedCard(p, card, 12);
    for (int i = 0; i < 4; ++i) {
        const qreal y = card.top() + 30 + i * 54;
        textBar(p, QRectF(card.left() + 24, y, 80, 10), kMuted);
        p.save();
        // Only the first field gets the accent border, like a field that has the focus.
        p.setPen(QPen(i == 0 ? kAccent : kMuted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(card.left() + 24, y + 16, 172, 22), 4, 4);
        p.restore();
        textBar(p, QRectF(card.left() + 34, y + 23, 60 + 25 * (i % 3), 8), kInk);
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // Drawn after the tile and the form so that it overlaps the tile's lower right corner at (350,
    // 310). The icon's box has the same centre, (340, 300).
    p.drawEllipse(QPointF(340, 300), 40, 40);
    p.restore();
    Icons::draw(p, QStringLiteral("edit"), QRectF(314, 274, 52, 52), Qt::white);
}

// Built once, on the first call. The first two characters of each key are printed as the slide's
// number in the band, so a new key needs a two-digit prefix.
const std::map<QString, Slide>& slides() {
    static const std::map<QString, Slide> table = {
        {QStringLiteral("01-DragDrop"), {QStringLiteral("Drag & Drop"), dragDrop}},
        {QStringLiteral("02-Place-Grid"), {QStringLiteral("Place Grid"), placeGrid}},
        {QStringLiteral("03-Tools"), {QStringLiteral("Tools"), tools}},
        {QStringLiteral("04-Expert-Mode"), {QStringLiteral("Expert Mode"), expertMode}},
        {QStringLiteral("05-Multitargeting"), {QStringLiteral("Multitargeting"), multitargeting}},
        {QStringLiteral("06-Illuminants"), {QStringLiteral("Illuminants"), illuminants}},
        {QStringLiteral("07-Signal-Colors"), {QStringLiteral("Signal Colors"), signalColors}},
        {QStringLiteral("08-Quality-Statistics"), {QStringLiteral("Quality Statistics"), qualityStatistics}},
        {QStringLiteral("09-Compare-Profile"), {QStringLiteral("Compare Profile"), compareProfile}},
        {QStringLiteral("10-Create-Jobs"), {QStringLiteral("Create Jobs"), createJobs}},
        {QStringLiteral("11-Manage-Jobs"), {QStringLiteral("Manage Jobs"), manageJobs}},
        {QStringLiteral("12-Edit-Jobs"), {QStringLiteral("Edit Jobs"), editJobs}},
    };
    return table;
}

}  // namespace

namespace Slides {

// An unknown name gives a null image, which the caller can tell by isNull().
QImage draw(const QString& baseName) {
    const auto found = slides().find(baseName);
    if (found == slides().end())
        return QImage();
    const Slide& slide = found->second;
    // Matched by the table's key, so renaming that slide means changing the text here as well, or
    // its corners turn square.
    const bool rounded = baseName == QLatin1String("03-Tools");
    // The drawing routine holds references to local variables, so it may only run while this call
    // lasts.
    return paint(kSize, [&](QPainter& p) {
        if (rounded) {
            QPainterPath outline;
            outline.addRoundedRect(QRectF(QPointF(0, 0), kSize), 28, 28);
            // Has to be set before the first fill; what is painted earlier would keep its square
            // corners.
            p.setClipPath(outline);
        }
        p.fillRect(kStage, kPaper);
        slide.scene(p);
        // Painted after the scene, so it covers whatever a scene lets run below y 384.
        p.fillRect(kBand, kNight);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(56, kBand.center().y()), 26, 26);
        // The box is centred on the disc at (56, 432), so the number sits in its middle.
        drawCentredText(p, QRectF(30, kBand.top() + 22, 52, 52), baseName.left(2), roboto(24, QFont::Bold),
                        Qt::white);
        p.setFont(roboto(40, QFont::Medium));
        p.setPen(Qt::white);
        // The text starts at 104, which is 22 to the right of the disc's edge at 82.
        p.drawText(kBand.adjusted(104, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, slide.heading);
    });
}

}  // namespace Slides
