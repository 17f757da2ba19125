#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

// Rewrites a chart text from instruments, chart vendors or older versions of this program into a
// form the strict ISO 12642 parser accepts: uniform line ends, standard field names, declared
// keywords, consistent NUMBER_OF_FIELDS and NUMBER_OF_SETS, one data block and a header. Never
// fails and never reads past its input: what it cannot recognise passes through unchanged for the
// parser to report. Its change log goes to the debug stream only.
class CGATSCleaner {
public:
    enum LineKind {
        StructureLine = 0,
        KeywordLine = 1,
        HeaderLine = 2,
        FieldNameLine = 3,
        OtherLine = 4,
        CmyTargetLine = 6,
        CmykTargetLine = 7,
    };

    CGATSCleaner();

    void setFileIdentifier(const std::string& identifier) { fileIdentifier_ = identifier; }
    void setCommentBlock(const std::string& comment) { commentBlock_ = comment; }
    void setSpectralPrefix(const std::string& prefix) { spectralPrefix_ = prefix; }
    void setHeaderFlag(int flag) { headerFlag_ = flag; }

    // Clears output and input and refills the standard field names.
    void reset();
    // Resets, then takes a copy of the bytes.
    void load(const unsigned char* text, std::size_t length);
    void run();

    const std::string& output() const { return output_; }
    const std::vector<std::string>& messages() const { return messageTexts_; }

    // Replaces every occurrence from `start` on, resuming behind each inserted text; returns the
    // number of replacements and logs them.
    std::size_t substitute(std::string& text, const std::string& search,
                           const std::string& replacement, std::size_t start = 0);
    static LineKind classifyLine(const std::string& line);
    // Position of `word` in `line` from `start` where it ends the line or is followed by NUL or
    // white space; -1 when there is none.
    static long findWord(const std::string& line, const std::string& word, std::size_t start = 0);
    // Tokens of a line after every ',' became '.': runs of name characters, and double-quoted
    // strings (quotes included) as one token each.
    static std::vector<std::string> splitFields(const std::string& line);
    void log(const std::string& text);

private:
    void substituteSynonyms(std::string& text);
    bool isKnownFieldName(const std::string& name) const;
    void addKnownFieldName(const std::string& name);
    std::string cleanFieldNames(const std::string& line);
    std::string declareKeyword(const std::string& line);
    void insertFormatBlock(const std::string& line, std::vector<std::string>& result);
    std::string quoteValue(const std::string& line, std::size_t valueStart);
    void eraseSurplusFormatBlocks(std::vector<std::string>& lines);
    void correctCount(std::vector<std::string>& lines, long lineIndex, const char* keyword,
                      long long calculated, std::size_t insertAt, long* shifted[],
                      std::size_t shiftedCount);

    std::string fileIdentifier_ = "QVELTAB";
    std::string commentBlock_;
    std::string spectralPrefix_ = "R_";
    int headerFlag_ = 0;
    std::vector<int> messageRecords_;
    std::vector<std::string> messageTexts_;
    std::string output_;
    std::string input_;
    // Searched for names inside declared ones; knownFieldNameSet_ holds the same names for the
    // look-ups made for every field of every line.
    std::vector<std::string> knownFieldNames_;
    std::unordered_set<std::string> knownFieldNameSet_;
    std::unordered_set<std::string> declaredKeywords_;
    std::vector<std::string> keywordLines_;
    long numberOfFieldsLine_ = -1;
    int passRunning_ = 0;
};

// Cleans `length` bytes of `text` (Latin-1) with the identifier "IS12642" and the standard comment
// block for an inserted header, and returns the cleaned text.
std::string normalise(const unsigned char* text, unsigned length);
