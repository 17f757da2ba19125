// The bytes of every profile of the profile table (ProfileTableCase.h): per case the size and the
// MD5 digest of the file the checking build writes, with the ICC header's creation date and
// profile ID set to zero (a DNG camera profile carries neither), then one digest over all cases.
// Two builds of the engine that write the same profiles print the same lines, so that a change
// meant to keep every profile as it was is checked by comparing this program's output before
// and after it.

#include "ProfileTableCase.h"

#include <QCryptographicHash>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace profile_table;

namespace {

constexpr size_t kIccHeaderBytes = 128;
constexpr size_t kIccDateOffset = 24, kIccDateBytes = 12;
constexpr size_t kIccIdOffset = 84, kIccIdBytes = 16;

std::vector<char> normalisedBytes(const std::string& path, bool icc) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (icc && bytes.size() >= kIccHeaderBytes) {
        std::fill_n(bytes.begin() + kIccDateOffset, kIccDateBytes, 0);
        std::fill_n(bytes.begin() + kIccIdOffset, kIccIdBytes, 0);
    }
    return bytes;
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
        const std::vector<char> bytes = normalisedBytes(shot.run->output, c.kind != Kind::Dcp);
        const QByteArray digest =
            QCryptographicHash::hash(QByteArray(bytes.data(), int(bytes.size())),
                                     QCryptographicHash::Md5);
        all.addData(digest);
        std::printf("%-56s %8zu %s\n", name.c_str(), bytes.size(), digest.toHex().constData());
        std::fflush(stdout);
    }
    std::printf("%d cases, %d failed, all: %s\n", cases, failures, all.result().toHex().constData());
    return failures ? 1 : 0;
}
