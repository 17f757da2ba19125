// The road of one shot on a synthetic 24 MP DNG of the 24-patch chart, stage by stage: decode,
// pixmaps, detection and measurement per rotation, quick profiles, CGATS files and the profiling
// run of a matrix ICC profile (which writes it), beside dcraw_emu with the same decoder settings
// on the same file in the same run. Everything runs on one core (OpenMP held to one thread).
// Goal: everything after the decode costs at most half the decode (total <= 1.5 x decode).
// Prints figures; exits 0.
#include "CfaDngWriter.h"
#include "ChartScene.h"
#include "ChartShot.h"
#include "EngineEntry.h"
#include "ProfileBuildSupport.h"
#include "PublishedCsv.h"
#include "RoadDriver.h"
#include "TempDir.h"

#include <QFile>
#include <QGuiApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// dcraw_emu decoding the file with the decoder settings of the road (16-bit linear, raw colour,
// unit multipliers, no automatic brightening), its TIFF thrown away; -1 when it cannot run.
double dcrawEmuMilliseconds(const std::string& path) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        execlp("dcraw_emu", "dcraw_emu", "-4", "-o", "0", "-r", "1", "1", "1", "1", "-T", "-Z", "-",
               path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? millisecondsSince(start) : -1.0;
}

QString chartReference() {
    QString text = QStringLiteral("CGATS.17\nORIGINATOR \"Velmorix bench\"\nNUMBER_OF_FIELDS 4\n"
                                  "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                                  "END_DATA_FORMAT\nNUMBER_OF_SETS 24\nBEGIN_DATA\n");
    const PublishedCsv table =
        PublishedCsv::read("charts/colorchecker24_reference_lab_d50_after_nov2014.csv");
    for (size_t i = 0; i < table.rows.size(); ++i)
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(i + 1)
                    .arg(table.number(i, "L"), 0, 'f', 2)
                    .arg(table.number(i, "a"), 0, 'f', 2)
                    .arg(table.number(i, "b"), 0, 'f', 2);
    return text + QStringLiteral("END_DATA\n");
}

QString chartDefinition() {
    QFile file(QStringLiteral(VELMOR_FIXTURE_DIR "/colorchecker24_definition.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

int main(int argc, char** argv) {
    // OpenMP reads its thread count when the program loads: start again with one thread.
    const char* threads = std::getenv("OMP_NUM_THREADS");
    if (!threads || std::strcmp(threads, "1") != 0) {
        setenv("OMP_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
        std::printf("cannot restart with one OpenMP thread; figures use every core\n");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    ChartShotSettings shot;
    shot.width = 6000;
    shot.height = 4000;
    shot.rotation = 90;
    shot.patchRgb = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Nikon_D850", "D50");
    if (shot.patchRgb.size() != 24) {
        std::printf("camera data missing in %s\n", VELMOR_TESTDATA_DIR);
        return 0;
    }
    TempDir dir;
    const std::string rawPath = dir.file("chart24mp.dng");
    if (!CfaDngWriter::write(rawPath, ChartShot::dngSettings(shot))) {
        std::printf("cannot write %s\n", rawPath.c_str());
        return 0;
    }
    const double emu = dcrawEmuMilliseconds(rawPath);

    RoadDriver road;
    if (road.loadChart(chartDefinition(), chartReference(), 4, 6) != TargetIF::Ok) {
        std::printf("the chart does not load\n");
        return 0;
    }
    if (road.loadShot(QString::fromStdString(rawPath)) != Image::imageLoaded) {
        std::printf("the shot does not load\n");
        return 0;
    }
    std::vector<RoadDriver::Placement> tried;
    const RoadDriver::Placement chosen = road.findOrientation(&tried);

    const auto filesStart = Clock::now();
    const bool saved = road.saveForProfile(QString::fromStdString(dir.file("reference.txt")),
                                           QString::fromStdString(dir.file("measurement.txt")));
    const double files = millisecondsSince(filesStart);

    const auto runStart = Clock::now();
    RunRequest run(dir.file("measurement.txt"), dir.file("reference.txt"), dir.file("matrix.icc"),
                   1, true, false);
    const int16_t built = saved ? RunProfileBuild(&run.request) : -1;
    const double profiling = millisecondsSince(runStart);

    const double decode = road.decodeMilliseconds();
    std::printf("whole road, 24-patch chart in a %d x %d DNG turned %d degrees, one core\n",
                shot.width, shot.height, shot.rotation);
    std::printf("  decode (loadImage, reduced by 3)    %8.1f ms   dcraw_emu, same settings, "
                "full size: %.1f ms\n",
                decode, emu);
    std::printf("  display pixmaps                     %8.1f ms\n", road.pixmapMilliseconds());
    double detection = 0.0, measurement = 0.0, quick = 0.0;
    for (const RoadDriver::Placement& p : tried) {
        std::printf("  rotation %3d: detection %6.1f ms (result %2d), measurement %5.1f ms, "
                    "quick profile %6.1f ms (mean %.2f)\n",
                    p.angle, p.detectMilliseconds, p.detection, p.measureMilliseconds,
                    p.quickMilliseconds, p.quickMean);
        detection += p.detectMilliseconds;
        measurement += p.measureMilliseconds;
        quick += p.quickMilliseconds;
    }
    detection += chosen.detectMilliseconds;
    measurement += chosen.measureMilliseconds;
    std::printf("  chosen rotation %d placed again: detection %.1f ms, measurement %.1f ms\n",
                chosen.angle, chosen.detectMilliseconds, chosen.measureMilliseconds);
    std::printf("  CGATS files                         %8.1f ms (%s)\n", files,
                saved ? "written" : "failed");
    std::printf("  profiling run, matrix ICC written   %8.1f ms (result %d)\n", profiling, built);
    const double after =
        road.pixmapMilliseconds() + detection + measurement + quick + files + profiling;
    const double total = decode + after;
    std::printf("  after the decode %.1f ms: detection %.1f, measurement %.1f, quick profiles "
                "%.1f, files %.1f, profiling %.1f, pixmaps %.1f\n",
                after, detection, measurement, quick, files, profiling, road.pixmapMilliseconds());
    std::printf("  total %.1f ms = %.2f x decode (goal 1.5: %s), %.2f x dcraw_emu\n", total,
                total / decode, total <= 1.5 * decode ? "met" : "missed",
                emu > 0.0 ? total / emu : 0.0);
    return 0;
}
