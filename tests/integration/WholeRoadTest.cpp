// The whole road of the screens without the screens: a chart target chosen and a job saved
// through the facade, a raw photograph of the chart dropped on the chart image item, the chart
// found upside down, the profile computed by the engine on its thread, evaluated, and the
// quality report printed.
#include "ChartShot.h"
#include "ExternalTool.h"
#include "ItemRoad.h"
#include "ItemRoadMain.h"
#include "UrlRecorder.h"

#include "CppImageWidget.h"
#include "DeltaEHistogram.h"
#include "PatchGrid.h"
#include "VelmorixQt.h"
#include "zv_Application.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHoverEvent>
#include <QImage>
#include <QPainter>
#include <QQmlPropertyMap>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5WebKit.so\nleak:libqoffscreen.so\nleak:libfontconfig.so\nleak:libQt5Quick.so\n";
}

namespace {

const QString kJobName = QStringLiteral("Road job");

// The report of the DCP job on a shot without exposure data, as pdftotext lays it out: the
// product's full name, the kind of profile made, unknown exposure values as unknown, the empty
// patch groups as empty, and per patch the CIELAB differences its columns are headed with,
// recomputed from the L*a*b* values printed beside them.
void expectTruthfulReport(const QString& text, const zv_ReportStatistics& statistics) {
    const auto has = [&](const char* pattern) {
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(pattern))))
            << pattern << "\n"
            << text.toStdString();
    };
    has("Tolvenaris Velmorix Profile Report - ");
    has("Profile Type:\\s+DNG\\s");
    for (const char* label : {"Exposure Time:", "f-stop:", "ISO Speed:", "Focal Length:"})
        has((std::string(label) + "\\s+\\?\\s").c_str());
    // The 24-patch chart has no lightness-control and no black patch.
    EXPECT_EQ(statistics.uniformity.count, 0);
    EXPECT_EQ(statistics.reflection.count, 0);
    has("Uniformity\\s+no patches\\s");
    has("Reflection\\s+no patches\\s");
    int rows = 0;
    for (const zv_ReportPatch& patch : statistics.patches) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(QRegularExpression("^\\s*" + QString::number(patch.index) + "\\s+" +
                                                 QRegularExpression::escape(patch.name) + "\\s"));
        });
        if (line == lines.end())
            continue;
        ++rows;
        // Reference L*a*b*, measured L*a*b*, ΔE, ΔL*, Δa*, Δb*, ΔC*, ΔH*: the last twelve numbers.
        QVector<double> n;
        for (const QString& word : line->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double value = word.toDouble(&ok);
            if (ok)
                n << value;
        }
        ASSERT_GE(n.size(), 12) << line->toStdString();
        n = n.mid(n.size() - 12);
        const double chroma[2] = {std::hypot(n[4], n[5]), std::hypot(n[1], n[2])};
        const double deltaC = chroma[0] - chroma[1];
        const double squaredH =
            (n[4] - n[1]) * (n[4] - n[1]) + (n[5] - n[2]) * (n[5] - n[2]) - deltaC * deltaC;
        SCOPED_TRACE(line->toStdString());
        EXPECT_NEAR(n[7], n[3] - n[0], 0.011);
        EXPECT_NEAR(n[8], n[4] - n[1], 0.011);
        EXPECT_NEAR(n[9], n[5] - n[2], 0.011);
        EXPECT_NEAR(n[10], deltaC, 0.03);
        EXPECT_NEAR(std::fabs(n[11]), std::sqrt(std::max(squaredH, 0.0)), 0.05);
    }
    EXPECT_EQ(rows, statistics.patches.size()) << text.toStdString();
}

TEST(WholeRoadTest, ShotToProfileAndReport) {
    const QString home = QDir::homePath();
    // The camera wrote no exposure data, as some converters leave their raw files.
    ChartShotSettings shot = ItemRoad::upsideDownShot();
    shot.exposureData = false;
    if (shot.patchRgb.empty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ItemRoad road;
    CppImageWidget& item = road.item();
    const auto key = [&](const char* name) { return road.key(name); };
    ASSERT_TRUE(road.makeJob(kJobName)) << key("alertWarningMessage").toStdString();
    zv_Job* job = road.job();
    ASSERT_TRUE(road.dropShot(shot, QStringLiteral("chart.dng")));
    zv_ImagePatchGridWidget* grid = item.gridItem();
    EXPECT_EQ(grid->rotationAngle(), 180);
    // The screen shows the photo; showing it builds the quick profile of the placed grid.
    QImage screen(900, 600, QImage::Format_ARGB32);
    QPainter painter(&screen);
    item.paint(&painter);
    painter.end();
    EXPECT_LT(grid->quickProfileMeanDeltaE(), 10.0);
    // Drawn once more through the quick profile: the patches' squares show the measured colours
    // as the photograph around them does.
    screen.fill(Qt::black);
    painter.begin(&screen);
    item.paint(&painter);
    painter.end();
    const QStringList unlike = ItemRoad::patchSquaresUnlikeThePhotograph(
        screen, item, *job->getCurrentPatchGrid(), QPoint(0, 0));
    EXPECT_TRUE(unlike.isEmpty()) << unlike.join('\n').toStdString();
    EXPECT_EQ(key("profileNameTag"), QStringLiteral("DCP"));
    const QString profileName = QStringLiteral("Testcam T1 ") + kJobName;
    EXPECT_EQ(job->getProfileName(), profileName);

    ASSERT_TRUE(road.profile()) << key("alertCriticalMessage").toStdString();
    const QString dcp = job->getProfileFolder() + profileName + QStringLiteral(".dcp");
    ASSERT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    EXPECT_EQ(road.profilePath(), dcp);
    // The success alert says where the profile went.
    const QString success = key("alertInformationMessage");
    EXPECT_TRUE(success.contains(profileName + QStringLiteral(".dcp"))) << success.toStdString();
    EXPECT_TRUE(success.contains(QDir::toNativeSeparators(QFileInfo(dcp).absolutePath())))
        << success.toStdString();
    // -m lets exiftool decode the large tables too, so that they are validated.
    if (ExternalTool::available("exiftool")) {
        const std::string said = ExternalTool::run(
            "exiftool -validate -warning -a -m " + ExternalTool::quote(dcp.toStdString()) + " 2>&1");
        EXPECT_EQ(said.find("Warning"), std::string::npos) << said;
    }
    // The engine's intermediate files are gone.
    EXPECT_TRUE(ItemRoad::engineLeftovers(home).isEmpty())
        << ItemRoad::engineLeftovers(home).join(' ').toStdString();

    // Quality control: the statistics of the profile on the chart.
    const zv_ReportStatistics& statistics = grid->reportStatistics();
    EXPECT_EQ(statistics.patches.size(), 24);
    EXPECT_FALSE(grid->getStatistics()->isEmpty());
    const QMap<double, int>& histogram = *grid->getStatistics();
    EXPECT_LE(histogramMedian(histogram), 5.0) << "median " << histogramMedian(histogram);
    std::cout << "mean colour difference of the profile " << item.meanDeltaE() << ", median "
              << histogramMedian(histogram) << "\n";
    // The quality line's middle figure, labelled mean, and the hover's average are the mean the
    // report prints.
    const QString mean = QString::number(statistics.all.average, 'f', 1);
    const QStringList figures = item.deltaEStatistics()
                                    .section(QLatin1Char(':'), 1)
                                    .section(QLatin1Char('\n'), 0, 0)
                                    .split('/');
    ASSERT_EQ(figures.size(), 3) << item.deltaEStatistics().toStdString();
    EXPECT_EQ(figures[1].trimmed(), mean) << item.deltaEStatistics().toStdString();
    PatchGrid* patchGrid = job->getCurrentPatchGrid();
    ASSERT_NE(patchGrid, nullptr);
    QPointF firstPatch;
    for (const QPoint node : {QPoint(0, 0), QPoint(1, 0), QPoint(1, 1), QPoint(0, 1)})
        firstPatch +=
            grid->imageToWidget(patchGrid->gridNode(unsigned(node.x()), unsigned(node.y())));
    const QPoint over = (firstPatch / 4.0).toPoint();
    QHoverEvent move(QEvent::HoverMove, over, over);
    QCoreApplication::sendEvent(&item, &move);
    QQmlPropertyMap& patchInfo = road.facade().qaPatchInfo;
    ASSERT_TRUE(patchInfo.value("visible").toBool());
    EXPECT_EQ(patchInfo.value("avgDE").toString(), mean);
    // The box goes when the mouse leaves the photograph.
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), over);
    QCoreApplication::sendEvent(&item, &leave);
    EXPECT_FALSE(patchInfo.value("visible").toBool());
    // The job's tile tells what the job made and the mean of its last evaluation, also as a new
    // start reads them from the job's file.
    const QString result = QStringLiteral("mean ΔE 2000 ") + mean;
    const QString tiles = road.facade().allJobs.value("xml").toString();
    EXPECT_TRUE(tiles.contains(QStringLiteral("<profileType>DNG</profileType>")))
        << tiles.toStdString();
    EXPECT_TRUE(tiles.contains(result + QStringLiteral("</qcSet>"))) << tiles.toStdString();
    zv_Job restarted(zv_Application::getFilmCurvesPath(), zv_Application::getTempPath());
    restarted.readFromXML(job->getJobFilePath());
    const QString restartedTile = restarted.makeUIXMLString();
    EXPECT_TRUE(restartedTile.contains(QStringLiteral("<profileType>DNG</profileType>")))
        << restartedTile.toStdString();
    EXPECT_TRUE(restartedTile.contains(result + QStringLiteral("</qcSet>")))
        << restartedTile.toStdString();
    // The ends of the quality slider mark no patch and every patch.
    item.qaSliderChanged(0.0);
    EXPECT_LT(grid->deltaColorsLimit(), histogram.firstKey());
    item.qaSliderChanged(1.0);
    EXPECT_GT(grid->deltaColorsLimit(), histogram.lastKey());
    EXPECT_EQ(item.deltaEValue(), QString::number(grid->deltaColorsLimit() - 0.05, 'f', 1));

    UrlRecorder opened(QStringLiteral("file"));
    const QString pdf = home + QStringLiteral("/report.pdf");
    ASSERT_TRUE(road.writeReport(pdf));
    EXPECT_TRUE(ItemRoad::filesEndingIn(QDir::tempPath(), {".html"}).isEmpty());
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(QDir(opened.urls.at(0).toLocalFile()), QDir(home));
    EXPECT_EQ(opened.urls.at(1), QUrl::fromLocalFile(pdf));
    if (!ExternalTool::available("pdftotext") || !ExternalTool::available("pdfinfo"))
        GTEST_SKIP() << "no poppler tools to read the report";
    const QString text = QString::fromStdString(
        ExternalTool::run("pdftotext " + ExternalTool::quote(pdf.toStdString()) + " -"));
    EXPECT_TRUE(text.contains(QStringLiteral("Testcam T1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(kJobName));
    for (const zv_ReportPatch& patch : statistics.patches)
        EXPECT_TRUE(text.contains(patch.name)) << patch.name.toStdString();
    expectTruthfulReport(QString::fromStdString(ExternalTool::run(
                             "pdftotext -layout " + ExternalTool::quote(pdf.toStdString()) + " -")),
                         statistics);
    const std::string info =
        ExternalTool::run("pdfinfo " + ExternalTool::quote(pdf.toStdString()));
    EXPECT_TRUE(QString::fromStdString(info).contains(QRegularExpression("Pages:\\s+1\n")))
        << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
}

} // namespace

int main(int argc, char** argv) { return runItemRoadTests(argc, argv); }
