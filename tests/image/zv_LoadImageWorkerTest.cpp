/*
 * Runs the image loading worker on a thread of its own and checks both what it signals and what
 * becomes of the image it was given. The fixture's tests go through runWorker, which moves a
 * worker to a QThread, optionally cancels it at a chosen point and records the signals in a Heard.
 * A Target brings an image that already holds a picture and a pixmap, so a replaced picture can be
 * told from an untouched one. Meanwhile the fixture gathers Qt's messages and fails the test if
 * one warns of pixmaps used off the GUI thread. The last test calls a worker directly, without a
 * thread.
 */
#include "zv_LoadImageWorker.h"
#include "CfaDngWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <lcms2.h>
#include <tiffio.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The bytes are taken as UTF-8, which the file and folder names with umlauts below depend on.
QString qpath(const std::string& path) {
    return QString::fromStdString(path);
}

// Messages of any thread, so that a pixmap made off the GUI thread is caught.
QMutex messageMutex;
QStringList messages;
// Qt calls this on whichever thread logs, so the shared list is only appended to under the lock.
void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker locker(&messageMutex);
    messages << message;
}

// What the owner hears, through queued connections as the job has them.
struct Heard {
    std::vector<std::string> events; // "progress", "progress 0.99", "success 1", "finished"
    std::vector<double> progress;
    // Counted rather than flagged, so that a success signal sent twice is noticed.
    int successes = 0;
    bool loaded = false;
    bool finished = false;
};

// Where a test cancels: on the worker's thread through a direct connection, or on the owner's.
enum class CancelAt {
    never,
    beforeStart,
    duringDecoding,
    endOfDecoding,
    duringPixmaps,
    afterFinished
};

// Runs one request as the job does: the worker on a low-priority thread started by the
// thread's start, signals queued to the owner's thread.
Heard runWorker(Image& target, const QString& path, const QString& temporaryFolder,
                CancelAt cancelAt = CancelAt::never) {
    Heard heard;
    QObject owner;
    QThread thread;
    const std::unique_ptr<zv_LoadImageWorker> worker(
        new zv_LoadImageWorker(&target, path, temporaryFolder, false, 6, 4));
    zv_LoadImageWorker* const w = worker.get();
    // Must come before the start: started is emitted on the new thread, and loadImage runs there
    // only because the worker already belongs to it.
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, w, &zv_LoadImageWorker::loadImage);
    // The QThread object itself belongs to the caller's thread, so this quit is queued there and
    // delivered by the event loop below. Connected ahead of the lambda that ends the loop, it is
    // posted first.
    QObject::connect(w, &zv_LoadImageWorker::finished, &thread, &QThread::quit);

    QEventLoop loop;
    // With owner as the context, the queued lambdas run on the caller's thread. That is why heard
    // can be filled without a lock.
    QObject::connect(
        w, &zv_LoadImageWorker::progress, &owner,
        [&](double fraction) {
            heard.progress.push_back(fraction);
            // The report of 0.99 gets a name of its own so that a test can check its place just
            // before success and finished.
            heard.events.push_back(fraction == 0.99 ? "progress 0.99" : "progress");
        },
        Qt::QueuedConnection);
    QObject::connect(
        w, &zv_LoadImageWorker::success, &owner,
        [&](bool loaded) {
            ++heard.successes;
            heard.loaded = loaded;
            heard.events.push_back(loaded ? "success 1" : "success 0");
        },
        Qt::QueuedConnection);
    QObject::connect(
        w, &zv_LoadImageWorker::finished, &owner,
        [&] {
            heard.finished = true;
            heard.events.push_back("finished");
            // By now the result has been delivered, so this request must not take the loaded
            // picture back.
            if (cancelAt == CancelAt::afterFinished)
                w->requestCancel();
            loop.quit();
        },
        Qt::QueuedConnection);

    switch (cancelAt) {
    case CancelAt::beforeStart:
        w->requestCancel();
        break;
    case CancelAt::duringDecoding:
        // A direct connection runs the lambda inside the worker's emit, so the request is set
        // before the worker takes its next step. Through a queued one the worker could run on past
        // the stage to be tested.
        QObject::connect(
            w, &zv_LoadImageWorker::progress, w,
            [w](double fraction) {
                // The opening report of 0.0 is left out, so a report such as 0.5 cancels but the
                // first one does not.
                if (fraction > 0.0 && fraction < 0.94)
                    w->requestCancel();
            },
            Qt::DirectConnection);
        break;
    case CancelAt::endOfDecoding:
        // The last report of the decoding, 0.94 give or take the rounding of its sum.
        QObject::connect(
            w, &zv_LoadImageWorker::progress, w,
            [w](double fraction) {
                if (std::abs(fraction - 0.94) < 1e-9)
                    w->requestCancel();
            },
            Qt::DirectConnection);
        break;
    case CancelAt::duringPixmaps:
        QObject::connect(
            w, &zv_LoadImageWorker::progress, w,
            [w](double fraction) {
                if (fraction > 0.94 && fraction < 0.99)
                    w->requestCancel();
            },
            Qt::DirectConnection);
        break;
    default:
        break;
    }

    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    thread.start(QThread::LowPriority);
    loop.exec();
    // The worker is deleted on the caller's thread when this function returns, and a QThread must
    // not be destroyed while running, so the thread has to end first.
    thread.wait();
    return heard;
}

// A small PNG picture already in the job's image, with its pixmaps.
struct Target {
    Image image;
    qint64 pixmapKey = 0;

    // Built on the test's own thread, where making a pixmap is allowed. The key is read last, once
    // the pixmap exists.
    explicit Target(const TempDir& dir) {
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(qRgb(10, 200, 30));
        const std::string path = dir.file("before.png");
        picture.save(qpath(path), "PNG");
        image.loadImage(qpath(path), false);
        image.createPixmapFromRawImage();
        pixmapKey = image.pixmap().cacheKey();
    }
    // The cache key changes when the pixmap is replaced or altered, so a new pixmap is caught even
    // at the same size. The charts loaded by the tests are 600 or 640 wide, never 24.
    bool unchanged() const {
        return image.rawImage().width() == 24 && image.rawImage().height() == 16 &&
               image.pixmap().cacheKey() == pixmapKey;
    }
};

// Draws 6 by 4 patches, all of one colour, hence the 24 equal triples. An empty path means the
// file could not be written, which callers check before using it.
std::string rawChart(const TempDir& dir) {
    CfaDngSettings settings;
    settings.width = 600;
    settings.height = 400;
    settings.patches = CfaDngWriter::patchGrid(
        600, 400, 6, 4, std::vector<std::vector<double>>(24, {0.2, 0.4, 0.6}));
    const std::string path = dir.file("chart.dng");
    return CfaDngWriter::write(path, settings) ? path : std::string();
}

// Record i holds red 10 * i, green 128 and blue 255 - 10 * i: the fourth line reads "4 30 128
// 225". Values stay within 0..255 for up to 26 records; a 27th would have red 260 and blue -5.
std::string targetText(int records) {
    std::ostringstream text;
    text << "CGATS.17\nCameraMake=Velmor\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\n"
            "SAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS "
         << records << "\nBEGIN_DATA\n";
    for (int i = 0; i < records; ++i)
        text << i + 1 << ' ' << 10 * i << " 128 " << 255 - 10 * i << '\n';
    text << "END_DATA\n";
    return text.str();
}

// An ICC profile made by Little CMS; `targ` holds the raw tag bytes when given.
std::string profileWithTarg(const TempDir& dir, const std::string& name, const std::string* targ) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    // The bytes are stored as given, without being parsed, so the caller supplies the type header
    // too and can also make a malformed tag.
    if (targ)
        cmsWriteRawTag(profile, cmsSigCharTargetTag, targ->data(), cmsUInt32Number(targ->size()));
    const std::string path = dir.file(name);
    cmsSaveProfileToFile(profile, path.c_str());
    cmsCloseProfile(profile);
    return path;
}

// Lays out an ICC text tag: the type signature, four reserved zero bytes, the text and a closing
// zero. The explicit length of 8 is needed because a string built from the bare literal would end
// at its first zero byte. Ten characters of text make 19 bytes.
std::string textTag(const std::string& text) {
    return std::string("text\0\0\0\0", 8) + text + std::string(1, '\0');
}

// Read in binary so that the closing zero byte and the line ends compare exactly. A file that
// cannot be opened gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class LoadImageWorker : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is global, so messages of an earlier test would otherwise count against this
        // one.
        messages.clear();
        previous_ = qInstallMessageHandler(collect);
    }
    void TearDown() override {
        // Put back before the list is read, so nothing is appended to it during the loop.
        qInstallMessageHandler(previous_);
        for (const QString& message : messages)
            EXPECT_FALSE(message.contains("not safe to use pixmaps")) << message.toStdString();
    }

    // Inputs go to dir_ and the worker's output to temporary_, so a test can ask whether the
    // worker wrote anything.
    TempDir dir_;
    TempDir temporary_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(LoadImageWorker, ALoadSwapsThePictureInAndReportsInOrder) {
    const std::string raw = rawChart(dir_);
    ASSERT_FALSE(raw.empty());
    Target target(dir_);
    const Heard heard = runWorker(target.image, qpath(raw), qpath(temporary_.path()));
    ASSERT_TRUE(heard.finished);
    EXPECT_TRUE(heard.loaded);
    EXPECT_EQ(heard.successes, 1);
    // Guards the step back of three events from the end just below.
    ASSERT_GE(heard.events.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(heard.events.end() - 3, heard.events.end()),
              (std::vector<std::string>{"progress 0.99", "success 1", "finished"}));
    EXPECT_EQ(heard.progress.front(), 0.0);
    // Equal neighbours pass: progress may repeat a value but not fall back.
    EXPECT_TRUE(std::is_sorted(heard.progress.begin(), heard.progress.end()));
    EXPECT_EQ(target.image.rawImage().width(), 600);
    EXPECT_FALSE(target.image.pixmap().isNull());
    EXPECT_EQ(target.image.makeText(), "Velmor");
}

TEST_F(LoadImageWorker, EveryCancelBeforeTheEndLeavesTheTargetAlone) {
    const std::string raw = rawChart(dir_);
    ASSERT_FALSE(raw.empty());
    struct Case {
        const char* name;
        CancelAt at;
    };
    const Case cases[] = {
        {"before the thread starts", CancelAt::beforeStart},
        {"during decoding", CancelAt::duringDecoding},
        {"at the end of the decoding, before the pixmaps", CancelAt::endOfDecoding},
        {"during the pixmaps", CancelAt::duringPixmaps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(dir_);
        const Heard heard = runWorker(target.image, qpath(raw), qpath(temporary_.path()), c.at);
        ASSERT_TRUE(heard.finished);
        // A cancelled load still reports success once, with false, so the owner gets an answer as
        // well as finished.
        EXPECT_EQ(heard.successes, 1);
        EXPECT_FALSE(heard.loaded);
        EXPECT_TRUE(target.unchanged());
        EXPECT_EQ(heard.events.back(), "finished");
    }

    Target target(dir_);
    const Heard late =
        runWorker(target.image, qpath(raw), qpath(temporary_.path()), CancelAt::afterFinished);
    EXPECT_TRUE(late.loaded);
    EXPECT_EQ(target.image.rawImage().width(), 600);
}

// The chart TIFF that a target text becomes is loaded like a photograph: the worker succeeds
// exactly when the image loader reads that TIFF.
bool loaderReadsTiff(const fs::path& tiff) {
    Image image;
    return image.loadImage(qpath(tiff.string()), false) == Image::imageLoaded;
}

// A file that is missing or is no TIFF gives width 0, which fails the comparison with 640 instead
// of stopping the test.
uint32_t tiffWidth(const fs::path& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return 0;
    uint32_t width = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFClose(tiff);
    return width;
}

TEST_F(LoadImageWorker, TargetTextsAndTargetTagsBecomeChartTiffs) {
    const std::string text = targetText(24);
    const std::string tag = textTag(text);
    // Spaces and letters outside ASCII check that the folder's name survives its way through
    // QString to the TIFF writer.
    const fs::path folder = temporary_.path() / "Tëmporäry Földer";
    fs::create_directories(folder);
    const fs::path tiff = folder / "Tolvenaris Velmor target.tif";
    const fs::path tagText = folder / "Tolvenaris Velmor Target Tag.txt";
    struct Case {
        const char* name;
        std::string path;
        // Only a profile has its target text taken out into a file of its own; a text file is
        // already there to be read.
        bool writesTagText;
    };
    const Case cases[] = {
        {"target text", dir_.write("Chart Ö.txt", text), false},
        {"ICC profile with a target tag", profileWithTarg(dir_, "chart.icc", &tag), true},
        {"upper-case extension", profileWithTarg(dir_, "CHART.ICC", &tag), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the folder and the output names, so a file left by the case before could
        // pass for this one's.
        fs::remove(tiff);
        fs::remove(tagText);
        Target target(dir_);
        const Heard heard = runWorker(target.image, qpath(c.path), qpath(folder.string()));
        ASSERT_TRUE(heard.finished);
        EXPECT_EQ(tiffWidth(tiff), 640u);
        EXPECT_EQ(fs::exists(tagText), c.writesTagText);
        if (c.writesTagText) {
            // The 8-byte type header is cut off, but the tag's closing zero is written along with
            // the text.
            EXPECT_EQ(contents(tagText), text + std::string(1, '\0'));
        }
        EXPECT_EQ(heard.loaded, loaderReadsTiff(tiff));
        EXPECT_EQ(target.unchanged(), !heard.loaded);
        if (heard.loaded && c.writesTagText) {
            // The loaded image carries the whole ICC file as its profile, not just the target tag.
            EXPECT_EQ(target.image.profileBytes().size(), qint64(fs::file_size(c.path)));
        }
    }
}

TEST_F(LoadImageWorker, BadRequestsFailAndWriteNothing) {
    // Just the type header of a text tag, with no text after it.
    const std::string eightBytes("text\0\0\0\0", 8);
    const std::string garbage = textTag("\x01\x02 no target here");
    // A regular file stands where a parent folder is needed, so "plain/sub" cannot be created.
    // Unlike a folder without write permission, this also holds when the tests run as root.
    const fs::path plainFile = dir_.path() / "plain";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // cases run.
    std::ofstream(plainFile) << "a file, not a folder";
    struct Case {
        const char* name;
        std::string path;
        fs::path temporaryFolder;
    };
    const Case cases[] = {
        {"profile without a target tag", profileWithTarg(dir_, "none.icc", nullptr),
         temporary_.path()},
        {"target tag of 8 bytes", profileWithTarg(dir_, "eight.icc", &eightBytes),
         temporary_.path()},
        {"not a profile", dir_.write("text.icc", "plain text, no profile"), temporary_.path()},
        {"garbage target text", dir_.write("garbage.txt", "\x01\x02 no target\n"),
         temporary_.path()},
        {"DNG camera profile", dir_.write("camera.dcp", "IIRC and nothing else"),
         temporary_.path()},
        {"missing file", dir_.file("absent.dng"), temporary_.path()},
        {"unwritable temporary folder (text)", dir_.write("good.txt", targetText(24)),
         plainFile / "sub"},
        {"unwritable temporary folder (tag)", profileWithTarg(dir_, "good.icc", &garbage),
         plainFile / "sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(dir_);
        const Heard heard = runWorker(target.image, qpath(c.path), qpath(c.temporaryFolder));
        ASSERT_TRUE(heard.finished);
        EXPECT_FALSE(heard.loaded);
        EXPECT_EQ(heard.successes, 1);
        EXPECT_TRUE(target.unchanged());
        // Checked after each case, so the one that leaves a file behind is named by the trace. The
        // case that does write a file comes after the loop for this reason.
        EXPECT_TRUE(fs::is_empty(temporary_.path()));
    }

    // A garbage target tag is written out but draws no chart.
    Target target(dir_);
    const Heard heard = runWorker(target.image, qpath(profileWithTarg(dir_, "junk.icc", &garbage)),
                                  qpath(temporary_.path()));
    EXPECT_FALSE(heard.loaded);
    EXPECT_TRUE(fs::exists(temporary_.path() / "Tolvenaris Velmor Target Tag.txt"));
    EXPECT_FALSE(fs::exists(temporary_.path() / "Tolvenaris Velmor target.tif"));
    EXPECT_TRUE(target.unchanged());
}

TEST(LoadImageWorkerCallbacks, NullWorkerIsNeverCancelledAndHearsNoProgress) {
    EXPECT_FALSE(zv_LoadImageWorker::isCancelRequested(nullptr));
    zv_LoadImageWorker::progressCallback(nullptr, 0.5);
    Image image;
    // The path is never opened, since loadImage is not called; only the request flag and the
    // progress signal are used.
    zv_LoadImageWorker worker(&image, "x.dng", "/tmp", false, 6, 4);
    EXPECT_FALSE(zv_LoadImageWorker::isCancelRequested(&worker));
    worker.requestCancel();
    EXPECT_TRUE(zv_LoadImageWorker::isCancelRequested(&worker));
    // Starts outside the range of fractions, so a signal that never came cannot look like a value.
    double heard = -1;
    // Emitter and test share a thread, so the lambda has run by the time updateProgress returns.
    // The request made above stays set, which shows that a cancelled worker still passes on
    // progress.
    QObject::connect(&worker, &zv_LoadImageWorker::progress, [&](double f) { heard = f; });
    worker.updateProgress(0.25);
    EXPECT_EQ(heard, 0.25);
    zv_LoadImageWorker::progressCallback(&worker, 0.5);
    EXPECT_EQ(heard, 0.5);
}

} // namespace
