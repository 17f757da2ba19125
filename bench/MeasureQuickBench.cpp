// Speed of measuring a placed grid with the quick profile that rates it, as the chart image item
// runs it after every mouse release: doMeasurement (three measuring passes, three chart-data
// reads, two quick profiles), the unforced quick profile every measured paint runs, the display
// images rebuilt at the fit and at 4.0, and the four-rotation orientation search (reduce, detect,
// set corners, doMeasurement per angle), on 24 MP photographs of the 24-patch and a 140-patch
// chart decoded once. Beside them the engine's quick profile called directly on the same input.
// Goal: the whole search at most 1 s, decoding excluded.
#include "BenchChartTexts.h"
#include "BenchTiming.h"
#include "ChartDetector.h"
#include "ChartShot.h"
#include "Image.h"
#include "SimulatedCamera.h"
#include "TempDir.h"
#include "TestJob.h"
#include "builders/EngineEntry.h"
#include "data/Config.h"
#include "zv_ImagePatchGridWidget.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRepeats = 5;

struct Chart {
    const char* name;
    int columns;
    int rows;
    std::vector<std::vector<double>> spectra;
};

// Wall milliseconds of one call.
template <typename Work> double onceMs(const Work& work) { return medianMs(1, work); }

void run(const Chart& chart, const SimulatedCamera& camera) {
    ChartShotSettings shot;
    shot.width = 6000;
    shot.height = 4000;
    shot.columns = chart.columns;
    shot.rows = chart.rows;
    std::vector<std::array<double, 3>> lab;
    for (const auto& reflectance : chart.spectra) {
        const auto rgb = camera.rgb(reflectance, 1.0);
        shot.patchRgb.push_back({rgb[0], rgb[1], rgb[2]});
        lab.push_back(labD50(camera.xyz(reflectance)));
    }
    TempDir dir;
    const std::string path = dir.file("shot.dng");
    Image image;
    if (!CfaDngWriter::write(path, ChartShot::dngSettings(shot)) ||
        image.loadImage(QString::fromStdString(path), false) != Image::imageLoaded) {
        std::printf("%s: the photograph could not be written or decoded\n", chart.name);
        return;
    }
    image.createPixmapFromRawImage();
    const QString reference = referenceText(lab);
    LoadedChart chartData;
    if (!chartData.load(definitionText(chart.columns, chart.rows), reference, chart.rows,
                        chart.columns)) {
        std::printf("%s: the chart did not load\n", chart.name);
        return;
    }
    PatchGrid grid;
    TestJob job;
    job.target = &chartData.target;
    job.grid = &grid;
    job.photo = &image.rawImage();
    // The job reads its chart data again for every reading.
    job.onRead = [&](bool) { chartData.target.loadReferenceFromISO12642(reference, 2); };
    zv_ImagePatchGridWidget item;
    item.setSize(QSizeF(1000, 800));
    item.setJob(&job);
    item.setPixmap(&image.pixmap(), &image.rawImage(), &image.prettyPixmap());
    grid.setImageSize(item.pixmapSize());
    grid.setGridSize(chart.rows, chart.columns);
    QPointF corners[4];
    ChartShot::latticeCorners(shot, corners);
    const double reduce = double(image.rawImage().width()) / shot.width;
    const auto at = [&](int k) { return (corners[k] * reduce).toPoint(); };
    grid.setCorners(at(0), at(1), at(2), at(3));

    float mean = -1.0f;
    const double measurement = medianMs(kRepeats, [&] { item.doMeasurement(&mean); });
    const double measuring = medianMs(kRepeats, [&] {
        item.measurePatches(&grid, &chartData.target, false);
    });
    const double profiling = medianMs(kRepeats, [&] { item.buildQuickProfile(true); });
    const double reading = medianMs(kRepeats, [&] { job.readChartDataFile(false); });
    const double unforced = medianMs(kRepeats, [&] { item.buildQuickProfile(false); });

    const double factors[3] = {1.0, 1.0, 1.0};
    const QuickProfileInput input = item.makeQuickProfileInput(factors, 1.0, false);
    const double engine = medianMs(kRepeats, [&] {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        float m = -1.0f, maximum = -1.0f;
        BuildInMemoryProfile(&bytes, &size, "QuickProfile", "", input.count, input.ignore.data(),
                             input.controls.data(), input.device.data(), input.reference.data(),
                             0, true, &m, &maximum, nullptr, nullptr, nullptr);
        std::free(bytes);
    });

    const double fit = item.fitScale();
    std::vector<double> fitTimes, zoomTimes;
    for (int i = 0; i < kRepeats; ++i) {
        fitTimes.push_back(onceMs([&] { item.setScaleFactor(fit); }));
        zoomTimes.push_back(onceMs([&] { item.setScaleFactor(4.0); }));
    }
    std::sort(fitTimes.begin(), fitTimes.end());
    std::sort(zoomTimes.begin(), zoomTimes.end());

    // The orientation search as the chart image item runs it: repaints held back, the photo
    // reduced to about 500 pixels in each view rotation, the chart detected, the grid set on the
    // detection, measured and rated.
    const QImage photo = image.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    double detecting = 0.0;
    int found = 0;
    const double search = medianMs(kRepeats, [&] {
        item.setUpdatesSuspended(true);
        found = 0;
        for (int angle : {0, 90, 180, 270}) {
            item.setRotationAngle(angle);
            const QTransform turn =
                QImage::trueMatrix(QTransform().rotate(angle), photo.width(), photo.height());
            const double factor = 500.0 / std::max(photo.width(), photo.height());
            QImage view = photo.transformed(turn).scaled(
                qRound(std::abs(turn.mapRect(QRectF(photo.rect())).width()) * factor),
                qRound(std::abs(turn.mapRect(QRectF(photo.rect())).height()) * factor),
                Qt::IgnoreAspectRatio, Qt::FastTransformation);
            double x[4] = {0, 1, 0, 1}, y[4] = {0, 0, 1, 1};
            detecting += onceMs([&] {
                detectChartCorners(view.bits(), view.width(), view.height(), x, y, 4, chart.rows,
                                   chart.columns);
            });
            const QSizeF rotated = turn.mapRect(QRectF(photo.rect())).size();
            const auto corner = [&](int k) {
                return QPointF(x[k] * rotated.width(), y[k] * rotated.height()).toPoint();
            };
            grid.setCorners(corner(0), corner(1), corner(2), corner(3));
            float angleMean = -1.0f;
            item.doMeasurement(&angleMean);
            if (angleMean >= 0.0f && angleMean < 10.0f)
                ++found;
        }
        item.setUpdatesSuspended(false);
    });
    detecting /= kRepeats;

    std::printf("%s (%d patches, photo %d x %d): quick mean %.2f\n", chart.name,
                chart.columns * chart.rows, image.rawImage().width(), image.rawImage().height(),
                mean);
    std::printf("  doMeasurement                 %8.1f ms (3 x measuring %.1f, 2 x quick profile "
                "%.1f, 3 x read %.1f)\n",
                measurement, measuring, profiling, reading);
    std::printf("  buildQuickProfile(false)      %8.1f ms (nothing stale)\n", unforced);
    std::printf("  engine's quick profile alone  %8.1f ms (reference, goal 20 ms)\n", engine);
    std::printf("  display rebuild at fit %.4f %8.1f ms, at 4.0 %.1f ms\n", fit,
                fitTimes[fitTimes.size() / 2], zoomTimes[zoomTimes.size() / 2]);
    std::printf("  four-rotation search          %8.1f ms (detection %.1f of it; %d angle(s) "
                "below 10) goal 1000 ms: %s\n",
                search, detecting, found, search <= 1000.0 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    GetConfig()->init(QDir::tempPath().toStdString(), QDir::tempPath().toStdString(), "bench");
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, "Canon_EOS_5D_Mark_III_ssf_380_780_5nm.csv", "D50");
    if (!camera.valid()) {
        std::printf("test data not found under %s\n", testdata.c_str());
        return 0;
    }
    run({"24-patch chart", 6, 4, chartSpectra24(testdata)}, camera);
    run({"140-patch chart", 14, 10, syntheticSpectra140(testdata)}, camera);
    return 0;
}
