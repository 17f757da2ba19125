/*
 * Checks how mouse events and setters on the patch grid item act on the grid its job holds, and
 * when the item asks for a repaint. The fixture ties item, job and grid together by pointer, so a
 * test changes the grid directly or through the item and reads the result on the other side. Mouse
 * input goes in as Qt events, while two counters fed by the item's signals record repaint requests
 * and patch information. At scale 1 without an offset, item pixels equal image pixels, so tests
 * can use plain image coordinates; the drag test converts between the two.
 */
#include "zv_ImagePatchGridWidget.h"
#include "TestJob.h"
#include "UiTestSupport.h"

#include "data/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// The item is declared after host, grid and job, so it is destroyed before the objects it holds
// pointers to.
class PatchGridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetConfig()->init(QDir::tempPath().toStdString(), QDir::tempPath().toStdString(),
                          "Velmorix tests");
        item.setHostItem(&host);
        QObject::connect(&item, &QckWidget::hostRepaintRequested, [this] { ++repaints; });
        QObject::connect(&item, &zv_ImagePatchGridWidget::patchInfo,
                         [this](bool, int, int) { ++patchInfos; });
        // The corners span a 300 x 200 rectangle inside a 400 x 300 image, which leaves room on
        // every side for points outside the grid.
        grid.setImageSize(QSize(400, 300));
        grid.setGridSize(4, 6);
        grid.setCorners(QPoint(40, 30), QPoint(340, 30), QPoint(40, 230), QPoint(340, 230));
        job.grid = &grid;
        item.setJob(&job);
    }

    // Delivers the event synchronously and tells whether the item took it. A mouse event starts
    // out accepted, so the flag is cleared first; otherwise an ignored press would also return
    // true.
    bool send(QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        QCoreApplication::sendEvent(&item, &event);
        return event.isAccepted();
    }

    TestHost host;
    PatchGrid grid;
    TestJob job;
    zv_ImagePatchGridWidget item;
    int repaints = 0;
    int patchInfos = 0;
};

TEST_F(PatchGridWidgetTest, HandleHitTable) {
    // Item pixels: scale 1, no offset, so handles sit at their image points.
    const QPointF corner0(40, 30);
    // Read from the grid before any case runs, so the table follows the grid's own layout of
    // midpoint and centre.
    const QPointF mid1 = grid.handle(1);
    const QPointF centre = grid.handle(8);
    struct Case {
        const char* name;
        bool stageTwo;
        QPointF at;
        int expected;
    } cases[] = {
        {"corner exactly", false, corner0, 0},
        {"|dx| 10 misses", false, corner0 + QPointF(10.0, 0.0), -1},
        {"|dx| 9.9 hits", false, corner0 + QPointF(9.9, 0.0), 0},
        {"|dy| -10 misses", false, corner0 + QPointF(0.0, -10.0), -1},
        {"|dy| -9.9 hits", false, corner0 + QPointF(0.0, -9.9), 0},
        {"bottom-right corner", false, QPointF(335, 225), 4},
        {"midpoint in stage one", false, mid1, -1},
        {"centre in stage one", false, centre, -1},
        {"midpoint in stage two", true, mid1, 1},
        {"centre in stage two", true, centre, 8},
        {"corner in stage two", true, QPointF(340, 230), 4},
        {"nowhere", true, QPointF(100, 100), -1},
    };
    // The reach is tested per axis and is strict: 9.9 pixels away hits, 10 misses. Each case sets
    // its own stage, because midpoints and the centre can be hit only in stage two.
    for (const Case& c : cases) {
        if (c.stageTwo)
            grid.setStageTwo();
        else
            grid.resetSelection();
        EXPECT_EQ(item.handleAt(c.at), c.expected) << c.name;
    }
    // Two handles within reach: the lower index wins.
    grid.setStageTwo();
    // Handle 1 is now 2 pixels from the tested point and handle 0 is 4 away, so a search for the
    // nearest handle would wrongly give 1.
    grid.setHandle(1, QPoint(46, 30));
    EXPECT_EQ(item.handleAt(QPointF(44, 30)), 0);
    // The same holds for a later index: (45, 32) is one pixel from handle 7 on both axes, but 5
    // and 2 from handle 0.
    grid.setHandle(7, QPoint(44, 33));
    EXPECT_EQ(item.handleAt(QPointF(45, 32)), 0);

    // Without a job nothing is hit and nothing is inside.
    item.setJob(nullptr);
    // Both points gave a hit or lay inside while the job was set, so only the missing job can
    // change the answer.
    EXPECT_EQ(item.handleAt(corner0), -1);
    EXPECT_FALSE(item.isInsideGrid(QPointF(100, 100)));
}

// Inside is inside the grid's outline, whichever corner of the screen its first handle is at:
// on a turned photograph the first patch's corner is anywhere.
TEST_F(PatchGridWidgetTest, InsideGridIsTheOutlineWhateverTheTurn) {
    const QPoint topLeft(40, 30), topRight(340, 30), bottomLeft(40, 230), bottomRight(340, 230);
    struct Turn {
        const char* name;
        QPoint corners[4]; // first patch's corner, then along its row, its column, the last
    } turns[] = {
        {"upright", {topLeft, topRight, bottomLeft, bottomRight}},
        {"quarter turn", {topRight, bottomRight, topLeft, bottomLeft}},
        {"half turn", {bottomRight, bottomLeft, topRight, topLeft}},
        {"three quarters", {bottomLeft, topLeft, bottomRight, topRight}},
        {"mirrored", {topRight, topLeft, bottomRight, bottomLeft}},
    };
    // The points near the edges lie 5 pixels inside the outline and their counterparts below 5
    // pixels outside, so a swapped or mirrored edge test fails on at least one of them.
    const QPointF inside[] = {{100, 100}, {45, 35}, {335, 35}, {45, 225}, {335, 225}, {190, 130}};
    const QPointF outside[] = {{35, 100}, {100, 25}, {345, 100}, {100, 235}, {10, 10}, {390, 290}};
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        grid.setCorners(turn.corners[0], turn.corners[1], turn.corners[2], turn.corners[3]);
        for (const QPointF& p : inside)
            EXPECT_TRUE(item.isInsideGrid(p)) << p.x() << "," << p.y();
        for (const QPointF& p : outside)
            EXPECT_FALSE(item.isInsideGrid(p)) << p.x() << "," << p.y();
    }
    // A grid dragged out of square: its outline, not the box of its handles, is inside.
    grid.setCorners(QPoint(40, 30), QPoint(340, 130), QPoint(40, 230), QPoint(340, 230));
    // The top edge now falls from (40, 30) to (340, 130), so at x = 300 it runs at y = 116.7. The
    // point at y = 200 is below it and inside; the one at y = 60 is above it, though still within
    // the handles' bounding box.
    EXPECT_TRUE(item.isInsideGrid(QPointF(300, 200)));
    EXPECT_FALSE(item.isInsideGrid(QPointF(300, 60)));
}

TEST_F(PatchGridWidgetTest, DragsAtAnyScaleMoveTheHandle) {
    item.setGridMovable(true);
    struct Case {
        double scale;
        int steps;
        QPoint step;
        QPoint expectedMove;
    } cases[] = {
        {0.5, 1, QPoint(10, -4), QPoint(20, -8)},
        {3.0, 1, QPoint(30, 9), QPoint(10, 3)},
        // Slow drags at high zoom: one item pixel at a time still moves the handle.
        {3.0, 9, QPoint(1, 0), QPoint(3, 0)},
        {3.0, 7, QPoint(0, -1), QPoint(0, -2)},
    };
    // The expected move is the total drag divided by the scale, without the fraction: 7 steps of
    // -1 at scale 3 make -2.33, hence -2. Rounding each step by itself would give 0 every time and
    // the handle would never move.
    for (const Case& c : cases) {
        item.setScaleFactor(c.scale);
        ASSERT_DOUBLE_EQ(item.scale(), c.scale);
        // The previous case left a handle moved, so the corners are laid out again before the
        // start point is read.
        grid.setCorners(QPoint(40, 30), QPoint(340, 30), QPoint(40, 230), QPoint(340, 230));
        const QPoint start = grid.handle(2);
        // Pressing exactly on the handle keeps a grab offset out of the expected move.
        QPointF at = item.imageToWidget(start);
        ASSERT_TRUE(send(QEvent::MouseButtonPress, at)) << c.scale;
        for (int i = 0; i < c.steps; ++i) {
            at += c.step;
            const int before = repaints;
            send(QEvent::MouseMove, at);
            // This holds even for a step too small to move the handle by a whole image pixel.
            EXPECT_EQ(repaints, before + 1) << "a drag repaints at once";
        }
        EXPECT_EQ(grid.handle(2) - start, c.expectedMove) << c.scale << " x" << c.steps;
        send(QEvent::MouseButtonRelease, at);
    }
}

TEST_F(PatchGridWidgetTest, ReleaseMarksTheQuickProfileStale) {
    // Nothing to fit: the engine refuses, but the forced build clears the flag.
    LoadedChart empty;
    job.target = &empty.target;
    grid.setGridSize(0, 0);
    // A negative result reports the failed fit. The flag must be down before the drag, or the last
    // check would prove nothing.
    EXPECT_LT(item.buildQuickProfile(true), 0.0f);
    ASSERT_FALSE(item.isQuickProfileStale());
    item.setGridMovable(true);
    ASSERT_TRUE(send(QEvent::MouseButtonPress, QPointF(40, 30)));
    send(QEvent::MouseMove, QPointF(45, 30));
    // Moving alone leaves the flag down; it is the release that raises it.
    EXPECT_FALSE(item.isQuickProfileStale());
    send(QEvent::MouseButtonRelease, QPointF(45, 30));
    EXPECT_TRUE(item.isQuickProfileStale());
}

// The grid lies on the photograph as shown: a pixmap given to a view turned a quarter either way
// makes the grid's photograph as tall as the pixmap is wide, so that its corners stay on it.
TEST_F(PatchGridWidgetTest, GridTakesThePhotographAsShown) {
    const QPixmap pixmap = distinctPixmap(400, 300);
    for (const auto& [angle, shown] :
         {std::pair{0, QSize(400, 300)}, std::pair{90, QSize(300, 400)},
          std::pair{180, QSize(400, 300)}, std::pair{270, QSize(300, 400)}}) {
        SCOPED_TRACE(angle);
        item.setRotationAngle(angle);
        // The angle is set before the pixmap is given, so the grid must take the turned size, 300
        // x 400 at 90 degrees, and not the pixmap's own 400 x 300.
        item.setPixmap(&pixmap);
        EXPECT_EQ(item.shownPixmapSize(), shown);
        EXPECT_EQ(QSize(grid.imageWidth(), grid.imageHeight()), shown);
    }
}

TEST_F(PatchGridWidgetTest, FixedGridPansAndStaysQuiet) {
    const QPixmap pixmap = distinctPixmap(400, 300);
    item.setPixmap(&pixmap);
    item.setImageMovable(true);
    EXPECT_EQ(grid.imageWidth(), 400);
    const int x0 = item.imageOffsetX();
    // The grid has not been made movable, so the press that would grab handle 0 goes to the image
    // instead.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, QPointF(40, 30))) << "a press on a corner pans";
    send(QEvent::MouseMove, QPointF(50, 35));
    send(QEvent::MouseButtonRelease, QPointF(50, 35));
    EXPECT_EQ(item.imageOffsetX(), x0 + 10);
    EXPECT_EQ(grid.handle(0), QPoint(40, 30));
    EXPECT_EQ(patchInfos, 0);
    item.setGridMovable(true);
    // No press comes before this move: patch information is sent on plain moves too, once the grid
    // is movable.
    send(QEvent::MouseMove, QPointF(200, 200));
    EXPECT_EQ(patchInfos, 1) << "a movable grid hides the patch information on moves";
}

TEST_F(PatchGridWidgetTest, DeltaColourFlagTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    enum Slot { Green, Yellow, Red, All, Limit };
    // For the four switches the value is 0 or 1; for the limit it is the number itself. The flags
    // are those expected after the step.
    struct Step {
        Slot slot;
        double value;
        bool green, yellow, red, any;
        bool repaints;
    } steps[] = {
        {Green, 1, true, false, false, true, true},
        {Yellow, 1, true, true, false, true, true},
        {Green, 0, false, true, false, true, true},
        {Green, 0, false, true, false, true, false},
        {Yellow, 0, false, false, false, false, true},
        {All, 1, true, true, true, true, true},
        {All, 1, true, true, true, true, false},
        {All, 0, false, false, false, false, true},
        {Limit, 3.5, true, true, true, true, true},
        {All, 0, false, false, false, false, true},
        {Limit, 3.5, false, false, false, false, false},
        {Limit, nan, true, true, true, true, true},
        {All, 0, false, false, false, false, true},
        {Limit, nan, true, true, true, true, true},
    };
    int i = 0;
    // The steps share one item and build on each other, so their order matters. A new limit turns
    // all three colours on, while 3.5 given a second time changes nothing even with the colours
    // off. NaN differs from itself, so a repeated NaN counts as a new limit and turns them on
    // again.
    for (const Step& s : steps) {
        const int before = repaints;
        switch (s.slot) {
        case Green: item.setGreenDeltaColorsEnabled(s.value != 0); break;
        case Yellow: item.setYellowDeltaColorsEnabled(s.value != 0); break;
        case Red: item.setRedDeltaColorsEnabled(s.value != 0); break;
        case All: item.setDeltaColorsEnabled(s.value != 0); break;
        case Limit: item.setDeltaColorsLimitForShow(s.value); break;
        }
        EXPECT_EQ(item.isGreenDeltaColorsEnabled(), s.green) << "step " << i;
        EXPECT_EQ(item.isYellowDeltaColorsEnabled(), s.yellow) << "step " << i;
        EXPECT_EQ(item.isRedDeltaColorsEnabled(), s.red) << "step " << i;
        EXPECT_EQ(item.isDeltaColorsEnabled(), s.any) << "step " << i;
        EXPECT_EQ(repaints > before, s.repaints) << "step " << i;
        ++i;
    }
}

TEST_F(PatchGridWidgetTest, DeferredRepaintsWaitWhileSuspended) {
    // Drops the repaints counted during set-up, so the counts below are absolute.
    repaints = 0;
    item.setUpdatesSuspended(true);
    item.setGridMovable(true);
    EXPECT_EQ(repaints, 0);
    EXPECT_TRUE(item.updatePending());
    // A drag repaints at once whatever the suspension says.
    ASSERT_TRUE(send(QEvent::MouseButtonPress, QPointF(40, 30)));
    send(QEvent::MouseMove, QPointF(41, 30));
    // One repaint for press and move together: the press asks for none, and the move's immediate
    // repaint also settles the pending one.
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(item.updatePending());
}

TEST_F(PatchGridWidgetTest, MaskExtendedFalseRecomputesFromTheCorners) {
    item.setMaskExtended(true);
    EXPECT_TRUE(item.isMaskExtended());
    const QPoint laidOut = grid.handle(1);
    // Moves the handle off its computed place and marks it fixed, so that both the position and
    // the mark have something to lose.
    grid.setHandle(1, laidOut + QPoint(7, 5));
    grid.setFixed(1);
    item.setMaskExtended(false);
    EXPECT_FALSE(item.isMaskExtended());
    EXPECT_FALSE(grid.isFixed(1));
    EXPECT_EQ(grid.handle(1), laidOut);
    item.setJob(nullptr);
    // Without a job the request is dropped, and the getter goes on answering false.
    item.setMaskExtended(true);
    EXPECT_FALSE(item.isMaskExtended());
}

} // namespace
