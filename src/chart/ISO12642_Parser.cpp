/*
 * Turns the scanner's tokens into keyword values and a table of text cells. parse() drives the
 * work one token ahead: it keeps a token's kind and text, reads the next one, and passes data
 * formats to parseDataFormat() and data blocks to parse_data(). These share currentToken_,
 * fieldCount_ and setCount_; a count of -1 is worked out from what is read. The format has to come
 * before the data, because rows are created as wide as fieldCount_ is at that moment. Problems are
 * collected as text, and some of them let the parse go on.
 */
#include "ISO12642_Parser.h"

#include "ChartLog.h"
#include "ISO12642_Scanner.h"

#include <QDebug>

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// The maker's own files start with the maker's name followed by these words.
const char* const tolvenarisHeaderWords[] = {"vimbo", "qor", "Reference", "File", nullptr};

// The two counts are listed as well, but parse() handles them by their own token kinds and does
// not look them up here.
const char* const standardKeywordNames[] = {"FILE_DESCRIPTOR",
                                            "ORIGINATOR",
                                            "DESCRIPTOR",
                                            "CREATED",
                                            "INSTRUMENTATION",
                                            "MEASUREMENT_SOURCE",
                                            "PRINT_CONDITIONS",
                                            "CONTROL_REFERENCE_FILE_NAME",
                                            "CERTIFY_REFERENCE_FILE_NAME",
                                            "GAIN_REFERENCE_FILE_NAME",
                                            "FILTER_STATUS",
                                            "MANUFACTURER",
                                            "PROD_DATE",
                                            "SERIAL",
                                            "MATERIAL",
                                            "NUMBER_OF_FIELDS",
                                            "NUMBER_OF_SETS"};

// A starting set, not a limit: parseDataFormat() adds names it does not find here, and declared
// keywords are added too.
const char* const standardColumnNames[] = {
    "SAMPLE_ID",   "STRING",       "CMYK_C",  "CMYK_M",  "CMYK_Y",  "CMYK_K",  "D_RED",
    "D_GREEN",     "D_BLUE",       "D_VIS",   "GAIN_C",  "GAIN_M",  "GAIN_Y",  "GAIN_K",
    "SPECTRAL_NM", "SPECTRAL_PCT", "XYZ_X",   "XYZ_Y",   "XYZ_Z",   "XYY_X",   "XYY_Y",
    "XYY_PY",      "LAB_L",        "LAB_A",   "LAB_B",   "LAB_C",   "LAB_H",   "LAB_DE",
    "STDEV_X",     "STDEV_Y",      "STDEV_Z", "STDEV_L", "STDEV_A", "STDEV_B", "STDEV_DE"};

// Failed stores inside one data block are reported this many times at most, so that a text with
// a broken format cannot grow the message text without bound.
constexpr int maxStoreReports = 10;

// readCount() refuses only OutOfRange; NoNumber passes on as a count of 0.
enum class CountRead { Ok, NoNumber, OutOfRange };

// An optional sign and the leading digits, as the C library's atoi reads them, but with overflow
// detected; no digits give 0.
CountRead readLeadingInteger(const char* text, long long& value) {
    // std::from_chars reads no sign into an unsigned type, so the sign is taken off first and put
    // back at the end: "-12abc" gives -12. OutOfRange leaves value untouched.
    const char* begin = text;
    const char* end = text + std::strlen(text);
    const bool negative = begin != end && *begin == '-';
    if (begin != end && (*begin == '-' || *begin == '+'))
        ++begin;
    unsigned long long magnitude = 0;
    const auto result = std::from_chars(begin, end, magnitude);
    if (result.ec == std::errc::invalid_argument) {
        value = 0;
        return CountRead::NoNumber;
    }
    if (result.ec == std::errc::result_out_of_range ||
        magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
        return CountRead::OutOfRange;
    }
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return CountRead::Ok;
}

} // namespace

ISO12642_Parser::ISO12642_Parser(ISO12642_Scanner* scanner) : scanner_(scanner) {
    for (const char* name : standardKeywordNames)
        registerKeyword(QString::fromLatin1(name), StringValued, true);
    for (const char* name : standardColumnNames)
        knownColumns_.append(QString::fromLatin1(name));
}

ISO12642_Parser::~ISO12642_Parser() = default;

// The caller that refuses a text on parse's result warns; what the parser met is detail.
void ISO12642_Parser::diagnostic(const char* function, const QString& text) const {
    qCDebug(lcChart).noquote() << function << text;
}

// Does not look for duplicates itself; parseDataFormat() asks knownColumns_ before it calls this.
bool ISO12642_Parser::addColumnName(const QString& name, bool definedByKeyword) {
    knownColumns_.append(name);
    if (definedByKeyword)
        keywordColumns_.append(name);
    return true;
}

QStringList ISO12642_Parser::columnNames() const {
    return knownColumns_;
}

// Only a known name can get a position, which is why parseDataFormat() adds new names before it
// calls this.
bool ISO12642_Parser::setColumnIndex(int index, const QString& name) {
    if (!knownColumns_.contains(name))
        return false;
    columnIndex_[name] = index;
    return true;
}

int ISO12642_Parser::columnIndex(const QString& name) const {
    return columnIndex_.value(name, -1);
}

// Only ever adds rows. Rows take their width from fieldCount_ when they are created and keep it if
// the count changes later; while the count is -1 they get no cells at all.
void ISO12642_Parser::setRowCount(int n) {
    if (n > MaxSetCount) {
        diagnostic(Q_FUNC_INFO, QStringLiteral("refused row count %1").arg(n));
        return;
    }
    const int cells = fieldCount_ > 0 ? fieldCount_ : 0;
    while (rows_.size() < n)
        rows_.append(QVector<QString>(cells));
}

bool ISO12642_Parser::setColumnValue(int row, int col, const QString& value) {
    // Bounding the row first keeps row + 1 from overflowing and from asking for more than
    // MaxSetCount rows.
    if (row < 0 || col < 0 || row >= MaxSetCount)
        return false;
    if (row >= rows_.size())
        setRowCount(row + 1);
    // Tested again after growing, because the column must fit the row's real width. With four
    // fields, storing to row 2 of an empty table creates rows 0 to 2 with four cells each, and
    // column 4 is refused.
    if (row < rows_.size() && col < rows_[row].size()) {
        rows_[row][col] = value;
        return true;
    }
    diagnostic(Q_FUNC_INFO, QStringLiteral("illegal col %1 (row %2)!").arg(col).arg(row));
    return false;
}

// An unknown name becomes column -1, which setColumnValue() refuses without a message.
bool ISO12642_Parser::setValueByName(int row, const QString& name, const QString& value) {
    return setColumnValue(row, columnIndex(name), value);
}

QString ISO12642_Parser::value(int row, int col) const {
    if (row < 0 || col < 0 || row >= rows_.size() || col >= rows_[row].size())
        return QString();
    return rows_[row][col];
}

QString ISO12642_Parser::value(int row, const QString& name) const {
    return value(row, columnIndex(name));
}

bool ISO12642_Parser::setFieldCount(int n) {
    fieldCount_ = n;
    return true;
}

bool ISO12642_Parser::setSetCount(int n) {
    setCount_ = n;
    return true;
}

// Appends to an earlier value instead of replacing it: "a" followed by "b" under one name gives
// "ab".
bool ISO12642_Parser::setKeywordValue(const QString& name, const QString& value) {
    keywordValues_[name] = keywordValues_.value(name) + value;
    return true;
}

// Records the problem but stops nothing; a caller that cannot go on returns -1 itself.
void ISO12642_Parser::ParseError(const QString& message) {
    errorText_ += message;
    errorText_ += QLatin1Char('\n');
    diagnostic(Q_FUNC_INFO,
               QStringLiteral("ERROR in line %1:<%2>").arg(scanner_->line() - 1).arg(message));
}

// Accepts no name, so with this implementation parse() notes an unregistered symbol as an illegal
// keyword and carries on.
int ISO12642_Parser::handleKeyword(const QString&) {
    return -1;
}

// The result repeats whether the keyword is standard and says nothing about success. Registering a
// name again replaces its kind.
bool ISO12642_Parser::registerKeyword(const QString& name, int kind, bool standard) {
    keywordKinds_[name] = kind;
    if (standard)
        standardKeywords_.append(name);
    return standard;
}

QString ISO12642_Parser::keywordValue(const QString& name) const {
    return keywordValues_.value(name, QString(""));
}

// Turns the map from name to position around. The list is filled with empty names first so that
// each name can be put at its position, whatever order the map is walked in.
QStringList ISO12642_Parser::dataColumnNames() const {
    QStringList names;
    for (int i = 0; i < columnIndex_.size(); ++i)
        names.append(QString());
    for (auto it = columnIndex_.cbegin(); it != columnIndex_.cend(); ++it) {
        if (it.value() >= 0 && it.value() < names.size())
            names[it.value()] = it.key();
    }
    return names;
}

// The one place that advances the scanner, so that currentToken_ and the scanner's token text
// belong to the same token.
int ISO12642_Parser::readToken() {
    currentToken_ = scanner_->nextToken();
    return currentToken_;
}

QString ISO12642_Parser::currentText() const {
    return QString::fromLatin1(scanner_->tokenText());
}

// The count must follow as an integer token. Counts that do not fit an int or pass the maximum are
// refused here, before anything is sized by them.
int ISO12642_Parser::readCount(const char* keyword, int maximum, int& count) {
    // On entry the current token is already the one behind the keyword, and on success the one
    // behind the number. A count of -1 passes and means "take it from the data"; 0 passes too, but
    // parse() refuses it at BEGIN_DATA_FORMAT or BEGIN_DATA.
    if (currentToken_ != ISO12642_Scanner::Integer) {
        diagnostic(Q_FUNC_INFO, QStringLiteral("%1 without an integer").arg(keyword));
        return -1;
    }
    const char* text = scanner_->tokenText();
    long long value = 0;
    if (readLeadingInteger(text, value) == CountRead::OutOfRange || value > maximum ||
        value < std::numeric_limits<int>::min()) {
        ParseError(QStringLiteral("%1 %2 is out of range (at most %3)")
                       .arg(QLatin1String(keyword), QLatin1String(text))
                       .arg(maximum));
        return -1;
    }
    count = static_cast<int>(value);
    readToken();
    return 0;
}

int ISO12642_Parser::parse() {
    if (readToken() == ISO12642_Scanner::EndOfInput) {
        ParseError(QStringLiteral("no data, file empty?"));
        return -1;
    }
    // After the maker's name, the remaining words must follow as symbols in exactly this order, or
    // the whole text is refused.
    if (currentText() == QLatin1String("Tolvenaris")) {
        readToken();
        for (const char* const* word = tolvenarisHeaderWords; *word; ++word) {
            if (currentToken_ != ISO12642_Scanner::Symbol ||
                std::strcmp(scanner_->tokenText(), *word) != 0) {
                ParseError(QStringLiteral("This is not a valid vimbo file"));
                return -1;
            }
            readToken();
        }
    } else {
        // Any other first token is dropped without a look at it, so a keyword in this place has no
        // effect.
        readToken();
    }

    while (currentToken_ != ISO12642_Scanner::EndOfInput) {
        const int kind = currentToken_;
        // A second table (ArgyllCMS writes several into one file) would be written over the rows
        // of the first and leave a table that matches neither count.
        if (dataRead_ &&
            (kind == ISO12642_Scanner::NumberOfFields || kind == ISO12642_Scanner::NumberOfSets ||
             kind == ISO12642_Scanner::BeginDataFormat || kind == ISO12642_Scanner::BeginData)) {
            ParseError(QStringLiteral("only the first data table is read (line %1)")
                           .arg(scanner_->line()));
            // Leaves the loop, not the function: the header checks below still run, and the first
            // table can still give a result of 0.
            break;
        }
        // Kind and text are saved before the next token replaces them. Inside the switch,
        // currentToken_ is therefore the token after the one being handled.
        const QString text = currentText();
        readToken();
        switch (kind) {
        case ISO12642_Scanner::Symbol: {
            const auto registered = keywordKinds_.constFind(text);
            // A registered keyword with a value of the wrong kind ends the parse, while an unknown
            // keyword is only reported.
            if (registered != keywordKinds_.cend()) {
                if ((registered.value() == StringValued &&
                     currentToken_ == ISO12642_Scanner::String) ||
                    (registered.value() == IntegerValued &&
                     currentToken_ == ISO12642_Scanner::Integer)) {
                    setKeywordValue(text, currentText());
                    readToken();
                } else {
                    ParseError(QStringLiteral("illegal keyword value for %1 in line %2")
                                   .arg(text)
                                   .arg(scanner_->line()));
                    return -1;
                }
            } else if (handleKeyword(text) < 0) {
                ParseError(QStringLiteral("illegal keyword: <%1>").arg(text));
            }
            break;
        }
        case ISO12642_Scanner::NumberOfFields: {
            int count = 0;
            if (readCount("NUMBER_OF_FIELDS", MaxFieldCount, count) < 0)
                return -1;
            setFieldCount(count);
            break;
        }
        case ISO12642_Scanner::NumberOfSets: {
            int count = 0;
            if (readCount("NUMBER_OF_SETS", MaxSetCount, count) < 0)
                return -1;
            setSetCount(count);
            break;
        }
        case ISO12642_Scanner::BeginDataFormat:
            if (fieldCount_ > 0 || fieldCount_ == -1) {
                if (parseDataFormat() < 0)
                    return -1;
                // parseDataFormat() returns with END_DATA_FORMAT still current, so it is stepped
                // over here. The same holds for END_DATA after parse_data().
                readToken();
            } else {
                ParseError(QStringLiteral("NUMBER_OF_FIELDS has to be defined before "
                                          "BEGIN_DATA_FORMAT"));
                return -1;
            }
            break;
        case ISO12642_Scanner::BeginData:
            if (!dataFormatRead_) {
                ParseError(QStringLiteral("BEGIN_DATA_FORMAT is needed before BEGIN_DATA"));
                return -1;
            }
            if (setCount_ <= 0 && setCount_ != -1) {
                ParseError(QStringLiteral("NUMBER_OF_SETS has to be defined before BEGIN_DATA"));
                return -1;
            }
            if (parse_data() < 0)
                return -1;
            readToken();
            break;
        case ISO12642_Scanner::Keyword: {
            // A declared name is entered both as a keyword with a string value and as a column,
            // since it may turn up later in either role.
            const QString name = currentText();
            registerKeyword(name, StringValued, false);
            if (!addColumnName(name, true)) {
                ParseError(QStringLiteral("failed to define column"));
                return -1;
            }
            readToken();
            break;
        }
        // Stray tokens are skipped, among them a string or number left behind by an unknown
        // keyword.
        default:
            break;
        }
    }

    // Missing header entries are reported but do not change the result, which from here on depends
    // only on whether a data block was read.
    if (keywordValue(QStringLiteral("ORIGINATOR")).isEmpty())
        ParseError(QStringLiteral("ORIGINATOR is missing"));
    if (keywordValue(QStringLiteral("DESCRIPTOR")).isEmpty() &&
        keywordValue(QStringLiteral("FILE_DESCRIPTOR")).isEmpty())
        ParseError(QStringLiteral("DESCRIPTOR is missing"));
    if (keywordValue(QStringLiteral("CREATED")).isEmpty())
        ParseError(QStringLiteral("CREATED is missing"));
    if (!dataRead_) {
        ParseError(
            QStringLiteral("NUMBER_OF_FIELDS, DATA_FORMAT, NUMBER_OF_SETS, DATA is missing"));
        return -1;
    }
    return 0;
}

int ISO12642_Parser::parseDataFormat() {
    int counter = 0;
    while (currentToken_ == ISO12642_Scanner::Symbol || currentToken_ == ISO12642_Scanner::String) {
        const QString name = currentText();
        // Tested before the name is stored, so a format of exactly MaxFieldCount columns still
        // passes.
        if (counter >= MaxFieldCount) {
            ParseError(
                QStringLiteral("more than %1 columns in the data format").arg(MaxFieldCount));
            return -1;
        }
        if (!knownColumns_.contains(name))
            addColumnName(name, false);
        if (!setColumnIndex(counter, name)) {
            ParseError(QStringLiteral("failed to add undefined Column '%1'").arg(name));
            return -1;
        }
        ++counter;
        readToken();
    }
    if (currentToken_ == ISO12642_Scanner::EndDataFormat) {
        // With a count of -1, five names set fieldCount_ to 5. With NUMBER_OF_FIELDS 4, five names
        // fail the comparison below and end the parse.
        if (fieldCount_ == -1) {
            fieldCount_ = counter;
            dataFormatRead_ = true;
            return 0;
        }
        if (counter == fieldCount_) {
            dataFormatRead_ = true;
            return 0;
        }
    }
    diagnostic(Q_FUNC_INFO, QStringLiteral("data format of %1 columns for NUMBER_OF_FIELDS %2, "
                                           "ended by token kind %3")
                                .arg(counter)
                                .arg(fieldCount_)
                                .arg(currentToken_));
    return -1;
}

int ISO12642_Parser::parse_data() {
    // Widened to 64 bits before multiplying, since the product of two int counts could overflow.
    // When the set count is still -1, the check on each value inside the loop sets the limit
    // instead.
    if (fieldCount_ > 0 && setCount_ > 0 &&
        static_cast<qint64>(fieldCount_) * setCount_ > MaxValueCount) {
        ParseError(QStringLiteral("NUMBER_OF_SETS %1 with NUMBER_OF_FIELDS %2 exceeds %3 values")
                       .arg(setCount_)
                       .arg(fieldCount_)
                       .arg(MaxValueCount));
        return -1;
    }
    qint64 valueCount = 0;
    int row = 0;
    int column = 0;
    int storeReports = 0;
    for (;;) {
        const char* failure = nullptr;
        switch (currentToken_) {
        case ISO12642_Scanner::Symbol:
            failure = "addSymbolValue failed";
            break;
        case ISO12642_Scanner::String:
            failure = "addStringValue failed";
            break;
        case ISO12642_Scanner::Integer:
            failure = "addIntegerValue failed";
            break;
        case ISO12642_Scanner::Float:
            failure = "addFloatValue failed";
            break;
        case ISO12642_Scanner::EndData: {
            // An open set count comes from whole rows: 12 values in 4 fields give 3 sets. With 13
            // values the division also gives 3, and the comparison below then fails because 3 * 4
            // is not 13. An empty format has 0 fields, so an empty block is counted as 0 sets
            // without dividing.
            if (setCount_ == -1 && fieldCount_ > 0)
                setCount_ = static_cast<int>(valueCount / fieldCount_);
            else if (setCount_ == -1 && valueCount == 0)
                setCount_ = 0;
            if (valueCount == static_cast<qint64>(setCount_) * fieldCount_) {
                dataRead_ = true;
                return 0;
            }
            diagnostic(Q_FUNC_INFO, QStringLiteral("NUMBER_OF_FIELDS %1").arg(fieldCount_));
            diagnostic(Q_FUNC_INFO, QStringLiteral("NUMBER_OF_SETS   %1").arg(setCount_));
            diagnostic(Q_FUNC_INFO, QStringLiteral("number of values %1").arg(valueCount));
            ParseError(QStringLiteral("illegal number of data sets"));
            return -1;
        }
        // The end of the input lands here as well, which stops the loop when END_DATA is absent.
        default:
            diagnostic(Q_FUNC_INFO, QStringLiteral("data block ended by token kind %1 after %2 "
                                                   "values")
                                        .arg(currentToken_)
                                        .arg(valueCount));
            return -1;
        }
        // A value that cannot be stored is still counted and still moves the column on, so later
        // values keep their places. The report counter rises only on a failed store, because the
        // second operand is not evaluated otherwise.
        if (!setColumnValue(row, column, currentText()) && storeReports++ < maxStoreReports)
            ParseError(QLatin1String(failure));
        if (++valueCount > MaxValueCount) {
            ParseError(QStringLiteral("more than %1 values in the data block").arg(MaxValueCount));
            return -1;
        }
        // With four fields, the fifth value goes to row 1, column 0.
        if (++column == fieldCount_) {
            ++row;
            column = 0;
        }
        readToken();
    }
}
