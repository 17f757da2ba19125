#pragma once

#include "ISO12642_Parser.h"

#include <QString>

// The ISO 12642 parser with the maker's chart-file dialect: a spectral-range block, a
// linearisation block and a patch-position string in the header.
class TolvenarisFile_Parser : public ISO12642_Parser {
public:
    // Wavelengths one spectral block may register.
    static constexpr int MaxSpectrumWavelengths = 1000;

    explicit TolvenarisFile_Parser(ISO12642_Scanner* scanner);
    ~TolvenarisFile_Parser() override;

    int handleKeyword(const QString& keyword) override;

    // -1 until given by the text or set.
    int spectrumStart() const { return spectrumStart_; }
    int spectrumEnd() const { return spectrumEnd_; }
    int spectrumIncrement() const { return spectrumIncrement_; }
    void setSpectrumStart(int nm) { spectrumStart_ = nm; }
    void setSpectrumEnd(int nm) { spectrumEnd_ = nm; }
    void setSpectrumIncrement(int nm) { spectrumIncrement_ = nm; }

    // Channel 0..3 (cyan, magenta, yellow, black), index 0..9; 0.0 outside.
    double linearisationValue(int channel, int index) const;
    bool linearisationPresent(int channel) const;
    QString relativePatchPositions() const { return relativePatchPositions_; }

private:
    int readSpectrumBlock();
    int readLinearisationBlock();
    int refuseSpectrum(const QString& message);

    static constexpr int channelCount = 4;
    static constexpr int valuesPerChannel = 10;

    double linearisation_[channelCount][valuesPerChannel] = {};
    unsigned char linearisationPresent_[channelCount] = {};
    QString relativePatchPositions_;
    int spectrumStart_ = -1;
    int spectrumEnd_ = -1;
    int spectrumIncrement_ = -1;
};
