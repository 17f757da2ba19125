// Three roads through the program's real window where the screens must show what is so: the front
// page's two views and its drop field follow the program's current job; the magnifier shows the
// photograph under the picker at its centre, with the picked colour; the compare list of quality
// control offers the profiles just made, their names as typed.
#include "AcceptanceRoad.h"

#include "kRYN_ColorCurve.h"

#include <cmath>

namespace {

const QString kChart = QString::fromLatin1(kShippedCharts[0][0]);

class TruthRoad : public WindowRoad {
protected:
    // A new job of the first shipped chart, saved under `name` from "PROFILING": true once the
    // front page shows again.
    static bool newJob(const QString& name) {
        return ui().click(QStringLiteral("newJob")) &&
               ui().click(QStringLiteral("selectTarget_") + kChart) &&
               ui().click(QStringLiteral("selectTargetsNext")) && saveJobForProfiling(name);
    }
    static QString textOf(const QString& name) {
        QQuickItem* item = ui().shownNow(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
};

// ---------------------------------------------------------------------------------------------
// The front page shows the jobs in perspective or as a slider; whichever view shows, it and the
// drop field under it are on the program's current job, however that job was chosen.

const QString kFollowJobs[] = {QStringLiteral("Follow A"), QStringLiteral("Follow B"),
                               QStringLiteral("Follow C")};

class FrontPageFollowsTheCurrentJob : public TruthRoad {
protected:
    static QString current() { return program->key("name"); }
    // The job of the perspective's tile in front, and the one the drop field takes shots for.
    static QString perspectiveJob() {
        QQuickItem* page = ui().shownNow(QStringLiteral("frontPage"));
        return page ? page->property("chosenJob").toString() : QStringLiteral("<hidden>");
    }
    static QString dropJob() {
        QQuickItem* drop = ui().shownNow(QStringLiteral("jobInfoDrop"));
        return drop ? drop->property("jobName").toString() : QStringLiteral("<hidden>");
    }
    // The job of the slider's page on show.
    static QString sliderJob() {
        QQuickItem* slider = ui().shownNow(QStringLiteral("jobsSlider"));
        if (!slider)
            return QStringLiteral("<hidden>");
        const auto* page = slider->property("currentItem").value<QQuickItem*>();
        for (const QQuickItem* child : page ? page->childItems() : QList<QQuickItem*>())
            if (child->property("jobName").isValid())
                return child->property("jobName").toString();
        return QStringLiteral("<none>");
    }
    static bool perspectiveShowsCurrent() {
        return perspectiveJob() == current() && dropJob() == current() &&
               textOf(QStringLiteral("jobInfoHint")).contains(QStringLiteral("for ") + current());
    }
};

TEST_F(FrontPageFollowsTheCurrentJob, Step1_ThreeJobs) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kFollowJobs[0]));
    for (int k = 1; k < 3; ++k) {
        QFile::remove(jobPath(kFollowJobs[k]));
        ASSERT_TRUE(QFile::copy(jobPath(kFollowJobs[0]), jobPath(kFollowJobs[k])));
    }
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitForEvent([] { return !current().isEmpty() && perspectiveShowsCurrent(); }))
        << current().toStdString() << " / " << perspectiveJob().toStdString();
    passed(1);
}

// A job chosen in the perspective is the one the slider opens on.
TEST_F(FrontPageFollowsTheCurrentJob, Step2_SliderOpensOnTheCurrentJob) {
    AFTER_STEP(1);
    for (const QString& job : {kFollowJobs[1], kFollowJobs[2]}) {
        SCOPED_TRACE(job.toStdString());
        ASSERT_TRUE(ui().click(QStringLiteral("magnifierPerspective")));
        ASSERT_TRUE(ui().click(QStringLiteral("jobTile_") + job));
        ASSERT_TRUE(waitForEvent([&] { return current() == job && perspectiveShowsCurrent(); }))
            << perspectiveJob().toStdString();
        ASSERT_TRUE(ui().click(QStringLiteral("magnifierSlider")));
        ASSERT_TRUE(ui().shows("jobsSlide"));
        EXPECT_TRUE(waitForEvent([&] { return sliderJob() == job; })) << sliderJob().toStdString();
        EXPECT_EQ(current().toStdString(), job.toStdString()) << "opening the slider chose another job";
        keep("slider-opens-on-current");
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

// A job chosen in the slider is the one the perspective and its drop field show on return.
TEST_F(FrontPageFollowsTheCurrentJob, Step3_PerspectiveReturnsOnTheSlidersJob) {
    AFTER_STEP(2);
    ASSERT_TRUE(ui().shows("jobsSlide"));
    const QString chosen = current() == kFollowJobs[0] ? kFollowJobs[1] : kFollowJobs[0];
    ASSERT_TRUE(ui().click(QStringLiteral("jobsNavigation_") + chosen));
    ASSERT_TRUE(waitForEvent([&] { return current() == chosen && sliderJob() == chosen; }))
        << current().toStdString() << " / " << sliderJob().toStdString();
    keep("slider-chose-another");
    ASSERT_TRUE(ui().click(QStringLiteral("magnifierPerspective")));
    ASSERT_TRUE(ui().shows("frontPage"));
    EXPECT_TRUE(waitForEvent(perspectiveShowsCurrent))
        << perspectiveJob().toStdString() << " / " << dropJob().toStdString();
    EXPECT_EQ(current().toStdString(), chosen.toStdString()) << "returning to the perspective chose another job";
    keep("perspective-follows-slider");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(3);
}

// ---------------------------------------------------------------------------------------------
// The magnifier of the grid screen: a lens over the mouse showing the photograph around the
// picked point enlarged eight times, the point in its middle, and the picked colour beside it.

const QString kLoupeJob = QStringLiteral("Loupe 1");

class MagnifierShowsThePickedPoint : public TruthRoad {
protected:
    static constexpr int kEnlargement = 8;
    // The photograph's pixel at a window point and the lens's at another, alike to the grab's
    // rounding.
    static bool alike(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    }
    static int lightness(QColor c) { return c.red() + c.green() + c.blue(); }
    // The mouse over a window point with the picker on; true once the program picked there.
    static bool pickAt(QPoint at) {
        const QPoint onItem = program->chartImage()->mapFromScene(at).toPoint();
        QTest::mouseMove(window(), at);
        return waitForEvent([&] {
            const QQmlPropertyMap& picker = program->facade->qaColorPicker;
            return picker.value("x").toInt() == onItem.x() && picker.value("y").toInt() == onItem.y();
        });
    }
    // The three per-cent figures of the picked colour as the screen shows them.
    static QList<double> shownPercentages() {
        QList<double> figures;
        static const QRegularExpression number(QStringLiteral("(-?[0-9.]+)%"));
        auto it = number.globalMatch(textOf(QStringLiteral("pickedColourPercent")));
        while (it.hasNext())
            figures << it.next().captured(1).toDouble();
        return figures;
    }

    static inline QImage photograph;
};

TEST_F(MagnifierShowsThePickedPoint, Step1_ShotOnTheGrid) {
    const QString shot = writeShot(QStringLiteral("loupe.dng"));
    if (shot.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kLoupeJob));
    ASSERT_TRUE(shotOnTheGrid(kLoupeJob, shot));
    // The photograph alone, as the magnifier cuts it: no grid, no picker.
    ASSERT_TRUE(ui().click(QStringLiteral("toolGrid")));
    ASSERT_FALSE(program->chartImage()->isGridVisible());
    QTest::mouseMove(window(), QPoint(2, 2));
    photograph = keep("loupe-photograph");
    passed(1);
}

// Over the white patch, the darkest patch and the edge of the white patch: the lens's middle
// pixel is the photograph's under the mouse, and every pixel of the photograph around it lies
// eight times as far from the middle; the colour beside the lens is the picked one.
TEST_F(MagnifierShowsThePickedPoint, Step2_LensShowsThePhotographAroundThePoint) {
    AFTER_STEP(1);
    const QList<QPoint> middles = patchMiddles();
    ASSERT_EQ(middles.size(), 24);
    const auto byLightness = [](QPoint a, QPoint b) {
        return lightness(photograph.pixelColor(a)) < lightness(photograph.pixelColor(b));
    };
    const QPoint white = *std::max_element(middles.begin(), middles.end(), byLightness);
    const QPoint dark = *std::min_element(middles.begin(), middles.end(), byLightness);
    // Halfway to the nearest other patch: the lens shows both patches and the gap between.
    QPoint neighbour = middles.first() == white ? middles.last() : middles.first();
    for (const QPoint other : middles)
        if (other != white &&
            (other - white).manhattanLength() < (neighbour - white).manhattanLength())
            neighbour = other;
    const QPoint edge = white + (neighbour - white) / 2;

    ASSERT_TRUE(ui().click(QStringLiteral("toolPicker")));
    ASSERT_TRUE(ui().shownNow(QStringLiteral("colorPicker")));
    QQuickItem* lens = ui().shown(QStringLiteral("zoomedArea"));
    ASSERT_NE(lens, nullptr);
    // Lens pixels up to this many photograph pixels from the middle, clear of the frame.
    const int reach = int(lens->width() / 2) / kEnlargement - 2;
    ASSERT_GE(reach, 4);
    const struct {
        const char* what;
        QPoint at;
        bool uniform;
    } points[] = {{"white patch", white, true}, {"dark patch", dark, true}, {"patch edge", edge, false}};
    for (const auto& point : points) {
        SCOPED_TRACE(point.what);
        ASSERT_TRUE(pickAt(point.at));
        const QImage screen = keep(QByteArray("loupe-").append(point.what).replace(' ', '-').constData());
        const QColor under = photograph.pixelColor(point.at);
        const QPointF lensMiddle = lens->mapToScene(QPointF(lens->width() / 2, lens->height() / 2));
        EXPECT_LE((lensMiddle - point.at).manhattanLength(), 1.0) << "the lens is not over the point";
        EXPECT_TRUE(alike(screen.pixelColor(point.at), under))
            << "lens " << screen.pixelColor(point.at).name().toStdString() << ", photograph "
            << under.name().toStdString();
        QStringList unlike;
        int varied = 0;
        for (int dy = -reach; dy <= reach; dy += 2) {
            for (int dx = -reach; dx <= reach; dx += 2) {
                if (dx * dx + dy * dy > reach * reach)
                    continue;
                const QPoint d(dx, dy);
                const QColor shown = screen.pixelColor(point.at + d * kEnlargement);
                const QColor there = photograph.pixelColor(point.at + d);
                if (!alike(there, under))
                    ++varied;
                if (!alike(shown, there))
                    unlike << QStringLiteral("%1,%2: lens %3, photograph %4")
                                  .arg(dx).arg(dy).arg(shown.name(), there.name());
            }
        }
        EXPECT_TRUE(unlike.isEmpty()) << unlike.join('\n').toStdString();
        if (!point.uniform) {
            EXPECT_GT(varied, 0) << "the photograph does not change around the edge";
        }
        // The colour beside the lens: the mean around the point, here the patch's colour.
        QQuickItem* swatch = ui().shownNow(QStringLiteral("pickedColourSwatch"));
        ASSERT_NE(swatch, nullptr);
        const QColor picked = swatch->property("color").value<QColor>();
        if (point.uniform) {
            EXPECT_LE(std::abs(picked.red() - under.red()) + std::abs(picked.green() - under.green()) +
                          std::abs(picked.blue() - under.blue()),
                      12)
                << "picked " << picked.name().toStdString() << ", photograph "
                << under.name().toStdString();
        }
        EXPECT_EQ(textOf(QStringLiteral("pickedColourHex")).toStdString(), picked.name().toStdString());
        const QList<double> percent = shownPercentages();
        ASSERT_EQ(percent.size(), 3) << textOf(QStringLiteral("pickedColourPercent")).toStdString();
        EXPECT_NEAR(percent[0], picked.redF() * 100.0, 0.3);
        EXPECT_NEAR(percent[1], picked.greenF() * 100.0, 0.3);
        EXPECT_NEAR(percent[2], picked.blueF() * 100.0, 0.3);
    }
    ASSERT_TRUE(ui().click(QStringLiteral("toolPicker")));
    ASSERT_TRUE(ui().click(QStringLiteral("toolGrid")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("gridBack")));
    program.reset();
    passed(2);
}

// ---------------------------------------------------------------------------------------------
// Quality control compares with the profiles of the job's camera: the ones just made, named with
// blanks and "&" as the user typed them, are offered and chosen, for a DNG camera profile and for
// an ICC profile for Capture One.

const QString kCompareJob = QStringLiteral("Compare 1");
const QString kTypedName = QStringLiteral("Studio & Co");

class CompareListOffersOwnProfiles : public TruthRoad {
protected:
    static QStringList offered() {
        return program->facade->allProfiles.value(QStringLiteral("list"))
            .toString()
            .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }
    // The profile just made is offered under its name as typed, chosen for comparison, and
    // shown so in the field and in the opened list.
    static void expectOffered(const QString& file, const char* screen) {
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        const QString name = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(name.contains(QLatin1Char(' ')) && name.contains(QLatin1Char('&')))
            << name.toStdString();
        EXPECT_TRUE(waitForEvent([&] { return offered().contains(name); }))
            << name.toStdString() << " not in " << offered().join(" | ").toStdString();
        EXPECT_EQ(program->key("compareProfileName").toStdString(), name.toStdString());
        QQuickItem* field = ui().shown(QStringLiteral("qaCompareProfileText"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->property("text").toString().toStdString(), name.toStdString());
        EXPECT_EQ(field->property("textFormat").toInt(), int(Qt::PlainText));
        ASSERT_TRUE(ui().click(QStringLiteral("qaCompareProfileOpen")));
        QQuickItem* entry = ui().shown(QStringLiteral("qaCompareProfileName_") + name);
        ASSERT_NE(entry, nullptr) << "the opened list does not show " << name.toStdString();
        EXPECT_EQ(entry->property("text").toString().toStdString(), name.toStdString());
        EXPECT_EQ(entry->property("textFormat").toInt(), int(Qt::PlainText));
        keep(screen);
        // Chosen from the list, it stays the one compared with.
        ASSERT_TRUE(ui().click(QStringLiteral("qaCompareProfile_") + name));
        EXPECT_FALSE(ui().shownNow(QStringLiteral("qaCompareProfileList")));
        EXPECT_EQ(program->key("compareProfileName").toStdString(), name.toStdString());
        EXPECT_TRUE(QFileInfo(program->facade->compareProfilePath()) == QFileInfo(file))
            << program->facade->compareProfilePath().toStdString();
    }
};

TEST_F(CompareListOffersOwnProfiles, Step1_NameTypedOnTheGrid) {
    const QString shot = writeShot(QStringLiteral("compare.dng"));
    if (shot.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kCompareJob));
    ASSERT_TRUE(shotOnTheGrid(kCompareJob, shot));
    ASSERT_TRUE(ui().click(QStringLiteral("profileNameField")));
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : kTypedName)
        QTest::keyClick(window(), c.toLatin1());
    ScreenDriver::settle();
    EXPECT_TRUE(program->job()->getProfileName().endsWith(kTypedName))
        << program->job()->getProfileName().toStdString();
    passed(1);
}

TEST_F(CompareListOffersOwnProfiles, Step2_DngCameraProfileIsOffered) {
    AFTER_STEP(1);
    ASSERT_TRUE(profileAndCheck("outputDcp"));
    zv_Job* job = program->job();
    ASSERT_NO_FATAL_FAILURE(expectOffered(
        job->getProfileFolder() + job->getProfileName() + QStringLiteral(".dcp"), "compare-dcp"));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

TEST_F(CompareListOffersOwnProfiles, Step3_CaptureOneProfileIsOffered) {
    AFTER_STEP(2);
    // A Capture One profile needs the camera's film curve: one is stored unless the Capture One
    // road extracted it already, so that this road holds on its own.
    const QString curvePath = zv_Application::getFilmCurvesPath() + QStringLiteral("/TestcamT1.xml");
    if (!QFileInfo::exists(curvePath)) {
        kRYN_ColorCurve curve;
        curve.setCurveType(QStringLiteral("n"));
        curve.setTableParameters(0.0, 1.0, 0.0, 1.0, 0);
        for (const double linear : {0.0, 0.05, 0.2, 0.5, 1.0})
            curve.setPoint(std::pow(linear, 1.0 / 2.2), linear, 0);
        QDir().mkpath(zv_Application::getFilmCurvesPath());
        ASSERT_TRUE(curve.save(curvePath));
    }
    ASSERT_TRUE(ui().click(QStringLiteral("qaBack")));
    ASSERT_TRUE(waitForEvent([] {
        return program->title() == "  Place the Grid" || ui().shows("profilingExpert");
    }));
    ASSERT_TRUE(profileAndCheck("outputC1"));
    zv_Job* job = program->job();
    ASSERT_TRUE(job->isC1InsteadOfDCP());
    const QString icc = job->getProfileFolder() + job->getProfileName() + QStringLiteral(".icc");
    ASSERT_NO_FATAL_FAILURE(expectOffered(icc, "compare-c1"));
    // Only profiles of the job's camera are offered for Capture One.
    for (const QString& name : offered())
        EXPECT_TRUE(QString(name).remove(QLatin1Char(' ')).startsWith(QStringLiteral("TestcamT1")))
            << name.toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("qaStart")));
    program.reset();
    passed(3);
}

} // namespace
