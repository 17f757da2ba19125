#pragma once

#include <QImage>
#include <QString>

// The program's mark and the framework's branding pictures: "logo" (128), "about" (128),
// "app_logo" (64), "splash" (480 x 300 with transparent corners, its shape on screen) and
// "background" (400 x 300, shown from its top-left corner behind every panel).
namespace Branding {

// A null image for a name that is no branding picture.
QImage draw(const QString& baseName);

}  // namespace Branding
