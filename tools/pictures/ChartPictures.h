#pragma once

#include <QImage>
#include <QString>

// The picture of a shipped chart, drawn from its target description: the patches in the
// description's rows and columns, each in the colour of its reference L*a*b* (D50) turned into
// sRGB by Little CMS, on the chart's black card. The reference file is the one the description
// names, found as the program finds it: beside the description's "Targets" folder.
namespace ChartPictures {

// A null image, with the reason in `error`, when the description, its reference file or the
// patch count does not fit.
QImage draw(const QString& descriptionPath, QString* error);

}  // namespace ChartPictures
