/*
 * Runs one load from start to finish. The file suffix picks the route: a profile yields a target
 * text, a target text yields a chart TIFF, and that TIFF is read like any other picture.
 * Everything is decoded into ownImage_, and target_ is changed by a single swap after the last
 * cancel check. The cancel flag is shared between threads under mutex_ and is polled through the
 * callback given to ownImage_.
 */
#include "zv_LoadImageWorker.h"

#include "LoadFailure.h"
#include "RenderChartTiff.h"
#include "data/ProfileOutputFile.h"
#include "data/RegularFile.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Fixed names: a load into the same temporary folder replaces the files of an earlier one.
const QString targetTextName = QStringLiteral("Tolvenaris Velmor Target Tag.txt");
const QString chartTiffName = QStringLiteral("Tolvenaris Velmor target.tif");
// With the 20-pixel frame and the limit of 65535 pixels a side, this leaves room for 654 columns.
constexpr int kPixelsPerPatch = 100;
// The tag's type signature and reserved word come before the text.
constexpr int kTagHeaderSize = 8;
// The profile kept beside the picture is of the size the colour core opens.
constexpr std::size_t kMaxProfileBytes = std::size_t{256} << 20;

} // namespace

zv_LoadImageWorker::zv_LoadImageWorker(Image* target, const QString& path,
                                       const QString& temporaryFolder, bool stretchLevels,
                                       int columns, int rows)
    : stretchLevels_(stretchLevels), columns_(columns), rows_(rows), path_(path),
      temporaryFolder_(temporaryFolder), target_(target) {}

// A plain function with a context pointer, as the image's callback needs. The context must be the
// zv_LoadImageWorker pointer itself; null means no cancel.
bool zv_LoadImageWorker::isCancelRequested(void* worker) {
    return worker && static_cast<zv_LoadImageWorker*>(worker)->cancelRequested();
}

void zv_LoadImageWorker::progressCallback(void* worker, double fraction) {
    if (worker)
        emit static_cast<zv_LoadImageWorker*>(worker)->progress(fraction);
}

// Has to be called directly to stop a running load: a queued call would wait until loadImage
// returns to the thread's event loop.
void zv_LoadImageWorker::requestCancel() {
    QMutexLocker locker(&mutex_);
    cancel_ = true;
}

bool zv_LoadImageWorker::cancelRequested() {
    QMutexLocker locker(&mutex_);
    return cancel_;
}

void zv_LoadImageWorker::updateProgress(double progressFraction) {
    emit progress(progressFraction);
}

// Runs before the swap, so that the image handed to the owner does not call back into this worker.
void zv_LoadImageWorker::detachOwnImage() {
    ownImage_.setDecodeProgressEnd(1.0);
    ownImage_.setPixmapProgressEnd(1.0);
    ownImage_.setCallbacks(nullptr, nullptr, nullptr);
}

// The cancel flag is never cleared here: a cancel that comes before the thread runs this slot
// must still stop the load.
void zv_LoadImageWorker::loadImage() {
    emit progress(0.0);
    ownImage_.setDecodeProgressEnd(0.94);
    ownImage_.setPixmapProgressEnd(0.99);
    ownImage_.setCallbacks(&zv_LoadImageWorker::isCancelRequested,
                           &zv_LoadImageWorker::progressCallback, this);

    QString failure;
    const Image::imageLoadingE result = decode(&failure);
    // Asked again because a decode may finish although a cancel came in. A cancelled load reports
    // no failure text.
    bool loaded = result == Image::imageLoaded && !cancelRequested();
    if (loaded || cancelRequested())
        failure.clear();
    if (loaded) {
        ownImage_.createPixmapFromRawImage();
        // Building the pixmaps stops early on a cancel and leaves them unfinished.
        loaded = !cancelRequested();
    }
    detachOwnImage();
    if (loaded) {
        // The owner's earlier picture ends up in ownImage_ and goes away with the worker.
        target_->swap(ownImage_);
        emit progress(0.99);
    }
    // Both signals are sent on every outcome, success first; after a cancel it carries false and
    // an empty text.
    emit success(loaded, failure);
    emit finished();
}

Image::imageLoadingE zv_LoadImageWorker::decode(QString* failure) {
    // Lower case, so "CHART.ICC" takes the profile route too.
    const QString suffix = QFileInfo(path_).suffix().toLower();
    // A DNG camera profile carries no target text.
    const Image::imageLoadingE result =
        !target_ || suffix == QLatin1String("dcp") ? Image::imageFailed
        : suffix == QLatin1String("icc")           ? loadFromProfile()
        : suffix == QLatin1String("txt")           ? loadFromTargetText(path_, stretchLevels_)
                                                   : ownImage_.loadImage(path_, stretchLevels_);
    // A profile or target text that fails before its chart is drawn leaves the image silent.
    if (result != Image::imageLoaded)
        *failure =
            ownImage_.loadError().isEmpty() ? LoadFailure::noChartData() : ownImage_.loadError();
    return result;
}

Image::imageLoadingE zv_LoadImageWorker::loadFromTargetText(const QString& textPath, bool stretch) {
    const QString tiffPath = temporaryFolder_ + QLatin1Char('/') + chartTiffName;
    // The encoded names are temporaries that live until the call has returned.
    if (RenderChartTiff(QFile::encodeName(textPath).constData(),
                        QFile::encodeName(tiffPath).constData(), columns_, rows_,
                        kPixelsPerPatch) != 0)
        return Image::imageFailed;
    return ownImage_.loadImage(tiffPath, stretch);
}

Image::imageLoadingE zv_LoadImageWorker::loadFromProfile() {
    const std::unique_ptr<kRYN_ColorProfileIF> profile(kRYN_openColorProfile(path_));
    if (!profile)
        return Image::imageFailed;
    quint32 size = 0;
    int error = 0;
    // The first call passes no buffer and only asks for the size. At least 9 bytes are needed, the
    // header and one byte of text, and the size must fit the int that QByteArray is given.
    if (!profile->readTag(kRYN_fourCC("targ"), &size, nullptr, &error) ||
        size <= quint32(kTagHeaderSize) || size > quint32(std::numeric_limits<int>::max()))
        return Image::imageFailed;
    QByteArray tag(int(size), '\0');
    if (!profile->readTag(kRYN_fourCC("targ"), &size, tag.data(), &error) ||
        size <= quint32(kTagHeaderSize))
        return Image::imageFailed;
    // The second call may report fewer bytes than the first; the unused end is cut off so that no
    // padding zeros reach the text.
    tag.truncate(int(size));

    const QString textPath = temporaryFolder_ + QLatin1Char('/') + targetTextName;
    if (!ProfileOutputFile::writeWhole(
            QFile::encodeName(textPath).toStdString(),
            std::string_view(tag.constData() + kTagHeaderSize,
                             static_cast<size_t>(tag.size() - kTagHeaderSize))))
        return Image::imageFailed;

    // A chart from a profile is loaded without stretching, whatever the caller chose; only the
    // ".txt" route and photographs use stretchLevels_.
    const Image::imageLoadingE result = loadFromTargetText(textPath, false);
    if (result == Image::imageLoaded) {
        std::string bytes;
        // The image gets the profile's own bytes as source data instead of those of the drawn
        // TIFF. If they cannot be read, the load still succeeds without them. The size limit of
        // 256 MiB keeps the cast to int in range.
        if (RegularFile::read(QFile::encodeName(path_).constData(), kMaxProfileBytes, bytes) ==
            RegularFile::Read)
            ownImage_.setSourceFileData(bytes.data(), static_cast<int>(bytes.size()));
    }
    return result;
}
