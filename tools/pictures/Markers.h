#pragma once

#include <QImage>
#include <QString>

// Pictures the items draw with: the stand-ins for a target picture that cannot be had
// ("wrong-image", "missing-target", 300 x 200) and the two 64 x 64 marks laid over lightness
// patches ("icon-lightning2x", "icon-reflection"), white with a dark rim so they read on any fill.
namespace Markers {

// A null image for a name that is no marker.
QImage draw(const QString& baseName);

}  // namespace Markers
