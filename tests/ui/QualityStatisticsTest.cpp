/*
 * Checks the quality figures, the marks painted over the patches and the hover information of the
 * patch grid item, with Little CMS as the reference. The base fixture renders published L*a*b*
 * values through a linear sRGB profile into a TIFF, loads it and gives the item the same profile,
 * so what is measured should come back as what was rendered. Setting the image profile fills the
 * item's statistics record and histogram; a later change to the job or target reaches them only
 * through updateStatistics or by clearing and setting the profile again. The derived fixtures
 * shift patch references by known amounts and read pixels back from the painted item.
 */
#include "TestJob.h"
#include "UiTestSupport.h"
#include "VelmorixAssets.h"
#include "zv_ImagePatchGridWidget.h"

#include "DeltaEHistogram.h"
#include "Image.h"
#include "PublishedCsv.h"
#include "RgbTestProfiles.h"
#include "StatisticsGroupSum.h"
#include "TempDir.h"
#include "ToleranceBarColor.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"

#include <QCoreApplication>
#include <QDir>
#include <QHoverEvent>

#include <gtest/gtest.h>

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The deviation divides by the number of values, not by one less: for 1, 2, 3 the mean square 14 /
// 3 minus the squared mean 4 is 2 / 3, whose root is 0.8165. An empty group gives zeros, not a
// division by zero.
TEST(StatisticsGroupSumTest, AverageDeviationAndPeakTable) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double average, peak, deviation;
        int count;
    } cases[] = {
        {"1, 2, 3", {1.0, 2.0, 3.0}, 2.0, 3.0, std::sqrt(14.0 / 3.0 - 4.0), 3},
        {"empty", {}, 0.0, 0.0, 0.0, 0},
        {"one value", {4.25}, 4.25, 4.25, 0.0, 1},
        // The first value sets the peak, even one below 0.
        {"below zero", {-1.0, -3.0}, -2.0, -1.0, 1.0, 2},
        {"equal values", {0.1, 0.1, 0.1}, 0.1, 0.1, 0.0, 3},
    };
    for (const Case& c : cases) {
        StatisticsGroupSum sum;
        for (double v : c.values)
            sum.add(v);
        const zv_ReportStatistics::Group group = sum.result();
        EXPECT_NEAR(group.average, c.average, 1e-12) << c.name;
        EXPECT_NEAR(group.peak, c.peak, 1e-12) << c.name;
        // Wider than the tolerance of the average, because a root magnifies rounding: an error of
        // 1e-16 under it becomes 1e-8.
        EXPECT_NEAR(group.standardDeviation, c.deviation, 1e-6) << c.name;
        // For equal values the difference under the root may round to just below zero, which must
        // not turn into a NaN.
        EXPECT_FALSE(std::isnan(group.standardDeviation)) << c.name;
        EXPECT_EQ(group.count, c.count) << c.name;
    }
    StatisticsGroupSum sum;
    for (double v : {1.0, 2.0, 3.0})
        sum.add(v);
    EXPECT_NEAR(sum.result().standardDeviation, 0.8165, 5e-5);
}

// The published 24 L*a*b* rendered through the linear sRGB profile into a 16-bit TIFF, one
// 100-pixel cell per patch; one patch lighter by kShift. The item measures it through the same
// profile.
class QualityStatisticsTest : public ::testing::Test {
protected:
    static constexpr int kColumns = 6;
    static constexpr int kRows = 4;
    static constexpr int kCell = 100;
    // Column 2 of row 3 is entry 3 * 6 + 2 = 20 of the row-by-row tables, a patch of the neutral
    // bottom row.
    static constexpr int kShiftedColumn = 2;
    static constexpr int kShiftedRow = 3;
    static constexpr double kShift = 4.0;

    void SetUp() override {
        const PublishedCsv table =
            PublishedCsv::read("charts/colorchecker24_reference_lab_d50_after_nov2014.csv");
        // The rows are addressed by patch number below, so the table has to be complete. A skip
        // here returns from this SetUp only; a derived fixture has to ask IsSkipped itself.
        if (table.rows.size() != 24)
            GTEST_SKIP() << "published chart table missing in " VELMOR_TESTDATA_DIR;
        ASSERT_TRUE(chart.loadColorChecker());
        chart.markGreyRow();
        cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
        cmsHPROFILE linear = createLinearSrgb();
        // Floating-point output can leave the range 0 to 1, which is how a colour outside the
        // linear sRGB gamut is recognised below.
        cmsHTRANSFORM transform = cmsCreateTransform(labProfile, TYPE_Lab_DBL, linear,
                                                     TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_NOOPTIMIZE);
        std::vector<uint16_t> pixels(size_t(kColumns * kCell * kRows * kCell * 3));
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const size_t i = size_t(row * kColumns + column);
                cmsCIELab lab{table.number(i, "L"), table.number(i, "a"), table.number(i, "b")};
                // The target keeps the published colour and only the rendered one is made lighter,
                // so the item should measure this patch 4 L* above its reference.
                chart.target.patch(unsigned(column), unsigned(row))->setLab(lab.L, lab.a, lab.b);
                if (column == kShiftedColumn && row == kShiftedRow)
                    lab.L += kShift;
                rendered[i] = lab;
                double rgb[3];
                cmsDoTransform(transform, &lab, rgb, 1);
                inGamut[i] = true;
                uint16_t words[3];
                for (int c = 0; c < 3; ++c) {
                    // Noted before clipping: a patch with any channel outside 0 to 1 is drawn in a
                    // clipped colour and cannot measure as its L*a*b*.
                    inGamut[i] = inGamut[i] && rgb[c] >= 0.0 && rgb[c] <= 1.0;
                    words[c] = uint16_t(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 65535.0));
                }
                // Fills the whole cell with one colour, so a sampling area of any size inside it
                // averages to exactly these words.
                for (int y = row * kCell; y < (row + 1) * kCell; ++y)
                    for (int x = column * kCell; x < (column + 1) * kCell; ++x)
                        std::copy_n(words, 3, &pixels[(size_t(y) * kColumns * kCell + x) * 3]);
            }
        cmsDeleteTransform(transform);
        cmsCloseProfile(linear);
        cmsCloseProfile(labProfile);
        // A second instance of the profile used for rendering, as the first is closed by now.
        // Measuring through the same primaries and curve makes the round trip return the rendered
        // L*a*b*.
        profile.reset(kRYN_openColorProfileFromData(savedAndClosed(createLinearSrgb())));
        ASSERT_TRUE(profile && profile->isValid());

        const std::string path = dir.file("chart.tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kColumns * kCell);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kRows * kCell);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // LZW loses nothing, so the samples read back are the words written.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // Compressed strips have to be written from the top scanline down.
        for (int y = 0; y < kRows * kCell; ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, &pixels[size_t(y) * kColumns * kCell * 3], uint32_t(y), 0),
                      1);
        // Closing writes out the last strip and the directory; the file cannot be loaded before
        // that.
        TIFFClose(tif);
        ASSERT_EQ(photo.loadImage(QString::fromStdString(path), false), Image::imageLoaded);

        job.target = &chart.target;
        job.grid = &grid;
        job.photo = &photo.rawImage();
        grid.setImageSize(QSize(kColumns * kCell, kRows * kCell));
        grid.setGridSize(kRows, kColumns);
        // The cells fill the picture without margins, so patch (column, row) covers the pixels
        // from (column * 100, row * 100) on.
        grid.setCorners(QPoint(0, 0), QPoint(kColumns * kCell, 0), QPoint(0, kRows * kCell),
                        QPoint(kColumns * kCell, kRows * kCell));
        item.setDefaultRGBProfilePath(
            writtenSRGBProfile(QString::fromStdString(dir.file("srgb.icc"))));
        item.setJob(&job);
        // Has to be the intent the chart was rendered with, or the white points would be treated
        // differently on the way back.
        item.setRenderingIntentToLab(kRYN_ColorWorldIF::relativeColorimetric);
    }

    // Selects the colour difference formula by its settings text: "ΔE 76" is reported as formula
    // 0, "ΔE 94" as 1 and "ΔE 2000" as 2. It computes nothing, so callers set it before the image
    // profile. The assertion leaves just this helper, not the calling test.
    void setFormula(const char* text) {
        auto* settings = dynamic_cast<zv_jobExpertSettings*>(job.getExpertSettings());
        ASSERT_NE(settings, nullptr);
        settings->applyProfileTypeICCRule(QStringLiteral("profileOptimization"),
                                          QString::fromUtf8(text), false);
    }

    TempDir dir;
    LoadedChart chart;
    PatchGrid grid;
    TestJob job;
    Image photo;
    std::unique_ptr<kRYN_ColorProfileIF> profile;
    // Both tables run row by row and are filled by SetUp: the L*a*b* put into the picture, shift
    // included, and whether linear sRGB could hold it.
    cmsCIELab rendered[kColumns * kRows];
    bool inGamut[kColumns * kRows];
    // Last member, so it is destroyed before the job, grid, chart and photograph it was set up
    // with.
    zv_ImagePatchGridWidget item;
};

TEST_F(QualityStatisticsTest, AgreesWithLittleCmsOnTheRenderedChart) {
    struct Case {
        const char* text;
        int formula;
    } cases[] = {{"ΔE 76", 0}, {"ΔE 2000", 2}};
    for (const Case& c : cases) {
        setFormula(c.text);
        item.setImageProfile(profile.get());
        const zv_ReportStatistics& statistics = item.reportStatistics();
        SCOPED_TRACE(c.text);
        EXPECT_EQ(statistics.formula, c.formula);
        ASSERT_EQ(statistics.patches.size(), kColumns * kRows);
        EXPECT_EQ(statistics.all.count, kColumns * kRows);
        EXPECT_EQ(statistics.uniformity.count, 0);
        EXPECT_EQ(statistics.reflection.count, 0);
        const zv_DeltaEThresholds thresholds = zv_DeltaEThresholds::fromSettings();
        int compared = 0;
        double sum = 0.0;
        for (int i = 0; i < kColumns * kRows; ++i) {
            const zv_ReportPatch& row = statistics.patches[i];
            EXPECT_EQ(row.index, i + 1);
            sum += row.deltaE;
            const cmsCIELab measured{row.measuredL, row.measuredA, row.measuredB};
            const cmsCIELab reference{row.referenceL, row.referenceA, row.referenceB};
            // The expected difference comes from the row's own colours, so this checks the formula
            // alone; the comparison with the rendered colours further down checks the measurement.
            const double expected = c.formula == 0 ? cmsDeltaE(&measured, &reference)
                                                   : cmsCIE2000DeltaE(&measured, &reference, 1, 1, 1);
            EXPECT_NEAR(row.deltaE, expected, 0.01) << row.name.toStdString();
            // Rows 18 to 23 are the bottom, neutral row, which the colour rule judges by limits of
            // its own.
            EXPECT_EQ(row.toleranceBarColor,
                      toleranceBarColor(row.deltaE, row.deltaL, row.deltaC, i >= 18, thresholds));
            // Clipped patches still have to satisfy the formula and colour checks above; they are
            // only left out of the comparison with what was meant to be rendered.
            if (!inGamut[i])
                continue;
            ++compared;
            EXPECT_NEAR(row.measuredL, rendered[i].L, 0.5) << row.name.toStdString();
            EXPECT_NEAR(row.measuredA, rendered[i].a, 0.5) << row.name.toStdString();
            EXPECT_NEAR(row.measuredB, rendered[i].b, 0.5) << row.name.toStdString();
        }
        EXPECT_GE(compared, 18) << "most of the chart lies inside the linear sRGB gamut";
        EXPECT_NEAR(statistics.all.average, sum / (kColumns * kRows), 1e-9);
        const zv_ReportPatch& shifted = statistics.patches[kShiftedRow * kColumns + kShiftedColumn];
        EXPECT_NEAR(shifted.measuredL - shifted.referenceL, kShift, 0.3);
        // Only ΔE 76 gives a pure lightness step back unchanged, as 4.0. ΔE 2000 weights
        // lightness, so its figure differs.
        if (c.formula == 0) {
            EXPECT_NEAR(shifted.deltaL, kShift, 0.3);
            EXPECT_NEAR(shifted.deltaE, kShift, 0.3);
        }
        EXPECT_GE(statistics.all.peak, shifted.deltaE);
        int histogramCount = 0;
        // The loop runs over the map's values, which are patch counts per ΔE; their sum has to be
        // the number of rows.
        for (int n : *item.getStatistics())
            histogramCount += n;
        EXPECT_EQ(histogramCount, kColumns * kRows);
        // Cleared so that setting the profile again in the next round computes the record with the
        // other formula.
        item.clearImageProfile();
    }
}

// Patch groups by type, and patches that give no row: an ignored one and one whose sampling
// area lies off the photograph (NaN, neither a row nor a group member nor a histogram entry).
TEST_F(QualityStatisticsTest, GroupsAndPatchesWithoutARow) {
    // Type 4 counts as reflection and type 3 as uniformity; type 1 is ignored. All four patches
    // lie outside the last column, so no patch is dropped for two reasons.
    chart.target.patch(0, 0)->setType(4);
    chart.target.patch(1, 0)->setType(4);
    chart.target.patch(2, 0)->setType(3);
    chart.target.patch(3, 0)->setType(1);
    // The grid runs one and a half cells past the right edge: the last column has no pixel.
    grid.setCorners(QPoint(0, 0), QPoint(kColumns * kCell + 150, 0), QPoint(0, kRows * kCell),
                    QPoint(kColumns * kCell + 150, kRows * kCell));
    item.setImageProfile(profile.get());
    const zv_ReportStatistics& statistics = item.reportStatistics();
    // Six columns over 750 pixels are 125 wide, so the last runs from 625 to 750, beyond the 600
    // pixels of the picture. That leaves 24 - 1 ignored - 4 off the picture = 19 rows.
    const int expected = kColumns * kRows - 1 - kRows;
    ASSERT_EQ(statistics.patches.size(), expected);
    EXPECT_EQ(statistics.all.count, expected);
    EXPECT_EQ(statistics.reflection.count, 2);
    EXPECT_EQ(statistics.uniformity.count, 1);
    for (const zv_ReportPatch& row : statistics.patches) {
        EXPECT_TRUE(std::isfinite(row.deltaE)) << row.name.toStdString();
        EXPECT_NE(row.name, chart.target.patch(3, 0)->name());
    }
    EXPECT_TRUE(std::isfinite(statistics.all.average));
    int histogramCount = 0;
    // The keys matter here: a patch without a value must not leave a NaN key in the histogram, and
    // the counts must match the rows.
    for (auto it = item.getStatistics()->cbegin(); it != item.getStatistics()->cend(); ++it) {
        EXPECT_TRUE(std::isfinite(it.key()));
        histogramCount += it.value();
    }
    EXPECT_EQ(histogramCount, expected);
}

// Factors above 1 take the white patch past the film curve's end, where the spline's end cubic
// would turn down again: the curve is read at 1.0 there, so the patch measures full white.
TEST_F(QualityStatisticsTest, FilmCurveIsReadWithinItsRange) {
    // The steep rise to 0.95 at the middle followed by a flat second half bends the end cubic
    // downwards, so it falls below 0.97 at 1.1 already.
    kRYN_Spline1 curve;
    curve.setPoint(0.0, 0.0);
    curve.setPoint(0.5, 0.95);
    curve.setPoint(1.0, 1.0);
    curve.calculate(true);
    ASSERT_LT(kRYN_Spline1(curve).value(1.1), 0.97) << "the spline turns down past its end";
    job.filmCurveSpline = &curve;
    job.setC1InsteadOfDCP(true);
    chart.target.setFactorCount(3);
    for (unsigned c = 0; c < 3; ++c)
        chart.target.setFactor(c, 1.3);
    item.setImageProfile(profile.get());
    const zv_ReportStatistics& statistics = item.reportStatistics();
    ASSERT_EQ(statistics.patches.size(), kColumns * kRows);
    const zv_ReportPatch& white = statistics.patches[3 * kColumns];
    for (int c = 0; c < 3; ++c)
        ASSERT_GT(white.device[c] * 1.3, 1.0) << c;
    EXPECT_NEAR(white.measuredL, 100.0, 0.5);
    EXPECT_NEAR(white.measuredA, 0.0, 0.5);
    EXPECT_NEAR(white.measuredB, 0.0, 0.5);
}

// The report's camera columns list the values its figures stand on: the Capture One TIFF's
// where the profile is judged on them, the shot's otherwise.
TEST_F(QualityStatisticsTest, CameraColumnsListTheValuesTheFiguresAreOn) {
    // Half of the shot's values, so the two sources cannot be confused: a sample of 40000 in the
    // shot is 20000 here.
    RawImage tiff(photo.rawImage());
    for (int y = 0; y < tiff.height(); ++y)
        for (int x = 0; x < tiff.width(); ++x)
            for (int c = 0; c < 3; ++c)
                tiff.setSample16(x, y, c, uint16_t(tiff.sample16(x, y, c) / 2));
    // A straight line from 0 to 1, so the film curve leaves the values as they are.
    kRYN_Spline1 identity;
    identity.setPoint(0.0, 0.0);
    identity.setPoint(1.0, 1.0);
    identity.calculate(true);
    job.filmCurveSpline = &identity;
    job.setC1InsteadOfDCP(true);
    job.tiff = &tiff;
    item.doMeasurement();
    for (const bool onTiff : {false, true}) {
        SCOPED_TRACE(onTiff ? "on the TIFF's values" : "on the shot's values");
        job.fitsOnTiff = onTiff;
        // The flag in the job does not reach the figures by itself; clearing and setting the
        // profile builds the record from the source now chosen.
        item.clearImageProfile();
        item.setImageProfile(profile.get());
        const zv_ReportStatistics& statistics = item.reportStatistics();
        ASSERT_EQ(statistics.patches.size(), kColumns * kRows);
        // The first patch of the chart and both ends of the bottom row. Entry 23 is column 5, row
        // 3, with its centre at (550, 350).
        for (int k : {0, 3 * kColumns, 4 * kColumns - 1}) {
            const int x = (k % kColumns) * kCell + kCell / 2;
            const int y = (k / kColumns) * kCell + kCell / 2;
            const RawImage& shown = onTiff ? tiff : photo.rawImage();
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(statistics.patches[k].device[c], shown.sample16(x, y, c) / 65535.0,
                            1e-4)
                    << k << " " << c;
        }
    }
}

// Without a conversion, target or job the record stays reset apart from the job's names.
TEST_F(QualityStatisticsTest, ResetRecordWithoutWhatItNeeds) {
    job.setProfileName(QStringLiteral("Studio <A&B>"));
    item.setImageProfile(profile.get());
    // A filled record first, so that the empty ones below show a real reset and not a record that
    // was never filled.
    ASSERT_FALSE(item.reportStatistics().patches.isEmpty());
    struct Case {
        const char* name;
        std::function<void()> change;
        // Whether the job is still there to give its names and formula to the record.
        bool named;
    } cases[] = {
        {"no image profile", [&] { item.clearImageProfile(); }, true},
        {"no target", [&] { job.target = nullptr; }, true},
        {"no grid", [&] { job.grid = nullptr; }, true},
        {"no job", [&] { item.setJob(nullptr); }, false},
    };
    for (const Case& c : cases) {
        // Puts back whatever the case before took away, so each case lacks one thing only.
        item.setJob(&job);
        job.target = &chart.target;
        job.grid = &grid;
        item.setImageProfile(profile.get());
        setFormula("ΔE 94");
        c.change();
        // The item is not told when a pointer inside the job changes, so the record has to be
        // asked for anew.
        item.updateStatistics();
        const zv_ReportStatistics& statistics = item.reportStatistics();
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(statistics.patches.isEmpty());
        EXPECT_EQ(statistics.all.count, 0);
        EXPECT_EQ(statistics.all.average, 0.0);
        EXPECT_EQ(statistics.all.peak, 0.0);
        EXPECT_EQ(statistics.all.standardDeviation, 0.0);
        EXPECT_TRUE(item.getStatistics()->isEmpty());
        // ΔE 94, number 1, comes from the job's settings. Without a job the record falls back to
        // 2, and its names are empty.
        EXPECT_EQ(statistics.formula, c.named ? 1 : 2);
        EXPECT_EQ(statistics.profileName, c.named ? QStringLiteral("Studio <A&B>") : QString());
        EXPECT_EQ(statistics.cameraName, c.named ? QStringLiteral("Test") : QString());
    }
}

} // namespace

namespace {

// QColor made from a QRgb drops the alpha, so results compare equal to opaque colour constants.
QColor pixelAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// The overlay on the rendered chart: each patch's reference set a known ΔE 76 (in L* only) from
// what the item measures, marks read back at the patch centres.
class PatchMarksTest : public QualityStatisticsTest {
protected:
    void SetUp() override {
        // A skip inside the base set-up returns to this point, and going on would use a profile
        // and a photograph that were never made. Hence the check right after it.
        QualityStatisticsTest::SetUp();
        if (IsSkipped())
            return;
        setFormula("ΔE 76");
        // One item pixel per picture pixel, so cell positions can be used on the painted image
        // unchanged.
        item.setSize(QSizeF(kColumns * kCell, kRows * kCell));
        item.setImageProfile(profile.get());
        // With a row for every patch, row * kColumns + column is a valid index into the record;
        // setDifference and the tests rely on it.
        ASSERT_EQ(item.reportStatistics().patches.size(), kColumns * kRows);
    }

    // Reference := measured + (dL, 0, 0) for the patch at (column, row).
    void setDifference(int column, int row, double dL) {
        // Moves only L*, so ΔE 76 is the absolute value of dL; a positive dL makes the patch
        // measure too dark. The record keeps its old differences until updateStatistics runs,
        // whereas painting takes the new reference at once.
        const zv_ReportPatch& measured = item.reportStatistics().patches[row * kColumns + column];
        chart.target.patch(unsigned(column), unsigned(row))
            ->setLab(measured.measuredL + dL, measured.measuredA, measured.measuredB);
    }

    // The centre of the cell, inside the mark: patch (2, 1) is read at (250, 150).
    QColor centre(const QImage& image, int column, int row) const {
        return pixelAt(image, column * kCell + kCell / 2, row * kCell + kCell / 2);
    }
};

const QColor kLightGreen(30, 255, 30);
const QColor kGreen(0, 240, 0);
const QColor kYellow(255, 255, 0);
const QColor kOrange(255, 200, 0);
const QColor kRed(255, 0, 0);

TEST_F(PatchMarksTest, ClassColoursOfRoundedDifferences) {
    struct Case {
        int column, row;
        double dL;
        QColor expected;
    } cases[] = {
        {0, 0, 2.9, kLightGreen},  {1, 0, 2.96, kGreen}, // 2.96 shows as 3.0: no longer light green
        {2, 0, 3.0, kGreen},       {3, 0, 4.9, kGreen},  {4, 0, 4.96, kYellow},
        {5, 0, 5.0, kYellow},      {0, 1, 7.1, kYellow}, {1, 1, 7.2, kOrange},
        {2, 1, 9.9, kOrange},      {3, 1, 9.96, kRed},   {4, 1, 10.0, kRed},
        {5, 1, -6.0, kYellow},
        // Neutral patches: |dL| 2.5 and ΔE 2.5 within the limits, 2.6 beyond.
        {1, 3, 2.5, kGreen},       {2, 3, 2.6, kRed},    {3, 3, -2.5, kGreen},
    };
    for (const Case& c : cases)
        setDifference(c.column, c.row, c.dL);
    // All references are in place before the one painting, since each case has a patch of its own
    // and they do not disturb each other.
    item.setDeltaColorsEnabled(true);
    const QImage image = paintedImage(item);
    for (const Case& c : cases)
        EXPECT_EQ(centre(image, c.column, c.row), c.expected)
            << "dL " << c.dL << " shown " << centre(image, c.column, c.row).name().toStdString();

    // The report does not round: 4.96 is green there, yellow on screen.
    item.updateStatistics();
    // Entry 4 is the patch in column 4 of the top row, the case with dL 4.96.
    const zv_ReportPatch& pinned = item.reportStatistics().patches[4];
    EXPECT_NEAR(pinned.deltaE, 4.96, 1e-4);
    EXPECT_EQ(pinned.toleranceBarColor, kGreen);

    // Disabled classes keep the screen colour: the measured L*a*b* on the display (sRGB here,
    // as Little CMS renders it), not the camera's raw values; the others still show.
    item.setGreenDeltaColorsEnabled(false);
    // Switching green off takes away the light green class as well, so patches of both kinds are
    // expected in their screen colour.
    const QImage withoutGreen = paintedImage(item);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toScreen = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8,
                                                INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(toScreen, nullptr);
    for (const Case& c : cases) {
        const QColor shown = centre(withoutGreen, c.column, c.row);
        // The record was updated after the references moved, but its measured colours are the
        // same, as the photograph and profile did not change.
        const zv_ReportPatch& patch = item.reportStatistics().patches[c.row * kColumns + c.column];
        const cmsCIELab measured{patch.measuredL, patch.measuredA, patch.measuredB};
        uint8_t rgb[3];
        cmsDoTransform(toScreen, &measured, rgb, 1);
        if (c.expected == kGreen || c.expected == kLightGreen) {
            // Up to 3 of 255 steps allow for the rounding of two different colour conversions.
            EXPECT_NEAR(shown.red(), rgb[0], 3) << "dL " << c.dL;
            EXPECT_NEAR(shown.green(), rgb[1], 3) << "dL " << c.dL;
            EXPECT_NEAR(shown.blue(), rgb[2], 3) << "dL " << c.dL;
        } else
            EXPECT_EQ(shown, c.expected) << "dL " << c.dL;
    }
    cmsDeleteTransform(toScreen);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
}

TEST_F(PatchMarksTest, ShowLimitMarksUpToTheRoundedLimit) {
    setDifference(0, 0, 2.0);
    setDifference(1, 0, 2.06);
    setDifference(2, 0, 1.0);
    // Setting the limit is enough to get marks; the delta colours are not switched on here. The
    // three differences are all below 3.0, so a mark that shows is light green.
    item.setDeltaColorsLimitForShow(2.0);
    const QImage image = paintedImage(item);
    EXPECT_EQ(centre(image, 0, 0), kLightGreen);
    EXPECT_NE(centre(image, 1, 0), kLightGreen) << "2.06 shows as 2.1, above the limit";
    EXPECT_EQ(centre(image, 2, 0), kLightGreen);
}

// The program's pictures are there before the item is made.
class LightnessMarksTest : public PatchMarksTest {
protected:
    // Runs once before the first fixture object is made, and so before its item member exists.
    static void SetUpTestSuite() { (void)loadVelmorixAssets(); }
};

// The lightness marks of an "LC" and a "BK" patch carry the lightning and the reflection icon,
// drawn twice 0.6 of the marked square's side across and centred on it: where an icon is opaque
// the icon shows, where it is clear the mark's colour does. Without a profile to measure
// through, the reference colour shows beside the mark in the square's top-left corner (a
// triangle to the middles of its upper and left sides), under the icon, and the class colour
// keeps the rest.
TEST_F(LightnessMarksTest, LightnessMarksCarryTheirIcons) {
    struct Case {
        int column, row, type;
        const char* control;
        const char* icon;
    } cases[] = {{1, 0, PatchIF::kLightnessControlType, "LC", ":/assets/icon-lightning2x.png"},
                 {4, 2, PatchIF::kBlackType, "BK", ":/assets/icon-reflection.png"}};
    for (const Case& c : cases) {
        PatchIF* patch = chart.target.patch(unsigned(c.column), unsigned(c.row));
        patch->setType(c.type);
        patch->setControl(QLatin1String(c.control));
    }
    item.setLightnessControlVisible(true);
    // The reference on the screen as Little CMS renders it (the display is sRGB here).
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toScreen =
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(toScreen, nullptr);
    for (const bool measured : {true, false}) {
        SCOPED_TRACE(measured ? "through the profile" : "without a profile");
        if (!measured)
            item.clearImageProfile();
        const QImage image = paintedImage(item);
        // The marked square is the middle half of the cell; a lone patch of its kind is in the
        // best class.
        const int half = kCell / 4;
        const int s = qRound(0.6 * 2 * half);
        const QColor best(0, 255, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.control);
            const PatchIF* patch = chart.target.patch(unsigned(c.column), unsigned(c.row));
            // The reference stored in the target, not a measured colour; it is expected in the
            // corner once the profile is gone.
            const cmsCIELab stored{patch->lab(0), patch->lab(1), patch->lab(2)};
            uint8_t rgb[3];
            cmsDoTransform(toScreen, &stored, rgb, 1);
            const QImage icon = QImage(QString::fromLatin1(c.icon))
                                    .scaled(2 * s, 2 * s, Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
            // A picture that could not be loaded gives an empty image, which stops the test here
            // with no pixel compared.
            ASSERT_EQ(icon.size(), QSize(2 * s, 2 * s));
            const QPoint centre(c.column * kCell + kCell / 2, c.row * kCell + kCell / 2);
            int opaque = 0, clear = 0, reference = 0, wrong = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    const QPoint at = centre - QPoint(s, s) + QPoint(x, y);
                    // The mark's outline runs along the square's edge, the corner's edge across
                    // it.
                    const int fromEdge = std::min(std::abs(std::abs(at.x() - centre.x()) - half),
                                                  std::abs(std::abs(at.y() - centre.y()) - half));
                    const bool inside = std::abs(at.x() - centre.x()) < half &&
                                        std::abs(at.y() - centre.y()) < half;
                    // Positive inside the corner triangle, 0 on its slanted edge. From the
                    // square's top-left corner, a point 5 right and 10 down gives 25 - 5 - 10 = 10
                    // and lies inside; 20 right and 20 down gives -15 and lies in the class
                    // colour.
                    const int intoCorner = half - (at.x() - centre.x() + half) -
                                           (at.y() - centre.y() + half);
                    // Pixels within 2 of an edge may be outline or blended and have no single
                    // expected colour.
                    if (fromEdge <= 2 || (!measured && std::abs(intoCorner) <= 2))
                        continue;
                    const QRgb drawn = icon.pixel(x, y);
                    const QColor shown = pixelAt(image, at.x(), at.y());
                    // Opaque icon pixels have to match exactly, also where the icon stands out
                    // beyond the square. Half-transparent ones fit none of the branches and are
                    // not judged.
                    if (qAlpha(drawn) == 255) {
                        ++opaque;
                        wrong += shown != QColor(drawn);
                    } else if (qAlpha(drawn) == 0 && inside && !measured && intoCorner > 0) {
                        ++reference;
                        wrong += std::abs(shown.red() - rgb[0]) > 3 ||
                                 std::abs(shown.green() - rgb[1]) > 3 ||
                                 std::abs(shown.blue() - rgb[2]) > 3;
                    } else if (qAlpha(drawn) == 0 && inside) {
                        ++clear;
                        wrong += shown != best;
                    }
                }
            // Minimum counts for each kind of pixel, so that zero wrong ones cannot come from
            // having compared nothing.
            EXPECT_GT(opaque, 20);
            EXPECT_GT(clear, 50);
            if (!measured) {
                EXPECT_GT(reference, 10);
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    cmsDeleteTransform(toScreen);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
}

TEST_F(PatchMarksTest, NothingMeasuredGetsNoFill) {
    // A NaN in the first channel alone is enough to make a patch count as not measured.
    for (int i = 0; chart.target.patchAt(i); ++i)
        chart.target.patchAt(i)->setValue(0, std::numeric_limits<double>::quiet_NaN());
    const QImage image = paintedImage(item);
    EXPECT_EQ(centre(image, 0, 0), QColor(100, 100, 100)) << "a NaN patch gets no fill";
}

TEST_F(PatchMarksTest, HoverReportsThePatchAndTheMean) {
    struct Info {
        bool show = false;
        bool grey = false;
        // Starting values that no real difference can have, so a signal that never came would be
        // noticed.
        double delE = -1.0, avgDE = -1.0, maxDE = -1.0;
    } info;
    int pickers = 0;
    QObject::connect(&item, &zv_ImagePatchGridWidget::patchInfo,
                     [&](bool show, int, int, bool isGrey, QColor, QColor, double, double, double,
                         double, double, double, double, double, double, double, double, double,
                         double, double, double, double delE, double avgDE, double maxDE) {
                         info = {show, isGrey, delE, avgDE, maxDE};
                     });
    QObject::connect(&item, &zv_ImagePatchGridWidget::pickerInfo, [&](int, int) { ++pickers; });
    const auto hover = [&](QPoint at) {
        QHoverEvent event(QEvent::HoverMove, at, at);
        // sendEvent delivers before it returns, so the signal handlers above have run and the
        // results can be checked straight away.
        QCoreApplication::sendEvent(&item, &event);
    };
    // Position (350, 350) is the centre of column 3, row 3, a neutral patch and entry 21 of the
    // record.
    hover(QPoint(3 * kCell + kCell / 2, 3 * kCell + kCell / 2));
    ASSERT_TRUE(info.show);
    EXPECT_TRUE(info.grey);
    EXPECT_EQ(pickers, 1);
    const zv_ReportStatistics& statistics = item.reportStatistics();
    EXPECT_NEAR(info.delE, statistics.patches[3 * kColumns + 3].deltaE, 1e-9);
    // Its average is the report's, not the median of the histogram.
    EXPECT_NEAR(info.avgDE, statistics.all.average, 1e-9);
    EXPECT_NE(info.avgDE, histogramMedian(*item.getStatistics()));
    EXPECT_DOUBLE_EQ(info.maxDE, statistics.all.peak);
    hover(QPoint(-5, kCell / 2));
    EXPECT_FALSE(info.show) << "outside the grid";
    // The picker signal comes for each move, also outside the grid, where the patch information is
    // only told to hide.
    EXPECT_EQ(pickers, 2);
}

// Handles per stage, and patch boundaries that all show for odd and even counts.
TEST_F(PatchMarksTest, HandlesAndGridLines) {
    // A chart without patch data: the grid lines need no more than the numbers of columns and rows
    // set below.
    LoadedChart empty;
    job.target = &empty.target;
    const QColor background(100, 100, 100);
    grid.setCorners(QPoint(0, 50), QPoint(600, 50), QPoint(0, 350), QPoint(600, 350));
    struct Lines {
        int columns, rows;
    } layouts[] = {{5, 3}, {6, 4}, {5, 4}, {6, 3}};
    for (const Lines& l : layouts) {
        empty.target.setColumns(l.columns);
        empty.target.setRows(l.rows);
        const QImage image = paintedImage(item);
        for (int k = 1; k < l.columns; ++k) {
            const int x = 600 * k / l.columns;
            // Both heights miss the row lines, which lie at 150 and 250 for three rows and at 125,
            // 200 and 275 for four, so a hit is the column line itself.
            for (int y : {100, 300})
                EXPECT_NE(pixelAt(image, x, y), background)
                    << l.columns << "x" << l.rows << " column line " << k << " at y " << y;
        }
        for (int k = 1; k < l.rows; ++k) {
            // The grid starts at y = 50 and is 300 high: the lines of a four-row layout are at
            // 125, 200 and 275.
            const int y = 50 + 300 * k / l.rows;
            for (int x : {100, 500})
                EXPECT_NE(pixelAt(image, x, y), background)
                    << l.columns << "x" << l.rows << " row line " << k << " at x " << x;
        }
    }
    empty.target.setColumns(6);
    empty.target.setRows(4);
    // Moved away from the picture's edges, so that every handle and the point read beside its
    // centre lie inside the painted image.
    grid.setCorners(QPoint(100, 60), QPoint(500, 60), QPoint(100, 340), QPoint(500, 340));
    const auto handlesShown = [&] {
        const QImage image = paintedImage(item);
        int shown = 0;
        for (int h = 0; h < 9; ++h) {
            // Off the grid lines, which cross the discs.
            const QPoint at = grid.handle(h) + QPoint(4, 4);
            // Counts the handles whose disc colour is found; each call of the lambda paints anew
            // and so sees the switches set since the last one.
            shown += pixelAt(image, at.x(), at.y()) == QColor(53, 219, 144);
        }
        return shown;
    };
    EXPECT_EQ(handlesShown(), 0) << "a fixed grid shows no handle";
    item.setGridMovable(true);
    EXPECT_EQ(handlesShown(), 4);
    item.setMaskExtended(true);
    EXPECT_EQ(handlesShown(), 9);
}

} // namespace
