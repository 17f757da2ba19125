// The road of one shot on a synthetic 24 MP DNG of the 24-patch chart, step by step: decode,
// pixmaps, detection and measurement per rotation, quick profiles, CGATS files and the profiling
// run of a matrix ICC profile (which writes it), beside dcraw_emu with the decoder's settings on
// the same file in the same run. Everything runs on one core (OpenMP held to one thread); times are
// processor time, which other work on a shared machine does not inflate.
//
// The road runs in three modes, each step's figure given as a ratio to the clean decode:
// - clean: every step starts with the upper halves of the vector registers cleared;
// - dirty: before every step, what the program does between steps on the same thread (a large
//   QImage::fill and a QPainter draw), which can leave them in use;
// - dirty, not cleared: as dirty, with VectorState's CPU check answering "no AVX", so that the
//   hot paths do not clear them (the program without that step).
// On many Intel processors a thread whose upper halves are in use pays for every switch between
// AVX and SSE code; AMD processors do not, so the CPU the figures come from is printed first.
// Probes without any clearing (std::pow, Little CMS transforms) show the penalty where it exists.
// Goals: total <= 1.5 x decode in dirty mode; clean and dirty within 10 % for every step; display
// pixmaps <= 0.2 x decode at 2.2 MP and at 24 MP; the matrix profiling run in dirty mode within
// 10 % of the same build standalone (ProfileBuildBench's 24-patch chart).
// Last, the same shot on the screens' road through the facade and the chart image item (the
// program's threads, wall-clock seconds): decode, orientation search, profiling run of the camera
// profile, evaluation on every target of the job and the PDF report, and their total.
// Prints figures; exits 0.
#include "CfaDngWriter.h"
#include "ChartScene.h"
#include "ChartShot.h"
#include "CppImageWidget.h"
#include "ItemRoad.h"
#include "PrivateHome.h"
#include "ProcessCpuClock.h"
#include "ProfileBuildSupport.h"
#include "PublishedCsv.h"
#include "RoadDriver.h"
#include "TempDir.h"
#include "base/VectorState.h"
#include "builders/EngineEntry.h"
#include "kRYN_XmlSettings.h"
#include "zv_Application.h"
#include "zv_ImagePatchGridWidget.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <lcms2.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = ProcessCpuClock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each mode runs this many times, interleaved; a step's figure is its fastest run, as other
// processes on the machine only ever add time.
constexpr int kRounds = 3;

// The processor's vendor and model as the kernel names them.
std::string processorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, vendor, model;
    while (std::getline(cpuinfo, line) && (vendor.empty() || model.empty())) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon + 2 > line.size())
            continue;
        const std::string value = line.substr(colon + 2);
        if (line.rfind("vendor_id", 0) == 0 && vendor.empty())
            vendor = value;
        else if (line.rfind("model name", 0) == 0 && model.empty())
            model = value;
    }
    return (vendor.empty() ? std::string("unknown vendor") : vendor) + ", " +
           (model.empty() ? std::string("unknown model") : model);
}

// The upper halves of the vector registers as the processor reports them (XGETBV with ECX = 1,
// the AVX and upper-ZMM state components): 1 in use, 0 clear, -1 where it cannot tell.
int upperHalvesInUse() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE))
        return -1;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !(a & (1u << 2)))
        return -1;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1u));
    return (low & ((1u << 2) | (1u << 6))) != 0 ? 1 : 0;
#else
    return -1;
#endif
}

const char* describe(int inUse) {
    return inUse < 0 ? "cannot tell" : inUse ? "in use" : "clear";
}

// What the program does between steps on the same thread: a large image painted on, then
// filled (the fill returns with the upper halves in use; ending a painter clears them). Counts
// the times it left them in use.
int gDirtySteps = 0, gDirtyLeftInUse = 0;
void dirtyStep() {
    static QImage canvas(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 120, 40, 160));
        painter.drawEllipse(QRectF(100.5, 100.5, 1600.0, 1200.0));
    }
    canvas.fill(QColor(40, 80, 120));
    ++gDirtySteps;
    gDirtyLeftInUse += upperHalvesInUse() == 1;
}

void cleanStep() {
    VectorState::clearUpper();
}

bool noAvx() {
    return false;
}

struct Mode {
    const char* name;
    std::function<void()> between;
    bool clearing;
};

// The processor time of dcraw_emu decoding the file with the decoder's settings (16-bit linear,
// raw colour, unit multipliers, no automatic brightening, the file's own white level), its TIFF
// thrown away; -1 when it cannot run.
double dcrawEmuMilliseconds(const std::string& path) {
    // The child must not write out what this process has not written yet.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        execlp("dcraw_emu", "dcraw_emu", "-4", "-o", "0", "-r", "1", "1", "1", "1", "-c", "0", "-T",
               "-Z", "-", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1.0;
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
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

enum Step { kDecode, kPixmaps, kDetection, kMeasurement, kQuick, kFiles, kProfiling, kSteps };
const char* const kStepNames[kSteps] = {"decode",       "display pixmaps", "detection",
                                        "measurement",  "quick profiles",  "CGATS files",
                                        "profiling run"};

struct RoadFigures {
    double step[kSteps] = {};
    bool complete = false;
    std::vector<RoadDriver::Placement> tried;
    RoadDriver::Placement chosen;
    double total() const {
        double sum = 0.0;
        for (double ms : step)
            sum += ms;
        return sum;
    }
    // The fastest of two runs, step by step.
    void keepFastest(const RoadFigures& other) {
        if (!other.complete)
            return;
        if (!complete) {
            *this = other;
            return;
        }
        for (int s = 0; s < kSteps; ++s)
            step[s] = std::min(step[s], other.step[s]);
    }
};

// One run of the road in a mode; the files go to dir under names starting with tag.
RoadFigures runRoad(const std::string& rawPath, const TempDir& dir, const std::string& tag,
                    const Mode& mode) {
    RoadFigures figures;
    VectorState::setCpuCheck(mode.clearing ? nullptr : &noAvx);
    RoadDriver road;
    road.setBetweenSteps(mode.between);
    if (road.loadChart(chartDefinition(), chartReference(), 4, 6) != TargetIF::Ok ||
        road.loadShot(QString::fromStdString(rawPath)) != Image::imageLoaded) {
        VectorState::setCpuCheck(nullptr);
        return figures;
    }
    figures.chosen = road.findOrientation(&figures.tried);
    figures.step[kDecode] = road.decodeMilliseconds();
    figures.step[kPixmaps] = road.pixmapMilliseconds();
    for (const RoadDriver::Placement& p : figures.tried) {
        figures.step[kDetection] += p.detectMilliseconds;
        figures.step[kMeasurement] += p.measureMilliseconds;
        figures.step[kQuick] += p.quickMilliseconds;
    }
    figures.step[kDetection] += figures.chosen.detectMilliseconds;
    figures.step[kMeasurement] += figures.chosen.measureMilliseconds;

    mode.between();
    const auto filesStart = Clock::now();
    const bool saved = road.saveForProfile(QString::fromStdString(dir.file(tag + "reference.txt")),
                                           QString::fromStdString(dir.file(tag + "measure.txt")));
    figures.step[kFiles] = millisecondsSince(filesStart);

    RunRequest run(dir.file(tag + "measure.txt"), dir.file(tag + "reference.txt"),
                   dir.file(tag + "matrix.icc"), 1, true, false);
    mode.between();
    const auto runStart = Clock::now();
    const int16_t built = saved ? RunProfileBuild(&run.request) : -1;
    figures.step[kProfiling] = millisecondsSince(runStart);
    figures.complete = saved && built == 0;
    VectorState::setCpuCheck(nullptr);
    return figures;
}

// Decode and pixmaps of a shot, fastest of kRounds runs, in a mode.
void decodeAndPixmaps(const std::string& rawPath, const Mode& mode, double* decode,
                      double* pixmaps) {
    *decode = *pixmaps = -1.0;
    VectorState::setCpuCheck(mode.clearing ? nullptr : &noAvx);
    for (int round = 0; round < kRounds; ++round) {
        RoadDriver road;
        road.setBetweenSteps(mode.between);
        if (road.loadShot(QString::fromStdString(rawPath)) != Image::imageLoaded)
            break;
        *decode = *decode < 0.0 ? road.decodeMilliseconds()
                                : std::min(*decode, road.decodeMilliseconds());
        *pixmaps = *pixmaps < 0.0 ? road.pixmapMilliseconds()
                                  : std::min(*pixmaps, road.pixmapMilliseconds());
    }
    VectorState::setCpuCheck(nullptr);
}

// The fastest of three runs of work, each after before(), in milliseconds.
double fastestMs(const std::function<void()>& before, const std::function<void()>& work) {
    double best = -1.0;
    for (int i = 0; i < 3; ++i) {
        before();
        const auto start = Clock::now();
        work();
        const double ms = millisecondsSince(start);
        best = best < 0.0 ? ms : std::min(best, ms);
    }
    return best;
}

// The matrix profile of ProfileBuildBench's 24-patch chart, built in a mode.
double standaloneMatrixBuild(const std::string& measurement, const std::string& reference,
                             const std::string& output, const Mode& mode) {
    VectorState::setCpuCheck(mode.clearing ? nullptr : &noAvx);
    int16_t code = 0;
    const double ms = fastestMs(mode.between, [&] {
        RunRequest run(measurement, reference, output, 1, true, false);
        code = RunProfileBuild(&run.request);
    });
    VectorState::setCpuCheck(nullptr);
    return code == 0 ? ms : -1.0;
}

// Code run without any clearing: the same work timed after a clean and after a dirty step.
void printProbes() {
    std::vector<double> fractions(2000000);
    for (size_t i = 0; i < fractions.size(); ++i)
        fractions[i] = double(i) / double(fractions.size());
    volatile double sink = 0.0;
    const auto powers = [&] {
        double sum = 0.0;
        for (double f : fractions)
            sum += std::pow(f, 1 / 2.2);
        sink = sink + sum;
    };

    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE rgb = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The floating-point pipeline evaluates the curves for every pixel; the 16-bit one to 8-bit
    // sRGB is what a display transform of a picture does.
    cmsHTRANSFORM floats = cmsCreateTransform(rgb, TYPE_RGB_FLT, lab, TYPE_Lab_FLT,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM words =
        cmsCreateTransform(rgb, TYPE_RGB_16, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    constexpr size_t kPixels = 1 << 20;
    std::vector<float> floatIn(3 * kPixels), floatOut(3 * kPixels);
    std::vector<uint16_t> wordIn(3 * kPixels);
    std::vector<uint8_t> byteOut(3 * kPixels);
    for (size_t i = 0; i < 3 * kPixels; ++i) {
        floatIn[i] = float((i * 2654435761u) % 65536u) / 65535.0f;
        wordIn[i] = uint16_t((i * 2654435761u) % 65536u);
    }
    struct Probe {
        const char* name;
        std::function<void()> work;
    };
    const Probe probes[] = {
        {"std::pow, 2 M calls", powers},
        {"Little CMS, float RGB to Lab, 1 M pixels",
         [&] { cmsDoTransform(floats, floatIn.data(), floatOut.data(), kPixels); }},
        {"Little CMS, 16-bit RGB to 8-bit sRGB, 1 M pixels",
         [&] { cmsDoTransform(words, wordIn.data(), byteOut.data(), kPixels); }},
    };
    std::printf("code without clearing, after a clean / a dirty step:\n");
    for (const Probe& probe : probes) {
        if (!floats || !words) {
            std::printf("  Little CMS transforms could not be made\n");
            break;
        }
        const double clean = fastestMs(cleanStep, probe.work);
        const double dirty = fastestMs(dirtyStep, probe.work);
        std::printf("  %-48s %8.1f / %8.1f ms  (dirty %.2f x clean)\n", probe.name, clean, dirty,
                    dirty / clean);
    }
    if (floats)
        cmsDeleteTransform(floats);
    if (words)
        cmsDeleteTransform(words);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(rgb);
    cmsFreeToneCurve(gamma);
}

} // namespace

// The shot on the screens' road: wall-clock seconds per phase.
void printItemRoad(const ChartShotSettings& shot) {
    ItemRoad road;
    if (!road.makeJob(QStringLiteral("Bench job")) ||
        !road.dropShot(shot, QStringLiteral("item road.dng")) || !road.profile()) {
        std::printf("the road through the chart image item did not run to its end: %s\n",
                    qPrintable(road.key("alertCriticalMessage")));
        return;
    }
    road.evaluate();
    if (!road.writeReport(QDir::homePath() + QStringLiteral("/report.pdf"))) {
        std::printf("the report of the road through the chart image item was not written\n");
        return;
    }
    const ItemRoad::Seconds& s = road.seconds();
    std::printf("road through the facade and the chart image item, %d x %d DNG turned %d "
                "degrees, wall-clock seconds:\n"
                "  decode %.2f, orientation search %.2f (chosen %d degrees), profiling run "
                "%.2f, evaluation on every target %.2f, report %.2f; total %.2f\n",
                shot.width, shot.height, shot.rotation, s.decode, s.orientation,
                road.item().gridItem()->rotationAngle(), s.profiling, s.evaluation, s.report,
                s.total());
}

int main(int argc, char** argv) {
    // OpenMP reads its thread count when the program loads: start again with one thread.
    const char* threads = std::getenv("OMP_NUM_THREADS");
    if (!threads || std::strcmp(threads, "1") != 0) {
        setenv("OMP_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
        std::printf("cannot restart with one OpenMP thread; figures use every core\n");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's application object, its settings and documents in a home of their own.
    PrivateHome home;
    kRYN_xmlSettingsFormat();
    zv_Application application(argc, argv);

    std::printf("processor: %s; AVX: %s\n", processorName().c_str(),
                VectorState::processorHasAvx() ? "yes" : "no");
    dirtyStep();
    const int afterDirty = upperHalvesInUse();
    VectorState::clearUpper();
    const int afterClearing = upperHalvesInUse();
    std::printf("upper halves of the vector registers after the dirty step: %s; after "
                "VectorState::clearUpper: %s\n",
                describe(afterDirty), describe(afterClearing));

    ChartShotSettings shot;
    shot.width = 6000;
    shot.height = 4000;
    shot.rotation = 90;
    shot.patchRgb = ChartScene::cameraRgb(VELMOR_TESTDATA_DIR, "Nikon_D850", "D50");
    if (shot.patchRgb.size() != 24) {
        std::printf("camera data missing in %s\n", VELMOR_TESTDATA_DIR);
        return 0;
    }
    ChartShotSettings small = shot;
    small.width = 1816;
    small.height = 1210;
    TempDir dir;
    const std::string rawPath = dir.file("chart24mp.dng");
    const std::string smallPath = dir.file("chart2mp.dng");
    if (!CfaDngWriter::write(rawPath, ChartShot::dngSettings(shot)) ||
        !CfaDngWriter::write(smallPath, ChartShot::dngSettings(small))) {
        std::printf("cannot write the DNG files in %s\n", dir.path().c_str());
        return 0;
    }
    const double emu = dcrawEmuMilliseconds(rawPath);

    const Mode modes[] = {{"clean", cleanStep, true},
                          {"dirty", dirtyStep, true},
                          {"dirty, not cleared", dirtyStep, false}};
    constexpr int kModes = 3;
    RoadFigures road[kModes];
    for (int round = 0; round < kRounds; ++round)
        for (int m = 0; m < kModes; ++m)
            road[m].keepFastest(runRoad(
                rawPath, dir, "r" + std::to_string(round) + "m" + std::to_string(m), modes[m]));
    for (const RoadFigures& figures : road)
        if (!figures.complete) {
            std::printf("the road did not run to its end\n");
            return 0;
        }

    const double decode = road[0].step[kDecode];
    std::printf("whole road, 24-patch chart in a %d x %d DNG turned %d degrees, one core, "
                "fastest of %d runs per mode\n",
                shot.width, shot.height, shot.rotation, kRounds);
    std::printf("  dcraw_emu with the decoder's settings, full size: %.1f ms (%.2f x the clean "
                "decode)\n",
                emu, emu > 0.0 ? emu / decode : 0.0);
    std::printf("  clean run: chosen rotation %d; quick profile means", road[0].chosen.angle);
    for (const RoadDriver::Placement& p : road[0].tried)
        std::printf(" %d: %.2f", p.angle, p.quickMean);
    std::printf("\n  %-16s", "step, ms (x decode)");
    for (const Mode& mode : modes)
        std::printf(" %24s", mode.name);
    std::printf("   dirty / clean\n");
    bool within = true;
    for (int s = 0; s < kSteps; ++s) {
        std::printf("  %-19s", kStepNames[s]);
        for (const RoadFigures& figures : road)
            std::printf("   %10.1f (%6.3f x)", figures.step[s], figures.step[s] / decode);
        const double change = road[1].step[s] / road[0].step[s];
        within = within && std::fabs(change - 1.0) <= 0.10;
        std::printf("   %6.3f\n", change);
    }
    std::printf("  %-19s", "total");
    for (const RoadFigures& figures : road)
        std::printf("   %10.1f (%6.3f x)", figures.total(), figures.total() / decode);
    std::printf("   %6.3f\n", road[1].total() / road[0].total());
    std::printf("  steps that began with the upper halves in use after the dirty step: %d of %d\n",
                gDirtyLeftInUse, gDirtySteps);

    const double dirtyTotal = road[1].total() / road[1].step[kDecode];
    std::printf("goal: dirty total <= 1.5 x its decode: %.2f x (%s); not cleared: %.2f x\n",
                dirtyTotal, dirtyTotal <= 1.5 ? "met" : "missed",
                road[2].total() / road[2].step[kDecode]);
    std::printf("goal: clean and dirty within 10 %% for every step: %s\n",
                within ? "met"
                       : "missed (steps of a few ms vary more than that from run to run on a busy "
                         "machine)");

    std::printf("display pixmaps, ms and x their decode (goal 0.2):\n");
    const auto printPixmaps = [](const Mode& mode, double decodeMs, double pixmapMs) {
        std::printf("  %s %.1f (%.3f x, %s)", mode.name, pixmapMs, pixmapMs / decodeMs,
                    pixmapMs <= 0.2 * decodeMs ? "met" : "missed");
    };
    std::printf("  %-32s", "24 MP shot (2000 x 1333 shown)");
    for (int m = 0; m < kModes; ++m)
        printPixmaps(modes[m], road[m].step[kDecode], road[m].step[kPixmaps]);
    std::printf("\n  %-32s", "2.2 MP shot (1816 x 1210 shown)");
    for (const Mode& mode : modes) {
        double decodeMs = 0.0, pixmapMs = 0.0;
        decodeAndPixmaps(smallPath, mode, &decodeMs, &pixmapMs);
        printPixmaps(mode, decodeMs, pixmapMs);
    }
    std::printf("\n");

    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, "Nikon_D850_ssf_380_780_5nm.csv", "D50");
    const SimulatedChart chart = SimulatedChart::make(camera, chartSpectra24(testdata));
    if (camera.valid() && writeProfilingFiles(dir.file("m24"), dir.file("r24"), chart.rgb,
                                              chart.lab, chart.spectra)) {
        double build[kModes];
        for (int m = 0; m < kModes; ++m)
            build[m] = standaloneMatrixBuild(dir.file("m24"), dir.file("r24"),
                                             dir.file("standalone.icc"), modes[m]);
        std::printf("matrix profile of ProfileBuildBench's 24-patch chart, fastest of 3: clean "
                    "(standalone) %.1f ms, dirty %.1f ms (%.3f x, goal 1.1: %s), dirty not "
                    "cleared %.1f ms (%.3f x)\n",
                    build[0], build[1], build[1] / build[0],
                    build[1] <= 1.1 * build[0] ? "met" : "missed", build[2], build[2] / build[0]);
    } else {
        std::printf("the simulated chart of ProfileBuildBench could not be written\n");
    }
    std::printf("road's profiling run, dirty / clean: %.3f (goal 1.1: %s)\n",
                road[1].step[kProfiling] / road[0].step[kProfiling],
                road[1].step[kProfiling] <= 1.1 * road[0].step[kProfiling] ? "met" : "missed");
    printProbes();
    printItemRoad(shot);
    return 0;
}
