// Time the user waits for a quality report after "Save": milliseconds per report for the 24-patch
// and the 140-patch chart, the first in the process (with WebKit's start-up) and the following
// ones, split into building the page, loading it into the web view and printing it to PDF. The
// reference, measured in the same run, is Qt's own rich-text engine printing the same page to a
// PDF (no WebKit; it lays the page out less faithfully).
// Then the time after each profile change: the patch-grid item's updateStatistics on a photograph
// of the published 24 and 140 L*a*b* rendered through a linear sRGB profile, beside Little CMS
// doing the bare work on the same pixels (patch means, conversion to L*a*b*, CIEDE2000).

#include "BenchChartTexts.h"
#include "BenchHome.h"
#include "BenchTiming.h"
#include "ChartReportRecord.h"
#include "RawImage.h"
#include "RgbTestProfiles.h"
#include "TestJob.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Report.h"

#include <QApplication>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Takes a copy because it sorts. Seven values give the one at index 3; an even count gives the
// upper of the two middle ones. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The three lists run in parallel: entry i of each belongs to the same writePdf call.
struct Phases {
    std::vector<double> build, load, print;
    int failures = 0;
};

// Appends to phases, one entry per run. The timings are read straight after each call, since they
// describe the report's last one. A failed report still adds its entries, so the lists hold runs
// values for median and failures only flags the printed line.
void writeReports(zv_Report& report, const QString& pdf, int runs, Phases* phases) {
    for (int i = 0; i < runs; ++i) {
        if (!report.writePdf(pdf))
            ++phases->failures;
        phases->build.push_back(report.lastTimings().buildMs);
        phases->load.push_back(report.lastTimings().loadMs);
        phases->print.push_back(report.lastTimings().printMs);
    }
}

// Median time for Qt to lay out and print a finished page. Document and printer are created anew
// inside the timed span, so no run profits from an earlier layout. The page text comes ready-made,
// so building it is not part of the figure.
double textDocumentMs(const QString& page, const QString& pdf, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QTextDocument document;
        document.setHtml(page);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFileName(pdf);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        document.print(&printer);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return median(times);
}

// The last column adds the phases given to it; for the repeated runs it is therefore a sum of
// medians, not the median of the totals.
void printLine(const char* what, double build, double load, double print, int failures) {
    std::printf("%-34s %8.2f %8.2f %8.2f %9.2f%s\n", what, build, load, print, build + load + print,
                failures ? "  (some reports failed)" : "");
}

constexpr int kCell = 60; // photograph pixels per patch side

// All zeros when the chart could not be read or loaded, so a printed row count of 0 marks figures
// that were not measured.
struct StatisticsFigures {
    double itemMs = 0.0;
    double referenceMs = 0.0;
    int rows = 0;
    double meanDeltaE = 0.0;
};

// updateStatistics on a photograph of the chart's published colours, one cell per patch, and the
// bare Little CMS work on the same pixels: mean of each cell's inner half, to L*a*b*, CIEDE2000.
StatisticsFigures statisticsMs(const char* chartCsv, int columns, int rows, int runs) {
    StatisticsFigures figures;
    const PublishedCsv table = PublishedCsv::read(chartCsv);
    // Needs at least one table row per patch; rows beyond columns x rows are not used.
    if (int(table.rows.size()) < columns * rows)
        return figures;
    // Row by row from the top left: patch (row, column) is at row * columns + column, the index
    // used for painting and for the comparison below.
    std::vector<std::array<double, 3>> lab;
    for (int i = 0; i < columns * rows; ++i)
        lab.push_back({table.number(size_t(i), "L"), table.number(size_t(i), "a"),
                       table.number(size_t(i), "b")});
    LoadedChart chart;
    if (!chart.load(definitionText(columns, rows), referenceText(lab), rows, columns))
        return figures;

    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE linear = createLinearSrgb();
    // Without optimisation Little CMS evaluates the profiles themselves instead of a precalculated
    // table, which would add its own interpolation error to the small colour differences.
    cmsHTRANSFORM toRgb = cmsCreateTransform(labProfile, TYPE_Lab_DBL, linear, TYPE_RGB_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM toLab = cmsCreateTransform(linear, TYPE_RGB_DBL, labProfile, TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    // 360 x 240 pixels for 6 x 4 patches, 840 x 600 for 14 x 10.
    RawImage photo(columns * kCell, rows * kCell, 3, 16, "Bench", "Bench", "Bench");
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const std::array<double, 3>& colour = lab[size_t(row * columns + column)];
            const cmsCIELab reference{colour[0], colour[1], colour[2]};
            // Each colour is converted once and copied to all 3600 pixels of its cell, so the cell
            // is uniform. The 16-bit values are rounded, and a colour outside the sRGB gamut is
            // clipped at 0 or 65535, so the mean difference found later need not be exactly 0.
            uint16_t rgb[3];
            cmsDoTransform(toRgb, &reference, rgb, 1);
            for (int y = row * kCell; y < (row + 1) * kCell; ++y)
                for (int x = column * kCell; x < (column + 1) * kCell; ++x)
                    std::copy_n(rgb, 3, photo.pixel16(x, y));
        }
    // The first call, without a buffer, only asks for the size; the second fills the array. The
    // item gets its own profile opened from these bytes, apart from the handle the transforms use.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(linear, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(linear, bytes.data(), &size);
    const std::unique_ptr<kRYN_ColorProfileIF> profile(kRYN_openColorProfileFromData(bytes));

    // The job holds bare pointers to chart, grid and photograph. These, the job and the profile
    // are declared before the item, so they are destroyed after it.
    PatchGrid grid;
    TestJob job;
    job.target = &chart.target;
    job.grid = &grid;
    job.photo = &photo;
    grid.setImageSize(QSize(columns * kCell, rows * kCell));
    grid.setGridSize(rows, columns);
    // Top left, top right, bottom left, bottom right. They are outer edges, x = 360 and not 359
    // for the 24 patches, so each grid cell covers exactly one 60-pixel cell of the photograph.
    grid.setCorners(QPoint(0, 0), QPoint(columns * kCell, 0), QPoint(0, rows * kCell),
                    QPoint(columns * kCell, rows * kCell));
    zv_ImagePatchGridWidget item;
    item.setJob(&job);
    item.setRenderingIntentToLab(kRYN_ColorWorldIF::relativeColorimetric);
    item.setImageProfile(profile.get());
    // Job, intent and profile are already set, so each run times only the recalculation.
    figures.itemMs = medianMs(runs, [&] { item.updateStatistics(); });
    figures.rows = item.reportStatistics().patches.size();

    // The transforms were made beforehand, so their creation is not in the reference time. Each
    // run converts one mean per patch, not every pixel.
    figures.referenceMs = medianMs(runs, [&] {
        double sum = 0.0;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                double mean[3] = {0.0, 0.0, 0.0};
                int count = 0;
                // Skips a quarter of the cell on each side: in the first cell 15 to 44 in both
                // directions, which is 30 x 30 = 900 samples. count is therefore not 0 in the
                // division below.
                for (int y = row * kCell + kCell / 4; y < (row + 1) * kCell - kCell / 4; ++y)
                    for (int x = column * kCell + kCell / 4; x < (column + 1) * kCell - kCell / 4;
                         ++x, ++count)
                        for (int c = 0; c < 3; ++c)
                            mean[c] += photo.sample16(x, y, c) / 65535.0;
                for (double& m : mean)
                    m /= count;
                cmsCIELab measured;
                // TYPE_RGB_DBL expects values from 0 to 1, which is why the samples were divided
                // by 65535.
                cmsDoTransform(toLab, mean, &measured, 1);
                const std::array<double, 3>& colour = lab[size_t(row * columns + column)];
                const cmsCIELab reference{colour[0], colour[1], colour[2]};
                // The three ones are the lightness, chroma and hue weights: plain CIEDE2000.
                sum += cmsCIE2000DeltaE(&measured, &reference, 1.0, 1.0, 1.0);
            }
        figures.meanDeltaE = sum / (columns * rows);
    });
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(toRgb);
    cmsCloseProfile(linear);
    cmsCloseProfile(labProfile);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const BenchHome bench;
    if (!bench.ok())
        return 0;
    const fs::path& home = bench.path();
    // Only a default: a platform chosen by the caller stays. It has to be set before the
    // QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName("Tolvenaris");
    QCoreApplication::setApplicationName("Velmorix");
    QApplication application(argc, argv);

    // The two tables label their patches in different columns, "name" and "patch". Both records
    // are made here, outside the timed calls.
    const zv_ReportStatistics chart24 =
        chartReportRecord("charts/colorchecker24_reference_lab_d50_after_nov2014.csv", "name");
    const zv_ReportStatistics chart140 =
        chartReportRecord("charts/colorcheckersg140_reference_lab_d50_after_nov2014.csv", "patch");
    const QString pdf = QString::fromStdString((home / "report.pdf").string());
    const int runs = 7;

    zv_Report report24;
    report24.setStatistics(chart24);
    // Must be the first writePdf of the process: an earlier one would take WebKit's start-up away
    // from this figure.
    Phases first;
    writeReports(report24, pdf, 1, &first);
    Phases following24;
    writeReports(report24, pdf, runs, &following24);
    // A second report object, so its own first page is among the seven runs; the median keeps one
    // slow run from deciding the figure.
    zv_Report report140;
    report140.setStatistics(chart140);
    Phases following140;
    writeReports(report140, pdf, runs, &following140);

    std::printf("zv_Report::writePdf, ms (medians of %d after the first)\n", runs);
    std::printf("%-34s %8s %8s %8s %9s\n", "", "build", "load", "print", "total");
    printLine("24 patches, first in the process", first.build[0], first.load[0], first.print[0],
              first.failures);
    printLine("24 patches, following", median(following24.build), median(following24.load),
              median(following24.print), following24.failures);
    printLine("140 patches, following", median(following140.build), median(following140.load),
              median(following140.print), following140.failures);

    // Written to a file of its own. buildPage runs before the clock starts, so the reference
    // covers only layout and printing.
    const QString reference = QString::fromStdString((home / "reference.pdf").string());
    const double text24 = textDocumentMs(report24.buildPage(), reference, runs);
    const double text140 = textDocumentMs(report140.buildPage(), reference, runs);
    // Includes the build phase, which the reference does not, so the ratio sets the whole wait
    // against bare printing.
    const double ours24 =
        median(following24.build) + median(following24.load) + median(following24.print);
    const double ours140 =
        median(following140.build) + median(following140.load) + median(following140.print);
    std::printf("reference QTextDocument::print of the same page: 24 patches %.2f ms, 140 patches "
                "%.2f ms\n",
                text24, text140);
    std::printf("ratio (writePdf / reference): 24 patches %.2f, 140 patches %.2f\n",
                text24 > 0 ? ours24 / text24 : 0.0, text140 > 0 ? ours140 / text140 : 0.0);

    std::printf("\nzv_ImagePatchGridWidget::updateStatistics, ms (medians of %d)\n", runs);
    std::printf("%-14s %6s %10s %22s\n", "", "rows", "item", "reference Little CMS");
    // Columns come before rows and their product must be the number of patches: 6 x 4 = 24 and 14
    // x 10 = 140.
    for (const auto& [name, csv, columns, rows] :
         {std::tuple("24 patches", "charts/colorchecker24_reference_lab_d50_after_nov2014.csv", 6, 4),
          std::tuple("140 patches", "charts/colorcheckersg140_reference_lab_d50_after_nov2014.csv",
                     14, 10)}) {
        const StatisticsFigures figures = statisticsMs(csv, columns, rows, runs);
        std::printf("%-14s %6d %10.2f %22.3f  (reference mean dE00 %.3f)\n", name, figures.rows,
                    figures.itemMs, figures.referenceMs, figures.meanDeltaE);
    }
    return 0;
}
