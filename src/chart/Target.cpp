#include "Target.h"

#include "CGATSCleaner.h"
#include "ChartNumber.h"
#include "ISO12642_QFile_Scanner.h"
#include "Patch.h"
#include "TolvenarisFile_Parser.h"
#include "csContext.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

#include <algorithm>

Target::Target() = default;

Target::Target(const Target& other)
    : spectralPrefix_(other.spectralPrefix_), errorText_(other.errorText_),
      referenceMessages_(other.referenceMessages_), columns_(other.columns_), rows_(other.rows_),
      expectedPatchCount_(other.expectedPatchCount_), controlPatchCount_(other.controlPatchCount_),
      patches_(other.patches_), noDeviceColours_(other.noDeviceColours_),
      factorCount_(other.factorCount_), factors_(other.factors_), scale_(other.scale_) {}

// The patches belong to whoever made the chart's job; only the pointers go.
Target::~Target() = default;

bool Target::hasBeginData(const QString& text) const {
    return text.contains(QLatin1String("BEGIN_DATA"), Qt::CaseSensitive);
}

void Target::setRows(int rows) {
    rows_ = rows;
}

int Target::rows() const {
    return rows_;
}

void Target::setColumns(int columns) {
    columns_ = columns;
}

int Target::columns() const {
    return columns_;
}

int Target::expectedPatchCount() const {
    return expectedPatchCount_;
}

int Target::controlPatchCount() const {
    return controlPatchCount_;
}

PatchIF* Target::patch(unsigned x, unsigned y) const {
    const long long index =
        static_cast<long long>(columns_) * static_cast<long long>(y) + static_cast<long long>(x);
    return patchAt(index >= 0 && index < static_cast<long long>(patches_.size())
                       ? static_cast<int>(index)
                       : -1);
}

PatchIF* Target::patchAt(int i) const {
    return i >= 0 && static_cast<size_t>(i) < patches_.size() ? patches_[static_cast<size_t>(i)]
                                                              : nullptr;
}

const QString& Target::definitionErrorText() const {
    return errorText_;
}

void Target::setFactorCount(unsigned n) {
    if (n > factors_.size()) {
        factors_.resize(n, 0.0);
    }
    factorCount_ = n;
}

void Target::setFactor(unsigned i, double v) {
    if (i < factorCount_ && i < factors_.size()) {
        factors_[i] = v;
    }
}

void Target::clearFactors() {
    std::fill(factors_.begin(), factors_.end(), 0.0);
}

unsigned Target::factorCount() const {
    return factorCount_;
}

bool Target::factorsValid(unsigned n) const {
    if (factors_.empty() || n > factorCount_) {
        return false;
    }
    for (unsigned i = 0; i < n; ++i) {
        if (!(factors_[i] > 0.0)) {
            return false;
        }
    }
    return true;
}

double Target::factor(unsigned i) const {
    return i < factorCount_ && i < factors_.size() ? factors_[i] : 0.0;
}

void Target::setScale(double scale) {
    scale_ = scale;
}

void Target::resetScale() {
    scale_ = 1.0;
}

double Target::scale() const {
    return scale_;
}

namespace {

struct ControlCode {
    const char* code;
    int type;
    int primary;
    bool counted;
};

// "I" marks a patch without reference data: the reference has no row for it.
constexpr ControlCode kControlCodes[] = {
    {"I", 1, 0, false}, {"N", 0, 0, true},   {"LC", 3, 0, true}, {"BK", 4, 0, true},
    {"GB", 2, 0, true}, {"GBW", 2, 8, true}, {"PC", 0, 1, true}, {"PM", 0, 2, true},
    {"PY", 0, 3, true}, {"PK", 0, 4, true},  {"PR", 0, 5, true}, {"PG", 0, 6, true},
    {"PB", 0, 7, true},
};

const ControlCode* controlCode(const QString& code) {
    for (const ControlCode& known : kControlCodes) {
        if (code == QLatin1String(known.code)) {
            return &known;
        }
    }
    return nullptr;
}

const char* const kSpectralPrefixes[] = {"R_", "SPECTRAL_", "nm_"};

// Where the wavelength columns are searched when the text gives no range.
constexpr int kScanFirstNm = 300;
constexpr int kScanLimitNm = 900;
constexpr int kScanStepNm = 10;
constexpr int kNoStart = 1000;

// Reflectances above this are percentages.
constexpr double kPercentThreshold = 3.0;

// The grid every reference spectrum is kept on once loaded.
constexpr int kKeptCount = 31;
constexpr int kKeptStart = 400;
constexpr int kKeptStep = 10;

// Chart texts are Latin-1: the bytes go to the parser unchanged, so that names outside ASCII
// survive.
QByteArray latin1Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

std::string cleaned(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return normalise(reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned>(bytes.size()));
}

int deviceValue(const QString& text) {
    const double value = chartNumber(text);
    // Clamped as a double, so that no value outside an int is ever converted.
    return static_cast<int>(value < 0.0 ? 0.0 : (value > 255.0 ? 255.0 : value));
}

QString spectralColumn(const QString& prefix, int nm) {
    return QStringLiteral("%1%2").arg(prefix).arg(nm);
}

} // namespace

TargetIF::statusE Target::loadDefFromISO12642(const QString& text) {
    if (text.isEmpty()) {
        qWarning("Target::loadDefFromISO12642: empty TargetData");
        return EmptyDefinition;
    }
    QBuffer device;
    device.setData(latin1Bytes(cleaned(text)));
    device.open(QIODevice::ReadOnly);
    const statusE status = readDefinition(&device);
    if (status != Ok) {
        qWarning("Target::loadDefFromISO12642: loadDef not ok. (status %d)", status);
        rows_ = 0;
        columns_ = 0;
    }
    return status;
}

TargetIF::statusE Target::readDefinition(QIODevice* device) {
    errorText_.clear();
    ISO12642_QFile_Scanner scanner(device);
    TolvenarisFile_Parser parser(&scanner);
    if (parser.parse() != 0) {
        expectedPatchCount_ = 0;
        errorText_ = parser.errorText();
        qWarning("Target::readDefinition: parser refused the definition: %s",
                 qUtf8Printable(errorText_));
        return ParseFailed;
    }
    patches_.clear();
    controlPatchCount_ = 0;

    const QString rgbColumns[] = {QStringLiteral("RGB_R"), QStringLiteral("RGB_G"),
                                  QStringLiteral("RGB_B")};
    // Decided by this definition alone, so that a chart without nominal colours read after one
    // with them gets no flag bytes of zeros.
    noDeviceColours_ = 0;
    for (const QString& column : rgbColumns) {
        if (parser.value(0, column).isNull()) {
            noDeviceColours_ = 1;
        }
    }

    const QString controlColumn = QStringLiteral("CONTROL");
    const QString locationColumn = QStringLiteral("SAMPLE_LOC");
    const QString idColumn = QStringLiteral("SAMPLE_ID");
    for (int row = 0; row < parser.rowCount(); ++row) {
        auto* patch = new Patch;
        if (noDeviceColours_ == 0) {
            patch->setFlagCount(3);
        }
        const QString control = parser.value(row, controlColumn);
        patch->setControl(control);
        if (const ControlCode* code = controlCode(control)) {
            patch->setType(code->type);
            patch->setPrimary(code->primary);
            if (code->counted) {
                ++controlPatchCount_;
            }
        } else {
            qWarning("Target::readDefinition: row %d has the unknown CONTROL code \"%s\"", row,
                     qUtf8Printable(control));
        }
        if (noDeviceColours_ == 0) {
            for (int i = 0; i < 3; ++i) {
                patch->setFlag(i, static_cast<char>(deviceValue(parser.value(row, rgbColumns[i]))));
            }
        }
        QString name = parser.value(row, locationColumn);
        if (name.isEmpty()) {
            name = parser.value(row, idColumn);
        }
        patch->setName(name);
        patches_.push_back(patch);
    }
    if (controlPatchCount_ != expectedPatchCount_) {
        qWarning("Target::readDefinition: %d coded patches, the reference has %d",
                 controlPatchCount_, expectedPatchCount_);
        return PatchCountMismatch;
    }
    return Ok;
}

TargetIF::statusE Target::loadReferenceFromISO12642(const QString& text, unsigned index) {
    if (text.isEmpty()) {
        qWarning("Target::loadReferenceFromISO12642: refData empty");
        return EmptyReference;
    }
    QBuffer device;
    device.setData(latin1Bytes(cleanedReferenceText(text)));
    device.open(QIODevice::ReadOnly);
    return readReference(&device, index);
}

std::string Target::cleanedReferenceText(const QString& text) {
    const auto found = cleanedTexts_.constFind(text);
    if (found != cleanedTexts_.constEnd()) {
        return found.value();
    }
    std::string result = cleaned(text);
    cleanedTexts_.insert(text, result);
    return result;
}

TargetIF::statusE Target::readReference(QIODevice* device, unsigned index) {
    // Every spectral patch refers to the context it was computed under; the process-wide one
    // outlives them all.
    const csContext* context = &csContext::defaultContext();
    errorText_.clear();
    ISO12642_QFile_Scanner scanner(device);
    TolvenarisFile_Parser parser(&scanner);
    if (parser.parse() != 0) {
        errorText_ = parser.errorText();
        expectedPatchCount_ = 0;
        qWarning("Target::readReference: parser refused the reference: %s",
                 qUtf8Printable(errorText_));
        return ParseFailed;
    }
    if (index == 1) {
        referenceMessages_ = parser.errorText();
        expectedPatchCount_ = parser.rowCount();
        return Ok;
    }
    if (index != 2) {
        qWarning("Target::readReference: unknown load index %u", index);
        return NoReferenceColours;
    }

    const ReferenceKind kind = referenceKind(parser);
    int start = 0;
    int end = 0;
    int step = 0;
    if (kind == NoReference) {
        errorText_ = QStringLiteral("no colour columns");
        qWarning("Target::readReference: the reference has no XYZ, LAB or spectral columns");
        return NoReferenceColours;
    }
    if (kind == SpectralReference && !findSpectralRange(parser, start, end, step)) {
        errorText_ = QStringLiteral("no complete spectral range");
        qWarning("Target::readReference: the %s columns form no complete evenly spaced range",
                 qUtf8Printable(spectralPrefix_));
        return NoReferenceColours;
    }

    const QString labColumns[] = {QStringLiteral("LAB_L"), QStringLiteral("LAB_A"),
                                  QStringLiteral("LAB_B")};
    const QString xyzColumns[] = {QStringLiteral("XYZ_X"), QStringLiteral("XYZ_Y"),
                                  QStringLiteral("XYZ_Z")};
    const int count = kind == SpectralReference ? (end - start) / step + 1 : 0;
    QStringList spectralColumns;
    for (int j = 0; j < count; ++j) {
        spectralColumns.append(spectralColumn(spectralPrefix_, start + j * step));
    }
    std::vector<double> spectrum(static_cast<size_t>(count));
    double largest = 0.0;

    int row = 0;
    for (PatchIF* patch : patches_) {
        if (patch->type() == 1) {
            continue;
        }
        switch (kind) {
        case LabReference:
            patch->setLab(chartNumber(parser.value(row, labColumns[0])),
                          chartNumber(parser.value(row, labColumns[1])),
                          chartNumber(parser.value(row, labColumns[2])));
            break;
        case XYZReference:
            patch->setXYZ(chartNumber(parser.value(row, xyzColumns[0])),
                          chartNumber(parser.value(row, xyzColumns[1])),
                          chartNumber(parser.value(row, xyzColumns[2])));
            break;
        default:
            for (int j = 0; j < count; ++j) {
                const double value = chartNumber(parser.value(row, spectralColumns[j]));
                spectrum[static_cast<size_t>(j)] = value;
                largest = std::max(largest, value);
            }
            patch->setSpectrum(spectrum.data(), count, start, step, context);
            break;
        }
        ++row;
    }

    if (kind == SpectralReference) {
        for (PatchIF* patch : patches_) {
            if (largest > kPercentThreshold) {
                patch->scaleSpectrum(0.01);
            }
            if (auto* own = dynamic_cast<Patch*>(patch)) {
                own->resampleSpectrum(kKeptCount, kKeptStart, kKeptStep);
            }
        }
    }
    return Ok;
}

Target::ReferenceKind Target::referenceKind(const TolvenarisFile_Parser& parser) {
    const QStringList columns = parser.dataColumnNames();
    for (const QString& column : columns) {
        for (const char* prefix : kSpectralPrefixes) {
            if (column.startsWith(QLatin1String(prefix))) {
                spectralPrefix_ = QLatin1String(prefix);
                return SpectralReference;
            }
        }
    }
    const auto anyStartsWith = [&columns](const char* prefix) {
        for (const QString& column : columns) {
            if (column.startsWith(QLatin1String(prefix))) {
                return true;
            }
        }
        return false;
    };
    if (anyStartsWith("XYZ_")) {
        return XYZReference;
    }
    if (anyStartsWith("LAB_")) {
        return LabReference;
    }
    return NoReference;
}

bool Target::findSpectralRange(TolvenarisFile_Parser& parser, int& start, int& end,
                               int& step) const {
    const int givenStart = parser.spectrumStart();
    const int givenEnd = parser.spectrumEnd();
    const int givenStep = parser.spectrumIncrement();
    // A range running backwards or wider than any spectrum the parser accepts would size a
    // spectrum by nonsense; the columns decide then.
    if (givenStart > 0 && givenEnd > 0 && givenStep > 0 && givenEnd >= givenStart &&
        (givenEnd - givenStart) / givenStep < TolvenarisFile_Parser::MaxSpectrumWavelengths) {
        start = givenStart;
        end = givenEnd;
        step = givenStep;
        return true;
    }
    if (givenStart > 0 && givenEnd > 0 && givenStep > 0) {
        qWarning("Target::findSpectralRange: unusable range %d-%d/%d in the text, reading the "
                 "columns",
                 givenStart, givenEnd, givenStep);
    }

    start = kNoStart;
    end = 0;
    int found = 0;
    for (int nm = kScanFirstNm; nm < kScanLimitNm; nm += kScanStepNm) {
        if (parser.columnIndex(spectralColumn(spectralPrefix_, nm)) != -1) {
            start = std::min(start, nm);
            end = std::max(end, nm);
            ++found;
        }
    }
    if (start >= kNoStart || start >= end || found < 2) {
        return false;
    }
    step = (end - start) / (found - 1);
    for (int nm = start; nm < end; nm += step) {
        if (parser.columnIndex(spectralColumn(spectralPrefix_, nm)) == -1) {
            qWarning("Target::findSpectralRange: %s is missing for a step of %d nm",
                     qUtf8Printable(spectralColumn(spectralPrefix_, nm)), step);
            return false;
        }
    }
    parser.setSpectrumStart(start);
    parser.setSpectrumEnd(end);
    parser.setSpectrumIncrement(step);
    return true;
}
