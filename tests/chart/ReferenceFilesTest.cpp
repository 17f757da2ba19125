/*
 * Checks the chart parser against Little CMS on the ArgyllCMS reference files installed on the
 * machine. Little CMS supplies the expected table; where it refuses a file, a plain word splitter
 * takes the rows from the text instead. Each file is parsed as it stands and again after
 * normalise, and both results are held against the same table, except that a file expected to be
 * refused raw is compared only once cleaned. The test skips itself when the folder is missing.
 */
#include "CGATSCleaner.h"
#include "ParsedText.h"
#include "TolvenarisFile_Parser.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where Debian's argyll-ref package installs ArgyllCMS's chart reference files.
const std::filesystem::path argyllReferenceFolder = "/usr/share/color/argyll/ref";

struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

struct LittleCmsTable {
    bool loaded = false;
    Table table;
    std::vector<std::pair<std::string, std::string>> properties;
};

// A file that Little CMS refuses comes back with loaded false and an empty table. The names and
// cells it hands out belong to the handle, so they are copied into strings before the handle is
// freed.
LittleCmsTable readWithLittleCms(const std::string& path) {
    LittleCmsTable result;
    cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, path.c_str());
    if (!it8)
        return result;
    result.loaded = true;
    char** names = nullptr;
    const int fields = cmsIT8EnumDataFormat(it8, &names);
    for (int i = 0; i < fields; ++i)
        result.table.columns.emplace_back(names[i]);
    const int sets = static_cast<int>(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS"));
    for (int row = 0; row < sets; ++row) {
        std::vector<std::string> cells;
        for (int col = 0; col < fields; ++col) {
            // A null cell becomes empty text, since a std::string must not be built from a null
            // pointer.
            const char* cell = cmsIT8GetDataRowCol(it8, row, col);
            cells.emplace_back(cell ? cell : "");
        }
        result.table.rows.push_back(cells);
    }
    char** properties = nullptr;
    const cmsUInt32Number count = cmsIT8EnumProperties(it8, &properties);
    for (cmsUInt32Number i = 0; i < count; ++i) {
        const char* value = cmsIT8GetProperty(it8, properties[i]);
        result.properties.emplace_back(properties[i], value ? value : "");
    }
    cmsIT8Free(it8);
    return result;
}

// The data rows as they stand in the file, for the file Little CMS refuses.
Table readDataRowsOfText(const std::string& text, std::size_t fields) {
    Table table;
    std::istringstream lines(text);
    std::string line;
    bool inData = false;
    bool inFormat = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> cells;
        for (std::string word; words >> word;) {
            // The length test keeps a lone quote from counting as both the opening and the closing
            // one. Quoted text with a blank inside has already been split into several words here
            // and keeps its quotes.
            if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
                word = word.substr(1, word.size() - 2);
            cells.push_back(word);
        }
        if (cells.empty())
            continue;
        if (cells[0] == "BEGIN_DATA_FORMAT" || cells[0] == "BEGIN_DATA") {
            (cells[0] == "BEGIN_DATA" ? inData : inFormat) = true;
        } else if (cells[0] == "END_DATA_FORMAT" || cells[0] == "END_DATA") {
            inData = inFormat = false;
        } else if (inFormat) {
            // Column names may be spread over several lines, so each line adds to the list.
            table.columns.insert(table.columns.end(), cells.begin(), cells.end());
        } else if (inData) {
            EXPECT_EQ(cells.size(), fields) << line;
            table.rows.push_back(cells);
        }
    }
    return table;
}

// The whole text must be a number: "12a", an empty text and "+1.5" are refused and get compared as
// text. The conversion does not depend on the locale.
bool asNumber(const std::string& text, double& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

void expectSameTable(const ISO12642_Parser& parser, const Table& expected) {
    QStringList columns;
    for (const std::string& name : expected.columns)
        columns.append(QString::fromStdString(name));
    EXPECT_EQ(parser.dataColumnNames(), columns);
    // Stops here on a wrong row count, before rows that one side lacks are indexed.
    ASSERT_EQ(parser.rowCount(), static_cast<int>(expected.rows.size()));
    for (std::size_t row = 0; row < expected.rows.size(); ++row) {
        for (std::size_t col = 0; col < expected.columns.size(); ++col) {
            const std::string ours =
                parser.value(static_cast<int>(row), static_cast<int>(col)).toStdString();
            const std::string& theirs = expected.rows[row][col];
            double a = 0.0;
            double b = 0.0;
            // The tolerance is relative above 1 and absolute below it: 95 may differ by 9.5e-8,
            // 0.5 by 1e-9. This lets "50" equal "50.00".
            if (asNumber(ours, a) && asNumber(theirs, b))
                EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(b))) << row << "," << col;
            else
                EXPECT_EQ(ours, theirs) << row << "," << col;
        }
    }
}

std::string readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll().toStdString();
}

TEST(ReferenceFiles, ParsedRawAndCleanedAsLittleCmsReadsThem) {
    if (!std::filesystem::is_directory(argyllReferenceFolder))
        GTEST_SKIP() << "ArgyllCMS reference files absent (Debian package argyll-ref)";
    // A rawResult of 0 means that the parser accepts the file as it stands, and also that Little
    // CMS loads it; with -1 both must refuse it.
    struct Case {
        const char* file;
        int rawResult;
        int fields;
        int sets;
    };
    const Case cases[] = {
        {"ColorChecker.cie", 0, 4, 24},
        {"ColorCheckerPassport.cie", 0, 7, 50},
        {"CMP_Digital_Target-4.cie", 0, 8, 570},
        {"QPcard_201.cie", 0, 4, 30},
        {"QPcard_202.cie", 0, 7, 35},
        {"ColorChecker.ti2", -1, 8, 24},
        {"CMP_Digital_Target-4.ti2", 0, 8, 570},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (argyllReferenceFolder / c.file).string();
        const std::string raw = readFile(path);
        const LittleCmsTable lcms = readWithLittleCms(path);
        const Table expected =
            lcms.loaded ? lcms.table : readDataRowsOfText(raw, static_cast<std::size_t>(c.fields));
        EXPECT_EQ(lcms.loaded, c.rawResult == 0);
        EXPECT_EQ(static_cast<int>(expected.rows.size()), c.sets);

        ParsedText<TolvenarisFile_Parser> rawParse(raw);
        EXPECT_EQ(rawParse.result, c.rawResult) << rawParse.parser->errorText().toStdString();
        if (c.rawResult == 0) {
            expectSameTable(*rawParse.parser, expected);
            int compared = 0;
            for (const auto& [name, value] : lcms.properties) {
                // The two counts are checked through the table's size instead, and properties
                // without a value are passed over.
                if (name != "NUMBER_OF_FIELDS" && name != "NUMBER_OF_SETS" && !value.empty()) {
                    EXPECT_EQ(rawParse.parser->keywordValue(QString::fromStdString(name)),
                              QString::fromStdString(value))
                        << name;
                    ++compared;
                }
            }
            // Without a minimum, a file whose properties were all passed over would pass with
            // nothing compared.
            EXPECT_GE(compared, 3);
        }

        const std::string cleaned = normalise(reinterpret_cast<const unsigned char*>(raw.data()),
                                              static_cast<unsigned>(raw.size()));
        ParsedText<TolvenarisFile_Parser> cleanParse(cleaned);
        ASSERT_EQ(cleanParse.result, 0) << cleanParse.parser->errorText().toStdString() << cleaned;
        EXPECT_EQ(cleanParse.parser->fieldCount(), c.fields);
        EXPECT_EQ(cleanParse.parser->setCount(), c.sets);
        expectSameTable(*cleanParse.parser, expected);
        // This holds for the refused file too: what the raw parser returns for the keyword must be
        // the same after cleaning.
        EXPECT_EQ(cleanParse.parser->keywordValue("DESCRIPTOR"),
                  rawParse.parser->keywordValue("DESCRIPTOR"));
    }
}

} // namespace
