#pragma once

#include "ChartShot.h"

#include <QPointF>

#include <ostream>
#include <vector>

// The photographs chart detection is held to: exposures, lights, chart sizes, geometry, turns,
// distractors, noise and scenes without a chart, each drawn by ChartShot.
struct ChartSceneCase {
    const char* kind = ""; // the class the figures are grouped by
    const char* name = "";
    const char* illuminant = "D50";
    double exposure = 0.8;
    double chartWidth = 0.45;
    QPointF offset;
    double tilt = 0.0;
    double perspective = 0.0;
    int rotation = 0;
    double noise = 0.0;
    int blur = 0;
    enum Extra { None, SecondChart, GreyCard, Squares, Window, Everything } extra = None;
    bool chart = true;

    // The light is the camera's own daylight (D50) or one it is not balanced for.
    bool balancedLight() const;
};

inline void PrintTo(const ChartSceneCase& scene, std::ostream* out) {
    *out << scene.kind << ": " << scene.name;
}

class ChartSceneTable {
public:
    static std::vector<ChartSceneCase> scenes();
    // The shot of a scene as `camera` (a camera of the test data) sees it; empty patch colours
    // when the test data are missing.
    static ChartShotSettings shot(const ChartSceneCase& scene, const char* camera, int width,
                                  int height);
};
