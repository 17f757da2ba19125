#pragma once

// One case of the profile table: a simulated shot (camera, light, exposure, white balance, the
// chart's white present, excluded or clipped), the profile of one kind built by the checking
// build, read back by Little CMS and ArgyllCMS (a DNG camera profile by the colour core) and
// measured against the simulated truth, against the fit's mapped reference and against
// ArgyllCMS's own matrix profile of the same data. The table test and its bench share it.
#include "ArgyllLookup.h"
#include "DngReaderRoute.h"
#include "ExternalTool.h"
#include "ProfileBuildSupport.h"
#include "ProfileFigures.h"
#include "SimulatedCamera.h"
#include "TempDir.h"
#include "colorimetry/ColourMaths.h"
#include "kRYN_ColorProfileDCP.h"
#include "kRYN_ProfileCheck.h"
#include "requests/FitReport.h"

#include <lcms2.h>

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <locale>
#include <memory>
#include <string>
#include <vector>

namespace profile_table {

enum class White { Present, Excluded, Clipped };
enum class Kind { Matrix, CaptureOne, Lut, Dcp };

struct TableCase {
    int camera;   // 0, 1
    int light;    // 0 D50, 1 standard light A
    int exposure; // 0 full (white at 240 of 255), 1 a fifth of it
    int balanced; // 0 raw, 1 white-balanced
    White white;
    Kind kind;
    int flare = 0;    // index into kFlares
    int response = 0; // 0 linear, 1 curved
};

inline const char* const kCameras[] = {"Nikon_D850_ssf_380_780_5nm.csv",
                                       "Canon_EOS_5D_Mark_III_ssf_380_780_5nm.csv"};
inline const char* const kLights[] = {"D50", "A"};
inline constexpr int kChartWhite = 18; // white of the 24-patch chart, first in the 140 patches too
// Veiling flare: light scattered in the lens adds this share of the scene's mean response to
// every patch.
inline constexpr double kFlares[] = {0.0, 0.005, 0.01, 0.03};
// A mildly non-linear sensor: y = x (1 + k (1 - x)) on the full scale, k per channel.
inline constexpr double kCurvature[3] = {0.04, -0.03, 0.02};

// The table's full product, kind outermost, then the white, camera, light, exposure, balance,
// flare and response.
inline constexpr int kTableCases = 4 * 3 * 2 * 2 * 2 * 2 * 4 * 2;

inline TableCase tableCase(int i) {
    const int j = i / 8;
    return {j / 8 % 2, j / 4 % 2, j / 2 % 2, j % 2, White(j / 16 % 3), Kind(j / 48), i / 2 % 4, i % 2};
}

// The case's name: kind, camera, light, exposure, balance and white.
inline std::string caseName(const TableCase& c) {
    static const char* const whites[] = {"white", "noWhite", "clippedWhite"};
    static const char* const kinds[] = {"matrix", "captureOne", "lut", "dcp"};
    return std::string(kinds[int(c.kind)]) + "_camera" + std::to_string(c.camera) + "_" +
           kLights[c.light] + (c.exposure ? "_dark" : "_full") +
           (c.balanced ? "_balanced" : "_raw") + "_" + whites[int(c.white)] +
           (c.flare ? "_flare" + std::to_string(int(kFlares[c.flare] * 1000.0)) : "") +
           (c.response ? "_curved" : "");
}

// Between the scene and the raw values: flare adds `flare` of the chart's mean response per
// channel, then a curved sensor (`curved`) bends each channel.
inline void throughLensAndSensor(Triples& rgb, double flare, bool curved) {
    std::array<double, 3> mean{};
    for (const auto& v : rgb)
        for (int k = 0; k < 3; ++k)
            mean[k] += v[k] / rgb.size();
    for (auto& v : rgb)
        for (int k = 0; k < 3; ++k) {
            const double x = (v[k] + flare * mean[k]) / 255.0;
            v[k] = 255.0 * (curved ? x * (1.0 + kCurvature[k] * (1.0 - x)) : x);
        }
}

// The reference as a profile made for the white `white` gives it: that white at D50, one factor
// per component (XYZ with white Y = 100, and L*a*b*).
inline void whiteRelative(const Triples& xyz, int white, Triples& truthXyz, Triples& truth) {
    const double d50White[3] = {96.422, 100.0, 82.521};
    for (const auto& XYZ : xyz) {
        std::array<double, 3> mapped{};
        for (int k = 0; k < 3; ++k)
            mapped[k] = XYZ[k] * d50White[k] / xyz[white][k];
        truthXyz.push_back(mapped);
        truth.push_back(xyzToLabD50(mapped));
    }
}

// ArgyllCMS's shaper-and-matrix profile ("colprof -as") of the records in `used`: device values
// (0 to 255) and XYZ (white Y = 100), written as `name`.ti3 in `dir`; `name`.icc on success.
inline bool colprofShaperMatrix(const TempDir& dir, const std::string& name, const Triples& rgb,
                                const Triples& xyz, const std::vector<bool>& used,
                                std::string* log) {
    {
        std::ofstream out(dir.file(name + ".ti3"));
        out.imbue(std::locale::classic());
        out << "CTI3\n\nDESCRIPTOR \"simulated chart\"\nORIGINATOR \"velmor tests\"\n"
            << "KEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"INPUT\"\nKEYWORD \"COLOR_REP\"\n"
            << "COLOR_REP \"XYZ_RGB\"\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
            << "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS "
            << std::count(used.begin(), used.end(), true) << "\nBEGIN_DATA\n";
        out.precision(8);
        for (size_t i = 0; i < rgb.size(); ++i)
            if (used[i])
                out << i + 1 << ' ' << rgb[i][0] / 2.55 << ' ' << rgb[i][1] / 2.55 << ' '
                    << rgb[i][2] / 2.55 << ' ' << xyz[i][0] << ' ' << xyz[i][1] << ' ' << xyz[i][2]
                    << '\n';
        out << "END_DATA\n";
    }
    int status = 0;
    *log = ExternalTool::run("cd " + ExternalTool::quote(dir.path()) + " && colprof -v0 -qm -as " +
                                 ExternalTool::quote(name) + " 2>&1",
                             &status);
    return status == 0;
}

// Device values through a DNG camera profile as the colour core evaluates it for the quality
// screen, scaled so that the chart's white (device values `white`) gives the truth's white Y
// (white Y = 100).
inline Triples throughDcp(const std::string& path, const Triples& rgb,
                          const std::array<double, 3>& white, double whiteY) {
    const std::unique_ptr<kRYN_ColorProfileDCP> profile(
        kRYN_ColorProfileDCP::open(QString::fromStdString(path)));
    Triples camera{{white[0] / 255, white[1] / 255, white[2] / 255}}, XYZ;
    for (const auto& v : rgb)
        camera.push_back({v[0] / 255, v[1] / 255, v[2] / 255});
    if (!profile || !profile->evaluate(camera, XYZ) || !(XYZ[0][1] > 0.0))
        return {};
    const double scale = whiteY / XYZ[0][1];
    Triples lab;
    for (size_t i = 1; i < XYZ.size(); ++i) {
        auto colour = XYZ[i];
        for (double& component : colour)
            component *= scale;
        lab.push_back(xyzToLabD50(colour));
    }
    return lab;
}

// Figures over the records not dropped.
inline Figures figuresWithout(const Triples& fitted, const Triples& truth,
                              const std::vector<bool>& used) {
    Triples a, b;
    for (size_t i = 0; i < truth.size() && i < fitted.size(); ++i)
        if (used[i]) {
            a.push_back(fitted[i]);
            b.push_back(truth[i]);
        }
    return compareLab(a, b);
}

// The file's figures on the fit's kept patches, against the reference as the fit mapped it, with
// the fit's formula: through Little CMS and xicclu (ICC), or the colour core (DNG). Empty
// readings leave `figures` empty.
inline std::vector<Figures> readBackFigures(const std::string& path, bool dcp,
                                            const FitReport& report, const std::string& scratch) {
    Triples device, reference;
    for (size_t i = 0; i < report.device.size(); ++i) {
        device.push_back({report.device[i][0], report.device[i][1], report.device[i][2]});
        const auto& Lab = report.referenceLab[i];
        reference.push_back({Lab[0], Lab[1], Lab[2]});
    }
    std::vector<Triples> readings;
    if (dcp) {
        const size_t white = size_t(report.whiteIndex);
        if (white < device.size())
            readings.push_back(
                throughDcp(path, device, device[white], labD50ToXyz(reference[white])[1]));
    } else {
        readings.push_back(throughLittleCms(path, device));
        readings.push_back(throughArgyll(path, device, scratch));
    }
    std::vector<Figures> figures;
    for (const Triples& lab : readings) {
        if (lab.size() != device.size() || lab.empty())
            return {};
        Figures f;
        for (size_t i = 0; i < lab.size(); ++i) {
            const float a[3] = {float(lab[i][0]), float(lab[i][1]), float(lab[i][2])};
            const float d = selectDeltaE(report.deltaEFormula, a, report.referenceLab[i].data());
            f.mean += d / lab.size();
            f.maximum = std::max(f.maximum, double(d));
        }
        figures.push_back(f);
    }
    return figures;
}

// What one case gave. `failure` names the first step that could not run (empty when all ran).
struct TableOutcome {
    std::string failure;
    int16_t code = 0;              // the checking build's
    int white = -1;                // the truth's white patch
    FitReport report;              // the fit the engine handed out
    float reported[2] = {};        // the build's figures
    Figures truth;                 // Little CMS (or the colour core) against the simulated truth
    Figures argyllTruth;           // xicclu against the truth (ICC profiles)
    Figures colprof;               // colprof -as against the truth
    std::vector<Figures> readBack; // the file's readers against the fit's mapped reference
    std::string dump;              // iccdump's text, when it complained
    bool dumpClean = true;
    // DNG camera profiles: the DNG-reader route (DngReaderRoute.h) against the truth, the
    // colour core's evaluation against that route, and the worst difference of the neutral
    // ramp up to the fit's white between the tone curve and the fit's mapping.
    Figures dngReader;
    Figures coreAgainstReader;
    double neutralRampWorst = 0.0;
};

// One case's shot, its truth and the profile built from it.
struct TableShot {
    Triples rgb;             // the device values (0 to 255)
    Triples truthXyz, truth; // the reference relative to the white the profile is made for
    std::vector<bool> used;  // the records every figure takes
    std::string dumpFolder;  // the build's private files
    std::unique_ptr<RunRequest> run;
};

// Simulates the case's shot into `shot`, writes its profiling files into `dir` and builds its
// profile there with the checking build. Sets out.failure when a step cannot run.
inline void buildTableCase(const TableCase& c, const std::string& testdata, const TempDir& dir,
                           TableShot& shot, TableOutcome& out) {
    const SimulatedCamera camera(testdata, kCameras[c.camera], kLights[c.light]);
    const SimulatedCamera d50(testdata, kCameras[c.camera], "D50");
    if (!camera.valid() || !d50.valid()) {
        out.failure = "no simulated camera";
        return;
    }
    const auto spectra =
        c.kind == Kind::Lut ? syntheticSpectra140(testdata) : chartSpectra24(testdata);

    // The shot, and the chart's published reference: its colours under D50.
    const double level = SimulatedChart::kWhiteLevel * (c.exposure ? 0.2 : 1.0);
    Triples& rgb = shot.rgb;
    Triples referenceXyz, referenceLab;
    for (const auto& s : spectra) {
        rgb.push_back(c.balanced ? camera.balancedRgb(s, level) : camera.rgb(s, level));
        referenceXyz.push_back(d50.xyz(s));
        referenceLab.push_back(labD50(referenceXyz.back()));
    }
    throughLensAndSensor(rgb, kFlares[c.flare], c.response != 0);
    std::vector<std::string> control;
    std::vector<bool>& used = shot.used;
    used.assign(rgb.size(), true);
    if (c.white == White::Excluded) {
        control.assign(kChartWhite + 1, "N");
        control[kChartWhite] = "I";
        used[kChartWhite] = false;
    } else if (c.white == White::Clipped) {
        rgb[kChartWhite] = {255.0, 255.0, 255.0};
        used[kChartWhite] = false;
    }
    // The truth: the reference with the white the profile is made for at D50: the lightest
    // near-neutral patch left (the chart's white, else its lightest grey, or a lighter neutral
    // mixture of the 140 patches).
    int white = -1;
    for (size_t i = 0; i < referenceLab.size(); ++i)
        if (used[i] && std::hypot(referenceLab[i][1], referenceLab[i][2]) <= 10.0 &&
            (white < 0 || referenceLab[i][0] > referenceLab[white][0]))
            white = int(i);
    out.white = white;
    if (white < 0) {
        out.failure = "no near-neutral patch";
        return;
    }
    whiteRelative(referenceXyz, white, shot.truthXyz, shot.truth);

    // Colours lighter than the white the profile is made for lie beyond an L*a*b* profile's
    // range; they are left out of the figures of every reader alike.
    for (size_t i = 0; i < shot.truthXyz.size(); ++i)
        if (shot.truthXyz[i][1] > 100.0)
            used[i] = false;

    const std::string measurement = dir.file("m.txt"), reference = dir.file("r.txt");
    if (!writeProfilingFiles(measurement, reference, rgb, referenceLab, {}, control)) {
        out.failure = "the profiling files cannot be written";
        return;
    }
    static const int32_t types[] = {1, 7, 3, 1};
    const bool dcp = c.kind == Kind::Dcp;
    shot.run = std::make_unique<RunRequest>(measurement, reference,
                                            dir.file(dcp ? "case.dcp" : "case.icc"),
                                            types[int(c.kind)], c.kind == Kind::Matrix, dcp);
    RunRequest& run = *shot.run;
    run.options.uniqueCameraModel = "Simulated Camera";
    shot.dumpFolder = dir.path().string();
    run.options.dumpFolder = shot.dumpFolder.c_str(); // no private folders beside other tests' ones
    run.options.fitReport = &out.report;
    out.code = kRYN_ProfileCheck::build(&run.request);
    out.reported[0] = run.results.values[0];
    out.reported[1] = run.results.values[1];
    if (out.code != 0)
        out.failure = "the build failed";
}

inline TableOutcome runTableCase(const TableCase& c, const std::string& testdata) {
    TableOutcome out;
    TempDir dir;
    TableShot shot;
    buildTableCase(c, testdata, dir, shot, out);
    if (!out.failure.empty())
        return out;
    const RunRequest& run = *shot.run;
    const bool dcp = c.kind == Kind::Dcp;
    const Triples& rgb = shot.rgb;
    const Triples &truthXyz = shot.truthXyz, &truth = shot.truth;
    const std::vector<bool>& used = shot.used;
    const int white = out.white;
    out.readBack = readBackFigures(run.output, dcp, out.report, dir.file("fit.in"));
    if (out.readBack.empty()) {
        out.failure = "the file cannot be read back: " + run.output;
        return out;
    }

    // ArgyllCMS's matrix profile of the same data.
    std::string log;
    if (!colprofShaperMatrix(dir, "argyll", rgb, truthXyz, used, &log)) {
        out.failure = "colprof failed: " + log;
        return out;
    }
    const Triples argyllOwn = throughArgyll(dir.file("argyll.icc"), rgb, dir.file("own.in"));
    if (argyllOwn.size() != rgb.size()) {
        out.failure = "xicclu cannot read colprof's profile";
        return out;
    }
    out.colprof = figuresWithout(argyllOwn, truth, used);

    if (dcp) {
        const Triples lab = throughDcp(run.output, rgb, rgb[white], truthXyz[white][1]);
        if (lab.size() != rgb.size()) {
            out.failure = "the colour core cannot read " + run.output;
            return out;
        }
        out.truth = figuresWithout(lab, truth, used);
        const dng_reader::Profile read = dng_reader::readProfile(run.output);
        const Triples reader =
            dng_reader::throughDngReader(read, rgb, rgb[white], truthXyz[white][1]);
        if (reader.size() != rgb.size()) {
            out.failure = "the DNG-reader route cannot read " + run.output;
            return out;
        }
        out.dngReader = figuresWithout(reader, truth, used);
        out.coreAgainstReader = figuresWithout(lab, reader, used);
        const size_t fitWhite = size_t(out.report.whiteIndex);
        const auto& whiteDevice = out.report.device[fitWhite];
        const auto& whiteLab = out.report.referenceLab[fitWhite];
        out.neutralRampWorst = dng_reader::neutralRampWorst(
            read, std::max({whiteDevice[0], whiteDevice[1], whiteDevice[2]}) / 255.0,
            labD50ToXyz({whiteLab[0], whiteLab[1], whiteLab[2]})[1] / 100.0);
    } else {
        out.dumpClean = iccdumpReadsCleanly(run.output, &out.dump);
        const Triples lcms = throughLittleCms(run.output, rgb);
        const Triples argyll = throughArgyll(run.output, rgb, dir.file("case.in"));
        if (lcms.size() != rgb.size() || argyll.size() != rgb.size()) {
            out.failure = "Little CMS or xicclu cannot read " + run.output;
            return out;
        }
        out.truth = figuresWithout(lcms, truth, used);
        out.argyllTruth = figuresWithout(argyll, truth, used);
    }
    return out;
}

} // namespace profile_table
