/*
 * Holds a chart's patches and carries them from chart texts to the two files of a profiling run.
 * Loading has an order: a reference read with index 1 gives the expected patch count, the
 * definition then creates the patches and is checked against that count, and the reference read
 * with index 2 hands its rows to the patches in sequence. Measured device values sit on the
 * patches; on export they run through channel factors, a tone curve and scaling, while the
 * reference colours are computed under the light of the photograph. Both files are built in memory
 * and replaced as a pair, and the row count and field positions returned let a later call append
 * to them.
 */
#include "Target.h"

#include "CGATSCleaner.h"
#include "ChartLog.h"
#include "ChartNumber.h"
#include "FloatSpline.h"
#include "ISO12642_QFile_Scanner.h"
#include "IlluminantIF.h"
#include "Patch.h"
#include "ProfileInputFile.h"
#include "TolvenarisFile_Parser.h"
#include "colorimetry/Spectrum.h"
#include "colorimetry/csContext.h"
#include "kRYN_BezierLut.h"
#include "kRYN_Spline1.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

Target::Target() = default;

// The pointers are copied, not the patches, so both targets work on the same patch objects. The
// cache of cleaned texts is not taken over; it fills again on demand.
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

// Patches lie row by row: with 10 columns, x = 3 and y = 2 give index 23. The sum is made in 64
// bits so that large arguments cannot wrap into a valid index; one outside the list becomes -1,
// for which patchAt returns null. x itself is not compared with the column count, so callers keep
// it below that.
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
    // The storage only grows. After a smaller count the values beyond it are hidden, not erased,
    // and they count again when the number rises.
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

// Leaves the count as it is. Zero factors fail factorsValid for one channel or more, so clearing
// them switches the factors off in the export.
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
        // Written as a negation so that NaN fails too, which "factor <= 0.0" would let through.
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

// counted tells whether the reference has a row for such a patch; the sum of these patches is
// compared with the reference's row count.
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

// The whole code must match, case included: "GBW" gives type 2 and primary 8, "gbw" gives null.
const ControlCode* controlCode(const QString& code) {
    for (const ControlCode& known : kControlCodes) {
        if (code == QLatin1String(known.code)) {
            return &known;
        }
    }
    return nullptr;
}

// Each prefix is followed directly by the wavelength, as in "R_400". The match is at the start of
// the column name, so "RGB_R" is not taken for a spectral column.
const char* const kSpectralPrefixes[] = {"R_", "SPECTRAL_", "nm_"};

// Where the wavelength columns are searched when the text gives no range.
constexpr int kScanFirstNm = 300;
// The limit itself is not searched: the last column tried is the one for 890 nm.
constexpr int kScanLimitNm = 900;
constexpr int kScanStepNm = 10;
// Larger than any wavelength searched, so the first column found replaces it through std::min, and
// a start still this large means that none was found.
constexpr int kNoStart = 1000;

// Reflectances above this are percentages.
constexpr double kPercentThreshold = 3.0;

// The grid every reference spectrum is kept on once loaded.
constexpr int kKeptCount = 31;
// With 31 values in steps of 10 nm the grid runs from 400 to 700 nm.
constexpr int kKeptStart = 400;
constexpr int kKeptStep = 10;

// Chart texts are Latin-1: the bytes go to the parser unchanged, so that names outside ASCII
// survive.
QByteArray latin1Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

std::string cleaned(const QString& text) {
    // One byte per character from here on; characters outside Latin-1 are lost at this point.
    const QByteArray bytes = text.toLatin1();
    return normalise(reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned>(bytes.size()));
}

// A nominal device value that is no number counts as 0: it only tags the patch.
int deviceValue(const QString& text) {
    // Fractions are cut off and the range is held: "127.9" gives 127, "300" gives 255 and "-5"
    // gives 0.
    double value = 0.0;
    chartNumber(text, value);
    // Clamped as a double, so that no value outside an int is ever converted.
    return static_cast<int>(value < 0.0 ? 0.0 : (value > 255.0 ? 255.0 : value));
}

QString spectralColumn(const QString& prefix, int nm) {
    return QStringLiteral("%1%2").arg(prefix).arg(nm);
}

} // namespace

TargetIF::statusE Target::loadDefFromISO12642(const QString& text) {
    if (text.isEmpty()) {
        qCWarning(lcChart, "Target::loadDefFromISO12642: empty TargetData");
        return EmptyDefinition;
    }
    QBuffer device;
    device.setData(latin1Bytes(cleaned(text)));
    device.open(QIODevice::ReadOnly);
    const statusE status = readDefinition(&device);
    if (status != Ok) {
        qCWarning(lcChart, "Target::loadDefFromISO12642: loadDef not ok. (status %d)", status);
        // With an empty grid a later saveForProfile finds no patch to write and returns false,
        // instead of exporting a chart whose definition was refused.
        rows_ = 0;
        columns_ = 0;
    }
    return status;
}

// Makes one patch for each definition row, in row order, which is the order readReference relies
// on. A text the parser refuses leaves the earlier patches in the list; a count mismatch is found
// only after the new ones are in.
TargetIF::statusE Target::readDefinition(QIODevice* device) {
    errorText_.clear();
    ISO12642_QFile_Scanner scanner(device);
    TolvenarisFile_Parser parser(&scanner);
    if (parser.parse() != 0) {
        expectedPatchCount_ = 0;
        errorText_ = parser.errorText();
        qCWarning(lcChart, "Target::readDefinition: parser refused the definition: %s",
                  qUtf8Printable(errorText_));
        return ParseFailed;
    }
    // Drops the pointers without deleting the patches, which this class does not own.
    patches_.clear();
    controlPatchCount_ = 0;

    const QString rgbColumns[] = {QStringLiteral("RGB_R"), QStringLiteral("RGB_G"),
                                  QStringLiteral("RGB_B")};
    // Decided by this definition alone, so that a chart without nominal colours read after one
    // with them gets no flag bytes of zeros.
    noDeviceColours_ = 0;
    // Row 0 speaks for the whole chart: one null value among the three columns turns the flag
    // bytes off for every patch.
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
            // The bytes must exist before the setFlag calls below, because a setter ignores an
            // index outside the stored array.
            patch->setFlagCount(3);
        }
        const QString control = parser.value(row, controlColumn);
        patch->setControl(control);
        // An unknown code only gives a warning. The patch keeps its place in the list, so the grid
        // does not shift, but it is not counted.
        if (const ControlCode* code = controlCode(control)) {
            patch->setType(code->type);
            patch->setPrimary(code->primary);
            if (code->counted) {
                ++controlPatchCount_;
            }
        } else {
            qCWarning(lcChart, "Target::readDefinition: row %d has the unknown CONTROL code \"%s\"",
                      row, qUtf8Printable(control));
        }
        if (noDeviceColours_ == 0) {
            for (int i = 0; i < 3; ++i) {
                // Where char is signed, values above 127 are stored as negative numbers, 200 as
                // -56. Whoever reads a flag has to go through unsigned char to get the 0..255
                // value back.
                patch->setFlag(i, static_cast<char>(deviceValue(parser.value(row, rgbColumns[i]))));
            }
        }
        QString name = parser.value(row, locationColumn);
        // The location on the chart is preferred as the name; the sample ID steps in when it is
        // empty.
        if (name.isEmpty()) {
            name = parser.value(row, idColumn);
        }
        patch->setName(name);
        patches_.push_back(patch);
    }
    // Needs the reference to have been read with index 1 before. A chart of 30 patches, six of
    // them coded "I", fits a reference of 24 rows.
    if (controlPatchCount_ != expectedPatchCount_) {
        qCWarning(lcChart, "Target::readDefinition: %d coded patches, the reference has %d",
                  controlPatchCount_, expectedPatchCount_);
        return PatchCountMismatch;
    }
    return Ok;
}

// Index 1 only counts the rows and keeps the parser's messages; index 2 gives the patches their
// colours and so needs the definition to be loaded. Another index is refused after parsing.
TargetIF::statusE Target::loadReferenceFromISO12642(const QString& text, unsigned index) {
    if (text.isEmpty()) {
        qCWarning(lcChart, "Target::loadReferenceFromISO12642: refData empty");
        return EmptyReference;
    }
    QBuffer device;
    device.setData(latin1Bytes(cleanedReferenceText(text)));
    device.open(QIODevice::ReadOnly);
    return readReference(&device, index);
}

std::string Target::cleanedReferenceText(const QString& text) {
    // The full text is the key, so reading the same reference with index 1 and then with index 2
    // cleans it once.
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
        // Zero makes a definition loaded afterwards fail its count check as soon as it has one
        // counted patch.
        expectedPatchCount_ = 0;
        qCWarning(lcChart, "Target::readReference: parser refused the reference: %s",
                  qUtf8Printable(errorText_));
        return ParseFailed;
    }
    // No patch is touched here, so this pass can run before the definition has made any.
    if (index == 1) {
        referenceMessages_ = parser.errorText();
        expectedPatchCount_ = parser.rowCount();
        return Ok;
    }
    if (index != 2) {
        qCWarning(lcChart, "Target::readReference: unknown load index %u", index);
        return NoReferenceColours;
    }

    // Also sets spectralPrefix_ when it finds spectral columns. The range search and the column
    // names below use that prefix, so this call has to come first.
    const ReferenceKind kind = referenceKind(parser);
    int start = 0;
    int end = 0;
    int step = 0;
    if (kind == NoReference) {
        errorText_ = QStringLiteral("no colour columns");
        qCWarning(lcChart,
                  "Target::readReference: the reference has no XYZ, LAB or spectral columns");
        return NoReferenceColours;
    }
    if (kind == SpectralReference && !findSpectralRange(parser, start, end, step)) {
        errorText_ = QStringLiteral("no complete spectral range");
        qCWarning(lcChart,
                  "Target::readReference: the %s columns form no complete evenly spaced range",
                  qUtf8Printable(spectralPrefix_));
        return NoReferenceColours;
    }

    const QString labColumns[] = {QStringLiteral("LAB_L"), QStringLiteral("LAB_A"),
                                  QStringLiteral("LAB_B")};
    const QString xyzColumns[] = {QStringLiteral("XYZ_X"), QStringLiteral("XYZ_Y"),
                                  QStringLiteral("XYZ_Z")};
    // Both ends belong to the range: 400 to 700 nm in steps of 10 gives 31. The other kinds have
    // no spectral columns and get 0.
    const int count = kind == SpectralReference ? (end - start) / step + 1 : 0;
    QStringList spectralColumns;
    for (int j = 0; j < count; ++j) {
        spectralColumns.append(spectralColumn(spectralPrefix_, start + j * step));
    }
    std::vector<double> spectrum(static_cast<size_t>(count));
    double largest = 0.0;

    // Every value is checked before any patch takes one, so a refused reference changes none.
    const QString* columns = kind == LabReference   ? labColumns
                             : kind == XYZReference ? xyzColumns
                                                    : nullptr;
    // A null columns pointer stands for spectral data: the names then come from spectralColumns,
    // and there are count of them instead of three.
    const int columnCount = columns ? 3 : count;
    // Reference rows beyond the number of patches are neither checked nor used.
    const int usedRows = std::min(parser.rowCount(), static_cast<int>(patches_.size()));
    std::vector<double> values(static_cast<size_t>(usedRows) * static_cast<size_t>(columnCount));
    for (int row = 0; row < usedRows; ++row) {
        for (int j = 0; j < columnCount; ++j) {
            const QString& column = columns ? columns[j] : spectralColumns[j];
            const QString text = parser.value(row, column);
            QString problem;
            // The values lie row after row in one vector: with three columns, row 2 and column 1
            // land at index 7. The second loop finds a row's first value by the same formula.
            double& value = values[static_cast<size_t>(row * columnCount + j)];
            if (!chartNumber(text, value, &problem)) {
                // The last three texts go in through one arg call, so that a percent sign with a
                // digit in the chart's own text is not taken for a placeholder. Rows are numbered
                // from 1 in the message.
                errorText_ = QStringLiteral("reference data row %1, field %2: \"%3\" %4")
                                 .arg(row + 1)
                                 .arg(column, text.left(40), problem);
                qCWarning(lcChart, "Target::readReference: %s", qUtf8Printable(errorText_));
                return BadReferenceValue;
            }
        }
    }

    // Counts reference rows, not patches. For the codes "I", "N", "N" the first "N" takes row 0
    // and the second row 1; counting the "I" patch would shift every colour after it.
    int row = 0;
    for (PatchIF* patch : patches_) {
        if (patch->type() == PatchIF::kIgnoredType) {
            continue;
        }
        // Patches left over when the rows run out keep the colour they had.
        if (row >= usedRows) {
            break;
        }
        const double* value = &values[static_cast<size_t>(row * columnCount)];
        switch (kind) {
        case LabReference:
            patch->setLab(value[0], value[1], value[2]);
            break;
        case XYZReference:
            patch->setXYZ(value[0], value[1], value[2]);
            break;
        default:
            for (int j = 0; j < count; ++j) {
                spectrum[static_cast<size_t>(j)] = value[j];
                // Taken over the whole reference, since a dark patch can stay below the threshold
                // even when the file is in percent.
                largest = std::max(largest, value[j]);
            }
            patch->setSpectrum(spectrum.data(), count, start, step, context);
            break;
        }
        ++row;
    }

    if (kind == SpectralReference) {
        // A second pass, because the choice between percent and fraction is known only after all
        // rows have been seen. With a largest value of 92.5 every spectrum is multiplied by 0.01,
        // so that value becomes 0.925.
        for (PatchIF* patch : patches_) {
            if (largest > kPercentThreshold) {
                patch->scaleSpectrum(0.01);
            }
            // Resampling is not part of PatchIF, so only patches of the own class get it. It
            // follows the scaling and brings them all to one grid, which lets the export describe
            // its spectral columns by a single range.
            if (auto* own = dynamic_cast<Patch*>(patch)) {
                own->resampleSpectrum(kKeptCount, kKeptStart, kKeptStep);
            }
        }
    }
    return Ok;
}

// Spectral columns win over XYZ and XYZ wins over LAB, wherever they stand in the table. The first
// spectral column also decides which prefix is used for all the others.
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

// Uses the range given in the text when it is plausible, otherwise works one out from the column
// names. It depends on spectralPrefix_ as referenceKind left it.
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
        qCWarning(lcChart,
                  "Target::findSpectralRange: unusable range %d-%d/%d in the text, reading the "
                  "columns",
                  givenStart, givenEnd, givenStep);
    }

    start = kNoStart;
    end = 0;
    int found = 0;
    for (int nm = kScanFirstNm; nm < kScanLimitNm; nm += kScanStepNm) {
        // Finds the lowest and highest wavelength present and counts the columns; gaps are not
        // noticed until the step has been worked out.
        if (parser.columnIndex(spectralColumn(spectralPrefix_, nm)) != -1) {
            start = std::min(start, nm);
            end = std::max(end, nm);
            ++found;
        }
    }
    // One column alone gives no step, and found - 1 below would be zero.
    if (start >= kNoStart || start >= end || found < 2) {
        return false;
    }
    // Columns at 400, 420 and so on up to 700 are 16, so the step is 300 / 15 = 20. With 400, 410
    // and 430 it comes out as 15, and the check below then misses 415 and refuses the range.
    step = (end - start) / (found - 1);
    for (int nm = start; nm < end; nm += step) {
        if (parser.columnIndex(spectralColumn(spectralPrefix_, nm)) == -1) {
            qCWarning(lcChart, "Target::findSpectralRange: %s is missing for a step of %d nm",
                      qUtf8Printable(spectralColumn(spectralPrefix_, nm)), step);
            return false;
        }
    }
    // The range goes back into the parser, whose getters return it from now on as if the text had
    // given it.
    parser.setSpectrumStart(start);
    parser.setSpectrumEnd(end);
    parser.setSpectrumIncrement(step);
    return true;
}

namespace {

// Patches hold device values on a 16-bit scale; the engine reads them on 0..255.
constexpr double kSixteenBitScale = 257.0;
// Full scale on the engine's side: 65535 / 257 is exactly 255. The tone curves work on 0..1 and
// are fed and read through this factor.
constexpr double kDeviceMaximum = 255.0;

// Brings its own quotes and line end, so each header line that uses it is complete.
const char kMaker[] = "\"Tolvenaris Velmor\"\n";

bool isControlI(const PatchIF& patch) {
    return patch.control() == QLatin1String("I");
}

// A number as "%<width>.<precision>lf" writes it in the C locale, and a tab.
void appendFixed(QByteArray& out, double value, int precision) {
    constexpr int kWidth = 6;
    // The largest double has 309 digits before the point; with sign, point and the few decimals
    // used here it still fits.
    char digits[400];
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    const int length = static_cast<int>(result.ptr - digits);
    // Only pads, never cuts: 7.5 with two decimals becomes "  7.50", while a longer number keeps
    // all its digits.
    if (length < kWidth) {
        out.append(kWidth - length, ' ');
    }
    out.append(digits, length);
    out.append('\t');
}

void appendInteger(QByteArray& out, unsigned long value) {
    char digits[24];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<int>(result.ptr - digits));
}

// A field of a data row: the engine splits rows at blanks and tabs, so an empty text or one
// holding them is quoted; quotes and line breaks inside would cut the row and are dropped.
QByteArray dataField(const QString& text) {
    QByteArray field;
    // An empty text becomes a pair of quotes, so the row keeps its number of fields. A name such
    // as A 1 is written as "A 1".
    bool quote = text.isEmpty();
    for (const char c : text.toLatin1()) {
        if (c == '"' || c == '\n' || c == '\r') {
            continue;
        }
        quote = quote || c == ' ' || c == '\t';
        field.append(c);
    }
    return quote ? '"' + field + '"' : field;
}

// The ILLUMINANT name: the standard name, else the custom file's base name.
QByteArray illuminantName(int illuminant, const QString& illuminantFile) {
    if (const char* name = csContext::illuminantName(illuminant)) {
        return name;
    }
    if (!illuminantFile.isEmpty() && QFileInfo::exists(illuminantFile)) {
        // dataField is used here to drop line breaks. The quotes it may add are removed again,
        // because referenceHeader puts its own around the name.
        QByteArray name = dataField(QFileInfo(illuminantFile).completeBaseName());
        name.replace('"', QByteArray());
        return name;
    }
    // Saving goes on with an empty name; a missing illuminant name does not stop the export.
    qCWarning(lcChart, "Target::saveForProfile: failed to set illuminant: '%s'",
              illuminantFile.toLatin1().constData());
    return QByteArray();
}

// The light of the photograph, in the measuring context: a standard illuminant, or the spectrum
// of the custom file (D50 when it cannot be used).
void setMeasuringIlluminant(csContext& context, csContext::Illuminant illuminant,
                            const QString& illuminantFile) {
    if (illuminant != csContext::Custom) {
        context.setIlluminant(illuminant);
        return;
    }
    // A custom light without a file leaves the context as it was constructed.
    if (illuminantFile.isEmpty()) {
        return;
    }
    const std::unique_ptr<IlluminantIF> light(IlluminantIF::create());
    QString errorText;
    const IlluminantIF::LoadError error = light->loadFromFile(illuminantFile, errorText);
    const int start = light->start();
    const int end = light->end();
    const int step = light->step();
    // The grid is checked even when loading reports no error, because the count below divides by
    // step and sizes a vector.
    if (error != IlluminantIF::NoError || start <= 0 || step <= 0 || end < start) {
        qCWarning(lcChart,
                  "Target::saveForProfile: illuminant file '%s' unusable (error %d) %s, D50 used",
                  qUtf8Printable(illuminantFile), static_cast<int>(error),
                  qUtf8Printable(errorText.simplified()));
        return;
    }
    // Both ends count: 380 to 780 nm in steps of 5 gives 81 values.
    const int count = (end - start) / step + 1;
    std::vector<float> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        values[static_cast<size_t>(i)] = static_cast<float>(light->value(i));
    }
    const Spectrum spectrum(values.data(), static_cast<uint32_t>(count),
                            static_cast<uint32_t>(start), static_cast<uint32_t>(step));
    context.coverSpectralRange(static_cast<uint32_t>(start), static_cast<uint32_t>(end),
                               static_cast<uint32_t>(step));
    context.setCustomIlluminant(spectrum);
}

// The device-value chain from a patch's 16-bit value to what the engine reads: illumination
// correction or channel factors, tone curve, scaling to the target maximum.
class DeviceValueChain {
public:
    // Keeps a reference to the target, which must outlive the chain. A null curve pointer leaves
    // its optional empty, and that is how toned later sees which curve to use.
    DeviceValueChain(const TargetIF& target, bool applyFactors, const kRYN_BezierLut* toneLut,
                     const kRYN_Spline1* toneSpline, double gamma, double targetMaximum,
                     TargetIF::DeviceValues source)
        : target_(target), applyFactors_(applyFactors), gamma_(gamma),
          targetMaximum_(targetMaximum), source_(source) {
        // The curves answer from tables they build on first use, so each call works on its own
        // copy.
        if (toneLut) {
            lut_ = *toneLut;
        }
        if (toneSpline) {
            spline_ = *toneSpline;
        }
    }

    // The brightest channel of the third set is the light's reference: each patch's values are
    // scaled by how much darker that channel is on it.
    void findIlluminationReference(const std::vector<const PatchIF*>& patches) {
        // One maximum per channel on the 0..255 scale. If the third set is all zero,
        // illuminationMaximum_ stays 0 and the correction is off for the whole run.
        double maxima[3] = {0.0, 0.0, 0.0};
        for (const PatchIF* patch : patches) {
            for (int c = 0; c < 3 && c < patch->valueCount(); ++c) {
                const double v = patch->value3(c) / kSixteenBitScale;
                if (v > maxima[c]) {
                    maxima[c] = v;
                }
            }
        }
        for (int c = 0; c < 3; ++c) {
            // Strictly greater, so of equally bright channels the lowest number is kept.
            if (maxima[c] > illuminationMaximum_) {
                illuminationMaximum_ = maxima[c];
                referenceChannel_ = c;
            }
        }
    }

    // The largest value after factors and tone over all patches, for the scaling to the target
    // maximum.
    void findScaleMaximum(const std::vector<const PatchIF*>& patches, int n) {
        for (int i = 0; i < n; ++i) {
            double largest = 0.0;
            for (const PatchIF* patch : patches) {
                if (i < patch->valueCount()) {
                    const double v = patch->value(i) / kSixteenBitScale;
                    if (v > largest) {
                        largest = v;
                    }
                }
            }
            // Each channel's largest value is sent through factor and curve once instead of every
            // patch's. This finds the largest result as long as the curve rises.
            const double result = toned(factored(largest, i, static_cast<unsigned>(n)));
            if (result > scaleMaximum_) {
                scaleMaximum_ = result;
            }
        }
    }

    double value(const PatchIF& patch, int i) {
        // Capture One's values have been through its white balance and film curve already.
        const bool captureOne = source_ == TargetIF::DeviceValues::CaptureOneTiff;
        double v = (captureOne ? patch.value2(i) : patch.value(i)) / kSixteenBitScale;
        // Noted on the measured value before any correction, so that the verdict concerns the
        // measurement and not what the curve makes of it.
        sawAboveZero_ = sawAboveZero_ || v > 0.0;
        sawNaN_ = sawNaN_ || std::isnan(v);
        if (captureOne) {
            // Returned before the scaling to the target maximum as well, so neither factors, curve
            // nor target maximum change these values.
            return v;
        }
        if (illuminationMaximum_ > 0.0) {
            const double reference = patch.value3(referenceChannel_) / kSixteenBitScale;
            if (reference > 0.0) {
                // With a maximum of 200 and 160 on this patch, a value of 80 becomes 100. A patch
                // whose reference is zero keeps its value, since there is nothing to divide by.
                v = v * illuminationMaximum_ / reference;
            }
            v = toned(v);
        } else if (const double film = measuredFilmValue(patch, i); !std::isnan(film)) {
            // The factors and the curve are already in this value; sending it through toned would
            // apply the curve twice.
            v = film;
        } else {
            v = toned(factored(v, i, static_cast<unsigned>(patch.valueCount())));
        }
        // A target maximum of 0 means no scaling. With a target of 240 and a scale maximum of 200,
        // a value of 100 becomes 120.
        if (targetMaximum_ != 0.0 && scaleMaximum_ > 0.0) {
            v = v * targetMaximum_ / scaleMaximum_;
        }
        return v;
    }

    // Also true as long as no value has been asked for, so it says something only after the rows
    // are made.
    bool suspicious() const { return sawNaN_ || !sawAboveZero_; }
    bool sawNaN() const { return sawNaN_; }
    bool sawAboveZero() const { return sawAboveZero_; }

private:
    // What Capture One makes of the patch's pixels, each through the factors and the film
    // curve: on a dark, noisy shot the curve of the pixels' mean is not their curves' mean. NaN
    // when the patch was not measured that way or the chain would not take that road.
    double measuredFilmValue(const PatchIF& patch, int i) const {
        // These are the conditions under which value would use both the factors and the spline.
        // Without one of them the film value would describe another chain than the one in force.
        if (!spline_ || !applyFactors_ ||
            !target_.factorsValid(static_cast<unsigned>(patch.valueCount()))) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        return patch.filmValue(i) / kSixteenBitScale;
    }

    double factored(double v, int i, unsigned valueCount) const {
        // The illumination correction replaces the channel factors, so the two are never applied
        // together. Factors that are not all positive are left out as a set.
        if (illuminationMaximum_ > 0.0 || !applyFactors_ || !target_.factorsValid(valueCount)) {
            return v;
        }
        v *= target_.factor(static_cast<unsigned>(i));
        if (v <= 0.0) {
            return 0.0;
        }
        // Holds the result at full scale: 180 with a factor of 1.5 would be 270 and becomes 255,
        // so the curve gets at most 1.0. NaN fails both comparisons and passes through.
        return v >= kDeviceMaximum ? kDeviceMaximum : v;
    }

    double toned(double v) {
        // The spline is the film curve itself; its table is a coarse sampling of it, far off in
        // the darks, kept for a job that has no spline.
        if (spline_) {
            return kDeviceMaximum * spline_->value(v / kDeviceMaximum, 1.0);
        }
        if (lut_) {
            return kDeviceMaximum * lut_->value(v / kDeviceMaximum);
        }
        // Used only when there is neither spline nor table. With a gamma of 2.2 a value of 64
        // becomes about 136; 0 and 1 leave values as they are.
        if (gamma_ != 0.0 && gamma_ != 1.0) {
            return kDeviceMaximum * std::pow(v / kDeviceMaximum, 1.0 / gamma_);
        }
        return v;
    }

    const TargetIF& target_;
    bool applyFactors_;
    std::optional<kRYN_BezierLut> lut_;
    std::optional<kRYN_Spline1> spline_;
    double gamma_;
    double targetMaximum_;
    TargetIF::DeviceValues source_;
    // Zero means no illumination correction. value and factored both test it to choose between the
    // correction and the channel factors.
    double illuminationMaximum_ = 0.0;
    int referenceChannel_ = 0;
    double scaleMaximum_ = 0.0;
    bool sawAboveZero_ = false;
    bool sawNaN_ = false;
};

// A count of 0 means no spectral columns. Header and rows both go by this one range, which keeps
// the number of columns and of values per row equal.
struct SpectralRange {
    int start = 0;
    int end = 0;
    int step = 0;
    int count = 0;
};

QByteArray commonHeader() {
    QByteArray header = "IS12642\n";
    for (const char* keyword : {"DESCRIPTOR\t", "MATERIAL\t", "MANUFACTURER\t"}) {
        header += keyword;
        header += kMaker;
    }
    return header;
}

QByteArray referenceHeader(const QByteArray& illuminant, csContext::Observer observer,
                           const SpectralRange& spectra) {
    QByteArray header = commonHeader();
    header += "ILLUMINANT\t\"" + illuminant + "\"\n";
    header += observer == csContext::CIE1964_10Degree ? "OBSERVER\t\"10\"\n" : "OBSERVER\t\"2\"\n";
    header += "CREATED\t\"xxx\"\nPROD_DATE\t\"xxx\"\nSERIAL\t";
    header += kMaker;
    header += "NUMBER_OF_FIELDS\t";
    // The five others are SAMPLE_ID, CONTROL and the three LAB columns, so 31 wavelengths give 36
    // fields.
    appendInteger(header, static_cast<unsigned long>(spectra.count + 5));
    header += "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCONTROL\tLAB_L\tLAB_A\tLAB_B";
    if (spectra.count > 0) {
        header += '\t';
        for (int nm = spectra.start; nm <= spectra.end; nm += spectra.step) {
            header += "R_";
            appendInteger(header, static_cast<unsigned long>(nm));
            header += '\t';
        }
    }
    // Has to stay the last thing in the header: ProfileInputFile takes the header's length as the
    // position of the count. The same holds for measurementHeader.
    header += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t";
    return header;
}

QByteArray measurementHeader(int n) {
    QByteArray header = commonHeader();
    header += "CREATED\t\"xxx\"\nPROD_DATE\t\"xxx\"\nSERIAL\t";
    header += kMaker;
    header += "KEYWORD\t\"CONTROL\"\nNUMBER_OF_FIELDS\t";
    // SAMPLE_ID and CONTROL come on top of the device channels. Four channels give six fields, the
    // last of them named MCLR_4.
    appendInteger(header, static_cast<unsigned long>(n + 2));
    header += "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCONTROL";
    const char* const rgb[] = {"\tRGB_R", "\tRGB_G", "\tRGB_B"};
    for (int i = 0; i < n; ++i) {
        if (i < 3) {
            header += rgb[i];
        } else {
            header += "\tMCLR_";
            appendInteger(header, static_cast<unsigned long>(i + 1));
        }
    }
    header += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t";
    return header;
}

// L*a*b* of the patch under the measuring context's light, read against the Lab context's
// white; the patch is left on the default context.
void patchLab(PatchIF& patch, const csContext& measuring, const csContext& labContext,
              double lab[3]) {
    // The patch computes its XYZ under the context it is given, so all three values are read
    // before the context is taken away again.
    patch.setContext(&measuring);
    float xyz[3];
    for (int i = 0; i < 3; ++i) {
        xyz[i] = patch.xyz(i);
    }
    // Must not be left out: the measuring context is a local of saveForProfile, and the patch
    // would keep a pointer to it after it is gone.
    patch.setContext(nullptr);
    // No chromatic adaptation: the light's XYZ pass unchanged to the Lab white.
    constexpr float kAdaptation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float adapted[3];
    for (int r = 0; r < 3; ++r) {
        double sum = 0.0;
        for (int c = 0; c < 3; ++c) {
            sum += static_cast<double>(kAdaptation[r][c]) * xyz[c];
        }
        adapted[r] = static_cast<float>(sum);
    }
    float result[3];
    labContext.XYZtoLab(adapted, result);
    for (int i = 0; i < 3; ++i) {
        lab[i] = result[i];
    }
}

} // namespace

// Writes one row per patch to each of the two files. A run over several charts begins with
// startNew, passes the returned count and positions into each further call and sets finishData on
// the last. These three are changed only after both files have been replaced, so a failed call
// leaves them usable for another try. suspiciousData is a warning beside the result: the files are
// written even when it is true.
bool Target::saveForProfile(const QString& referencePath, const QString& measurementPath,
                            bool startNew, bool finishData, unsigned long& setCount,
                            unsigned long& referenceSetsPosition,
                            unsigned long& measurementSetsPosition, csContext::Observer observer,
                            csContext::Illuminant illuminant, const QString& illuminantFile,
                            bool& suspiciousData, bool applyFactors, const kRYN_BezierLut* toneLut,
                            const kRYN_Spline1* toneSpline, double gamma, double targetMaximum,
                            bool noSpectra, DeviceValues deviceValues) {
    // Nothing has been seen until the rows are made.
    suspiciousData = true;

    // The whole grid is checked before anything is written: every position needs a patch, and
    // none may hold more values than the columns the first one with values gives.
    std::vector<PatchIF*> grid;
    for (int y = 0; y < rows_; ++y) {
        for (int x = 0; x < columns_; ++x) {
            PatchIF* patch = this->patch(static_cast<unsigned>(x), static_cast<unsigned>(y));
            if (!patch) {
                qCWarning(lcChart, "Target::saveForProfile: no patch at column %d, row %d", x, y);
                return false;
            }
            // Row by row from the top left, which fixes the order of the rows in both files.
            grid.push_back(patch);
        }
    }
    int n = 0;
    for (const PatchIF* patch : grid) {
        if (patch->valueCount() > 0) {
            n = patch->valueCount();
            break;
        }
    }
    if (n == 0) {
        qCWarning(lcChart, "Target::saveForProfile: no patch holds device values");
        return false;
    }
    for (const PatchIF* patch : grid) {
        if (patch->valueCount() > n) {
            qCWarning(lcChart,
                      "Target::saveForProfile: patch \"%s\" holds %d device values, the first %d",
                      qUtf8Printable(patch->name()), patch->valueCount(), n);
            return false;
        }
    }
    // Row numbers start at 0 in a new file and go on from the rows already there when appending,
    // so setCount is not read for a new file.
    const unsigned long first = startNew ? 0 : setCount;
    // Compared by subtraction, after making sure that first is not above the maximum, so nothing
    // can wrap. With 999990 rows present only 9 more fit, and a chart of 24 patches is refused.
    if (first > ProfileInputFile::maxSetCount ||
        grid.size() > ProfileInputFile::maxSetCount - first) {
        qCWarning(lcChart,
                  "Target::saveForProfile: %lu rows after %lu exceed the %lu a file can count",
                  static_cast<unsigned long>(grid.size()), first, ProfileInputFile::maxSetCount);
        return false;
    }

    SpectralRange spectra;
    if (!noSpectra) {
        for (const PatchIF* patch : grid) {
            // The first patch with a usable spectrum sets the columns for all rows. The step is
            // tested because it is -1 for a colour without a spectrum, and it divides below.
            if (patch->hasSpectrum() && patch->spectrumStep() > 0) {
                spectra.start = patch->spectrumStart();
                spectra.end = patch->spectrumEnd();
                spectra.step = patch->spectrumStep();
                spectra.count = (spectra.end - spectra.start) / spectra.step + 1;
                break;
            }
        }
    }
    csContext measuring;
    csContext labContext;
    if (spectra.count > 0) {
        for (csContext* context : {&measuring, &labContext}) {
            context->setSpectralRange(static_cast<uint32_t>(spectra.start),
                                      static_cast<uint32_t>(spectra.end),
                                      static_cast<uint32_t>(spectra.step));
        }
    }
    measuring.setObserver(observer);
    labContext.setObserver(observer);
    // Only the measuring context gets the light of the photograph. labContext stays at its default
    // illuminant, whose white the L*a*b* values refer to.
    setMeasuringIlluminant(measuring, illuminant, illuminantFile);

    std::vector<const PatchIF*> valued;
    for (const PatchIF* patch : grid) {
        if (patch->valueCount() > 0) {
            valued.push_back(patch);
        }
    }
    DeviceValueChain chain(*this, applyFactors, toneLut, toneSpline, gamma, targetMaximum,
                           deviceValues);
    // Must run before findScaleMaximum, which drops the channel factors when an illumination
    // reference exists, and both before the first call of value. The other order would scale by a
    // maximum that does not belong to the values written.
    chain.findIlluminationReference(valued);
    chain.findScaleMaximum(valued, n);

    ProfileInputFile reference(referencePath);
    ProfileInputFile measurement(measurementPath);
    if (startNew) {
        // A new file is not read at this point; its old content matters only when the pair is
        // replaced.
        reference.startNew(
            referenceHeader(illuminantName(illuminant, illuminantFile), observer, spectra));
        measurement.startNew(measurementHeader(n));
    } else if (!reference.openForAppend(referenceSetsPosition) ||
               !measurement.openForAppend(measurementSetsPosition)) {
        qCWarning(lcChart,
                  "Target::saveForProfile: the files to append to are not those of this run");
        return false;
    }

    unsigned long count = first;
    QByteArray measurementRows;
    QByteArray referenceRows;
    for (PatchIF* patch : grid) {
        // When appending, patches with a primary lose their code: "PC" and "GBW" are written as
        // "N", while "GB", whose primary is 0, stays.
        const QByteArray control =
            !startNew && patch->primary() != 0 ? QByteArray("N") : dataField(patch->control());
        // Both files get the same number and the same CONTROL field for a patch, so their rows
        // correspond one to one.
        appendInteger(measurementRows, count);
        measurementRows += '\t' + control + '\t';
        for (int i = 0; i < patch->valueCount(); ++i) {
            appendFixed(measurementRows, chain.value(*patch, i), 2);
        }
        measurementRows += '\n';

        // An "I" patch has no reference colour. Its L*a*b* and spectrum are written as zeros to
        // fill the columns, while its device values are written like the others.
        const bool unmeasured = isControlI(*patch);
        double lab[3] = {0.0, 0.0, 0.0};
        if (!unmeasured) {
            patchLab(*patch, measuring, labContext, lab);
        }
        appendInteger(referenceRows, count);
        referenceRows += '\t' + control + '\t';
        for (const double component : lab) {
            appendFixed(referenceRows, component, 2);
        }
        const Spectrum* spectrum = patch->spectrum();
        for (int j = 0; j < spectra.count; ++j) {
            double value = 0.0;
            if (!unmeasured && spectrum) {
                // Values go by position, not by wavelength. A spectrum shorter than the columns
                // repeats its last value: with 20 values and 31 columns, columns 20 to 30 take
                // value 19.
                value =
                    spectrum->values()[std::min(static_cast<uint32_t>(j), spectrum->count() - 1)];
            }
            appendFixed(referenceRows, value, 4);
        }
        referenceRows += '\n';
        ++count;
    }
    // Read only here, because the chain gathers its findings while the rows are made.
    suspiciousData = chain.suspicious();
    if (suspiciousData) {
        qCWarning(lcChart, "Target::saveForProfile: found NaN: %d, pixel values != 0: %d",
                  chain.sawNaN() ? 1 : 0, chain.sawAboveZero() ? 1 : 0);
    }

    reference.append(referenceRows);
    measurement.append(measurementRows);
    // END_DATA goes behind the rows just added; once it is in the file, openForAppend refuses to
    // add more.
    if (finishData) {
        reference.finish();
        measurement.finish();
    }
    // Numbering began at 0, so after the loop count is the total in the file: 24 earlier rows and
    // 24 new ones give 48.
    reference.setSetCount(count);
    measurement.setSetCount(count);
    if (!ProfileInputFile::replaceBoth(reference, measurement)) {
        return false;
    }
    // Handed out only now that both files are on the disk. When appending, the positions are the
    // ones passed in.
    setCount = count;
    referenceSetsPosition = reference.setsPosition();
    measurementSetsPosition = measurement.setsPosition();
    return true;
}

// Changes the reference colours in place, starting from their present lightness, so a second call
// lifts them once more.
void Target::adjustReferenceLightness() {
    // Lifts the mid-tones: 127 of 255 becomes 150, the ends stay.
    const std::pair<int, int> curve[] = {{0, 0}, {127, 150}, {255, 255}};
    std::vector<std::pair<float, float>> points;
    for (const auto& [x, y] : curve) {
        // Brings the 0..255 points to the L* scale of 0..100: an L* of about 49.8 is raised to
        // about 58.8.
        points.emplace_back(static_cast<float>(x / 2.55), static_cast<float>(y / 2.55));
    }
    const csContext context;
    for (PatchIF* patch : patches_) {
        if (patch->type() == PatchIF::kIgnoredType) {
            continue;
        }
        float lab[3];
        float xyz[3];
        for (int i = 0; i < 3; ++i) {
            lab[i] = patch->lab(i);
            xyz[i] = patch->xyz(i);
        }
        // The getters return zeros when there is no colour, so three zeros are read as absent. A
        // true black treated that way loses nothing, because the curve leaves 0 at 0.
        const auto allZero = [](const float v[3]) {
            return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
        };
        // Decides which form the colour is written back in: as L*a*b* when the patch gives one,
        // otherwise as XYZ after a round trip through the local context.
        const bool ownLab = !allZero(lab);
        if (!ownLab && allZero(xyz)) {
            continue;
        }
        if (!ownLab) {
            context.XYZtoLab(xyz, lab);
            if (allZero(lab)) {
                continue;
            }
        }
        // Only the lightness goes through the curve; a* and b* are written back as they were read.
        const float lightness = evaluateSpline(points, 1.0f, lab[0]);
        if (ownLab) {
            patch->setLab(lightness, lab[1], lab[2]);
        } else {
            float adjusted[3];
            context.LabtoXYZ(lightness, lab[1], lab[2], &adjusted[0], &adjusted[1], &adjusted[2]);
            patch->setXYZ(adjusted[0], adjusted[1], adjusted[2]);
        }
    }
}
