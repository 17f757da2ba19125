// Speed of automatic chart detection on a 24-patch chart at 2000 pixels on the longer side, in
// the four orientations the image item tries, beside Little CMS converting the same pixels from
// sRGB to L*a*b* once (the detector's own work is a colour difference per pixel); then the four
// orientations with the grid placed and every cell measured for three chart sizes, the 24-patch
// and 140-patch charts' with the quick profile that judges each orientation. Goals: at most 150 ms
// per orientation, at most 1 s for the whole orientation search. Last, the photographed scenes
// the detection is held to, as detection views of 500 pixels (what the image item makes of a
// 24 MP raw) and 2000 pixels on the longer side: status, corner error and time per turn.
#include "BenchTiming.h"
#include "CellTarget.h"
#include "ChartDetector.h"
#include "ChartSceneTable.h"
#include "PatchGrid.h"
#include "RawImage.h"
#include "RenderedChart.h"
#include "builders/EngineEntry.h"

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRepeats = 5;

double littleCmsLabPass(const QImage& image) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_BGRA_8, lab, TYPE_Lab_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    std::vector<float> out(size_t(image.width()) * 3);
    const double ms = medianMs(kRepeats, [&] {
        for (int y = 0; y < image.height(); ++y)
            cmsDoTransform(transform, image.constScanLine(y), out.data(),
                           cmsUInt32Number(image.width()));
    });
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return ms;
}

// The photograph as the raw image that the grid measures: 16 bits, three channels.
RawImage rawFrom(const QImage& image) {
    RawImage raw(image.width(), image.height(), 3, 16, "", "", "");
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            raw.setSample16(x, y, 0, uint16_t(qRed(line[x]) * 257));
            raw.setSample16(x, y, 1, uint16_t(qGreen(line[x]) * 257));
            raw.setSample16(x, y, 2, uint16_t(qBlue(line[x]) * 257));
        }
    }
    return raw;
}

// XYZ (Y = 100) of the chart's drawn colours, the reference a quick profile is judged against.
std::vector<double> drawnXyz(const ChartLayout& chart) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_8, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<double> values;
    for (const QColor& colour : chart.colours) {
        const uint8_t rgb[3] = {uint8_t(colour.red()), uint8_t(colour.green()),
                                uint8_t(colour.blue())};
        cmsCIEXYZ out;
        cmsDoTransform(transform, rgb, &out, 1);
        values.insert(values.end(), {out.X * 100.0, out.Y * 100.0, out.Z * 100.0});
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(xyz);
    cmsCloseProfile(srgb);
    return values;
}

// The quick profile of the measured cells against the drawn colours, in the grid's row-major
// order; false when the engine built nothing.
bool quickProfile(const CellTarget& target, const std::vector<double>& reference) {
    const int count = target.expectedPatchCount();
    std::vector<double> device;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            device.push_back(std::min(target.patchAt(i)->value(c) / 65535.0, 1.0) * 255.0);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    float mean = -1.0f, second = -1.0f;
    const int16_t status = BuildInMemoryProfile(&bytes, &size, "QuickProfile", "", count, nullptr,
                                                nullptr, device.data(), reference.data(), 0, true,
                                                &mean, &second, nullptr, nullptr, nullptr);
    std::free(bytes);
    return status == 0 && size != 0;
}

// Detection, grid placement and measurement of every cell in the four orientations, as the image
// item does when a photograph opens, with each orientation's quick profile when reference holds
// the chart's XYZ; the measuring and the quick profiles are summed apart.
double orientationSearch(const ChartLayout& chart, int rows, const QImage& photo, RawImage* raw,
                         const std::vector<double>& reference, double* measuring,
                         double* profiling) {
    CellTarget target(chart.columns, rows);
    double total = 0.0;
    *measuring = 0.0;
    *profiling = 0.0;
    for (int rotation : {0, 90, 180, 270}) {
        const QTransform turn =
            QImage::trueMatrix(QTransform().rotate(rotation), photo.width(), photo.height());
        QImage view = photo.transformed(turn);
        const auto start = std::chrono::steady_clock::now();
        double x[4] = {0, 1, 0, 1}, y[4] = {0, 0, 1, 1};
        detectChartCorners(view.bits(), view.width(), view.height(), x, y, 4, rows, chart.columns);
        const auto placed = std::chrono::steady_clock::now();
        PatchGrid grid;
        grid.setImageSize(view.size());
        grid.setGridSize(rows, chart.columns);
        const auto corner = [&](int k) {
            return QPointF(x[k] * view.width(), y[k] * view.height()).toPoint();
        };
        grid.setCorners(corner(0), corner(1), corner(2), corner(3));
        const QTransform toPhoto = turn.inverted();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < chart.columns; ++c) {
                grid.computeSampleQuad(c, r, 0.5);
                grid.mapSampleQuad(toPhoto);
                grid.measurePatch(c, r, &target, raw, false);
            }
        }
        const auto measured = std::chrono::steady_clock::now();
        if (!reference.empty() && !quickProfile(target, reference))
            std::printf("  the quick profile of rotation %d was not built\n", rotation);
        const auto end = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::milli>(end - start).count();
        *measuring += std::chrono::duration<double, std::milli>(measured - placed).count();
        *profiling += std::chrono::duration<double, std::milli>(end - measured).count();
    }
    return total;
}

// A scene as the image item's detection view shows it: each channel stretched to its 99.5 %
// point with gamma 1 / 2.2, 8 bits.
QImage sceneView(const ChartShotSettings& shot) {
    const auto scene = ChartShot::scene(shot);
    std::vector<double> linear(size_t(shot.width) * size_t(shot.height) * 3);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            for (int c = 0; c < 3; ++c)
                linear[(size_t(y) * size_t(shot.width) + size_t(x)) * 3 + size_t(c)] =
                    scene(x, y, c);
    double white[3];
    for (int c = 0; c < 3; ++c) {
        std::vector<double> channel;
        for (size_t i = size_t(c); i < linear.size(); i += 3)
            channel.push_back(linear[i]);
        const auto point = channel.begin() + ptrdiff_t(0.995 * double(channel.size()));
        std::nth_element(channel.begin(), point, channel.end());
        white[c] = std::max(*point, 1e-6);
    }
    QImage view(shot.width, shot.height, QImage::Format_RGB32);
    for (int y = 0; y < shot.height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(view.scanLine(y));
        for (int x = 0; x < shot.width; ++x) {
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const double v =
                    linear[(size_t(y) * size_t(shot.width) + size_t(x)) * 3 + size_t(c)] / white[c];
                rgb[c] = int(std::lround(std::pow(std::clamp(v, 0.0, 1.0), 1 / 2.2) * 255.0));
            }
            line[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return view;
}

// Every scene at one view size: the detection of the four turns, timed, with the corner error
// of the upright turn in view pixels.
void sceneFigures(int longer) {
    double slowestTurn = 0.0, slowestSearch = 0.0;
    int found = 0, charts = 0, refused = 0, bare = 0;
    for (const ChartSceneCase& scene : ChartSceneTable::scenes()) {
        const ChartShotSettings shot =
            ChartSceneTable::shot(scene, "Nikon_D850", longer, longer * 2 / 3);
        if (shot.patchRgb.empty()) {
            std::printf("  camera data missing\n");
            return;
        }
        const QImage view = sceneView(shot);
        QPointF truth[4];
        ChartShot::latticeCorners(shot, truth);
        const int upright = ChartShot::uprightViewRotation(shot);
        double search = 0.0, error = -1.0;
        int uprightResult = -1;
        for (int rotation : {0, 90, 180, 270}) {
            const QTransform turn =
                QImage::trueMatrix(QTransform().rotate(rotation), view.width(), view.height());
            const QImage turned = view.transformed(turn);
            int result = -1;
            double x[4], y[4];
            const double ms = medianMs(3, [&] {
                QImage pixels = turned.copy();
                result = detectChartCorners(pixels.bits(), pixels.width(), pixels.height(), x, y,
                                            4, 4, 6);
            });
            search += ms;
            slowestTurn = std::max(slowestTurn, ms);
            if (rotation == upright) {
                uprightResult = result;
                if (result == 0) {
                    error = 0.0;
                    for (int k = 0; k < 4; ++k)
                        error += std::hypot(x[k] * turned.width() - turn.map(truth[k]).x(),
                                            y[k] * turned.height() - turn.map(truth[k]).y()) /
                                 4.0;
                }
            }
        }
        slowestSearch = std::max(slowestSearch, search);
        if (scene.chart) {
            ++charts;
            found += uprightResult == 0 ? 1 : 0;
        } else {
            ++bare;
            refused += uprightResult == -1 ? 1 : 0;
        }
        std::printf("  %-12s %-42s upright result %2d, corner error %7.2f px, four turns %6.1f "
                    "ms\n",
                    scene.kind, scene.name, uprightResult, error, search);
    }
    std::printf("%d px views: %d of %d charts found, %d of %d bare scenes refused; slowest turn "
                "%.1f ms (goal 150 ms: %s), slowest four turns %.1f ms (goal 1000 ms: %s)\n",
                longer, found, charts, refused, bare, slowestTurn,
                slowestTurn <= 150.0 ? "met" : "missed", slowestSearch,
                slowestSearch <= 1000.0 ? "met" : "missed");
}

} // namespace

int main() {
    const ChartLayout chart = colorChecker24();
    const QSize size(2000, 1400);
    ChartRendering rendering =
        renderChart(chart, size, rectangleQuad(330, 230, 1400, 933), QColor(150, 150, 150));
    addNoise(&rendering.image, 3.0);

    const double reference = littleCmsLabPass(rendering.image);
    std::printf("24-patch chart, %d x %d pixels; Little CMS sRGB to Lab over the same pixels: "
                "%.1f ms\n",
                size.width(), size.height(), reference);
    double slowest = 0.0;
    for (int rotation : {0, 90, 180, 270}) {
        const QImage turned = rendering.image.transformed(QTransform().rotate(rotation));
        const bool across = rotation % 180 == 0;
        const int columns = across ? chart.columns : chart.rows;
        const int rows = across ? chart.rows : chart.columns;
        int result = -1, candidates = 0;
        const double ms = medianMs(kRepeats, [&] {
            QImage pixels = turned.copy();
            ChartDetector detector(pixels.width(), pixels.height(), pixels.bits());
            double x[4], y[4];
            result = detector.detect(rows, columns, x, y);
            candidates = detector.candidateCount();
        });
        slowest = std::max(slowest, ms);
        std::printf("  rotation %3d: %7.1f ms (%.1f x Little CMS), result %d, %d candidates\n",
                    rotation, ms, ms / reference, result, candidates);
    }
    std::printf("slowest rotation %.1f ms, goal 150 ms: %s\n", slowest,
                slowest <= 150.0 ? "met" : "missed");

    struct Layout {
        const char* name;
        ChartLayout chart;
        int rowsAsked;
    };
    const Layout layouts[] = {{"24-patch", colorChecker24(), 4},
                              {"140-patch", colorCheckerSg140(), 10},
                              {"28 x 40", hueLayout(28, 20), 40}};
    std::printf("four orientations, detection + grid + measuring every cell:\n");
    for (const Layout& layout : layouts) {
        ChartRendering drawn = renderChart(layout.chart, size, rectangleQuad(200, 150, 1600, 1100),
                                           QColor(150, 150, 150));
        addNoise(&drawn.image, 3.0);
        RawImage raw = rawFrom(drawn.image);
        // The 28 x 40 field is drawn as 20 rows and asked as 40: its cells have no drawn colour.
        const std::vector<double> reference =
            layout.rowsAsked == layout.chart.rows ? drawnXyz(layout.chart) : std::vector<double>();
        double measuring = 0.0, profiling = 0.0;
        const double ms = orientationSearch(layout.chart, layout.rowsAsked, drawn.image, &raw,
                                            reference, &measuring, &profiling);
        std::printf("  %-9s %4d cells: %7.1f ms, of which measuring %6.1f ms", layout.name,
                    layout.chart.columns * layout.rowsAsked, ms, measuring);
        if (!reference.empty())
            std::printf(", quick profiles %6.1f ms", profiling);
        std::printf("; goal 1000 ms: %s\n", ms <= 1000.0 ? "met" : "missed");
    }
    for (int longer : {500, 2000}) {
        std::printf("scenes at %d pixels on the longer side:\n", longer);
        sceneFigures(longer);
    }
    return 0;
}
