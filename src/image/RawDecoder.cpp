#include "RawDecoder.h"

#include "ImageInfo.h"
#include "ImageLog.h"
#include "LoadFailure.h"
#include "RawImageIF.h"
#include "SizeRule.h"
#include "base/VectorState.h"

#include <QFile>
#include <QtGlobal>

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace {

// Raw files of today's cameras are far below this; more is not a raw file.
constexpr std::size_t kMaxRawFileBytes = std::size_t{2} << 30;

// Progress of one decode: a running maximum, so that stages LibRaw reports out of order never
// make the bar go back, and the cancel state once the abort function has said so.
class DecodeProgress {
public:
    explicit DecodeProgress(const RawDecoder::Hooks& hooks) : hooks_(hooks) {}

    // Reports fraction and answers true when the decode must stop.
    bool report(double fraction) {
        // LibRaw skips the stages it has no work for (bad pixels, dark frame); the points of
        // those stages are reported on the way, so every listener sees the same ladder.
        for (double milestone : {0.05, 0.06, 0.07, 0.08, 0.09, 0.1, 0.9, 0.92})
            if (milestone > reached_ && milestone < fraction)
                advance(milestone);
        if (fraction > reached_)
            advance(fraction);
        return stopRequested();
    }

    // Asks the abort function, without a report; once it said stop, the answer stays.
    bool stopRequested() {
        if (!cancelled_ && hooks_.abort && hooks_.abort(hooks_.context))
            cancelled_ = true;
        return cancelled_;
    }

    bool cancelled() const { return cancelled_; }
    double endFraction() const { return hooks_.endFraction; }
    // The decode whose stages are reported, known once the file is identified.
    void describes(LibRaw* raw) {
        raw_ = raw;
        xTrans_ = raw->imgdata.idata.filters == 9;
    }

    static int libRawCallback(void* data, LibRaw_progress stage, int iteration, int expected) {
        auto* self = static_cast<DecodeProgress*>(data);
        self->logFinishedStages();
        return self->report(self->stageFraction(stage, iteration, expected)) ? 1 : 0;
    }

    // dcraw's verbose messages ("-v") of the stages it names, as debug lines, each once LibRaw
    // has marked its stage done: only then do the numbers hold what the stage used (LibRaw
    // reports some stages as they begin and others not at all).
    void logFinishedStages() {
        if (!raw_ || !lcImage().isDebugEnabled())
            return;
        const unsigned done = raw_->imgdata.progress_flags;
        for (LibRaw_progress stage : {LIBRAW_PROGRESS_SCALE_COLORS, LIBRAW_PROGRESS_INTERPOLATE,
                                      LIBRAW_PROGRESS_CONVERT_RGB}) {
            if (!(done & stage) || (stagesLogged_ & stage))
                continue;
            stagesLogged_ |= stage;
            logStage(stage);
        }
    }

private:
    void logStage(LibRaw_progress stage) const {
        const libraw_colordata_t& color = raw_->imgdata.color;
        switch (stage) {
        case LIBRAW_PROGRESS_SCALE_COLORS:
            qCDebug(lcImage, "Scaling with darkness %u, saturation %u, and multipliers %f %f %f %f",
                    color.black, color.maximum, color.pre_mul[0], color.pre_mul[1],
                    color.pre_mul[2], color.pre_mul[3]);
            break;
        case LIBRAW_PROGRESS_INTERPOLATE:
            // A picture without a colour filter (a linear DNG) is not interpolated.
            if (raw_->imgdata.idata.filters != 0)
                qCDebug(lcImage, "%s", interpolationMessage().constData());
            break;
        case LIBRAW_PROGRESS_CONVERT_RGB:
            // Raw camera colour ("-o 0") is not converted: dcraw only counts its histogram.
            qCDebug(lcImage, "Building histograms...");
            break;
        default:
            break;
        }
    }

    // The interpolation of dcraw's default quality, as LibRaw picks it: AHD, or PPG for Fuji's
    // turned sensors; VNG for more than three colours; three passes (one when turned) on X-Trans.
    QByteArray interpolationMessage() const {
        const libraw_iparams_t& id = raw_->imgdata.idata;
        const bool fujiTurned = raw_->is_fuji_rotated() != 0;
        if (id.colors > 3)
            return "VNG interpolation...";
        if (id.filters == 9)
            return fujiTurned ? "1-pass X-Trans interpolation..." : "3-pass X-Trans interpolation...";
        if (fujiTurned && id.filters > 1000)
            return "PPG interpolation...";
        return "AHD interpolation...";
    }

    void advance(double fraction) {
        reached_ = fraction;
        if (hooks_.progress)
            hooks_.progress(hooks_.context, reached_);
    }

    double stageFraction(LibRaw_progress stage, int iteration, int expected) const {
        // Share of a stage that reports its steps; a stage without a step count counts as done.
        const double done =
            expected > 0 ? std::clamp(static_cast<double>(iteration + 1) / expected, 0.0, 1.0)
                         : 1.0;
        switch (stage) {
        case LIBRAW_PROGRESS_START:
        case LIBRAW_PROGRESS_OPEN:
        case LIBRAW_PROGRESS_IDENTIFY:
        case LIBRAW_PROGRESS_SIZE_ADJUST:
            return 0.0;
        case LIBRAW_PROGRESS_LOAD_RAW:
            return 0.05 * done;
        case LIBRAW_PROGRESS_RAW2_IMAGE:
            return 0.06;
        case LIBRAW_PROGRESS_REMOVE_ZEROES:
            return 0.07;
        case LIBRAW_PROGRESS_BAD_PIXELS:
        case LIBRAW_PROGRESS_DARK_FRAME:
            return 0.08;
        case LIBRAW_PROGRESS_FOVEON_INTERPOLATE:
        case LIBRAW_PROGRESS_SCALE_COLORS:
            return 0.09;
        case LIBRAW_PROGRESS_PRE_INTERPOLATE:
            return 0.1;
        case LIBRAW_PROGRESS_INTERPOLATE: {
            const double interpolated =
                expected > 0 ? std::clamp(static_cast<double>(iteration) / expected, 0.0, 1.0)
                             : 0.0;
            return xTrans_ ? 0.15 + 0.75 * interpolated : 0.1 + 0.8 * interpolated;
        }
        default:
            return reached_ > 0.9 ? reached_ : 0.9;
        }
    }

    const RawDecoder::Hooks hooks_;
    LibRaw* raw_ = nullptr;
    unsigned stagesLogged_ = 0;
    bool xTrans_ = false;
    bool cancelled_ = false;
    double reached_ = 0.0;
};

// The raw file as LibRaw reads it. LibRaw unpacks the raw data without a progress report, for
// the better part of a second on a large shot; so the abort function is asked after every
// stretch of data read, and a stop raises LibRaw's own cancel flag, which its decoders look at
// on every row.
class CancellableRawFile : public LibRaw_file_datastream {
public:
    CancellableRawFile(const char* name, DecodeProgress& progress)
        : LibRaw_file_datastream(name), progress_(progress) {}

    void stopsThrough(LibRaw* raw) { raw_ = raw; }

    int read(void* data, size_t size, size_t count) override {
        consumed(size * count);
        return LibRaw_file_datastream::read(data, size, count);
    }
    int get_char() override {
        consumed(1);
        return LibRaw_file_datastream::get_char();
    }

private:
    // A few milliseconds of unpacking.
    static constexpr size_t kBytesBetweenAsks = size_t{1} << 18;

    void consumed(size_t bytes) {
        unasked_ += bytes;
        if (unasked_ < kBytesBetweenAsks)
            return;
        unasked_ = 0;
        if (raw_ && progress_.stopRequested())
            raw_->setCancelFlag();
    }

    DecodeProgress& progress_;
    LibRaw* raw_ = nullptr;
    size_t unasked_ = 0;
};

// Settings of dcraw's "-4 -o 0 -r 1 1 1 1" (dcraw_emu's "-4 -o 0 -r 1 1 1 1 -c 0"): the samples
// must stay linear and in camera colours, or every profile built on them is wrong.
void applyLinearSettings(libraw_output_params_t& params) {
    params.output_bps = 16;
    params.gamm[0] = 1.0;
    params.gamm[1] = 1.0;
    params.no_auto_bright = 1;
    params.output_color = 0;
    for (float& multiplier : params.user_mul)
        multiplier = 1.0f;
    params.use_camera_wb = 0;
    params.use_auto_wb = 0;
    params.half_size = 0;
    // LibRaw by default lowers the white level to the brightest sample found when that lies
    // above 75 % of it; dcraw never does, and the scale of the samples must not depend on what
    // the shot shows.
    params.adjust_maximum_thr = 0.0f;
}

const char* firstNonEmpty(const char* preferred, const char* fallback) {
    return preferred[0] != '\0' ? preferred : fallback;
}

// What the file says of exposure time (33434), f-number (33437) and their APEX forms (37377,
// 37378): absent, 0, or a value. LibRaw reads 0 for a tag of 0 and then takes its shutter and
// aperture from the APEX values, which converters that drop the exposure data leave at 0, read
// as 1 s and f/1; so each field is judged by its own tags.
struct ExifExposureTags {
    enum Seen { Absent, Zero, Value };
    Seen exposureTime = Absent;
    Seen fNumber = Absent;
    Seen shutterSpeed = Absent;
    Seen aperture = Absent;

    // Called with the stream at the entry's value; TIFF directories add their number above
    // the 16 bits of the tag.
    static void libRawCallback(void* context, int tag, int type, int count, unsigned int,
                               void* stream, INT64) {
        auto* seen = static_cast<ExifExposureTags*>(context);
        Seen* field = nullptr;
        switch (tag & 0xFFFF) {
        case 33434:
            field = &seen->exposureTime;
            break;
        case 33437:
            field = &seen->fNumber;
            break;
        case 37377:
            field = &seen->shutterSpeed;
            break;
        case 37378:
            field = &seen->aperture;
            break;
        default:
            return;
        }
        // Whether a number is 0 does not depend on its byte order.
        const bool rational = type == 5 || type == 10;
        const size_t size = rational || type == 12 ? 8 : type == 3 || type == 8 ? 2 : 4;
        unsigned char bytes[8] = {};
        auto* in = static_cast<LibRaw_abstract_datastream*>(stream);
        const bool read = count >= 1 && in && in->read(bytes, 1, size) == int(size);
        auto zero = [&bytes](size_t from, size_t to) {
            return std::all_of(bytes + from, bytes + to, [](unsigned char b) { return b == 0; });
        };
        const bool isZero = !read || (rational ? zero(0, 4) || zero(4, 8) : zero(0, size));
        *field = isZero ? Zero : Value;
    }
    // LibRaw's value unless its tag said nothing and it can only have come from an APEX
    // placeholder of 0 (1 s, f/1).
    static Rational fraction(double value, Seen tag, Seen apex) {
        return tag != Value && apex == Zero && value == 1.0 ? Rational() : DoubleToFraction(value);
    }
};

// LibRaw reports files that end early or hold damaged data through this handler, by default
// as a bare line on standard error; here they are logged and kept for the user.
struct DataErrors {
    bool endOfFile = false;
    bool damaged = false;

    static void libRawCallback(void* context, const char* file, const int offset) {
        auto* errors = static_cast<DataErrors*>(context);
        if (offset < 0) {
            errors->endOfFile = true;
            qCWarning(lcImage, "RawDecoder::decode(): %s ends early", file ? file : "");
        } else {
            errors->damaged = true;
            qCWarning(lcImage, "RawDecoder::decode(): %s has damaged data at %d", file ? file : "",
                      offset);
        }
    }
    static void memoryCallback(void*, const char* file, const char* where) {
        qCWarning(lcImage, "%s: Out of memory in %s", file ? file : "", where ? where : "");
    }
};

// Why LibRaw's code refused the file, for the user. A file LibRaw could not identify ends
// early or reads wrong whatever it is: only one that begins as raw data was cut short.
QString failureText(int code, const DataErrors& errors, bool identified, const QByteArray& name) {
    if (!identified && !LoadFailure::beginsAsRawData(name))
        return LoadFailure::notRaw(name);
    if (errors.endOfFile)
        return LoadFailure::truncated();
    if (errors.damaged)
        return LoadFailure::damaged();
    switch (code) {
    case LIBRAW_FILE_UNSUPPORTED:
        return LoadFailure::notRaw(name);
    case LIBRAW_IO_ERROR:
        return LoadFailure::truncated();
    case LIBRAW_DATA_ERROR:
        return LoadFailure::damaged();
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_MEMPOOL_OVERFLOW:
    case LIBRAW_TOO_BIG:
        return LoadFailure::noMemory();
    default:
        return LoadFailure::undecodable();
    }
}

void fillExposure(const libraw_imgother_t& other, const ExifExposureTags& tags, ImageInfo* info) {
    info->exposureTime =
        ExifExposureTags::fraction(other.shutter, tags.exposureTime, tags.shutterSpeed);
    info->fNumber = ExifExposureTags::fraction(other.aperture, tags.fNumber, tags.aperture);
    const float iso = other.iso_speed;
    info->isoSpeed = iso > 0.0f && iso < 2147483647.0f ? static_cast<int32_t>(iso) : 0;
    info->focalLength = DoubleToFraction(other.focal_len);
}

// Copies the processed picture into the sink, upright and reduced, reading only the kept
// pixels. A picture that cannot be held fails with `why` for the user.
RawDecoder::Status writeReduced(LibRaw& raw, RawImageIF* sink, int maxSize,
                                DecodeProgress& progress, const QByteArray& name, QString& why) {
    int width = 0, height = 0, colors = 0, bps = 0;
    raw.get_mem_image_format(&width, &height, &colors, &bps);
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const int flip = sizes.flip;
    const int iwidth = sizes.iwidth, iheight = sizes.iheight;
    const int factor = SizeRule::factor(width, height, maxSize);
    const int outWidth = width / factor, outHeight = height / factor;
    // A picture of no rows or columns (a strip so thin that the size rule leaves none) is no
    // photograph, as the TIFF reader holds too.
    if (outWidth < 1 || outHeight < 1 || colors < 1 || colors > 4 || !raw.imgdata.image) {
        qCWarning(lcImage, "RawDecoder::decode(): %s: %d x %d pixels of %d colours reduce to none",
                  name.constData(), width, height, colors);
        why = LoadFailure::undecodable();
        return RawDecoder::Status::Failed;
    }
    const libraw_iparams_t& id = raw.imgdata.idata;
    if (!sink->init(outWidth, outHeight, static_cast<uint16_t>(colors), 16,
                    firstNonEmpty(id.normalized_make, id.make),
                    firstNonEmpty(id.normalized_model, id.model),
                    raw.imgdata.color.UniqueCameraModel, width, height)) {
        qCWarning(lcImage, "%s: Out of memory in %s", name.constData(),
                  "RawDecoder::writeReduced()");
        why = LoadFailure::noMemory();
        return RawDecoder::Status::Failed;
    }
    const ushort(*image)[4] = raw.imgdata.image;
    const double start = 0.92, end = std::max(start, progress.endFraction());
    for (int y = 0; y < outHeight; ++y) {
        uint16_t* out = sink->row16(y);
        for (int x = 0; x < outWidth; ++x, out += colors) {
            // Upright (row, column) back to the stored picture, as LibRaw's own writers map it.
            int row = y * factor, col = x * factor;
            if (flip & 4)
                std::swap(row, col);
            if (flip & 2)
                row = iheight - 1 - row;
            if (flip & 1)
                col = iwidth - 1 - col;
            const ushort* pixel = image[static_cast<size_t>(row) * iwidth + col];
            std::copy(pixel, pixel + colors, out);
        }
        if (progress.report(start + (end - start) * (y + 1) / outHeight))
            return RawDecoder::Status::Cancelled;
    }
    return RawDecoder::Status::Decoded;
}

} // namespace

RawDecoder::Status RawDecoder::decode(const QString& path, RawImageIF* sink, ImageInfo* info,
                                      int maxSize, const Hooks& hooks, QString* failure) {
    QString ignored;
    QString& why = failure ? *failure : ignored;
    why.clear();
    if (!sink)
        return Status::Failed;
    sink->release();
    const QByteArray name = QFile::encodeName(path);
    why = LoadFailure::ofFile(name, kMaxRawFileBytes);
    if (!why.isEmpty()) {
        qCWarning(lcImage, "RawDecoder::decode(): %s: %s", name.constData(), qUtf8Printable(why));
        return Status::Failed;
    }
    DecodeProgress progress(hooks);
    // The file outlives the LibRaw object that reads it.
    std::unique_ptr<CancellableRawFile> file(new (std::nothrow)
                                                 CancellableRawFile(name.constData(), progress));
    std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
    if (!raw || !file) {
        qCWarning(lcImage, "RawDecoder::decode(): out of memory");
        why = LoadFailure::noMemory();
        return Status::Failed;
    }
    file->stopsThrough(raw.get());
    raw->set_progress_handler(&DecodeProgress::libRawCallback, &progress);
    ExifExposureTags exposureTags;
    raw->set_exifparser_handler(&ExifExposureTags::libRawCallback, &exposureTags);
    DataErrors dataErrors;
    raw->set_dataerror_handler(&DataErrors::libRawCallback, &dataErrors);
    raw->set_memerror_handler(&DataErrors::memoryCallback, nullptr);
    applyLinearSettings(raw->imgdata.params);

    VectorState::clearUpper();
    int code = file->valid() ? raw->open_datastream(file.get()) : LIBRAW_IO_ERROR;
    const bool identified = code == LIBRAW_SUCCESS;
    if (identified) {
        progress.describes(raw.get());
        qCDebug(lcImage, "Loading %s %s image from %s ...", raw->imgdata.idata.make,
                raw->imgdata.idata.model, name.constData());
        code = raw->unpack();
    }
    if (code == LIBRAW_SUCCESS)
        code = raw->dcraw_process();
    if (progress.cancelled() || code == LIBRAW_CANCELLED_BY_CALLBACK) {
        qCWarning(lcImage, "RawDecoder::decode(): cancelled");
        return Status::Cancelled;
    }
    // A picture with missing or damaged data would give a wrong profile.
    if (code != LIBRAW_SUCCESS || dataErrors.endOfFile || dataErrors.damaged) {
        qCWarning(lcImage, "RawDecoder::decode(): cannot decode %s: %s", name.constData(),
                  libraw_strerror(code));
        why = failureText(code, dataErrors, identified, name);
        return Status::Failed;
    }
    if (progress.report(0.92)) {
        qCWarning(lcImage, "RawDecoder::decode(): cancelled");
        return Status::Cancelled;
    }
    progress.logFinishedStages();
    qCDebug(lcImage, "Writing data to memory output ...");
    const Status written = writeReduced(*raw, sink, maxSize, progress, name, why);
    if (written != Status::Decoded) {
        // A half-written sink must not pass for a loaded picture.
        sink->release();
        if (written == Status::Cancelled)
            qCWarning(lcImage, "RawDecoder::decode(): cancelled while writing");
        return written;
    }
    if (info)
        fillExposure(raw->imgdata.other, exposureTags, info);
    return Status::Decoded;
}

RawDecoder::Status RawDecoder::decode(const QString& path, RawImageIF* sink, ImageInfo* info,
                                      int maxSize) {
    return decode(path, sink, info, maxSize, Hooks());
}
