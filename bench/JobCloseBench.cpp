// Closing a job while its shot loads, on a synthetic 24 MP CFA DNG: how long the close waits
// for the loading thread when it comes at each stage of the load (unpacking, demosaicing,
// reducing, pixmaps), beside the whole load of the same file measured in the same run, which
// bounds what a close could wait. Wall-clock milliseconds, the worst of a few rounds per stage.
// Prints figures; exits 0.
#include "BenchEvents.h"
#include "CfaDngWriter.h"
#include "TempDir.h"
#include "zv_Job.h"
#include "zv_targetInfo.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kRounds = 3;

std::unique_ptr<zv_Job> chartJob() {
    auto job = std::make_unique<zv_Job>(QString(), QString());
    auto* info = new zv_targetInfo;
    info->name = QStringLiteral("ColorChecker");
    info->rows = 4;
    info->columns = 6;
    info->patches = 24;
    job->targetInfos().append(info);
    return job;
}

// The whole background load, to the loaded signal.
double loadMs(const QString& shot) {
    auto job = chartJob();
    bool ended = false;
    QObject::connect(job.get(), &zv_Job::chartImageLoaded,
                     [&ended](bool, const QString&) { ended = true; });
    QElapsedTimer timer;
    timer.start();
    job->setChartImagePath(shot);
    waitFor([&ended] { return ended; });
    return double(timer.nsecsElapsed()) / 1e6;
}

// The close of a job whose load has reported `fraction`; -1 when the load ended before.
double closeMs(const QString& shot, double fraction) {
    auto job = chartJob();
    double reached = -1.0;
    bool ended = false;
    QObject::connect(job.get(), &zv_Job::chartImageProgress,
                     [&reached](double value) { reached = std::max(reached, value); });
    QObject::connect(job.get(), &zv_Job::chartImageLoaded,
                     [&ended](bool, const QString&) { ended = true; });
    job->setChartImagePath(shot);
    waitFor([&] { return ended || reached >= fraction; });
    if (ended)
        return -1.0;
    QElapsedTimer timer;
    timer.start();
    job.reset();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    TempDir dir;
    const std::string path = dir.file("24mp.dng");
    CfaDngSettings settings;
    settings.width = 6000;
    settings.height = 4000;
    if (!CfaDngWriter::write(path, settings)) {
        std::printf("cannot write %s\n", path.c_str());
        return 0;
    }
    const QString shot = QString::fromStdString(path);
    double load = 1e30;
    for (int round = 0; round < kRounds; ++round)
        load = std::min(load, loadMs(shot));
    std::printf("24 MP CFA DNG, %d x %d: whole load %.0f ms (best of %d)\n", settings.width,
                settings.height, load, kRounds);
    struct Stage {
        const char* name;
        double fraction;
    };
    const Stage stages[] = {{"starting", 0.0},    {"unpacking", 0.025},  {"unpacked", 0.05},
                            {"demosaicing", 0.1}, {"mid-demosaic", 0.5}, {"demosaiced", 0.9},
                            {"reducing", 0.92},   {"pixmaps", 0.94}};
    double worst = 0.0;
    for (const Stage& stage : stages) {
        double stageWorst = -1.0;
        for (int round = 0; round < kRounds; ++round)
            stageWorst = std::max(stageWorst, closeMs(shot, stage.fraction));
        worst = std::max(worst, stageWorst);
        if (stageWorst < 0.0)
            std::printf("  close while %-13s the load ended first\n", stage.name);
        else
            std::printf("  close while %-13s waits %6.1f ms\n", stage.name, stageWorst);
    }
    std::printf("close waits at most %.1f ms = %.1f %% of the whole load (%.0f ms)\n", worst,
                100.0 * worst / load, load);
    return 0;
}
