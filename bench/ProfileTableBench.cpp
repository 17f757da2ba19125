// The profile table's full product: 2 cameras x D50 and standard light A x full and a fifth of
// the exposure x raw and white-balanced x the chart's white present, excluded and clipped x the
// matrix, Capture One, look-up-table and DNG camera profiles. Per case: the figures the checking
// build reports (the written file's) beside the fit's own, the file through both readers
// (Little CMS and xicclu; a DNG camera profile through the colour core) against the simulated
// truth, and ArgyllCMS's colprof -as profile of the same data as the reference, made in the same
// run. CIEDE2000 mean and maximum, except the fit's and the file's figures of look-up-table
// profiles (the engine's CIE76). A DNG camera profile's "xicclu" column holds the DNG-reader
// route of DngReaderRoute.h against the truth; a second line gives the colour core's
// evaluation against that route and the tone curve's worst step from the fit on the neutral
// ramp.

#include "ProfileTableCase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace profile_table;

int main(int argc, char** argv) {
    // An argument runs only the cases whose names contain it ("captureOne", "A_dark", ...).
    const std::string only = argc > 1 ? argv[1] : "";
    for (const char* tool : {"xicclu", "colprof"})
        if (!ExternalTool::available(tool)) {
            std::printf("%s is not installed: no reference profile\n", tool);
            return 0;
        }
    const std::string testdata = VELMOR_TESTDATA_DIR;
    std::printf("%-42s %13s %13s %13s %13s %13s\n", "case", "fit", "reported", "Little CMS",
                "xicclu", "colprof -as");
    int failures = 0, cases = 0;
    double apart = 0.0, apartMaximum = 0.0;
    // Kind outermost, then the white, camera, light, exposure and balance.
    for (int i = 0; i < 4 * 3 * 2 * 2 * 2 * 2; ++i) {
        const TableCase c{i / 8 % 2, i / 4 % 2, i / 2 % 2, i % 2, White(i / 16 % 3), Kind(i / 48)};
        if (caseName(c).find(only) == std::string::npos)
            continue;
        const TableOutcome out = runTableCase(c, testdata);
        ++cases;
        if (!out.failure.empty()) {
            ++failures;
            std::printf("%-42s %s (code %d)\n", caseName(c).c_str(), out.failure.c_str(), out.code);
            continue;
        }
        std::printf("%-42s %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f ", caseName(c).c_str(),
                    out.report.mean, out.report.maximum, out.reported[0], out.reported[1],
                    out.truth.mean, out.truth.maximum);
        if (c.kind == Kind::Dcp)
            std::printf("%6.2f %6.2f ", out.dngReader.mean, out.dngReader.maximum);
        else
            std::printf("%6.2f %6.2f ", out.argyllTruth.mean, out.argyllTruth.maximum);
        std::printf("%6.2f %6.2f\n", out.colprof.mean, out.colprof.maximum);
        if (c.kind == Kind::Dcp)
            std::printf("%-42s colour core against the DNG reader %.3f, neutral ramp %.2f\n", "",
                        out.coreAgainstReader.mean, out.neutralRampWorst);
        const double d = std::fabs(out.report.mean - out.reported[0]);
        apart += d;
        apartMaximum = std::max(apartMaximum, d);
    }
    std::printf("%d cases, %d failed; fit against reported mean: %.3f on average, %.3f at most\n",
                cases, failures, cases > failures ? apart / (cases - failures) : 0.0, apartMaximum);
    return 0;
}
