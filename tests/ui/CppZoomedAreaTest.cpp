#include "CppZoomedArea.h"
#include "UiTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

// A cut whose every pixel (up to 32 x 32) has its own colour.
QRgb cutColour(int x, int y) {
    return qRgb(8 * x, 255 - 8 * y, (x * y) % 256);
}

QImage cutImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, cutColour(x, y));
    return image;
}

struct MagnifierCase {
    const char* what;
    QSize cutSize;
    QVector<double> colour;
    bool taken;
    const char* pixelColor;
    const char* red;
    const char* green;
    const char* blue;
};

// Only a cut of the sample size is taken; the colour string is opaque ARGB in lower-case
// hexadecimal and the percentages fill five characters before the per-cent sign.
TEST(CppZoomedArea, TakesOnlySampleSizedCutsAndFormatsTheColour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const MagnifierCase cases[] = {
        {"a cut one pixel narrow", {31, 32}, {1.0, 0.0, 0.5}, false, "", "", "", ""},
        {"a cut one pixel short", {32, 31}, {1.0, 0.0, 0.5}, false, "", "", "", ""},
        {"red, no green, half blue",
         {32, 32},
         {1.0, 0.0, 0.5},
         true,
         "#ffff0080",
         "100.0%",
         "  0.0%",
         " 50.0%"},
        {"no colour", {32, 32}, {}, true, "#ff000000", "", "", ""},
        {"red only", {32, 32}, {0.25}, true, "#ff400000", " 25.0%", "", ""},
        {"small values round to the nearest step",
         {32, 32},
         {0.0, 0.002, 1.0 / 255.0},
         true,
         "#ff000101",
         "  0.0%",
         "  0.2%",
         "  0.4%"},
        // Values outside 0..1 stay in their own channel instead of spilling into the next.
        {"out of range",
         {32, 32},
         {1.5, -0.25, nan},
         true,
         "#ffff0000",
         "150.0%",
         "-25.0%",
         "  nan%"},
    };
    for (const MagnifierCase& c : cases) {
        SCOPED_TRACE(c.what);
        CppZoomedArea magnifier;
        QSignalSpy changed(&magnifier, &CppZoomedArea::signalPixelChanged);
        const QImage blank = magnifier.shownImage();
        magnifier.setSource(cutImage(c.cutSize.width(), c.cutSize.height()), c.colour);
        EXPECT_EQ(changed.count(), c.taken ? 1 : 0);
        EXPECT_EQ(magnifier.pixelColor(), c.pixelColor);
        EXPECT_EQ(magnifier.pixelRed(), c.red);
        EXPECT_EQ(magnifier.pixelGreen(), c.green);
        EXPECT_EQ(magnifier.pixelBlue(), c.blue);
        EXPECT_EQ(magnifier.centerPixelx(), c.taken ? 128 : 0);
        EXPECT_EQ(magnifier.centerPixely(), c.taken ? 128 : 0);
        if (!c.taken) {
            EXPECT_EQ(magnifier.shownImage(), blank);
        }
    }
}

// Every pixel of the cut becomes an 8 x 8 block of the 256 x 256 enlargement; a wrong-sized cut
// afterwards leaves picture and texts of the last good one.
TEST(CppZoomedArea, EnlargesEachPixelEightTimes) {
    CppZoomedArea magnifier;
    EXPECT_EQ(magnifier.pixelSize(), 8);
    EXPECT_EQ(magnifier.sampleSize(), QSize(32, 32));
    EXPECT_EQ(magnifier.sampleWidth(), 256);
    EXPECT_EQ(magnifier.sampleHeight(), 256);
    magnifier.setSource(cutImage(32, 32), {0.5, 0.5, 0.5});
    ASSERT_EQ(magnifier.shownImage().size(), QSize(256, 256));
    for (const QPoint source : {QPoint(0, 0), QPoint(3, 1), QPoint(16, 16), QPoint(31, 31)})
        for (const QPoint inBlock : {QPoint(0, 0), QPoint(7, 0), QPoint(0, 7), QPoint(7, 7)})
            EXPECT_EQ(QColor(magnifier.shownImage().pixel(source * 8 + inBlock)),
                      QColor(cutColour(source.x(), source.y())))
                << source.x() << "," << source.y();

    magnifier.setSource(cutImage(31, 32), {0.0});
    EXPECT_EQ(magnifier.shownImage().pixel(255, 255), cutColour(31, 31));
    EXPECT_EQ(magnifier.pixelColor(), "#ff808080");
    EXPECT_EQ(magnifier.pixelRed(), " 50.0%");
}

// The item paints a round lens at its own size with the picked pixel (the cut's middle one, at
// half its size) in the middle, its neighbours around it in their places, and nothing outside
// the round.
TEST(CppZoomedArea, PaintsThePickedPixelInTheMiddleOfARoundLens) {
    CppZoomedArea magnifier;
    // The cut but one row and column: the picked pixel has as many pixels on each side.
    EXPECT_EQ(magnifier.implicitWidth(), 248.0);
    EXPECT_EQ(magnifier.implicitHeight(), 248.0);
    magnifier.setSource(cutImage(32, 32), {0.5, 0.5, 0.5});
    for (const QSize size : {QSize(248, 248), QSize(120, 120)}) {
        SCOPED_TRACE(size.width());
        magnifier.setSize(size);
        const QImage painted = paintedImage(magnifier);
        const QPoint middle(size.width() / 2, size.height() / 2);
        // Block centres of the picked pixel and of neighbours up to the lens's edge.
        const int reach = size.width() / 2 / 8 - 2;
        for (const QPoint step : {QPoint(0, 0), QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1),
                                  QPoint(0, -1), QPoint(reach, 0), QPoint(-reach, 0),
                                  QPoint(0, reach), QPoint(0, -reach)}) {
            const QPoint source = QPoint(16, 16) + step;
            EXPECT_EQ(QColor(painted.pixel(middle + step * 8)),
                      QColor(cutColour(source.x(), source.y())))
                << "step " << step.x() << "," << step.y();
        }
        // The whole block of the picked pixel shows it; the corners lie outside the lens.
        for (const QPoint inBlock : {QPoint(-4, -4), QPoint(3, -4), QPoint(-4, 3), QPoint(3, 3)})
            EXPECT_EQ(QColor(painted.pixel(middle + inBlock)), QColor(cutColour(16, 16)));
        for (const QPoint corner : {QPoint(1, 1), QPoint(size.width() - 2, size.height() - 2)})
            EXPECT_EQ(QColor(painted.pixel(corner)), QColor(Qt::black));
    }
}

} // namespace
