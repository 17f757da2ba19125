// Decoding a dropped raw shot: our LibRaw adapter (decode, upright reduction, pixmaps) beside
// LibRaw's own pipeline with the same settings and beside dcraw_emu, measured in the same run
// on synthetic 24 MP and 50 MP CFA DNGs. Prints figures; exits 0.
#include "CfaDngWriter.h"
#include "Image.h"

#include <QGuiApplication>

#include <libraw/libraw.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one load reports: when each milestone was first reached, how often progress came and
// the longest silence between two reports; optionally cancels once stopAt is reached.
struct LoadProbe {
    Clock::time_point start = Clock::now();
    // Initialised from start, which must therefore be declared first. The silence before the first
    // report counts as a gap too.
    Clock::time_point last = start;
    std::vector<std::pair<double, double>> reached; // (fraction, seconds)
    int calls = 0;
    double largestGap = 0.0;
    double gapEndedAt = 0.0; // the fraction reported after the largest gap
    // Above any fraction up to 1, so a probe does not cancel unless the caller lowers it.
    double stopAt = 2.0;
    bool stopping = false;
    Clock::time_point stopTime;

    // Static, so that it fits a plain function pointer; the probe itself arrives as the context.
    // It must outlive every load that was given its address.
    static void progress(void* context, double fraction) {
        auto* self = static_cast<LoadProbe*>(context);
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double>(now - self->last).count();
        if (gap > self->largestGap) {
            self->largestGap = gap;
            self->gapEndedAt = fraction;
        }
        self->last = now;
        ++self->calls;
        self->reached.emplace_back(fraction,
                                   std::chrono::duration<double>(now - self->start).count());
    }
    // Compares the last fraction that progress stored, or 0 before any report, so a stopAt of 0.0
    // cancels at the very first question. The answer latches: once true it stays true, and
    // stopTime keeps the moment of the first true answer, from which the latency is counted.
    static bool abort(void* context) {
        auto* self = static_cast<LoadProbe*>(context);
        const double fraction = self->reached.empty() ? 0.0 : self->reached.back().first;
        if (!self->stopping && fraction >= self->stopAt) {
            self->stopping = true;
            self->stopTime = Clock::now();
        }
        return self->stopping;
    }
    // Time of the first report at or past the fraction, since reports need not hit it exactly.
    // With reports (0.03, 0.4 s) and (0.06, 0.9 s), timeAt(0.05) gives 0.9. A fraction that was
    // not reached gives 0.
    double timeAt(double fraction) const {
        for (const auto& [f, t] : reached)
            if (f >= fraction)
                return t;
        return 0.0;
    }
};

// Runs work in a child process, so that its peak resident memory is its own; returns that peak
// in MB and, in seconds, the time work answers (passed back through shared memory).
double peakMegabytesOf(double (*work)(const std::string&), const std::string& path,
                       double* seconds) {
    // The child inherits a copy of the unwritten output and flushes it itself, so text left here
    // would be printed twice.
    std::fflush(stdout);
    // A shared mapping stays common to both processes after fork; ordinary memory would be copied,
    // and the parent would not see the child's answer.
    void* shared =
        mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // The preset -1 remains if the child ends before work returns.
    auto* answer = static_cast<double*>(shared);
    *answer = -1.0;
    const pid_t child = fork();
    if (child == 0) {
        *answer = work(path);
        // _exit does not flush stdio, so the lines printed by work must be written out first.
        std::fflush(stdout);
        // Leaves without running exit handlers or static destructors, among them that of the
        // static QGuiApplication.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // Reports the usage of this one child, not the sum over all children so far.
    wait4(child, &status, 0, &usage);
    *seconds = *answer;
    munmap(shared, sizeof(double));
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024.
    return usage.ru_maxrss / 1024.0;
}

// Pixmaps, even the null ones of an Image, need a QGuiApplication in the process.
QGuiApplication& guiApplication() {
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does: all
    // are static. The first call creates the object, and both callers run in forked children, so
    // the parent process does not have one.
    static int argc = 1;
    static char name[] = "RawDecodeBench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return application;
}

// Times the adapter from the file to the pixmaps. Phases inside loadImage cannot be timed from
// outside, so they are read from the probe: the first report at 0.05 or more ends unpacking, the
// first at 0.92 or more ends dcraw_process.
double ourDecode(const std::string& path) {
    guiApplication();
    Image image;
    LoadProbe probe;
    image.setCallbacks(&LoadProbe::abort, &LoadProbe::progress, &probe);
    image.setDecodeProgressEnd(0.94);
    image.setPixmapProgressEnd(0.99);
    const auto start = Clock::now();
    // The probe was created before the callbacks were set; restarting it puts its times on the
    // same zero as decoded and total.
    probe.start = probe.last = start;
    const Image::imageLoadingE result = image.loadImage(QString::fromStdString(path), false);
    const double decoded = secondsSince(start);
    image.createPixmapFromRawImage();
    const double total = secondsSince(start);
    // The printed phases are differences of running times and add up to the total. Milestones at
    // 0.5, 2.0, 2.1 and 2.2 s print as 0.5, 1.5, 0.1 and 0.1 s.
    const double unpacked = probe.timeAt(0.05), processed = probe.timeAt(0.92);
    std::printf("  ours        result %d, %d x %d from %d x %d\n", result, image.rawImage().width(),
                image.rawImage().height(), image.rawImage().fullWidth(),
                image.rawImage().fullHeight());
    std::printf("  ours        open+unpack %.2f s, dcraw_process %.2f s, reduce %.3f s, "
                "pixmaps %.3f s, total %.2f s\n",
                unpacked, processed - unpacked, decoded - processed, total - decoded, total);
    std::printf("  ours        %d progress calls, largest gap %.2f s (before %.3f)\n", probe.calls,
                probe.largestGap, probe.gapEndedAt);
    return total;
}

// Same work with LibRaw called directly. The parameters mirror the options given to dcraw_emu in
// measureDcrawEmu and must change together with them, or the ratios compare different decodes.
double libRawDecode(const std::string& path) {
    const auto start = Clock::now();
    // A LibRaw object is large, so it is kept on the heap instead of the stack.
    auto raw = std::make_unique<LibRaw>();
    libraw_output_params_t& p = raw->imgdata.params;
    // 16-bit output, linear gamma and no automatic brightening together equal dcraw_emu's -4.
    p.output_bps = 16;
    p.gamm[0] = p.gamm[1] = 1.0;
    p.no_auto_bright = 1;
    // 0 keeps the camera's raw colour, without conversion to an output space (-o 0).
    p.output_color = 0;
    // Unit multipliers switch off white balancing, as -r 1 1 1 1 does.
    for (float& m : p.user_mul)
        m = 1.0f;
    // Equals -c 0: the white level is not lowered to the brightest value found in the picture.
    p.adjust_maximum_thr = 0.0f;
    raw->open_file(path.c_str());
    raw->unpack();
    const double unpacked = secondsSince(start);
    raw->dcraw_process();
    const double processed = secondsSince(start);
    int error = 0;
    // Allocates a separate full-size copy of the result, which the caller has to release with
    // dcraw_clear_mem. It counts towards this process's peak memory.
    libraw_processed_image_t* full = raw->dcraw_make_mem_image(&error);
    const double total = secondsSince(start);
    std::printf("  LibRaw      open+unpack %.2f s, dcraw_process %.2f s, full-size image %.3f s, "
                "total %.2f s\n",
                unpacked, processed - unpacked, total - processed, total);
    LibRaw::dcraw_clear_mem(full);
    return total;
}

// Peak memory and time of dcraw_emu itself (not of a shell around it).
void measureDcrawEmu(const std::string& path, double* seconds, double* peakMegabytes) {
    // Taken before fork, so the time includes starting the program as well as its decode.
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // dcraw_emu writes its TIFF to standard output (-Z -), so this discards the picture and
        // keeps disk writing out of the time.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("dcraw_emu", "dcraw_emu", "-4", "-o", "0", "-r", "1", "1", "1", "1", "-c", "0", "-T",
               "-Z", "-", path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails, for example when dcraw_emu is not in PATH. The non-zero
        // status then makes the peak -1.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    *seconds = secondsSince(start);
    *peakMegabytes = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss / 1024.0 : -1;
}

// Returns a double only to fit the work signature of peakMegabytesOf; the figures are the printed
// lines.
double cancelLatencies(const std::string& path) {
    guiApplication();
    std::printf("  cancel latency (abort answered true -> load returned):\n");
    // The stops include the start, the two milestones that ourDecode reads (0.05 and 0.92) and
    // points within the processing between them.
    for (double stopAt : {0.0, 0.05, 0.1, 0.5, 0.9, 0.92, 0.93}) {
        // Image and probe are new for each stop, because the probe's latch would otherwise cancel
        // the next load at once.
        Image image;
        LoadProbe probe;
        probe.stopAt = stopAt;
        image.setCallbacks(&LoadProbe::abort, &LoadProbe::progress, &probe);
        image.setDecodeProgressEnd(0.94);
        const Image::imageLoadingE result = image.loadImage(QString::fromStdString(path), false);
        // -1 marks a load that ended without abort ever answering true, so there is no moment to
        // count from.
        const double latency =
            probe.stopping ? std::chrono::duration<double>(Clock::now() - probe.stopTime).count()
                           : -1.0;
        std::printf("    at %.2f: result %d, latency %.3f s\n", stopAt, result, latency);
    }
    return 0.0;
}

} // namespace

// LibRaw runs only in child processes: once its OpenMP threads exist, a forked child that
// decodes would hang.
int main() {
    // Must be set before any QGuiApplication exists. The children inherit it through fork.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The process id keeps runs at the same time in separate folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Size {
        const char* name;
        int width, height;
        bool cancels;
    };
    const std::vector<std::vector<double>> colours = {{0.10, 0.20, 0.30}, {0.80, 0.50, 0.20},
                                                      {0.40, 0.40, 0.90}, {0.05, 0.60, 0.10},
                                                      {0.90, 0.90, 0.90}, {0.02, 0.02, 0.02}};
    for (const Size& size : {Size{"24 MP", 6000, 4000, true}, Size{"50 MP", 8688, 5792, false}}) {
        CfaDngSettings settings;
        settings.width = size.width;
        settings.height = size.height;
        settings.patches = CfaDngWriter::patchGrid(size.width, size.height, 6, 4, colours);
        // The first two characters name the file: "24 MP" becomes 24.dng.
        const std::string path = (folder / (std::string(size.name).substr(0, 2) + ".dng")).string();
        if (!CfaDngWriter::write(path, settings)) {
            std::printf("cannot write %s\n", path.c_str());
            continue;
        }
        std::printf("%s CFA DNG, %d x %d\n", size.name, size.width, size.height);
        double ourSeconds = 0, libRawSeconds = 0, emuSeconds = 0, emuPeak = 0;
        const double ourPeak = peakMegabytesOf(&ourDecode, path, &ourSeconds);
        const double libRawPeak = peakMegabytesOf(&libRawDecode, path, &libRawSeconds);
        measureDcrawEmu(path, &emuSeconds, &emuPeak);
        std::printf("  dcraw_emu   total %.2f s (same settings, TIFF to /dev/null)\n", emuSeconds);
        std::printf("  time: ours %.2f s = %.2f x dcraw_emu, %.2f x LibRaw in-process "
                    "(goal: within 1.1 x dcraw_emu)\n",
                    ourSeconds, ourSeconds / emuSeconds, ourSeconds / libRawSeconds);
        // Size of the reduced picture at 6 bytes per pixel (three 16-bit channels). The divisor is
        // a whole number: 6000 / 2000 = 3 gives 2000 x 1333 and about 15 MB; 8688 / 2000 = 4 gives
        // 2172 x 1448 and about 18 MB.
        const double reducedMegabytes =
            (size.width / (std::max(size.width, size.height) / 2000)) *
            double(size.height / (std::max(size.width, size.height) / 2000)) * 6 / 1048576.0;
        std::printf("  peak memory: ours %.0f MB, LibRaw in-process %.0f MB, dcraw_emu %.0f MB "
                    "(+ reduced buffer %.0f MB = %.0f MB allowed)\n",
                    ourPeak, libRawPeak, emuPeak, reducedMegabytes, emuPeak + reducedMegabytes);
        // peakMegabytesOf needs somewhere to store the answer; cancelLatencies has none worth
        // printing.
        double unused = 0;
        if (size.cancels)
            peakMegabytesOf(&cancelLatencies, path, &unused);
        // Removed before the next size is written, so the two large DNGs are not on disk together.
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
