/*
 * Writes matrices to text files with writePolyMatrix and checks the exact layout, the values read
 * back and the result on failure. The main test runs the writer under a locale with a decimal
 * comma and restores the old locale before it looks at the file.
 */
#include "models/PolyMatrixFile.h"
#include "numerics/NumMatrix.h"

#include "NumTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads a PolyMatrix file back in the C++ "C" locale, whatever the process locale.
Eigen::MatrixXd readPolyMatrix(const std::string& path) {
    std::ifstream in(path);
    // A new stream takes the global C++ locale, which could expect a decimal comma.
    in.imbue(std::locale::classic());
    std::string word;
    int rows = 0, columns = 0;
    in >> word;
    EXPECT_EQ(word, "PolyMatrix");
    in >> word >> rows;
    EXPECT_EQ(word, "ROWS");
    in >> word >> columns;
    EXPECT_EQ(word, "COLS");
    in >> word;
    EXPECT_EQ(word, "BEGIN_DATA");
    Eigen::MatrixXd m(rows, columns);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            in >> m(i, j);
    in >> word;
    EXPECT_EQ(word, "END_DATA");
    return m;
}

TEST(WritePolyMatrix, ReadsBackUnderADecimalCommaLocale) {
    // Copied into a string because a later setlocale call may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    TempDir dir;
    Eigen::MatrixXd m(2, 3);
    m << 1.5, -0.25, 123456.789012, 0.0000004, -7.0, 1e-7;
    NumMatrixPtr matrix = toNumMatrix(m);
    const std::string path = dir.file("RGB2Spectrum.txt");
    const int16_t result = writePolyMatrix(*matrix, path.c_str());
    // Restored before the assertion, which on failure would leave the test with the comma locale
    // still set.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(result, 0);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // With start position 0, rfind can match only at the beginning, so this tests the prefix.
    EXPECT_EQ(text.str().rfind("PolyMatrix\n\nROWS\t2\nCOLS\t3\n\nBEGIN_DATA\n", 0), 0u);
    EXPECT_NE(text.str().find("1.500000\t-0.250000\t123456.789012\t\n"), std::string::npos);
    EXPECT_EQ(text.str().find(','), std::string::npos);
    // "%lf" keeps six decimals.
    Eigen::MatrixXd expected = m;
    // At six decimals 0.0000004 and 1e-7 are both written as 0.000000.
    expected(1, 0) = 0.0;
    expected(1, 2) = 0.0;
    EXPECT_LT((readPolyMatrix(path) - expected).cwiseAbs().maxCoeff(), 1e-6);
    // A single directory entry shows that the writer left no second file beside the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WritePolyMatrix, MissingFolderGivesMinusOneAndNoFile) {
    TempDir dir;
    NumMatrixPtr matrix = toNumMatrix(Eigen::MatrixXd::Identity(3, 3));
    const std::string path = dir.file("missing/RGB2Spectrum.txt");
    EXPECT_EQ(writePolyMatrix(*matrix, path.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(writePolyMatrix(*matrix, ""), -1);
}

} // namespace
