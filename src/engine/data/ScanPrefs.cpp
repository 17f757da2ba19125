/*
 * Loads build parameters from a text file of key and value lines into a ScanPrefs record. The file
 * is read whole, split into lines, and the lines inside a data section go one by one to applyLine,
 * which looks the key up in a table and stores the value according to the key's kind. A bad line
 * is reported and skipped without stopping the rest, and a key given twice keeps its last valid
 * value. Defaults are not applied by reading, so a caller who wants them sets them first.
 */
#include "data/ScanPrefs.h"

#include "base/EngineLog.h"
#include "data/RegularFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kMaxFileSize = 256000;
constexpr int kMaxPolyOrder = 5;

bool isSeparator(char c) {
    return c == ',' || c == '\t' || c == ' ';
}

// A line shorter than the prefix compares unequal, because substr stops at the end of the line.
bool startsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

// Parses the leading number of `text` the way "%f" does (a number prefix), in the C locale.
bool parseNumber(std::string_view text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // Text after the number is ignored, so "98abc" gives 98. Values out of double's range fail in
    // from_chars, and "inf" and "nan", which it does accept, are refused by isfinite.
    return error == std::errc() && end != first && std::isfinite(value);
}

enum class KeyKind { Flag, Order, Text };

struct Key {
    const char* name;
    KeyKind kind;
    // Member to set for a Flag key; null for the other kinds, so it may be used only after
    // checking `kind`.
    uint8_t ScanPrefs::*flag;
};

// Matched by substring in this order: the first whose name occurs in the key wins, so
// "iterate_on_gamma_basic" must come before "iterate_on_gamma".
const Key kKeys[] = {
    {"map_relative", KeyKind::Flag, &ScanPrefs::map_relative},
    {"map_absolute", KeyKind::Flag, &ScanPrefs::map_absolute},
    {"map_white_maintain_hue", KeyKind::Flag, &ScanPrefs::map_white_maintain_hue},
    {"map_black_to_zero", KeyKind::Flag, &ScanPrefs::map_black_to_zero},
    {"map_black_maintain_hue", KeyKind::Flag, &ScanPrefs::map_black_maintain_hue},
    {"map_in_XYZ", KeyKind::Flag, &ScanPrefs::map_in_XYZ},
    {"map_in_LAB", KeyKind::Flag, &ScanPrefs::map_in_LAB},
    {"iterate_on_gamma_basic", KeyKind::Flag, &ScanPrefs::iterate_on_gamma_basic},
    {"iterate_on_gamma", KeyKind::Flag, &ScanPrefs::iterate_on_gamma},
    {"add_points_out_of_gamut", KeyKind::Flag, &ScanPrefs::add_points_out_of_gamut},
    {"merge_transform_with_alt", KeyKind::Flag, &ScanPrefs::merge_transform_with_alt},
    {"poly_quality", KeyKind::Order, nullptr},
    {"maintain_original_gray", KeyKind::Flag, &ScanPrefs::maintain_original_gray},
    {"added_point_file", KeyKind::Text, nullptr},
};

// The precision bounds the output because `line` is a view into the file's text and has no
// terminating NUL of its own.
void warn(const char* path, int lineNumber, const char* what, std::string_view line) {
    constexpr std::size_t kShown = 60;
    EngineWarning("ReadScanPrefsFile: %s:%d: %s: \"%.*s%s\"", path, lineNumber, what,
                  static_cast<int>(std::min(line.size(), kShown)), line.data(),
                  line.size() > kShown ? "..." : "");
}

// Splits a line into a key, a run of separators and a value: "poly_quality, 3" gives the key
// "poly_quality" and the value "3". Each refusal returns before anything is stored, so the field
// keeps its previous value.
void applyLine(std::string_view line, ScanPrefs& prefs, const char* path, int lineNumber) {
    // An indented key is still a key; a line of blanks holds nothing.
    const std::size_t keyStart = std::min(line.find_first_not_of(" \t\v\f"), line.size());
    line.remove_prefix(keyStart);
    if (line.empty())
        return;
    std::size_t keyEnd = 0;
    while (keyEnd < line.size() && !isSeparator(line[keyEnd]))
        ++keyEnd;
    const std::string_view keyText = line.substr(0, keyEnd);
    std::size_t valueStart = keyEnd;
    while (valueStart < line.size() && isSeparator(line[valueStart]))
        ++valueStart;
    // Catches a line that starts with a comma, a key standing alone and a key followed only by
    // separators.
    if (keyText.empty() || valueStart == keyEnd || valueStart == line.size()) {
        warn(path, lineNumber, "no key and value", line);
        return;
    }
    std::string_view value = line.substr(valueStart);
    // Only trailing separators are cut; those inside the value stay, so a file name may contain
    // spaces.
    while (!value.empty() && isSeparator(value.back()))
        value.remove_suffix(1);

    for (const Key& key : kKeys) {
        // The table name may sit anywhere in the key, so "my_map_in_LAB" also sets map_in_LAB.
        if (keyText.find(key.name) == std::string_view::npos)
            continue;
        if (key.kind == KeyKind::Text) {
            // Leaves room for the NUL: 255 characters fit, and a longer name is refused rather
            // than cut short.
            if (value.size() >= sizeof prefs.added_point_file) {
                warn(path, lineNumber, "file name too long", line);
                return;
            }
            std::memcpy(prefs.added_point_file, value.data(), value.size());
            prefs.added_point_file[value.size()] = '\0';
            return;
        }
        double number = 0.0;
        if (!parseNumber(value, number)) {
            warn(path, lineNumber, "value is not a number", line);
            return;
        }
        if (key.kind == KeyKind::Flag) {
            // Any nonzero number switches the flag on, so 0.5 and -1 both store 1.
            prefs.*key.flag = number != 0.0 ? 1 : 0;
            return;
        }
        // Rounds to the nearest order: 2.5 becomes 3 and 5.4 becomes 5, while 0.4 becomes 0 and
        // 5.5 becomes 6, which are both refused. The range is tested on the double, so a huge
        // number never reaches the integer conversion.
        const double order = std::trunc(number + 0.5);
        if (order < 1 || order > kMaxPolyOrder) {
            warn(path, lineNumber, "polynomial order out of range 1 to 5", line);
            return;
        }
        prefs.poly_quality = static_cast<int32_t>(order);
        return;
    }
    warn(path, lineNumber, "unknown key", line);
}

} // namespace

ScanPrefs& defaultScanPrefs() {
    // Starts with every field zero, and stays so until SetDefaultScanPrefs or a file read changes
    // it.
    static ScanPrefs prefs{};
    return prefs;
}

// map_relative, map_absolute and map_black_to_zero are not set here, so values an earlier file
// gave them survive this call.
int16_t SetDefaultScanPrefs(void*) {
    ScanPrefs& prefs = defaultScanPrefs();
    prefs.white_luminance = 98.0f;
    prefs.spareFloats[0] = prefs.spareFloats[1] = 0.0f;
    for (float& level : prefs.deviceWhiteLevel)
        level = 255.0f;
    prefs.poly_quality = 5;
    prefs.curveFactor = 1.0f;
    prefs.map_white_maintain_hue = 1;
    prefs.map_black_maintain_hue = 0;
    prefs.map_in_XYZ = 1;
    prefs.map_in_LAB = 0;
    prefs.iterate_on_gamma = 1;
    prefs.iterate_on_gamma_basic = 1;
    prefs.add_points_out_of_gamut = 0;
    prefs.merge_transform_with_alt = 1;
    prefs.maintain_original_gray = 0;
    prefs.deviceWhiteScaling = 0;
    prefs.jobSwitches[0] = 1;
    prefs.jobSwitches[1] = 1;
    prefs.added_point_file[0] = '\0';
    return 0;
}

ScanPrefsReadStatus ReadScanPrefsFile(const char* path, ScanPrefs& prefs) {
    std::string text;
    // The limit is inclusive, hence the minus one: 255999 bytes are read and 256000 are refused.
    const RegularFile::Status status = RegularFile::read(path, kMaxFileSize - 1, text);
    if (status == RegularFile::TooLarge) {
        EngineWarning("ReadScanPrefsFile: %s is 256000 bytes or more, ignored", path);
        return ScanPrefsReadStatus::TooLarge;
    }
    if (status != RegularFile::Read) {
        // A null path arrives here as CannotOpen and must not be passed to %s.
        EngineWarning("ReadScanPrefsFile: %s %s", path ? path : "(no path)",
                      RegularFile::describe(status));
        return ScanPrefsReadStatus::CannotOpen;
    }

    // A line ends at CR, LF or CRLF; runs of line ends count as one, so empty lines vanish.
    bool inData = false;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The last line may lack a line end; the search then finds nothing and the end is clamped
        // to the text size.
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line(text.data() + pos, end - pos);
        ++lineNumber;
        pos = end;
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        if (line.empty())
            continue;
        // Markers count only in the first column and may be followed by other text. A file can
        // hold several sections, as each BEGIN_DATA switches reading on again.
        if (startsWith(line, "BEGIN_DATA")) {
            inData = true;
        } else if (startsWith(line, "END_DATA")) {
            inData = false;
        } else if (inData && line[0] != '#') {
            applyLine(line, prefs, path, lineNumber);
        }
    }
    return ScanPrefsReadStatus::Read;
}

ScanPrefsReadStatus ReadScanPrefsFile(const char* path) {
    return ReadScanPrefsFile(path, defaultScanPrefs());
}
