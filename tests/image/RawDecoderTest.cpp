/*
 * Checks the raw decoder against LibRaw's own tools and against scenes whose values are known
 * beforehand. CfaDngWriter makes synthetic mosaics, the decoder or a whole Image reads them, and
 * the samples are compared with dcraw_emu's TIFF or with the patch colours that went in. Further
 * tests follow the progress and abort hooks through the stages, also with two decodes at once, and
 * check that cancelled or unreadable input leaves no picture. Tests that need the external tools
 * or the test data skip where these are absent.
 */
#include "RawDecoder.h"
#include "CfaDngWriter.h"
#include "ChartScene.h"
#include "ExternalTool.h"
#include "Image.h"
#include "ImageInfo.h"
#include "MessageLog.h"
#include "RawImage.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Camera RGB on a scale from 0 to 1. Most patches have unequal channels, so swapped colours would
// show, and the two neutral ones lie near the ends of the range.
const std::vector<std::vector<double>> kPatchColours = {
    {0.10, 0.20, 0.30}, {0.80, 0.50, 0.20}, {0.40, 0.40, 0.90}, {0.05, 0.60, 0.10},
    {0.90, 0.90, 0.90}, {0.02, 0.02, 0.02}, {0.55, 0.30, 0.45}, {0.25, 0.70, 0.65}};

// The patches are laid out for this very size, so a caller may change other settings afterwards
// but not the width or height.
CfaDngSettings chartSettings(int width, int height) {
    CfaDngSettings settings;
    settings.width = width;
    settings.height = height;
    settings.patches = CfaDngWriter::patchGrid(width, height, 6, 4, kPatchColours);
    return settings;
}

// Samples run row by row with the channels side by side: channel c of (x, y) is at (y x width + x)
// x channels + c. A width of 0 marks a picture that could not be read.
struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint16_t> samples;
};

// A 16-bit contiguous TIFF as LibRaw's dcraw_emu writes it.
Picture readTiff16(const std::string& path) {
    Picture picture;
    // The deleter closes the file on each return below, and is not called if the open gave null.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!tif)
        return picture;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, channels = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    // The defaulted getter fills in the format's standard value where a file leaves the tag out,
    // which the plain one would not.
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &channels);
    if (bits != 16)
        return picture;
    // Rows go into a local buffer and the picture is filled in after the last one, so a read error
    // halfway returns an empty picture and not part of one. The cast makes the product a size_t
    // before it can overflow 32 bits.
    std::vector<uint16_t> samples(size_t(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(tif.get(), samples.data() + size_t(y) * width * channels, y) < 0)
            return picture;
    picture.width = int(width);
    picture.height = int(height);
    picture.channels = channels;
    picture.samples = std::move(samples);
    return picture;
}

// dcraw_emu's decode of path with the settings the decoder claims to share.
Picture referenceDecode(const std::string& path) {
    int exitCode = 0;
    // The options ask for linear 16-bit samples, the camera's own colours without conversion,
    // multipliers of 1 in place of a white balance, and TIFF output. A change to the decoder's
    // settings has to be matched here, or the comparisons fail sample by sample.
    ExternalTool::run("dcraw_emu -4 -o 0 -r 1 1 1 1 -c 0 -T " + ExternalTool::quote(path) +
                          " 2>/dev/null",
                      &exitCode);
    if (exitCode != 0)
        return Picture();
    // The tool writes its output next to the input, so path must lie in a folder that can be
    // written to.
    return readTiff16(path + ".tiff");
}

// Checks that image is reference thinned by the integer factor: every factor-th row and column
// from 0, sample for sample.
void expectThinnedEqual(const RawImage& image, const Picture& reference, int factor) {
    // The sizes are settled before any sample is looked up, since the index into the reference
    // relies on them. A fatal failure here ends this function only; the calling test goes on.
    ASSERT_EQ(image.sampleType(), 2);
    ASSERT_EQ(image.channels(), reference.channels);
    ASSERT_EQ(image.fullWidth(), reference.width);
    ASSERT_EQ(image.fullHeight(), reference.height);
    // Integer division drops an incomplete last step: 640 columns thinned by 3 give 213, the last
    // of them taken from column 636.
    ASSERT_EQ(image.width(), reference.width / factor);
    ASSERT_EQ(image.height(), reference.height / factor);
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < image.channels(); ++c) {
                const uint16_t expected =
                    reference.samples[(size_t(y * factor) * reference.width + size_t(x * factor)) *
                                          reference.channels +
                                      c];
                // Each mismatch is counted but only the first five are described, which keeps a
                // wholly wrong decode from flooding the output.
                if (image.sample16(x, y, c) != expected && ++mismatches <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ", " << c
                                  << "): " << image.sample16(x, y, c) << " instead of " << expected;
            }
    EXPECT_EQ(mismatches, 0);
}

// Records what a load reports and cancels once the progress has reached stopAt.
struct LoadWatcher {
    std::vector<double> fractions;
    // Above any fraction reported, so a watcher left as it is lets the load finish.
    double stopAt = 2.0;
    bool cancelled = false;

    static void progress(void* context, double fraction) {
        static_cast<LoadWatcher*>(context)->fractions.push_back(fraction);
    }
    static bool abort(void* context) {
        auto* self = static_cast<LoadWatcher*>(context);
        // Before the first report the progress counts as 0, so a stopAt of 0 cancels at the very
        // first question.
        const double reached = self->fractions.empty() ? 0.0 : self->fractions.back();
        // Once set, the flag stays set: each later question gets the same answer.
        if (reached >= self->stopAt)
            self->cancelled = true;
        return self->cancelled;
    }
};

bool haveLibRawTools() {
    return ExternalTool::available("dcraw_emu") && ExternalTool::available("raw-identify");
}

} // namespace

TEST(RawDecoderTest, SamplesEqualLibRawsOwnDecodeThinnedBySizeRule) {
    if (!haveLibRawTools())
        GTEST_SKIP() << "LibRaw's tools (libraw-bin) are not installed";
    struct Case {
        const char* pattern;
        uint16_t orientation;
        int maxSize;
        int factor;
    };
    // The longer side is 640, and the factor is that side divided by maxSize, rounded down and at
    // least 1: 640 / 200 gives 3, 640 / 300 gives 2 and 640 / 2000 gives 1. Among the cases are
    // the four mosaic patterns and three turned orientations, so that an error in either shows.
    const Case cases[] = {
        {"RGGB", 1, 2000, 1}, {"BGGR", 1, 200, 3}, {"GRBG", 1, 300, 2}, {"GBRG", 1, 200, 3},
        {"RGGB", 6, 200, 3},  {"GBRG", 8, 250, 2}, {"BGGR", 3, 200, 3},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " orientation " + std::to_string(c.orientation));
        CfaDngSettings settings = chartSettings(640, 480);
        settings.pattern = c.pattern;
        settings.orientation = c.orientation;
        const std::string path =
            dir.file(std::string(c.pattern) + std::to_string(c.orientation) + ".dng");
        ASSERT_TRUE(CfaDngWriter::write(path, settings));
        const Picture reference = referenceDecode(path);
        // Without this check a failed reference would look like a fault in the decoder's sizes.
        ASSERT_GT(reference.width, 0) << "dcraw_emu could not decode the file";
        // Orientations from 5 to 8 exchange rows and columns, so the 640 x 480 mosaic comes out
        // 480 wide.
        const bool portrait = c.orientation >= 5;
        EXPECT_EQ(reference.width, portrait ? 480 : 640);

        RawImage sink;
        ImageInfo info;
        ASSERT_EQ(RawDecoder::decode(QString::fromStdString(path), &sink, &info, c.maxSize),
                  RawDecoder::Status::Decoded);
        expectThinnedEqual(sink, reference, c.factor);
    }
}

TEST(RawDecoderTest, AnyRealRawEqualsLibRawsOwnDecode) {
    const std::filesystem::path folder = std::filesystem::path(VELMOR_TESTDATA_DIR) / "raw";
    if (!haveLibRawTools())
        GTEST_SKIP() << "LibRaw's tools (libraw-bin) are not installed";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no real raw files in " << folder << " to compare with";
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        // Decoded from a copy, because the reference TIFF is written beside its input and must not
        // end up in the test data.
        const std::string copy = dir.file(entry.path().filename().string());
        std::filesystem::copy_file(entry.path(), copy);
        const Picture reference = referenceDecode(copy);
        // A file that LibRaw's own tool cannot decode gives nothing to compare with and is passed
        // over.
        if (reference.width == 0)
            continue;
        RawImage sink;
        ASSERT_EQ(RawDecoder::decode(QString::fromStdString(copy), &sink, nullptr, 2000),
                  RawDecoder::Status::Decoded);
        // The size rule worked out here for whatever size the camera has: a longer side of 6000
        // gives 3, and one under 2000 gives 0, which is raised to 1.
        expectThinnedEqual(sink, reference,
                           std::max(1, std::max(reference.width, reference.height) / 2000));
    }
}

TEST(RawDecoderTest, CameraNamesAndExposureEqualRawIdentify) {
    if (!haveLibRawTools())
        GTEST_SKIP() << "LibRaw's tools (libraw-bin) are not installed";
    struct Case {
        uint32_t exposureNumerator, exposureDenominator, fNumberTenths;
        uint16_t iso;
        uint32_t focalTenths;
    };
    // The f-number and focal length are in tenths, so 56 is f/5.6 and 500 is 50 mm. The 2-second
    // case brings out the other form in which raw-identify prints a shutter time.
    const Case cases[] = {{1, 125, 56, 200, 500}, {1, 4000, 140, 6400, 2000}, {2, 1, 80, 100, 240}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.exposureNumerator) + "/" +
                     std::to_string(c.exposureDenominator));
        CfaDngSettings settings = chartSettings(64, 48);
        settings.exposureNumerator = c.exposureNumerator;
        settings.exposureDenominator = c.exposureDenominator;
        settings.fNumberTenths = c.fNumberTenths;
        settings.iso = c.iso;
        settings.focalLengthTenths = c.focalTenths;
        const std::string path = dir.file("exposure.dng");
        ASSERT_TRUE(CfaDngWriter::write(path, settings));

        // raw-identify -v prints "Camera: <make> <model>", "ISO speed: 200", "Shutter: 1/125.0"
        // (or "2.0 sec"), "Aperture: f/5.6", "Focal length: 50.0 mm".
        std::istringstream identify(
            ExternalTool::run("raw-identify -v " + ExternalTool::quote(path)));
        std::string line, camera, unique;
        double iso = 0, shutter = 0, aperture = 0, focal = 0;
        while (std::getline(identify, line)) {
            // The "Shutter: 1/" branch has to come before the general "Shutter: " one, which would
            // read "1/125.0" as 1. The camera name ends before " ID:"; where that is missing, the
            // length is so large that substr takes the rest of the line. The unique model is
            // printed between two equals signs, and the last character is cut off with the second.
            if (line.rfind("Camera: ", 0) == 0)
                camera = line.substr(8, line.find(" ID:") - 8);
            else if (line.rfind("UniqueCameraModel: =", 0) == 0)
                unique = line.substr(20, line.size() - 21);
            else if (line.rfind("ISO speed: ", 0) == 0)
                iso = std::stod(line.substr(11));
            else if (line.rfind("Shutter: 1/", 0) == 0)
                shutter = 1.0 / std::stod(line.substr(11));
            else if (line.rfind("Shutter: ", 0) == 0)
                shutter = std::stod(line.substr(9));
            else if (line.rfind("Aperture: f/", 0) == 0)
                aperture = std::stod(line.substr(12));
            else if (line.rfind("Focal length: ", 0) == 0)
                focal = std::stod(line.substr(14));
        }
        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
        // Make and model are joined with one blank, as the tool prints them.
        EXPECT_EQ((image.makeText() + " " + image.modelText()).toStdString(), camera);
        EXPECT_EQ(image.uniqueModelText().toStdString(), unique);
        const ImageInfo& info = image.info();
        EXPECT_EQ(info.isoSpeed, iso);
        // Must hold before the division below: a valid fraction has a denominator other than 0.
        ASSERT_TRUE(info.exposureTime.isValid());
        // The tolerance is relative, since a fixed 1e-4 would be 40 % of an exposure of 1/4000 s.
        EXPECT_NEAR(double(info.exposureTime.numerator) / info.exposureTime.denominator, shutter,
                    shutter * 1e-4);
        EXPECT_NEAR(double(info.fNumber.numerator) / info.fNumber.denominator, aperture, 1e-4);
        EXPECT_NEAR(double(info.focalLength.numerator) / info.focalLength.denominator, focal, 1e-4);
        // The APEX fields stay unset for a raw; its exposure is given by the time and the f-number
        // alone.
        EXPECT_FALSE(info.shutterSpeed.isValid());
        EXPECT_FALSE(info.aperture.isValid());
    }
}

// A file whose exposure data were dropped, its APEX shutter speed and aperture left at 0: LibRaw
// reads 1 s and f/1 from those, the picture's record keeps exposure time and f-number unknown.
TEST(RawDecoderTest, DroppedExposureDataStayUnknown) {
    if (!haveLibRawTools())
        GTEST_SKIP() << "LibRaw's tools (libraw-bin) are not installed";
    CfaDngSettings settings = chartSettings(64, 48);
    settings.exposureData = false;
    TempDir dir;
    const std::string path = dir.file("no-exposure.dng");
    ASSERT_TRUE(CfaDngWriter::write(path, settings));
    const std::string identify = ExternalTool::run("raw-identify -v " + ExternalTool::quote(path));
    // Confirms first that LibRaw does report 1 s and f/1 for this file. Otherwise the unknown
    // values below would not show that the decoder drops them.
    EXPECT_NE(identify.find("Shutter: 1.0 sec"), std::string::npos) << identify;
    EXPECT_NE(identify.find("Aperture: f/1.0"), std::string::npos) << identify;
    Image image;
    ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
    const ImageInfo& info = image.info();
    EXPECT_FALSE(info.exposureTime.isValid());
    EXPECT_FALSE(info.fNumber.isValid());
    // An ISO speed of 0 stands for unknown, as the field has no validity of its own.
    EXPECT_EQ(info.isoSpeed, 0);
    EXPECT_FALSE(info.focalLength.isValid());
}

TEST(RawDecoderTest, PatchMeansEqualTheSceneCameraRgbLinearly) {
    // The chart's spectra seen by a real camera's sensitivities under D50: no white balance
    // and no matrix may touch them, only the black subtracted and the white level scaled.
    const std::vector<std::vector<double>> chart =
        ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Nikon_D850", "D50");
    if (chart.empty())
        GTEST_SKIP() << "chart spectra, camera sensitivities or D50 not in " VELMOR_TESTDATA_DIR;
    // Black and white levels keep their defaults here, so subtracting and scaling both have work
    // to do, unlike with a black of 0 and a white of 65535.
    CfaDngSettings settings;
    settings.width = 600;
    settings.height = 400;
    settings.patches = CfaDngWriter::patchGrid(600, 400, 6, 4, chart);
    TempDir dir;
    const std::string path = dir.file("truth.dng");
    ASSERT_TRUE(CfaDngWriter::write(path, settings));
    const std::string sidePath = dir.file("truth.txt");
    ASSERT_TRUE(CfaDngWriter::writeSideFile(sidePath, settings));
    RawImage sink;
    ASSERT_EQ(RawDecoder::decode(QString::fromStdString(path), &sink, nullptr, 2000),
              RawDecoder::Status::Decoded);
    ASSERT_EQ(sink.channels(), 3);

    // The truth as the side file states it: "patch x y width height r g b".
    std::ifstream side(sidePath);
    // A new stream takes the global locale, which may expect a decimal comma; the classic one
    // reads the numbers with a point.
    side.imbue(std::locale::classic());
    std::string word;
    int patches = 0;
    CfaDngPatch patch;
    // The loop ends at the first line that does not read in full, be it the end of the file or a
    // broken line. The patch count checked at the end tells the two apart.
    while (side >> word >> patch.x >> patch.y >> patch.width >> patch.height >> patch.rgb[0] >>
           patch.rgb[1] >> patch.rgb[2]) {
        ++patches;
        SCOPED_TRACE("patch " + std::to_string(patches));
        // The interior, away from the edges that demosaicing blends with the surround.
        double sums[3] = {0, 0, 0};
        int count = 0;
        // Four pixels are left out on each side, and count rises once for each pixel, not for each
        // channel, so it divides all three sums.
        for (int y = patch.y + 4; y < patch.y + patch.height - 4; ++y)
            for (int x = patch.x + 4; x < patch.x + patch.width - 4; ++x, ++count)
                for (int c = 0; c < 3; ++c)
                    sums[c] += sink.sample16(x, y, c);
        ASSERT_GT(count, 0);
        for (int c = 0; c < 3; ++c)
            // Raw values are rounded to 1 / 16127 of the range: well inside the tolerance.
            EXPECT_NEAR(sums[c] / count / 65535.0, patch.rgb[c], 2e-4) << "channel " << c;
    }
    // The grid is 6 by 4. A side file cut short would end the loop early with each patch it did
    // read in order.
    EXPECT_EQ(patches, 24);
}

TEST(RawDecoderTest, WideRawIsReducedByTheSizeRuleOnLoading) {
    TempDir dir;
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // Loading applies a limit of 2000 with a whole factor, rounded down: 4100 / 2000 gives 2 and
    // 2050 columns, 6100 / 2000 gives 3 and 2033 rows. The result can thus be a little over the
    // limit.
    const Case cases[] = {{2000, 40, 2000, 40}, {4100, 30, 2050, 15}, {30, 6100, 10, 2033}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = dir.file("wide.dng");
        ASSERT_TRUE(CfaDngWriter::write(path, chartSettings(c.width, c.height)));
        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
        EXPECT_EQ(image.rawImage().width(), c.expectedWidth);
        EXPECT_EQ(image.rawImage().height(), c.expectedHeight);
        // The full size still tells the picture's dimensions before the reduction.
        EXPECT_EQ(image.rawImage().fullWidth(), c.width);
        EXPECT_EQ(image.rawImage().fullHeight(), c.height);
        EXPECT_TRUE(image.decodedFromRaw());
        EXPECT_EQ(image.rawImageType(), Image::typeRgb);
    }
}

// A strip so thin that the size rule leaves no row or column is no picture: it fails as the
// TIFF reader fails it, with an empty sink and a reason, instead of passing for a decoded shot.
TEST(RawDecoderTest, PictureReducedToNoRowsOrColumnsFails) {
    TempDir dir;
    struct Case {
        int width, height, maxSize;
        RawDecoder::Status status;
        int expectedWidth, expectedHeight;
    };
    // For 30 x 300 the factor is 300 / 10 = 30, which leaves one column and ten rows. For 30 x 400
    // it is 40, and 30 / 40 is 0 columns; the third case does the same to the rows.
    const Case cases[] = {
        {30, 300, 10, RawDecoder::Status::Decoded, 1, 10},
        {30, 400, 10, RawDecoder::Status::Failed, 0, 0},
        {400, 30, 10, RawDecoder::Status::Failed, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " to " +
                     std::to_string(c.maxSize));
        const std::string path = dir.file("strip.dng");
        ASSERT_TRUE(CfaDngWriter::write(path, chartSettings(c.width, c.height)));
        RawImage sink;
        QString failure;
        EXPECT_EQ(RawDecoder::decode(QString::fromStdString(path), &sink, nullptr, c.maxSize, {},
                                     &failure),
                  c.status);
        EXPECT_EQ(sink.width(), c.expectedWidth);
        EXPECT_EQ(sink.height(), c.expectedHeight);
        // Samples and a failure reason exclude each other: a decoded picture has no reason, a
        // failed one has a reason and no samples.
        EXPECT_EQ(sink.sampleType() != 0, c.status == RawDecoder::Status::Decoded);
        EXPECT_EQ(failure.isEmpty(), c.status == RawDecoder::Status::Decoded)
            << failure.toStdString();
    }
}

// With the library's debug lines on, a decode tells its stages as dcraw's "-v" does.
TEST(RawDecoderTest, DebugLinesTellTheStagesAsDcrawVerbose) {
    // Created ahead of the decode so that it is in place when the first line is written.
    MessageLog log;
    TempDir dir;
    const std::string path = dir.file("verbose.dng");
    ASSERT_TRUE(CfaDngWriter::write(path, chartSettings(64, 48)));
    RawImage sink;
    ASSERT_EQ(RawDecoder::decode(QString::fromStdString(path), &sink, nullptr, 2000),
              RawDecoder::Status::Decoded);
    QStringList lines;
    // Lines of other types or categories may come from Qt or elsewhere in the program and would
    // disturb the order.
    for (const MessageLog::Entry& entry : MessageLog::entries())
        if (entry.type == QtDebugMsg && entry.category == QLatin1String("velmor.image"))
            lines << entry.text;
    const QStringList expected = {
        QString::fromStdString("Loading Velmor Synthetic CFA One image from " + path + " ..."),
        // The black level (256) is off the white level (16383) before scaling; no white
        // balance: the multipliers of "-r 1 1 1 1".
        QStringLiteral("Scaling with darkness 0, saturation 16127, and multipliers 1.000000 "
                       "1.000000 1.000000 1.000000"),
        QStringLiteral("AHD interpolation..."),
        QStringLiteral("Building histograms..."),
        QStringLiteral("Writing data to memory output ..."),
    };
    // Walks the expected lines as a sequence: at moves on only when the next one in turn is found,
    // by its beginning. Other lines may stand between them, but a missing or early one leaves at
    // short of the five.
    int at = 0;
    for (const QString& line : lines)
        if (at < expected.size() && line.startsWith(expected[at]))
            ++at;
    EXPECT_EQ(at, expected.size()) << "missing or out of order: "
                                   << (at < expected.size() ? expected[at].toStdString() : "")
                                   << "\nlines:\n"
                                   << lines.join(QLatin1Char('\n')).toStdString();
}

TEST(RawDecoderTest, ProgressRisesToTheEndFractionWithoutFalling) {
    TempDir dir;
    const std::string path = dir.file("progress.dng");
    ASSERT_TRUE(CfaDngWriter::write(path, chartSettings(640, 480)));
    Image image;
    LoadWatcher watcher;
    image.setCallbacks(&LoadWatcher::abort, &LoadWatcher::progress, &watcher);
    image.setDecodeProgressEnd(0.94);
    ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);
    ASSERT_FALSE(watcher.fractions.empty());
    // Equal neighbours are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(watcher.fractions.begin(), watcher.fractions.end()));
    EXPECT_DOUBLE_EQ(watcher.fractions.back(), 0.94);
    // Searched with exact equality, so the decoder must report these very numbers. They are not
    // stretched by the end fraction of 0.94, which leaves 0.92 to 0.94 for writing the rows.
    for (double stage : {0.05, 0.08, 0.09, 0.1, 0.9, 0.92})
        EXPECT_NE(std::find(watcher.fractions.begin(), watcher.fractions.end(), stage),
                  watcher.fractions.end())
            << "no report of " << stage;
    EXPECT_TRUE(std::any_of(watcher.fractions.begin(), watcher.fractions.end(), [](double f) {
        return f > 0.92 && f < 0.94;
    })) << "the writer reports no rows";
}

TEST(RawDecoderTest, CancelAtAnyStageFailsWithAnEmptySink) {
    TempDir dir;
    const std::string path = dir.file("cancel.dng");
    ASSERT_TRUE(CfaDngWriter::write(path, chartSettings(640, 480)));
    // Thresholds at the decoder's stages; 0 cancels at the first question, 0.93 in the writer.
    for (double stopAt : {0.0, 0.05, 0.06, 0.07, 0.08, 0.09, 0.1, 0.5, 0.9, 0.92, 0.93}) {
        SCOPED_TRACE("cancel at " + std::to_string(stopAt));
        Image image;
        LoadWatcher watcher;
        watcher.stopAt = stopAt;
        image.setCallbacks(&LoadWatcher::abort, &LoadWatcher::progress, &watcher);
        image.setDecodeProgressEnd(0.94);
        EXPECT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageFailed);
        // Shows that the failure came from the cancel and not from the file itself.
        EXPECT_TRUE(watcher.cancelled);
        EXPECT_EQ(image.rawImage().sampleType(), 0);
        EXPECT_FALSE(image.decodedFromRaw());
        // The camera's names must go as well, or a cancelled shot would still carry a label with
        // no picture.
        EXPECT_TRUE(image.makeText().isEmpty());
    }
}

TEST(RawDecoderTest, BadRawInputsFail) {
    TempDir dir;
    std::string random(4096, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(7);
    for (char& c : random)
        c = static_cast<char>(generator());
    const std::string dngPath = dir.file("whole.dng");
    ASSERT_TRUE(CfaDngWriter::write(dngPath, chartSettings(64, 48)));
    std::ifstream in(dngPath, std::ios::binary);
    // A whole, decodable file from which the damaged ones are cut: 300 bytes break off inside it,
    // and 8 bytes are the TIFF header alone.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string bytes;
        const char* why; // in the reason given to the user
    };
    const Case cases[] = {
        {"random.cr2", random, "not a raw photograph this program can read"},
        {"short.xyz", "ab", "not a raw photograph this program can read"},
        {"notes.dng", "A few words in a text file.\n",
         "not a raw photograph this program can read, although its name ends in \".dng\""},
        {"truncated.dng", whole.substr(0, 300), "cut short"},
        {"headeronly.dng", whole.substr(0, 8), "cut short"},
        {"empty.nef", "", "The file is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes);
        Image image;
        EXPECT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageFailed);
        EXPECT_EQ(image.rawImage().sampleType(), 0);
        // The reason is matched in part, so the rest of the message may change while these words
        // stay.
        EXPECT_TRUE(image.loadError().contains(QLatin1String(c.why)))
            << image.loadError().toStdString();
    }
    Image image;
    // A missing raw counts as failed, whereas a missing JPEG counts as unreadable.
    EXPECT_EQ(image.loadImage(QString::fromStdString(dir.file("missing.dng")), false),
              Image::imageFailed);
}

namespace {

// One decode's record of its hooks: every progress seen and the abort answers given.
struct DecodeWatch {
    // Atomic, since the hooks run while a decode is under way on another thread than the test's
    // own.
    std::atomic<int> progressCalls{0};
    std::atomic<bool> cancel{false};
    std::atomic<double> highest{0.0};

    static void progress(void* context, double fraction) {
        auto* self = static_cast<DecodeWatch*>(context);
        ++self->progressCalls;
        // The maximum is a load followed by a store, not one atomic step, so each watch should
        // serve a single decode that reports from one thread at a time.
        self->highest = std::max(self->highest.load(), fraction);
    }
    static bool abort(void* context) { return static_cast<DecodeWatch*>(context)->cancel; }
};

} // namespace

// Two decodes at once each hear only their own hooks: the one that cancels stops, the other
// decodes whole and reaches its own end fraction.
TEST(RawDecoderTest, TwoDecodesOnTwoThreadsKeepTheirHooksApart) {
    TempDir dir;
    const std::string path = dir.file("chart.dng");
    ASSERT_TRUE(CfaDngWriter::write(path, chartSettings(480, 320)));
    DecodeWatch kept, cancelled;
    // Set before the threads start, so the second decode is told to stop at its first question.
    cancelled.cancel = true;
    RawImage keptSink, cancelledSink;
    // Both start as failed, so a thread that stored no result could not pass for a success.
    RawDecoder::Status keptStatus = RawDecoder::Status::Failed;
    RawDecoder::Status cancelledStatus = RawDecoder::Status::Failed;
    // The lambdas use the test's own variables by reference, so these must outlive the threads.
    // Each decode gets its own sink, watch and end fraction; the path alone is shared, and it is
    // only read.
    std::thread first([&] {
        keptStatus = RawDecoder::decode(QString::fromStdString(path), &keptSink, nullptr, 2000,
                                        {&kept, &DecodeWatch::progress, &DecodeWatch::abort, 0.97});
    });
    std::thread second([&] {
        cancelledStatus =
            RawDecoder::decode(QString::fromStdString(path), &cancelledSink, nullptr, 2000,
                               {&cancelled, &DecodeWatch::progress, &DecodeWatch::abort, 1.0});
    });
    // Both threads must have ended before the plain status variables and sinks are read.
    first.join();
    second.join();
    EXPECT_EQ(keptStatus, RawDecoder::Status::Decoded);
    EXPECT_EQ(keptSink.width(), 480);
    // The two end fractions differ on purpose: a report from the other decode's hooks, which end
    // at 1.0, would push this past 0.97.
    EXPECT_DOUBLE_EQ(kept.highest, 0.97);
    EXPECT_EQ(cancelledStatus, RawDecoder::Status::Cancelled);
    EXPECT_EQ(cancelledSink.width(), 0);
    // The cancelled decode must not have received the other's later reports, which go up to 0.97.
    EXPECT_LT(cancelled.highest, 0.97);
}

// Neither a FIFO nor a device reaches LibRaw: both fail before a read (one from the FIFO would
// block without end).
TEST(RawDecoderTest, FifoAndDeviceFailAtOnce) {
    TempDir dir;
    for (const std::string& path : {dir.fifo("pipe.dng"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        RawImage sink;
        EXPECT_EQ(RawDecoder::decode(QString::fromStdString(path), &sink, nullptr, 2000),
                  RawDecoder::Status::Failed);
        Image image;
        EXPECT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageFailed);
        // The FIFO gets a second name ending in .png so that it takes the way to Qt's reader,
        // where the refusal is called unreadable. The device has no extension and goes to the raw
        // decoder again, so it fails as before.
        const std::string picture = path == "/dev/zero" ? path : dir.fifo("pipe.png");
        EXPECT_EQ(image.loadImage(QString::fromStdString(picture), false),
                  picture == "/dev/zero" ? Image::imageFailed : Image::imageUnreadable);
    }
}
