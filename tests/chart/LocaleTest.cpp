/*
 * Cleans and parses one chart text under a given C locale and compares the outcome under German
 * settings with that under "C". The text passes through normalise first and then through
 * TolvenarisFile_Parser, both while the locale is switched, because either step could convert
 * numbers. The locale belongs to the whole process, so it is put back before the results are
 * compared.
 */
#include "CGATSCleaner.h"
#include "ParsedText.h"
#include "TolvenarisFile_Parser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

struct Reading {
    std::string cleaned;
    QStringList values;
    double linearisation[2];
    int spectrum[3];
};

// A text whose numbers a decimal-comma locale would misread if the reader followed the locale.
Reading readUnderLocale(const char* locale) {
    const std::string text = "CGATS.17\nORIGINATOR \"o\"\nDESCRIPTOR \"d\"\nCREATED \"c\"\n"
                             "LINEARIZATION: CYAN: 0.25 1 2 3 4 5 6 7 8 9.75\n"
                             "BEGIN_SPECTRUM SPECTRUM_START 380 SPECTRUM_END 400 SPECTRUM_INC 10 "
                             "END_SPECTRUM\n"
                             "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L nm380 nm390\nEND_DATA_FORMAT\n"
                             "NUMBER_OF_SETS 9\nBEGIN_DATA\nA1 50,5 0.125 1e-3\nEND_DATA\n";
    // Copied into a string because a later setlocale call may overwrite the text its returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, locale);
    Reading reading;
    reading.cleaned = normalise(reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<unsigned>(text.size()));
    ParsedText<TolvenarisFile_Parser> parsed(reading.cleaned);
    EXPECT_EQ(parsed.result, 0) << parsed.parser->errorText().toStdString();
    for (int col = 0; col < 4; ++col)
        reading.values.append(parsed.parser->value(0, col));
    // Index 0 and index 9 are the two ends of the ten CYAN values, and both have decimals: 0.25
    // and 9.75.
    reading.linearisation[0] = parsed.parser->linearisationValue(0, 0);
    reading.linearisation[1] = parsed.parser->linearisationValue(0, 9);
    reading.spectrum[0] = parsed.parser->spectrumStart();
    reading.spectrum[1] = parsed.parser->spectrumEnd();
    reading.spectrum[2] = parsed.parser->spectrumIncrement();
    std::setlocale(LC_ALL, previous.c_str());
    return reading;
}

TEST(ChartTextLocale, GermanLocaleReadsAsTheCLocale) {
    {
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        // A null return means that the locale is not installed and that nothing was switched.
        // Without this test both readings would run under the same locale and agree trivially.
        const bool available = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        std::setlocale(LC_ALL, previous.c_str());
        if (!available)
            GTEST_SKIP() << "locale de_DE.UTF-8 missing (Debian package locales-all)";
    }
    const Reading c = readUnderLocale("C");
    const Reading german = readUnderLocale("de_DE.UTF-8");
    EXPECT_EQ(german.cleaned, c.cleaned);
    EXPECT_EQ(german.values, c.values);
    // The comma in 50,5 has become a point, while 1e-3 keeps its spelling.
    EXPECT_EQ(c.values, QStringList({"A1", "50.5", "0.125", "1e-3"}));
    EXPECT_DOUBLE_EQ(german.linearisation[0], 0.25);
    EXPECT_DOUBLE_EQ(german.linearisation[1], 9.75);
    EXPECT_EQ(german.spectrum[0], 380);
    EXPECT_EQ(german.spectrum[1], 400);
    EXPECT_EQ(german.spectrum[2], 10);
    // The text declares 9 sets but holds one row, so the cleaned text has to carry the corrected
    // count of 1.
    EXPECT_NE(c.cleaned.find("NUMBER_OF_SETS 1\n"), std::string::npos);
    EXPECT_NE(c.cleaned.find("SAMPLE_ID LAB_L R_380 R_390"), std::string::npos);
}

} // namespace
