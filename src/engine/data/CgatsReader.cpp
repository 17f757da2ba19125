/*
 * Turns the text of a CGATS file into a MeasurementSet and offers three small look-ups in text
 * files. Reading a set takes two passes over one text held in memory: the first gathers keywords,
 * column names and data lines, the second turns each data line into a record through a table of
 * column roles. The roles need the complete list of columns and the spectral range, so they are
 * fixed between the passes. Steps over the whole set follow, such as percent scaling, colour
 * conversion and index shifting, because they depend on what all the records hold. Lines and
 * fields are views into the text, which must stay unchanged until the end.
 */
#include "data/CgatsReader.h"

#include "base/EngineLog.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "colorimetry/EngineSpectra.h"
#include "data/RegularFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Measurement files of a million rows stay well below this; more is not a CGATS file.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

// Reads the file and maps the outcome to a result code: lack of memory keeps its own code, every
// other failure becomes CouldNotStart. The warning carries the caller's name, so callers pass the
// code on without a message of their own.
int16_t readWholeFile(const char* function, const char* path, std::string& bytes) {
    const RegularFile::Status status = RegularFile::read(path, kMaxFileBytes, bytes);
    if (status == RegularFile::Read)
        return EngineResult::Success;
    EngineWarning("%s: %s %s", function, path ? path : "(no path)", RegularFile::describe(status));
    return status == RegularFile::NoMemory ? EngineResult::OutOfMemory
                                           : EngineResult::CouldNotStart;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the length of the text, so a text shorter than the prefix compares unequal
    // and needs no length test.
    return text.substr(0, prefix.size()) == prefix;
}

// Two names match when they agree over the length of the shorter one (at most 255 characters),
// so "SAMPLE" matches "SAMPLE_ID" and an empty name matches everything.
bool namesMatch(std::string_view a, std::string_view b) {
    const std::size_t n = std::min({a.size(), b.size(), std::size_t{255}});
    return a.substr(0, n) == b.substr(0, n);
}

std::string_view skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return text.substr(i);
}

// Length of the line end at `at` (CR, LF, CR LF or LF CR), 0 when there is none.
std::size_t lineEndLength(std::string_view text, std::size_t at) {
    if (at >= text.size() || !isLineEnd(text[at]))
        return 0;
    // The second character joins the first only when it differs. CR LF is therefore one line end
    // of length 2, while LF LF is two ends of length 1 with an empty line between them.
    if (at + 1 < text.size() && isLineEnd(text[at + 1]) && text[at + 1] != text[at])
        return 2;
    return 1;
}

// The lines of `text`, each without its line end and without the blanks and tabs it starts with.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        lines.push_back(skipBlanks(text.substr(start, end - start)));
        // The inner loop stops at a line end or at the end of the text. In the first case at least
        // one character is skipped, in the second start reaches the size, so the loop always
        // advances. A line end at the very end of the text adds no empty line.
        start = end + lineEndLength(text, end);
    }
    return lines;
}

// The fields of a line separated by blanks and tabs; a field in double quotes may hold blanks
// and is given without its quotes.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (true) {
        // A run of separators counts as one, so two tabs in a row do not make an empty field. An
        // empty value has to be written as a pair of quotes to keep the later fields in their
        // columns.
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            return fields;
        // A quote opens a quoted field only at the start of a field; inside an unquoted one it is
        // an ordinary character.
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            // Without a closing quote the field runs to the end of the line. The next position is
            // then one past the size, which the >= test above accepts as the end.
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            fields.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            const std::size_t start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            fields.push_back(line.substr(start, i - start));
        }
    }
}

// The value after a keyword: blanks skipped, a quoted text up to its closing quote, otherwise
// up to the next blank; trailing blanks and tabs trimmed.
std::string_view keywordValue(std::string_view line, std::string_view keyword) {
    // The line must start with the keyword, as scanLayout checks before each call; substr would
    // throw on a shorter line. For example, KEYWORD "SAMPLE_LOC" gives SAMPLE_LOC.
    std::string_view rest = skipBlanks(line.substr(keyword.size()));
    std::size_t end = 0;
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        // find gives npos when the closing quote is absent, and min turns that into the rest of
        // the line.
        end = std::min(rest.find('"'), rest.size());
    } else {
        while (end < rest.size() && rest[end] != ' ')
            ++end;
    }
    std::string_view value = rest.substr(0, end);
    while (!value.empty() && isBlank(value.back()))
        value.remove_suffix(1);
    return value;
}

// A whole number at the start of `text` as "%d" reads it.
std::optional<int> parseInteger(std::string_view text) {
    text = skipBlanks(text);
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a minus sign but no plus sign, so the plus is stepped over first.
    if (first != last && *first == '+')
        ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Text after the digits is ignored, so "10.0" gives 10. No digits, or a number too large for
    // int, gives no value.
    if (error != std::errc() || end == first)
        return std::nullopt;
    return value;
}

// Copies at most capacity - 1 bytes of `text` and terminates the copy.
void copyBounded(char* destination, std::size_t capacity, std::string_view text) {
    // The capacity must be at least 1: with 0 the subtraction would wrap round to a huge limit.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

constexpr std::size_t kNameCapacity = 64; // names are kept in 64-byte buffers
// The limit counts the built-in SAMPLE_NAME too, which leaves 119 places for keywords from the
// file.
constexpr std::size_t kMaxKeywords = 120;
// Longer fields are cut to this many characters before they are copied or read as a number.
constexpr std::size_t kFieldLength = 100;

// The wavelength of a spectral column name.
std::optional<int> spectralWavelength(std::string_view name) {
    // A prefix counts only when a whole number follows it; otherwise the next one is tried.
    // "SPECTRAL_NM_380" and "nm380" both give 380, while "SPECTRAL_NM" gives nothing.
    for (const std::string_view prefix : {"SPECTRAL_NM_", "NM_", "SPECTRAL_", "nm", "R_"})
        if (startsWith(name, prefix))
            if (const std::optional<int> nm = parseInteger(name.substr(prefix.size())))
                return nm;
    return std::nullopt;
}

struct DeviceColumn {
    const char* name;
    uint32_t space; // 0: one of n colour channels
    int channel;
};

// The table is searched from the top with namesMatch and the first match wins, so the order
// matters for shortened names: a column called just "RGB" is taken for RGB_R.
const DeviceColumn kDeviceColumns[] = {
    {"RGB_R", MeasurementSet::kRGB, 0},
    {"RGB_G", MeasurementSet::kRGB, 1},
    {"RGB_B", MeasurementSet::kRGB, 2},
    {"CMYK_C", MeasurementSet::kCMYK, 0},
    {"CMYK_M", MeasurementSet::kCMYK, 1},
    {"CMYK_Y", MeasurementSet::kCMYK, 2},
    {"CMYK_K", MeasurementSet::kCMYK, 3},
    {"CMY_C", MeasurementSet::kCMY, 0},
    {"CMY_M", MeasurementSet::kCMY, 1},
    {"CMY_Y", MeasurementSet::kCMY, 2},
    {"CLR_1", 0, 0},
    {"CLR_2", 0, 1},
    {"CLR_3", 0, 2},
    {"CLR_4", 0, 3},
    {"CLR_5", 0, 4},
    {"CLR_6", 0, 5},
    {"CLR_7", 0, 6},
    {"CLR_8", 0, 7},
    {"MCH4", 0, 3},
    {"MCH5", 0, 4},
    {"MCH6", 0, 5},
    {"MCH7", 0, 6},
    {"MCH8", 0, 7},
};

// Ignore is the value for columns without use here. Index is the number of a patch, Identifier its
// text name, and Flags the text of the CONTROL column.
enum class Role { Ignore, Identifier, Flags, Index, Spectral, Device, XYZ, xyY, Lab, LCh };

struct ColourColumn {
    const char* name;
    Role role;
    int component;
};

const ColourColumn kColourColumns[] = {
    {"XYZ_X", Role::XYZ, 0}, {"XYZ_Y", Role::XYZ, 1}, {"XYZ_Z", Role::XYZ, 2},
    {"xyY_x", Role::xyY, 0}, {"xyY_y", Role::xyY, 1}, {"xyY_Y", Role::xyY, 2},
    {"LAB_L", Role::Lab, 0}, {"LAB_A", Role::Lab, 1}, {"LAB_B", Role::Lab, 2},
    {"LCH_L", Role::LCh, 0}, {"LCH_C", Role::LCh, 1}, {"LCH_H", Role::LCh, 2},
};

struct ColumnRole {
    Role role = Role::Ignore;
    // For a device column this is the row in kDeviceColumns, not the channel itself, so that both
    // the space and the channel can be looked up later.
    int slot = 0; // spectral position, device channel or colour component
};

// Spectral positions: value i at start + i * step; step 0 means the file has no spectra.
struct SpectralRange {
    int32_t start = 0;
    int32_t end = 0;
    int32_t step = 0;
};

// What the first pass learns of the file.
struct FileLayout {
    // SAMPLE_NAME is a keyword from the start, so such a column is recognised without a
    // declaration in the file.
    std::vector<std::string> keywords{"SAMPLE_NAME"};
    uint16_t userColumns = 0;
    // The position in this list is also the position of the field in a data line, so no column may
    // be dropped, not even one that is ignored later.
    std::vector<std::string> columns;
    int spectralColumns = 0;
    int lowestNm = 0;
    int highestNm = 0;
    // The range given by the SPECTRUM_START, SPECTRUM_END and SPECTRUM_INC lines; spectralRange
    // needs all three.
    std::optional<int> blockStart, blockEnd, blockStep;
    std::vector<std::string_view> dataLines;
};

void addKeyword(FileLayout& layout, std::string_view name, const char* path) {
    if (name.empty())
        return;
    if (layout.keywords.size() >= kMaxKeywords) {
        // The name is a view without a terminating NUL, so it is printed with an explicit length,
        // at most 63 characters.
        EngineWarning("ReadCGATSMeasurements: %s: keyword \"%.*s\" beyond %zu not kept", path,
                      static_cast<int>(std::min<std::size_t>(name.size(), 63)), name.data(),
                      kMaxKeywords);
        return;
    }
    layout.keywords.emplace_back(name.substr(0, kNameCapacity - 1));
    // SAMPLE_LOC and CONTROL are kept as keywords but are not counted as user columns; neither is
    // the built-in SAMPLE_NAME. describeDevice stores the count in the set.
    if (name != "SAMPLE_LOC" && name != "CONTROL")
        ++layout.userColumns;
}

void addColumn(FileLayout& layout, std::string_view name) {
    layout.columns.emplace_back(name.substr(0, kNameCapacity - 1));
    if (const std::optional<int> nm = spectralWavelength(layout.columns.back())) {
        // The first spectral column sets both limits, since the initial 0 would otherwise stay the
        // minimum. Columns may come in any order of wavelength.
        layout.lowestNm = layout.spectralColumns ? std::min(layout.lowestNm, *nm) : *nm;
        layout.highestNm = layout.spectralColumns ? std::max(layout.highestNm, *nm) : *nm;
        ++layout.spectralColumns;
    }
}

// First pass: a small state machine over the lines. Outside the format and data sections, lines
// that match no known start are skipped. Sections that occur more than once add to the same lists
// of columns and data lines.
FileLayout scanLayout(const std::vector<std::string_view>& lines, const char* path) {
    FileLayout layout;
    enum class Section { Header, Format, Data } section = Section::Header;
    for (const std::string_view line : lines) {
        if (section == Section::Format) {
            for (const std::string_view name : splitFields(line)) {
                // The end mark is looked for field by field, so column names may stand before it
                // on the same line; what follows it there is dropped.
                if (startsWith(name, "END_DATA_FORMAT")) {
                    section = Section::Header;
                    break;
                }
                if (!name.empty())
                    addColumn(layout, name);
            }
        } else if (section == Section::Data) {
            if (startsWith(line, "END_DATA"))
                section = Section::Header;
            else if (!line.empty() && line.front() != '#')
                layout.dataLines.push_back(line);
        } else if (startsWith(line, "BEGIN_DATA_FORMAT")) {
            section = Section::Format;
        } else if (startsWith(line, "BEGIN_DATA")) {
            section = Section::Data;
        } else if (startsWith(line, "SPECTRUM_START")) {
            layout.blockStart = parseInteger(keywordValue(line, "SPECTRUM_START"));
        } else if (startsWith(line, "SPECTRUM_END")) {
            layout.blockEnd = parseInteger(keywordValue(line, "SPECTRUM_END"));
        } else if (startsWith(line, "SPECTRUM_INC")) {
            layout.blockStep = parseInteger(keywordValue(line, "SPECTRUM_INC"));
        } else if (startsWith(line, "KEYWORD")) {
            addKeyword(layout, keywordValue(line, "KEYWORD"), path);
        }
    }
    return layout;
}

// Wavelengths beyond this (nm) are not taken for a spectrum.
constexpr int64_t kLongestWavelength = 100000;

// The range of the spectral columns, or of the BEGIN_SPECTRUM block when the columns give
// none; at most kSpectralRecordCapacity positions.
SpectralRange spectralRange(const FileLayout& layout) {
    // The limits are 64 bits wide because the difference of two int values read from column names
    // can exceed the range of int.
    int64_t start = 0;
    int64_t end = 0;
    int64_t step = 0;
    if (layout.spectralColumns >= 2) {
        start = layout.lowestNm;
        end = layout.highestNm;
        // Assumes evenly spaced columns: 36 columns from 380 to 730 nm give 350 / 35 = 10. The
        // division drops any remainder, and columns of one and the same wavelength give 0, which
        // counts as no range below.
        step = (end - start) / (layout.spectralColumns - 1);
    } else if (layout.blockStart && layout.blockEnd && layout.blockStep) {
        start = *layout.blockStart;
        end = *layout.blockEnd;
        step = *layout.blockStep;
    }
    if (step <= 0 || end < start || start < 0 || end > kLongestWavelength)
        return SpectralRange{};
    SpectralRange range;
    range.start = static_cast<int32_t>(start);
    range.end = static_cast<int32_t>(end);
    range.step = static_cast<int32_t>(step);
    // The last wavelength that still fits into a record. Cutting the end here keeps each slot
    // worked out by roleOfColumn below the capacity, because columns beyond the end are ignored.
    const int64_t lastPosition = static_cast<int64_t>(range.start) +
                                 static_cast<int64_t>(kSpectralRecordCapacity - 1) * range.step;
    if (range.end > lastPosition)
        range.end = static_cast<int32_t>(lastPosition);
    return range;
}

// Chooses the role of column j. Keywords of the file are tried before the built-in names, so a
// declared keyword takes its column out of the colour and device look-up. The neighbouring columns
// matter for SAMPLE_ID and SAMPLE_LOC.
ColumnRole roleOfColumn(const FileLayout& layout, std::size_t j, const SpectralRange& spectra) {
    const std::string_view name = layout.columns[j];
    for (const std::string& keyword : layout.keywords) {
        if (!namesMatch(name, keyword))
            continue;
        if (namesMatch(keyword, "SAMPLE") || namesMatch(keyword, "Sample"))
            return {Role::Identifier};
        if (namesMatch(keyword, "CONTROL"))
            return {Role::Flags};
        return {Role::Ignore};
    }
    // SAMPLE_ID directly followed by SAMPLE_LOC is a numeric index and SAMPLE_LOC is the name of
    // the patch. Without that neighbour SAMPLE_ID is itself the name, and the records get their
    // positions as indices.
    const bool nextIsLoc =
        j + 1 < layout.columns.size() && namesMatch(layout.columns[j + 1], "SAMPLE_LOC");
    const bool previousIsId = j > 0 && namesMatch(layout.columns[j - 1], "SAMPLE_ID");
    if (namesMatch(name, "SAMPLE_ID") && nextIsLoc)
        return {Role::Index};
    if (namesMatch(name, "SAMPLE_LOC") && previousIsId)
        return {Role::Identifier};
    if (namesMatch(name, "SAMPLE_ID"))
        return {Role::Identifier};
    if (const std::optional<int> nm = spectralWavelength(name)) {
        if (spectra.step == 0 || *nm < spectra.start || *nm > spectra.end)
            return {Role::Ignore};
        // With a start of 380 and a step of 10, the column for 500 nm gets slot (500 - 380) / 10 =
        // 12.
        return {Role::Spectral, (*nm - spectra.start) / spectra.step};
    }
    for (const DeviceColumn& column : kDeviceColumns)
        if (namesMatch(name, column.name))
            return {Role::Device, static_cast<int>(&column - kDeviceColumns)};
    for (const ColourColumn& column : kColourColumns)
        if (namesMatch(name, column.name))
            return {column.role, column.component};
    return {};
}

// Values beyond this size are no measurement of a colour, a device value or an index.
constexpr double kLargestValue = 1e7;

// The first value of the data that cannot be taken.
struct BadField {
    // Must remain a view into the file's text, since lineNumber works from its address.
    std::string_view line;
    std::size_t column = 0;
    std::string_view text;
    const char* problem = nullptr;
};

// What the data lines tell of the set as a whole.
struct ReadState {
    // Set when at least one record has the index 0, which means the file does not count from 1.
    bool indicesFromZero = false;
    bool recordWithoutIndex = false;
    // Set by a single spectral value above 2 and then holds for the whole file: a reflectance on
    // the scale of 1 is not expected to go beyond that.
    bool spectraInPercent = false;
    std::optional<BadField> bad;
};

// Why `text` is not wholly a usable number (C locale), or null when it is one, read into `value`.
const char* numberProblem(std::string_view text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range)
        return "is out of range";
    // The number must fill the whole field: "12abc" stops early and is refused. from_chars also
    // accepts "nan" and "inf", hence the separate test for finite values.
    if (error == std::errc() && end == last && end != first) {
        if (!std::isfinite(value))
            return "is not a finite number";
        return std::fabs(value) > kLargestValue ? "is out of range" : nullptr;
    }
    // "1,5" stops at the comma and consists only of digits, signs and commas, so it gets the more
    // helpful message; "a,b" gets the general one.
    if (text.find(',') != std::string_view::npos &&
        text.find_first_not_of("+-0123456789,") == std::string_view::npos)
        return "has a decimal comma (numbers take a decimal point)";
    return "is not a finite number";
}

// The number of the line (from 1) that starts at `line` inside `text`.
std::size_t lineNumber(std::string_view text, std::string_view line) {
    // Both views must belong to the same text, or the subtraction has no meaning. The line may
    // start after its leading blanks, which does not change the count of line ends before it.
    const std::size_t offset = static_cast<std::size_t>(line.data() - text.data());
    std::size_t number = 1;
    for (std::size_t i = 0; i < offset;) {
        if (const std::size_t end = lineEndLength(text, i)) {
            ++number;
            i += end;
        } else {
            ++i;
        }
    }
    return number;
}

// Second pass, for one data line: resets the record, stores each field by the role of its column,
// then derives XYZ from xyY and L*a*b* from LCh. Findings about the whole set gather in state.
// Reading goes on after a bad field, and the caller decides at the end.
void fillRecord(MeasurementRecord& record, int32_t position, std::string_view line,
                const std::vector<ColumnRole>& roles, const SpectralRange& spectra,
                ReadState& state) {
    record = MeasurementRecord{};
    // Unset fields get marks of their own, so that a measured 0 can be told from no value. The
    // index stays -1 until an index column supplies one.
    record.index = -1;
    std::fill(record.spare, record.spare + 8, -1);
    std::fill(record.device, record.device + 8, kUnsetValue);
    std::fill(std::begin(record.XYZ), std::end(record.XYZ), kUnsetValue);
    record.Lab[0] = kUnsetValue;
    record.Lab[1] = record.Lab[2] = kUnsetOpponent;
    record.LCh[0] = kUnsetValue;
    record.LCh[1] = record.LCh[2] = kUnsetOpponent;
    float xyY[3] = {};
    int xyYGiven = 0;
    int LChGiven = 0;
    bool hasSpectrum = false;

    const std::vector<std::string_view> fields = splitFields(line);
    // The flags are read in a loop of their own because their column may stand after the values,
    // and whether a value may be left out depends on them.
    for (std::size_t j = 0; j < roles.size(); ++j)
        if (roles[j].role == Role::Flags && j < fields.size())
            copyBounded(record.flags, sizeof record.flags, fields[j].substr(0, kFieldLength));
    // A patch flagged to be ignored may leave its values out.
    const bool ignored = record.flags[0] == 'I';
    for (std::size_t j = 0; j < roles.size(); ++j) {
        const ColumnRole& role = roles[j];
        if (role.role == Role::Ignore || role.role == Role::Flags)
            continue;
        if (j >= fields.size()) {
            // Only the first problem is kept, and records are filled in file order, so the message
            // names the earliest line. An absent name or index is no error. The flag excuses
            // absent fields only: a field that is present must still be a number.
            if (!ignored && role.role != Role::Identifier && role.role != Role::Index && !state.bad)
                state.bad = BadField{line, j, {}, "is missing"};
            continue;
        }
        const std::string_view text = fields[j].substr(0, kFieldLength);
        if (role.role == Role::Identifier) {
            copyBounded(record.identifier, sizeof record.identifier, text);
            continue;
        }
        // An index that is no number leaves the record its position.
        double number = 0.0;
        if (const char* problem = numberProblem(text, number)) {
            if (!state.bad && role.role != Role::Index)
                state.bad = BadField{line, j, fields[j], problem};
            continue;
        }
        const float value = static_cast<float>(number);
        switch (role.role) {
        case Role::Index:
            if (std::fabs(number) < static_cast<double>(std::numeric_limits<int32_t>::max())) {
                record.index = static_cast<int32_t>(number);
                state.indicesFromZero = state.indicesFromZero || record.index == 0;
            }
            break;
        case Role::Spectral:
            record.spectrum.values[role.slot] = number;
            hasSpectrum = true;
            // For example, 0.85 leaves the flag as it is, while 45.3 marks the spectra as
            // percentages.
            state.spectraInPercent = state.spectraInPercent || number > 2.0;
            break;
        case Role::Device:
            record.device[kDeviceColumns[role.slot].channel] = value;
            break;
        case Role::XYZ:
            record.XYZ[role.slot] = value;
            break;
        case Role::xyY:
            xyY[role.slot] = value;
            // One bit per component: the conversion below runs only at 7, when all three are
            // present. The same holds for LCh.
            xyYGiven |= 1 << role.slot;
            break;
        case Role::Lab:
            record.Lab[role.slot] = value;
            break;
        case Role::LCh:
            record.LCh[role.slot] = value;
            LChGiven |= 1 << role.slot;
            break;
        default:
            break;
        }
    }
    if (xyYGiven == 7)
        xyYToXYZ(xyY[0], xyY[1], xyY[2], &record.XYZ[0], &record.XYZ[1], &record.XYZ[2]);
    if (LChGiven == 7) {
        // The hue is in degrees. L 50, C 20, h 90 gives a near 0 and b 20. Values from LAB columns
        // are replaced when a complete LCh is present.
        const double hue = record.LCh[2] * 3.14159265358979323846 / 180.0;
        record.Lab[0] = record.LCh[0];
        record.Lab[1] = static_cast<float>(record.LCh[1] * std::cos(hue));
        record.Lab[2] = static_cast<float>(record.LCh[1] * std::sin(hue));
    }
    // A step other than 0 is the sign of a record with a spectrum, which the later passes test. A
    // line without spectral values keeps 0, even in a spectral file.
    if (hasSpectrum) {
        record.spectrum.start = spectra.start;
        record.spectrum.end = spectra.end;
        record.spectrum.step = spectra.step;
    }
    // Covers both an absent or unreadable index and a negative one.
    if (record.index < 0) {
        record.index = position;
        state.recordWithoutIndex = true;
    }
}

// Device space, channel count and channel names from the device columns.
void describeDevice(const FileLayout& layout, const std::vector<ColumnRole>& roles,
                    MeasurementSet& set, bool& colourChannels) {
    uint32_t space = MeasurementSet::kUnknown;
    int channels = 0;
    for (std::size_t j = 0; j < roles.size(); ++j) {
        if (roles[j].role != Role::Device)
            continue;
        const DeviceColumn& column = kDeviceColumns[roles[j].slot];
        // The first column with a named space decides the space. Columns with space 0 only raise
        // the flag, since their space depends on the final number of channels.
        if (column.space == 0)
            colourChannels = true;
        else if (space == MeasurementSet::kUnknown)
            space = column.space;
        // The count follows from the highest channel, not from the number of columns: CMYK_K alone
        // gives 4.
        channels = std::max(channels, column.channel + 1);
        // The first two bytes of each entry are left out of the name. In entry 0 they carry the
        // user column count, written below, so a name copied to offset 0 would collide with it.
        copyBounded(set.channelNames[column.channel] + 2, kNameCapacity - 2, layout.columns[j]);
    }
    std::memcpy(set.channelNames[0], &layout.userColumns, sizeof layout.userColumns);
    set.dataSpace = space;
    set.channelCount = static_cast<uint16_t>(channels);
}

uint32_t measurementSpace(const std::vector<ColumnRole>& roles) {
    uint32_t space = MeasurementSet::kUnknown;
    // The last colour column decides. In a file with XYZ columns followed by LAB columns, L*a*b*
    // is the measurement and XYZ is computed from it.
    for (const ColumnRole& role : roles) {
        if (role.role == Role::XYZ || role.role == Role::xyY)
            space = MeasurementSet::kXYZ;
        else if (role.role == Role::Lab || role.role == Role::LCh)
            space = MeasurementSet::kLab;
    }
    return space;
}

// Keeps XYZ and L*a*b* of the records without spectra in step. XYZ whose white lies above
// Y = 100 is taken relative to its lightest record.
void completeColorimetry(MeasurementSet& set, uint32_t space) {
    if (space == MeasurementSet::kLab) {
        for (int32_t i = 0; i < set.count; ++i)
            if (set.records[i].spectrum.step == 0)
                LabToXYZD50(set.records[i].Lab, set.records[i].XYZ);
        return;
    }
    if (space != MeasurementSet::kXYZ)
        return;
    // Records with a spectrum are left out here; completeSpectra computes their colour from the
    // spectrum.
    const MeasurementRecord* lightest = nullptr;
    for (int32_t i = 0; i < set.count; ++i)
        if (set.records[i].spectrum.step == 0 &&
            (!lightest || set.records[i].XYZ[1] > lightest->XYZ[1]))
            lightest = &set.records[i];
    if (!lightest)
        return;
    // The D50 white applies unless the lightest record exceeds it. With a largest Y of 120 that
    // record becomes the white and gets L* 100; with a largest Y of 98 the D50 white stays.
    float white[3] = {96.422f, 100.0f, 82.521f};
    if (lightest->XYZ[1] > 100.0f)
        std::copy(lightest->XYZ, lightest->XYZ + 3, white);
    for (int32_t i = 0; i < set.count; ++i)
        if (set.records[i].spectrum.step == 0)
            XYZToLab(set.records[i].XYZ, set.records[i].Lab, white);
}

// Spectra in percent at 5 or 10 nm, and their colour under D50.
void completeSpectra(MeasurementSet& set, bool inPercent) {
    for (int32_t i = 0; i < set.count; ++i) {
        SpectralRecord& spectrum = set.records[i].spectrum;
        if (spectrum.step == 0)
            continue;
        // The scaling comes before the colour computation, which works on percentages: 0.85
        // becomes 85.
        if (!inPercent)
            for (int v = 0; v < SpectralRecordCount(spectrum); ++v)
                spectrum.values[v] *= 100.0;
        SpectralRecordStep20To10Linear(&spectrum);
        SpectrumToLabD50(spectrum, set.records[i].XYZ, set.records[i].Lab);
        XYZToLabD50(set.records[i].XYZ, set.records[i].Lab);
    }
}

} // namespace

int16_t ReadCGATSMeasurements(const char* path, MeasurementSet& set) {
    std::string bytes;
    if (const int16_t code = readWholeFile("ReadCGATSMeasurements", path, bytes);
        code != EngineResult::Success)
        return code;
    const std::size_t nameLength = std::strlen(path);
    // In a .ciex file, in upper or lower case, every byte is stored inverted. The inversion has to
    // come before the text is cut at its first NUL, because a stored 0xFF turns into NUL and a
    // stored NUL into 0xFF.
    if (nameLength > 5) {
        std::string suffix(path + nameLength - 5);
        std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (suffix == ".CIEX")
            for (char& c : bytes)
                c = static_cast<char>(~static_cast<unsigned char>(c));
    }
    // The text ends at its first NUL byte, as every reader of these files has taken it.
    const std::string_view text(bytes.c_str());

    const std::vector<std::string_view> lines = splitLines(text);
    const FileLayout layout = scanLayout(lines, path);
    const SpectralRange spectra = spectralRange(layout);
    if (layout.spectralColumns > 0 && spectra.step == 0)
        EngineWarning("ReadCGATSMeasurements: %s: spectral columns without a usable range", path);

    std::vector<ColumnRole> roles;
    roles.reserve(layout.columns.size());
    for (std::size_t j = 0; j < layout.columns.size(); ++j)
        roles.push_back(roleOfColumn(layout, j, spectra));

    if (layout.dataLines.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return EngineResult::OutOfMemory;
    // The set is not touched before this call, so a file that cannot be read leaves it as it was.
    // The count of records is int32_t, hence the test above.
    if (const int16_t code = set.allocate(static_cast<int32_t>(layout.dataLines.size()));
        code != EngineResult::Success)
        return code;
    std::memset(set.channelNames, 0, sizeof set.channelNames);
    set.spectral = 0;
    // A hue table of earlier records would describe colours the set no longer holds.
    std::free(set.hueTable);
    // The next read into the same set frees whatever this pointer holds, so it must not keep the
    // old address.
    set.hueTable = nullptr;

    ReadState state;
    for (int32_t i = 0; i < set.count; ++i) {
        fillRecord(set.records[i], i, layout.dataLines[static_cast<std::size_t>(i)], roles, spectra,
                   state);
        if (set.records[i].spectrum.step != 0)
            set.spectral = 1;
    }
    // One unusable value rejects the file: the count goes to 0, so no half-read data is handed on
    // with the error.
    if (state.bad) {
        const BadField& bad = *state.bad;
        EngineWarning("ReadCGATSMeasurements: %s: line %zu, field %s: \"%.*s\" %s", path,
                      lineNumber(text, bad.line), layout.columns[bad.column].c_str(),
                      static_cast<int>(std::min<std::size_t>(bad.text.size(), 40)), bad.text.data(),
                      bad.problem);
        set.count = 0;
        return EngineResult::BadValue;
    }

    bool colourChannels = false;
    describeDevice(layout, roles, set, colourChannels);
    const uint32_t measured = measurementSpace(roles);
    set.colorimetricSpace = MeasurementSet::kUnknown;
    set.colorimetricChannelCount = 0;
    // With device columns, the data space describes the device values and the colorimetric space
    // the measurement. Without them the measurement itself is the data, and a file with nothing
    // but spectra counts as L*a*b*, which completeSpectra computes.
    if (set.channelCount > 0) {
        if (measured != MeasurementSet::kUnknown) {
            set.colorimetricSpace = measured;
            set.colorimetricChannelCount = 3;
        }
    } else {
        set.dataSpace = measured != MeasurementSet::kUnknown ? measured
                        : set.spectral                       ? MeasurementSet::kLab
                                                             : MeasurementSet::kUnknown;
    }

    completeColorimetry(set, measured);
    completeSpectra(set, state.spectraInPercent);

    // A file whose indices are all given and none of them 0 is taken to count from 1, and its
    // indices move to a base of 0: 1, 2, 3 become 0, 1, 2. Positions filled in by fillRecord
    // already start at 0, so one such record prevents the shift.
    if (!state.indicesFromZero && !state.recordWithoutIndex)
        for (int32_t i = 0; i < set.count; ++i)
            --set.records[i].index;
    // This comes last because it overrides a space set earlier. CLR_1 to CLR_6 give 6 channels and
    // so the space for 6 colours; a single channel does not get such a space.
    if (colourChannels && set.channelCount >= 2 && set.channelCount <= 8)
        set.dataSpace = MeasurementSet::colourChannels(set.channelCount);
    return EngineResult::Success;
}

// Copies the line after the first BEGIN_COMMENT, with its leading blanks and its line end, cut to
// the buffer. Without such a mark, or when nothing follows it, the result is CouldNotStart and the
// buffer is not written.
int16_t ReadCGATSComment(const char* path, char* buffer, std::size_t capacity) {
    std::string bytes;
    if (const int16_t code = readWholeFile("ReadCGATSComment", path, bytes);
        code != EngineResult::Success)
        return code;
    if (!buffer || capacity == 0)
        return EngineResult::CouldNotStart;
    const std::string_view text(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        const std::size_t next = end + lineEndLength(text, end);
        if (startsWith(skipBlanks(text.substr(start, end - start)), "BEGIN_COMMENT")) {
            if (next >= text.size())
                return EngineResult::CouldNotStart;
            std::size_t lineEnd = next;
            while (lineEnd < text.size() && !isLineEnd(text[lineEnd]))
                ++lineEnd;
            lineEnd += lineEndLength(text, lineEnd);
            copyBounded(buffer, capacity, text.substr(next, lineEnd - next));
            return EngineResult::Success;
        }
        start = next;
    }
    return EngineResult::CouldNotStart;
}

// Calls the reader directly, so a file that cannot be read gives false without a warning. An empty
// text is found in every readable file.
bool FileContainsText(const char* path, const char* text) {
    std::string bytes;
    if (!text || RegularFile::read(path, kMaxFileBytes, bytes) != RegularFile::Read)
        return false;
    return bytes.find(text) != std::string::npos;
}

// The value starts right after the key, so the key has to include its separator, as in
// "CameraModel=". The first occurrence that counts is used, and the copy is cut to the buffer.
int16_t ReadFileKeyValue(const char* path, const char* key, char* buffer, std::size_t capacity) {
    std::string bytes;
    if (const int16_t code = readWholeFile("ReadFileKeyValue", path, bytes);
        code != EngineResult::Success)
        return code;
    if (!key || !*key || !buffer || capacity == 0)
        return EngineResult::CouldNotStart;
    // "CameraModel=" must not be found inside "UniqueCameraModel=": an occurrence that ends a
    // longer name does not count.
    auto isNameCharacter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    std::size_t found = bytes.find(key);
    // The test for a longer name applies only when the key itself begins with a name character;
    // found > 0 protects the look at the byte before it. In "UniqueCameraModel='A'" followed by a
    // line "CameraModel='B'", the first hit is passed over and the value is B.
    while (found != std::string::npos && found > 0 && isNameCharacter(key[0]) &&
           isNameCharacter(bytes[found - 1]))
        found = bytes.find(key, found + 1);
    if (found == std::string::npos)
        return EngineResult::CouldNotStart;
    std::size_t start = found + std::strlen(key);
    const bool quoted = start < bytes.size() && bytes[start] == '\'';
    if (quoted)
        ++start;
    // A quoted value ends at the closing quote and may hold spaces; a line feed or tab ends either
    // kind. A value that runs to the end of the file without one of these ends counts as not
    // found.
    const std::size_t end = bytes.find_first_of(
        quoted ? std::string_view("'\n\t", 3) : std::string_view("\n\t", 2), start);
    if (end == std::string::npos)
        return EngineResult::CouldNotStart;
    copyBounded(buffer, capacity, std::string_view(bytes).substr(start, end - start));
    return EngineResult::Success;
}
