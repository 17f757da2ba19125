/*
 * Builds the whole matrix text in memory and passes it to ProfileOutputFile::writeWhole in a
 * single call, so a formatting step never touches the file.
 */
#include "models/PolyMatrixFile.h"

#include "base/EngineLog.h"
#include "base/ResultCodes.h"
#include "data/ProfileOutputFile.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

// "%lf" in the C locale: fixed notation with six decimals.
void appendNumber(std::string& text, double value) {
    // The longest finite double in this notation takes 317 characters: a sign, 309 digits, the
    // point and six decimals.
    char buffer[400];
    // to_chars ignores the locale and writes no terminating zero, hence the append by range below.
    // Magnitudes under 0.0000005 come out as zero.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error == std::errc())
        text.append(buffer, end);
    else
        text += "nan";
}

} // namespace

int16_t writePolyMatrix(const NumMatrix& matrix, const char* path) {
    if (!path || !*path) {
        EngineWarning("writePolyMatrix: no path");
        return EngineResult::CouldNotStart;
    }
    std::string text = "PolyMatrix\n\nROWS\t" + std::to_string(matrix.rows) + "\nCOLS\t" +
                       std::to_string(matrix.columns) + "\n\nBEGIN_DATA\n";
    for (int i = 0; i < matrix.rows; ++i) {
        for (int j = 0; j < matrix.columns; ++j) {
            appendNumber(text, matrix.data[i][j]);
            text += '\t';
        }
        text += '\n';
    }
    text += "END_DATA\n";

    if (!ProfileOutputFile::writeWhole(path, text)) {
        EngineWarning("writePolyMatrix: cannot write %s", path);
        return EngineResult::CouldNotStart;
    }
    return EngineResult::Success;
}
