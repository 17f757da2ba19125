/*
 * Checks how the patch grid item measures a chart photograph, against a synthetic camera picture
 * whose patch values are known. The fixture writes the picture with a text file of its true
 * values, decodes it, reads the truth back, lays the grid over the patches and hands the item
 * everything through one job. Each test calls doMeasurement, which fills the target's patch values
 * and fits a quick profile to them. Tests that look into the profile's input go on to
 * computeWhiteFactors and makeQuickProfileInput, in that order, since the factors are an argument
 * of the second. Little CMS is the independent judge of the built profile.
 */
#include "TestJob.h"
#include "UiTestSupport.h"
#include "zv_ImagePatchGridWidget.h"

#include "CfaDngWriter.h"
#include "ChartScene.h"
#include "ProfileFigures.h"
#include "RawDecoder.h"
#include "TempDir.h"
#include "builders/EngineEntry.h"
#include "data/Config.h"

#include <QDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace {

// A decoded CFA photograph of the 24-patch chart as a real camera sees it under D50, its truth in
// the side file, the chart loaded with the fixtures' reference and the grid on the side file's
// patch rectangles.
class MeasurementTest : public ::testing::Test {
protected:
    static constexpr int kColumns = 6;
    static constexpr int kRows = 4;

    // A skip or a failed assertion ends the set-up at once and Google Test leaves out the test
    // body, so the tests can rely on a full truth table, a decoded photograph and a wired job.
    void SetUp() override {
        GetConfig()->init(QDir::tempPath().toStdString(), QDir::tempPath().toStdString(),
                          "Velmorix tests \xc3\xa9");
        const auto chart = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Canon_EOS_5D_Mark_III", "D50");
        if (chart.empty())
            GTEST_SKIP() << "chart spectra, camera sensitivities or D50 not in " VELMOR_TESTDATA_DIR;
        CfaDngSettings settings;
        settings.width = 600;
        settings.height = 400;
        settings.patches = CfaDngWriter::patchGrid(600, 400, kColumns, kRows, chart);
        const std::string path = dir.file("chart.dng");
        const std::string sidePath = dir.file("chart.txt");
        ASSERT_TRUE(CfaDngWriter::write(path, settings));
        ASSERT_TRUE(CfaDngWriter::writeSideFile(sidePath, settings));
        ASSERT_EQ(RawDecoder::decode(QString::fromStdString(path), &photo, nullptr, 2000),
                  RawDecoder::Status::Decoded);
        std::ifstream side(sidePath);
        // A new stream takes the global C++ locale; the classic one makes sure that the decimal
        // point in the patch values is read as such.
        side.imbue(std::locale::classic());
        std::string word;
        CfaDngPatch patch;
        // An incomplete record ends the loop without being added, and the count check below
        // catches a short or misread file. Records run row by row, so the patch at (column, row)
        // is truth[row * kColumns + column].
        while (side >> word >> patch.x >> patch.y >> patch.width >> patch.height >> patch.rgb[0] >>
               patch.rgb[1] >> patch.rgb[2])
            truth.push_back(patch);
        ASSERT_EQ(truth.size(), size_t(kColumns * kRows));
        ASSERT_TRUE(chartData.loadColorChecker());
        chartData.markGreyRow();

        job.target = &chartData.target;
        job.grid = &grid;
        job.photo = &photo;
        grid.setImageSize(QSize(photo.width(), photo.height()));
        placeGrid(QPoint(0, 0));
        item.setDefaultRGBProfilePath(
            writtenSRGBProfile(QString::fromStdString(dir.file("srgb.icc"))));
        item.setJob(&job);
    }

    // The lattice from the side file: each patch is the middle three quarters of its cell.
    void placeGrid(QPoint shift) {
        // truth[1] is the right-hand neighbour of the first patch, truth[kColumns] the first patch
        // of the second row. The margin is an eighth of the pitch on each side: with a pitch of
        // 100 and a first patch at x = 12, the cell starts at 12 - 100 / 8 = 0 in whole pixels.
        const int pitchX = truth[1].x - truth[0].x;
        const int pitchY = truth[kColumns].y - truth[0].y;
        const QPoint topLeft = QPoint(truth[0].x - pitchX / 8, truth[0].y - pitchY / 8) + shift;
        // The size goes in as rows, then columns, while target.patch takes column, then row. The
        // corners follow as top left, top right, bottom left, bottom right.
        grid.setGridSize(kRows, kColumns);
        grid.setCorners(topLeft, topLeft + QPoint(kColumns * pitchX, 0),
                        topLeft + QPoint(0, kRows * pitchY),
                        topLeft + QPoint(kColumns * pitchX, kRows * pitchY));
    }

    // With a pitch of 100 the grid moves 50 pixels to the right, so the centres of its cells fall
    // on the borders between the chart's cells.
    QPoint halfPatch() const { return QPoint((truth[1].x - truth[0].x) / 2, 0); }

    TempDir dir;
    RawImage photo;
    std::vector<CfaDngPatch> truth;
    LoadedChart chartData;
    PatchGrid grid;
    TestJob job;
    // Declared last and so destroyed first: the item goes before the job, grid, chart and
    // photograph whose addresses were handed out in SetUp.
    zv_ImagePatchGridWidget item;
};

TEST_F(MeasurementTest, MeasuresTheTruthAndRatesTheGrid) {
    float good = 0.0f;
    item.doMeasurement(&good);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const PatchIF* patch = chartData.target.patch(unsigned(column), unsigned(row));
            ASSERT_NE(patch, nullptr);
            // Patch values are on the 16-bit scale, hence the division. The tolerance of 2e-4 is
            // about 13 of the 65535 steps.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(patch->value(c) / 65535.0, truth[size_t(row * kColumns + column)].rgb[c],
                            2e-4)
                    << "patch " << column << "," << row << " channel " << c;
        }
    std::cout << "quick mean of the placed grid: " << good << "\n";
    EXPECT_GE(good, 0.0f);
    EXPECT_LT(good, 10.0f);
    // Both readings tried, the tie kept normal; the grid saved once, with the display transform.
    EXPECT_EQ(job.reads, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(job.savedRotations, std::vector<int>{0});
    EXPECT_FLOAT_EQ(float(item.quickProfileMeanDeltaE()), good);
    EXPECT_FALSE(item.isQuickProfileStale());

    placeGrid(halfPatch());
    float moved = 0.0f;
    item.doMeasurement(&moved);
    std::cout << "quick mean with the grid moved by half a patch: " << moved << "\n";
    // The out parameter carries the mean of the latest measurement, even a bad one, while the item
    // holds on to the fit it had: quickProfileMeanDeltaE still gives the first figure and no
    // second rotation is saved.
    EXPECT_GT(moved, good + 5.0f);
    EXPECT_EQ(job.savedRotations.size(), 1u) << "a worse fit replaced the display transform";
    EXPECT_FLOAT_EQ(float(item.quickProfileMeanDeltaE()), good);
}

// A chart whose data read two ways keeps the reading with the smaller mean; a tie keeps normal,
// and a reading whose quick profile fails never wins.
TEST_F(MeasurementTest, PicksTheBetterReading) {
    const QString right = fixtureText("colorchecker24_reference_lab.cgats");
    // The same file with the L*a*b* of the colour rows turned by one patch.
    QStringList lines = right.split('\n');
    // QStringList::indexOf matches the expression against the whole line, so the trailing ".*" is
    // needed to find the data row numbered 1. The header lies above it, hence an index greater
    // than 0.
    const int first = lines.indexOf(QRegExp("^1\\t.*"));
    ASSERT_GT(first, 0);
    QStringList wrongLines = lines;
    // Fields 3 to 5 hold L*, a* and b*. The values come from the untouched lines, so row 17, which
    // wraps round to row 0, gets that row's original colour and not the one already replaced. The
    // rows after these 18 stay right.
    for (int i = 0; i < 18; ++i) {
        QStringList mine = lines[first + i].split('\t');
        const QStringList next = lines[first + (i + 1) % 18].split('\t');
        for (int f = 3; f < 6; ++f)
            mine[f] = next[f];
        wrongLines[first + i] = mine.join('\t');
    }
    const QString wrong = wrongLines.join('\n');
    // A reading that leaves every patch ignored gets no quick profile.
    std::vector<int> types;
    for (int i = 0; chartData.target.patchAt(i); ++i)
        types.push_back(chartData.target.patchAt(i)->type());
    struct Case {
        const char* name;
        QString normal;
        QString alternative;
        // The argument of the last read: true where the alternative reading has to be kept.
        bool expectedLast;
        bool normalFails = false;
        bool alternativeFails = false;
    } cases[] = {
        {"normal right", right, wrong, false},
        {"alternative right", wrong, right, true},
        {"a tie", right, right, false},
        {"the alternative fails", right, right, false, false, true},
        {"the normal fails", right, right, true, true, false},
        {"both fail", right, right, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.reads.clear();
        // Runs on each read that doMeasurement asks for and loads the reference text of that
        // reading. The types are written every time, so a reading that works takes back the
        // ignored types that a failing one left on the same target.
        job.onRead = [&](bool alternative) {
            chartData.target.loadReferenceFromISO12642(alternative ? c.alternative : c.normal, 2);
            const bool fails = alternative ? c.alternativeFails : c.normalFails;
            for (size_t i = 0; i < types.size(); ++i)
                chartData.target.patchAt(int(i))->setType(fails ? PatchIF::kIgnoredType : types[i]);
        };
        float mean = 0.0f;
        item.doMeasurement(&mean);
        // Two trial reads and a final one of the winner, which leaves the target holding the
        // chosen reference.
        ASSERT_EQ(job.reads.size(), 3u);
        EXPECT_EQ(job.reads.back(), c.expectedLast);
        if (c.normalFails && c.alternativeFails) {
            // With no quick profile from either reading the mean is -1, and the normal reading is
            // the one left in the target.
            EXPECT_EQ(mean, -1.0f);
        } else {
            EXPECT_GE(mean, 0.0f);
            EXPECT_LT(mean, 10.0f);
        }
    }
}

TEST_F(MeasurementTest, QuickProfileInputAndLittleCmsAgree) {
    PatchIF* ignored = chartData.target.patch(1, 0);
    ignored->setType(1);
    ignored->setControl(QStringLiteral("I"));
    item.doMeasurement();
    // A patch off the photograph has no value.
    PatchIF* offPhoto = chartData.target.patch(2, 1);
    offPhoto->setValue(0, std::numeric_limits<double>::quiet_NaN());
    item.computeWhiteFactors(&grid, &chartData.target);
    // The factors have to come out valid although one patch is ignored and another holds a NaN.
    ASSERT_TRUE(chartData.target.factorsValid(3));
    double factors[3];
    for (int c = 0; c < 3; ++c)
        factors[c] = chartData.target.factor(unsigned(c));
    // "GBW" is the patch in the bottom row's first column: its brightest channel gets 1.0.
    const CfaDngPatch& white = truth[size_t(3 * kColumns)];
    // Each factor lifts its channel to the brightest one: a white of (0.8, 0.9, 0.6) gives 1.125,
    // 1.0 and 1.5.
    const double whiteMax = std::max({white.rgb[0], white.rgb[1], white.rgb[2]});
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(factors[c], whiteMax / white.rgb[c], 2e-3) << c;

    const QuickProfileInput input = item.makeQuickProfileInput(factors, 1.0, false);
    ASSERT_EQ(input.count, kColumns * kRows);
    EXPECT_TRUE(input.filmCurveTiff.empty());
    for (int column = 0; column < kColumns; ++column)
        for (int row = 0; row < kRows; ++row) {
            // The engine's arrays run column by column, the truth row by row. Patch (2, 1) is
            // entry 2 * 4 + 1 = 9 here but truth[1 * 6 + 2] = truth[8].
            const size_t k = size_t(column * kRows + row);
            const PatchIF* patch = chartData.target.patch(unsigned(column), unsigned(row));
            const std::string controls(&input.controls[3 * k], 3);
            SCOPED_TRACE("patch " + std::to_string(column) + "," + std::to_string(row));
            // Both kinds stay in the arrays, so the count remains 24. They are flagged, and the
            // patch without a value gets the code "I" as well, though its own control was never
            // changed.
            if (patch == ignored || patch == offPhoto) {
                EXPECT_EQ(input.ignore[k], 1);
                EXPECT_EQ(controls, std::string("I\0\0", 3));
                continue;
            }
            EXPECT_EQ(input.ignore[k], 0);
            // Codes take exactly three bytes, cut or filled up with zeros and without a
            // terminator: "GB" becomes 'G', 'B', 0.
            const QByteArray code = patch->control().toLatin1();
            EXPECT_EQ(controls, (code + QByteArray(3, '\0')).left(3).toStdString());
            for (int c = 0; c < 3; ++c) {
                // Device values are white balanced, clipped at 1.0 and scaled to 255: 0.5 with a
                // factor of 1.5 gives 191.25. The factor magnifies the measuring error too, so the
                // tolerance grows with it.
                const double expected =
                    std::min(truth[size_t(row * kColumns + column)].rgb[c] * factors[c], 1.0) * 255.0;
                EXPECT_NEAR(input.device[3 * k + size_t(c)], expected, 2e-4 * 255.0 * factors[c]);
                EXPECT_FLOAT_EQ(float(input.reference[3 * k + size_t(c)]), patch->xyz(c));
            }
        }
    // Entry 3 is column 0, row 3 and entry 7 is column 1, row 3: the first two patches of the
    // bottom row.
    EXPECT_EQ(std::string(&input.controls[3 * 3], 3), "GBW");
    EXPECT_EQ(std::string(&input.controls[3 * 7], 3), std::string("GB\0", 3));

    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    float mean = -1.0f;
    float maximum = -1.0f;
    ASSERT_EQ(BuildInMemoryProfile(&bytes, &size, "QuickProfile", GetConfig()->baseString().c_str(),
                                   input.count, input.ignore.data(), input.controls.data(),
                                   input.device.data(), input.reference.data(), 0, true, &mean,
                                   &maximum, nullptr, nullptr, nullptr),
              0);
    // Little CMS works on its own copy of the memory block, so the engine's bytes can be freed
    // before the profile is used, and also when opening it failed.
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes, size);
    std::free(bytes);
    ASSERT_NE(profile, nullptr) << "Little CMS cannot open the quick profile";
    // The quick profile takes the reference as given, without white mapping.
    Triples device;
    Triples referenceLab;
    // Leaving the flagged patches out of both lists keeps device values and references paired: 22
    // of the 24 remain.
    for (size_t k = 0; k < size_t(input.count); ++k) {
        if (input.ignore[k])
            continue;
        device.push_back({input.device[3 * k], input.device[3 * k + 1], input.device[3 * k + 2]});
        referenceLab.push_back(xyzToLabD50(
            {input.reference[3 * k], input.reference[3 * k + 1], input.reference[3 * k + 2]}));
    }
    const Triples fitted = throughProfile(profile, device);
    cmsCloseProfile(profile);
    ASSERT_EQ(fitted.size(), device.size());
    const Figures figures = compareLab(fitted, referenceLab);
    std::cout << "engine mean " << mean << ", Little CMS CIE76 mean " << figures.mean76 << "\n";
    EXPECT_NEAR(figures.mean76, mean, 0.1);
}

// The quick profile's copyright is the program's base text, read back by Little CMS as the
// characters it was given; what Latin-1 cannot hold is one "?".
TEST_F(MeasurementTest, QuickProfileCopyrightIsTheBaseText) {
    item.doMeasurement();
    item.computeWhiteFactors(&grid, &chartData.target);
    double factors[3];
    for (int c = 0; c < 3; ++c)
        factors[c] = chartData.target.factor(unsigned(c));
    const QuickProfileInput input = item.makeQuickProfileInput(factors, 1.0, false);
    struct Case {
        const char* baseText; // UTF-8
        std::wstring read;
    };
    const Case cases[] = {
        {"M\xc3\xbcller", L"M\u00fcller"},
        {"\xc2\xa9 2026 M\xc3\xbcller GmbH", L"\u00a9 2026 M\u00fcller GmbH"},
        {"Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac", L"Zo\u00eb ??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseText);
        // Only the base text changes between the cases, so the input made above serves them all.
        // SetUp puts the usual text back before the next test of this fixture.
        GetConfig()->init(QDir::tempPath().toStdString(), QDir::tempPath().toStdString(),
                          c.baseText);
        uint32_t size = 0;
        float mean = -1.0f;
        const EngineBytes bytes = quickProfileOf(input, input.device, &size, &mean);
        ASSERT_TRUE(bytes);
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.get(), size);
        ASSERT_NE(profile, nullptr);
        // The tag belongs to the open profile, so its text has to be copied out before the profile
        // is closed.
        const auto* copyright = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigCopyrightTag));
        ASSERT_NE(copyright, nullptr);
        wchar_t text[64] = {};
        // The buffer size is given in bytes, not in characters.
        cmsMLUgetWide(copyright, "en", "US", text, sizeof text);
        cmsCloseProfile(profile);
        EXPECT_EQ(std::wstring(text), c.read);
    }
}

} // namespace

namespace {

// Once a quick profile is installed the photograph is shown through it: the raw camera values of
// the white patch come out nearly white, whatever the display pixmap holds.
TEST_F(MeasurementTest, PaintsTheRawPhotographThroughTheQuickProfile) {
    QPixmap grey(photo.width(), photo.height());
    grey.fill(QColor(60, 60, 60));
    // Item and photograph have the same size, so a position in the photograph is the same position
    // in the painted image.
    item.setSize(QSizeF(photo.width(), photo.height()));
    item.setPixmap(&grey, &photo);
    const CfaDngPatch& white = truth[size_t(3 * kColumns)];
    // Inside the patch, off the sampling area that the patch marks fill.
    const QPoint centre(white.x + white.width / 8, white.y + white.height / 8);
    // Before a measurement the pixmap shows. Its dark grey is far from the 220 asked for below, so
    // the two sources cannot be mixed up.
    EXPECT_EQ(QColor(paintedImage(item).pixel(centre)), QColor(60, 60, 60));
    float mean = -1.0f;
    item.doMeasurement(&mean);
    ASSERT_LT(mean, 10.0f);
    const QColor shown(paintedImage(item).pixel(centre));
    EXPECT_GT(shown.red(), 220) << shown.name().toStdString();
    EXPECT_GT(shown.green(), 220) << shown.name().toStdString();
    EXPECT_GT(shown.blue(), 220) << shown.name().toStdString();
}

} // namespace
