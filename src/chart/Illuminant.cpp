/*
 * Turns an illuminant file into one averaged value per wavelength on an even grid. loadFromFile
 * reads the file into memory, parses it, derives start, end and step from the column names, checks
 * that each grid column exists and then averages the rows. The members are assigned only after the
 * last check, so a failed load keeps the earlier illuminant. The accessors take empty values to
 * mean that nothing is loaded and then report zeros.
 */
#include "Illuminant.h"

#include "ChartLog.h"
#include "ChartNumber.h"
#include "ISO12642_QFile_Scanner.h"
#include "TolvenarisFile_Parser.h"
#include "data/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {

// No prefix begins another, so a column matches at most one and the order of the list does not
// matter.
const char* const kWavelengthPrefixes[] = {"R_", "nm", "SPECTRAL_"};

// The step of a file with a single wavelength column.
constexpr int kSingleColumnStep = 1000;

// Missing columns named in the error text; a wider gap is cut short, so that a range of absurd
// wavelengths costs no more than the columns there are.
constexpr int kMaxListedMissing = 16;

// An illuminant file is a few kilobytes of spectral powers.
constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

// The wavelength of a column, 0 when the rest of the name is not a whole number of nm.
int wavelengthOf(const QString& column, int prefixLength) {
    bool ok = false;
    const int nm = column.midRef(prefixLength).toInt(&ok, 10);
    // The 0 still enters the range: with R_x, R_380 and R_390 the grid would start at 0, R_0 is
    // not found, and the load ends in MissingSpectralColumns.
    return ok && nm >= 0 ? nm : 0;
}

} // namespace

IlluminantIF* IlluminantIF::create() {
    return new Illuminant;
}

Illuminant::Illuminant() = default;

Illuminant::~Illuminant() {
    qCDebug(lcChart, "Name des Illuminant: %s", qUtf8Printable(name_));
}

// Goes through the accessors, so that zeros are stored while nothing is loaded. None of the
// pointers may be null.
void Illuminant::range(int* start, int* end, int* step) const {
    *start = this->start();
    *end = this->end();
    *step = this->step();
}

// The index counts grid steps, not nm: for 380 to 730 in steps of 10, index 35 gives the value at
// 730, while 36 would be 740 and gives 0.0. The product is formed in long long because a large
// index times the step can exceed int.
double Illuminant::value(int i) const {
    if (values_.empty() || i < 0 ||
        static_cast<long long>(step_) * i + start_ > static_cast<long long>(end_) ||
        static_cast<size_t>(i) >= values_.size()) {
        return 0.0;
    }
    return values_[static_cast<size_t>(i)];
}

int Illuminant::start() const {
    return values_.empty() ? 0 : start_;
}

int Illuminant::end() const {
    return values_.empty() ? 0 : end_;
}

int Illuminant::step() const {
    return values_.empty() ? 0 : step_;
}

const QString& Illuminant::name() const {
    return name_;
}

void Illuminant::setName(const QString& name) {
    name_ = name;
}

// errorText is written only for ParseFailed, MissingSpectralColumns and BadValue; the other
// results leave the caller's text untouched.
IlluminantIF::LoadError Illuminant::loadFromFile(const QString& path, QString& errorText) {
    std::string bytes;
    const RegularFile::Status status =
        RegularFile::read(QFile::encodeName(path).constData(), kMaxFileBytes, bytes);
    if (status != RegularFile::Read) {
        qCWarning(lcChart, "Illuminant::loadFromFile: %s %s", qUtf8Printable(path),
                  RegularFile::describe(status));
        return CannotOpen;
    }
    QBuffer file;
    // The size limit of the read keeps the byte count well within int.
    file.setData(bytes.data(), static_cast<int>(bytes.size()));
    file.open(QIODevice::ReadOnly);
    // The scanner points to the buffer and the parser to the scanner, so they must be declared in
    // this order to be destroyed in the reverse one.
    ISO12642_QFile_Scanner scanner(&file);
    TolvenarisFile_Parser parser(&scanner);
    const int parsed = parser.parse();
    file.close();
    if (parsed != 0) {
        errorText = parser.errorText();
        qCWarning(lcChart, "Illuminant::loadFromFile: parser refused %s: %s", qUtf8Printable(path),
                  qUtf8Printable(errorText));
        return ParseFailed;
    }
    const int rowCount = parser.rowCount();
    if (rowCount < 1) {
        qCWarning(lcChart, "Illuminant::loadFromFile: %s has no data rows", qUtf8Printable(path));
        return NoData;
    }
    const QStringList columns = parser.dataColumnNames();
    qCDebug(lcChart, "columns: %s", qUtf8Printable(columns.join(QLatin1Char(','))));

    QString prefix;
    std::vector<int> wavelengths;
    for (const QString& column : columns) {
        if (column.isEmpty() || parser.columnIndex(column) == -1) {
            continue;
        }
        // The first column that matches fixes the prefix for the whole file. Columns with another
        // prefix are ignored, so two spectral series are not mixed.
        if (prefix.isEmpty()) {
            for (const char* candidate : kWavelengthPrefixes) {
                if (column.startsWith(QLatin1String(candidate))) {
                    prefix = QLatin1String(candidate);
                    break;
                }
            }
        }
        if (!prefix.isEmpty() && column.startsWith(prefix)) {
            wavelengths.push_back(wavelengthOf(column, prefix.size()));
        }
    }
    if (wavelengths.empty()) {
        qCWarning(lcChart, "Illuminant::loadFromFile: %s has no wavelength columns",
                  qUtf8Printable(path));
        return NoSpectralColumns;
    }

    // Sorted, so that columns in any order give the same range and step.
    std::sort(wavelengths.begin(), wavelengths.end());
    // A repeated wavelength would make a gap of 0, and the division by the step below would fail.
    wavelengths.erase(std::unique(wavelengths.begin(), wavelengths.end()), wavelengths.end());
    const int start = wavelengths.front();
    const int end = wavelengths.back();
    // The step becomes the smallest gap between neighbours, starting from the full range, which no
    // gap exceeds. A single column has no gap and takes the constant, which gives a count of 1.
    int step = wavelengths.size() == 1 ? kSingleColumnStep : end - start;
    for (size_t i = 1; i < wavelengths.size(); ++i) {
        step = std::min(step, wavelengths[i] - wavelengths[i - 1]);
    }

    // For 380, 390 and 410 the step is 10 and the count (410 - 380) / 10 + 1 = 4, so the column
    // for 400 is reported as missing.
    const long long count = (static_cast<long long>(end) - start) / step + 1;
    QString missing;
    int missingCount = 0;
    for (long long i = 0; i < count; ++i) {
        // The name is rebuilt from the number and must match exactly: R_0380 counts as 380 above
        // but is not found as R_380 here.
        const QString column = prefix + QString::number(start + i * step);
        if (parser.columnIndex(column) != -1) {
            continue;
        }
        if (++missingCount > kMaxListedMissing) {
            missing += QStringLiteral(" ...");
            break;
        }
        missing += QLatin1Char(' ') + column;
    }
    if (!missing.isEmpty()) {
        errorText = missing;
        qCWarning(lcChart, "Illuminant::loadFromFile: %s lacks the columns%s", qUtf8Printable(path),
                  qUtf8Printable(missing));
        return MissingSpectralColumns;
    }

    // Every grid column is known to exist from here on, so the count cannot exceed the number of
    // columns and may size the arrays.
    std::vector<int> columnIndexes;
    for (long long i = 0; i < count; ++i) {
        columnIndexes.push_back(parser.columnIndex(prefix + QString::number(start + i * step)));
    }
    std::vector<double> sums(static_cast<size_t>(count), 0.0);
    for (int row = 0; row < rowCount; ++row) {
        for (size_t i = 0; i < sums.size(); ++i) {
            const QString text = parser.value(row, columnIndexes[i]);
            double value = 0.0;
            QString problem;
            // One bad cell refuses the whole file, so that each mean rests on all the rows.
            if (!chartNumber(text, value, &problem)) {
                errorText = QStringLiteral("%1: data row %2, field %3: \"%4\" %5")
                                .arg(path)
                                .arg(row + 1)
                                .arg(prefix + QString::number(start + static_cast<int>(i) * step),
                                     text.left(40), problem);
                qCWarning(lcChart, "Illuminant::loadFromFile: %s", qUtf8Printable(errorText));
                return BadValue;
            }
            sums[i] += value;
        }
    }
    // At least one row is certain here, so the division is defined; rows with 10 and 14 give 12.
    for (double& sum : sums) {
        sum /= rowCount;
    }
    values_ = std::move(sums);
    start_ = start;
    end_ = end;
    step_ = step;
    qCDebug(lcChart, "ciespace: %d-%d/%d nm", start_, end_, step_);
    return NoError;
}
