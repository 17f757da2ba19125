#pragma once

#include <QImage>
#include <QString>

// The twelve pictures of the intro tour, 720 x 480: a flat drawing of the feature above a dark
// band with the slide's heading. "03-Tools" keeps transparent corners (it is stored as PNG).
namespace Slides {

// A null image for a name that is no slide.
QImage draw(const QString& baseName);

}  // namespace Slides
