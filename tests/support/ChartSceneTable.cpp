/*
 * Builds the list of test photographs and turns each entry into settings that ChartShot can draw.
 * An entry starts from the struct's defaults and changes just what its scene is about. For a shot,
 * the patch colours are computed for the entry's light, the geometry is copied, and the extra
 * objects are added last because they are placed and coloured from those settings.
 */
#include "ChartSceneTable.h"

#include "ChartScene.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kRows = 4;
constexpr int kColumns = 6;

// The objects beside (and on) the chart that a scene adds.
void addExtras(const ChartSceneCase& scene, ChartShotSettings* shot) {
    // Positions are fractions of the frame, while sizes that must keep their shape are taken from
    // the width in both directions.
    const double w = shot->width, h = shot->height;
    const auto add = [shot](QRectF rect, double r, double g, double b, bool onChart = false,
                            bool absolute = false) {
        ChartShotObject object;
        object.rect = rect;
        object.rgb[0] = r;
        object.rgb[1] = g;
        object.rgb[2] = b;
        object.onChart = onChart;
        object.absolute = absolute;
        shot->objects.push_back(object);
    };
    // With everything added, the order of the blocks matters, since later objects paint over
    // earlier ones. In a 1500 x 1000 frame the small chart spans x 1050 to 1380 and the window,
    // added last, covers it from x = 1200.
    const bool all = scene.extra == ChartSceneCase::Everything;
    if (scene.extra == ChartSceneCase::SecondChart || all) {
        // Needs the patch colours already in the shot; without them the small chart comes back
        // empty.
        const std::vector<ChartShotObject> small =
            ChartShot::smallChart(*shot, QRectF(0.70 * w, 0.06 * h, 0.22 * w, 0.16 * w));
        shot->objects.insert(shot->objects.end(), small.begin(), small.end());
    }
    if (scene.extra == ChartSceneCase::GreyCard || all)
        add(QRectF(0.74 * w, 0.45 * h, 0.16 * w, 0.22 * w), 0.2, 0.2, 0.2);
    if (scene.extra == ChartSceneCase::Squares || all) {
        // Saturated squares of about the patches' size, three of them in a row.
        const double side = 0.045 * w;
        // Shares of the white patch's values, so the squares take on the tint of the light.
        const double colours[6][3] = {{0.9, 0.05, 0.05}, {0.05, 0.8, 0.1}, {0.1, 0.1, 0.9},
                                      {0.9, 0.8, 0.05},  {0.8, 0.05, 0.7}, {0.05, 0.7, 0.8}};
        const QPointF at[6] = {{0.72, 0.75}, {0.80, 0.75}, {0.88, 0.75},
                               {0.76, 0.88}, {0.90, 0.40}, {0.05, 0.90}};
        for (int i = 0; i < 6; ++i)
            add(QRectF(at[i].x() * w, at[i].y() * h, side, side), colours[i][0], colours[i][1],
                colours[i][2]);
    }
    if (scene.extra == ChartSceneCase::Window || all) {
        // Absolute, so that the window reaches full scale at any exposure of the table.
        add(QRectF(0.80 * w, 0.0, 0.2 * w, 0.35 * h), 1.0, 1.0, 1.0, false, true);
        // Clipped highlights on three patches, near their corners: outside the sampled middle
        // of the cell, so that they try the detection and leave the measurement alone.
        QPointF corners[4];
        ChartShot::latticeCorners(*shot, corners);
        // One cell step along the top edge and one down the left edge. These fixed steps fit the
        // lattice as long as the shot has no perspective, which holds for the scenes that use
        // them.
        const QPointF across = (corners[1] - corners[0]) / kColumns;
        const QPointF down = (corners[2] - corners[0]) / kRows;
        // 6.25 pixels at a width of 1500; below 480 the floor of 2 pixels keeps the highlight
        // visible.
        const double side = std::max(2.0, w / 240.0);
        for (const QPoint cell : {QPoint(1, 0), QPoint(3, 1), QPoint(4, 2)}) {
            const QPointF at = corners[0] + across * (cell.x() + 0.8) + down * (cell.y() + 0.15);
            add(QRectF(at.x(), at.y(), side, side), 1.0, 1.0, 1.0, true, true);
        }
    }
}

} // namespace

bool ChartSceneCase::balancedLight() const {
    // Compares the text; == on two plain character pointers would compare addresses.
    return std::string(illuminant) == "D50";
}

std::vector<ChartSceneCase> ChartSceneTable::scenes() {
    std::vector<ChartSceneCase> scenes;
    // The returned reference points into the vector and is good until the next call, which may
    // reallocate it. Finish one case before starting another.
    const auto scene = [&scenes](const char* kind, const char* name) -> ChartSceneCase& {
        scenes.emplace_back();
        scenes.back().kind = kind;
        scenes.back().name = name;
        return scenes.back();
    };
    scene("exposure", "white 100 %").exposure = 1.0;
    scene("exposure", "white 30 %").exposure = 0.33;
    scene("exposure", "white 12 %").exposure = 0.13;
    {
        // A warm, unbalanced raw with the white at 15 % and the chart a third of the frame
        // beside other things.
        ChartSceneCase& s = scene("light", "2800 K warm, white 15 %, beside objects");
        s.illuminant = "A";
        s.exposure = 0.15;
        s.chartWidth = 0.35;
        s.offset = QPointF(-0.18, 0.05);
        s.extra = ChartSceneCase::Everything;
    }
    {
        ChartSceneCase& s = scene("light", "7500 K cool");
        s.illuminant = "D75";
        s.exposure = 0.5;
    }
    for (const double width : {0.2, 0.35, 0.8}) {
        // The exact comparisons work because width is copied from these same literals.
        ChartSceneCase& s = scene("size", width == 0.2    ? "chart 20 %"
                                          : width == 0.35 ? "chart 35 %"
                                                          : "chart 80 %");
        s.chartWidth = width;
        // The largest chart stays centred: shifted by 0.12 its right edge would lie at 0.5 + 0.12
        // + 0.4 = 1.02 of the width, outside the frame.
        if (width < 0.5)
            s.offset = QPointF(0.12, -0.1);
    }
    // The top edge becomes 0.88 of the bottom edge, and 1.12 of it with the negative value.
    scene("geometry", "keystone +15").perspective = 0.12;
    scene("geometry", "keystone -15").perspective = -0.12;
    scene("geometry", "rotation +10").tilt = 10.0;
    scene("geometry", "rotation -10").tilt = -10.0;
    for (const int rotation : {90, 180, 270}) {
        ChartSceneCase& s = scene("turns", rotation == 90    ? "turned 90"
                                           : rotation == 180 ? "turned 180"
                                                             : "turned 270");
        s.rotation = rotation;
        // At 1500 x 1000 the board is 670 pixels long with its margins, so it also fits the height
        // after a quarter turn.
        s.chartWidth = 0.4;
    }
    const auto distractor = [&scene](const char* name, ChartSceneCase::Extra extra) {
        ChartSceneCase& s = scene("distractors", name);
        s.chartWidth = 0.4;
        // Moves the lattice to 0.15 to 0.55 of the width, which leaves the right side free for the
        // distractors.
        s.offset = QPointF(-0.15, 0.08);
        s.extra = extra;
    };
    distractor("second smaller chart", ChartSceneCase::SecondChart);
    distractor("grey card", ChartSceneCase::GreyCard);
    distractor("coloured squares", ChartSceneCase::Squares);
    distractor("window and highlights", ChartSceneCase::Window);
    {
        ChartSceneCase& s = scene("noise", "ISO 3200 noise, mild blur");
        s.exposure = 0.4;
        s.noise = 0.008;
        s.blur = 1;
    }
    {
        ChartSceneCase& s = scene("no chart", "objects without a chart");
        s.extra = ChartSceneCase::Everything;
        s.chart = false;
    }
    {
        ChartSceneCase& s = scene("no chart", "bare wall and window");
        s.extra = ChartSceneCase::Window;
        s.chart = false;
        s.noise = 0.004;
    }
    return scenes;
}

ChartShotSettings ChartSceneTable::shot(const ChartSceneCase& scene, const char* camera,
                                        int width, int height) {
    ChartShotSettings shot;
    shot.patchRgb = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, camera, scene.illuminant);
    shot.width = width;
    shot.height = height;
    shot.exposure = scene.exposure;
    shot.chartWidth = scene.chartWidth;
    shot.offset = scene.offset;
    shot.tilt = scene.tilt;
    shot.perspective = scene.perspective;
    shot.rotation = scene.rotation;
    shot.noise = scene.noise;
    shot.blur = scene.blur;
    shot.drawChart = scene.chart;
    // Must follow the assignments above: the small chart reads the patch colours, and the
    // highlights read the lattice's size, shift and turn.
    addExtras(scene, &shot);
    return shot;
}
