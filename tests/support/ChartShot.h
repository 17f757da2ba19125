#pragma once

#include "CfaDngWriter.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

// Something else in the photograph: a rectangle of one linear camera colour (fractions of the
// white patch's values, so that the light's colour applies), drawn beside the chart or, when
// onChart, over it (a highlight).
struct ChartShotObject {
    QRectF rect;
    double rgb[3] = {0.0, 0.0, 0.0};
    bool onChart = false;
    // Absolute camera values (fractions of full scale) instead of shares of the white patch:
    // a window or a highlight that clips whatever the exposure.
    bool absolute = false;
};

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
    // Which draw of that noise: each draw gives every pixel other values of the same deviation.
    uint32_t noiseDraw = 0;
    // Width of the lattice as a fraction of the photograph's width before any turn; 0 keeps the
    // default cells of 13 % of the shorter side.
    double chartWidth = 0.0;
    // Shift of the lattice's centre from the photograph's centre, as fractions of its size.
    QPointF offset;
    // Further clockwise turn of the chart in degrees, beside rotation.
    double tilt = 0.0;
    // Radius of a box blur over the scene in pixels (0: sharp).
    int blur = 0;
    // Reflectance of the surround relative to the white patch.
    double surround = 0.22;
    std::vector<ChartShotObject> objects;
    // False: the photograph shows everything but the chart.
    bool drawChart = true;
    // False: the raw file carries no exposure time, f-number, ISO speed or focal length.
    bool exposureData = true;
    // The TIFF orientation the camera records: 1 held level, 6 and 8 held upright (a portrait).
    uint16_t orientation = 1;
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
    // The linear camera value (0..1, noise included) of the scene at a pixel; the settings must
    // outlive the result.
    static std::function<double(int x, int y, int channel)> scene(const ChartShotSettings& shot);
    // A smaller chart of the same patches as objects: its board and patches within `rect`.
    static std::vector<ChartShotObject> smallChart(const ChartShotSettings& shot,
                                                   const QRectF& rect);
};
