#pragma once

#include "CfaDngWriter.h"

#include <QPointF>

#include <vector>

// How the 24-patch chart lies in a simulated raw photograph.
struct ChartShotSettings {
    int width = 1500;
    int height = 1000;
    // Linear camera RGB of the patches, row-major as the chart is seen upright (ChartScene).
    std::vector<std::vector<double>> patchRgb;
    int columns = 6;
    int rows = 4;
    // Degrees by which the chart is turned clockwise in the photograph: 0, 90, 180 or 270.
    int rotation = 0;
    // Fraction by which the top edge of the photographed lattice is shorter than the bottom.
    double perspective = 0.0;
    // Factor on every camera value: 1 puts a perfect white reflector's largest channel at full
    // scale.
    double exposure = 1.0;
    // Deviation of Gaussian noise on every raw value, as a fraction of full scale.
    double noise = 0.0;
};

// A chart photographed by a simulated camera: patches on a dark board on a grey surround, with
// a small white card near the top-left corner as the neutral reference a photographer leaves in
// the frame. The raw file itself is written by CfaDngWriter.
class ChartShot {
public:
    // The DNG settings whose scene draws the chart; the settings must outlive the result.
    static CfaDngSettings dngSettings(const ChartShotSettings& shot);
    // The outer corners of the patch lattice in photograph pixels, in the order of the chart
    // seen upright: top-left, top-right, bottom-left, bottom-right.
    static void latticeCorners(const ChartShotSettings& shot, QPointF corners[4]);
    // The view rotation (clockwise degrees) that shows the chart upright.
    static int uprightViewRotation(const ChartShotSettings& shot) {
        return (360 - shot.rotation % 360) % 360;
    }
};
