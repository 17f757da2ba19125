/*
 * Takes one chart photograph from file to measured patches, timing the steps on the way. loadChart
 * sets up the patches in target_ and loadShot fills image_; placement needs both, since it takes
 * the grid's rows and columns from the one and the pixels from the other. placeAndMeasure finds
 * the corners, measureGrid samples the patches, and quickProfile judges the result by the colour
 * differences of a trial profile, which is how findOrientation picks among the four quarter turns.
 * The readings live in target_ rather than in a Placement, so quickProfile and saveForProfile work
 * on whatever was measured last.
 */
#include "RoadDriver.h"

#include "ChartDetector.h"
#include "PatchGrid.h"
#include "PatchIF.h"
#include "ProcessCpuClock.h"
#include "builders/EngineEntry.h"
#include "data/Config.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

// The image item looks for the chart on a copy of about this many pixels on the longer side.
constexpr int kDetectionSize = 500;
// Share of a cell's size that is sampled, about its centre.
constexpr double kSampleSize = 0.5;
// The loading worker's shares of the progress: decoding, then the pixmaps.
constexpr double kDecodeProgressEnd = 0.94;
constexpr double kPixmapProgressEnd = 0.99;
// A quick profile whose mean colour difference is below this shows a well placed grid.
constexpr float kGoodFit = 10.0f;

// The double representation keeps fractions of a millisecond, so short steps do not round down to
// zero.
double millisecondsSince(ProcessCpuClock::time_point start) {
    return std::chrono::duration<double, std::milli>(ProcessCpuClock::now() - start).count();
}

} // namespace

// The patches collected by loadChart belong to the driver and are deleted here.
RoadDriver::~RoadDriver() {
    for (PatchIF* patch : patches_)
        delete patch;
}

// The reference is read twice, in mode 1 before the definition and in mode 2 after it, and a
// failure skips the loads that follow. Rows and columns are set whatever the status, so the caller
// has to check the result.
TargetIF::statusE RoadDriver::loadChart(const QString& definition, const QString& reference,
                                        int rows, int columns) {
    TargetIF::statusE status = target_.loadReferenceFromISO12642(reference, 1);
    if (status == TargetIF::Ok) {
        status = target_.loadDefFromISO12642(definition);
        for (int i = 0; target_.patchAt(i); ++i)
            patches_.push_back(target_.patchAt(i));
    }
    if (status == TargetIF::Ok)
        status = target_.loadReferenceFromISO12642(reference, 2);
    target_.setRows(rows);
    target_.setColumns(columns);
    return status;
}

// Progress and cached corners belong to one photograph and are cleared first; a fraction left from
// an earlier load could make onAbort cancel this one at once. A negative abortAtFraction never
// cancels, while 0.5 cancels once the latest reported fraction is 0.5 or more.
Image::imageLoadingE RoadDriver::loadShot(const QString& path, double abortAtFraction) {
    progress_.clear();
    cornerCache_.clear();
    abortAt_ = abortAtFraction;
    image_.setCallbacks(&RoadDriver::onAbort, &RoadDriver::onProgress, this);
    image_.setDecodeProgressEnd(kDecodeProgressEnd);
    image_.setPixmapProgressEnd(kPixmapProgressEnd);
    betweenSteps();
    const auto start = ProcessCpuClock::now();
    Image::imageLoadingE result = image_.loadImage(path, false);
    decodeMilliseconds_ = millisecondsSince(start);
    if (result == Image::imageLoaded) {
        betweenSteps();
        const auto pixmapStart = ProcessCpuClock::now();
        image_.createPixmapFromRawImage();
        pixmapMilliseconds_ = millisecondsSince(pixmapStart);
        // A cancel while the pixmaps are built leaves them unfinished.
        if (onAbort(this))
            result = Image::imageFailed;
    }
    // The callbacks carry a pointer to this driver, so they are detached on success and failure
    // alike.
    image_.setCallbacks(nullptr, nullptr, nullptr);
    return result;
}

// Returns a Placement with only the angle filled in when there is no photo or the raw image is
// empty. Otherwise its corners are in raw image pixels, whatever the angle.
RoadDriver::Placement RoadDriver::placeAndMeasure(int angle) {
    Placement placement;
    placement.angle = angle;
    RawImage& raw = image_.rawImage();
    const QPixmap& photo = image_.prettyPixmap().isNull() ? image_.pixmap() : image_.prettyPixmap();
    if (photo.isNull() || raw.width() < 1 || raw.height() < 1)
        return placement;

    betweenSteps();
    const auto detectStart = ProcessCpuClock::now();
    // A half turn maps a normalised point to (1 - x, 1 - y) and reverses the corner order.
    const auto halfTurn = [](const CachedCorners& from) {
        CachedCorners to = from;
        for (int k = 0; k < 4; ++k) {
            to.x[k] = 1.0 - from.x[3 - k];
            to.y[k] = 1.0 - from.y[3 - k];
        }
        return to;
    };
    CachedCorners found;
    // One detection serves two opposite angles, and the cache holds it as seen at 0 or 90 degrees.
    // A corner 0 found at (0.1, 0.2) for angle 0 is read at 180 as corner 3 at (0.9, 0.8).
    const auto cached = cornerCache_.find(angle % 180);
    if (cached != cornerCache_.end()) {
        found = angle >= 180 ? halfTurn(cached->second) : cached->second;
    } else {
        const int longer = std::max(photo.width(), photo.height());
        // Whole-number division keeps the reduction an integer, so a longer side of 1400 gives 2
        // and a copy of 700 pixels. Photos below 500 give 0, which the maximum raises to 1,
        // leaving them at full size.
        const int reduction = std::max(1, longer / kDetectionSize);
        QImage view = photo.toImage()
                          .scaled(int(std::lround(double(photo.width()) / reduction)),
                                  int(std::lround(double(photo.height()) / reduction)),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .transformed(QTransform().rotate(angle))
                          .convertToFormat(QImage::Format_RGB32);
        found.detection = detectChartCorners(view.bits(), view.width(), view.height(), found.x,
                                             found.y, 4, target_.rows(), target_.columns());
        cornerCache_[angle % 180] = angle >= 180 ? halfTurn(found) : found;
    }
    placement.detection = found.detection;
    const double* x = found.x;
    const double* y = found.y;
    placement.detectMilliseconds = millisecondsSince(detectStart);

    // Corners are fractions of the turned view, so they carry over to a raw image of another size.
    // trueMatrix adds the shift that puts the turned image's top left at the origin. With a 4000 x
    // 3000 raw image at 90 degrees the turned size is 3000 x 4000, and a corner at (0.1, 0.1)
    // becomes (300, 400), which maps back to raw (400, 2700).
    const QTransform turn =
        QImage::trueMatrix(QTransform().rotate(angle), raw.width(), raw.height());
    const QRect turned = turn.mapRect(QRect(0, 0, raw.width(), raw.height()));
    const QTransform toRaw = turn.inverted();
    for (int k = 0; k < 4; ++k)
        placement.corners[k] =
            toRaw.map(QPointF(QPointF(x[k] * turned.width(), y[k] * turned.height()).toPoint()));
    measureGrid(&placement);
    return placement;
}

// Of the placement only the angle and the raw-pixel corners are read; the count and the time are
// written back.
void RoadDriver::measureGrid(Placement* placement) {
    betweenSteps();
    const auto start = ProcessCpuClock::now();
    RawImage& raw = image_.rawImage();
    // The grid lives on the raw image turned like the view; sampling maps back to the raw image.
    const QTransform turn =
        QImage::trueMatrix(QTransform().rotate(placement->angle), raw.width(), raw.height());
    const QRect turned = turn.mapRect(QRect(0, 0, raw.width(), raw.height()));
    const QTransform toRaw = turn.inverted();
    QPoint corner[4];
    for (int k = 0; k < 4; ++k)
        corner[k] = turn.map(placement->corners[k]).toPoint();
    PatchGrid grid;
    grid.setImageSize(turned.size());
    grid.setGridSize(target_.rows(), target_.columns());
    grid.setCorners(corner[0], corner[1], corner[2], corner[3]);
    placement->measured = 0;
    for (int k = 0; k < target_.rows() * target_.columns(); ++k) {
        const int column = k % target_.columns(), row = k / target_.columns();
        PatchIF* patch = target_.patch(unsigned(column), unsigned(row));
        if (!patch || patch->type() == PatchIF::kIgnoredType)
            continue;
        // The order matters: the quad is computed on the turned grid, then mapped to raw pixels,
        // and only then measured against the raw image.
        grid.computeSampleQuad(column, row, kSampleSize);
        grid.mapSampleQuad(toRaw);
        grid.measurePatch(column, row, &target_, &raw, false);
        // A patch counts only when all three channels are finite, so measured can stay below the
        // number of patches that are not ignored.
        if (std::isfinite(patch->value(0)) && std::isfinite(patch->value(1)) &&
            std::isfinite(patch->value(2)))
            ++placement->measured;
    }
    placement->measureMilliseconds = millisecondsSince(start);
}

// Returns the mean colour difference, or -1 when no profile could be built. It needs a preceding
// measureGrid, whose patch values it reads.
float RoadDriver::quickProfile(Placement* placement) {
    betweenSteps();
    const auto start = ProcessCpuClock::now();
    const int rows = target_.rows(), columns = target_.columns();
    const int count = rows * columns;
    std::vector<uint8_t> ignored(size_t(count), 0);
    std::vector<char> controls(size_t(count) * 3, ' ');
    std::vector<double> device(size_t(count) * 3, 0.0), reference(size_t(count) * 3, 0.0);
    // Entries run down the columns: entry = column * rows + row.
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            // With 4 rows, column 2 and row 1 give entry 9, whose three values start at index 27
            // of the device, reference and control arrays.
            const size_t k = size_t(column * rows + row);
            const PatchIF* patch = target_.patch(unsigned(column), unsigned(row));
            if (!patch || patch->type() == PatchIF::kIgnoredType) {
                ignored[k] = 1;
                controls[3 * k] = 'I';
                controls[3 * k + 1] = '\0';
                continue;
            }
            const QByteArray code = patch->control().toLatin1();
            for (int i = 0; i < 3; ++i)
                controls[3 * k + size_t(i)] = i < code.size() ? code[i] : '\0';
            for (int c = 0; c < 3; ++c) {
                // 16-bit readings are scaled to 0..255 and capped at the top: 32767.5 becomes
                // 127.5, and anything above 65535 becomes 255.
                device[3 * k + size_t(c)] = std::min(patch->value(c) / 65535.0, 1.0) * 255.0;
                reference[3 * k + size_t(c)] = patch->xyz(c);
            }
        }
    }
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // Starting at -1 lets the check below tell figures that were never filled in from a real
    // difference of zero.
    float mean = -1.0f, maximum = -1.0f;
    const int16_t status =
        BuildInMemoryProfile(&bytes, &size, "QuickProfile", GetConfig()->baseString().c_str(),
                             count, ignored.data(), controls.data(), device.data(),
                             reference.data(), 0, true, &mean, &maximum, nullptr, nullptr, nullptr);
    const bool built = bytes && status == 0 && size != 0 && mean >= 0.0f && maximum >= 0.0f;
    // Only the two figures are kept; the profile bytes are released whether or not the build
    // succeeded.
    std::free(bytes);
    placement->quickMean = built ? mean : -1.0f;
    placement->quickMaximum = built ? maximum : -1.0f;
    placement->quickMilliseconds = millisecondsSince(start);
    return placement->quickMean;
}

RoadDriver::Placement RoadDriver::findOrientation(std::vector<Placement>* tried) {
    // Sorted by mean, so the first entry is the best fit; of two equal means the angle tried first
    // stays.
    std::map<float, int> angleByMean;
    for (int angle : {0, 90, 180, 270}) {
        Placement placement = placeAndMeasure(angle);
        const float mean = quickProfile(&placement);
        if (tried)
            tried->push_back(placement);
        // This leaves out failed profiles, which return -1. Means of 24, 31 and 6.5 end the search
        // at 180 degrees without trying 270; if none falls below kGoodFit, angle 0 is used.
        if (mean > 0.0f) {
            angleByMean.emplace(mean, angle);
            if (mean < kGoodFit)
                break;
        }
    }
    const int chosen = !angleByMean.empty() && angleByMean.begin()->first < kGoodFit
                           ? angleByMean.begin()->second
                           : 0;
    // The patches still hold the readings of the last angle tried, so the chosen one is measured
    // again, with its corners coming from the cache if they were found before. The quick profile
    // figures are not computed for this result; they are in `tried`.
    return placeAndMeasure(chosen);
}

// Succeeds only if the files were saved and the data was not flagged suspicious. The flag is read
// after the call that receives it, so the operands must keep this order.
bool RoadDriver::saveForProfile(const QString& referencePath, const QString& measurementPath) {
    unsigned long setCount = 0, referencePosition = 0, measurementPosition = 0;
    bool suspicious = false;
    return target_.saveForProfile(referencePath, measurementPath, true, true, setCount,
                                  referencePosition, measurementPosition,
                                  csContext::CIE1931_2Degree, csContext::D50, QString(), suspicious,
                                  false, nullptr, nullptr, 0.0, 0.0, false,
                                  TargetIF::DeviceValues::Photograph) &&
           !suspicious;
}

void RoadDriver::onProgress(void* context, double fraction) {
    static_cast<RoadDriver*>(context)->progress_.push_back(fraction);
}

// Only the latest fraction counts, and nothing is cancelled before the first report, even with a
// threshold of 0.
bool RoadDriver::onAbort(void* context) {
    const RoadDriver* driver = static_cast<const RoadDriver*>(context);
    return driver->abortAt_ >= 0.0 && !driver->progress_.empty() &&
           driver->progress_.back() >= driver->abortAt_;
}
