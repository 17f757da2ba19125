#pragma once

#include <QColor>
#include <QString>

// One patch row of the quality statistics: what was measured on the photograph, what the chart's
// reference says, and how far apart they are.
struct zv_ReportPatch {
    int index = 0; // 1-based position of the row
    QString name;
    double device[3] = {0.0, 0.0, 0.0}; // measured device values, 0..1
    double measuredL = 0.0;
    double measuredA = 0.0;
    double measuredB = 0.0;
    double measuredDisplay[3] = {0.0, 0.0, 0.0}; // measured colour in the RGB working space, 0..1
    double referenceL = 0.0;
    double referenceA = 0.0;
    double referenceB = 0.0;
    double referenceDisplay[3] = {0.0, 0.0, 0.0};
    double deltaE = 0.0;
    QColor toleranceBarColor;
    double deltaL = 0.0;
    double deltaA = 0.0;
    double deltaB = 0.0;
    double deltaC = 0.0;
    double deltaH = 0.0;
};
