// The profile table's full product: 2 cameras x D50 and standard light A x full and a fifth of
// the exposure x raw and white-balanced x the chart's white present, excluded and clipped x the
// matrix, Capture One, look-up-table and DNG camera profiles x no flare, 0.5, 1 and 3 % flare x a
// linear and a curved sensor. Per case: the figures the checking
// build reports (the written file's) beside the fit's own, the file through both readers
// (Little CMS and xicclu; a DNG camera profile through the colour core) against the simulated
// truth, and ArgyllCMS's colprof -as profile of the same data as the reference, made in the same
// run. CIEDE2000 mean and maximum, except the fit's and the file's figures of look-up-table
// profiles (the engine's CIE76). A DNG camera profile's "xicclu" column holds the DNG-reader
// route of DngReaderRoute.h against the truth; a second line gives the colour core's
// evaluation against that route and the tone curve's worst step from the fit on the neutral
// ramp.
// At the end, per kind, without and with flare: the file's mean
// by each reader against colprof -as's, and the cases more than 0.3 above it.

#include "ProfileTableCase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace profile_table;

namespace {

// The file's means against colprof -as's over one kind's cases without or with flare.
struct AgainstColprof {
    int cases = 0;
    double file[2] = {}; // Little CMS (the colour core for a DNG profile), xicclu
    double colprof = 0.0;
    int above = 0;       // cases where a reader's mean is more than 0.3 above colprof -as's
    double worst = -1e9; // the largest excess over colprof -as

    void add(const TableOutcome& out, bool dcp) {
        ++cases;
        file[0] += out.truth.mean;
        file[1] += dcp ? out.truth.mean : out.argyllTruth.mean;
        colprof += out.colprof.mean;
        const double excess =
            std::max(out.truth.mean, dcp ? out.truth.mean : out.argyllTruth.mean) -
            out.colprof.mean;
        above += excess > 0.3 ? 1 : 0;
        worst = std::max(worst, excess);
    }
};

} // namespace

int main(int argc, char** argv) {
    // An argument runs only the cases whose names contain it ("captureOne", "A_dark", ...).
    const std::string only = argc > 1 ? argv[1] : "";
    for (const char* tool : {"xicclu", "colprof"})
        if (!ExternalTool::available(tool)) {
            std::printf("%s is not installed: no reference profile\n", tool);
            return 0;
        }
    const std::string testdata = VELMOR_TESTDATA_DIR;
    std::printf("%-56s %13s %13s %13s %13s %13s\n", "case", "fit", "reported", "Little CMS",
                "xicclu", "colprof -as");
    int failures = 0, cases = 0;
    double apart = 0.0, apartMaximum = 0.0;
    AgainstColprof summary[4][2]; // kind, flare
    for (int i = 0; i < kTableCases; ++i) {
        const TableCase c = tableCase(i);
        if (caseName(c).find(only) == std::string::npos)
            continue;
        const TableOutcome out = runTableCase(c, testdata);
        ++cases;
        if (!out.failure.empty()) {
            ++failures;
            std::printf("%-56s %s (code %d)\n", caseName(c).c_str(), out.failure.c_str(), out.code);
            continue;
        }
        std::printf("%-56s %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f ", caseName(c).c_str(),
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
        summary[int(c.kind)][c.flare ? 1 : 0].add(out, c.kind == Kind::Dcp);
    }
    std::printf("%d cases, %d failed; fit against reported mean: %.3f on average, %.3f at most\n",
                cases, failures, cases > failures ? apart / (cases - failures) : 0.0, apartMaximum);
    static const char* const kinds[] = {"matrix", "captureOne", "lut", "dcp"};
    std::printf("%-10s %-8s %5s %10s %10s %11s %9s %9s\n", "kind", "flare", "cases", "Little CMS",
                "xicclu", "colprof -as", "over 0.3", "worst");
    for (int k = 0; k < 4; ++k)
        for (int f = 0; f < 2; ++f) {
            const AgainstColprof& s = summary[k][f];
            if (s.cases == 0)
                continue;
            std::printf("%-10s %-8s %5d %10.3f %10.3f %11.3f %9d %+9.2f\n", kinds[k],
                        f ? "flare" : "none", s.cases, s.file[0] / s.cases, s.file[1] / s.cases,
                        s.colprof / s.cases, s.above, s.worst);
        }
    return 0;
}
