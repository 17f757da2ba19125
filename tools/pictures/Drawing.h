#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

// Shared pieces of the project's pictures: one palette, one chart drawing, one job tile, so the
// slides, icons and branding read as one family.
namespace Drawing {

const QColor kInk(0x37, 0x47, 0x4f);        // glyphs and text on light grounds
const QColor kNight(0x26, 0x32, 0x38);      // dark bands and frames
const QColor kPaper(0xf4, 0xf6, 0xf8);      // light grounds
const QColor kAccent(0x1e, 0x88, 0xe5);     // selection, grid lines, highlights
const QColor kMuted(0xb0, 0xbe, 0xc5);      // placeholder text bars
const QColor kGood(0x00, 0xf0, 0x00);       // the tolerance colours of the quality marks
const QColor kFair(0xff, 0xff, 0x00);
const QColor kPoor(0xff, 0x00, 0x00);

// A picture of `size` on a transparent ground, drawn by `draw` with smooth edges and text.
QImage paint(QSize size, const std::function<void(QPainter&)>& draw);

// The font family is registered by the generator's start from the Roboto files it is given.
QFont roboto(qreal pixelSize, QFont::Weight weight);

// The 24 colours of a classic 6 x 4 colour chart as they look on screen, in reading order.
QColor chartPatch(int index);

// A chart: dark frame with rounded patches of the palette, columns x rows, patch index
// (row * columns + column) modulo 24.
void drawChart(QPainter& painter, const QRectF& frame, int columns, int rows);

// A job tile as the front page shows it: white card, chart picture, two text bars.
void drawJobTile(QPainter& painter, const QRectF& card);

// Text centred in a box.
void drawCentredText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                     const QColor& colour);

}  // namespace Drawing
