// The Capture One profile (type 7, an L*a*b* table) beside the matrix profile on the same shots:
// every camera of the test data under D50 with its perfect white at 0.9 of full scale and under
// standard light A at 0.15, the 24-patch chart's reflectances. Each profile is built by the
// checking build, read back by Little CMS on the shot's device values and measured against the
// simulated truth (CIEDE2000, the chart's colours relative to its white); ArgyllCMS's
// colprof -as profile of the same data is the reference when it is installed. Per case: mean,
// worst patch and build time of each kind, the Capture One file's gap to its own fit and the
// chart white as its file reads it; at the end, per kind, the mean over the cases, the worst
// case and the cases more than 0.3 above colprof -as.

#include "ProfileTableCase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using namespace profile_table;

namespace {

struct Shot {
    const char* light;
    double exposure; // the perfect white's largest raw channel, a share of full scale
};
constexpr Shot kShots[] = {{"D50", 0.9}, {"A", 0.15}};

struct KindOutcome {
    Figures truth;
    double seconds = 0.0;
    float fitMean = 0.0f;
    double fileMean = 0.0; // the file on the fit's patches, against the mapped reference
    std::array<double, 3> white{}; // the chart white read through the file
    std::string failure;
};

// Builds `type` from the shot's files and reads the file back on the shot's device values.
KindOutcome runKind(const TempDir& dir, const std::string& name, int32_t type, bool xyz,
                    const Triples& rgb, const Triples& truth, const std::vector<bool>& used,
                    int white) {
    KindOutcome out;
    RunRequest run(dir.file("m.txt"), dir.file("r.txt"), dir.file(name + ".icc"), type, xyz, false);
    run.options.uniqueCameraModel = "Simulated Camera";
    const std::string dumpFolder = dir.path().string();
    run.options.dumpFolder = dumpFolder.c_str();
    FitReport report;
    run.options.fitReport = &report;
    const auto start = std::chrono::steady_clock::now();
    const int16_t code = kRYN_ProfileCheck::build(&run.request);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != 0) {
        out.failure = "build code " + std::to_string(code);
        return out;
    }
    const Triples lab = throughLittleCms(run.output, rgb);
    if (lab.size() != rgb.size()) {
        out.failure = "Little CMS cannot read the file";
        return out;
    }
    out.truth = figuresWithout(lab, truth, used);
    out.fitMean = report.mean;
    // The file against the fit on the fit's own patches, as the read-back check takes them.
    const std::vector<Figures> file =
        readBackFigures(run.output, false, report, dir.file("fit.in"));
    out.fileMean = file.empty() ? -1.0 : file[0].mean;
    out.white = lab[size_t(white)];
    return out;
}

struct Summary {
    int cases = 0;
    double mean = 0.0, seconds = 0.0;
    double worstMean = 0.0, worstPatch = 0.0;
    std::string worstCase;
    int aboveColprof = 0;

    void add(const std::string& name, const KindOutcome& out, double colprof) {
        ++cases;
        mean += out.truth.mean;
        seconds += out.seconds;
        if (out.truth.mean > worstMean) {
            worstMean = out.truth.mean;
            worstCase = name;
        }
        worstPatch = std::max(worstPatch, out.truth.maximum);
        aboveColprof += colprof >= 0.0 && out.truth.mean > colprof + 0.3 ? 1 : 0;
    }
    void print(const char* kind, bool colprof) const {
        if (cases == 0)
            return;
        std::printf("%-11s %5d %8.3f %8.2f  %-40s %8.2f %8.2f", kind, cases, mean / cases,
                    worstMean, worstCase.c_str(), worstPatch, seconds);
        if (colprof)
            std::printf(" %8d", aboveColprof);
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char** argv) {
    // An argument runs only the cases whose names contain it ("Nikon", "_A_", ...).
    const std::string only = argc > 1 ? argv[1] : "";
    const std::string testdata = VELMOR_TESTDATA_DIR;
    const auto spectra = chartSpectra24(testdata);
    const std::vector<std::string> cameras = SimulatedCamera::cameraFiles(testdata);
    if (spectra.empty() || cameras.empty()) {
        std::printf("no camera sensitivities or chart reflectances under %s\n", testdata.c_str());
        return 0;
    }
    const bool colprof = ExternalTool::available("colprof") && ExternalTool::available("xicclu");
    if (!colprof)
        std::printf("ArgyllCMS is not installed: no colprof -as reference\n");
    std::printf(
        "CIEDE2000 on the 24 patches read back by Little CMS; time of the checking build\n");
    std::printf("%-40s %15s %7s %15s %7s %7s %22s %15s\n", "case", "matrix mean/max", "s",
                "C1 mean/max", "s", "C1 gap", "C1 white L* a* b*", "colprof -as");
    Summary matrix, captureOne, reference;
    for (const std::string& camera : cameras)
        for (const Shot& shot : kShots) {
            const std::string name = camera.substr(0, camera.find("_ssf")) + "_" + shot.light +
                                     "_" + std::to_string(shot.exposure).substr(0, 4);
            if (name.find(only) == std::string::npos)
                continue;
            const SimulatedCamera lit(testdata, camera, shot.light);
            const SimulatedCamera d50(testdata, camera, "D50");
            if (!lit.valid() || !d50.valid()) {
                std::printf("%-40s no simulated camera\n", name.c_str());
                continue;
            }
            Triples rgb, referenceXyz, referenceLab;
            for (const auto& s : spectra) {
                rgb.push_back(lit.rgb(s, 255.0 * shot.exposure));
                referenceXyz.push_back(d50.xyz(s));
                referenceLab.push_back(labD50(referenceXyz.back()));
            }
            Triples truthXyz, truth;
            whiteRelative(referenceXyz, kChartWhite, truthXyz, truth);
            std::vector<bool> used(rgb.size(), true);
            TempDir dir;
            if (!writeProfilingFiles(dir.file("m.txt"), dir.file("r.txt"), rgb, referenceLab, {})) {
                std::printf("%-40s the profiling files cannot be written\n", name.c_str());
                continue;
            }
            const KindOutcome m = runKind(dir, "matrix", 1, true, rgb, truth, used, kChartWhite);
            const KindOutcome c1 =
                runKind(dir, "captureOne", 7, false, rgb, truth, used, kChartWhite);
            if (!m.failure.empty() || !c1.failure.empty()) {
                std::printf("%-40s matrix: %s; Capture One: %s\n", name.c_str(), m.failure.c_str(),
                            c1.failure.c_str());
                continue;
            }
            Figures argyll{-1.0, -1.0, 0.0};
            if (colprof) {
                std::string log;
                if (colprofShaperMatrix(dir, "argyll", rgb, truthXyz, used, &log)) {
                    const Triples own =
                        throughArgyll(dir.file("argyll.icc"), rgb, dir.file("own.in"));
                    if (own.size() == rgb.size())
                        argyll = figuresWithout(own, truth, used);
                }
            }
            std::printf("%-40s %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %+7.3f %7.2f %6.2f %6.2f"
                        " %7.2f %7.2f\n",
                        name.c_str(), m.truth.mean, m.truth.maximum, m.seconds, c1.truth.mean,
                        c1.truth.maximum, c1.seconds, c1.fileMean - c1.fitMean,
                        c1.white[0], c1.white[1], c1.white[2], argyll.mean, argyll.maximum);
            matrix.add(name, m, argyll.mean);
            captureOne.add(name, c1, argyll.mean);
            if (argyll.mean >= 0.0)
                reference.add(name, KindOutcome{argyll}, -1.0);
        }
    std::printf("\n%-11s %5s %8s %8s  %-40s %8s %8s %8s\n", "kind", "cases", "mean", "worst",
                "worst case", "patch", "time s", "over 0.3");
    matrix.print("matrix", colprof);
    captureOne.print("Capture One", colprof);
    reference.print("colprof -as", false);
    return 0;
}
