// One shot's whole road through a job on a synthetic 24 MP DNG of the 24-patch chart: the
// background decode (to the loaded signal, with pixmaps) beside the same file's standalone
// decode and dcraw_emu with the decoder's settings, the measurement, createProfile on the GUI
// thread, the engine's run and the total, for a DNG camera profile and a Capture One profile.
// Times are wall-clock milliseconds, the best of a few rounds. Prints figures; exits 0.
#include "BenchEvents.h"
#include "JobRoad.h"
#include "TempDir.h"
#include "data/Config.h"
#include "requests/ProfileSettingsRecord.h"
#include "zv_ProfilingThreadMgr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

#include <functional>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string kTestdata = VELMOR_TESTDATA_DIR;
constexpr int kRounds = 3;

// The fields start far above any real time, so the first completed round replaces them. Each keeps
// its own minimum, so the total need not be the sum of the other figures.
struct Figures {
    double load = 1e30, measure = 1e30, create = 1e30, engine = 1e30, total = 1e30;
};

// Takes a fresh job through load, measurement, profile creation and the engine's run in each
// round. The order matters: the measurement needs the loaded chart, and createProfile works on the
// measured target.
Figures road(const std::string& shotPath, const ChartShotSettings& shot, const QString& reference,
             bool captureOne) {
    Figures best;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer total;
        total.start();
        auto job = chartShotJob(reference);
        job->setC1InsteadOfDCP(captureOne);
        bool loaded = false;
        // Connected before the path is set, so the signal cannot be missed. A failed load leaves
        // `loaded` false and does not end the wait.
        QObject::connect(job.get(), &zv_JobIF::chartImageLoaded,
                         [&](bool ok, const QString&) { loaded = ok; });
        QElapsedTimer step;
        step.start();
        job->setChartImagePath(QString::fromStdString(shotPath));
        if (!waitFor([&] { return loaded; })) {
            std::printf("the shot did not load\n");
            return best;
        }
        const double load = step.nsecsElapsed() / 1e6;
        step.restart();
        job->readChartDataFile(false);
        Image image;
        // Decodes the shot a second time to have a raw image for the measurement. This is work of
        // the bench and not of the road, so it is timed separately, together with the chart data
        // read before it, and taken off the total.
        image.loadImage(QString::fromStdString(shotPath), false);
        const double decodeAgain = step.nsecsElapsed() / 1e6;
        step.restart();
        measureLattice(job->getCurrentTarget(), image.rawImage(), shot);
        const double measure = step.nsecsElapsed() / 1e6;
        (void)decodeAgain;

        ProfileSettingsRecord settings;
        zv_ProfilingThreadMgr* manager = zv_ProfilingThreadMgr::instance();
        bool ended = false;
        // The manager is shared between rounds, while the handlers refer to locals of this one.
        // Tying the connections to this object ends them with the round, and as it is declared
        // after `ended` it is destroyed first.
        QObject guard;
        QObject::connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationDone, &guard,
                         [&](const QString&) { ended = true; });
        QObject::connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationError, &guard,
                         [&](int code) {
                             std::printf("engine error %d\n", code);
                             // An engine error must end the wait too, since no done signal can be
                             // counted on after it.
                             ended = true;
                         });
        QString fileName;
        step.restart();
        const int code = job->createProfile(
            fileName, true, 2, csContext::D50, {}, &settings, false, job->getFilmCurveBezier(),
            job->getFilmCurveSpline(), captureOne ? 1.8 : 1.0, 0.0, 0);
        const double create = step.nsecsElapsed() / 1e6;
        // Any code but 0 ends the road here, before waiting for an engine signal.
        if (code != 0) {
            std::printf("createProfile returned %d\n", code);
            return best;
        }
        // The engine's time runs from the return of createProfile to the signal that ends the
        // wait.
        step.restart();
        waitFor([&] { return ended; });
        const double engine = step.nsecsElapsed() / 1e6;
        best.load = std::min(best.load, load);
        best.measure = std::min(best.measure, measure);
        best.create = std::min(best.create, create);
        best.engine = std::min(best.engine, engine);
        // With 5000 ms on the clock and 1200 ms for the second decode, the round counts as 3800
        // ms.
        best.total = std::min(best.total, total.nsecsElapsed() / 1e6 - decodeAgain);
    }
    return best;
}

double bestDecode(const std::string& path) {
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        Image image;
        image.loadImage(QString::fromStdString(path), false);
        // The clock is read before the image goes out of scope, so freeing it is not counted.
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// dcraw_emu with the decoder's settings as WholeRoadBench runs it (16-bit linear, raw colour,
// unit multipliers, no automatic brightening), in wall-clock time; negative when it cannot run.
double bestDcrawEmu(const std::string& path) {
    if (std::system("command -v dcraw_emu >/dev/null 2>&1") != 0)
        return -1.0;
    double best = 1e30;
    // The output is sent to /dev/null, so no file writing is timed; starting the shell and the
    // process is.
    const std::string command = "dcraw_emu -4 -o 0 -r 1 1 1 1 -c 0 -T -Z - '" + path + "' >/dev/null 2>&1";
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // One failed run discards the earlier times as well.
        if (std::system(command.c_str()) != 0)
            return -1.0;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    TempDir dir;
    // Points the home and data folders into the temporary folder before the engine and the jobs
    // are set up, to keep them away from the user's own.
    qputenv("HOME", dir.path().c_str());
    qputenv("XDG_DATA_HOME", dir.file("data").c_str());
    Config::instance()->init(dir.file("engine"), dir.file("engine"), "about");

    SimulatedCamera camera(kTestdata, "Canon_EOS_5D_Mark_III_ssf_380_780_5nm.csv", "D50");
    const auto spectra = chartSpectra24(kTestdata);
    ChartShotSettings shot;
    const std::string shotPath = dir.file("shot.dng");
    // The tests run from left to right, so the shot is written just when the camera and all 24
    // spectra are there. Writing it also fills `shot`, which the lines below rely on.
    if (!camera.valid() || spectra.size() != 24 ||
        !writeCanonChartShot(kTestdata, shotPath, 6000, 4000, &shot)) {
        std::printf("the chart or camera data are missing from %s\n", kTestdata.c_str());
        return 0;
    }
    const QString reference = spectralReference(camera, spectra);
    const double megapixels = shot.width * shot.height / 1e6;
    const double decode = bestDecode(shotPath);
    const double dcraw = bestDcrawEmu(shotPath);
    std::printf("24 MP chart shot (%.1f MP), best of %d rounds, wall-clock ms\n", megapixels,
                kRounds);
    std::printf("standalone decode %.0f ms (%.1f ms/MP)", decode, decode / megapixels);
    // The negative result of a missing or failed dcraw_emu is caught here. Otherwise 1500 ms
    // against 1200 ms prints 1.25, meaning the decoder here is the slower.
    if (dcraw > 0)
        std::printf("; dcraw_emu %.0f ms; ratio decode / dcraw_emu %.2f\n", dcraw,
                    decode / dcraw);
    else
        std::printf("; dcraw_emu not available\n");
    // Both profile kinds use the same shot file and reference, so their figures can be compared.
    for (bool captureOne : {false, true}) {
        const Figures f = road(shotPath, shot, reference, captureOne);
        std::printf("%s: background load %.0f ms (%.1f ms/MP), measurement %.1f ms, "
                    "createProfile %.1f ms, engine %.2f s (goal 3 s), total %.2f s\n",
                    captureOne ? "Capture One ICC" : "DNG camera profile", f.load,
                    f.load / megapixels, f.measure, f.create, f.engine / 1000.0,
                    f.total / 1000.0);
    }
    return 0;
}
