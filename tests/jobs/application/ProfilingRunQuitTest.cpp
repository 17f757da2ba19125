/*
 * Sets up one profiling job on fixture files, starts it, and quits at its first progress signal
 * from inside the event loop. Once exec() returns, the thread must have stopped and the profile
 * must not exist; only then is the application destroyed and the log searched.
 */
#include "MessageLog.h"
#include "PrivateHome.h"
#include "RunSupport.h"
#include "data/Config.h"
#include "zv_Application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string kFixtures = VELMOR_FIXTURE_DIR;

// The program quits while a profile is being computed: the run is cancelled and joined before the
// event loop returns, and nothing of it outlives the application object.
TEST(ProfilingRunQuit, QuittingMidRunJoinsTheThread) {
    PrivateHome home;
    MessageLog log;
    int argc = 1;
    char name[] = "velmorix";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<zv_Application>(argc, argv);
    Config::instance()->init(home.path("temp"), home.path("data"), "about");
    std::filesystem::create_directories(Config::instance()->tempFolder());

    zv_ProfilingThreadMgr* manager = zv_ProfilingThreadMgr::instance();
    RunColumns columns;
    columns.measurement =
        QByteArray::fromStdString(kFixtures + "/colorchecker24_measurement_rgb.cgats");
    columns.reference =
        QByteArray::fromStdString(kFixtures + "/colorchecker24_reference_lab.cgats");
    columns.output = QByteArray::fromStdString(home.path("Cam.icc"));
    ASSERT_TRUE(manager->setJobCount(1));
    ASSERT_TRUE(setJob(manager, 0, columns));
    // Quit is asked once however many progress signals arrive; the flag also proves later that the
    // run had begun before the loop ended.
    bool quitAsked = false;
    QObject::connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationProgress, app.get(),
                     [&] {
                         if (!quitAsked)
                             app->catchActionQuit();
                         quitAsked = true;
                     });
    manager->start();
    EXPECT_EQ(app->exec(), 0);
    EXPECT_TRUE(quitAsked);
    EXPECT_FALSE(manager->isRunning());
    EXPECT_FALSE(std::filesystem::exists(home.path("Cam.icc")));
    // Qt warns when a QThread object is destroyed while running, so a thread left over would show
    // in the log.
    app.reset();
    EXPECT_TRUE(MessageLog::containing("Destroyed while thread").isEmpty())
        << MessageLog::text().toStdString();
}

} // namespace
