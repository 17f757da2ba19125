#include "CGATSCleaner.h"

#include "ChartLog.h"

#include <QDebug>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

const char* const standardFieldNames[] = {
    "SAMPLE_ID", "SAMPLE_NAME", "CMYK_C",         "CMYK_M",       "CMYK_Y",
    "CMYK_K",    "RGB_R",       "RGB_G",          "RGB_B",        "XYZ_X",
    "XYZ_Y",     "XYZ_Z",       "XYY_X",          "XYY_Y",        "XYY_CAPY",
    "LAB_L",     "LAB_A",       "LAB_B",          "D_RED",        "D_GREEN",
    "D_BLUE",    "D_VIS",       "D_MAJOR_FILTER", "SPECTRAL_PCT", "SPECTRAL_DEC",
    "SPECTRAL_", "nm",          "SPECTRUM_",      "R_",           "IRR_EV",
    "IRR_T",     "IRR_DUV",     "LAB_C",          "LAB_H",        "LAB_DE",
    "LAB_DE_94", "LAB_DE_CMC",  "LAB_DE_2000",    "MEAN_DE",      "STDEV_X",
    "STDEV_Y",   "STDEV_Z",     "STDEV_L",        "STDEV_A",      "STDEV_B",
    "STDEV_DE",  "CHI_SQD_PAR"};

const char* const synonyms[][2] = {{"SampleID", "SAMPLE_ID"},
                                   {"Sample_ID", "SAMPLE_ID"},
                                   {"SampleName", "SAMPLE_NAME"},
                                   {"Sample_Name", "SAMPLE_NAME"},
                                   {"Yxy_x", "XYY_X"},
                                   {"Yxy_y", "XYY_Y"},
                                   {"Yxy_Y", "XYY_CAPY"},
                                   {"Lab_L", "LAB_L"},
                                   {"Lab_a", "LAB_A"},
                                   {"Lab_b", "LAB_B"},
                                   {"CBTD", "CBTD___"},
                                   {"CBPR", "CBPR___"},
                                   {"CBTA", "CBTA___"},
                                   {"CBRO", "CBRO___"},
                                   {"Date:", "CREATED \"\" #"}};

const char* const headerKeywords[] = {"ORIGINATOR",
                                      "DESCRIPTOR",
                                      "FILE_DESCRIPTOR",
                                      "CREATED",
                                      "MANUFACTURER",
                                      "PROD_DATE",
                                      "SERIAL",
                                      "MATERIAL",
                                      "INSTRUMENTATION",
                                      "MEASUREMENT_SOURCE",
                                      "PRINT_CONDITIONS",
                                      "CONTROL_REFERENCE_FILE_NAME",
                                      "CERTIFY_REFERENCE_FILE_NAME",
                                      "GAIN_REFERENCE_FILE_NAME"};

// Keywords the parser knows beyond the header keywords above; lines starting with them are kept.
const char* const furtherParserKeywords[] = {"FILTER_STATUS"};

// Words of the chart-file dialect; their lines, and lines of numbers following them, are kept.
const char* const dialectWords[] = {"BEGIN_SPECTRUM",
                                    "SPECTRUM_START",
                                    "SPECTRUM_END",
                                    "SPECTRUM_INC",
                                    "END_SPECTRUM",
                                    "LINEARIZATION:",
                                    "CYAN:",
                                    "MAGENTA:",
                                    "YELLOW:",
                                    "BLACK:",
                                    "RELATIVE_PATCH_POSITIONS_TR_YF"};

const char* const structureWords[] = {"NUMBER_OF_FIELDS", "BEGIN_DATA_FORMAT", "END_DATA_FORMAT",
                                      "NUMBER_OF_SETS",   "BEGIN_DATA",        "END_DATA"};

// Spellings of spectral column prefixes, in the order they are tried.
const char* const spectralSpellings[] = {"nm_", "nm", "SPECTRUM_", "SPECTRAL_", "NM_", "R_"};

// Single-letter channel names of old files, expanded when a data format is inserted.
const char* const shortChannelNames[][2] = {{"C", "CMYK_C"}, {"M", "CMYK_M"}, {"Y", "CMYK_Y"},
                                            {"K", "CMYK_K"}, {"O", "RGB_R"},  {"G", "RGB_G"},
                                            {"B", "D_BLUE"}};

const char commentBlockOfNormalise[] = "# hier kommt ein langer Kommentar.. \n# ... bis hier\n";

template <std::size_t N> bool isOneOf(const std::string& word, const char* const (&list)[N]) {
    for (const char* entry : list) {
        if (word == entry)
            return true;
    }
    return false;
}

bool isNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("_|/-+=()[]{}<>&?!:;,.", c) != nullptr);
}

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isDigits(const std::string& text, std::size_t from = 0) {
    return from < text.size() &&
           std::all_of(text.begin() + static_cast<long>(from), text.end(), isDigit);
}

// The line up to a '#' that stands outside double quotes.
std::string stripComment(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

std::size_t skipBlanks(const std::string& line, std::size_t pos) {
    while (pos < line.size() && isBlank(static_cast<unsigned char>(line[pos])))
        ++pos;
    return pos;
}

std::string firstWord(const std::string& line) {
    std::size_t end = skipBlanks(line, 0);
    const std::size_t begin = end;
    while (end < line.size() && isNameChar(static_cast<unsigned char>(line[end])))
        ++end;
    return line.substr(begin, end - begin);
}

bool isBlankLine(const std::string& line) {
    return skipBlanks(line, 0) == line.size();
}

bool isCommentLine(const std::string& line) {
    const std::size_t pos = skipBlanks(line, 0);
    return pos < line.size() && line[pos] == '#';
}

bool isNumber(const std::string& token) {
    double value = 0.0;
    const char* begin = token.data();
    if (!token.empty() && token[0] == '+')
        ++begin;
    const auto result = std::from_chars(begin, token.data() + token.size(), value);
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

// A count as the found value of a NUMBER_OF_ line: the number truncated, 0 for no number, -1 for
// one that no count can equal.
long long readCount(const std::string& token) {
    double value = 0.0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec == std::errc::invalid_argument)
        return 0;
    if (result.ec != std::errc() || !(std::fabs(value) < 1e18))
        return -1;
    return static_cast<long long>(value);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            lines.push_back(text.substr(begin));
            return lines;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
}

// Calls `visit(begin, end)` for every run of non-blank characters before a comment; a double-quoted
// part belongs to its run.
template <typename Visit> void forEachField(const std::string& line, Visit visit) {
    std::size_t pos = 0;
    for (;;) {
        pos = skipBlanks(line, pos);
        if (pos >= line.size() || line[pos] == '#')
            return;
        const std::size_t begin = pos;
        bool quoted = false;
        while (pos < line.size() &&
               (quoted || (!isBlank(static_cast<unsigned char>(line[pos])) && line[pos] != '#'))) {
            if (line[pos] == '"')
                quoted = !quoted;
            ++pos;
        }
        visit(begin, pos);
    }
}

// True when `word` stands in `line` as a whole word.
bool containsWord(const std::string& line, const std::string& word) {
    std::size_t start = 0;
    for (;;) {
        const long pos = CGATSCleaner::findWord(line, word, start);
        if (pos < 0)
            return false;
        if (pos == 0 ||
            isBlank(static_cast<unsigned char>(line[static_cast<std::size_t>(pos) - 1])))
            return true;
        start = static_cast<std::size_t>(pos) + 1;
    }
}

// Only a whole field after a tab is a short channel name: "\tY" in "\tYellow" stays.
std::string expandShortChannelNames(std::string line) {
    for (const auto& shortName : shortChannelNames) {
        const std::string search = std::string("\t") + shortName[0];
        for (std::size_t pos = line.find(search); pos != std::string::npos;
             pos = line.find(search, pos + 1)) {
            const std::size_t end = pos + search.size();
            if (end == line.size() || isBlank(static_cast<unsigned char>(line[end])))
                line.replace(pos + 1, 1, shortName[1]);
        }
    }
    return line;
}

// The decimal mark of a field that is wholly a number and whose mark the parser would not read
// as one: a comma (0,5  -12,25  0,5e-3  5,) or a mark before any digit (,5  -,5  .5); npos for
// every other field, so that "B,1", 1,2,3 and 1.234,5 stay.
std::size_t misreadDecimalMark(const std::string& field) {
    const std::size_t sign = field[0] == '-' || field[0] == '+' ? 1 : 0;
    const std::size_t mark = field.find_first_of(",.");
    if (mark == std::string::npos || (field[mark] == '.' && mark != sign))
        return std::string::npos;
    std::string number = field.substr(sign);
    number[mark - sign] = '.';
    if (number[0] != '.' && !isDigit(number[0]))
        return std::string::npos;
    double value = 0.0;
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, value);
    return result.ec != std::errc::invalid_argument && result.ptr == end ? mark : std::string::npos;
}

// A data row's numbers take a decimal point, with a zero before a leading one: the parser reads
// ",5" and ".5" as 5 and refuses "-,5". Their text is otherwise kept, so no digit is lost.
std::size_t mendDecimalMarks(std::string& line) {
    std::vector<std::size_t> marks;
    forEachField(line, [&](std::size_t begin, std::size_t end) {
        const std::size_t mark = misreadDecimalMark(line.substr(begin, end - begin));
        if (mark != std::string::npos)
            marks.push_back(begin + mark);
    });
    // From the last, so that an inserted zero moves no mark still to be mended.
    for (auto at = marks.rbegin(); at != marks.rend(); ++at) {
        line[*at] = '.';
        if (*at == 0 || !isDigit(line[*at - 1]))
            line.insert(*at, 1, '0');
    }
    return marks.size();
}

struct Block {
    std::size_t begin;
    std::size_t end;
};

} // namespace

CGATSCleaner::CGATSCleaner() {
    reset();
}

void CGATSCleaner::reset() {
    output_.clear();
    input_.clear();
    knownFieldNames_.assign(std::begin(standardFieldNames), std::end(standardFieldNames));
    knownFieldNameSet_ = {std::begin(standardFieldNames), std::end(standardFieldNames)};
}

void CGATSCleaner::addKnownFieldName(const std::string& name) {
    knownFieldNames_.push_back(name);
    knownFieldNameSet_.insert(name);
}

void CGATSCleaner::load(const unsigned char* text, std::size_t length) {
    reset();
    if (text)
        input_.assign(reinterpret_cast<const char*>(text), length);
}

void CGATSCleaner::log(const std::string& text) {
    messageRecords_.push_back(static_cast<int>(messageTexts_.size()));
    messageTexts_.push_back(text);
    qCDebug(lcChart).noquote() << "CGATSCleaner::run:"
                               << QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

std::size_t CGATSCleaner::substitute(std::string& text, const std::string& search,
                                     const std::string& replacement, std::size_t start) {
    if (search.empty())
        return 0;
    std::size_t count = 0;
    for (std::size_t pos = text.find(search, start); pos != std::string::npos;
         pos = text.find(search, pos + replacement.size())) {
        text.replace(pos, search.size(), replacement);
        ++count;
    }
    if (count)
        log("Substitution: " + search + ", " + std::to_string(count) + "-times, substitute \"" +
            replacement + "\"");
    return count;
}

CGATSCleaner::LineKind CGATSCleaner::classifyLine(const std::string& line) {
    auto contains = [&line](const char* word) { return line.find(word) != std::string::npos; };
    auto containsAny = [&contains](const auto& words) {
        return std::any_of(std::begin(words), std::end(words), contains);
    };
    if (contains("KEYWORD"))
        return KeywordLine;
    if (contains("SAMPLE_ID") || contains("SAMPLE_NAME"))
        return FieldNameLine;
    if (containsAny(headerKeywords))
        return HeaderLine;
    if (containsAny(structureWords))
        return StructureLine;
    if ((contains("CMY Target") || contains("CMY Daily Target")) && !contains("GRAY_BALANCE"))
        return CmyTargetLine;
    if (contains("CMYK Target") && !contains("GRAY_BALANCE"))
        return CmykTargetLine;
    return OtherLine;
}

long CGATSCleaner::findWord(const std::string& line, const std::string& word, std::size_t start) {
    if (word.empty())
        return -1;
    for (std::size_t pos = line.find(word, start); pos != std::string::npos;
         pos = line.find(word, pos + 1)) {
        const std::size_t end = pos + word.size();
        if (end == line.size() || line[end] == '\0' ||
            isBlank(static_cast<unsigned char>(line[end])))
            return static_cast<long>(pos);
    }
    return -1;
}

std::vector<std::string> CGATSCleaner::splitFields(const std::string& line) {
    std::string text = line;
    std::replace(text.begin(), text.end(), ',', '.');
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '"') {
            const std::size_t close = text.find('"', pos + 1);
            const std::size_t end = close == std::string::npos ? text.size() : close + 1;
            tokens.push_back(text.substr(pos, end - pos));
            pos = end;
        } else if (isNameChar(static_cast<unsigned char>(text[pos]))) {
            const std::size_t begin = pos;
            while (pos < text.size() && isNameChar(static_cast<unsigned char>(text[pos])))
                ++pos;
            tokens.push_back(text.substr(begin, pos - begin));
        } else {
            ++pos;
        }
    }
    return tokens;
}

void CGATSCleaner::substituteSynonyms(std::string& text) {
    for (const auto& synonym : synonyms)
        substitute(text, synonym[0], synonym[1]);
}

// Entries that are spectral prefixes stand for the prefix followed by a wavelength. A name declared
// by a KEYWORD line needs no second declaration.
bool CGATSCleaner::isKnownFieldName(const std::string& name) const {
    if (knownFieldNameSet_.count(name) != 0 || declaredKeywords_.count(name) != 0)
        return true;
    for (const char* spelling : spectralSpellings) {
        const std::size_t length = std::strlen(spelling);
        if (knownFieldNameSet_.count(spelling) != 0 && name.compare(0, length, spelling) == 0 &&
            isDigits(name, length))
            return true;
    }
    return false;
}

// Brings spectral names to the one prefix and declares every name that is not known.
std::string CGATSCleaner::cleanFieldNames(const std::string& line) {
    std::string cleaned;
    std::size_t copied = 0;
    std::size_t renamed = 0;
    forEachField(line, [&](std::size_t begin, std::size_t end) {
        std::string field = line.substr(begin, end - begin);
        for (const char* spelling : spectralSpellings) {
            const std::size_t length = std::strlen(spelling);
            if (field.compare(0, length, spelling) == 0 && isDigits(field, length)) {
                if (spelling != spectralPrefix_) {
                    field = spectralPrefix_ + field.substr(length);
                    ++renamed;
                }
                break;
            }
        }
        std::string name = field;
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        if (!name.empty() && !isKnownFieldName(name)) {
            keywordLines_.push_back("KEYWORD \"" + name + "\"");
            addKnownFieldName(name);
            log("new key word added " + name);
        }
        cleaned += line.substr(copied, begin - copied);
        cleaned += field;
        copied = end;
    });
    cleaned += line.substr(std::min(copied, line.size()));
    if (renamed)
        log(std::to_string(renamed) + " spectral column names brought to " + spectralPrefix_);
    return cleaned;
}

// Puts the value that starts at `valueStart` in double quotes unless it already is; a trailing
// comment stays behind it.
std::string CGATSCleaner::quoteValue(const std::string& line, std::size_t valueStart) {
    const std::size_t begin = skipBlanks(line, valueStart);
    if (begin < line.size() && line[begin] == '"')
        return line;
    const std::string content = stripComment(line.substr(std::min(begin, line.size())));
    std::size_t end = content.size();
    while (end > 0 && isBlank(static_cast<unsigned char>(content[end - 1])))
        --end;
    std::string value = content.substr(0, end);
    std::replace(value.begin(), value.end(), '"', '\'');
    std::string quoted = line.substr(0, valueStart);
    if (begin == valueStart)
        quoted += ' ';
    else
        quoted += line.substr(valueStart, begin - valueStart);
    quoted += '"' + value + '"';
    quoted += line.substr(std::min(begin + end, line.size()));
    log("value put in quotes: " + quoted);
    return quoted;
}

// Keeps, for each data block, the data-format block nearest before it (or the first after it when
// none precedes it) and erases the rest.
void CGATSCleaner::eraseSurplusFormatBlocks(std::vector<std::string>& lines) {
    std::vector<Block> formats;
    std::vector<std::size_t> dataBlocks;
    bool inData = false;
    long formatBegin = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string text = stripComment(lines[i]);
        if (inData) {
            if (containsWord(text, "END_DATA"))
                inData = false;
            continue;
        }
        if (containsWord(text, "BEGIN_DATA_FORMAT"))
            formatBegin = static_cast<long>(i);
        if (containsWord(text, "END_DATA_FORMAT") && formatBegin >= 0) {
            formats.push_back({static_cast<std::size_t>(formatBegin), i});
            formatBegin = -1;
        }
        if (containsWord(text, "BEGIN_DATA")) {
            dataBlocks.push_back(i);
            inData = !containsWord(text, "END_DATA");
        }
    }
    if (dataBlocks.empty() || formats.size() <= dataBlocks.size())
        return;

    std::vector<bool> keep(formats.size(), false);
    for (std::size_t data : dataBlocks) {
        long nearest = -1;
        for (std::size_t f = 0; f < formats.size(); ++f) {
            if (formats[f].end <= data)
                nearest = static_cast<long>(f);
            else if (nearest < 0)
                nearest = static_cast<long>(f);
        }
        if (nearest >= 0)
            keep[static_cast<std::size_t>(nearest)] = true;
    }
    for (std::size_t f = formats.size(); f-- > 0;) {
        if (!keep[f])
            lines.erase(lines.begin() + static_cast<long>(formats[f].begin),
                        lines.begin() + static_cast<long>(formats[f].end) + 1);
    }
    log("more field blocks than date blocks: erase");
}

// Checks the count of a NUMBER_OF_ line against the calculated one and corrects it in place, or
// inserts the line at `insertAt` when there is none; line indexes behind the insertion move on.
void CGATSCleaner::correctCount(std::vector<std::string>& lines, long lineIndex,
                                const char* keyword, long long calculated, std::size_t insertAt,
                                long* shifted[], std::size_t shiftedCount) {
    const std::string count = std::to_string(calculated);
    if (lineIndex < 0) {
        lines.insert(lines.begin() + static_cast<long>(insertAt),
                     std::string(keyword) + " " + count);
        for (std::size_t i = 0; i < shiftedCount; ++i) {
            if (*shifted[i] >= static_cast<long>(insertAt))
                ++*shifted[i];
        }
        log(std::string("missing ") + keyword + " inserted");
        return;
    }
    std::string& line = lines[static_cast<std::size_t>(lineIndex)];
    const std::vector<std::string> tokens = splitFields(stripComment(line));
    const auto word = std::find(tokens.begin(), tokens.end(), keyword);
    const long long found =
        (word != tokens.end() && word + 1 != tokens.end()) ? readCount(word[1]) : 0;
    if (found == calculated)
        return;
    const std::size_t keywordPos = static_cast<std::size_t>(findWord(line, keyword));
    const std::size_t valueBegin = skipBlanks(line, keywordPos + std::strlen(keyword));
    std::size_t valueEnd = valueBegin;
    while (valueEnd < line.size() && !isBlank(static_cast<unsigned char>(line[valueEnd])) &&
           line[valueEnd] != '#')
        ++valueEnd;
    if (valueBegin == valueEnd)
        line.insert(keywordPos + std::strlen(keyword), " " + count);
    else
        line.replace(valueBegin, valueEnd - valueBegin, count);
    log(std::string(keyword) + " is differing: found, calculated " + std::to_string(found) +
        " <-> " + count);
}

// The value of a KEYWORD line in quotes; the declared name counts as a known field name from now
// on, unless a known name already occurs inside it.
std::string CGATSCleaner::declareKeyword(const std::string& line) {
    const std::string quoted = quoteValue(line, line.find("KEYWORD") + 7);
    const std::string declaration = stripComment(quoted);
    const std::size_t open = declaration.find('"');
    const std::size_t close = declaration.rfind('"');
    const std::string name =
        open < close ? declaration.substr(open + 1, close - open - 1) : std::string();
    if (name.empty())
        return quoted;
    declaredKeywords_.insert(name);
    const bool covered = std::any_of(
        knownFieldNames_.begin(), knownFieldNames_.end(),
        [&name](const std::string& known) { return name.find(known) != std::string::npos; });
    if (!covered) {
        addKnownFieldName(name);
        log("new key word found: " + name);
    }
    return quoted;
}

// A bare line of field names gets the data-format block it lacks, with its count in front.
void CGATSCleaner::insertFormatBlock(const std::string& line, std::vector<std::string>& result) {
    const std::string names = cleanFieldNames(expandShortChannelNames(line));
    const std::size_t count = splitFields(stripComment(names)).size();
    result.push_back("NUMBER_OF_FIELDS " + std::to_string(count));
    result.push_back("BEGIN_DATA_FORMAT");
    result.push_back(names);
    result.push_back("END_DATA_FORMAT");
    log("DATA_FORMAT block inserted");
}

void CGATSCleaner::run() {
    passRunning_ = 1;
    output_ = input_;
    if (output_.empty()) {
        passRunning_ = 0;
        return;
    }
    if (substitute(output_, "\r\n", "\n"))
        log("LF CR substituted");
    if (substitute(output_, "\r", "\n"))
        log("CR substituted");
    substituteSynonyms(output_);

    std::vector<std::string> lines = splitLines(output_);
    const std::string first = lines.front();
    const std::string identifier = firstWord(first);
    const bool hasIdentifier = (identifier.size() == 7 || identifier.size() == 14) &&
                               classifyLine(first) == OtherLine && splitFields(first).size() <= 1;
    eraseSurplusFormatBlocks(lines);

    numberOfFieldsLine_ = -1;
    long numberOfSetsLine = -1;
    long formatBegin = -1;
    long dataBegin = -1;
    long long formatFields = 0;
    long long dataRows = 0;
    bool inFormat = false;
    bool inData = false;
    bool afterDialectLine = false;
    std::size_t decimalMarks = 0;
    std::vector<std::string> result;
    result.reserve(lines.size() + 8);
    long* indexes[] = {&numberOfFieldsLine_, &numberOfSetsLine, &formatBegin, &dataBegin};
    const std::size_t indexCount = sizeof indexes / sizeof indexes[0];

    auto endFormat = [&]() {
        correctCount(result, numberOfFieldsLine_, "NUMBER_OF_FIELDS", formatFields,
                     static_cast<std::size_t>(std::max(formatBegin, 0L)), indexes, indexCount);
        if (numberOfFieldsLine_ < 0)
            numberOfFieldsLine_ = formatBegin - 1;
        inFormat = false;
    };
    auto endData = [&]() {
        correctCount(result, numberOfSetsLine, "NUMBER_OF_SETS", dataRows,
                     static_cast<std::size_t>(std::max(dataBegin, 0L)), indexes, indexCount);
        numberOfSetsLine = -1;
        inData = false;
    };

    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        const std::string text = stripComment(line);
        const std::vector<std::string> tokens = splitFields(text);

        if (inData) {
            if (containsWord(text, "END_DATA")) {
                if (tokens.size() > 1)
                    ++dataRows;
                result.push_back(line);
                endData();
            } else if (tokens.size() == 1 && tokens[0] == "BEGIN_DATA") {
                log("oops zwei mal BEGIN_DATA  Zeile");
            } else {
                decimalMarks += mendDecimalMarks(line);
                if (!tokens.empty())
                    ++dataRows;
                result.push_back(line);
            }
            continue;
        }
        if (isBlankLine(line) || isCommentLine(line) || (i == 0 && hasIdentifier)) {
            result.push_back(line);
            continue;
        }
        if (std::any_of(tokens.begin(), tokens.end(),
                        [](const std::string& t) { return isOneOf(t, structureWords); })) {
            result.push_back(line);
            const long index = static_cast<long>(result.size()) - 1;
            for (std::size_t k = 0; k < tokens.size(); ++k) {
                const std::string& token = tokens[k];
                if (token == "NUMBER_OF_FIELDS") {
                    numberOfFieldsLine_ = index;
                    ++k;
                } else if (token == "NUMBER_OF_SETS") {
                    numberOfSetsLine = index;
                    ++k;
                } else if (token == "BEGIN_DATA_FORMAT") {
                    inFormat = true;
                    formatBegin = index;
                    formatFields = 0;
                } else if (token == "END_DATA_FORMAT") {
                    if (inFormat)
                        endFormat();
                } else if (token == "BEGIN_DATA") {
                    inData = true;
                    dataBegin = index;
                    dataRows = 0;
                } else if (token == "END_DATA") {
                    if (inData)
                        endData();
                } else if (inFormat) {
                    ++formatFields;
                }
            }
            continue;
        }
        if (inFormat) {
            formatFields += static_cast<long long>(tokens.size());
            result.push_back(cleanFieldNames(line));
            continue;
        }

        const LineKind kind = classifyLine(line);
        const std::string word = firstWord(line);
        const bool keptForDialect =
            isOneOf(word, dialectWords) ||
            (afterDialectLine && std::all_of(tokens.begin(), tokens.end(), isNumber));
        afterDialectLine = keptForDialect;
        if (kind == KeywordLine && word == "KEYWORD") {
            result.push_back(declareKeyword(line));
        } else if (isOneOf(word, headerKeywords) || isOneOf(word, furtherParserKeywords) ||
                   declaredKeywords_.count(word) != 0) {
            result.push_back(quoteValue(line, line.find(word) + word.size()));
        } else if (keptForDialect) {
            result.push_back(line);
        } else if (kind == FieldNameLine &&
                   std::none_of(tokens.begin(), tokens.end(),
                                [](const std::string& t) { return t[0] == '"'; })) {
            insertFormatBlock(line, result);
            numberOfFieldsLine_ = static_cast<long>(result.size()) - 4;
            formatBegin = static_cast<long>(result.size()) - 3;
        } else {
            result.push_back("# " + line);
        }
    }
    if (decimalMarks)
        log(std::to_string(decimalMarks) + " decimal marks mended");

    if (!hasIdentifier && headerFlag_) {
        std::vector<std::string> header{fileIdentifier_};
        std::vector<std::string> comment = splitLines(commentBlock_);
        if (!comment.empty() && comment.back().empty())
            comment.pop_back();
        header.insert(header.end(), comment.begin(), comment.end());
        header.insert(header.end(), keywordLines_.begin(), keywordLines_.end());
        result.insert(result.begin(), header.begin(), header.end());
        log("header inserted");
    }

    output_.clear();
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (i)
            output_ += '\n';
        output_ += result[i];
    }
    passRunning_ = 0;
}

std::string normalise(const unsigned char* text, unsigned length) {
    CGATSCleaner cleaner;
    cleaner.setFileIdentifier("IS12642");
    cleaner.setCommentBlock(commentBlockOfNormalise);
    cleaner.setHeaderFlag(1);
    cleaner.setSpectralPrefix("R_");
    cleaner.load(text, length);
    cleaner.run();
    return cleaner.output();
}
