// Parse time of CGATS texts, raw and after the clean-up pass, beside Little CMS's own CGATS
// reader on the same bytes, measured in the same run.
#include "CGATSCleaner.h"
#include "ISO12642_QFile_Scanner.h"
#include "TolvenarisFile_Parser.h"

#include <lcms2.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Timed calls per figure; the untimed warm-up comes on top, so each workload runs eight times.
constexpr int runs = 7;

// Takes the minimum, not the median: interruptions by other processes only add time, so the
// fastest run lies closest to the cost of the work itself.
double fastestMilliseconds(const std::function<void()>& work) {
    work(); // warms caches and the allocator, untimed
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Returns the parser's code, which measure() takes as success when 0. The text is copied into the
// buffer on each call, so that copy is part of the time.
int parse(const std::string& text) {
    QBuffer buffer;
    // Must come before open(): QBuffer ignores setData() while it is open.
    buffer.setData(text.data(), static_cast<int>(text.size()));
    buffer.open(QIODevice::ReadOnly);
    ISO12642_QFile_Scanner scanner(&buffer);
    TolvenarisFile_Parser parser(&scanner);
    return parser.parse();
}

std::string spectralText(int rows) {
    std::string text = "IS12642\nORIGINATOR \"bench\"\nDESCRIPTOR \"spectral\"\nCREATED \"now\"\n"
                       "NUMBER_OF_FIELDS 37\nBEGIN_DATA_FORMAT\nSAMPLE_ID";
    // 380 to 730 in steps of 10 gives 36 columns; with SAMPLE_ID that makes the 37 fields declared
    // above, and the band loop below must write the same 36 values.
    for (int nm = 380; nm <= 730; nm += 10)
        text += " R_" + std::to_string(nm);
    text += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " + std::to_string(rows) + "\nBEGIN_DATA\n";
    for (int row = 0; row < rows; ++row) {
        text += "P" + std::to_string(row + 1);
        // The remainder keeps four digits after the point: row 0, band 1 gives 0.1011, and row
        // 999, band 35 gives 37348 % 9000 = 1348, so 0.2348.
        for (int band = 0; band < 36; ++band)
            text += " 0." + std::to_string(1000 + (row * 37 + band * 11) % 9000);
        text += "\n";
    }
    return text + "END_DATA\n";
}

void measure(const char* name, const std::string& text) {
    const auto bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto length = static_cast<unsigned>(text.size());
    // Codes are OR-ed in, so one failed run, warm-up included, marks the whole line.
    int result = 0;
    const double parseTime = fastestMilliseconds([&] { result |= parse(text); });
    const double cleanTime =
        fastestMilliseconds([&] { result |= parse(normalise(bytes, length)); });
    bool lcmsRead = true;
    const double lcmsTime = fastestMilliseconds([&] {
        cmsHANDLE it8 = cmsIT8LoadFromMem(nullptr, text.data(), length);
        // Stays false after a single failed load, even if later ones succeed.
        lcmsRead = lcmsRead && it8;
        if (it8)
            cmsIT8Free(it8);
    });
    std::printf("%-36s %8zu bytes  parse %8.3f ms  normalise+parse %8.3f ms  "
                "Little CMS %8.3f ms  ratio parse/LCMS %5.2f%s\n",
                name, text.size(), parseTime, cleanTime, lcmsTime, parseTime / lcmsTime,
                result == 0 && lcmsRead ? "" : "  (a reader failed)");
}

} // namespace

int main() {
    // The readers' diagnostics would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
    std::printf("fastest of %d runs\n", runs);
    QFile file("/usr/share/color/argyll/ref/CMP_Digital_Target-4.cie");
    if (file.open(QIODevice::ReadOnly))
        measure("CMP_Digital_Target-4.cie (570 rows)", file.readAll().toStdString());
    else
        std::printf("CMP_Digital_Target-4.cie absent (Debian package argyll-ref): skipped\n");
    measure("generated 1000 rows x 36 bands", spectralText(1000));
    return 0;
}
