/*
 * Checks that the pictures, icons and fonts the program looks up by resource path are there in the
 * expected form, and that the branding pictures lie on disk. The fixture loads the assets once for
 * its whole suite, and its tests then read them through ":/" paths. Picture tests compare size,
 * count distinct pixel values or probe single pixels for transparency. The font test asks Qt which
 * face it really picks for a request. The branding test needs no loading, so it stands outside the
 * fixture and reads plain files from a directory fixed at build time.
 */
#include "VelmorixAssets.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Holds the path as a bare pointer, so whoever fills it must keep the characters alive for as long
// as the entry is used.
struct Picture {
    const char* path;
    QSize size;
};

// The names the screens, the items and the framework ask for, with the sizes they are drawn at.
const Picture kPictures[] = {
    {":/assets/01-DragDrop.jpg", {720, 480}},           {":/assets/02-Place-Grid.jpg", {720, 480}},
    {":/assets/03-Tools.png", {720, 480}},              {":/assets/04-Expert-Mode.jpg", {720, 480}},
    {":/assets/05-Multitargeting.jpg", {720, 480}},     {":/assets/06-Illuminants.jpg", {720, 480}},
    {":/assets/07-Signal-Colors.jpg", {720, 480}},      {":/assets/08-Quality-Statistics.jpg", {720, 480}},
    {":/assets/09-Compare-Profile.jpg", {720, 480}},    {":/assets/10-Create-Jobs.jpg", {720, 480}},
    {":/assets/11-Manage-Jobs.jpg", {720, 480}},        {":/assets/12-Edit-Jobs.jpg", {720, 480}},
    {":/images/wrong-image.png", {300, 200}},           {":/images/missing-target.png", {300, 200}},
    {":/assets/icon-lightning2x.png", {64, 64}},        {":/assets/icon-reflection.png", {64, 64}},
    {":/assets/logo.png", {128, 128}},
};

// Bare names: the test adds the folder and ".png", so "sort" becomes ":/assets/icons/sort.png",
// and expects 64 by 64 for each.
const char* const kIcons[] = {
    "view-perspective", "view-slider", "zoom-in", "zoom-out", "rotate-left", "rotate-right", "mask-4",
    "mask-9", "picker-white", "picker-rgb", "grid-on", "grid-off", "picker-on", "picker-off", "new",
    "edit", "duplicate", "move", "export", "delete", "save", "back", "next", "close", "add", "remove",
    "check", "reference-file", "drop", "folder", "report", "lock", "unlock", "expert", "info",
    "warning", "critical", "information", "success", "manual", "film-curve", "sort"};

// A drawing, not a blank: at least `wanted` different pixel values.
bool hasDistinctPixels(const QImage& image, int wanted) {
    // A plain list is enough, because the scan ends once it holds `wanted` values: with 3, no
    // search goes through more than two entries. A null image has no rows and gives false.
    QVector<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The value includes alpha, so two pixels that differ only in opacity count as
            // different.
            const QRgb pixel = image.pixel(x, y);
            if (!seen.contains(pixel)) {
                seen << pixel;
                if (seen.size() >= wanted)
                    return true;
            }
        }
    }
    return false;
}

class VelmorixAssetsTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, when no fixture object exists yet, so the result
    // has to be static.
    static void SetUpTestSuite() { loaded = loadVelmorixAssets(); }
    static inline bool loaded = false;
};

TEST_F(VelmorixAssetsTest, EveryNamedPictureIsADrawingOfItsSize) {
    std::vector<Picture> all(std::begin(kPictures), std::end(kPictures));
    // Owns the text that the icon entries in `all` point to. It must outlive the last loop; a path
    // built as a temporary while filling `all` would leave dangling pointers.
    std::vector<QByteArray> iconPaths;
    for (const char* icon : kIcons)
        iconPaths.push_back(QByteArray(":/assets/icons/") + icon + ".png");
    for (const QByteArray& path : iconPaths)
        all.push_back({path.constData(), {64, 64}});
    for (const Picture& picture : all) {
        SCOPED_TRACE(picture.path);
        const QImage image(QString::fromLatin1(picture.path));
        // A picture that does not load ends the test here, with its path in the trace; a wrong
        // size or too few colours is reported and the loop goes on.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), picture.size);
        EXPECT_TRUE(hasDistinctPixels(image, 3));
    }
}

TEST_F(VelmorixAssetsTest, IconsAndTheToolsSlideHaveATransparentGround) {
    for (const char* path : {":/assets/icons/zoom-in.png", ":/assets/icons/grid-off.png",
                             ":/assets/icon-reflection.png", ":/assets/03-Tools.png"}) {
        SCOPED_TRACE(path);
        const QImage image(QString::fromLatin1(path));
        // An image that failed to load has no alpha channel either, so this also stops the test
        // before a pixel is read from a null image.
        ASSERT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
    // The crossed-out grid keeps the stroke apart from the grid lines it crosses.
    const QImage gridOff(QStringLiteral(":/assets/icons/grid-off.png"));
    const QImage gridOn(QStringLiteral(":/assets/icons/grid-on.png"));
    // Two null images compare equal, so this fails too when neither icon loads.
    EXPECT_NE(gridOff, gridOn);
}

TEST_F(VelmorixAssetsTest, FontsAreRegisteredAndGeorgiaIsDejaVuSerif) {
    ASSERT_TRUE(loaded);
    for (const char* file : {"Roboto-Regular.ttf", "Roboto-Italic.ttf", "Roboto-Light.ttf",
                             "Roboto-LightItalic.ttf", "Roboto-Medium.ttf", "Roboto-MediumItalic.ttf",
                             "Roboto-Bold.ttf", "Roboto-BoldItalic.ttf", "DejaVuSerif.ttf",
                             "DejaVuSerif-Bold.ttf"}) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/fonts/") + QLatin1String(file))) << file;
    }
    // Set in Qt itself, so it holds whatever the machine's font configuration would pick.
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("Georgia")).contains(QStringLiteral("DejaVu Serif"), Qt::CaseInsensitive));
    const struct {
        const char* family;
        QFont::Weight weight;
        bool italic;
        // Differs from `family` only where a substitution is expected, as for Georgia.
        const char* resolvedFamily;
        // Tells the faces of one family apart: a request for light italic that fell back to
        // another Roboto face would still match by family, but not by this name.
        const char* style;
    } cases[] = {
        {"Roboto", QFont::Normal, false, "Roboto", "Regular"},
        {"Roboto", QFont::Light, true, "Roboto", "Light Italic"},
        {"Roboto", QFont::Medium, false, "Roboto", "Medium"},
        {"Roboto", QFont::Bold, true, "Roboto", "Bold Italic"},
        {"Georgia", QFont::Normal, false, "DejaVu Serif", "Book"},
        {"Georgia", QFont::Bold, false, "DejaVu Serif", "Bold"},
    };
    for (const auto& c : cases) {
        QFont font(QLatin1String(c.family));
        font.setWeight(c.weight);
        font.setItalic(c.italic);
        // QFont would only repeat the request, while QFontInfo reports the face matched to it:
        // Georgia in bold must come back as "DejaVu Serif" with style "Bold".
        const QFontInfo info(font);
        SCOPED_TRACE(std::string(c.family) + " " + c.style);
        EXPECT_EQ(info.family(), QLatin1String(c.resolvedFamily));
        EXPECT_EQ(info.styleName(), QLatin1String(c.style));
    }
}

TEST(VelmorixBrandingPictures, LieInResourcesBesideTheProgram) {
    // The macro must expand to a string literal, since QStringLiteral takes nothing else.
    const QString resources = QStringLiteral(VELMOR_RESOURCES_DIR);
    const struct {
        const char* file;
        QSize size;
    } cases[] = {{"about.png", {128, 128}},
                 {"app_logo.png", {64, 64}},
                 {"splash.png", {480, 300}},
                 {"libkRYNFramework/background.png", {400, 300}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage image(resources + '/' + QLatin1String(c.file));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(hasDistinctPixels(image, 3));
    }
    // The splash takes its shape from its alpha: clear corners, an opaque body.
    const QImage splash(resources + QStringLiteral("/splash.png"));
    ASSERT_TRUE(splash.hasAlphaChannel());
    EXPECT_EQ(qAlpha(splash.pixel(0, 0)), 0);
    // Pixels count from 0, so in a 480 by 300 picture (479, 299) is the bottom-right corner and
    // (240, 150) the middle.
    EXPECT_EQ(qAlpha(splash.pixel(479, 299)), 0);
    EXPECT_EQ(qAlpha(splash.pixel(240, 150)), 255);
}

}  // namespace
