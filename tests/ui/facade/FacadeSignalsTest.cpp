/*
 * Checks that the facade emits its signals at the moments the screens depend on, and that the
 * image item reports the figures of the patches it draws. One table of rows runs in order on one
 * facade: a row clears its spy, acts, then checks the count or the arguments. The rows share the
 * current job, its targets and a load still on its way, so later rows rest on what earlier ones
 * left. The chart behind the last row is built in memory, which makes its largest colour
 * difference known beforehand.
 */
#include "FacadeFixture.h"

#include "EventWait.h"
#include "RgbTestProfiles.h"
#include "ShotViewRecorder.h"
#include "TestJob.h"
#include "UiTestSupport.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"
#include "zv_ImagePatchGridWidget.h"

#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// The 24-patch chart drawn into a 16-bit photograph through the linear sRGB profile, one cell
// of kCell pixels per patch; one patch's reference is lighter by kShift. The grid item measures
// it through the same profile.
class MeasuredChart {
public:
    // Side of a patch's square in pixels: a chart of 6 columns and 4 rows gives a photograph of
    // 120 by 80.
    static constexpr int kCell = 20;
    // Added to the first Lab value of one reference, so that patch alone stands out by about 6;
    // the last row accepts a maximum from 5.5 up, which leaves room for the rounding to 16 bits.
    static constexpr double kShift = 6.0;

    // Draws the photograph first and shifts the reference afterwards. False means the chart did
    // not load, the profile is not valid, or the item does not report one figure per patch; the
    // caller has to stop then.
    bool make() {
        if (!chart.loadColorChecker())
            return false;
        const int columns = chart.target.columns();
        const int rows = chart.target.rows();
        photo.reset(RawImage::create(columns * kCell, rows * kCell, 3, 16, "", "", "", 0, 0));
        // A null white point makes Little CMS take D50.
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHPROFILE linear = createLinearSrgb();
        cmsHTRANSFORM toPhoto = cmsCreateTransform(lab, TYPE_Lab_DBL, linear, TYPE_RGB_16,
                                                   INTENT_RELATIVE_COLORIMETRIC, 0);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                // The column comes first here, while setGridSize below takes the rows first.
                PatchIF* patch = chart.target.patch(unsigned(column), unsigned(row));
                const cmsCIELab colour{patch->lab(0), patch->lab(1), patch->lab(2)};
                uint16_t rgb[3];
                // One colour is converted per patch and fills its whole cell, so the measured mean
                // does not depend on which part of the cell is sampled.
                cmsDoTransform(toPhoto, &colour, rgb, 1);
                for (int y = row * kCell; y < (row + 1) * kCell; ++y)
                    for (int x = column * kCell; x < (column + 1) * kCell; ++x)
                        for (int c = 0; c < 3; ++c)
                            photo->setSample16(x, y, c, rgb[c]);
            }
        cmsDeleteTransform(toPhoto);
        cmsCloseProfile(linear);
        cmsCloseProfile(lab);
        // Has to follow the drawing: shifted before the loop, the patch would be painted in its
        // new colour and the difference would vanish.
        PatchIF* shifted = chart.target.patch(2, 1);
        shifted->setLab(shifted->lab(0) + kShift, shifted->lab(1), shifted->lab(2));

        // The job borrows the target, the grid and the photograph from this object and frees none
        // of them.
        job.target = &chart.target;
        job.grid = &grid;
        job.photo = photo.get();
        grid.setImageSize(QSize(columns * kCell, rows * kCell));
        grid.setGridSize(rows, columns);
        // The corners run top left, top right, bottom left, bottom right, and lie on the outer
        // edge of the image, one past the last pixel.
        grid.setCorners(QPoint(0, 0), QPoint(columns * kCell, 0), QPoint(0, rows * kCell),
                        QPoint(columns * kCell, rows * kCell));
        item.setJob(&job);
        item.setSize(QSizeF(columns * kCell, rows * kCell));
        // The profile used for drawing is closed by now, so the item's profile is opened from the
        // data of a second one made alike. The member keeps it alive while the item uses it.
        profile.reset(kRYN_openColorProfileFromData(savedAndClosed(createLinearSrgb())));
        if (!profile || !profile->isValid())
            return false;
        item.setImageProfile(profile.get());
        return item.reportStatistics().patches.size() == columns * rows;
    }

    // Members are destroyed in reverse order, so the item goes first, while the profile,
    // photograph, job, grid and chart it refers to still exist.
    LoadedChart chart;
    PatchGrid grid;
    TestJob job;
    std::unique_ptr<RawImage> photo;
    std::unique_ptr<kRYN_ColorProfileIF> profile;
    zv_ImagePatchGridWidget item;
};

// Jobs "Alpha" (two targets) and "Beta" are stored, the targets folder holds the 24-patch chart
// and an image item is registered.
class FacadeSignalsTest : public FacadeTest {
protected:
    void SetUp() override {
        const QString targets = zv_Application::getTemplatesPath() + QStringLiteral("/Targets");
        ASSERT_TRUE(QDir().mkpath(targets));
        ASSERT_TRUE(QFile::copy(VELMOR_FIXTURE_DIR "/targets/ColorChecker24.xml",
                                targets + "/ColorChecker24.xml"));
        addJob("Alpha");
        addJob("Beta");
        start();
        // The recorder takes the facade by reference, so it can be made only after start() has
        // created one.
        view = std::make_unique<ShotViewRecorder>(*facade);
    }

    std::unique_ptr<ShotViewRecorder> view;
};

// Spies by signature: a signal the facade lost is a failed row, not a test that does not build.
std::unique_ptr<QSignalSpy> spyOn(QObject* object, const char* signal) {
    auto spy = std::make_unique<QSignalSpy>(object, signal);
    // A spy on an unknown signal stays empty, so a row that expects silence would pass without
    // this check.
    EXPECT_TRUE(spy->isValid()) << signal;
    return spy;
}

// Each signal at the moment the screens are told of it; a row's spy hears its own action only.
TEST_F(FacadeSignalsTest, FacadeSignalsAtTheirMoments) {
    // Declared before the table, because the last row's spy and lambdas refer to it.
    MeasuredChart measured;
    ASSERT_TRUE(measured.make());
    VelmorixQt* f = facade.get();
    // The spies are all connected while the table is built and therefore hear the other rows'
    // actions too; the loop clears a row's spy just before its action.
    struct Row {
        const char* moment;
        std::unique_ptr<QSignalSpy> spy;
        std::function<void()> act;
        // Checks the spy once the action returned.
        std::function<void(QSignalSpy&)> check;
    };
    const auto once = [](QSignalSpy& spy) { EXPECT_EQ(spy.size(), 1); };
    const auto none = [](QSignalSpy& spy) { EXPECT_TRUE(spy.isEmpty()); };
    Row rows[] = {
        {"a job made current resets its run-time state and tells its name",
         spyOn(f, SIGNAL(currentJobNameChanged())),
         [f] { f->setCurrentJob("Alpha", "tileView", false); }, once},
        {"the job already current with force false is not reset",
         spyOn(f, SIGNAL(currentJobNameChanged())),
         [f] {
             // The first row has already made "Alpha" current. The spy is cleared before both
             // calls, so the refresh has to be silent as well.
             f->refreshCurrentJob4UI();
             f->setCurrentJob("Alpha", "tileView", false);
         },
         none},
        {"the current job's position is published",
         spyOn(f, SIGNAL(currentJobIndexChanged())),
         [f] { f->setCurrentJobToUI(); }, once},
        {"the sorting changes", spyOn(f, SIGNAL(sortingJobsChanged())),
         [f] { f->setSortingJobsAuto(false); }, once},
        {"a reset that refreshes the screens",
         spyOn(f, SIGNAL(currentJobReset())),
         [f] { f->resetRuntime(false, true); }, once},
        {"a reset of the image only, screens left as they are",
         spyOn(f, SIGNAL(currentJobReset())),
         [f] { f->resetRuntime(true, false); }, none},
        {"the job loses the focus", spyOn(f, SIGNAL(currentJobLostFocus())),
         [f] { QMetaObject::invokeMethod(f, "signalCurrentJobLostFocus"); }, once},
        {"the intro is asked for",
         spyOn(f, SIGNAL(setShowIntroMessage(bool))),
         [f] { f->showIntroMenuActivated(true); },
         [](QSignalSpy& spy) {
             // A failed ASSERT leaves this lambda only; the loop goes on with the next row.
             ASSERT_EQ(spy.size(), 1);
             EXPECT_EQ(spy.at(0).at(0), QVariant(true));
         }},
        {"a target selected, after the lists are published",
         spyOn(f, SIGNAL(targetSelectionCompleted())),
         [f] { f->targetSelected("ColorChecker24"); },
         [f](QSignalSpy& spy) {
             EXPECT_EQ(spy.size(), 1);
             // Two targets stored with "Alpha" and the one just selected make 3. The two rows that
             // move to the next target need this third one.
             EXPECT_EQ(f->currentJob.value("targetCount").toInt(), 3);
         }},
        {"a chart no job can take changes nothing and says nothing",
         spyOn(f, SIGNAL(targetSelectionCompleted())),
         [f] { f->targetSelected("Nobody"); }, none},
        {"the next target is announced at once",
         spyOn(f, SIGNAL(imagePreLoaded())),
         [f] { EXPECT_TRUE(f->selectNextTarget4Drop()); },
         [f](QSignalSpy& spy) {
             EXPECT_EQ(spy.size(), 1);
             // Its image counts as loaded later; the next row starts after that.
             QSignalSpy loaded(f, SIGNAL(imageLoaded()));
             // Left pending, this load would also reach the next row's spy and raise its count
             // from 1 to 2.
             EXPECT_TRUE(loaded.isValid() && waitForEvent([&] { return !loaded.isEmpty(); }));
         }},
        {"and reported loaded after the screens' 100 ms, not before",
         spyOn(f, SIGNAL(imageLoaded())),
         [f] { EXPECT_TRUE(f->selectNextTarget4Drop()); },
         [](QSignalSpy& spy) {
             // Checked before the event loop runs: a signal sent from within the call itself would
             // already be in the spy.
             EXPECT_TRUE(spy.isEmpty());
             EXPECT_TRUE(spy.isValid() && waitForEvent([&] { return !spy.isEmpty(); }));
             EXPECT_EQ(spy.size(), 1);
         }},
        {"the patches drawn give their figures",
         spyOn(&measured.item, SIGNAL(statisticsChanged(double, double, double))),
         [&] { (void)paintedImage(measured.item); },
         [&](QSignalSpy& spy) {
             ASSERT_EQ(spy.size(), 1);
             // Starts at the largest double so that the first patch replaces it.
             double minimum = std::numeric_limits<double>::max();
             double maximum = 0.0;
             double sum = 0.0;
             const auto& patches = measured.item.reportStatistics().patches;
             for (const zv_ReportPatch& patch : patches) {
                 minimum = std::min(minimum, patch.deltaE);
                 maximum = std::max(maximum, patch.deltaE);
                 sum += patch.deltaE;
             }
             EXPECT_GE(maximum, MeasuredChart::kShift - 0.5) << "the lighter reference";
             // The signal carries minimum, mean and maximum in this order. The division is by a
             // count above zero, since make() has checked one figure per patch.
             EXPECT_NEAR(spy.at(0).at(0).toDouble(), minimum, 1e-9);
             EXPECT_NEAR(spy.at(0).at(1).toDouble(), sum / patches.size(), 1e-9);
             EXPECT_NEAR(spy.at(0).at(2).toDouble(), maximum, 1e-9);
         }},
    };
    // Runs in table order; rows cannot be moved or dropped without looking at those after them.
    for (Row& row : rows) {
        SCOPED_TRACE(row.moment);
        row.spy->clear();
        row.act();
        row.check(*row.spy);
    }
}

} // namespace
