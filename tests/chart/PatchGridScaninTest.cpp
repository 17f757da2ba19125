/*
 * Draws a chart of 24 patches with known geometry, measures it both with ArgyllCMS's scanin and
 * with PatchGrid, and compares the means patch by patch. The same noisy image goes to scanin as a
 * TIFF file and to the grid as a RawImage, so differences come from the measuring and not from the
 * picture. The results of scanin are read back from the .ti3 file it leaves beside the TIFF and
 * are looked up by patch name. The test is skipped where the tool or its reference files are not
 * installed.
 */
#include "CellTarget.h"
#include "ExternalTool.h"
#include "PatchGrid.h"
#include "RawImage.h"
#include "RenderedChart.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ArgyllCMS's description of the 24-patch chart, read in place: patches of 46 x 46 units from
// (12, 11.5) in steps of 52.5, fiducial marks at the corners of the board (330 x 228 units).
const char* const kArgyllRef = "/usr/share/color/argyll/ref";
constexpr double kScale = 3.0; // image pixels per chart unit
constexpr double kPatchLeft = 12.0, kPatchTop = 11.5, kPatchStep = 52.5, kPatchSize = 46.0;

bool writeRgbTiff(const QImage& image, const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    // The image is drawn with 4 bytes per pixel, while the tags above announce three 8-bit
    // samples, so it is converted to packed RGB first.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    bool ok = true;
    // Lines are written one at a time because QImage may pad them to a multiple of 4 bytes. The
    // loop stops at the first failure, and the file is still closed afterwards.
    for (int y = 0; y < rgb.height() && ok; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uchar*>(rgb.constScanLine(y)), uint32_t(y)) == 1;
    TIFFClose(tiff);
    return ok;
}

// Per SAMPLE_ID, the RGB_R, RGB_G, RGB_B columns of a .ti3 file.
std::map<std::string, std::vector<double>> readTi3Rgb(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> fields;
    std::map<std::string, std::vector<double>> rgb;
    bool inFormat = false, inData = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words.imbue(std::locale::classic());
        std::string word;
        words >> word;
        if (word == "BEGIN_DATA_FORMAT") {
            inFormat = true;
        } else if (word == "END_DATA_FORMAT") {
            inFormat = false;
        } else if (word == "BEGIN_DATA") {
            inData = true;
        } else if (word == "END_DATA") {
            inData = false;
        } else if (inFormat) {
            // The first word of the line has already been read to test for the block markers, so
            // it is stored before the next one is fetched.
            do
                fields.push_back(word);
            while (words >> word);
        } else if (inData && !word.empty()) {
            // The first column serves as the key of the row, whatever its name. Later words are
            // paired with the field names in order, until either runs out.
            std::map<std::string, std::string> row{{fields.at(0), word}};
            for (size_t i = 1; i < fields.size() && words >> word; ++i)
                row[fields[i]] = word;
            for (const char* channel : {"RGB_R", "RGB_G", "RGB_B"})
                rgb[row[fields.at(0)]].push_back(PublishedCsv::number(row[channel]));
        }
    }
    return rgb;
}

} // namespace

// The 24-patch chart drawn with ArgyllCMS's geometry and some noise: the grid's patch means
// agree with scanin's true means within 0.5 on its 0-100 scale.
TEST(PatchGridScanin, MeansAgreeWithArgyll) {
    if (!ExternalTool::available("scanin"))
        GTEST_SKIP() << "ArgyllCMS scanin is not installed";
    const std::string cht = std::string(kArgyllRef) + "/ColorChecker.cht";
    const std::string cie = std::string(kArgyllRef) + "/ColorChecker.cie";
    if (!std::ifstream(cht) || !std::ifstream(cie))
        GTEST_SKIP() << "ArgyllCMS's ColorChecker reference files are not installed";

    const ChartLayout chart = colorChecker24();
    QImage image(int(330 * kScale), int(228 * kScale), QImage::Format_RGB32);
    image.fill(QColor(40, 40, 40));
    {
        // The inner block ends the painter before the noise is added, since the pixels should not
        // be changed while a painter is still active on the image.
        QPainter painter(&image);
        for (int r = 0; r < chart.rows; ++r)
            for (int c = 0; c < chart.columns; ++c)
                painter.fillRect(QRectF((kPatchLeft + c * kPatchStep) * kScale,
                                        (kPatchTop + r * kPatchStep) * kScale, kPatchSize * kScale,
                                        kPatchSize * kScale),
                                 chart.colours[size_t(r * chart.columns + c)]);
    }
    addNoise(&image, 3.0);
    TempDir dir;
    const std::string tiff = dir.file("chart.tif");
    ASSERT_TRUE(writeRgbTiff(image, tiff));
    // Four points as x, y pairs in chart units, clockwise from the top left. They are scaled by 3
    // to image pixels, so the first becomes 30, 29.25.
    const double fiducials[8] = {10.0, 9.75, 321.25, 9.75, 321.26, 217.0, 10.0, 217.0};
    std::ostringstream marks;
    // Commas separate the coordinates, so the decimals need a point whatever the global locale is.
    marks.imbue(std::locale::classic());
    for (int i = 0; i < 8; ++i)
        marks << (i ? "," : "") << fiducials[i] * kScale;
    int exitCode = 0;
    const std::string output = ExternalTool::run("scanin -v -m -F " + marks.str() + " '" + tiff +
                                                     "' '" + cht + "' '" + cie + "' 2>&1",
                                                 &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    const auto argyll = readTi3Rgb(dir.file("chart.ti3"));
    ASSERT_EQ(argyll.size(), 24u) << output;

    // The lattice of cells around the patches: half a gutter beyond the outer patches.
    const double gutter = (kPatchStep - kPatchSize) / 2.0;
    const double left = (kPatchLeft - gutter) * kScale, top = (kPatchTop - gutter) * kScale;
    const double right = left + 6 * kPatchStep * kScale, bottom = top + 4 * kPatchStep * kScale;
    PatchGrid grid;
    grid.setImageSize(image.size());
    grid.setGridSize(chart.rows, chart.columns);
    grid.setCorners(QPointF(left, top).toPoint(), QPointF(right, top).toPoint(),
                    QPointF(left, bottom).toPoint(), QPointF(right, bottom).toPoint());
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    RawImage raw(rgb.width(), rgb.height(), 3, 8, "", "", "");
    for (int y = 0; y < rgb.height(); ++y)
        std::copy(rgb.constScanLine(y), rgb.constScanLine(y) + 3 * rgb.width(), raw.row8(y));
    // Takes columns before rows, the reverse of setGridSize above.
    CellTarget target(chart.columns, chart.rows);
    for (int r = 0; r < chart.rows; ++r) {
        for (int c = 0; c < chart.columns; ++c) {
            // Must come before measurePatch, which measures inside the quad computed here. The
            // factor 0.5 keeps to the middle half of the cell in both directions, well away from
            // the patch borders.
            grid.computeSampleQuad(c, r, 0.5);
            grid.measurePatch(c, r, &target, &raw, false);
            // Rows become letters and columns count from 1, so row 0, column 0 is A01 and row 3,
            // column 5 is D06. The fixed "0" is enough because there are fewer than ten columns.
            const std::string id = std::string(1, char('A' + r)) + "0" + std::to_string(c + 1);
            SCOPED_TRACE(id);
            ASSERT_EQ(argyll.count(id), 1u);
            // Grid values are on a 16-bit scale even for this 8-bit image, so 65535 becomes 100
            // before the comparison.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(target.patch(unsigned(c), unsigned(r))->value(ch) * 100.0 / 65535.0,
                            argyll.at(id)[size_t(ch)], 0.5)
                    << "channel " << ch;
        }
    }
}
