/*
 * Shows a photograph turned and scaled, and handles zooming, panning, colour picking and files
 * dropped on it. setPixmap stores copies of the sources and flags a fit; the next paint chooses
 * the scale and has rebuildDisplayImages render the pixmaps, along with raw pixels that match the
 * display one for one. Painting and picking send those pixels through a colour match and cache the
 * result, which is converted again only once the cached image is null. Matches from
 * setImageProfile go before the quick ones, and with neither the plain rendering is drawn. The
 * mutex guards the pixmaps and the rebuilding of the display images.
 */
#include "zv_ImageWidget.h"

#include "RawImage.h"
#include "Target.h"
#include "UiLog.h"
#include "kRYN_BezierLut.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_Spline1.h"
#include "zv_JobIF.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QColor kBackground(100, 100, 100);

// Packs four characters with the first in the highest byte: 'R', 'G', 'B', ' ' gives 0x52474220.
// The casts to quint8 keep a negative char from spreading its sign over the higher bytes.
quint32 signature(char a, char b, char c, char d) {
    return (quint32(quint8(a)) << 24) | (quint32(quint8(b)) << 16) | (quint32(quint8(c)) << 8) |
           quint32(quint8(d));
}

// The display images are refused beyond this many pixels (2 GB of 16-bit samples at most):
// zooming a very large photograph shows the grey background instead of exhausting memory.
constexpr qint64 kMaxDisplayPixels = qint64(1) << 27;

// The rotated pixmap scaled to the display: background where the rotation leaves no pixel.
QImage renderRotated(const QPixmap& source, const QTransform& rotation, double scale) {
    // The bounding box of the turned pixmap gives the unscaled size: 600 x 400 turned by 90
    // degrees needs 400 x 600.
    const QRect rotated = rotation.mapRect(QRect(QPoint(0, 0), source.size()));
    const int width = rotated.right() - rotated.left() + 1;
    const int height = rotated.bottom() - rotated.top() + 1;
    const int scaledWidth = qRound(width * scale);
    const int scaledHeight = qRound(height * scale);
    // The product is formed in 64 bits because two int sides could overflow. The limit is
    // 134217728 pixels: 11000 x 11000 passes, 12000 x 12000 is refused.
    if (scaledWidth <= 0 || scaledHeight <= 0 ||
        qint64(scaledWidth) * scaledHeight > kMaxDisplayPixels) {
        qCWarning(lcUi) << Q_FUNC_INFO << "no display image of" << scaledWidth << "x"
                        << scaledHeight;
        return QImage();
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(kBackground);
    {
        // The inner block ends the painter before the image is scaled below.
        QPainter painter(&image);
        painter.setTransform(rotation);
        QImage pixels = source.toImage();
        // With a ratio of 1 each pixel covers one unit; a pixmap with a ratio of 2 would otherwise
        // be drawn at half its width and height.
        pixels.setDevicePixelRatio(1.0);
        painter.drawImage(0, 0, pixels);
    }
    QImage display = image.scaled(scaledWidth, scaledHeight, Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
    display.setDevicePixelRatio(1.0);
    return display;
}

// The first file dropped: file managers give a list of URLs, some programs the URL as text.
QUrl droppedUrl(const QMimeData* mime) {
    if (!mime)
        return QUrl();
    // value(0) gives an empty URL for an empty list, so no length check is needed.
    if (mime->hasUrls())
        return mime->urls().value(0);
    // The start is tested before trimming; trimming then removes a line break that may follow the
    // URL.
    return mime->hasText() && mime->text().startsWith(QLatin1String("file"))
               ? QUrl(mime->text().trimmed())
               : QUrl();
}

} // namespace

zv_ImageWidget::zv_ImageWidget(QQuickItem* parent) : QckWidget(parent) {}

// Five to fifteen channels are named by one hexadecimal digit before CLR: 5 gives 5CLR and 12
// gives CCLR. Every other count except 4, including 1 and 3, is taken as RGB.
quint32 zv_ImageWidget::colorSpaceOfChannels(int channels) {
    if (channels == 4)
        return signature('C', 'M', 'Y', 'K');
    if (channels >= 5 && channels <= 15) {
        const char digit = channels < 10 ? char('0' + channels) : char('A' + channels - 10);
        return signature(digit, 'C', 'L', 'R');
    }
    return signature('R', 'G', 'B', ' ');
}

zv_ImageWidget::~zv_ImageWidget() = default;

// Gives null unless there are exactly three factors. The pointer leads into imageRGBFactor_ and
// must not be kept across a change of that vector.
const double* zv_ImageWidget::imageRGBFactorData() const {
    return imageRGBFactor_.size() == 3 ? imageRGBFactor_.constData() : nullptr;
}

// Without a pixmap the size is (-1, -1), which Qt treats as invalid.
QSize zv_ImageWidget::pixmapSize() const {
    QMutexLocker lock(&mutex_);
    return pixmap_ ? pixmap_->size() : QSize(-1, -1);
}

// Sides are swapped for every angle that is not a multiple of 180: 600 x 400 is shown as 400 x 600
// at 90 and at 270 degrees.
QSize zv_ImageWidget::shownPixmapSize() const {
    const QSize size = pixmapSize();
    return rotationAngle_ % 180 == 0 ? size : size.transposed();
}

// The copy is taken under the lock. QImage shares its pixels until one side changes them, so this
// is cheap.
QImage zv_ImageWidget::displayImage() const {
    QMutexLocker lock(&mutex_);
    return displayImage_;
}

QPointF zv_ImageWidget::imageToWidget(const QPoint& p) const {
    return QPointF(imageToWidgetX(p.x()), imageToWidgetY(p.y()));
}

// Takes unscaled coordinates of the turned photograph: with an offset of 20 and a scale of 0.5, x
// = 100 lies at 70 in the widget.
double zv_ImageWidget::imageToWidgetX(int x) const { return imageOffsetX_ + x * scale_; }

double zv_ImageWidget::imageToWidgetY(int y) const { return imageOffsetY_ + y * scale_; }

// With false it maps the pixmap to its turned view; trueMatrix shifts the result so that it starts
// at the origin. With true it maps the Capture One TIFF to the turned photograph, and identity is
// returned when either image is absent. It takes no lock, so rebuildDisplayImages can call it
// while holding the mutex.
QTransform zv_ImageWidget::rotationTransform(bool toRawImage) const {
    if (!pixmap_ || pixmap_->isNull())
        return QTransform();
    if (!toRawImage)
        return QPixmap::trueMatrix(QTransform().rotate(rotationAngle_, Qt::ZAxis),
                                   pixmap_->width(), pixmap_->height());
    if (!job_)
        return QTransform();
    const RawImageIF& photo = job_->getChartRawImage();
    const RawImageIF& tiff = job_->getLoadedC1TifRawImage();
    if (photo.sampleType() == 0 || tiff.sampleType() == 0)
        return QTransform();
    const double sx = double(unsigned(photo.width())) / double(unsigned(tiff.width()));
    const double sy = double(unsigned(photo.height())) / double(unsigned(tiff.height()));
    // Qt applies the operation added last first, so points are scaled and then rotated. A TIFF
    // 4000 wide beside a photograph 6000 wide gives sx = 1.5.
    return QPixmap::trueMatrix(QTransform().rotate(rotationAngle_, Qt::ZAxis).scale(sx, sy),
                               tiff.width(), tiff.height());
}

// Returns whether the scale changed after clamping. It does not render anything: the caller has to
// rebuild the display images.
bool zv_ImageWidget::setScale(double scale, bool keepCentre) {
    // NaN must be stopped here, since std::clamp would let it through to scale_ and the offsets.
    if (!std::isfinite(scale)) {
        qCWarning(lcUi) << Q_FUNC_INFO << "ignored scale" << scale;
        return false;
    }
    scale = std::clamp(scale, kMinScale, kMaxScale);
    if (scale == scale_)
        return false;
    // Moves the offset so that the image point in the middle of the widget stays there. With a
    // width of 800, an offset of 100 and a doubled scale: 400 + (100 - 400) * 2 = -200.
    if (keepCentre) {
        const double f = scale / scale_;
        const double w = width();
        const double h = height();
        imageOffsetX_ = int(w * 0.5 + (imageOffsetX_ - w * 0.5) * f);
        imageOffsetY_ = int(h * 0.5 + (imageOffsetY_ - h * 0.5) * f);
    }
    scale_ = scale;
    emit scaleChanged();
    return true;
}

// Gives a power of 1.25 at which the whole turned photograph fits the widget, or 1.0 when the
// widget or the pixmap has no area. It reads pixmap_ itself because pixmapSize would take the same
// lock again.
double zv_ImageWidget::fitScale() const {
    QMutexLocker lock(&mutex_);
    const double w = width();
    const double h = height();
    if (!(w > 0.0) || !(h > 0.0) || !pixmap_ || pixmap_->width() == 0 || pixmap_->height() == 0)
        return 1.0;
    // The photograph as shown, turned.
    const QRectF shown =
        QTransform().rotate(rotationAngle_).mapRect(QRectF(0, 0, pixmap_->width(), pixmap_->height()));
    const double pw = shown.width();
    const double ph = shown.height();
    double s = 1.0;
    // Grows until one side no longer has room; the loop below takes back the step too far. A 100 x
    // 100 image in 400 x 300 climbs to about 3.05 and returns to about 2.44.
    while (w > pw * s && h > ph * s)
        s *= 1.25;
    // Both sides have to fit: 6000 x 4000 in 800 x 600 needs ten divisions, ending at about 0.107,
    // because after nine the width is still about 805.
    while (w < pw * s || h < ph * s)
        s /= 1.25;
    return s;
}

// An unchanged scale ends the call only if a display image exists; otherwise the rebuild is still
// tried.
void zv_ImageWidget::setScaleFactor(double newScaleFactor) {
    if (!setScale(newScaleFactor, true) && !displayImage().isNull())
        return;
    rebuildDisplayImages();
    requestRepaint();
}

// The step equals that of fitScale, so zooming stays on the same steps as the fit as long as no
// limit has clamped the scale.
void zv_ImageWidget::setIncZoom() { setScaleFactor(scale_ * 1.25); }

void zv_ImageWidget::setDecZoom() { setScaleFactor(scale_ / 1.25); }

void zv_ImageWidget::setFitPending() { fitPending_ = true; }

void zv_ImageWidget::paint(QPainter* painter) {
    // The fit is worked out while painting, from the size the item has at that moment. scale_ is
    // set directly rather than through setScale because the offsets are centred afresh below.
    if (fitPending_) {
        const double s = std::clamp(fitScale(), kMinScale, kMaxScale);
        if (s != scale_) {
            scale_ = s;
            emit scaleChanged();
        }
        rebuildDisplayImages();
        const QImage display = displayImage();
        if (!display.isNull()) {
            // Centring follows the rebuild because it needs the new display size: a display 644
            // wide in a widget 800 wide gets an offset of 78.
            imageOffsetY_ = int((height() - display.height()) * 0.5);
            imageOffsetX_ = int((width() - display.width()) * 0.5);
        }
    }
    paintImage(painter, fitPending_);
    fitPending_ = false;
}

Target* zv_ImageWidget::currentTarget() const { return job_ ? job_->getCurrentTarget() : nullptr; }

// The same condition on raw chart images stands in conversionFactors; a change to one has to be
// weighed for the other.
double zv_ImageWidget::conversionGain() const {
    if (job_ && job_->areAllChartImagesRaw() && job_->isC1InsteadOfDCP() &&
        !job_->isChartFileICC() && !job_->isChartFileTXT())
        return displayGain_;
    return 1.0;
}

const double* zv_ImageWidget::conversionFactors() const {
    Target* target = currentTarget();
    if (!target || !target->factorsValid(3))
        return nullptr;
    // job_ needs no check here: currentTarget gives a target only when there is a job.
    if (job_->allChartImagesHaveTransferFunction() ||
        (job_->areAllChartImagesRaw() && job_->isC1InsteadOfDCP() && !job_->isChartFileICC() &&
         !job_->isChartFileTXT()))
        return displayChannelFactors_;
    return nullptr;
}

// The matches are compared by address, so only the two made by setImageProfile are shown on the
// TIFF and the quick ones stay on the photograph. Testing match first keeps a null argument from
// equalling an empty displayMatch_.
bool zv_ImageWidget::showsCaptureOneTiff(const kRYN_ColorMatchIF* match) const {
    return displayTiffImage_ && match &&
           (match == displayMatch_.get() || match == workingSpaceMatch_.get()) && job_ &&
           job_->fitsOnCaptureOneTiffValues();
}

// Fills the cache only when it is null, so repeated paints cost no conversion. The 0.0 passed with
// the curves keeps that case off the direct path of matchDeviceImage, even where no factor or
// curve is given.
QImage zv_ImageWidget::convertForShow(kRYN_ColorMatchIF* match, QImage& cache, bool withCurves) {
    if (cache.isNull()) {
        // A profile judged on the Capture One TIFF's values is shown what Capture One gives it:
        // the TIFF's pixels, balanced and through its curve already, as the figures are taken.
        if (showsCaptureOneTiff(match))
            cache = colourManagedImage(match, nullptr, nullptr, nullptr, 1.0, 1.0,
                                       displayTiffImage_.get());
        else if (withCurves)
            cache = colourManagedImage(
                match, conversionFactors(), job_ ? job_->getFilmCurveBezier() : nullptr,
                job_ ? job_->getFilmCurveSpline() : nullptr, 0.0, conversionGain());
        else
            cache = colourManagedImage(match, nullptr, nullptr, nullptr, 1.0, 1.0);
    }
    return cache;
}

// The reference leads to a member image and holds only until that image is rebuilt or cleared. A
// match decides first; the pretty rendering counts only where there is none.
const QImage& zv_ImageWidget::shownImage(bool withCurves) {
    if (displayMatch_) {
        convertForShow(displayMatch_.get(), displayManagedImage_, withCurves);
        return displayManagedImage_;
    }
    if (quickDisplayMatch_) {
        convertForShow(quickDisplayMatch_.get(), quickDisplayImage_, withCurves);
        return quickDisplayImage_;
    }
    return prettyDisplayImage_.isNull() ? displayImage_ : prettyDisplayImage_;
}

void zv_ImageWidget::paintImage(QPainter* painter, bool /*fitted*/) {
    painter->fillRect(QRect(0, 0, int(width()), int(height())), kBackground);
    if (displayImage_.isNull())
        return;
    // The display image is already scaled, so it is drawn pixel for pixel and panning changes
    // nothing but the offset.
    painter->drawImage(QPoint(imageOffsetX_, imageOffsetY_), shownImage(true));
}

void zv_ImageWidget::setRotationAngle(int newAngle) {
    // Brings any angle into 0..359, because % keeps the sign in C++: -90 becomes 270 and 450
    // becomes 90.
    const int angle = ((newAngle % 360) + 360) % 360;
    if (angle == rotationAngle_)
        return;
    rotationAngle_ = angle;
    if (job_)
        job_->readChartDataFile(false);
    // The quick matches go along with their images, so painting falls back to the profile's match
    // or the plain rendering until installQuickMatches brings new ones.
    resetQuickProfile();
    // A turned photograph has other proportions: it is fitted into the view again, whole.
    setFitPending();
    rebuildDisplayImages();
    requestRepaint();
}

void zv_ImageWidget::setRotateCW() { setRotationAngle(rotationAngle_ + 90); }

void zv_ImageWidget::setRotateCCW() { setRotationAngle(rotationAngle_ - 90); }

void zv_ImageWidget::rebuildDisplayImages() {
    // While updates are suspended the old images stay as they are, caches included.
    if (updatesSuspended())
        return;
    QMutexLocker lock(&mutex_);
    // All images are emptied before the early returns, so nothing made for an older scale, angle
    // or pixmap can remain beside a new display image.
    displayImage_ = QImage();
    prettyDisplayImage_ = QImage();
    displayManagedImage_ = QImage();
    workingSpaceImage_ = QImage();
    quickWorkingSpaceImage_ = QImage();
    quickDisplayImage_ = QImage();
    displayRawImage_.reset();
    displayTiffImage_.reset();
    if (!(scale_ > 0.0) || !pixmap_ || pixmap_->isNull())
        return;
    const QTransform rotation = rotationTransform(false);
    displayImage_ = renderRotated(*pixmap_, rotation, scale_);
    if (prettyPixmap_ && !prettyPixmap_->isNull())
        prettyDisplayImage_ = renderRotated(*prettyPixmap_, rotation, scale_);
    if (!rawImage_ || displayImage_.isNull())
        return;
    const int w = displayImage_.width();
    const int h = displayImage_.height();
    // Leads from the turned view at full size back to the photograph. Dividing by the scale
    // recovers that size: a display 200 wide at a scale of 0.5 stands for 400.
    const QTransform back =
        QPixmap::trueMatrix(rotation.inverted(), qRound(w / scale_), qRound(h / scale_));
    displayRawImage_ = displayPixelsOf(*rawImage_, back, w, h);
    // Capture One's rendering of the same shot, the TIFF, lies over the photograph scaled.
    const RawImageIF* tiff = job_ && job_->fitsOnCaptureOneTiffValues()
                                 ? &job_->getLoadedC1TifRawImage()
                                 : nullptr;
    // A TIFF with another channel count or depth is not used; displayTiffImage_ then stays null
    // and showsCaptureOneTiff answers false. In the product below Qt applies back first, then the
    // scaling from photograph to TIFF size.
    if (tiff && tiff->channels() == rawImage_->channels() &&
        tiff->bitsPerSample() == rawImage_->bitsPerSample())
        displayTiffImage_ = displayPixelsOf(
            *tiff,
            back * QTransform::fromScale(double(tiff->width()) / rawImage_->width(),
                                         double(tiff->height()) / rawImage_->height()),
            w, h);
}

// Builds an image of the display's size holding unsmoothed source samples, with the channels and
// depth of the source. Returns null when the image cannot be created; colourManagedImage then
// works on the display image instead.
std::unique_ptr<RawImageIF> zv_ImageWidget::displayPixelsOf(const RawImageIF& source,
                                                           const QTransform& back, int w,
                                                           int h) const {
    const int channels = source.channels();
    const int bits = source.bitsPerSample();
    std::unique_ptr<RawImageIF> display(
        RawImage::create(w, h, channels, bits, nullptr, nullptr, nullptr, 0, 0));
    if (!display) {
        qCWarning(lcUi) << Q_FUNC_INFO << "no display raw image of" << w << "x" << h;
        return nullptr;
    }
    const int lastColumn = source.width() - 1;
    const int lastRow = source.height() - 1;
    // The mapping is affine: one step per display column. The raw pixel taken is the one under
    // the display pixel's centre; mapping its corner would take the neighbour across the
    // rotation's flipped axes.
    const QPointF step = back.map(QPointF(1.0 / scale_, 0.0)) - back.map(QPointF(0.0, 0.0));
    for (int y = 0; y < h; ++y) {
        // The display pixel is divided by the scale to reach full-size coordinates: at a scale of
        // 0.5 the first pixel covers 0..2 and its centre lies at 1.0.
        const QPointF start = back.map(QPointF(0.5 / scale_, (y + 0.5) / scale_));
        for (int x = 0; x < w; ++x) {
            // Multiplying from the row's start, rather than adding the step again and again, keeps
            // rounding errors from piling up across a wide row.
            const QPointF at = start + x * step;
            // Rounding can put an edge pixel just outside the source, at -1 or one past the end;
            // clamping keeps the read inside.
            const int column = std::clamp(int(std::floor(at.x())), 0, lastColumn);
            const int row = std::clamp(int(std::floor(at.y())), 0, lastRow);
            if (bits > 8)
                std::copy_n(source.pixel16(column, row), channels, display->pixel16(x, y));
            else
                std::copy_n(source.pixel8(column, row), channels, display->pixel8(x, y));
        }
    }
    return display;
}

// Converts the given pixels, or the display raw image when none are given, into a copy of the
// display image. A missing match gives that copy back unconverted, and a failed conversion is
// logged while the image is still returned.
QImage zv_ImageWidget::colourManagedImage(kRYN_ColorMatchIF* match, const double* channelFactors,
                                          const kRYN_BezierLut* filmCurveBezier,
                                          const kRYN_Spline1* filmCurveSpline, double a, double b,
                                          RawImageIF* pixels) {
    QImage result = displayImage_.convertToFormat(QImage::Format_ARGB32);
    if (!match || result.isNull())
        return result;
    if (!pixels)
        pixels = displayRawImage_.get();
    // Without raw pixels the rendered display image itself is matched; factors, curves and the two
    // numbers have no effect on this path.
    if (!pixels) {
        if (!match->matchQImage(result, result))
            qCWarning(lcUi) << Q_FUNC_INFO << "the display image could not be converted";
        return result;
    }
    RawImageIF& raw = *pixels;
    const int channels = raw.channels();
    const quint32 space = colorSpaceOfChannels(channels);
    // Only the address of the first row is handed on, so the rows of the raw image must follow one
    // another in memory.
    void* samples = raw.bitsPerSample() > 8 ? static_cast<void*>(raw.row16(0))
                                            : static_cast<void*>(raw.row8(0));
    std::unique_ptr<kRYN_ColorImageIF> source(kRYN_createColorImageOnBuffer(
        samples, raw.width(), raw.height(), space, raw.bitsPerSample(), channels, 0, false));
    if (!matchDeviceImage(match, source.get(), result, channelFactors, filmCurveBezier,
                          filmCurveSpline, a, b))
        qCWarning(lcUi) << Q_FUNC_INFO << "the display raw image could not be converted";
    return result;
}

// Converts source into result, either directly or through a working copy that first takes the
// factors and curves. Returns false as soon as an image is missing or a step fails. shownColour
// uses it too, so a single colour goes through the same steps as the photograph.
bool zv_ImageWidget::matchDeviceImage(kRYN_ColorMatchIF* match, const kRYN_ColorImageIF* source,
                                      QImage& result, const double* channelFactors,
                                      const kRYN_BezierLut* filmCurveBezier,
                                      const kRYN_Spline1* filmCurveSpline, double a,
                                      double b) const {
    std::unique_ptr<kRYN_ColorImageIF> destination(
        kRYN_createColorImageOnQImage(result, signature('R', 'G', 'B', ' ')));
    if (!source || !destination)
        return false;
    const quint32 space = source->colorSpace();
    const int channels = source->channels();
    // Spaces with many channels are matched in 8 bits, the others in 16. A source of another depth
    // has to take the path through the working copy.
    const int depth = kRYN_isNColorSpace(space) ? 8 : 16;
    // The direct path is open only when nothing is to be applied and the depth already fits. It is
    // also the only one that passes on the factors of imageRGBFactor_.
    if (!channelFactors && !filmCurveBezier && !filmCurveSpline && a == 1.0 && b == 1.0 &&
        source->bitsPerSample() == depth)
        return match->matchColorImage(source, destination.get(), imageRGBFactorData());
    std::unique_ptr<kRYN_ColorImageIF> working(
        kRYN_createColorImage(source->width(), source->height(), space, depth, channels, 0, false));
    // The factors cover the first three channels; the others pass unchanged.
    std::vector<double> factors;
    if (channelFactors) {
        factors.assign(std::size_t(channels), 1.0);
        // The minimum keeps the copy inside the vector for a source with one or two channels.
        std::copy_n(channelFactors, std::min(channels, 3), factors.begin());
    }
    std::optional<kRYN_BezierLut> bezier;
    std::optional<kRYN_Spline1> spline;
    // The curves are copied so that the working step gets its own objects and the caller's const
    // ones are not handed on.
    if (filmCurveBezier)
        bezier = *filmCurveBezier;
    if (filmCurveSpline)
        spline = *filmCurveSpline;
    // The order matters: samples are copied, then changed by factors and curves in device space,
    // and only then matched. Each failure skips the rest.
    return working && working->copyFrom(source) &&
           working->applyFactorsAndCurves(factors.empty() ? nullptr : factors.data(),
                                          bezier ? &*bezier : nullptr, spline ? &*spline : nullptr,
                                          a, b) &&
           match->matchColorImage(working.get(), destination.get(), nullptr);
}

// Expects one device value per channel on the 0..65535 scale. The result is an invalid colour when
// there is no display match, no channel, or the conversion fails.
QColor zv_ImageWidget::shownColour(const double* deviceValues, int channels) {
    kRYN_ColorMatchIF* match = displayMatch_ ? displayMatch_.get() : quickDisplayMatch_.get();
    if (!match || channels < 1)
        return QColor();
    const quint32 space = colorSpaceOfChannels(channels);
    const bool eightBit = kRYN_isNColorSpace(space);
    std::unique_ptr<kRYN_ColorImageIF> source(
        kRYN_createColorImage(1, 1, space, eightBit ? 8 : 16, channels, 0, false));
    if (!source)
        return QColor();
    for (int c = 0; c < channels; ++c) {
        const double v = deviceValues[c];
        quint8* at = source->sampleAddress(0, 0, c);
        // 257 maps the 16-bit range onto 8 bits exactly: 65535 gives 255 and 32896 gives 128. NaN
        // and infinity become 0, since converting them to an integer is undefined.
        if (eightBit)
            *at = quint8(std::isfinite(v) ? std::clamp(std::round(v / 257.0), 0.0, 255.0) : 0.0);
        else
            *reinterpret_cast<quint16*>(at) =
                quint16(std::isfinite(v) ? std::clamp(std::round(v), 0.0, 65535.0) : 0.0);
    }
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::black);
    // As the photograph is painted: the curves and factors of shownImage(true).
    if (!matchDeviceImage(match, source.get(), pixel, conversionFactors(),
                          job_ ? job_->getFilmCurveBezier() : nullptr,
                          job_ ? job_->getFilmCurveSpline() : nullptr, 0.0, conversionGain()))
        return QColor();
    return QColor(pixel.pixel(0, 0));
}

// Returns an image of the requested size around a widget point. Grey remains wherever that area
// reaches beyond the photograph, or everywhere if there is no display image.
QImage zv_ImageWidget::grabImage(const QPoint& widgetCentre, const QSize& size) {
    QImage grabbed(size, QImage::Format_RGB32);
    if (grabbed.isNull())
        return grabbed;
    grabbed.fill(kBackground);
    if (displayImage_.isNull())
        return grabbed;
    const QImage& shown = shownImage(false);
    // Takes the widget point into the display image and steps back half the size: centre 400,
    // offset 78 and width 100 start at 400 - 78 - 50 = 272.
    const QRect part(widgetCentre.x() - imageOffsetX_ - size.width() / 2,
                     widgetCentre.y() - imageOffsetY_ - size.height() / 2, size.width(),
                     size.height());
    QPainter painter(&grabbed);
    painter.drawImage(QPoint(0, 0), shown, part);
    return grabbed;
}

// Returns the mean red, green and blue, each in 0..1, over a square of 2 * radius + 1 pixels a
// side. The vector is empty when the point lies outside the image, so the caller must check before
// indexing.
QVector<double> zv_ImageWidget::pickColor(const QPoint& widgetPos, int radius) {
    if (workingSpaceMatch_)
        convertForShow(workingSpaceMatch_.get(), workingSpaceImage_, true);
    if (quickWorkingSpaceMatch_)
        convertForShow(quickWorkingSpaceMatch_.get(), quickWorkingSpaceImage_, true);
    // Working space values are preferred to display values, and the profile's images to the quick
    // ones. The display images are taken only if painting has already filled them; they are not
    // converted here.
    const QImage* source = &displayImage_;
    if (workingSpaceMatch_ && !workingSpaceImage_.isNull())
        source = &workingSpaceImage_;
    else if (displayMatch_ && !displayManagedImage_.isNull())
        source = &displayManagedImage_;
    else if (!quickWorkingSpaceImage_.isNull())
        source = &quickWorkingSpaceImage_;
    else if (!quickDisplayImage_.isNull())
        source = &quickDisplayImage_;
    else if (!prettyDisplayImage_.isNull())
        source = &prettyDisplayImage_;
    const QPoint p(widgetPos.x() - imageOffsetX_, widgetPos.y() - imageOffsetY_);
    if (!source->rect().contains(p))
        return {};
    // The limit keeps the sums p.x() + radius and the number of samples bounded; a negative radius
    // reads the single pixel.
    radius = std::clamp(radius, 0, 1 << 12);
    double sums[3] = {0.0, 0.0, 0.0};
    int count = 0;
    for (int y = p.y() - radius; y <= p.y() + radius; ++y) {
        for (int x = p.x() - radius; x <= p.x() + radius; ++x) {
            // Near the border the edge pixels are repeated, so the count stays the same: at the
            // corner with radius 1 the corner pixel makes up 4 of the 9 samples.
            const QRgb pixel = source->pixel(std::clamp(x, 0, source->width() - 1),
                                             std::clamp(y, 0, source->height() - 1));
            sums[0] += qRed(pixel) / 255.0;
            sums[1] += qGreen(pixel) / 255.0;
            sums[2] += qBlue(pixel) / 255.0;
            ++count;
        }
    }
    if (count > 0)
        for (double& sum : sums)
            sum /= count;
    return {sums[0], sums[1], sums[2]};
}

bool zv_ImageWidget::panAllowed() const {
    return imageMovable_ && pixmap_ && !pixmap_->isNull();
}

void zv_ImageWidget::mousePressEvent(QMouseEvent* event) {
    if (!panAllowed()) {
        QckWidget::mousePressEvent(event);
        return;
    }
    // The position is remembered so that each move adds only the distance since the last event.
    panning_ = true;
    lastMouseX_ = event->pos().x();
    lastMouseY_ = event->pos().y();
    event->accept();
}

void zv_ImageWidget::mouseMoveEvent(QMouseEvent* event) {
    // Panning is checked again because the pixmap or the permission may have gone since the button
    // was pressed.
    if (!panning_ || !panAllowed()) {
        QckWidget::mouseMoveEvent(event);
        return;
    }
    imageOffsetX_ += event->pos().x() - lastMouseX_;
    imageOffsetY_ += event->pos().y() - lastMouseY_;
    lastMouseX_ = event->pos().x();
    lastMouseY_ = event->pos().y();
    requestRepaint();
}

void zv_ImageWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!panning_) {
        QckWidget::mouseReleaseEvent(event);
        return;
    }
    panning_ = false;
}

// Entering follows the same test as moving; Qt derives the enter event from the move event.
void zv_ImageWidget::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void zv_ImageWidget::dragMoveEvent(QDragMoveEvent* event) {
    const QMimeData* mime = event->mimeData();
    // This test is wider than that of dropEvent: text starting with "file" is accepted while
    // dragging, and the drop itself still requires a local file.
    if (droppedUrl(mime).isLocalFile() ||
        (mime && mime->hasText() && mime->text().startsWith(QLatin1String("file"))))
        event->acceptProposedAction();
    else
        event->ignore();
}

void zv_ImageWidget::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void zv_ImageWidget::dropEvent(QDropEvent* event) {
    const QUrl url = droppedUrl(event->mimeData());
    if (!url.isLocalFile()) {
        qCDebug(lcUi) << Q_FUNC_INFO << "not a local file:" << url;
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit signalFileDropped(url.toLocalFile());
}

// Matches that exist are not made anew; the path is read the next time setImageProfile opens its
// profiles.
void zv_ImageWidget::setDefaultRGBProfilePath(QString path) {
    if (path != defaultRGBProfilePath_)
        defaultRGBProfilePath_ = path;
}

void zv_ImageWidget::setImageMovable(bool input) { imageMovable_ = input; }

// The converted images go even if there is no match, but a repaint is asked for only when a match
// was dropped. The matches are released before the profile they were made from.
void zv_ImageWidget::clearImageProfile() {
    displayManagedImage_ = QImage();
    workingSpaceImage_ = QImage();
    if (workingSpaceMatch_ || displayMatch_) {
        workingSpaceMatch_.reset();
        displayMatch_.reset();
        requestRepaint();
    }
    imageProfile_.reset();
}

// Falls back to the default RGB profile when the display's own is missing or not valid, and gives
// null when neither can be used.
std::unique_ptr<kRYN_ColorProfileIF> zv_ImageWidget::openDisplayProfile() const {
    std::unique_ptr<kRYN_ColorProfileIF> display(kRYN_openDisplayProfile());
    if (!display || !display->isValid())
        display.reset(kRYN_openColorProfile(defaultRGBProfilePath_));
    if (!display || !display->isValid())
        return nullptr;
    return display;
}

// Keeps a copy, so the argument stays with the caller; null just clears. The argument must not be
// the profile this widget holds, because clearing destroys that one before the copy is made.
void zv_ImageWidget::setImageProfile(kRYN_ColorProfileIF* imageProfile) {
    clearImageProfile();
    imageProfile_.reset(imageProfile ? kRYN_copyColorProfile(imageProfile) : nullptr);
    if (!imageProfile_)
        return;
    // A match is made only between two profiles that opened: the core makes one even for a
    // profile that is not valid.
    std::unique_ptr<kRYN_ColorProfileIF> workingSpace(
        kRYN_openColorProfile(defaultRGBProfilePath_));
    // The two matches are independent: if only the display profile opens, the image is still shown
    // managed and pickColor reads the display values.
    if (workingSpace && workingSpace->isValid())
        workingSpaceMatch_.reset(kRYN_createColorMatch(imageProfile_.get(), workingSpace.get(), 1));
    if (const std::unique_ptr<kRYN_ColorProfileIF> display = openDisplayProfile())
        displayMatch_.reset(kRYN_createColorMatch(imageProfile_.get(), display.get(), 1));
    if (workingSpaceMatch_ || displayMatch_)
        requestRepaint();
}

void zv_ImageWidget::setTemperature(double temperature) {
    if (imageProfile_)
        imageProfile_->setColorTemperature(temperature);
    if (workingSpaceMatch_)
        workingSpaceMatch_->setSourceColorTemperature(temperature);
    if (displayMatch_)
        displayMatch_->setSourceColorTemperature(temperature);
    if (workingSpaceMatch_ || displayMatch_)
        requestRepaint();
}

void zv_ImageWidget::setImageRGBFactor(QVector<double> imageRGBFactor) {
    if (imageRGBFactor == imageRGBFactor_)
        return;
    imageRGBFactor_ = imageRGBFactor;
    if (workingSpaceMatch_ || displayMatch_)
        requestRepaint();
}

// Drops the quick matches with their images, marks the quick profile stale and sets its mean delta
// E back to 10.0. It asks for no repaint; that is left to the callers.
void zv_ImageWidget::resetQuickProfile() {
    quickWorkingSpaceImage_ = QImage();
    quickDisplayImage_ = QImage();
    quickWorkingSpaceMatch_.reset();
    quickDisplayMatch_.reset();
    quickProfileStale_ = true;
    quickProfileMeanDeltaE_ = 10.0;
}

// Takes over both matches, either of which may be null, and empties the images made with the
// previous ones so that the next use converts again. The stale flag is left as it is.
void zv_ImageWidget::installQuickMatches(std::unique_ptr<kRYN_ColorMatchIF> workingSpace,
                                         std::unique_ptr<kRYN_ColorMatchIF> display,
                                         double meanDeltaE) {
    quickWorkingSpaceImage_ = QImage();
    quickDisplayImage_ = QImage();
    quickWorkingSpaceMatch_ = std::move(workingSpace);
    quickDisplayMatch_ = std::move(display);
    quickProfileMeanDeltaE_ = meanDeltaE;
}

// Quick matches do not carry over to another job, whereas the pixmap, the raw image and the
// profile's matches stay.
void zv_ImageWidget::setJob(zv_JobIF* job) {
    resetQuickProfile();
    job_ = job;
    requestRepaint();
}

// Copies all three sources, so the caller keeps its own; each may be null. No display image is
// made here: it stays null until the fit flagged at the end runs in paint.
void zv_ImageWidget::setPixmap(const QPixmap* pixmap, const RawImageIF* rawChartImage,
                               const QPixmap* prettyPixmap) {
    {
        // The block releases the lock before the quick profile is reset and the repaint requested.
        QMutexLocker lock(&mutex_);
        rawImage_.reset(RawImage::clone(rawChartImage));
        // Only logged: the pixmap is still shown, and conversions then start from its rendering
        // instead of raw samples.
        if (rawChartImage && !rawImage_)
            qCWarning(lcUi) << Q_FUNC_INFO << "the raw image is of another kind and is not shown";
        displayRawImage_.reset();
        displayTiffImage_.reset();
        pixmap_.reset(pixmap ? new QPixmap(*pixmap) : nullptr);
        prettyPixmap_.reset(prettyPixmap ? new QPixmap(*prettyPixmap) : nullptr);
        displayImage_ = QImage();
        prettyDisplayImage_ = QImage();
        displayManagedImage_ = QImage();
        workingSpaceImage_ = QImage();
        imageOffsetX_ = 0;
        imageOffsetY_ = 0;
    }
    resetQuickProfile();
    setFitPending();
    requestRepaint();
}

void zv_ImageWidget::setPixmap(const QPixmap* pixmap, const RawImageIF* rawChartImage) {
    setPixmap(pixmap, rawChartImage, nullptr);
}

void zv_ImageWidget::setPixmap(const QPixmap* pixmap) { setPixmap(pixmap, nullptr, nullptr); }

void zv_ImageWidget::setDisplayChannelFactor(int i, double factor) {
    // An index outside 0..2 is ignored, as there are only three factors.
    if (i >= 0 && i < 3)
        displayChannelFactors_[i] = factor;
}

// Leaves zeros, not ones. conversionFactors looks at the target's factors, not at these, so all
// three have to be set again before it hands them out.
void zv_ImageWidget::clearDisplayChannelFactors() {
    std::fill(std::begin(displayChannelFactors_), std::end(displayChannelFactors_), 0.0);
}

// 1.0 is also what conversionGain returns where no gain applies.
void zv_ImageWidget::resetDisplayGain() { displayGain_ = 1.0; }
