/*
 * Checks how the image item fits, zooms, turns, pans and colour-converts a photograph, and which
 * drops it accepts. A typical test sets the item's size, gives it a pixmap and paints once, then
 * reads scale, offsets and display image, since these describe the picture as laid out in the
 * view. Expected values come from an independent source: arithmetic in the test, the rotation
 * transform, or Little CMS run on the same profiles and pixels. Settings stay on the item between
 * the rows of a table, so loops either set their own start state or rely on the previous row.
 */
#include "TempDir.h"
#include "UiTestSupport.h"
#include "zv_ImageWidget.h"

#include "kRYN_ColorFactories.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QDropEvent>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// The host is declared before the item and so outlives it; the counter records each repaint the
// item requests.
class ImageWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        item.setHostItem(&host);
        QObject::connect(&item, &QckWidget::hostRepaintRequested, [this] { ++repaints; });
    }

    TestHost host;
    zv_ImageWidget item;
    int repaints = 0;
};

TEST_F(ImageWidgetTest, FitsAPowerOfOnePointTwoFiveAndCentres) {
    item.setSize(QSizeF(1000, 800));
    const QPixmap pixmap(2000, 1333);
    item.setPixmap(&pixmap);
    paintedImage(item);
    // The view allows 1000 / 2000 = 0.5 across and 800 / 1333 = 0.6 down. The power 1.25^-3 =
    // 0.512 is too wide, so the fit takes the next one, 0.4096.
    EXPECT_DOUBLE_EQ(item.scale(), std::pow(1.25, -4));
    const QImage display = item.displayImage();
    EXPECT_EQ(display.size(), QSize(qRound(2000 * 0.4096), qRound(1333 * 0.4096)));
    // The display image is 819 x 546, which puts the offsets at int(90.5) = 90 and 127.
    EXPECT_EQ(item.imageOffsetX(), int((1000 - display.width()) * 0.5));
    EXPECT_EQ(item.imageOffsetY(), int((800 - display.height()) * 0.5));
}

// A landscape photograph turned a quarter is fitted again as the portrait it shows: whole in
// the view and centred, at every turn.
TEST_F(ImageWidgetTest, TurnedPhotographIsFittedWhole) {
    item.setSize(QSizeF(1000, 800));
    const QPixmap pixmap(2000, 1333);
    item.setPixmap(&pixmap);
    paintedImage(item);
    struct Case {
        int angle;
        double scale;
    } cases[] = {{90, std::pow(1.25, -5)}, {180, std::pow(1.25, -4)}, {270, std::pow(1.25, -5)},
                 {0, std::pow(1.25, -4)}};
    // Upright, the limit is the width and 0.4096 fits. On its side the photograph is 2000 high, so
    // the limit is 800 / 2000 = 0.4; 0.4096 just misses it and the scale drops to 1.25^-5 =
    // 0.32768.
    for (const Case& c : cases) {
        item.setRotationAngle(c.angle);
        paintedImage(item);
        EXPECT_DOUBLE_EQ(item.scale(), c.scale) << c.angle;
        const QSize display = item.displayImage().size();
        EXPECT_EQ(display.width() > display.height(), c.angle % 180 == 0) << c.angle;
        EXPECT_EQ(item.imageOffsetX(), int((1000 - display.width()) * 0.5)) << c.angle;
        EXPECT_EQ(item.imageOffsetY(), int((800 - display.height()) * 0.5)) << c.angle;
        // Keeping the landscape scale after a quarter turn would give a picture 819 pixels high in
        // a view of 800, with a negative offset.
        EXPECT_GE(item.imageOffsetY(), 0) << c.angle;
        EXPECT_LE(item.imageOffsetY() + display.height(), 800) << c.angle;
    }
}

TEST_F(ImageWidgetTest, ScaleTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Finite requests are clamped to 0.05 to 4.0, and those that are not finite leave the scale as
    // it was.
    struct Case {
        const char* name;
        double start;
        double requested;
        double expected;
    } cases[] = {
        {"above the top", 1.0, 10.0, 4.0},
        {"below the bottom", 1.0, 0.01, 0.05},
        {"zero", 1.0, 0.0, 0.05},
        {"negative", 1.0, -2.0, 0.05},
        {"NaN ignored", 1.5, nan, 1.5},
        {"infinity ignored", 1.5, inf, 1.5},
        {"minus infinity ignored", 1.5, -inf, 1.5},
        {"inside", 1.0, 2.5, 2.5},
    };
    item.setSize(QSizeF(100, 80));
    const QPixmap pixmap = distinctPixmap(20, 13);
    item.setPixmap(&pixmap);
    for (const Case& c : cases) {
        // The start value is set anew for each case. For the ignored requests it is 1.5, which is
        // neither limit, so clamping cannot pass for ignoring.
        item.setScaleFactor(c.start);
        item.setScaleFactor(c.requested);
        EXPECT_DOUBLE_EQ(item.scale(), c.expected) << c.name;
        // At scale 0.05 the 20 x 13 pixmap measures 1 x 0.65 pixels, and even then a display image
        // must remain.
        EXPECT_FALSE(item.displayImage().isNull()) << c.name;
    }
}

TEST_F(ImageWidgetTest, ZoomInAtTheTopChangesNothing) {
    item.setSize(QSizeF(100, 80));
    const QPixmap pixmap = distinctPixmap(20, 13);
    item.setPixmap(&pixmap);
    item.setScaleFactor(4.0);
    // The cache key identifies the image's contents, so an equal key later shows that the display
    // image was not built again.
    const qint64 key = item.displayImage().cacheKey();
    const int before = repaints;
    item.setIncZoom();
    EXPECT_DOUBLE_EQ(item.scale(), 4.0);
    EXPECT_EQ(item.displayImage().cacheKey(), key) << "rebuilt at the top";
    EXPECT_EQ(repaints, before);
    // Zooming out from the limit works as usual, one factor of 1.25 down to 3.2.
    item.setDecZoom();
    EXPECT_DOUBLE_EQ(item.scale(), 4.0 / 1.25);
    EXPECT_GT(repaints, before);
}

TEST_F(ImageWidgetTest, ZoomKeepsTheImagePointUnderTheCentre) {
    item.setSize(QSizeF(300, 200));
    const QPixmap pixmap = distinctPixmap(120, 90);
    item.setPixmap(&pixmap);
    paintedImage(item);
    for (double s : {2.0, 3.7, 0.3, 1.0}) {
        // This is the image point under the view's centre (150, 100): the distance from the
        // picture's edge, divided by the scale.
        const double before = (150 - item.imageOffsetX()) / item.scale();
        const double beforeY = (100 - item.imageOffsetY()) / item.scale();
        item.setScaleFactor(s);
        // Offsets are whole view pixels, so the point may shift by up to one of them, which is 1 /
        // s image pixels: 0.5 at scale 2, but 3.3 at scale 0.3.
        EXPECT_NEAR((150 - item.imageOffsetX()) / item.scale(), before, 1.0 / s) << s;
        EXPECT_NEAR((100 - item.imageOffsetY()) / item.scale(), beforeY, 1.0 / s) << s;
    }
}

TEST_F(ImageWidgetTest, RotationTable) {
    // Angles are brought into 0 to 359, also from below zero. INT_MIN leaves a remainder of -128,
    // hence 232, and INT_MAX leaves 127; negating INT_MIN on the way would overflow.
    struct Case {
        int requested;
        int expected;
    } cases[] = {{-90, 270}, {450, 90}, {-360, 0}, {360, 0}, {-1, 359}, {720 + 45, 45},
                 {INT_MIN, 232}, {INT_MAX, 127}};
    for (const Case& c : cases) {
        item.setRotationAngle(c.requested);
        EXPECT_EQ(item.rotationAngle(), c.expected) << c.requested;
        const int before = repaints;
        // The normalised angle equals the stored one, so this call must be recognised as no
        // change.
        item.setRotationAngle(c.expected);
        EXPECT_EQ(repaints, before) << "the same angle again repainted";
    }
    item.setRotationAngle(0);
    // A step back from 0 wraps to 270; two steps forward then pass through 0 to 90.
    item.setRotateCCW();
    EXPECT_EQ(item.rotationAngle(), 270);
    item.setRotateCW();
    item.setRotateCW();
    EXPECT_EQ(item.rotationAngle(), 90);
}

// Every pixel of a 3 x 2 photograph lands where the rotation transform puts it, in the painted
// picture and in the raw samples behind it.
TEST_F(ImageWidgetTest, PixelsLandWhereTheRotationSays) {
    const QPixmap pixmap = distinctPixmap(3, 2);
    const std::unique_ptr<RawImage> raw = distinctRaw(3, 2);
    // A square view of 3 x 3 holds the photograph lying or standing at scale 1, so one image pixel
    // is one painted pixel at every angle.
    item.setSize(QSizeF(3, 3));
    item.setPixmap(&pixmap, raw.get());
    for (int angle : {0, 90, 180, 270}) {
        item.setRotationAngle(angle);
        const QImage painted = paintedImage(item);
        ASSERT_DOUBLE_EQ(item.scale(), 1.0);
        const QTransform rotation = item.rotationTransform(false);
        const RawImageIF* shownRaw = item.displayRawImage();
        ASSERT_NE(shownRaw, nullptr) << angle;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // The pixel's centre is mapped, not its corner, because a corner lands on a pixel
                // border where rounding down could pick the neighbour. At 180 degrees the centre
                // (2.5, 1.5) goes to (0.5, 0.5), so pixel (2, 1) becomes (0, 0).
                const QPointF centre = rotation.map(QPointF(x + 0.5, y + 0.5));
                const int dx = int(std::floor(centre.x()));
                const int dy = int(std::floor(centre.y()));
                // The painted picture sits at the item's offset within the view, while the raw
                // samples below are indexed from the picture's own corner.
                EXPECT_EQ(QColor(painted.pixel(dx + item.imageOffsetX(), dy + item.imageOffsetY())),
                          distinctColour(x, y))
                    << angle << " pixel " << x << "," << y;
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(shownRaw->sample16(dx, dy, c), raw->sample16(x, y, c))
                        << angle << " raw pixel " << x << "," << y << " channel " << c;
            }
        }
        item.setFitPending();
    }
}

TEST_F(ImageWidgetTest, PickerAveragesTheSquareWithBorderRepeats) {
    QImage image(4, 4, QImage::Format_RGB32);
    // Red differs for every pixel, so a wrong position shows in the result, and all three channels
    // stay within 0 to 255.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(10 * x + 40 * y, 255 - 15 * x, 5 * y));
    const QPixmap pixmap = QPixmap::fromImage(image);
    item.setSize(QSizeF(4, 4));
    item.setPixmap(&pixmap);
    paintedImage(item);
    // With no offset, the points given to the picker are also the image's columns.
    ASSERT_EQ(item.imageOffsetX(), 0);
    // Radius 2 at the corner (0, 0): the 5 x 5 square's columns and rows -2..2 clamp to 0, 0, 0,
    // 1, 2, so column 0 and row 0 count three times each.
    const int weights[4] = {3, 1, 1, 0};
    double expected[3] = {0.0, 0.0, 0.0};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The weight is the product of column and row weight: pixel (0, 0) counts nine times,
            // (1, 0) three times, and the last column and row not at all. The weights add up to
            // 25, the divisor below, and the averages come to 30, 246 and 3 out of 255.
            const int w = weights[x] * weights[y];
            expected[0] += w * (10 * x + 40 * y) / 255.0;
            expected[1] += w * (255 - 15 * x) / 255.0;
            expected[2] += w * (5 * y) / 255.0;
        }
    const QVector<double> picked = item.pickColor(QPoint(0, 0), 2);
    ASSERT_EQ(picked.size(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(picked[c], expected[c] / 25.0, 1e-12) << c;
    // Radius 0 reads the single pixel (2, 1), whose red is 10 * 2 + 40 * 1 = 60.
    EXPECT_NEAR(item.pickColor(QPoint(2, 1), 0)[0], (20 + 40) / 255.0, 1e-12);
    // Valid coordinates run from 0 to 3. A point outside gives an empty result; only the square
    // around a valid point repeats the border.
    for (const QPoint outside : {QPoint(-1, 0), QPoint(4, 0), QPoint(0, 4), QPoint(99, -99)})
        EXPECT_TRUE(item.pickColor(outside, 1).isEmpty()) << outside.x() << "," << outside.y();
}

// The display conversion against Little CMS on the same profiles and pixels.
TEST_F(ImageWidgetTest, ColourManagedImageMatchesLittleCms) {
    const QByteArray wide = wideGamutProfileBytes();
    std::unique_ptr<kRYN_ColorProfileIF> profile(kRYN_openColorProfileFromData(wide));
    ASSERT_TRUE(profile && profile->isValid());
    const QPixmap pixmap = distinctPixmap(3, 2);
    const std::unique_ptr<RawImage> raw = distinctRaw(3, 2);
    TempDir dir;
    // With no screen profile offscreen, this sRGB profile is what the display match converts to.
    // It is set before the image profile, so it is already in place when that one arrives.
    item.setDefaultRGBProfilePath(writtenSRGBProfile(QString::fromStdString(dir.file("srgb.icc"))));
    item.setSize(QSizeF(3, 2));
    item.setImageProfile(profile.get());
    ASSERT_NE(item.displayMatch(), nullptr);

    cmsHPROFILE source = cmsOpenProfileFromMem(wide.constData(), cmsUInt32Number(wide.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The reference transforms use relative colorimetric intent, numbered 1 in Little CMS, and no
    // flags. One reads 8-bit pixels for the plain pixmap and the other 16-bit samples for the raw
    // image; both write 8 bits.
    cmsHTRANSFORM eight = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, 1, 0);
    cmsHTRANSFORM sixteen = cmsCreateTransform(source, TYPE_RGB_16, srgb, TYPE_RGB_8, 1, 0);

    // Without raw samples the display image itself is converted.
    item.setPixmap(&pixmap);
    paintedImage(item);
    QImage converted = item.colourManagedImage(item.displayMatch(), nullptr, nullptr, nullptr, 1.0, 1.0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const QColor in = distinctColour(x, y);
            const uint8_t rgb[3] = {uint8_t(in.red()), uint8_t(in.green()), uint8_t(in.blue())};
            uint8_t out[3];
            cmsDoTransform(eight, rgb, out, 1);
            const QColor got(converted.pixel(x, y));
            // One level of difference is allowed for rounding between the two conversions.
            EXPECT_NEAR(got.red(), out[0], 1) << x << "," << y;
            EXPECT_NEAR(got.green(), out[1], 1) << x << "," << y;
            EXPECT_NEAR(got.blue(), out[2], 1) << x << "," << y;
        }

    // With raw samples: directly, then through channel factors (clipped at full scale).
    item.setPixmap(&pixmap, raw.get());
    paintedImage(item);
    const double factors[3] = {1.5, 1.0, 0.8};
    for (bool withFactors : {false, true}) {
        converted = item.colourManagedImage(item.displayMatch(), withFactors ? factors : nullptr,
                                            nullptr, nullptr, 1.0, 1.0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                uint16_t in[3];
                for (int c = 0; c < 3; ++c) {
                    const double v = raw->sample16(x, y, c) / 65535.0;
                    // The factor is applied to the sample as a fraction of full scale, then
                    // clipped and rounded back to 16 bits. With factor 1.5, samples above 43690
                    // end at 65535; without the clip 50000 would become 75000, which does not fit
                    // the type.
                    in[c] = uint16_t(std::floor(
                        (withFactors ? std::min(v * factors[c], 1.0) : v) * 65535.0 + 0.5));
                }
                uint8_t out[3];
                cmsDoTransform(sixteen, in, out, 1);
                const QColor got(converted.pixel(x, y));
                EXPECT_NEAR(got.red(), out[0], 1) << withFactors << " " << x << "," << y;
                EXPECT_NEAR(got.green(), out[1], 1) << withFactors << " " << x << "," << y;
                EXPECT_NEAR(got.blue(), out[2], 1) << withFactors << " " << x << "," << y;
            }
    }
    // These are plain C handles that nothing else in the test releases.
    cmsDeleteTransform(eight);
    cmsDeleteTransform(sixteen);
    cmsCloseProfile(source);
    cmsCloseProfile(srgb);
}

// A screen without a profile (offscreen there is none) shows the photograph in the item's
// default RGB profile; without that either there is no display conversion.
TEST_F(ImageWidgetTest, WithoutAScreenProfileTheDisplayIsTheDefaultRGBProfile) {
    const QByteArray srgb = savedAndClosed(cmsCreate_sRGBProfile());
    const QByteArray wide = wideGamutProfileBytes();
    std::unique_ptr<kRYN_ColorProfileIF> image(kRYN_openColorProfileFromData(srgb));
    ASSERT_TRUE(image);
    TempDir dir;
    const QString widePath = QString::fromStdString(dir.write("wide.icc", wide.toStdString()));
    item.setSize(QSizeF(1, 1));

    item.setDefaultRGBProfilePath(QString::fromStdString(dir.file("missing.icc")));
    item.setImageProfile(image.get());
    // A path to a file that does not exist counts as having no default profile, and the image
    // profile alone gives no match.
    EXPECT_EQ(item.displayMatch(), nullptr);

    item.setDefaultRGBProfilePath(widePath);
    // The same image profile is given again: the earlier failure must not stick once the default
    // path leads to a real profile.
    item.setImageProfile(image.get());
    ASSERT_NE(item.displayMatch(), nullptr);
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(QColor(200, 40, 90));
    const QPixmap pixmap = QPixmap::fromImage(pixel);
    item.setPixmap(&pixmap);
    paintedImage(item);
    const QColor shown(
        item.colourManagedImage(item.displayMatch(), nullptr, nullptr, nullptr, 1.0, 1.0)
            .pixel(0, 0));

    // The direction is the reverse of the test above: the photograph is in sRGB and the display in
    // the wide profile.
    cmsHPROFILE source = cmsOpenProfileFromMem(srgb.constData(), cmsUInt32Number(srgb.size()));
    cmsHPROFILE destination = cmsOpenProfileFromMem(wide.constData(), cmsUInt32Number(wide.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_8, destination, TYPE_RGB_8, 1, 0);
    const uint8_t in[3] = {200, 40, 90};
    uint8_t out[3] = {};
    cmsDoTransform(transform, in, out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(destination);
    // If red and green together differ by more than 10, at least one is off by 6 or more. A pixel
    // shown unconverted would then fail the checks below, which allow only 1.
    ASSERT_GT(std::abs(int(out[0]) - 200) + std::abs(int(out[1]) - 40), 10)
        << "the wide profile must show unlike sRGB";
    EXPECT_NEAR(shown.red(), out[0], 1);
    EXPECT_NEAR(shown.green(), out[1], 1);
    EXPECT_NEAR(shown.blue(), out[2], 1);
}

TEST_F(ImageWidgetTest, PanningOnlyWhenMovable) {
    const QPixmap pixmap = distinctPixmap(30, 20);
    item.setSize(QSizeF(60, 40));
    item.setPixmap(&pixmap);
    paintedImage(item);
    const int x0 = item.imageOffsetX();
    const int y0 = item.imageOffsetY();
    // The flag is cleared before sending, so a true result means that the item itself accepted the
    // event. Moves carry the left button as well, even those sent after the release.
    const auto send = [this](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        QCoreApplication::sendEvent(&item, &event);
        return event.isAccepted();
    };
    // A refused press must not start a pan either, so the following move leaves the offset alone.
    EXPECT_FALSE(send(QEvent::MouseButtonPress, QPointF(10, 10))) << "not movable: passed on";
    send(QEvent::MouseMove, QPointF(20, 15));
    EXPECT_EQ(item.imageOffsetX(), x0);
    item.setImageMovable(true);
    EXPECT_TRUE(send(QEvent::MouseButtonPress, QPointF(10, 10)));
    send(QEvent::MouseMove, QPointF(17, 6));
    send(QEvent::MouseButtonRelease, QPointF(17, 6));
    // This move comes after the release and must not count: the offsets keep the +7 and -4 of the
    // drag from (10, 10) to (17, 6).
    send(QEvent::MouseMove, QPointF(40, 40));
    EXPECT_EQ(item.imageOffsetX(), x0 + 7);
    EXPECT_EQ(item.imageOffsetY(), y0 - 4);
}

TEST_F(ImageWidgetTest, DropsOnlyLocalFiles) {
    QStringList dropped;
    QObject::connect(&item, &zv_ImageWidget::signalFileDropped,
                     [&dropped](const QString& path) { dropped << path; });
    // Entering and dropping are judged separately, because the first is looser: "filesystem" is
    // let in but yields no path. Escapes such as %20 are decoded, and a line end after the URL is
    // cut off.
    struct Case {
        const char* text;  // null: no text at all
        bool entered;
        const char* path;  // null: nothing dropped
    } cases[] = {
        {"file:///tmp/shot%20one.dng", true, "/tmp/shot one.dng"},
        {"file:///tmp/a.cr2\r\n", true, "/tmp/a.cr2"},
        {"http://example.org/a.dng", false, nullptr},
        {"not a url at all", false, nullptr},
        {"filesystem", true, nullptr},
        {"", false, nullptr},
        {nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        QMimeData mime;
        // A null leaves the data without any text, unlike the empty string, which sets one.
        if (c.text)
            mime.setText(QString::fromUtf8(c.text));
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(&item, &enter);
        EXPECT_EQ(enter.isAccepted(), c.entered) << (c.text ? c.text : "(no text)");
        dropped.clear();
        // The drop is sent even where the entry was refused, so the drop handler has to reject bad
        // text by itself.
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&item, &drop);
        if (c.path)
            EXPECT_EQ(dropped, QStringList{QString::fromUtf8(c.path)}) << c.text;
        else
            EXPECT_TRUE(dropped.isEmpty()) << (c.text ? c.text : "(no text)");
    }
    // File managers drop a list of URLs: the first one counts.
    QMimeData listed;
    // Here the data is a URL list instead of a plain text; the second file must not be reported.
    listed.setUrls({QUrl::fromLocalFile("/tmp/first.nef"), QUrl::fromLocalFile("/tmp/second.nef")});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &listed, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&item, &enter);
    EXPECT_TRUE(enter.isAccepted());
    dropped.clear();
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &listed, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&item, &drop);
    EXPECT_EQ(dropped, QStringList{"/tmp/first.nef"});
}

TEST_F(ImageWidgetTest, BadSizesAndImages) {
    // A zero-size item fits nothing and paints nothing.
    const QPixmap pixmap = distinctPixmap(5, 4);
    item.setPixmap(&pixmap);
    QImage canvas(1, 1, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    item.paint(&painter);
    // The item has not been given a size yet, so no fit can be worked out and the scale keeps its
    // initial 1.0.
    EXPECT_DOUBLE_EQ(item.scale(), 1.0);
    painter.end();

    // A 1 x 1 pixmap at every rotation.
    const QPixmap one = distinctPixmap(1, 1);
    item.setSize(QSizeF(10, 10));
    item.setPixmap(&one);
    for (int angle : {0, 90, 180, 270}) {
        item.setRotationAngle(angle);
        const QImage painted = paintedImage(item);
        EXPECT_FALSE(item.displayImage().isNull()) << angle;
    }

    // A raw image of another kind is not taken.
    ForeignRaw other;
    item.setPixmap(&pixmap, &other);
    paintedImage(item);
    // The pixmap is still painted, but the raw samples are left out.
    EXPECT_EQ(item.displayRawImage(), nullptr);

    // Zooming a 50 MP photograph to 4.0 leaves no display image; picker and magnifier see the
    // background.
    item.setRotationAngle(0);
    const QPixmap large(8660, 5774);
    item.setPixmap(&large);
    item.setScaleFactor(4.0);
    // At scale 4.0 the picture would be 34640 x 23096, about 800 million pixels or over 3 GB at
    // four bytes each. The item keeps the scale and goes without the image, so whatever reads the
    // display image must cope with a null one.
    EXPECT_TRUE(item.displayImage().isNull());
    EXPECT_TRUE(item.pickColor(QPoint(5, 5), 1).isEmpty());
    // The magnifier still returns a picture when there is nothing to show, filled with the grey
    // background.
    EXPECT_EQ(QColor(item.grabImage(QPoint(5, 5), QSize(4, 4)).pixel(1, 1)), QColor(100, 100, 100));
}

} // namespace
