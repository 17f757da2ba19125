// The bytes of every profile of the profile table (ProfileTableCase.h) and of the kinds it does not
// make: per camera of the test data, the in-memory profiles of a placed grid (quick and full) and
// a dual-illuminant DNG camera profile from shots under D65 and standard light A. Per case the size
// and the MD5 digest of the profile, with the ICC header's creation date and profile ID set to
// zero (a DNG camera profile carries neither), then one digest over all cases.
// Two builds of the engine that write the same profiles print the same lines, so that a change
// meant to keep every profile as it was is checked by comparing this program's output before
// and after it.

#include "ProfileTableCase.h"
#include "builders/EngineEntry.h"

#include <QCryptographicHash>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace profile_table;

namespace {

constexpr size_t kIccHeaderBytes = 128;
constexpr size_t kIccDateOffset = 24, kIccDateBytes = 12;
constexpr size_t kIccIdOffset = 84, kIccIdBytes = 16;

std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<char> normalised(std::vector<char> bytes, bool icc) {
    if (icc && bytes.size() >= kIccHeaderBytes) {
        std::fill_n(bytes.begin() + kIccDateOffset, kIccDateBytes, 0);
        std::fill_n(bytes.begin() + kIccIdOffset, kIccIdBytes, 0);
    }
    return bytes;
}

// Prints one case's line and adds its digest to `all`; an empty profile is a failure.
bool report(const std::string& name, const std::vector<char>& bytes, QCryptographicHash& all) {
    if (bytes.empty()) {
        std::printf("%-56s no profile\n", name.c_str());
        all.addData(name.c_str(), int(name.size()));
        return false;
    }
    const QByteArray digest = QCryptographicHash::hash(QByteArray(bytes.data(), int(bytes.size())),
                                                       QCryptographicHash::Md5);
    all.addData(digest);
    std::printf("%-56s %8zu %s\n", name.c_str(), bytes.size(), digest.toHex().constData());
    std::fflush(stdout);
    return true;
}

// The in-memory profile of the placed grid of the chart shot under D50, quick or full.
std::vector<char> inMemoryProfile(const SimulatedChart& chart, bool quick) {
    std::vector<double> device, xyz;
    for (size_t i = 0; i < chart.rgb.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            device.push_back(chart.rgb[i][c]);
            xyz.push_back(chart.xyz[i][c]);
        }
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (BuildInMemoryProfile(&block, &size, "InMemory", "Copyright test", int(chart.rgb.size()),
                             nullptr, nullptr, device.data(), xyz.data(), 0, quick, nullptr,
                             nullptr, nullptr, nullptr, nullptr) != 0 ||
        !block)
        return {};
    std::vector<char> bytes(block, block + size);
    std::free(block);
    return normalised(std::move(bytes), true);
}

// The dual-illuminant DNG camera profile of the chart shot under D65 and under standard light A.
std::vector<char> dualIlluminantProfile(const std::string& testdata, const std::string& cameraFile,
                                        const SimulatedChart& chart) {
    const SimulatedCamera d65(testdata, cameraFile, "D65"), a(testdata, cameraFile, "A");
    if (!d65.valid() || !a.valid())
        return {};
    Triples rgb = SimulatedChart::make(d65, chart.spectra).rgb;
    const Triples rgbA = SimulatedChart::make(a, chart.spectra).rgb;
    rgb.insert(rgb.end(), rgbA.begin(), rgbA.end());
    TempDir dir;
    const std::string measurement = dir.file("m.txt"), reference = dir.file("r.txt");
    if (!writeProfilingFiles(measurement, reference, rgb, chart.lab, chart.spectra))
        return {};
    RunRequest run(measurement, reference, dir.file("dual.dcp"), 1, true, true);
    run.options.uniqueCameraModel = "Simulated Camera";
    const std::string dumpFolder = dir.path().string();
    run.options.dumpFolder = dumpFolder.c_str();
    run.options.dualIlluminant = 1;
    run.setShots(2, int32_t(chart.rgb.size()));
    if (RunProfileBuild(&run.request) != 0)
        return {};
    return fileBytes(run.output);
}

} // namespace

int main(int argc, char** argv) {
    // An argument builds only the cases whose names contain it ("captureOne", "A_dark", ...).
    const std::string only = argc > 1 ? argv[1] : "";
    const std::string testdata = VELMOR_TESTDATA_DIR;
    QCryptographicHash all(QCryptographicHash::Md5);
    int cases = 0, failures = 0;
    for (int i = 0; i < kTableCases; ++i) {
        const TableCase c = tableCase(i);
        const std::string name = caseName(c);
        if (name.find(only) == std::string::npos)
            continue;
        ++cases;
        TempDir dir;
        TableShot shot;
        TableOutcome out;
        buildTableCase(c, testdata, dir, shot, out);
        if (!out.failure.empty()) {
            ++failures;
            std::printf("%-56s %s (code %d)\n", name.c_str(), out.failure.c_str(), out.code);
            all.addData(name.c_str(), int(name.size()));
            continue;
        }
        failures +=
            !report(name, normalised(fileBytes(shot.run->output), c.kind != Kind::Dcp), all);
    }
    for (const std::string& cameraFile : SimulatedCamera::cameraFiles(testdata)) {
        const std::string camera = cameraFile.substr(0, cameraFile.find("_ssf"));
        const SimulatedCamera d50(testdata, cameraFile, "D50");
        const SimulatedChart chart = SimulatedChart::make(d50, chartSpectra24(testdata));
        const std::pair<std::string, std::function<std::vector<char>()>> beyondTable[] = {
            {"quick_" + camera, [&] { return inMemoryProfile(chart, true); }},
            {"inMemory_" + camera, [&] { return inMemoryProfile(chart, false); }},
            {"dualDcp_" + camera,
             [&] { return dualIlluminantProfile(testdata, cameraFile, chart); }},
        };
        for (const auto& [name, make] : beyondTable)
            if (name.find(only) != std::string::npos) {
                ++cases;
                failures += !report(name, make(), all);
            }
    }
    std::printf("%d cases, %d failed, all: %s\n", cases, failures,
                all.result().toHex().constData());
    return failures ? 1 : 0;
}
