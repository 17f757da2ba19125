/*
 * Draws a chart picture from the RGB device values of a measurement text. The values and settings
 * are read and checked first, then the grid and the picture size are worked out, and only after
 * that is a temporary TIFF opened and filled scanline by scanline from the top. One row buffer
 * serves the whole picture: it is refilled for each chart row and written pixelsPerPatch times.
 * The picture takes its target name only in the commit at the very end, so an earlier return
 * leaves just the clean-up to the destructors.
 */
#include "RenderChartTiff.h"

#include "ImageLog.h"
#include "data/CgatsReader.h"
#include "data/MeasurementSet.h"
#include "data/ProfileOutputFile.h"

#include <QtGlobal>

#include <tiffio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

// In pixels, on each of the four sides, so width and height both grow by 40.
constexpr int kFrame = 20;
constexpr int64_t kMaxSide = 65535;
constexpr std::size_t kValueCapacity = 64;

// The number at the start of `text` after blanks, as scanf's "%f" or "%d" would find it.
template <typename Number> std::optional<Number> leadingNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the number is ignored: "12 columns" gives 12. No digits at all, or a number too
    // large for the type, gives no value.
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// A key's value, without the carriage return that a CRLF text leaves at its end.
std::string keyValue(const char* textFile, const char* key) {
    char buffer[kValueCapacity] = {};
    if (ReadFileKeyValue(textFile, key, buffer, sizeof buffer) != 0)
        return {};
    std::string value(buffer);
    while (!value.empty() && value.back() == '\r')
        value.pop_back();
    return value;
}

// A full-scale value from the text: only a finite positive number counts.
std::optional<double> fullScaleValue(const char* textFile, const char* key) {
    // The view refers to a temporary string that lives until the end of this statement; only the
    // number outlasts it.
    const std::optional<double> value = leadingNumber<double>(keyValue(textFile, key));
    // std::from_chars also accepts "inf" and "nan", which would spoil the division in sample.
    if (value && std::isfinite(*value) && *value > 0.0)
        return value;
    return std::nullopt;
}

// Maps 0..fullScale to 0..65535, rounding down: 128 at full scale 255 gives 32896, 50 at full
// scale 100 gives 32767. Clamping comes before the cast because converting a double outside the
// range of uint16_t is undefined.
uint16_t sample(float value, double fullScale) {
    const double scaled = std::trunc(double(value) * 65535.0 / fullScale);
    return uint16_t(std::clamp(scaled, 0.0, 65535.0));
}

// The descriptor decides where the bytes go; libtiff uses the name for its messages.
TIFF* openTiffForWriting(int descriptor, const char* name) {
    return TIFFFdOpen(descriptor, name, "w");
}

// A TIFF written through the program's one output-file writer: libtiff writes to a second
// descriptor of the temporary file, which replaces the target only once complete.
class TemporaryTiff {
public:
    explicit TemporaryTiff(const std::string& target) {
        if (!file_.open(target))
            return;
        // TIFFClose closes the descriptor it was given, so libtiff gets a duplicate and file_
        // keeps its own.
        const int descriptor = dup(fileno(file_.stream()));
        if (descriptor < 0)
            return;
        // When opening fails libtiff has not taken over the descriptor, and it has to be closed
        // here.
        tiff_ = openTiffForWriting(descriptor, target.c_str());
        if (!tiff_)
            close(descriptor);
    }
    ~TemporaryTiff() {
        if (tiff_)
            TIFFClose(tiff_);
    }
    TemporaryTiff(const TemporaryTiff&) = delete;
    TemporaryTiff& operator=(const TemporaryTiff&) = delete;

    TIFF* tiff() const { return tiff_; }

    // Call at most once, and only when tiff() is not null. TIFFClose returns no result, so the
    // flush before it tells whether the pending data could be written. The TIFF is closed before
    // file_ is committed so that nothing is still to be written when the file takes its name.
    bool commit() {
        const bool flushed = TIFFFlush(tiff_) == 1;
        TIFFClose(tiff_);
        tiff_ = nullptr;
        if (!flushed) {
            file_.discard();
            return false;
        }
        return file_.commit();
    }

private:
    ProfileOutputFile file_;
    // Owned. Null after a failed constructor, which is how the caller learns of it, and again
    // after commit, so that the destructor does not close it twice.
    TIFF* tiff_ = nullptr;
};

} // namespace

int RenderChartTiff(const char* textFile, const char* tiffFile, int columns, int rows,
                    int pixelsPerPatch) {
    // rows is not checked here: a value that does not fit the record count, zero and negative ones
    // included, is replaced below.
    if (!textFile || !tiffFile || columns < 1 || pixelsPerPatch < 1)
        return -1;

    MeasurementSet set;
    if (ReadCGATSMeasurements(textFile, set) != 0 || set.count < 1 ||
        set.dataSpace != MeasurementSet::kRGB)
        return -1;
    const int count = set.count;

    double fullScale = 255.0;
    // "MaxValue=" is applied second and wins over "DataRange=", but never goes below 255: 1023
    // gives 1023, 100 gives 255.
    if (const auto range = fullScaleValue(textFile, "DataRange="))
        fullScale = *range;
    if (const auto maximum = fullScaleValue(textFile, "MaxValue="))
        fullScale = std::max(*maximum, 255.0);
    const std::string make = keyValue(textFile, "CameraMake=");
    const std::string model = keyValue(textFile, "CameraModel=");
    const std::string uniqueModel = keyValue(textFile, "UniqueCameraModel=");

    // A value the reader could not read is left unset; drawn, it would pass for a measured black.
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            const float value = set.records[i].device[c];
            if (!std::isfinite(value) || value == kUnsetValue)
                return -1;
        }
    }

    int64_t chartRows = rows;
    // The caller's rows count only when the grid matches the records exactly. For 24 records in 6
    // columns, rows = 5 would make 30 cells, so 24 / 6 = 4 rows are used. Fewer records than
    // columns give 0 rows, which the size check refuses unless the comment line supplies another
    // column count.
    if (int64_t(columns) * rows != count)
        chartRows = count / columns;
    char comment[kValueCapacity] = {};
    if (ReadCGATSComment(textFile, comment, sizeof comment) == 0) {
        if (const auto commentColumns = leadingNumber<int>(comment)) {
            if (*commentColumns < 1)
                return -1;
            columns = *commentColumns;
            // Rounded up so that a partly filled last row is kept: 100 records in 12 columns give
            // (100 + 11) / 12 = 9 rows, with 8 of the 108 cells left white.
            chartRows = (count + int64_t(columns) - 1) / columns;
        }
    }
    // Computed in 64 bits, since the product of two large int values would overflow before the
    // limit could be checked.
    const int64_t width = int64_t(pixelsPerPatch) * columns + 2 * kFrame;
    const int64_t height = int64_t(pixelsPerPatch) * chartRows + 2 * kFrame;
    if (chartRows < 1 || width > kMaxSide || height > kMaxSide)
        return -1;

    // Records in column order fill each column from the top before the next one.
    const bool byColumns =
        FileContainsText(textFile, "TOP_LEFT") && FileContainsText(textFile, "BY_COLUMNS");
    // For 4 rows and 3 columns, the cell at row 1, column 2 is record 1 * 3 + 2 = 5 in row order
    // and 2 * 4 + 1 = 9 in column order. The result may lie past the last record; the caller
    // checks that.
    auto recordAt = [&](int64_t row, int64_t column) {
        return byColumns ? column * chartRows + row : row * columns + column;
    };

    // Opened only after all input checks, so refused input never creates a temporary file.
    TemporaryTiff file(tiffFile);
    TIFF* tiff = file.tiff();
    if (!tiff) {
        qCWarning(lcImage, "RenderChartTiff: Error, cannot create %s", tiffFile);
        return -1;
    }
    // TIFFSetField is variadic and converts nothing, so the casts must give the type libtiff reads
    // for these tags. The layout tags have to be set before the first scanline is written.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    if (!uniqueModel.empty())
        TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, uniqueModel.c_str());
    TIFFSetField(tiff, TIFFTAG_MAKE, make.c_str());
    TIFFSetField(tiff, TIFFTAG_MODEL, model.c_str());

    const std::size_t rowSamples = std::size_t(width) * 3;
    const std::unique_ptr<uint16_t, void (*)(void*)> row(
        static_cast<uint16_t*>(_TIFFmalloc(tmsize_t(rowSamples * sizeof(uint16_t)))), _TIFFfree);
    if (!row)
        return -1;
    uint32_t nextRow = 0;
    // Writes the present buffer `repeat` times. nextRow lives outside the lambda, so successive
    // calls continue down the picture, as LZW data has to be written in sequence.
    auto writeRows = [&](int64_t repeat) {
        for (int64_t i = 0; i < repeat; ++i) {
            if (TIFFWriteScanline(tiff, row.get(), nextRow++, 0) != 1)
                return false;
        }
        return true;
    };

    std::fill_n(row.get(), rowSamples, uint16_t(0));
    if (!writeRows(kFrame))
        return -1;
    for (int64_t r = 0; r < chartRows; ++r) {
        // Starts behind the left frame and writes exactly columns * pixelsPerPatch pixels, so both
        // side frames keep the zeros of the first fill.
        uint16_t* pixel = row.get() + 3 * kFrame;
        for (int c = 0; c < columns; ++c) {
            const int64_t record = recordAt(r, c);
            uint16_t rgb[3] = {65535, 65535, 65535};
            if (record < count) {
                for (int k = 0; k < 3; ++k)
                    rgb[k] = sample(set.records[record].device[k], fullScale);
            }
            for (int p = 0; p < pixelsPerPatch; ++p, pixel += 3)
                std::copy_n(rgb, 3, pixel);
        }
        if (!writeRows(pixelsPerPatch))
            return -1;
    }
    // The buffer still holds the last row of patches and must be blackened again for the bottom
    // frame.
    std::fill_n(row.get(), rowSamples, uint16_t(0));
    if (!writeRows(kFrame) || !file.commit())
        return -1;
    return 0;
}
