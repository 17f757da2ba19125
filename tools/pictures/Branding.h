#pragma once

#include <QImage>

// The program's mark and the framework's branding pictures.
namespace Branding {

// The mark, size x size on a transparent ground: a dark rounded square holding a 3 x 3 chart.
QImage mark(int size);

// 480 x 300 with transparent rounded corners: the splash panel takes its shape from the alpha.
QImage splash();

// 400 x 300, opaque: shown from its top-left corner behind every framework panel, whatever
// the panel's size, so nothing in it depends on being seen whole.
QImage background();

}  // namespace Branding
