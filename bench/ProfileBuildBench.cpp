// Times RunProfileBuild by phase, from the timestamps of its progress reports, for each kind: the
// 24-patch matrix, Capture One and DNG camera profiles and the 140-patch look-up-table profile, and
// BuildInMemoryProfile per call, beside Little CMS opening and applying the quick profile it
// returns. Goals, one core: 20 ms per quick profile, 3 s for the matrix profile, 10 s for the
// look-up-table profile.

#include "ProfileBuildSupport.h"
#include "TempDir.h"
#include "builders/EngineEntry.h"

#include <lcms2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One progress report: when it arrived and the value it carried.
struct Event {
    Clock::time_point time;
    int value;
};
// The callback receives two integers and no pointer to a context, so its reports go to a global
// list, which runBuild empties before each run.
std::vector<Event> gEvents;

int recordProgress(int value, int) {
    // The arrival time is taken here, in the callback itself, so phase borders are as fine as the
    // engine's reports and no finer.
    gEvents.push_back({Clock::now(), value});
    return 0;
}

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The run's phases: its progress restarts from low values when a search ends and the next
// begins; inside the optimiser the stages report from 0, 20, 50 and 75.
void printPhases(const char* title, Clock::time_point start, Clock::time_point end,
                 const std::vector<const char*>& searchNames, bool optimiserStages) {
    // A phase is stored as a name and a start, and it ends where the next one starts. The first
    // begins with the run, so the time before the first report counts towards it; searchNames must
    // therefore hold at least one name.
    std::vector<std::pair<const char*, Clock::time_point>> phases = {{searchNames[0], start}};
    size_t search = 1;
    // The value -1 means that no optimiser stage has begun.
    int stage = -1;
    static const char* stageNames[] = {"stage 0", "stage 1", "stage 2", "stage 3"};
    static const int stageStarts[] = {0, 20, 50, 75};
    for (size_t i = 1; i < gEvents.size(); ++i) {
        // A value lower than the one before marks a new search. While names are left, the drop
        // opens the next named search; once they are used up, it can open stage 0.
        const bool restart = gEvents[i].value < gEvents[i - 1].value;
        if (restart && search < searchNames.size()) {
            phases.push_back({searchNames[search++], gEvents[i].time});
        } else if (optimiserStages && search == searchNames.size() && (restart || stage >= 0) &&
                   stage < 3 && gEvents[i].value >= stageStarts[stage + 1] &&
                   gEvents[i].value < 90) {
            // At most one stage opens per report. After a drop to 0 opens stage 0, a report of 20
            // opens stage 1; if 60 came instead, it would still open stage 1, and stage 2 would
            // wait for the next report of at least 50. Values from 90 up open none, and the test
            // stage < 3 keeps the index within stageStarts.
            ++stage;
            phases.push_back({stageNames[stage], gEvents[i].time});
        }
    }
    // The closing phase is taken to start at the last report but one. The size test is needed
    // because the index would wrap below zero with fewer than two reports.
    if (gEvents.size() > 1)
        phases.push_back({"tables and writing", gEvents[gEvents.size() - 2].time});
    std::printf("%s: %.3f s\n", title, seconds(start, end));
    for (size_t p = 0; p < phases.size(); ++p) {
        // The last phase runs to the end of the build, so the printed phases add up to the total
        // in the title line.
        const Clock::time_point to = p + 1 < phases.size() ? phases[p + 1].second : end;
        std::printf("  %-20s %8.3f s\n", phases[p].first, seconds(phases[p].second, to));
    }
}

int runBuild(const char* title, const std::string& measurement, const std::string& reference,
             const std::string& output, int32_t type, bool xyz,
             const std::vector<const char*>& searchNames, bool optimiserStages, bool dng = false) {
    RunRequest run(measurement, reference, output, type, xyz, dng);
    run.options.uniqueCameraModel = "Simulated Camera";
    run.callbacks.progress = recordProgress;
    // Reports of the previous build must go before the clock starts, or printPhases would mix two
    // runs.
    gEvents.clear();
    const Clock::time_point start = Clock::now();
    const int16_t code = RunProfileBuild(&run.request);
    const Clock::time_point end = Clock::now();
    // A failed build prints its code in place of phases, and main carries on with the next build.
    if (code != 0) {
        std::printf("%s: RunProfileBuild returned %d\n", title, code);
        return 1;
    }
    printPhases(title, start, end, searchNames, optimiserStages);
    return 0;
}

} // namespace

int main() {
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const SimulatedCamera camera(testdata, "Nikon_D850_ssf_380_780_5nm.csv", "D50");
    // Without the test data the program says so and ends with exit code 0.
    if (!camera.valid()) {
        std::printf("test data not found under %s\n", testdata.c_str());
        return 0;
    }
    const SimulatedChart chart = SimulatedChart::make(camera, chartSpectra24(testdata));
    const SimulatedChart synthetic =
        SimulatedChart::make(camera, syntheticSpectra140(testdata), true);
    TempDir dir;
    // The builds below read these files from the temporary folder, so they must be written first.
    // The 140-patch chart is written without spectra.
    if (!writeProfilingFiles(dir.file("m24"), dir.file("r24"), chart.rgb, chart.lab,
                             chart.spectra) ||
        !writeProfilingFiles(dir.file("m140"), dir.file("r140"), synthetic.rgb, synthetic.lab,
                             {})) {
        std::printf("cannot write the chart files\n");
        return 0;
    }

    // With a single search name, the first drop in progress already belongs to the optimiser and
    // opens stage 0.
    runBuild("matrix profile, 24 patches (goal 3 s)", dir.file("m24"), dir.file("r24"),
             dir.file("matrix.icc"), 1, true, {"bias search"}, true);
    runBuild("Capture One profile, 24 patches (goal 3 s)", dir.file("m24"), dir.file("r24"),
             dir.file("captureone.icc"), 7, false, {"bias search"}, true);
    // The type is 1, as for the matrix profile; the last argument makes it a DNG camera profile.
    runBuild("DNG camera profile, 24 patches (goal 3 s)", dir.file("m24"), dir.file("r24"),
             dir.file("camera.dcp"), 1, true, {"bias search"}, true, true);
    // This build has two named searches and no optimiser stages, so drops after the second
    // search's start are ignored.
    runBuild("look-up-table profile, 140 patches (goal 10 s)", dir.file("m140"), dir.file("r140"),
             dir.file("lut.icc"), 3, false, {"exponent search 1", "exponent search 2"}, false);

    std::vector<double> device, xyz;
    // The in-memory builder takes flat arrays, with channel c of patch i at 3 * i + c. The count
    // of 24 passed below must match the chart's size.
    for (size_t i = 0; i < chart.rgb.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            device.push_back(chart.rgb[i][c]);
            xyz.push_back(chart.xyz[i][c]);
        }
    constexpr int kCalls = 20;
    double engine = 0.0, littleCms = 0.0;
    for (int call = 0; call < kCalls; ++call) {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        float mean = 0.0f;
        // From t0 to t1 is the engine's share; from t1 to t2 is Little CMS opening the profile,
        // making the transform, applying it and closing everything.
        Clock::time_point t0 = Clock::now();
        const int16_t code = BuildInMemoryProfile(&bytes, &size, "QuickProfile", "bench", 24,
                                                  nullptr, nullptr, device.data(), xyz.data(), 0,
                                                  true, &mean, nullptr, nullptr, nullptr, nullptr);
        Clock::time_point t1 = Clock::now();
        if (code != 0) {
            std::printf("BuildInMemoryProfile returned %d\n", code);
            return 0;
        }
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes, size);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                                     INTENT_RELATIVE_COLORIMETRIC, 0);
        // The patches go through one at a time, scaled from 0-255 to 0-1. If no transform could be
        // made, the loop is skipped.
        for (size_t i = 0; transform && i < chart.rgb.size(); ++i) {
            const double in[3] = {device[3 * i] / 255, device[3 * i + 1] / 255,
                                  device[3 * i + 2] / 255};
            double out[3];
            cmsDoTransform(transform, in, out, 1);
        }
        if (transform)
            cmsDeleteTransform(transform);
        cmsCloseProfile(lab);
        if (profile)
            cmsCloseProfile(profile);
        Clock::time_point t2 = Clock::now();
        // The engine hands over a block from malloc, which the caller must release; this happens
        // after t2 and so counts towards neither side.
        std::free(bytes);
        engine += seconds(t0, t1);
        littleCms += seconds(t1, t2);
    }
    // The sums are in seconds over 20 calls, so a total of 0.3 s prints as 15 ms per call.
    std::printf("BuildInMemoryProfile: %.2f ms per call (goal 20 ms); Little CMS opening and "
                "applying it: %.2f ms; ratio %.1f\n",
                1000.0 * engine / kCalls, 1000.0 * littleCms / kCalls, engine / littleCms);
    return 0;
}
