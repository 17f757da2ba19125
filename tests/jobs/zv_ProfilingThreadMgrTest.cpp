/*
 * Tests the profiling manager and the request filler with the engine replaced by a function that
 * copies what it is given. A job table entry passes through setJob and start to a worker thread,
 * which calls that function; the end of the run returns as an event that the manager turns into a
 * signal on the test's thread. The globals below steer the replacement (hold it, let it report
 * progress or a refused table) and have to be set before the run starts. The manager is one shared
 * instance, so the fixture resets the globals and puts the former engine function back after each
 * test.
 */
#include "FillProfileBuildRequest.h"
#include "MessageLog.h"
#include "MyTextEvent.h"
#include "RunSupport.h"
#include "TempDir.h"
#include "base/ResultCodes.h"
#include "data/Config.h"
#include "data/ProfileData.h"
#include "kRYN_ProfileCheck.h"
#include "zv_Application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What one engine call received, copied while the request was alive.
struct Captured {
    std::string measurement, reference, output, copyright;
    // The pointer itself is not kept, only whether it was null.
    bool thirdPathNull = false;
    uint32_t cmm = 0;
    ScanPrefs prefs{};
    // A plain copy of the struct, so the pointers in it may no longer be valid once the call is
    // over; tests compare them with null at most and read the deep copies below.
    BuildOptions options{};
    ProgressCallbacks callbacks{};
    // Copies of the texts that the options merely point to.
    std::string cameraModel, dumpFolder, exifText, jobText;
    // Tell an absent text from an empty one, which look the same as a std::string.
    bool cameraModelNull = false, dumpFolderNull = false, exifNull = false, jobNull = false;
    // One vector for each channel table, in the order of the request.
    std::vector<std::vector<uint16_t>> toneTables;
    // The target table as plain 32-bit words; empty when the request had none.
    std::vector<int32_t> shotRecord;
};

// One element for each engine call, in call order. runOne expects exactly one, so a test that
// calls it twice clears the list in between.
std::vector<Captured> gCaptured;
// While true, capture does not return and the run stays on. Atomic, because the test clears it on
// one thread while the worker polls it on another.
std::atomic<bool> gHold{false};
// The worker thread of the last captured request.
std::atomic<QThread*> gWorker{nullptr};
// Records and colours the captured build reports as too few for a table (0: none).
std::pair<int32_t, int32_t> gTableRefused{0, 0};
// Progress calls the captured request makes on the worker, as (value, total) pairs.
std::vector<std::pair<int, int>> gProgressCalls;

// A std::string must not be built from a null pointer, so null turns into an empty text and is
// reported through the second parameter.
std::string textOf(const char* text, bool& null) {
    null = !text;
    return text ? text : "";
}

// Stands in for the engine, on the worker thread in a run and on the test's own thread when called
// through the filler. It copies the request first, then reports results and progress, and then
// waits as long as gHold is set.
int16_t capture(const ProfileBuildRequest* request) {
    Captured c;
    c.measurement = request->measurementPath;
    c.reference = request->referencePath;
    c.thirdPathNull = !request->thirdPath;
    c.output = request->outputPath;
    c.copyright = request->copyright;
    c.cmm = request->cmmSignature;
    c.prefs = *request->prefs;
    c.options = *request->options;
    c.callbacks = *request->callbacks;
    c.cameraModel = textOf(c.options.uniqueCameraModel, c.cameraModelNull);
    c.dumpFolder = textOf(c.options.dumpFolder, c.dumpFolderNull);
    c.exifText = textOf(c.options.exifText, c.exifNull);
    c.jobText = textOf(c.options.jobText, c.jobNull);
    const TransferTables& tone = c.options.toneCurves;
    // Testing the table pointer in the condition skips the loop for a request without tone curves.
    // Each table is copied in full, 256 values in the tests below.
    for (int i = 0; tone.tables && i < tone.tableCount; ++i)
        c.toneTables.emplace_back(tone.tables[i], tone.tables[i] + tone.entriesPerTable);
    // The record is taken to be as long as a TargetTable and is copied word by word, so a test can
    // compare the whole of it.
    if (c.options.shotRecord)
        c.shotRecord.assign(c.options.shotRecord,
                            c.options.shotRecord + sizeof(TargetTable) / sizeof(int32_t));
    gCaptured.push_back(std::move(c));
    // Set after the capture is stored, so a test that sees a worker here knows that the request
    // has been recorded.
    gWorker = QThread::currentThread();
    // The manager turns these two figures into its note about the kind of profile that was made.
    request->results->tableRefusedRecords = gTableRefused.first;
    request->results->tableRefusedColours = gTableRefused.second;
    // Called before returning, while the run is still on; outside a run the hook would post
    // nothing.
    for (const auto& [value, total] : gProgressCalls)
        request->callbacks->progress(value, total);
    // The short sleep keeps the wait from using up a processor core.
    while (gHold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return EngineResult::Success;
}

// The manager with the engine replaced by `capture`, and a temporary folder of the engine.
class CapturedRun : public ::testing::Test {
protected:
    // The globals outlive a test, so each is put back to its idle value. The temporary folder can
    // be created only after init, because Config gives its path.
    void SetUp() override {
        previous_ = setProfileBuildFunction(&capture);
        gCaptured.clear();
        gHold = false;
        gWorker = nullptr;
        gProgressCalls.clear();
        gTableRefused = {0, 0};
        Config::instance()->init(dir_.path().string(), dir_.path().string(), "about");
        std::filesystem::create_directories(Config::instance()->tempFolder());
        manager_ = zv_ProfilingThreadMgr::instance();
    }
    // ProfilingRunEntry asks for the installed engine function and would find capture if it were
    // left in place.
    void TearDown() override { setProfileBuildFunction(previous_); }

    // The three columns without which setJob refuses an entry; everything else stays absent.
    RunColumns basic() const {
        RunColumns c;
        c.reference = "/data/ref.cie";
        c.measurement = "/data/meas.pix";
        c.output = "/out/Cam.icc";
        return c;
    }

    // Runs one entry through the manager; the one captured request.
    Captured runOne(const RunColumns& columns) {
        // The count comes first, since setJob refuses an index outside the table.
        EXPECT_TRUE(manager_->setJobCount(1));
        EXPECT_TRUE(setJob(manager_, 0, columns));
        const RunOutcome outcome = runToEnd(manager_, {}, 30000);
        // Checks that the run ended in some way; which way is left to the tests that care.
        EXPECT_NE(outcome.kind, RunOutcome::None);
        EXPECT_EQ(gCaptured.size(), 1u);
        // The empty record keeps a test going after a failed count, where back() on an empty list
        // would be undefined.
        return gCaptured.empty() ? Captured{} : gCaptured.back();
    }

    // An engine entry with its three paths only.
    static ProfileRunEntry minimalEntry() {
        ProfileRunEntry entry;
        entry.referencePath = "r";
        entry.measurementPath = "m";
        entry.outputPath = "o.icc";
        return entry;
    }

    // One entry straight through the filler, on this thread.
    Captured fillOne(const ProfileRunEntry& entry) {
        // Clears the list itself, so unlike runOne it can be called in a loop.
        gCaptured.clear();
        // No thread and no events are involved: the capture is complete when the call returns.
        EXPECT_EQ(FillProfileBuildRequest(entry), 0);
        EXPECT_EQ(gCaptured.size(), 1u);
        return gCaptured.empty() ? Captured{} : gCaptured.back();
    }

    TempDir dir_;
    zv_ProfilingThreadMgr* manager_ = nullptr;
    ProfileBuildFunction previous_ = nullptr;
    MessageLog log_;
};

// Sets nearly all columns and compares the whole request, the values the run adds on its own
// included, such as the preference switches and the device white level.
TEST_F(CapturedRun, RequestCarriesEveryColumnAndTheRunsOwnValues) {
    // Three samples from 400 in steps of 10 must arrive with an end of 400 + 2 * 10 = 420.
    const float spd[3] = {1.0f, 2.0f, 3.0f};
    const Spectrum spectrum(spd, 3, 400, 10);
    std::vector<uint16_t> red(256), green(256), blue(256);
    for (int i = 0; i < 256; ++i) {
        // The three channels run differently, so tables that were swapped would show. The factor
        // 257 takes 0 to 255 exactly onto 0 to 65535.
        red[i] = uint16_t(i * 257);
        green[i] = uint16_t(65535 - i);
        blue[i] = uint16_t(i);
    }
    const TransferFunction tone(256, red.data(), green.data(), blue.data());
    // Zeroed at first, so the entries left unset have known values when the whole table is
    // compared below.
    TargetTable table{};
    table.count = 2;
    // The first target has 24 patches from index 0 on, so the second one starts at 24.
    table.firstPatch[1] = 24;
    table.patches[0] = table.patches[1] = 24;
    std::strcpy(table.vendor[1], "Vendor");
    ProfileSettingsRecord settings;
    settings.illuminantMode = 1;
    settings.observer = 1;
    settings.profileType = 4;
    settings.greyWeight = 2;
    settings.reserved = 7;
    settings.exposureOffset = 1.5f;
    settings.whiteMapBalanced = 1;

    RunColumns columns = basic();
    columns.transmissive = columns.negative = columns.greyPreservation = columns.switch1 = true;
    // The xyz column stays off, yet the connection space is expected to be XYZ: a camera profile
    // is enough to select it.
    columns.cameraProfile = columns.extraFlag = true;
    columns.metric = 3;
    columns.cameraModel = "NIKON D850";
    // The columns hold pointers to these local objects, which must therefore live until the run is
    // over.
    columns.illuminant = &spectrum;
    columns.toneCurve = &tone;
    columns.targetTable = &table;
    columns.settings = &settings;
    columns.workingFolder = "/work folder";
    columns.copyright = "Copyright me";
    columns.imageInformation = "<exif/>";
    columns.jobText = "<Job/>";
    const Captured c = runOne(columns);

    struct Field {
        const char* name;
        double actual;
        double expected;
    };
    // Lets flags, integers and codes turn into double as arguments. Written straight into the
    // braces of a Field they would be narrowing conversions, which do not compile.
    const auto field = [](const char* name, double actual, double expected) {
        return Field{name, actual, expected};
    };
    // One table of doubles serves all types, since 32-bit integers and codes fit into a double
    // exactly. Rows that read the target record first test whether it is empty and give -1, so a
    // missing record fails by name instead of being read out of bounds; the green table is
    // likewise compared only when there are three.
    const Field fields[] = {
        field("third path null", c.thirdPathNull, 1),
        field("CMM", c.cmm, FourCC("kRYN")),
        field("progress start", c.callbacks.start, 0),
        field("progress end", c.callbacks.end, 100),
        field("progress scale", c.callbacks.scale, 100),
        field("progress hook", c.callbacks.progress != nullptr, 1),
        field("abort hook", c.callbacks.abortQuery != nullptr, 1),
        field("dual illuminant", c.options.dualIlluminant, 1),
        field("observer", c.options.observer, 1),
        field("profile type", c.options.profileType, 4),
        field("grey weight", c.options.greyWeight, 2),
        field("reserved", c.options.reserved, 7),
        field("exposure offset", c.options.exposureOffset, 1.5),
        field("white map balanced", c.options.whiteMapBalanced, 1),
        field("media white", c.prefs.mediaWhite[0] + c.prefs.mediaWhite[1] + c.prefs.mediaWhite[2],
              0),
        field("scanValue7", c.prefs.white_luminance, 100),
        field("scanLevel1", c.prefs.deviceWhiteLevel[0], 255),
        field("scanLevel3", c.prefs.deviceWhiteLevel[2], 255),
        field("poly_quality", c.prefs.poly_quality, 5),
        field("scanScale", c.prefs.curveFactor, 1),
        field("map_relative", c.prefs.map_relative, 0),
        field("map_absolute", c.prefs.map_absolute, 0),
        field("map_white_maintain_hue", c.prefs.map_white_maintain_hue, 1),
        field("map_black_to_zero", c.prefs.map_black_to_zero, 0),
        field("map_black_maintain_hue", c.prefs.map_black_maintain_hue, 0),
        field("map_in_XYZ", c.prefs.map_in_XYZ, 1),
        field("map_in_LAB", c.prefs.map_in_LAB, 0),
        field("iterate_on_gamma", c.prefs.iterate_on_gamma, 1),
        field("iterate_on_gamma_basic", c.prefs.iterate_on_gamma_basic, 1),
        field("add_points_out_of_gamut", c.prefs.add_points_out_of_gamut, 0),
        field("merge_transform_with_alt", c.prefs.merge_transform_with_alt, 1),
        field("maintain_original_gray", c.prefs.maintain_original_gray, 1),
        field("scanSwitch1", c.prefs.addWhitePoints, 1),
        field("scanSwitch2", c.prefs.fixedWhite, 0),
        field("scanSwitch3", c.prefs.jobByte, 0),
        field("scanSwitch4", c.prefs.deviceWhiteScaling, 0),
        field("scanSwitch5", c.prefs.jobSwitches[0], 1),
        field("scanSwitch6", c.prefs.jobSwitches[1], 1),
        field("scanSwitch7", c.prefs.jobSwitches[2], 0),
        field("scanSwitch8", c.prefs.lut_grid_flag, 1),
        field("added_point_file", c.prefs.added_point_file[0], 0),
        field("transmissive", c.options.transmissive, 1),
        field("negative", c.options.negative, 1),
        field("optionsFlag1", c.options.headerFlagBit2, 0),
        field("optionsFlag2", c.options.fitInXYZ, 0),
        field("optionsFlag3", c.options.builderWritesProfile, 1),
        field("connection space", c.options.pcs, FourCC("XYZ ")),
        field("camera profile", c.options.dngProfile, 1),
        field("extra flag", c.options.identityMatrix, 1),
        field("tone tables", c.options.toneCurves.tableCount, 3),
        field("tone entries", c.options.toneCurves.entriesPerTable, 256),
        field("green table", c.toneTables.size() == 3 && c.toneTables[1] == green, 1),
        field("target count", c.shotRecord.empty() ? -1 : c.shotRecord[0], 2),
        field("second target's patches",
              c.shotRecord.empty() ? -1 : c.shotRecord[kShotRecordPatchesIndex + 1], 24),
        field("whole target table",
              c.shotRecord.size() * 4 == sizeof table &&
                  std::memcmp(c.shotRecord.data(), &table, sizeof table) == 0,
              1),
        field("illuminant start", c.options.illuminantStart, 400),
        field("illuminant step", c.options.illuminantStep, 10),
        field("illuminant end", c.options.illuminantEnd, 420),
        field("illuminant last", c.options.illuminantValues[2], 3),
        field("metric", c.options.deltaEFormula, 3),
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.actual, f.expected) << f.name;
    EXPECT_EQ(c.measurement, "/data/meas.pix");
    EXPECT_EQ(c.reference, "/data/ref.cie");
    EXPECT_EQ(c.output, "/out/Cam.icc");
    EXPECT_EQ(c.copyright, "Copyright me");
    EXPECT_EQ(c.cameraModel, "NIKON D850");
    EXPECT_EQ(c.dumpFolder, "/work folder");
    EXPECT_EQ(c.exifText, "<exif/>");
    EXPECT_EQ(c.jobText, "<Job/>");
}

// The profiling run reports the written file's figures and fails on a file that strays from
// the fit: its engine entry is the checking one.
TEST(ProfilingRunEntry, IsTheCheckingBuild) {
    // The function in use is returned only when another one is set, so capture is installed
    // briefly to learn it. This is a plain TEST because the fixture would already have replaced
    // it.
    const ProfileBuildFunction original = setProfileBuildFunction(&capture);
    EXPECT_EQ(original, &kRYN_ProfileCheck::build);
    setProfileBuildFunction(original);
}

TEST_F(CapturedRun, AbsentColumnsGiveTheDefaults) {
    const Captured c = runOne(basic());
    EXPECT_EQ(c.copyright, zv_Application::getCopyrightLine().toStdString());
    // The connection space is Lab unless the xyz column or a camera profile asks for XYZ.
    EXPECT_EQ(c.options.pcs, FourCC("Lab "));
    EXPECT_EQ(c.options.deltaEFormula, 2);
    EXPECT_EQ(c.options.profileType, 0);
    EXPECT_EQ(c.options.illuminantStart, 0);
    EXPECT_EQ(c.options.toneCurves.tableCount, 0);
    EXPECT_EQ(c.options.toneCurves.tables, nullptr);
    EXPECT_TRUE(c.shotRecord.empty());
    // Absent texts must reach the engine as null pointers and not as empty strings.
    EXPECT_TRUE(c.cameraModelNull && c.dumpFolderNull && c.exifNull && c.jobNull);
    // An XYZ connection space without a camera profile.
    RunColumns xyz = basic();
    xyz.xyz = true;
    // Needed before the second runOne, which expects exactly one capture.
    gCaptured.clear();
    EXPECT_EQ(runOne(xyz).options.pcs, FourCC("XYZ "));
}

// Goes straight through the filler. The first part shows what each mode changes, the second what
// the single fields change.
TEST_F(CapturedRun, OptionOverridesByMode) {
    // The expected columns are the values the engine receives; the run's own are 5, 1 and 0.
    struct Case {
        int mode;
        uint8_t enable;
        int32_t polyQuality;
        uint8_t switch5;
        uint8_t fitInXYZ;
    };
    // The order of 9 set below counts in mode 3 alone. Modes 0 and 1 give 1, mode 0 also turns the
    // switch off, and mode 4 adds fitting in XYZ. A record that is not enabled and the unknown
    // mode 77 leave the run's own values.
    const Case cases[] = {
        {0, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {2, 1, 5, 1, 0}, {3, 1, 9, 1, 0},
        {4, 1, 5, 1, 1}, {5, 1, 5, 1, 0}, {0, 0, 5, 1, 0}, {77, 1, 5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " enable " << int(c.enable));
        ProfileOptionsRecord overrides;
        overrides.enable = c.enable;
        overrides.modelMode = c.mode;
        overrides.polynomialOrder = 9;
        ProfileRunEntry entry = minimalEntry();
        // The entry only points to the record, which has to outlive the call.
        entry.optionsOverride = &overrides;
        const Captured got = fillOne(entry);
        EXPECT_EQ(got.prefs.poly_quality, c.polyQuality);
        EXPECT_EQ(got.prefs.jobSwitches[0], c.switch5);
        EXPECT_EQ(got.options.fitInXYZ, c.fitInXYZ);
        // These two are the same in each mode.
        EXPECT_EQ(got.prefs.map_in_XYZ, 1);
        EXPECT_EQ(got.options.builderWritesProfile, 1);
    }
    // Every field of an enabled record replaces the run's value.
    ProfileOptionsRecord all;
    // The values are chosen against those the run sets itself: what is normally on, such as the
    // gamma iterations, is turned off, and what is normally off is turned on, so an ignored field
    // shows.
    all.enable = all.transmissive = all.negative = all.switch1 = all.greyPreservation = 1;
    all.switch6 = 0;
    all.switch7 = all.optionsFlag1 = all.switch3 = all.relativeMapping = 1;
    all.basicGammaIteration = all.gammaIteration = all.mergeTransform = 0;
    // The value and the level need these flags beside the numbers: 90 then takes the place of 100
    // as the white luminance.
    all.valueOverride = all.levelOverride = 1;
    all.value = 90;
    all.level = 240;
    ProfileRunEntry entry = minimalEntry();
    entry.optionsOverride = &all;
    const Captured got = fillOne(entry);
    EXPECT_EQ(got.options.transmissive, 1);
    EXPECT_EQ(got.options.negative, 1);
    EXPECT_EQ(got.prefs.addWhitePoints, 1);
    EXPECT_EQ(got.prefs.maintain_original_gray, 1);
    EXPECT_EQ(got.prefs.jobSwitches[1], 0);
    EXPECT_EQ(got.prefs.jobSwitches[2], 1);
    EXPECT_EQ(got.options.headerFlagBit2, 1);
    EXPECT_EQ(got.prefs.jobByte, 1);
    EXPECT_EQ(got.prefs.map_relative, 1);
    EXPECT_EQ(got.prefs.iterate_on_gamma_basic, 0);
    EXPECT_EQ(got.prefs.iterate_on_gamma, 0);
    EXPECT_EQ(got.prefs.merge_transform_with_alt, 0);
    EXPECT_EQ(got.prefs.white_luminance, 90.0f);
    EXPECT_EQ(got.prefs.deviceWhiteScaling, 1);
    // The level arrives as a fraction of 255: 240 / 255 is about 0.941. Without the override the
    // levels are 255 with the scaling off.
    EXPECT_FLOAT_EQ(got.prefs.deviceWhiteLevel[1], 240.0f / 255.0f);
}

// A long spectrum is thinned out before it reaches the engine, by taking every n-th sample and
// widening the step to match.
TEST_F(CapturedRun, IlluminantSpectraReachTheEngineReduced) {
    struct Case {
        uint32_t count, start, step;
        int32_t expectedStart, expectedStep, expectedEnd;
        int lastIndex; // of the reduced values, with its source sample
        int lastSource;
    };
    // In the second row 471 samples from 360 in steps of 1 become 95 in steps of 5: index 94 holds
    // source sample 470, and the end is 360 + 94 * 5 = 830. In the fourth, steps of 1280 end at 78
    // * 1280 = 99840, short of the last sample. The first row is short enough to stay as it is.
    const Case cases[] = {
        {36, 380, 10, 380, 10, 730, 35, 35},    {471, 360, 1, 360, 5, 830, 94, 470},
        {1000, 300, 1, 300, 10, 1290, 99, 990}, {100000, 0, 1, 0, 1280, 99840, 78, 99840},
        {5, 400, 0, 400, 1, 404, 4, 4}, // a step of 0 becomes 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Each sample holds its own index, so a reduced value tells which sample it came from. A
        // float holds these numbers exactly.
        std::vector<float> values(c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            values[i] = float(i);
        const Spectrum spectrum(values.data(), c.count, c.start, c.step);
        ProfileRunEntry entry = minimalEntry();
        entry.illuminant = &spectrum;
        const Captured got = fillOne(entry);
        EXPECT_EQ(got.options.illuminantStart, c.expectedStart);
        EXPECT_EQ(got.options.illuminantStep, c.expectedStep);
        EXPECT_EQ(got.options.illuminantEnd, c.expectedEnd);
        EXPECT_EQ(got.options.illuminantValues[c.lastIndex], double(c.lastSource));
    }
}

// A curve object without channels must look to the engine like no curve at all: the 256 entries it
// was made with are not passed on either.
TEST_F(CapturedRun, ToneCurveWithoutChannelsGivesAnEmptyRecord) {
    const TransferFunction none(256, nullptr, nullptr, nullptr);
    ASSERT_EQ(none.channelCount(), 0);
    RunColumns columns = basic();
    columns.toneCurve = &none;
    const Captured c = runOne(columns);
    EXPECT_EQ(c.options.toneCurves.tableCount, 0);
    EXPECT_EQ(c.options.toneCurves.entriesPerTable, 0);
    EXPECT_EQ(c.options.toneCurves.tables, nullptr);
}

// Refusals come from a bad index, a missing path or a run in progress. The good entry set first
// must survive all of them and be the one that is computed.
TEST_F(CapturedRun, SetJobRefusalsLeaveTheTableAlone) {
    ASSERT_TRUE(manager_->setJobCount(1));
    ASSERT_TRUE(setJob(manager_, 0, basic()));
    RunColumns other = basic();
    // The refused entries have another output path, so one that slipped into the table would show
    // in the signal and in the captured request.
    other.output = "/out/Other.icc";
    RunColumns noReference = other, noMeasurement = other, noOutput = other;
    noReference.reference = QByteArray();
    noMeasurement.measurement = QByteArray();
    noOutput.output = QByteArray();
    struct Case {
        const char* name;
        int index;
        const RunColumns* columns;
    };
    const Case cases[] = {
        {"index -1", -1, &other},          {"index 1 of 1", 1, &other},
        {"no reference", 0, &noReference}, {"no measurement", 0, &noMeasurement},
        {"no output", 0, &noOutput},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the single message counted belongs to this refusal.
        MessageLog::clear();
        EXPECT_FALSE(setJob(manager_, c.index, *c.columns)) << c.name;
        EXPECT_EQ(MessageLog::containing("refused").size(), 1) << c.name;
    }
    // Refused as a count that makes no sense; a count of 0 is allowed, as a later test shows.
    EXPECT_FALSE(manager_->setJobCount(-1));

    // While a run is on, neither the table nor its size changes.
    gHold = true;
    // Set up before the start, so the end of the run cannot be missed.
    QSignalSpy done(manager_, &zv_ProfilingThreadMgrIF::signalProfileCreationDone);
    manager_->start();
    while (gCaptured.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(manager_->isRunning());
    // Both calls would be accepted while idle, so it is the running state alone that refuses them
    // here.
    EXPECT_FALSE(setJob(manager_, 0, other));
    EXPECT_FALSE(manager_->setJobCount(3));
    gHold = false;
    // Waiting runs the event loop, which the end of the run needs to be delivered as a signal.
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.takeFirst().at(0).toString(), "/out/Cam.icc");
    ASSERT_EQ(gCaptured.size(), 1u);
    EXPECT_EQ(gCaptured[0].output, "/out/Cam.icc");
}

// A matrix profile built where a table was asked for is noted with the engine's figures, until
// the next run.
TEST_F(CapturedRun, AMatrixForATableIsNotedUntilTheNextRun) {
    // 144 patches would be enough for the 140 that a table needs; it is the 24 distinct colours
    // that are too few. Both figures must appear in the note.
    gTableRefused = {144, 24};
    runOne(basic());
    EXPECT_EQ(manager_->lastKindNote(),
              "A matrix profile was made, not the look-up-table profile asked for: the chart's 144 "
              "measured patches hold 24 distinct colours, too few for a table, which needs at "
              "least 140 patches of many colours. Photograph a chart of that many colours for a "
              "table profile.");
    // The next run reports no refusal, and its start or end has to remove the old note.
    gTableRefused = {0, 0};
    gCaptured.clear();
    runOne(basic());
    EXPECT_EQ(manager_->lastKindNote(), QString());
}

// A run that computes nothing made no profile: it ends in an error, never in a success
// without a path.
TEST_F(CapturedRun, ARunThatComputesNothingEndsInAnError) {
    // A count of 0 has no entry at all. With a count of 1 no setJob follows, so the entry has no
    // paths; in both cases the engine must not be called.
    for (const int count : {0, 1}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(manager_->setJobCount(count));
        const RunOutcome outcome = runToEnd(manager_, {}, 30000);
        EXPECT_EQ(outcome.kind, RunOutcome::Error);
        EXPECT_EQ(outcome.code, EngineResult::CouldNotStart);
        EXPECT_TRUE(gCaptured.empty());
    }
}

// No run starts between the end of the one before and the delivery of that end: the delivery
// would wait on the GUI thread for the new run, and the end be taken for the new run's.
TEST_F(CapturedRun, NoRunStartsBeforeTheEndBeforeItIsDelivered) {
    ASSERT_TRUE(manager_->setJobCount(1));
    ASSERT_TRUE(setJob(manager_, 0, basic()));
    QSignalSpy done(manager_, &zv_ProfilingThreadMgrIF::signalProfileCreationDone);
    manager_->start();
    // Waits without running the event loop. Processing events here would deliver the end of the
    // run and remove the state under test.
    while (!gWorker.load())
        std::this_thread::yield();
    // The thread has ended; its end event waits on this thread, undelivered.
    ASSERT_TRUE(gWorker.load()->wait());
    // The manager counts as running until the end is delivered, although the thread has already
    // finished, and so refuses changes to the table.
    EXPECT_TRUE(manager_->isRunning());
    EXPECT_FALSE(manager_->setJobCount(1));
    EXPECT_FALSE(setJob(manager_, 0, basic()));
    // Must be ignored: the single capture counted below proves that no second run was computed.
    manager_->start();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(gCaptured.size(), 1u) << "a second run was computed before the first end";
    EXPECT_FALSE(manager_->isRunning());

    // Once delivered, the next run starts.
    EXPECT_EQ(runToEnd(manager_, {}, 30000).kind, RunOutcome::Done);
    // The list was not cleared in between, hence one capture from each run.
    EXPECT_EQ(gCaptured.size(), 2u);
}

// A total of 0 or below gives no report at all, so six calls lead to four values. 37 of 100 is
// 0.37, 150 of 100 is held at 1.0, -5 of 100 at 0.0, and 1 of 3 arrives as 0.33.
TEST_F(CapturedRun, ProgressIsPerMilleAndNeverDividesByZero) {
    // Set before the start, because the worker reads the list during the run.
    gProgressCalls = {{5, 0}, {3, -100}, {37, 100}, {150, 100}, {-5, 100}, {1, 3}};
    ASSERT_TRUE(manager_->setJobCount(1));
    ASSERT_TRUE(setJob(manager_, 0, basic()));
    const RunOutcome outcome = runToEnd(manager_, {}, 30000);
    EXPECT_EQ(outcome.kind, RunOutcome::Done);
    EXPECT_EQ(outcome.progress, std::vector<double>({0.37, 1.0, 0.0, 0.33}));
    // Outside a run the hook posts nothing.
    EXPECT_EQ(MyThread::progressCallback(50, 100), 0);
    // With no run there is nothing to abort, so the answer is 0.
    EXPECT_EQ(MyThread::abortCallback(), 0);
    QSignalSpy progress(manager_, &zv_ProfilingThreadMgrIF::signalProfileCreationProgress);
    // Delivers whatever the hook might have posted; without this the count of 0 would say nothing.
    QCoreApplication::sendPostedEvents(manager_);
    EXPECT_EQ(progress.count(), 0);
}

TEST_F(CapturedRun, UnknownEventOnlyLeavesADebugLine) {
    // One spy for each way in which the manager reports to the outside, since none of them may
    // fire.
    QSignalSpy progress(manager_, &zv_ProfilingThreadMgrIF::signalProfileCreationProgress);
    QSignalSpy done(manager_, &zv_ProfilingThreadMgrIF::signalProfileCreationDone);
    QSignalSpy error(manager_, &zv_ProfilingThreadMgrIF::signalProfileCreationError);
    QSignalSpy aborted(manager_, &zv_ProfilingThreadMgrIF::signalProfileCreationAborted);
    // The event queue takes over posted events and deletes them, so the new here needs no delete.
    QCoreApplication::postEvent(manager_, new QEvent(QEvent::Type(1004)));
    QCoreApplication::postEvent(manager_, new MyTextEvent("/out/Cam.icc"));
    QCoreApplication::sendPostedEvents(manager_);
    // Two events were posted, but only one line may be logged as unknown.
    EXPECT_EQ(MessageLog::containing("unknown custom event").size(), 1);
    // Counts cannot be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(progress.count() + done.count() + error.count() + aborted.count(), 0);
}

// A stop request may come when nothing is running. It must neither start nor block anything, nor
// be remembered.
TEST_F(CapturedRun, StopWhileIdleDoesNothing) {
    manager_->stop();
    EXPECT_FALSE(manager_->isRunning());
    // The interface and the class hand out the same object, so callers of either share one job
    // table.
    EXPECT_EQ(zv_ProfilingThreadMgrIF::instance(), manager_);
    // A stop before the start is not carried into the next run.
    ASSERT_TRUE(manager_->setJobCount(1));
    ASSERT_TRUE(setJob(manager_, 0, basic()));
    // Ending as Done and not as aborted shows that the earlier stop left no trace.
    EXPECT_EQ(runToEnd(manager_, {}, 30000).kind, RunOutcome::Done);
}

// The name for intermediate files is taken from the profile's path: the folder goes, and so do the
// profile endings.
TEST(IntermediateFiles, BaseNameDropsEveryProfileEnding) {
    struct Case {
        const char* path;
        const char* base;
    };
    // The second row shows that ".icc" is also taken out of the middle of a name. In the fifth the
    // folder's ".icc" plays no part and "Cam.ICC" keeps its inner ending in capitals. An ending of
    // another kind, such as ".tif", stays, and an empty path gives an empty name.
    const Case cases[] = {
        {"/a/b/MyCam.ICC", "MyCam"},
        {"/a/Cam.icc.test.icc", "Cam.test"},
        {"Cam.dcp", "Cam"},
        {"/x/Cam.Icm", "Cam"},
        {"/x.icc/Cam.ICC.icc", "Cam.ICC"},
        {"/x/Cam.tif", "Cam.tif"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv_ProfilingThreadMgr::intermediateBaseName(c.path), c.base) << c.path;
}

} // namespace
