/*
 * Places a chart grid over an image by nine handles and measures single cells from the pixels
 * beneath. The handles split the grid into four quarters; gridNode interpolates cell borders
 * inside them, computeSampleQuad shrinks a cell to its sample area, and mapSampleQuad may then
 * transform that area. The measuring methods scan the mapped quad last computed, so it must be
 * prepared for the wanted cell first. Handles, fixed flags and stage can be saved to a
 * tab-separated text file and read back after its name, size and angle are checked.
 */
#include "PatchGrid.h"

#include "ChartLog.h"
#include "PatchIF.h"
#include "RawImageIF.h"
#include "TargetIF.h"
#include "TextDecoding.h"
#include "data/ProfileOutputFile.h"
#include "data/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>
#include <QTransform>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Must equal the length of handles_ and fixed_ in the class, since the index check and the loops
// over both arrays rely on it.
constexpr int kHandleCount = 9;

// Handle coordinates read from a file lie within this distance of the image; anything further
// is damage, and sums of such points would leave the int range.
constexpr int kCoordinateLimit = 9999999;
// A grid file is a dozen short lines; anything this large is not one.
constexpr std::size_t kMaxGridFileBytes = std::size_t{16} << 20;

bool isHandleIndex(int i) {
    return i >= 0 && i < kHandleCount;
}

// Truncation toward zero that stays defined for values no int can hold.
int truncated(double v) {
    // NaN and both infinities become 0, because clamp cannot bring a NaN into range.
    if (!std::isfinite(v))
        return 0;
    // Both int limits are exact as doubles, so after clamping the cast is defined; 3e9 becomes
    // INT_MAX.
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// The rest of a line after its key and one separator.
QString valueAfterKey(const QString& line, const QString& key) {
    // Taken from the whole line rather than from its split fields, so a name keeps its spaces:
    // "FILENAME", a tab and "my chart.tif" gives "my chart.tif".
    return line.mid(key.size() + 1);
}

} // namespace

bool PatchGrid::loadFromFile(const QString& path, const QString& imageName, int rotationAngle,
                             const QPixmap* pixmap) {
    // A default QSize is invalid, which turns the size check off in the overload below.
    return loadFromFile(path, imageName, rotationAngle, pixmap ? pixmap->size() : QSize());
}

bool PatchGrid::loadFromFile(const QString& path, const QString& imageName, int rotationAngle,
                             const QSize& imageSize) {
    std::string bytes;
    const RegularFile::Status status =
        RegularFile::read(QFile::encodeName(path).constData(), kMaxGridFileBytes, bytes);
    if (status != RegularFile::Read) {
        // A shot's first grid has no file yet; any other failure is one of the file.
        if (status == RegularFile::CannotOpen && !QFileInfo::exists(path))
            qCDebug(lcChart, "PatchGrid::loadFromFile: %s %s", qUtf8Printable(path),
                    RegularFile::describe(status));
        else
            qCWarning(lcChart, "PatchGrid::loadFromFile: %s %s", qUtf8Printable(path),
                      RegularFile::describe(status));
        return false;
    }
    // The byte array borrows the buffer without copying, so bytes must stay alive and unchanged
    // until decoding is done. The size limit keeps the cast to int in range.
    const QString text =
        decodeUtf8OrLatin1(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())));

    // A check with nothing to compare starts as passed. The others stay false until a matching
    // line is met, so a file lacking a required line is refused at the end.
    bool nameChecked = imageName.isEmpty();
    bool angleChecked = rotationAngle < 0;
    bool sizeChecked = !imageSize.isValid();
    static const QRegularExpression whitespace("\\s");
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Each whitespace character separates on its own, so two tabs in a row produce an empty
        // field, which then fails as a number.
        const QStringList parts = line.split(whitespace);
        if (parts.size() < 2)
            continue;
        const QString& key = parts[0];
        if (key == QLatin1String("FILENAME")) {
            if (!nameChecked) {
                // Leaving the loop with the flag still false is what makes the method return
                // false; no later line is read.
                if (valueAfterKey(line, key) != imageName)
                    break;
                nameChecked = true;
            }
        } else if (key == QLatin1String("IMAGESIZE")) {
            bool widthOk = false, heightOk = false;
            const int width = parts[1].toInt(&widthOk);
            const int height = parts.size() > 2 ? parts[2].toInt(&heightOk) : 0;
            // A damaged size is fatal only while the size still has to be checked; otherwise the
            // line is skipped.
            if (!widthOk || !heightOk || width <= 0 || height <= 0) {
                if (!sizeChecked)
                    break;
                continue;
            }
            if (!sizeChecked) {
                if (width != imageSize.width() || height != imageSize.height())
                    break;
                sizeChecked = true;
            }
        } else if (key == QLatin1String("ROTATIONANGLE")) {
            if (!angleChecked) {
                bool ok = false;
                const int angle = parts[1].toInt(&ok);
                angleChecked = ok && angle == rotationAngle;
                if (!angleChecked)
                    break;
            }
        } else if (key == QLatin1String("POSITION")) {
            // The fields are handle index, x, y and fixed flag: 4, 120, 80, 1 puts handle 4 at
            // (120, 80) and fixes it.
            int numbers[4] = {};
            bool ok = parts.size() >= 5;
            for (int k = 0; ok && k < 4; ++k)
                numbers[k] = parts[k + 1].toInt(&ok);
            // The index is checked before it is used on the arrays. With the coordinate limit, a
            // sum of four points stays below 40 million, well within int.
            if (!ok || !isHandleIndex(numbers[0]) || std::abs(numbers[1]) > kCoordinateLimit ||
                std::abs(numbers[2]) > kCoordinateLimit) {
                qCDebug(lcChart, "PatchGrid::loadFromFile: error in value for key '%s'",
                        qPrintable(key));
                continue;
            }
            // Positions count only once the checks have passed, so the identifying lines must
            // precede them, as saveToFile writes them.
            if (nameChecked && angleChecked && sizeChecked) {
                handles_[numbers[0]] = QPoint(numbers[1], numbers[2]);
                fixed_[numbers[0]] = numbers[3] != 0;
            }
        } else if (key == QLatin1String("SELECTIONSTATUS")) {
            // Text other than exactly STAGETWO selects stage one.
            stage_ = valueAfterKey(line, key) == QLatin1String("STAGETWO") ? STAGETWO : STAGEONE;
        }
    }
    return nameChecked && angleChecked && sizeChecked;
}

bool PatchGrid::saveToFile(const QString& path, const QString& imageName, int rotationAngle,
                           bool append) {
    // A line break in the name would end its line early: the file could not be read back.
    if (imageName.contains(QLatin1Char('\n')) || imageName.contains(QLatin1Char('\r'))) {
        qCWarning(lcChart) << "PatchGrid::saveToFile: image name with a line break:" << imageName;
        return false;
    }
    // Old content is held as undecoded bytes and written back in front of the new block unchanged.
    QByteArray old;
    if (append && QFile::exists(path)) {
        std::string bytes;
        const RegularFile::Status status =
            RegularFile::read(QFile::encodeName(path).constData(), kMaxGridFileBytes, bytes);
        // Giving up here protects the existing file: going on with an empty old part would replace
        // its content with the new block alone.
        if (status != RegularFile::Read) {
            qCWarning(lcChart, "PatchGrid::saveToFile: %s %s, nothing appended",
                      qUtf8Printable(path), RegularFile::describe(status));
            return false;
        }
        old = QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    }
    QString text;
    if (!imageName.isEmpty())
        text += QStringLiteral("FILENAME\t") + imageName + QLatin1Char('\n');
    // A grid whose size was never set has -1 here and writes no size line; loading with a size to
    // check then fails.
    if (imageWidth_ > 0 && imageHeight_ > 0)
        text += QStringLiteral("IMAGESIZE\t%1\t%2\n").arg(imageWidth_).arg(imageHeight_);
    // Zero is a real angle and is written; only negative values mean there is none.
    if (rotationAngle >= 0)
        text += QStringLiteral("ROTATIONANGLE\t%1\n").arg(rotationAngle);
    for (int i = 0; i < kHandleCount; ++i)
        text += QStringLiteral("POSITION\t%1\t%2\t%3\t%4\n")
                    .arg(i)
                    .arg(handles_[i].x())
                    .arg(handles_[i].y())
                    .arg(fixed_[i] ? 1 : 0);
    text += QStringLiteral("SELECTIONSTATUS\t") +
            (stage_ == STAGETWO ? QStringLiteral("STAGETWO") : QStringLiteral("STAGEONE")) +
            QLatin1Char('\n');

    const QByteArray bytes = old + text.toUtf8();
    // Old and new content go out in one call, so an append is also a complete rewrite of the file.
    if (!ProfileOutputFile::writeWhole(
            QFile::encodeName(path).toStdString(),
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) {
        qCWarning(lcChart) << "PatchGrid::saveToFile: writing" << path << "failed";
        return false;
    }
    return true;
}

// Needs setImageSize first, as an unset size puts corners at -1. The far corners lie at the full
// width and height, one past the last pixel. Midpoints and centre stay stale until
// updateHandles(-1).
void PatchGrid::resetCorners() {
    handles_[0] = QPoint(0, 0);
    handles_[2] = QPoint(imageWidth_, 0);
    handles_[4] = QPoint(imageWidth_, imageHeight_);
    handles_[6] = QPoint(0, imageHeight_);
}

QPoint PatchGrid::midpoint(int i, int j) const {
    // QPoint division rounds each coordinate to the nearest integer, so the middle of (0, 0) and
    // (5, 3) is (3, 2).
    return (handles_[i] + handles_[j]) / 2;
}

// Averages the edge midpoints, not the corners, so those must be brought up to date before this is
// called.
QPoint PatchGrid::centre() const {
    return (handles_[1] + handles_[3] + handles_[5] + handles_[7]) / 4;
}

void PatchGrid::updateHandles(int moved) {
    // This pass ignores the fixed flags. It leaves the corners alone, and so does the code below
    // for -1, so a tilted outline keeps its shape.
    if (moved == -1) {
        handles_[1] = midpoint(0, 2);
        handles_[3] = midpoint(2, 4);
        handles_[5] = midpoint(4, 6);
        handles_[7] = midpoint(0, 6);
        handles_[8] = centre();
    }
    // In stage two the corners move independently. Only unfixed midpoints beside the moved corner
    // follow, and a midpoint moved by itself changes nothing but the centre.
    if (stage_ == STAGETWO) {
        // Each corner has its two neighbouring midpoints: (corner, midpoint, other corner).
        struct Follow {
            int corner, midpoint, otherCorner;
        };
        // Two entries per corner: moving corner 2 matches {2, 1, 0} and {2, 3, 4}, so handles 1
        // and 3 are recomputed.
        static const Follow follows[] = {{0, 1, 2}, {0, 7, 6}, {2, 1, 0}, {2, 3, 4},
                                         {4, 3, 2}, {4, 5, 6}, {6, 5, 4}, {6, 7, 0}};
        for (const Follow& f : follows)
            if (f.corner == moved && !fixed_[f.midpoint])
                handles_[f.midpoint] = midpoint(f.corner, f.otherCorner);
        // Comes after the loop because the centre is derived from the midpoints just changed.
        updateCentre();
        return;
    }
    // Stage one keeps the outline upright by passing the moved corner's coordinates to its
    // neighbours unless they are fixed. Corner 0 moved to (10, 20) gives corner 2 the y 20 and
    // corner 6 the x 10.
    switch (moved) {
    case 0:
        if (!fixed_[2])
            handles_[2].setY(handles_[0].y());
        if (!fixed_[6])
            handles_[6].setX(handles_[0].x());
        break;
    case 2:
        if (!fixed_[0])
            handles_[0].setY(handles_[2].y());
        if (!fixed_[4])
            handles_[4].setX(handles_[2].x());
        break;
    case 4:
        if (!fixed_[2])
            handles_[2].setX(handles_[4].x());
        if (!fixed_[6])
            handles_[6].setY(handles_[4].y());
        break;
    case 6:
        if (!fixed_[4])
            handles_[4].setY(handles_[6].y());
        if (!fixed_[0])
            handles_[0].setX(handles_[6].x());
        break;
    default:
        break;
    }
    // In stage one midpoints and centre follow the corners even when flagged as fixed.
    handles_[1] = midpoint(0, 2);
    handles_[3] = midpoint(2, 4);
    handles_[5] = midpoint(4, 6);
    handles_[7] = midpoint(0, 6);
    handles_[8] = centre();
}

void PatchGrid::setGridSize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
}

void PatchGrid::updateCentre() {
    // A centre the user of the grid has fixed survives here, unlike in the full recomputation of
    // updateHandles(-1).
    if (!fixed_[8])
        handles_[8] = centre();
}

void PatchGrid::setCorners(const QPoint& topLeft, const QPoint& topRight, const QPoint& bottomLeft,
                           const QPoint& bottomRight) {
    // Runs first to return to stage one and release the midpoints and centre; the corner flags it
    // leaves alone are set below.
    resetSelection();
    handles_[0] = topLeft;
    fixed_[0] = true;
    handles_[2] = topRight;
    fixed_[2] = true;
    // Handles run clockwise, so bottom right is 4 and bottom left is 6, although the parameters
    // come in the other order.
    handles_[4] = bottomRight;
    fixed_[4] = true;
    handles_[6] = bottomLeft;
    fixed_[6] = true;
    updateHandles(-1);
}

const QPoint& PatchGrid::handle(int i) const {
    // Static because the method returns a reference, which must outlive the call. For a valid
    // index the reference shows later changes of that handle.
    static const QPoint none;
    return isHandleIndex(i) ? handles_[i] : none;
}

void PatchGrid::setHandle(int i, const QPoint& point) {
    if (isHandleIndex(i))
        handles_[i] = point;
}

void PatchGrid::setHandleClamped(int i, QPoint point) {
    // The inner max keeps the upper bound from falling below the lower one, which clamp requires;
    // with the initial size of -1 the point goes to 0.
    point.setX(std::clamp(point.x(), 0, std::max(0, imageWidth_)));
    point.setY(std::clamp(point.y(), 0, std::max(0, imageHeight_)));
    setHandle(i, point);
}

bool PatchGrid::isNothingFixed() const {
    return std::none_of(fixed_, fixed_ + kHandleCount, [](bool f) { return f; });
}

// Releases corners too, and leaves the stage as it is, unlike resetSelection.
void PatchGrid::clearFixed() {
    std::fill(fixed_, fixed_ + kHandleCount, false);
}

bool PatchGrid::isFixed(int i) const {
    return isHandleIndex(i) && fixed_[i];
}

void PatchGrid::setFixed(int i) {
    if (isHandleIndex(i))
        fixed_[i] = true;
}

void PatchGrid::resetSelection() {
    stage_ = STAGEONE;
    for (int i : {1, 3, 5, 7, 8})
        fixed_[i] = false;
}

void PatchGrid::setStageTwo() {
    stage_ = STAGETWO;
}

bool PatchGrid::isStageOne() const {
    return stage_ == STAGEONE;
}

bool PatchGrid::isStageTwo() const {
    return stage_ == STAGETWO;
}

void PatchGrid::setImageSize(const QSize& size) {
    imageWidth_ = size.width();
    imageHeight_ = size.height();
}

void PatchGrid::copyFrom(PatchGridIF* other) {
    // The cast yields null both for a null pointer and for another implementation, so one test
    // covers both.
    const PatchGrid* grid = dynamic_cast<const PatchGrid*>(other);
    if (!grid)
        return;
    imageWidth_ = grid->imageWidth_;
    imageHeight_ = grid->imageHeight_;
    rows_ = grid->rows_;
    columns_ = grid->columns_;
    std::copy(grid->handles_, grid->handles_ + kHandleCount, handles_);
    std::copy(grid->fixed_, grid->fixed_ + kHandleCount, fixed_);
    // The sample quad, mapped quad and sampleStep are not taken over, so compute the quad again
    // before measuring with this grid.
    stage_ = grid->stage_;
}

QPoint PatchGrid::interpolate(const QPoint& a, const QPoint& b, const QPoint& c, const QPoint& d,
                              float u, float v) {
    // Without rows or columns a quarter has no extent to divide.
    if (rows_ <= 0 || columns_ <= 0)
        return a;
    // A quarter spans half the columns and half the rows, so u runs from 0 to hc and v from 0 to
    // hr. For corners (0, 0) and (100, 80), four rows and four columns, u = v = 1 gives (50, 40).
    const double hc = columns_ / 2.0, hr = rows_ / 2.0;
    // The subtraction is done in double so that distant points cannot overflow int. Adding 0.5
    // before truncation rounds non-negative coordinates to the nearest pixel.
    const int xTop = truncated((double(b.x()) - a.x()) / hc * u + a.x() + 0.5);
    const int xBottom = truncated((double(d.x()) - c.x()) / hc * u + c.x() + 0.5);
    const int x = truncated(((hr - v) * xTop + v * xBottom) / hr + 0.5);
    // For y the roles swap: first along the left and right edges by v, then between them by u.
    const int yLeft = truncated((double(c.y()) - a.y()) / hr * v + a.y() + 0.5);
    const int yRight = truncated((double(d.y()) - b.y()) / hr * v + b.y() + 0.5);
    const int y = truncated(((hc - u) * yLeft + u * yRight) / hc + 0.5);
    return QPoint(x, y);
}

QPoint PatchGrid::gridNode(unsigned x, unsigned y) {
    // Halves are kept as fractions so odd counts work: with five columns, node 3 lies in the right
    // half at u = 0.5. A node exactly on the middle belongs to the right or lower quarter with
    // offset 0.
    const double halfColumns = columns_ / 2.0, halfRows = rows_ / 2.0;
    const bool right = x >= halfColumns, lower = y >= halfRows;
    const float u = float(right ? x - halfColumns : x);
    const float v = float(lower ? y - halfRows : y);
    // Each call below passes its quarter's handles as top-left, top-right, bottom-left,
    // bottom-right, the order interpolate expects.
    const QPoint* h = handles_;
    if (!right && !lower)
        return interpolate(h[0], h[1], h[7], h[8], u, v);
    if (right && !lower)
        return interpolate(h[1], h[2], h[8], h[3], u, v);
    if (!right && lower)
        return interpolate(h[7], h[8], h[6], h[5], u, v);
    return interpolate(h[8], h[3], h[5], h[4], u, v);
}

void PatchGrid::computeSampleQuad(int column, int row, double size) {
    const QPoint p00 = gridNode(unsigned(column), unsigned(row));
    const QPoint p10 = gridNode(unsigned(column + 1), unsigned(row));
    const QPoint p01 = gridNode(unsigned(column), unsigned(row + 1));
    const QPoint p11 = gridNode(unsigned(column + 1), unsigned(row + 1));
    // Half diagonals lead from a corner to the crossing. For a cell from (0, 0) to (40, 40) and
    // size 0.5, each corner moves halfway, giving a quad from (10, 10) to (30, 30); size 1 keeps
    // the whole cell.
    const QPoint e1 = (p11 - p00) / 2;
    const QPoint e2 = (p01 - p10) / 2;
    const double s = 1.0 - size;
    // The corners are stored in order around the quad, because the scan joins each one to the next
    // as an edge.
    sampleQuad_[0] = p00 + e1 * s;
    sampleQuad_[1] = p10 + e2 * s;
    sampleQuad_[2] = p11 - e1 * s;
    sampleQuad_[3] = p01 - e2 * s;
    // Lets a cell be measured without any transform, and discards the mapping of the previous
    // cell.
    std::copy(sampleQuad_, sampleQuad_ + 4, mappedQuad_);
}

void PatchGrid::mapSampleQuad(const QTransform& transform) {
    // Starts from the unmapped quad each time, so repeated calls replace the mapping instead of
    // accumulating.
    for (int i = 0; i < 4; ++i)
        mappedQuad_[i] = transform.map(sampleQuad_[i]);
}

namespace {

// A pixel's value of one channel on the 16-bit scale, whatever the image's sample type.
double sixteenBitSample(const RawImageIF& image, int x, int y, int c) {
    switch (image.sampleType()) {
    case 1:
        // The factor 257 maps the 8-bit range exactly onto the 16-bit one: 255 * 257 = 65535.
        return image.sample8(x, y, c) * 257.0;
    case 3: {
        const double v = double(image.sampleFloat(x, y, c)) * 65535.0;
        // Float samples are limited to 0..65535; a NaN fails the comparison and counts as 0.
        return v >= 0.0 ? std::min(v, 65535.0) : 0.0;
    }
    default:
        return image.sample16(x, y, c);
    }
}

} // namespace

template <typename Visit>
long long PatchGrid::scanMappedQuad(const RawImageIF& image, Visit visit) const {
    long long yMin = LLONG_MAX, yMax = LLONG_MIN;
    for (const QPoint& p : mappedQuad_) {
        yMin = std::min<long long>(yMin, p.y());
        yMax = std::max<long long>(yMax, p.y());
    }
    long long count = 0;
    // A step below 1 would divide by zero further down or never advance the loop.
    const int step = std::max(1, sampleStep);
    // Rows and columns outside 1..size - 1 are never sampled, so the scan starts and ends there.
    const long long firstRow = std::max<long long>(yMin, 1);
    // The lowest row of the quad is left out: corners from y 10 to 20 scan rows 10 to 19, and a
    // quad without height scans none.
    const long long lastRow = std::min<long long>(yMax - 1, image.height() - 1);
    for (long long y = firstRow; y <= lastRow; ++y) {
        // Each row is filled between the leftmost and rightmost crossing of the four edges; the
        // starting values mark a row with no crossing yet.
        long long xMin = LLONG_MAX, xMax = LLONG_MIN;
        for (int i = 0; i < 4; ++i) {
            const QPoint& from = mappedQuad_[i];
            const QPoint& to = mappedQuad_[(i + 1) % 4];
            // A horizontal edge has no slope to divide by, so it adds both its ends on its own row
            // and is skipped on others.
            if (from.y() == to.y()) {
                if (y == from.y()) {
                    xMin = std::min<long long>({xMin, from.x(), to.x()});
                    xMax = std::max<long long>({xMax, from.x(), to.x()});
                }
                continue;
            }
            const double t = double(y - from.y()) / double(to.y() - from.y());
            if (t < 0.0 || t > 1.0)
                continue;
            // The offset along the edge is rounded before the start is added: from (10, 0) to (20,
            // 4), row 1 has t = 0.25, the offset 2.5 becomes 3 and x is 13.
            const long long x =
                (long long)std::floor(t * (double(to.x()) - from.x()) + 0.5) + from.x();
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
        }
        if (xMin > xMax)
            continue;
        long long x = xMin;
        // Moves into the image by whole steps, keeping the sampling positions aligned with the
        // quad's left edge: x = -4 with step 3 goes to 2, not 1.
        if (x < 1)
            x += (1 - x + step - 1) / step * step;
        const long long lastX = std::min<long long>(xMax, image.width() - 1);
        for (; x <= lastX; x += step) {
            visit(int(x), int(y));
            ++count;
        }
    }
    return count;
}

void PatchGrid::measure(int column, int row, TargetIF* target, const RawImageIF& image,
                        ValueSet set) {
    PatchIF* patch = target ? target->patch(unsigned(column), unsigned(row)) : nullptr;
    if (!patch)
        return;
    const int channels = image.channels();
    // One pass gathers the sum and the sum of squares per channel, enough for mean and deviation
    // without storing pixels.
    std::vector<double> sums(size_t(channels), 0.0), squares(size_t(channels), 0.0);
    const long long count = scanMappedQuad(image, [&](int x, int y) {
        for (int c = 0; c < channels; ++c) {
            const double value = sixteenBitSample(image, x, y, c);
            sums[size_t(c)] += value;
            squares[size_t(c)] += value * value;
        }
    });

    // Set C is written under the value count already in place, so measuring it does not alter the
    // count that belongs to sets A and B.
    if (set != ValueSet::C)
        patch->setValueCount(channels);
    double deviations = 0.0;
    for (int c = 0; c < channels; ++c) {
        // No pixel of the quad inside the image: the cell is unmeasured, not black.
        double mean = std::numeric_limits<double>::quiet_NaN();
        if (count > 0) {
            mean = sums[size_t(c)] / double(count);
            // Mean of squares minus square of the mean: samples 100 and 300 give 50000 - 40000 =
            // 10000, a deviation of 100. Rounding can push a uniform area slightly below zero,
            // hence the limit before the root.
            const double variance = squares[size_t(c)] / double(count) - mean * mean;
            deviations += std::sqrt(std::max(0.0, variance));
        }
        switch (set) {
        case ValueSet::A:
            patch->setValue(c, mean);
            // Measured with the values they were made from, or not at all.
            patch->setFilmValue(c, std::numeric_limits<double>::quiet_NaN());
            break;
        case ValueSet::B:
            patch->setValue2(c, mean);
            break;
        case ValueSet::C:
            patch->setValue3(c, mean);
            break;
        }
    }
    // The callers turn away images with no channels, so the divisor is not zero.
    const double noise = deviations / channels;
    switch (set) {
    case ValueSet::A:
        patch->setNoise(noise);
        break;
    case ValueSet::B:
        patch->setNoise2(noise);
        break;
    case ValueSet::C:
        patch->setNoise3(noise);
        break;
    }
}

void PatchGrid::measureFilmValues(int column, int row, TargetIF* target, const RawImageIF& image,
                                  const FilmCurve& film) {
    PatchIF* patch = target ? target->patch(unsigned(column), unsigned(row)) : nullptr;
    if (!patch || image.sampleType() == 0)
        return;
    // Depends on the count stored by an earlier measurement; a patch with no values yet gets no
    // film values.
    const int channels = std::min(int(image.channels()), patch->valueCount());
    // A negative count converted to size_t would ask for an enormous vector.
    std::vector<double> sums(size_t(std::max(channels, 0)), 0.0);
    // The curve is applied to each pixel before averaging, because for a curved response the film
    // value of a mean differs from the mean of film values.
    const long long count = scanMappedQuad(image, [&](int x, int y) {
        for (int c = 0; c < channels; ++c)
            sums[size_t(c)] += film(c, sixteenBitSample(image, x, y, c));
    });
    for (int c = 0; c < channels; ++c)
        patch->setFilmValue(c, count > 0 ? sums[size_t(c)] / double(count)
                                         : std::numeric_limits<double>::quiet_NaN());
}

void PatchGrid::measurePatch(int column, int row, TargetIF* target, const RawImageIF* image,
                             bool second) {
    // Sample type 0 marks an empty image. Stopping here leaves the patch's earlier values
    // untouched.
    if (!image || image->sampleType() == 0 || image->channels() == 0) {
        qCWarning(lcChart, "PatchGrid::measurePatch: no image to measure cell (%d, %d)", column,
                  row);
        return;
    }
    measure(column, row, target, *image, second ? ValueSet::B : ValueSet::A);
}

void PatchGrid::measurePatch3(int column, int row, TargetIF* target, const RawImageIF* image) {
    if (image && image->sampleType() != 0 && image->channels() != 0) {
        measure(column, row, target, *image, ValueSet::C);
        return;
    }
    // Without an image, set C is cleared to zeros over the patch's current value count. An image
    // that the quad misses goes through measure instead and yields NaN.
    PatchIF* patch = target ? target->patch(unsigned(column), unsigned(row)) : nullptr;
    if (!patch)
        return;
    for (int i = 0; i < patch->valueCount(); ++i)
        patch->setValue3(i, 0.0);
    patch->setNoise3(0.0);
}

QPoint PatchGrid::sampleQuadPoint(int i) {
    // Returns the quad as computed on the grid, before any transform, so mapSampleQuad does not
    // affect it.
    return i >= 0 && i < 4 ? sampleQuad_[i] : QPoint();
}
