// Time the user waits for a quality report after "Save": milliseconds per report for the 24-patch
// and the 140-patch chart, the first in the process (with WebKit's start-up) and the following
// ones, split into building the page, loading it into the web view and printing it to PDF. The
// reference, measured in the same run, is Qt's own rich-text engine printing the same page to a
// PDF (no WebKit; it lays the page out less faithfully).

#include "BenchHome.h"
#include "ChartReportRecord.h"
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
#include <vector>

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Phases {
    std::vector<double> build, load, print;
    int failures = 0;
};

void writeReports(zv_Report& report, const QString& pdf, int runs, Phases* phases) {
    for (int i = 0; i < runs; ++i) {
        if (!report.writePdf(pdf))
            ++phases->failures;
        phases->build.push_back(report.lastTimings().buildMs);
        phases->load.push_back(report.lastTimings().loadMs);
        phases->print.push_back(report.lastTimings().printMs);
    }
}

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

void printLine(const char* what, double build, double load, double print, int failures) {
    std::printf("%-34s %8.2f %8.2f %8.2f %9.2f%s\n", what, build, load, print, build + load + print,
                failures ? "  (some reports failed)" : "");
}

} // namespace

int main(int argc, char** argv) {
    const BenchHome bench;
    if (!bench.ok())
        return 0;
    const fs::path& home = bench.path();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName("Tolvenaris");
    QCoreApplication::setApplicationName("Velmorix");
    QApplication application(argc, argv);

    const zv_ReportStatistics chart24 =
        chartReportRecord("charts/colorchecker24_reference_lab_d50_after_nov2014.csv", "name");
    const zv_ReportStatistics chart140 =
        chartReportRecord("charts/colorcheckersg140_reference_lab_d50_after_nov2014.csv", "patch");
    const QString pdf = QString::fromStdString((home / "report.pdf").string());
    const int runs = 7;

    zv_Report report24;
    report24.setStatistics(chart24);
    Phases first;
    writeReports(report24, pdf, 1, &first);
    Phases following24;
    writeReports(report24, pdf, runs, &following24);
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

    const QString reference = QString::fromStdString((home / "reference.pdf").string());
    const double text24 = textDocumentMs(report24.buildPage(), reference, runs);
    const double text140 = textDocumentMs(report140.buildPage(), reference, runs);
    const double ours24 =
        median(following24.build) + median(following24.load) + median(following24.print);
    const double ours140 =
        median(following140.build) + median(following140.load) + median(following140.print);
    std::printf("reference QTextDocument::print of the same page: 24 patches %.2f ms, 140 patches "
                "%.2f ms\n",
                text24, text140);
    std::printf("ratio (writePdf / reference): 24 patches %.2f, 140 patches %.2f\n",
                text24 > 0 ? ours24 / text24 : 0.0, text140 > 0 ? ours140 / text140 : 0.0);
    std::printf("updateStatistics: not measured here (the patch-grid item is not built yet)\n");
    return 0;
}
