#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The tool-bar and screen icons: line glyphs on a 24-unit grid with a 2-unit stroke, scaled into
// the box. The slides reuse them, so a tool looks the same in the tour and on its screen.
namespace Icons {

// False for a name that has no drawing.
bool draw(QPainter& painter, const QString& name, const QRectF& box, const QColor& ink);

}  // namespace Icons
