#include "FacadeFixture.h"

#include "UiTestSupport.h"

#include "CppTargetIconProvider.h"
#include "CppZoomedArea.h"
#include "EventWait.h"
#include "VelmorixStart.h"
#include "zv_ImageWidget.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

QImage uniformImage(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A painted 64 x 64 photograph of one colour, (10, 128, 255), for the colour picker to read.
struct PickerPhoto {
    PickerPhoto() {
        photo.setHostItem(&host);
        photo.setSize(QSizeF(64, 64));
        photo.setPixmap(&pixmap);
        paintedImage(photo);
    }
    TestHost host;
    zv_ImageWidget photo;
    const QPixmap pixmap = QPixmap::fromImage(uniformImage(QSize(64, 64), QColor(10, 128, 255)));
};

class FacadeQATest : public FacadeTest {
protected:
    // An input-class profile with the given description in the user's profile folder.
    static QString installInputProfile(const char* description, const QString& fileName) {
        const QString folder = QDir::homePath() + QStringLiteral("/.color/icc");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + fileName;
        return writeInputProfile(path, description) ? QFileInfo(path).absoluteFilePath()
                                                    : QString();
    }

    // A job whose first target shows Targets/none.png and its second Targets/second.png; the
    // two pictures have their own sizes and colours.
    void addJobWithTargetPictures(const QString& name) {
        QByteArray text = readAll(QStringLiteral(VELMOR_FIXTURE_DIR "/jobs/Studio 5.xml"));
        const QByteArray picture("Targets/none.png");
        const int second = text.indexOf(picture, text.indexOf(picture) + 1);
        ASSERT_GT(second, 0);
        text.replace(second, picture.size(), "Targets/second.png");
        QDir().mkpath(zv_Application::getJobsPath());
        QFile file(jobPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        const QString targets = zv_Application::getTemplatesPath() + QStringLiteral("/Targets/");
        QDir().mkpath(targets);
        ASSERT_TRUE(uniformImage(firstTargetSize, firstTargetColour).save(targets + "none.png"));
        ASSERT_TRUE(
            uniformImage(secondTargetSize, secondTargetColour).save(targets + "second.png"));
    }
    QString patch(const char* key) const { return facade->qaPatchInfo.value(key).toString(); }
    bool pickerVisible() const { return facade->qaColorPicker.value("visible").toBool(); }

    const QSize firstTargetSize{40, 10};
    const QColor firstTargetColour{0, 160, 0};
    const QSize secondTargetSize{30, 20};
    const QColor secondTargetColour{200, 0, 0};
};

void hoverPatch(VelmorixQt& facade, double avgDE, double maxDE) {
    facade.catchPatchInfo(true, 12, 34, true, QColor(10, 10, 10), QColor(255, 255, 255), 50.04,
                          -1.26, 2.0, 3.0, 359.96, 49.0, -1.0, 2.5, 3.1, 0.0, 1.04, -0.26, -0.5,
                          -0.1, 359.94, 1.71, avgDE, maxDE);
}

// The limits come from the settings at start; a hovered patch writes its colours as
// "#rrggbb" and every figure with one decimal; mean and largest difference only above 0.
TEST_F(FacadeQATest, PatchInfoPublishesTheHoveredPatch) {
    zv_Settings::instance()->setNeutralDeltaEThreshold(4.25);
    start();
    const std::pair<const char*, double> limits[] = {
        {"limLG", 2.5}, {"limCG", 2.5}, {"limEG", 4.25}, {"limE1", 5.0}, {"limE2", 10.0}};
    for (const auto& [key, value] : limits) {
        EXPECT_EQ(facade->qaPatchInfo.value(key).type(), QVariant::Double) << key;
        EXPECT_DOUBLE_EQ(facade->qaPatchInfo.value(key).toDouble(), value) << key;
    }

    hoverPatch(*facade, 2.31, 7.0);
    const std::pair<const char*, const char*> texts[] = {
        {"refColor", "#0a0a0a"},
        {"profColor", "#ffffff"},
        {"refL", "50.0"},
        {"refA", "-1.3"},
        {"refB", "2.0"},
        {"refC", "3.0"},
        {"refH", "360.0"},
        {"profL", "49.0"},
        {"profA", "-1.0"},
        {"profB", "2.5"},
        {"profC", "3.1"},
        {"profH", "0.0"},
        {"delL", "1.0"},
        {"delA", "-0.3"},
        {"delB", "-0.5"},
        {"delC", "-0.1"},
        {"delH", "359.9"},
        {"delE", "1.7"},
        {"avgDE", "2.3"},
        {"maxDE", "7.0"},
        {"x", "12"},
        {"y", "34"},
        {"isGrey", "true"},
        {"visible", "true"},
    };
    for (const auto& [key, text] : texts)
        EXPECT_EQ(patch(key), text) << key;

    hoverPatch(*facade, 0.0, -1.0);
    EXPECT_EQ(patch("avgDE"), "");
    EXPECT_EQ(patch("maxDE"), "");

    // Leaving the patch moves and hides the panel; the figures of the last patch stay.
    facade->catchPatchInfo(false, 5, 6, false, Qt::black, Qt::black, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(patch("visible"), "false");
    EXPECT_EQ(patch("x"), "5");
    EXPECT_EQ(patch("refColor"), "#0a0a0a");
    EXPECT_EQ(patch("isGrey"), "true");
    EXPECT_EQ(patch("delE"), "1.7");
}

// The picker toggles; while it shows, a hovered patch shows no information.
TEST_F(FacadeQATest, PickerHidesPatchInfoAndTogglesBack) {
    start();
    EXPECT_FALSE(pickerVisible());
    facade->toggleColorPicker(true);
    EXPECT_TRUE(pickerVisible());
    hoverPatch(*facade, 1.0, 2.0);
    EXPECT_EQ(patch("visible"), "false");
    EXPECT_EQ(patch("x"), "12");
    facade->toggleColorPicker(false);
    EXPECT_FALSE(pickerVisible());
    hoverPatch(*facade, 1.0, 2.0);
    EXPECT_EQ(patch("visible"), "true");

    facade->toggleColorPicker(false);
    facade->catchColorPicker(70, 80);
    facade->hideColorPicker();
    EXPECT_FALSE(pickerVisible());
    EXPECT_EQ(facade->qaColorPicker.value("x").toInt(), 70);
    facade->resetColorPicker();
    EXPECT_EQ(facade->qaColorPicker.value("x").toInt(), 0);
    EXPECT_EQ(facade->qaColorPicker.value("y").toInt(), 0);
}

// The shown picker hands the magnifier a cut of its own sample size around the position and the
// mean colour there; a hidden one only moves. A deleted magnifier is forgotten.
TEST_F(FacadeQATest, PickerFeedsTheMagnifier) {
    start();
    PickerPhoto picked;
    facade->setPickerImage(&picked.photo);
    auto magnifier = std::make_unique<CppZoomedArea>();
    ASSERT_EQ(facade->zoomedArea(), magnifier.get());
    QSignalSpy changed(magnifier.get(), &CppZoomedArea::signalPixelChanged);

    facade->catchColorPicker(30, 31);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(facade->qaColorPicker.value("x").toInt(), 30);
    EXPECT_EQ(facade->qaColorPicker.value("y").toInt(), 31);

    facade->toggleColorPicker(true);
    facade->catchColorPicker(32, 32);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(magnifier->pixelColor(), "#ff0a80ff");
    EXPECT_EQ(magnifier->pixelRed(), "  3.9%");
    EXPECT_EQ(magnifier->pixelGreen(), " 50.2%");
    EXPECT_EQ(magnifier->pixelBlue(), "100.0%");
    EXPECT_EQ(QColor(magnifier->shownImage().pixel(128, 128)), QColor(10, 128, 255));

    magnifier.reset();
    EXPECT_EQ(facade->zoomedArea(), nullptr);
    facade->catchColorPicker(33, 33);
    EXPECT_EQ(facade->qaColorPicker.value("x").toInt(), 33);
}

// The compare profile is looked up among the offered names (".icc" cut off); with the switch on
// the photos are evaluated through it, an unknown name through none, and switching off goes
// back to the profile made last.
TEST_F(FacadeQATest, CompareProfileFollowsTheOfferedNames) {
    const QString compare = installInputProfile("Compare Me", "compare.icc");
    const QString other = installInputProfile("Other.icc", "other.icc");
    ASSERT_FALSE(compare.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    addJob("Alpha");
    start();
    facade->setCurrentJob("Alpha", "FrontPage", false);
    facade->refreshProfiles4UI();
    const QStringList names = facade->allProfiles.value("list").toString().split('|');
    ASSERT_TRUE(names.contains("Compare Me")) << names.join('|').toStdString();
    ASSERT_TRUE(names.contains("Other"));
    facade->setLastProfile("/profiles/last.icc");
    EXPECT_EQ(facade->compareProfilePath(), "/profiles/last.icc");

    QSignalSpy evaluated(facade.get(), &VelmorixQt::evaluateProfileRequested);
    MessageLog log;
    facade->selectedProfileCompareChanged("Other");
    EXPECT_EQ(facade->compareProfilePath(), other);
    EXPECT_EQ(evaluated.count(), 0);
    facade->setCompareProfileActiveChecked(true);
    facade->selectedProfileCompareChanged("Compare Me");
    EXPECT_EQ(facade->currentJob.value("compareProfileName").toString(), "Compare Me");
    facade->selectedProfileCompareChanged("Not installed");
    EXPECT_EQ(facade->compareProfilePath(), "");
    facade->setCompareProfileActiveChecked(false);
    QStringList paths;
    for (const QList<QVariant>& call : evaluated)
        paths << call.at(0).toString();
    EXPECT_EQ(paths, QStringList({other, compare, "", "/profiles/last.icc"}));
    EXPECT_EQ(log.containing("setCompareProfileActiveChecked: yes").size(), 1);
    EXPECT_EQ(log.containing("setCompareProfileActiveChecked: no").size(), 1);

    // An uninstalled compare profile is replaced by an offered one.
    facade->selectedProfileCompareChanged("Compare Me");
    ASSERT_TRUE(QFile::remove(compare));
    facade->refreshProfiles4UI();
    const QString replaced = facade->currentJob.value("compareProfileName").toString();
    EXPECT_NE(replaced, "Compare Me");
    EXPECT_TRUE(facade->allProfiles.value("list").toString().split('|').contains(replaced));
}

struct IconCase {
    const char* id;
    int picture; // 0 the first target's, 1 the second's, -1 the fallback picture
};

// Ids split at their last "."; text after it that is no number asks for the first target.
// The name is percent-decoded, so a name holding "<" or "%" comes back whole. Ids naming no job,
// or a target by a negative or oversized number, get the fallback picture with its own size and
// a diagnostic line.
TEST_F(FacadeQATest, TargetIconsFollowTheirIds) {
    addJobWithTargetPictures("Job");
    addJobWithTargetPictures("a.b");
    addJobWithTargetPictures("R&D <Lab> %3C");
    start();
    const IconCase cases[] = {
        {"Job.0", 0},
        {"Job.1", 1},
        {"J%6Fb.1", 1},
        {"R&D %3CLab%3E %253C.1", 1},
        {"R&D <Lab> %3C.1", -1},
        {"Job.x", 0},
        {"Job", 0},
        {"Job.", 0},
        {"a.b.1", 1},
        {"a.b.x", 0},
        {"a.b", -1},
        {".2", -1},
        {"Nobody.0", -1},
        {"", -1},
        {".", -1},
        {"job.", -1},
        {"Job.-1", -1},
        {"job.-1", -1},
        {"Job.99999999999", -1},
        {"job.99999999999", -1},
    };
    CppTargetIconProvider provider;
    EXPECT_EQ(provider.imageType(), QQuickImageProvider::Pixmap);
    const QSize fallbackSize = QPixmap(CppTargetIconProvider::fallbackPicturePath()).size();
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.id);
        MessageLog log;
        QSize size(-7, -7);
        const QPixmap pixmap = provider.requestPixmap(c.id, &size, QSize(300, 300));
        EXPECT_EQ(size, pixmap.size());
        EXPECT_EQ(log.containing("no target picture").size(), c.picture < 0 ? 1 : 0);
        if (c.picture < 0) {
            EXPECT_EQ(size, fallbackSize);
            continue;
        }
        EXPECT_EQ(size, c.picture == 0 ? firstTargetSize : secondTargetSize);
        EXPECT_EQ(QColor(pixmap.toImage().pixel(0, 0)),
                  c.picture == 0 ? firstTargetColour : secondTargetColour);
    }
    EXPECT_EQ(provider.requestPixmap("a.b.1", nullptr, QSize()).size(), secondTargetSize);
}

// The working job's targets are asked for by index and chart, whatever the job's name: a new job
// has only a passing one, and a name typed for saving may be another job's. An index that has
// come to hold another chart gives the named chart's picture, never the other one's.
TEST_F(FacadeQATest, WorkingJobsTargetIconsFollowTheirCharts) {
    addJobWithTargetPictures("Job");
    start();
    facade->setCurrentJob(QStringLiteral("Job"), QStringLiteral("dropped"), true);
    facade->refreshCurrentJob4UI();
    // The name of the working job now names no listed job.
    facade->currentJob.insert(QStringLiteral("name"), QStringLiteral("New Name"));
    const IconCase cases[] = {
        {"current/0/ColorChecker24", 0},    {"current/1/Gray%20Scale", 1},
        {"current/0/Gray%20Scale", 1},      {"current/7/Gray%20Scale", 1},
        {"current/-1/ColorChecker24", 0},   {"current/0/Another%20Chart", -1},
        {"current/x/ColorChecker24", -1},   {"current/0", -1},
        {"current/0/ColorChecker24/1", -1},
    };
    CppTargetIconProvider provider;
    const QSize fallbackSize = QPixmap(CppTargetIconProvider::fallbackPicturePath()).size();
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.id);
        MessageLog log;
        const QPixmap pixmap = provider.requestPixmap(c.id, nullptr, QSize());
        EXPECT_EQ(log.containing("no target picture").size(), c.picture < 0 ? 1 : 0);
        EXPECT_EQ(pixmap.size(), c.picture < 0    ? fallbackSize
                                 : c.picture == 0 ? firstTargetSize
                                                  : secondTargetSize);
    }
    EXPECT_EQ(CppTargetIconProvider::workingJobPictureUrl(QStringLiteral("Gray Scale"), 1),
              "image://targets/current/1/Gray%20Scale");
}

// The fallback picture is the project's own, served whole.
TEST_F(FacadeQATest, UnknownTargetGetsTheFallbackPicture) {
    start();
    CppTargetIconProvider provider;
    QSize size;
    const QImage served = provider.requestPixmap(".2", &size, QSize()).toImage();
    if (!QFile::exists(CppTargetIconProvider::fallbackPicturePath()))
        GTEST_SKIP() << "the resources hold no "
                     << qPrintable(CppTargetIconProvider::fallbackPicturePath())
                     << " yet: the served picture cannot be compared";
    const QImage expected(CppTargetIconProvider::fallbackPicturePath());
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(served.convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32));
}

// The screens' own use, through the started program: the magnifier type and the "targets"
// provider are known to QML; the magnifier registers with the facade and shows what the picker
// hands it; a target icon renders in a window.
TEST_F(FacadeQATest, ScreensUseMagnifierAndTargetIcons) {
    addJobWithTargetPictures("Job");
    auto engine = startProgram();
    ASSERT_NE(engine, nullptr);
    QQmlComponent component(engine.get());
    component.setData(R"(
import QtQuick 2.3
import CppZoomedArea 1.0
Item {
    width: 300; height: 300
    property alias colour: zoom.pixelColor
    property alias iconStatus: icon.status
    CppZoomedArea { id: zoom; x: 0; y: 0; width: sampleWidth; height: sampleHeight }
    Image { id: icon; x: 260; y: 0; source: "image://targets/Job.1" }
}
)",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(item, nullptr);
    ASSERT_NE(facade->zoomedArea(), nullptr);
    EXPECT_EQ(facade->zoomedArea()->width(), 256.0);
    EXPECT_TRUE(waitForEvent([&] { return root->property("iconStatus").toInt() == 1; }))
        << "Image.status " << root->property("iconStatus").toInt();

    PickerPhoto picked;
    facade->setPickerImage(&picked.photo);
    facade->toggleColorPicker(true);
    facade->catchColorPicker(32, 32);
    EXPECT_EQ(root->property("colour").toString(), "#ff0a80ff");

    QQuickWindow window;
    window.resize(300, 300);
    item->setParentItem(window.contentItem());
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.show();
    ASSERT_TRUE(waitForEvent([&] { return swapped.count() > 0; }));
    const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    ASSERT_TRUE(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    ASSERT_TRUE(waitForEvent([&] { return ready.count() > 0; }));
    const QImage shown = grab->image();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(QColor(shown.pixel(128, 128)), QColor(10, 128, 255));
    EXPECT_EQ(QColor(shown.pixel(265, 5)), secondTargetColour);
    item->setParentItem(nullptr);
    root.reset();
    engine.reset();
}

} // namespace
