/*
 * Extends the ISO 12642 parser with more column names and three keywords: a linearisation table, a
 * spectral range and a patch position string. The constructor registers its columns before any
 * token is read. handleKeyword passes control to a block reader, which starts at currentToken_ and
 * pulls further tokens itself. On success both readers leave the first token after their block
 * current, so parsing can go on from there. A spectral range that passes its checks registers
 * further column names.
 */
#include "TolvenarisFile_Parser.h"

#include "ISO12642_Scanner.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int firstKnownWavelength = 300;
constexpr int lastKnownWavelength = 800;
constexpr int knownWavelengthStep = 5;

// The position here is the channel index into linearisation_, and the colon is part of the
// compared token. The lookup runs to channelCount, so the list needs at least that many entries.
const char* const channelNames[] = {"CYAN:", "MAGENTA:", "YELLOW:", "BLACK:"};

// The whole text must be consumed, so "12a" fails, as does a number too large for int. from_chars
// ignores the locale.
bool readInteger(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// from_chars accepts "inf" and "nan", hence the extra finiteness test.
bool readNumber(const char* text, double& value) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

QString spectralColumn(int nm) {
    return QStringLiteral("R_%1").arg(nm);
}

} // namespace

TolvenarisFile_Parser::TolvenarisFile_Parser(ISO12642_Scanner* scanner) : ISO12642_Parser(scanner) {
    addColumnName(QStringLiteral("CMY_C"), false);
    addColumnName(QStringLiteral("CMY_M"), false);
    addColumnName(QStringLiteral("CMY_Y"), false);
    for (int nm = firstKnownWavelength; nm <= lastKnownWavelength; nm += knownWavelengthStep)
        addColumnName(spectralColumn(nm), false);
}

TolvenarisFile_Parser::~TolvenarisFile_Parser() = default;

// The 0.0 for an index out of range looks like a stored zero; linearisationPresent() tells whether
// a channel was read.
double TolvenarisFile_Parser::linearisationValue(int channel, int index) const {
    if (channel < 0 || channel >= channelCount || index < 0 || index >= valuesPerChannel)
        return 0.0;
    return linearisation_[channel][index];
}

bool TolvenarisFile_Parser::linearisationPresent(int channel) const {
    return channel >= 0 && channel < channelCount && linearisationPresent_[channel] != 0;
}

// Returns -1 both for a keyword not handled here and for a block that failed.
int TolvenarisFile_Parser::handleKeyword(const QString& keyword) {
    if (keyword == QLatin1String("LINEARIZATION:"))
        return readLinearisationBlock();
    if (keyword == QLatin1String("BEGIN_SPECTRUM"))
        return readSpectrumBlock();
    if (keyword == QLatin1String("RELATIVE_PATCH_POSITIONS_TR_YF")) {
        if (currentToken_ == ISO12642_Scanner::String) {
            relativePatchPositions_ = currentText();
            readToken();
        }
        return 0;
    }
    return -1;
}

// A refused block leaves no range behind, so that callers fall back to the column names.
int TolvenarisFile_Parser::refuseSpectrum(const QString& message) {
    ParseError(message);
    spectrumStart_ = spectrumEnd_ = spectrumIncrement_ = -1;
    return -1;
}

int TolvenarisFile_Parser::readSpectrumBlock() {
    struct Setting {
        const char* name;
        int* value;
        bool given;
    };
    Setting settings[] = {{"SPECTRUM_START", &spectrumStart_, false},
                          {"SPECTRUM_END", &spectrumEnd_, false},
                          {"SPECTRUM_INC", &spectrumIncrement_, false}};

    while (currentToken_ == ISO12642_Scanner::Symbol) {
        const char* word = scanner_->tokenText();
        if (std::strcmp(word, "END_SPECTRUM") == 0) {
            bool complete = true;
            // Runs through all three settings before giving up, so every missing one gets its own
            // message.
            for (const Setting& setting : settings) {
                if (!setting.given) {
                    ParseError(QStringLiteral("%1 is undefined").arg(QLatin1String(setting.name)));
                    complete = false;
                }
            }
            if (!complete)
                return -1;
            // Steps past END_SPECTRUM before the range checks, so a refused range also leaves the
            // following token current.
            readToken();
            if (spectrumIncrement_ <= 0)
                return refuseSpectrum(QStringLiteral("SPECTRUM_INC must be greater than 0"));
            if (spectrumEnd_ <= spectrumStart_) {
                return refuseSpectrum(
                    QStringLiteral("SPECTRUM_END must be greater than SPECTRUM_START"));
            }
            // Span divided by step, rounded up: 400 to 425 by 10 gives (25 + 9) / 10 = 3, that is
            // R_400, R_410 and R_420. The 64-bit arithmetic keeps extreme int limits from
            // overflowing.
            const qint64 wavelengths =
                (static_cast<qint64>(spectrumEnd_) - spectrumStart_ + spectrumIncrement_ - 1) /
                spectrumIncrement_;
            // Must come before the loop, or a small step over a huge span would register names
            // almost without end.
            if (wavelengths > MaxSpectrumWavelengths) {
                return refuseSpectrum(QStringLiteral("SPECTRUM range holds more than %1 "
                                                     "wavelengths")
                                          .arg(MaxSpectrumWavelengths));
            }
            for (qint64 i = 0; i < wavelengths; ++i)
                addColumnName(
                    spectralColumn(static_cast<int>(spectrumStart_ + i * spectrumIncrement_)),
                    false);
            return 0;
        }
        Setting* setting = nullptr;
        for (Setting& candidate : settings) {
            if (std::strcmp(word, candidate.name) == 0)
                setting = &candidate;
        }
        if (!setting) {
            return refuseSpectrum(
                QStringLiteral("unknown word <%1> in the SPECTRUM block").arg(currentText()));
        }
        const QString name = QLatin1String(setting->name);
        // Duplicates are detected by the flag, not by the stored number, so any integer can be a
        // given value.
        if (setting->given)
            return refuseSpectrum(QStringLiteral("%1 is already defined").arg(name));
        int value = 0;
        // The order matters: readToken() moves to the parameter before its text is converted.
        if (readToken() != ISO12642_Scanner::Integer || !readInteger(scanner_->tokenText(), value))
            return refuseSpectrum(QStringLiteral("INTEGER required as parameter of %1").arg(name));
        *setting->value = value;
        setting->given = true;
        readToken();
    }
    return -1;
}

int TolvenarisFile_Parser::readLinearisationBlock() {
    while (currentToken_ == ISO12642_Scanner::Symbol) {
        int channel = -1;
        for (int i = 0; i < channelCount; ++i) {
            if (std::strcmp(scanner_->tokenText(), channelNames[i]) == 0)
                channel = i;
        }
        // A symbol that names no channel ends the block without error and stays current for the
        // caller.
        if (channel < 0)
            return 0;
        // A channel given twice is read again from its first value.
        for (int index = 0; index < valuesPerChannel; ++index) {
            const int kind = readToken();
            double value = 0.0;
            if ((kind != ISO12642_Scanner::Integer && kind != ISO12642_Scanner::Float) ||
                !readNumber(scanner_->tokenText(), value)) {
                ParseError(
                    QStringLiteral("INTERGER or FLOAT value required as linearization value"));
                return -1;
            }
            linearisation_[channel][index] = value;
        }
        // Set only after the last value was read; a failure midway returns before reaching this
        // mark.
        linearisationPresent_[channel] = 1;
        readToken();
    }
    return 0;
}
