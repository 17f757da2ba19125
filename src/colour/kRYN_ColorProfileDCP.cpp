/*
 * Reads a camera profile, a TIFF-like list of tagged entries, and uses it to turn camera RGB into
 * XYZ relative to D50. Parsing fills the matrices, tables and tone curve in one pass and passes
 * over entries it cannot use. Evaluation has two stages: prepareEvaluation() blends the data of
 * the two calibration illuminants for the current colour temperature, then evaluate() runs each
 * colour through the matrix, the tone curve and the hue and saturation map, in that order. A
 * prepared Evaluation is valid only while the profile and its temperature stay the same.
 */
#include "kRYN_ColorProfileDCP.h"

#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMath.h"

#include "data/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Camera profiles with the largest hue and look tables stay far below this.
constexpr std::size_t kMaxCameraProfileBytes = std::size_t{64} << 20;

// The numbers are the tags as stored in the file; parse() switches on them and ignores others.
enum Tag : uint16_t {
    ColorMatrix1 = 50721,
    ColorMatrix2 = 50722,
    DNGPrivateData = 50740,
    CalibrationIlluminant1 = 50778,
    CalibrationIlluminant2 = 50779,
    ProfileName = 50936,
    ProfileHueSatMapDims = 50937,
    ProfileHueSatMapData1 = 50938,
    ProfileHueSatMapData2 = 50939,
    ProfileToneCurve = 50940,
    ProfileEmbedPolicy = 50941,
    ForwardMatrix1 = 50964,
    ForwardMatrix2 = 50965,
    ProfileLookTableDims = 50981,
    ProfileLookTableData = 50982,
    ProfileHueSatMapEncoding = 51107,
    DefaultBlackRender = 51110,
};

enum Type : uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, SRational = 10, Float = 11 };

// An unlisted type has size 0, so its entry passes the bounds check in parse() whatever its count.
// Each case there therefore tests the type before it reads a value, and a new case has to do the
// same.
int64_t typeSize(uint16_t type) {
    switch (type) {
    case Byte:
    case Ascii:
        return 1;
    case Short:
        return 2;
    case Long:
    case Float:
        return 4;
    case SRational:
        return 8;
    default:
        return 0;
    }
}

// Numbers of the file in its byte order, every read bounds-checked by the caller.
class Reader {
public:
    // Keeps a bare pointer into the byte array, which must outlive the reader and stay unmodified.
    Reader(const QByteArray& data, bool bigEndian)
        : data_(reinterpret_cast<const uint8_t*>(data.constData())), size_(data.size()),
          bigEndian_(bigEndian) {}

    int64_t size() const { return size_; }
    bool holds(int64_t offset, int64_t length) const {
        // Compares with the space left instead of adding offset and length, so the test itself
        // cannot overflow.
        return offset >= 0 && length >= 0 && offset <= size_ && length <= size_ - offset;
    }
    uint16_t u16(int64_t at) const {
        const uint8_t* p = data_ + at;
        return bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    // The bytes are widened to 32 unsigned bits before shifting; as a plain int, a first byte of
    // 128 or more would be shifted into the sign bit.
    uint32_t u32(int64_t at) const {
        const uint8_t* p = data_ + at;
        return bigEndian_
                   ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    float f32(int64_t at) const {
        // Goes through u32 so that the byte order is already resolved, then copies the bits, since
        // a pointer cast would break the aliasing rules.
        const uint32_t bits = u32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    const char* bytes(int64_t at) const { return reinterpret_cast<const char*>(data_ + at); }

private:
    const uint8_t* data_;
    int64_t size_;
    bool bigEndian_;
};

// One IFD entry whose values lie wholly inside the data.
struct Entry {
    uint16_t tag;
    uint16_t type;
    int64_t count;
    int64_t valueOffset;
};

// Each value is a signed numerator followed by a signed denominator, 8 bytes together: 6722 and
// 10000 give 0.6722. The values are collected locally, so a zero denominator leaves the matrix in
// out as it was.
bool readMatrix(const Reader& reader, const Entry& entry, double out[9]) {
    double matrix[9];
    for (int i = 0; i < 9; ++i) {
        const int32_t numerator = int32_t(reader.u32(entry.valueOffset + 8 * i));
        const int32_t denominator = int32_t(reader.u32(entry.valueOffset + 8 * i + 4));
        if (denominator == 0)
            return false;
        matrix[i] = double(numerator) / denominator;
    }
    std::copy(matrix, matrix + 9, out);
    return true;
}

// The camera-to-XYZ matrix of a colour matrix scaled as DNG readers scale it: the D50 white
// gives a largest camera value of 1. Exposure then comes from the tone curve alone; a
// profile of an underexposed chart carries it in both its colour matrix and its tone curve.
bool invertNormalised(const double colourMatrix[9], double out[9]) {
    static const double d50[3] = {0.9642, 1.0, 0.8249};
    double camera[3];
    kRYN_multiplyMatrixVector(colourMatrix, d50, camera);
    const double largest = std::max({camera[0], camera[1], camera[2]});
    double normalised[9];
    // One common factor is used, so the balance between the channels is kept: a D50 white of (0.4,
    // 0.8, 0.5) becomes (0.5, 1, 0.625). An all-zero matrix is passed on unscaled and fails the
    // inversion, which interpolatedColorMatrix() takes as absent.
    for (int i = 0; i < 9; ++i)
        normalised[i] = largest > 0.0 ? colourMatrix[i] / largest : colourMatrix[i];
    return kRYN_invertMatrix(normalised, out);
}

// The caller has checked that the type is Float and that all values lie inside the data. The
// result is swapped in only when every value is finite; otherwise out keeps its content.
bool readFloats(const Reader& reader, const Entry& entry, std::vector<double>& out) {
    std::vector<double> values(size_t(entry.count));
    for (int64_t i = 0; i < entry.count; ++i) {
        values[size_t(i)] = reader.f32(entry.valueOffset + 4 * i);
        if (!std::isfinite(values[size_t(i)]))
            return false;
    }
    out.swap(values);
    return true;
}

bool readDims(const Reader& reader, const Entry& entry, std::vector<int>& out) {
    if (entry.type != Long || entry.count != 3)
        return false;
    out.clear();
    // Capped before the conversion, so a huge dimension in the file cannot turn into a negative
    // int.
    for (int i = 0; i < 3; ++i)
        out.push_back(int(std::min<uint32_t>(reader.u32(entry.valueOffset + 4 * i), INT32_MAX)));
    return true;
}

// The number of floats a table of `dims` holds, or -1 when the dimensions are incomplete.
int64_t tableFloats(const std::vector<int>& dims) {
    // Starts at 3 because each node holds a hue shift, a saturation factor and a value factor: 90
    // x 30 x 1 nodes need 8100 floats. An overflowing product gives -1, which no entry count can
    // equal.
    int64_t floats = 3;
    if (dims.size() != 3)
        return -1;
    for (int dim : dims) {
        if (__builtin_mul_overflow(floats, int64_t(dim), &floats))
            return -1;
    }
    return floats;
}

// A table's data when its count fits the dimensions read before it; a table with values that
// are not finite counts as absent.
void readTable(const Reader& reader, const Entry& entry, const std::vector<int>& dims,
               std::vector<double>& out) {
    // Without dimensions tableFloats() gives -1, so a table that comes before its dimensions entry
    // is ignored.
    if (entry.type == Float && entry.count == tableFloats(dims))
        readFloats(reader, entry, out);
}

// An entry of the wrong type or count keeps the current setting, while a well-formed value above
// the limit selects 0: with a limit of 3, 3 stays 3 and 4 becomes 0.
int readLongChoice(const Reader& reader, const Entry& entry, uint32_t limit, int current) {
    if (entry.type != Long || entry.count != 1)
        return current;
    const uint32_t value = reader.u32(entry.valueOffset);
    return value <= limit ? int(value) : 0;
}

// Linear ProPhoto RGB from XYZ (D50) and back.
constexpr double kXyzToProPhoto[9] = {1.3457530096,  -0.25560312,  -0.0510246682,
                                      -0.5444259963, 1.5080962194, 0.0204718467,
                                      0.0,           0.0,          1.2119675456};

const double* proPhotoToXyz() {
    // Inverted once, on the first call, from the matrix above, so the way back always matches the
    // way there. Initialisation of a local static is thread-safe.
    static const struct Inverse {
        double m[9];
        Inverse() { kRYN_invertMatrix(kXyzToProPhoto, m); }
    } inverse;
    return inverse.m;
}

double clamp01(double x) {
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

} // namespace

kRYN_ColorProfileDCP::kRYN_ColorProfileDCP() = default;

kRYN_ColorProfileDCP::kRYN_ColorProfileDCP(const QByteArray& bytes) : bytes_(bytes) {
    parse(bytes_);
}

// The file name serves as the name until parse() meets a ProfileName entry, which replaces it; the
// name therefore has to be set before the file is read.
kRYN_ColorProfileDCP::kRYN_ColorProfileDCP(const QString& path)
    : path_(path), name_(QFileInfo(path).completeBaseName()) {
    readFile();
}

kRYN_ColorProfileDCP::kRYN_ColorProfileDCP(const kRYN_ColorProfileIF& other) {
    // A constructor cannot return failure, so it leaves a mark that makes isValid() false; copy()
    // then discards the object.
    if (!other.isDCP() || !other.isValid()) {
        readFailed_ = true;
        return;
    }
    // The new profile is read afresh from the other's file or bytes into a separate object and
    // swapped in at the end. The file path takes precedence over the bytes.
    kRYN_ColorProfileDCP fresh;
    if (!other.filePath().isEmpty()) {
        fresh.path_ = other.filePath();
        fresh.name_ = QFileInfo(fresh.path_).completeBaseName();
        fresh.readFile();
    } else {
        fresh.bytes_ = other.data();
        fresh.parse(fresh.bytes_);
    }
    // The temperature is a setting and not part of the file, so it has to be carried over by hand.
    fresh.colorTemperature_ = other.colorTemperature();
    swap(fresh);
}

// The caller owns the returned profile; null means it was not valid. The same holds for open() and
// copy().
kRYN_ColorProfileDCP* kRYN_ColorProfileDCP::openFromData(const QByteArray& bytes) {
    auto* profile = new kRYN_ColorProfileDCP(bytes);
    if (profile->isValid())
        return profile;
    delete profile;
    return nullptr;
}

kRYN_ColorProfileDCP* kRYN_ColorProfileDCP::open(const QString& path) {
    auto* profile = new kRYN_ColorProfileDCP(path);
    if (profile->isValid())
        return profile;
    delete profile;
    return nullptr;
}

kRYN_ColorProfileDCP* kRYN_ColorProfileDCP::copy(const kRYN_ColorProfileIF* other) {
    if (other == nullptr)
        return nullptr;
    auto* profile = new kRYN_ColorProfileDCP(*other);
    if (profile->isValid())
        return profile;
    delete profile;
    return nullptr;
}

void kRYN_ColorProfileDCP::readFile() {
    std::string content;
    if (RegularFile::read(QFile::encodeName(path_).constData(), kMaxCameraProfileBytes, content) !=
        RegularFile::Read) {
        readFailed_ = true;
        return;
    }
    // The cast to int is harmless because the 64 MiB limit given to the reader is far below the
    // largest int. The bytes are not kept in bytes_, so a profile from a file is recognised by its
    // path.
    parse(QByteArray(content.data(), static_cast<int>(content.size())));
}

// Says only that the profile's data could be had, and for a file that it still exists now. Whether
// it contains a usable matrix shows later, when prepareEvaluation() succeeds or fails.
bool kRYN_ColorProfileDCP::isValid() const {
    if (readFailed_)
        return false;
    if (!path_.isEmpty())
        return QFileInfo::exists(path_);
    return !bytes_.isEmpty();
}

// Refuses every signature with error -1 and leaves the XYZ values untouched.
bool kRYN_ColorProfileDCP::readXYZTag(quint32, double*, int* error) const {
    if (error != nullptr)
        *error = -1;
    return false;
}

bool kRYN_ColorProfileDCP::writeXYZTag(quint32, const double*, int* error) {
    if (error != nullptr)
        *error = -1;
    return false;
}

void kRYN_ColorProfileDCP::parse(const QByteArray& data) {
    if (data.size() < 8)
        return;
    // The first two letters give the byte order, II for little-endian and MM for big-endian; the
    // two after them are the format mark, accepted in either order for big-endian files.
    const bool little = data.startsWith("IIRC");
    const bool big = data.startsWith("MMRC") || data.startsWith("MMCR");
    if (!little && !big)
        return;
    const Reader reader(data, big);
    const int64_t ifd = reader.u32(4);
    // 14 bytes are the 2-byte entry count and one entry of 12. The sum is formed in 64 bits, so an
    // offset near 2^32 does not wrap.
    if (ifd + 14 > reader.size())
        return;
    const int entries = reader.u16(ifd);
    for (int i = 0; i < entries; ++i) {
        // With the directory at offset 8, entry 0 starts at 10 and entry 1 at 22. Later entries
        // lie further on, so the first one that does not fit ends the loop.
        const int64_t at = ifd + 2 + 12 * int64_t(i);
        if (!reader.holds(at, 12))
            break;
        Entry entry{reader.u16(at), reader.u16(at + 2), reader.u32(at + 4), at + 8};
        // Values of up to 4 bytes sit in the entry itself, at its byte 8; longer ones leave an
        // offset there. A single Short takes 2 bytes and is read in place, while nine SRationals
        // take 72 and are found through the offset.
        const int64_t length = entry.count * typeSize(entry.type);
        if (length > 4)
            entry.valueOffset = reader.u32(at + 8);
        // Only this entry is dropped, since the following ones may still point inside the data.
        if (!reader.holds(entry.valueOffset, length))
            continue;

        switch (entry.tag) {
        case ColorMatrix1:
        case ColorMatrix2:
        case ForwardMatrix1:
        case ForwardMatrix2: {
            if (entry.type != SRational || entry.count != 9)
                break;
            double* target = entry.tag == ColorMatrix1     ? colorMatrix1_
                             : entry.tag == ColorMatrix2   ? colorMatrix2_
                             : entry.tag == ForwardMatrix1 ? forwardMatrix1_
                                                           : forwardMatrix2_;
            // The result needs no check: on failure the target matrix keeps its former values.
            readMatrix(reader, entry, target);
            break;
        }
        case DNGPrivateData:
            if (entry.type == Byte)
                privateData_ = QByteArray(reader.bytes(entry.valueOffset), int(entry.count));
            break;
        case CalibrationIlluminant1:
        case CalibrationIlluminant2:
            if (entry.type == Short && entry.count == 1) {
                const int code = reader.u16(entry.valueOffset);
                (entry.tag == CalibrationIlluminant1 ? calibrationIlluminant1_
                                                     : calibrationIlluminant2_) = code;
            }
            break;
        case ProfileName:
            if (entry.type == Ascii || entry.type == Byte)
                name_ = QString::fromLatin1(reader.bytes(entry.valueOffset), int(entry.count));
            break;
        case ProfileHueSatMapDims:
            // Tables read earlier were checked against the old dimensions, so they are cleared
            // along with the change. Indexing in applyHueSatMap() relies on data and dimensions
            // agreeing.
            if (readDims(reader, entry, hueSatMapDims_)) {
                hueSatMapData1_.clear();
                hueSatMapData2_.clear();
            }
            break;
        case ProfileHueSatMapData1:
            readTable(reader, entry, hueSatMapDims_, hueSatMapData1_);
            break;
        case ProfileHueSatMapData2:
            readTable(reader, entry, hueSatMapDims_, hueSatMapData2_);
            break;
        case ProfileToneCurve: {
            std::vector<double> values;
            // The values are x, y pairs, so an odd count is refused. readFloats() also rejects
            // NaN, which could not be ordered as a key.
            if (entry.type != Float || entry.count % 2 != 0 || !readFloats(reader, entry, values))
                break;
            for (size_t p = 0; p < values.size(); p += 2)
                toneCurve_[values[p]] = values[p + 1];
            // The lookup uses only this flat copy, so it has to be rebuilt after every change to
            // toneCurve_. A repeated x keeps the last y.
            toneCurveSorted_.assign(toneCurve_.begin(), toneCurve_.end());
            break;
        }
        case ProfileEmbedPolicy:
            embedPolicy_ = readLongChoice(reader, entry, 3, embedPolicy_);
            break;
        case ProfileLookTableDims:
            if (readDims(reader, entry, lookTableDims_))
                lookTableData_.clear();
            break;
        case ProfileLookTableData:
            readTable(reader, entry, lookTableDims_, lookTableData_);
            break;
        case ProfileHueSatMapEncoding:
            hueSatMapEncoding_ = readLongChoice(reader, entry, 1, hueSatMapEncoding_);
            break;
        case DefaultBlackRender:
            defaultBlackRender_ = readLongChoice(reader, entry, 1, defaultBlackRender_);
            break;
        default:
            break;
        }
    }
}

void kRYN_ColorProfileDCP::addToneCurvePoint(double x, double y) {
    toneCurve_[x] = y;
    toneCurveSorted_.assign(toneCurve_.begin(), toneCurve_.end());
}

// The constructor that copies another profile moves its result in through this method, so a new
// member has to be added here or copies will lack it. The using declaration is needed because the
// member of the same name would hide std::swap for the numbers and arrays.
void kRYN_ColorProfileDCP::swap(kRYN_ColorProfileDCP& other) {
    using std::swap;
    bytes_.swap(other.bytes_);
    path_.swap(other.path_);
    name_.swap(other.name_);
    toneCurve_.swap(other.toneCurve_);
    toneCurveSorted_.swap(other.toneCurveSorted_);
    swap(defaultBlackRender_, other.defaultBlackRender_);
    swap(embedPolicy_, other.embedPolicy_);
    swap(hueSatMapEncoding_, other.hueSatMapEncoding_);
    hueSatMapDims_.swap(other.hueSatMapDims_);
    hueSatMapData1_.swap(other.hueSatMapData1_);
    hueSatMapData2_.swap(other.hueSatMapData2_);
    lookTableDims_.swap(other.lookTableDims_);
    lookTableData_.swap(other.lookTableData_);
    swap(colorMatrix1_, other.colorMatrix1_);
    swap(colorMatrix2_, other.colorMatrix2_);
    swap(forwardMatrix1_, other.forwardMatrix1_);
    swap(forwardMatrix2_, other.forwardMatrix2_);
    swap(calibrationIlluminant1_, other.calibrationIlluminant1_);
    swap(calibrationIlluminant2_, other.calibrationIlluminant2_);
    swap(colorTemperature_, other.colorTemperature_);
    privateData_.swap(other.privateData_);
    swap(readFailed_, other.readFailed_);
}

// The share of the first calibration illuminant, from 0 to 1, linear in the reciprocal of the
// temperature. With 3000 K and 6500 K as the two illuminants, 5000 K gives (0.0002 - 0.000154) /
// (0.000333 - 0.000154), about 0.26.
double kRYN_ColorProfileDCP::illuminantWeight() const {
    const double T1 = kRYN_lightSourceTemperature(calibrationIlluminant1_);
    const double T2 = kRYN_lightSourceTemperature(calibrationIlluminant2_);
    const double T = colorTemperature_;
    // A temperature that is not set or not known gives the second illuminant full weight, and
    // keeps zeros out of the reciprocals.
    if (T == 0.0 || T1 == 0.0 || T2 == 0.0)
        return 0.0;
    const double i = 1.0 / T, i1 = 1.0 / T1, i2 = 1.0 / T2;
    const double lo = std::min(i1, i2), hi = std::max(i1, i2);
    // Equal temperatures would make the final division one by zero.
    if (lo == hi)
        return 0.0;
    // At or above the higher calibration temperature the hotter illuminant has it all.
    if (i <= lo)
        return i1 == lo ? 1.0 : 0.0;
    // The mirror case: at or below the lower calibration temperature the cooler illuminant has
    // full weight.
    if (i >= hi)
        return i1 == hi ? 1.0 : 0.0;
    return (i - i2) / (i1 - i2);
}

bool kRYN_ColorProfileDCP::interpolatedColorMatrix(double out[9]) const {
    const double w = illuminantWeight();
    // Mixes the two matrices when both are present and copies the single one otherwise. A matrix
    // of nine zeros counts as absent.
    const auto blended = [w](const double* first, const double* second, double result[9]) {
        const auto present = [](const double* m) {
            return std::any_of(m, m + 9, [](double v) { return v != 0.0; });
        };
        const bool has1 = present(first), has2 = present(second);
        if (has1 && has2)
            kRYN_blendMatrices(w, first, 1.0 - w, second, result);
        else
            kRYN_copyMatrix(has1 ? first : second, result);
        return has1 || has2;
    };
    double forward[9], colour[9];
    // The forward matrices are used only together with a colour matrix, which is needed to find
    // the camera's white; without one the inverted colour matrices below take over.
    if (blended(forwardMatrix1_, forwardMatrix2_, forward) &&
        blended(colorMatrix1_, colorMatrix2_, colour)) {
        static const double d50[3] = {0.9642, 1.0, 0.8249};
        double neutral[3];
        kRYN_multiplyMatrixVector(colour, d50, neutral);
        const double largest = std::max({neutral[0], neutral[1], neutral[2]});
        // Each component is a divisor below, so a white with a zero or negative channel ends in
        // failure and not in the fallback.
        if (!(neutral[0] > 0.0 && neutral[1] > 0.0 && neutral[2] > 0.0))
            return false;
        // Scaling the columns balances the camera white before the forward matrix acts. A neutral
        // of (0.5, 1, 0.625) gives factors 2, 1 and 1.6, so that white enters as (1, 1, 1).
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                out[3 * row + column] = forward[3 * row + column] * largest / neutral[column];
        return true;
    }
    // Here each colour matrix is inverted first and the inverses are blended; the branch above
    // blends the colour matrices themselves. If neither can be inverted, out stays unwritten.
    double inverse1[9], inverse2[9];
    const bool has1 = invertNormalised(colorMatrix1_, inverse1);
    const bool has2 = invertNormalised(colorMatrix2_, inverse2);
    if (has1 && has2) {
        kRYN_blendMatrices(w, inverse1, 1.0 - w, inverse2, out);
    } else if (has1) {
        kRYN_copyMatrix(inverse1, out);
    } else if (has2) {
        kRYN_copyMatrix(inverse2, out);
    }
    return has1 || has2;
}

bool kRYN_ColorProfileDCP::blendedHueSatMap(std::vector<double>& map) const {
    const std::vector<int>& dims = hueSatMapDims_;
    // Saturation needs at least two steps because applyHueSatMap() always reads a node and its
    // upper neighbour. Hue and value may have a single one.
    if (dims.size() != 3 || dims[0] < 1 || dims[1] < 2 || dims[2] < 1)
        return false;
    // Dimensions whose product overflows turn -1 into the largest size_t, which no table size
    // matches, so the result is false.
    const size_t expected = size_t(tableFloats(dims));
    const bool has1 = hueSatMapData1_.size() == expected;
    const bool has2 = hueSatMapData2_.size() == expected;
    if (has1 && has2) {
        const double w = illuminantWeight();
        map.resize(expected);
        for (size_t i = 0; i < expected; ++i)
            map[i] = hueSatMapData1_[i] * w + hueSatMapData2_[i] * (1.0 - w);
    } else if (has1) {
        map = hueSatMapData1_;
    } else if (has2) {
        map = hueSatMapData2_;
    }
    return has1 || has2;
}

double kRYN_ColorProfileDCP::toneCurveValue(double x) const {
    const std::vector<ToneCurvePoint>& points = toneCurveSorted_;
    if (points.empty())
        return x;
    // Beyond either end the curve stays flat at the end point's value.
    if (x <= points.front().first)
        return points.front().second;
    if (x >= points.back().first)
        return points.back().second;
    // Bisection keeps points[lo].first <= x < points[hi].first, which the two tests above
    // establish. With points (0, 0), (0.5, 0.7), (1, 1) and x = 0.75, lo ends at 1, f is 0.5 and
    // the result 0.85.
    size_t lo = 0, hi = points.size() - 1;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        (points[mid].first > x ? hi : lo) = mid;
    }
    const double span = points[hi].first - points[lo].first;
    if (span <= 0.0)
        return points[lo].second;
    const double f = (x - points[lo].first) / span;
    return points[lo].second + f * (points[hi].second - points[lo].second);
}

void kRYN_ColorProfileDCP::applyHueSatMap(const double xyz[3], double out[3],
                                          const std::vector<double>& map) const {
    const int H = hueSatMapDims_[0], S = hueSatMapDims_[1], V = hueSatMapDims_[2];
    const bool encoded = hueSatMapEncoding_ == 1 && V >= 2;

    double rgb[3];
    kRYN_multiplyMatrixVector(kXyzToProPhoto, xyz, rgb);
    // The clamp also protects the indexing below: it keeps saturation and value within 0 to 1, so
    // the positions computed from them stay inside the table.
    for (double& channel : rgb)
        channel = clamp01(channel);
    double hue, saturation, value;
    kRYN_rgbToHsv(rgb, &hue, &saturation, &value);
    if (encoded)
        value = kRYN_srgbEncode(value);

    // Hue wraps round, so H nodes span H intervals, whereas S saturation nodes span only S - 1.
    // With H = 90, a hue of 5.97 lies at 89.55, between node 89 and node 0.
    const double h = H < 2 ? 0.0 : hue * H / 6.0;
    const double s = saturation * (S - 1);
    const double v = V < 2 ? 0.0 : value * (V - 1);
    const int h0 = std::min(int(h), H - 1);
    const int h1 = h0 + 1 < H ? h0 + 1 : 0;
    // Capped one below the last node so that s0 + 1 exists: with S = 30, a saturation of 1 gives s
    // = 29, s0 = 28 and sf = 1, which reads node 29 alone.
    const int s0 = std::min(int(s), S - 2);
    const int v0 = V < 2 ? 0 : std::min(int(v), V - 2);
    const int v1 = V < 2 ? 0 : v0 + 1;
    const double hf = h - h0, sf = s - s0, vf = v - v0;

    double shift[3];
    for (int k = 0; k < 3; ++k) {
        auto at = [&](int vi, int hi, int si) {
            // Value is the outermost index, then hue, then saturation, with three numbers per
            // node. For S = 30 in the first value plane, hue node 1, saturation node 2 and k = 1
            // give (30 + 2) * 3 + 1 = 97.
            return map[(size_t(vi) * H * S + size_t(hi) * S + size_t(si)) * 3 + size_t(k)];
        };
        auto plane = [&](int vi) {
            const double low = at(vi, h0, s0) * (1 - sf) + at(vi, h0, s0 + 1) * sf;
            const double high = at(vi, h1, s0) * (1 - sf) + at(vi, h1, s0 + 1) * sf;
            return low * (1 - hf) + high * hf;
        };
        // Each plane is interpolated over hue and saturation, and the two results are then mixed
        // by value; a table with one value level needs a single plane.
        shift[k] = V < 2 ? plane(v0) : plane(v0) * (1 - vf) + plane(v1) * vf;
    }

    // The table stores the hue shift in degrees, while hue is in sextants. A shift of -30 moves
    // hue 0.2 to -0.3, which wraps to 5.7.
    hue = std::fmod(hue + shift[0] / 60.0, 6.0);
    if (hue < 0.0)
        hue += 6.0;
    saturation = std::min(saturation * shift[1], 1.0);
    value = clamp01(value * shift[2]);
    if (encoded)
        value = kRYN_srgbDecode(value);

    kRYN_hsvToRgb(rgb, hue, saturation, value);
    kRYN_multiplyMatrixVector(proPhotoToXyz(), rgb, out);
    for (int k = 0; k < 3; ++k)
        out[k] = clamp01(out[k]);
}

// Has to succeed before evaluate() is called for single colours. A profile without a map is no
// failure, as hasMap simply turns that step off.
bool kRYN_ColorProfileDCP::prepareEvaluation(Evaluation& evaluation) const {
    if (!interpolatedColorMatrix(evaluation.matrix))
        return false;
    evaluation.hasMap = blendedHueSatMap(evaluation.map);
    return true;
}

void kRYN_ColorProfileDCP::evaluate(const Evaluation& evaluation, const double rgb[3],
                                    double xyz[3]) const {
    kRYN_multiplyMatrixVector(evaluation.matrix, rgb, xyz);
    // The curve acts on X, Y and Z separately and comes before the map, so the map's nodes are
    // looked up with curved values.
    if (!toneCurveSorted_.empty()) {
        for (int c = 0; c < 3; ++c)
            xyz[c] = toneCurveValue(xyz[c]);
    }
    if (evaluation.hasMap) {
        const double mapped[3] = {xyz[0], xyz[1], xyz[2]};
        applyHueSatMap(mapped, xyz, evaluation.map);
    }
}

bool kRYN_ColorProfileDCP::evaluate(const std::vector<std::array<double, 3>>& rgb,
                                    std::vector<std::array<double, 3>>& xyz) const {
    Evaluation evaluation;
    if (!isValid() || !prepareEvaluation(evaluation))
        return false;
    // Resized only after the checks, so a failed call leaves the caller's vector alone.
    xyz.resize(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i)
        evaluate(evaluation, rgb[i].data(), xyz[i].data());
    return true;
}

bool kRYN_ColorProfileDCP::apply(const kRYN_ColorImageIF* source, kRYN_ColorImageIF* destination,
                                 const double*) const {
    if (source == nullptr || destination == nullptr || !isValid())
        return false;
    if (source->width() != destination->width() || source->height() != destination->height())
        return false;
    // The source has to be in the profile's own data space and the destination in its connection
    // space; nothing is converted here to make them fit.
    if (source->colorSpace() != dataColorSpace() || destination->colorSpace() != pcs())
        return false;
    if (source->channels() < 3 || destination->channels() < 3)
        return false;
    const bool source8 = source->is8Bit();
    if (!source8 && !source->is16Bit())
        return false;
    if (!destination->is16Bit())
        return false;

    Evaluation evaluation;
    if (!prepareEvaluation(evaluation))
        return false;
    const double sourceScale = source8 ? 1.0 / 255.0 : 1.0 / 65535.0;

    // Strides are counted in bytes and held in 64 bits, so the sample offsets below do not
    // overflow int in large images.
    const qint64 sourcePixel = source->pixelStride(), sourceChannel = source->channelStride();
    const qint64 destinationPixel = destination->pixelStride();
    const qint64 destinationChannel = destination->channelStride();
    for (int y = 0; y < source->height(); ++y) {
        const quint8* in = source->sampleAddress(y, 0, 0);
        quint8* out = destination->sampleAddress(y, 0, 0);
        // Rows already converted stay in the destination when a later row has no address.
        if (in == nullptr || out == nullptr)
            return false;
        for (int x = 0; x < source->width(); ++x) {
            double rgb[3];
            for (int c = 0; c < 3; ++c) {
                const quint8* sample = in + x * sourcePixel + c * sourceChannel;
                if (source8) {
                    rgb[c] = *sample * sourceScale;
                } else {
                    quint16 word;
                    // Copied bytewise because a sample address need not be aligned for a 16-bit
                    // read; the write below does the same.
                    std::memcpy(&word, sample, sizeof word);
                    rgb[c] = word * sourceScale;
                }
            }
            double xyz[3];
            evaluate(evaluation, rgb, xyz);
            for (int c = 0; c < 3; ++c) {
                // XYZ 1.0 is stored as 32768, so the X of the D50 white, 0.9642, becomes 31595.
                // Negative results are stored as 0. Channels after the third are left as they are.
                const quint16 word = kRYN_xyzToU1Fixed15(xyz[c]);
                std::memcpy(out + x * destinationPixel + c * destinationChannel, &word,
                            sizeof word);
            }
        }
    }
    return true;
}
