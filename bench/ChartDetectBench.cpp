// Speed of automatic chart detection on a 24-patch chart at 2000 pixels on the longer side, in
// the four orientations the image item tries, beside Little CMS converting the same pixels from
// sRGB to L*a*b* once (the detector's own work is a colour difference per pixel). Goal: at most
// 150 ms per orientation.
#include "ChartDetector.h"
#include "RenderedChart.h"

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRepeats = 5;

template <typename Work>
double medianMilliseconds(Work work) {
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double littleCmsLabPass(const QImage& image) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_BGRA_8, lab, TYPE_Lab_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    std::vector<float> out(size_t(image.width()) * 3);
    const double ms = medianMilliseconds([&] {
        for (int y = 0; y < image.height(); ++y)
            cmsDoTransform(transform, image.constScanLine(y), out.data(),
                           cmsUInt32Number(image.width()));
    });
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return ms;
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
        const double ms = medianMilliseconds([&] {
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
    std::printf("whole orientation search with quick profiles: not measured, the in-memory "
                "profile builder does not exist yet\n");
    return 0;
}
