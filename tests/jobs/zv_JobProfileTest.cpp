/*
 * Checks what zv_Job::createProfile() hands to the profile engine and which code it returns when
 * it cannot start. The CreateProfile fixture installs capture() as the build function, so a run
 * computes nothing and only leaves a copy of its request in gSeen. measuredJob() supplies jobs
 * with measured charts, and create() starts a run and waits for its end, after which gSeen may be
 * read. gHold keeps a run from ending while a test tries a second one. The last tests need no
 * engine: they cover saved film curves, profile file names and the film curve getters.
 */
#include "FillProfileBuildRequest.h"
#include "JobFixtures.h"
#include "JobImageSupport.h"
#include "PatchIF.h"
#include "data/Config.h"
#include "kRYN_CameraProfiles.h"
#include "kRYN_ColorCurve.h"
#include "requests/ProfileSettingsRecord.h"
#include "requests/TargetTable.h"
#include "zv_ProfilingThreadMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace fs = std::filesystem;

namespace {

// What the engine was handed, copied while the request was alive: the run removes its
// intermediate files once it ends, so the reference file's text is read here.
struct Seen {
    std::string reference, measurement, output;
    QByteArray referenceText;
    // The shot record as plain 32-bit words; the first is the number of targets. It stays empty
    // when the request has no record.
    std::vector<int32_t> table;
    // The first tone curve table only, empty when the request has none.
    std::vector<uint16_t> tone;
};
// One entry per run, in the order they started. It is shared by the tests, so SetUp() clears it.
std::vector<Seen> gSeen;
// Atomic because the test sets it while capture() polls it on the run's own thread.
std::atomic<bool> gHold{false};

int16_t capture(const ProfileBuildRequest* request) {
    Seen s;
    s.reference = request->referencePath;
    s.referenceText = readBytes(QString::fromStdString(s.reference));
    s.measurement = request->measurementPath;
    s.output = request->outputPath;
    const BuildOptions& options = *request->options;
    if (options.shotRecord)
        s.table.assign(options.shotRecord,
                       options.shotRecord + sizeof(TargetTable) / sizeof(int32_t));
    if (options.toneCurves.tables && options.toneCurves.tableCount > 0)
        s.tone.assign(options.toneCurves.tables[0],
                      options.toneCurves.tables[0] + options.toneCurves.entriesPerTable);
    // Stored before the wait below, so that a test can look at the request while the run is still
    // held.
    gSeen.push_back(std::move(s));
    while (gHold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}

// Six tab-separated lines, one per patch of a 2 x 3 chart. Both %1 take the same number: the first
// line is 1, P1, N, 20, -8, 5 and the last 6, P6, N, 80, 7, -5.
QStringList sixLines() {
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines.append(QString("%1\tP%1\tN\t%2\t%3\t%4").arg(i + 1).arg(20 + 12 * i).arg(i * 3 - 8).arg(5 - 2 * i));
    return lines;
}

// A job of `targets` 2 x 3 charts whose patches are measured by value(target, patch, channel).
std::unique_ptr<zv_Job> measuredJob(int targets,
                                    const std::function<double(int, int, int)>& value) {
    // The chart job comes with one target; the loop below adds the others as copies of its name,
    // model, size and reference data.
    auto job = chartJob("CC6", 2, 3, 6, referenceText(sixLines()));
    for (int k = 1; k < targets; ++k) {
        auto* info = new zv_targetInfo;
        const zv_targetInfo& first = *job->targetInfos().at(0);
        info->name = first.name;
        info->model = first.model;
        info->rows = first.rows;
        info->columns = first.columns;
        info->patches = first.patches;
        info->referenceData = first.referenceData;
        job->targetInfos().append(info);
    }
    for (int k = 0; k < targets; ++k) {
        // getCurrentTarget() and readChartDataFile() work on the current target, so the index has
        // to be set before either is called.
        job->setCurrentTargetIndex(k);
        Target* chart = job->getCurrentTarget();
        chart->setRows(2);
        chart->setColumns(3);
        EXPECT_EQ(job->readChartDataFile(false), 0);
        // patchAt() returns null past the last patch, which ends the loop.
        for (int i = 0; PatchIF* patch = chart->patchAt(i); ++i) {
            // The number of channels is set before the values are written to them.
            patch->setValueCount(3);
            for (int c = 0; c < 3; ++c)
                patch->setValue(c, value(k, i, c));
        }
    }
    // Back to the first target, which StartsTheRunWithTheJobsFiles expects to be still current
    // after a run.
    job->setCurrentTargetIndex(0);
    // The name has ".icc" in its middle on purpose: the profile keeps it, as Cam.icc.test.icc,
    // while the intermediate files drop it, as Cam.test.cie and Cam.test.pix.
    job->setProfileName("Cam.icc.test");
    job->setProfileExtension("icc");
    return job;
}

// Rising values that differ by channel, from 0.10, 0.11, 0.12 for patch 0 to 0.70, 0.71, 0.72 for
// patch 5. None is 0, which would count as not measured if all were.
double grey(int, int i, int c) {
    return 0.1 + 0.12 * i + 0.01 * c;
}

class CreateProfile : public ::testing::Test {
protected:
    void SetUp() override {
        // The build function is global, so the former one is kept for TearDown() to put back.
        previous_ = setProfileBuildFunction(&capture);
        gSeen.clear();
        gHold = false;
        Config::instance()->init(dir_.file("engine"), dir_.file("engine"), "about");
        manager_ = zv_ProfilingThreadMgr::instance();
    }
    void TearDown() override {
        // Released first: a test that stopped at a failed assertion may have left the run held,
        // and the wait below would then never see it end. The build function is changed back only
        // after that wait.
        gHold = false;
        waitForEvent([this] { return !manager_->isRunning(); });
        settle(50);
        setProfileBuildFunction(previous_);
    }

    // Returns the result code of createProfile() and, on request, the file name it made. A run is
    // waited for only on code 0, since the other codes mean that none was started.
    int create(zv_Job& job, QString* fileName = nullptr, csContext::Illuminant light = csContext::D50,
               const QString& illuminantFile = {}, const kRYN_Spline1* film = nullptr) {
        QString name;
        const int code = job.createProfile(name, true, 2, light, illuminantFile, &settings_, false,
                                           nullptr, film, 1.0, 0.0, 0);
        if (fileName)
            *fileName = name;
        if (code == 0)
            waitForEvent([this] { return !manager_->isRunning(); });
        return code;
    }

    TempDir dir_;
    // Declared after dir_, because members are initialised in order and this one needs the
    // folder's path. It keeps the profiles out of the user's own data folder.
    ScopedEnv data_{"XDG_DATA_HOME", dir_.file("data").c_str()};
    ProfileSettingsRecord settings_;
    zv_ProfilingThreadMgr* manager_ = nullptr;
    ProfileBuildFunction previous_ = nullptr;
};

TEST_F(CreateProfile, StartsTheRunWithTheJobsFiles) {
    auto job = measuredJob(2, grey);
    QString fileName;
    ASSERT_EQ(create(*job, &fileName), 0);
    EXPECT_EQ(fileName, "Cam.icc.test.icc");
    ASSERT_EQ(gSeen.size(), 1u);
    const std::string temp = Config::instance()->tempFolder();
    EXPECT_EQ(gSeen[0].reference, temp + "/Cam.test.cie");
    EXPECT_EQ(gSeen[0].measurement, temp + "/Cam.test.pix");
    EXPECT_EQ(fs::path(gSeen[0].output).filename(), "Cam.icc.test.icc");
    EXPECT_EQ(QFileInfo(QString::fromStdString(gSeen[0].output)).absolutePath() + "/",
              kRYN_getCameraProfileFolder());
    ASSERT_FALSE(gSeen[0].table.empty());
    // The first word of the record counts the targets, both of which were measured.
    EXPECT_EQ(gSeen[0].table[0], 2);
    EXPECT_EQ(job->getCurrentTargetIndex(), 0);
}

// One target more than the table holds: the run still starts, and the count stops at the limit.
TEST_F(CreateProfile, SixtyFiveTargetsFillSixtyFourEntries) {
    auto job = measuredJob(65, grey);
    ASSERT_EQ(create(*job), 0);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].table[0], TargetTable::kMaxTargets);
}

// Each block spoils one thing in a job and checks the code for it. None of them may reach the
// engine, as the last line confirms.
TEST_F(CreateProfile, ResultCodes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        SCOPED_TRACE("measured all 0");
        auto job = measuredJob(1, [](int, int, int) { return 0.0; });
        EXPECT_EQ(create(*job), 2);
    }
    {
        SCOPED_TRACE("a patch off the photo");
        // A single patch, index 3, is not a number while the others are good, and that is enough
        // to refuse the job.
        auto job = measuredJob(1, [nan](int, int i, int c) { return i == 3 ? nan : grey(0, i, c); });
        EXPECT_EQ(create(*job), 2);
    }
    {
        SCOPED_TRACE("no targets");
        auto job = std::make_unique<zv_Job>(QString(), QString());
        job->setProfileName("Cam");
        EXPECT_EQ(create(*job), 3);
    }
    {
        SCOPED_TRACE("a target without patches");
        // The chart data is never read here, so the target exists but has no patches; that gives
        // 1, unlike 3 for a job with no targets.
        auto job = chartJob("CC6", 2, 3, 6, referenceText(sixLines()));
        job->setProfileName("Cam");
        EXPECT_EQ(create(*job), 1);
    }
    {
        SCOPED_TRACE("profile folder through a regular file");
        // No folder can be created below a regular file, so the place for profiles cannot be made.
        std::ofstream(dir_.file("plain")) << "x";
        ScopedEnv blocked("XDG_DATA_HOME", dir_.file("plain").c_str());
        auto job = measuredJob(1, grey);
        EXPECT_EQ(create(*job), 4);
    }
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(CreateProfile, NoTemporaryFolderWritesNothing) {
    std::ofstream(dir_.file("plain")) << "x";
    // The base path is a regular file, so no temporary folder can be made in it.
    Config::instance()->init(dir_.file("plain"), dir_.file("plain"), "about");
    TempDir work;
    const fs::path before = fs::current_path();
    // The current directory becomes an empty folder, so that a file written to a relative path by
    // mistake would be noticed.
    fs::current_path(work.path());
    auto job = measuredJob(1, grey);
    EXPECT_EQ(create(*job), 1);
    EXPECT_TRUE(fs::is_empty(work.path()));
    // The current directory belongs to the whole process and later tests would inherit it. The
    // checks above are EXPECTs, so a failure does not skip this line.
    fs::current_path(before);
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(CreateProfile, ARunInProgressIsNotDisturbed) {
    auto job = measuredJob(1, grey);
    gHold = true;
    QString name;
    // Called directly because create() would wait for a run that gHold keeps from ending.
    ASSERT_EQ(job->createProfile(name, true, 2, csContext::D50, {}, &settings_, false, nullptr,
                                 nullptr, 1.0, 0.0, 0),
              0);
    // Once the request has been captured, the measurement file is written and its text can be kept
    // for comparison.
    ASSERT_TRUE(waitForEvent([] { return !gSeen.empty(); }));
    const QString pix = QString::fromStdString(gSeen[0].measurement);
    const QByteArray written = readBytes(pix);
    // Same profile name, so the same intermediate path, but other values: had the second job
    // written its file before being refused, the text would differ.
    auto second = measuredJob(1, [](int, int, int) { return 0.5; });
    EXPECT_EQ(second->createProfile(name, true, 2, csContext::D50, {}, &settings_, false, nullptr,
                                    nullptr, 1.0, 0.0, 0),
              5);
    EXPECT_EQ(readBytes(pix), written);
    gHold = false;
    ASSERT_TRUE(waitForEvent([this] { return !manager_->isRunning(); }));
    // The refused job was not queued either; nothing ran after the first run ended.
    EXPECT_EQ(gSeen.size(), 1u);
}

// The reference lines carry three values per patch and no spectra, so nothing can be recomputed
// for another light: asking for D65 still gives a reference file marked D50. The job keeps a
// spectrum for the illuminant all the same.
TEST_F(CreateProfile, WithoutSpectraTheReferenceIsD50) {
    auto job = measuredJob(1, grey);
    settings_.observer = 1;
    ASSERT_EQ(create(*job, nullptr, csContext::D65), 0);
    // A reference into gSeen, valid as long as no further run adds an entry.
    const QByteArray& cie = gSeen.at(0).referenceText;
    EXPECT_TRUE(cie.contains("CIE_D50")) << cie.left(600).toStdString();
    EXPECT_FALSE(cie.contains("CIE_D65"));
    ASSERT_NE(job->getIlluminantSpectrum(), nullptr);
}

TEST_F(CreateProfile, CustomIlluminantFiles) {
    // Writes a CGATS file with a single data row. The field count is the number of spaces plus
    // one: "SAMPLE_ID nm0 nm10 nm20" has 3 spaces and so 4 fields.
    const auto file = [this](const std::string& name, const std::string& columns,
                             const std::string& row) {
        std::ofstream(dir_.file(name))
            << "IS12642\nORIGINATOR \"tests\"\nNUMBER_OF_FIELDS " << 1 + std::count(columns.begin(), columns.end(), ' ')
            << "\nBEGIN_DATA_FORMAT\n" << columns << "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n"
            << row << "\nEND_DATA\n";
        return QString::fromStdString(dir_.file(name));
    };
    auto job = measuredJob(1, grey);
    // Wavelengths that start at 0 give no spectrum, yet the profile is still built.
    ASSERT_EQ(create(*job, nullptr, csContext::Custom,
                     file("zero.cgats", "SAMPLE_ID nm0 nm10 nm20", "A 1 2 3")),
              0);
    EXPECT_EQ(job->getIlluminantSpectrum(), nullptr);
    // Columns in falling order are turned round: 420, 410, 400 with values 3, 2, 1 becomes a
    // spectrum from 400 with values 1, 2, 3.
    ASSERT_EQ(create(*job, nullptr, csContext::Custom,
                     file("down.cgats", "SAMPLE_ID nm420 nm410 nm400", "A 3 2 1")),
              0);
    const Spectrum* spectrum = job->getIlluminantSpectrum();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->start(), 400u);
    EXPECT_EQ(spectrum->count(), 3u);
    EXPECT_FLOAT_EQ(spectrum->values()[0], 1.0f);
    EXPECT_FLOAT_EQ(spectrum->values()[2], 3.0f);
    // A missing file does not stop the run either, and the spectrum of the previous call is
    // dropped rather than kept.
    EXPECT_EQ(create(*job, nullptr, csContext::Custom, dir_.file("missing.cgats").c_str()), 0);
    EXPECT_EQ(job->getIlluminantSpectrum(), nullptr);
}

TEST_F(CreateProfile, FilmCurveGivesTheToneCurveUnlessItHasOnePoint) {
    const std::string tif = dir_.file("shot.tif");
    ASSERT_TRUE(writeCaptureOneTiff(tif, "Canon", "Canon EOS 5D Mark III", 30, 20, true));
    auto job = measuredJob(1, grey);
    // The spy is connected before the path is set, so that the signal cannot be missed.
    QSignalSpy loaded(job.get(), &zv_JobIF::chartImageLoaded);
    job->setChartImagePath(QString::fromStdString(tif));
    ASSERT_TRUE(waitForEvent([&] { return !loaded.isEmpty(); }));
    ASSERT_TRUE(job->hasTransferFunction());
    job->setProfileName("Cam");
    // Two passes through the chart again: setChartImagePath reset the grid, not the chart.
    kRYN_Spline1 onePoint;
    // One point does not make a curve, so the job falls back on the transfer function read from
    // the photo.
    onePoint.setPoint(0.5, 0.5);
    ASSERT_EQ(create(*job, nullptr, csContext::D50, {}, &onePoint), 0);
    const uint16_t* own = job->getTransferFunction().channelTable(0);
    ASSERT_EQ(gSeen.size(), 1u);
    // The sizes must agree before the comparison below, which reads as many entries from the job's
    // table as the tone vector has.
    ASSERT_EQ(gSeen[0].tone.size(), size_t(job->getTransferFunction().entryCount()));
    EXPECT_TRUE(std::equal(gSeen[0].tone.begin(), gSeen[0].tone.end(), own));

    kRYN_Spline1 film;
    // The film curve lifts linear 0.25 to 0.5 and leaves both ends in place.
    film.setPoint(0.0, 0.0);
    film.setPoint(0.25, 0.5);
    film.setPoint(1.0, 1.0);
    ASSERT_EQ(create(*job, nullptr, csContext::D50, {}, &film), 0);
    ASSERT_EQ(gSeen.size(), 2u);
    // Every 16-bit film value has its entry, so that the darks are undone as exactly as the
    // lights.
    ASSERT_EQ(gSeen[1].tone.size(), 65536u);
    EXPECT_EQ(gSeen[1].tone.front(), 0);
    EXPECT_EQ(gSeen[1].tone.back(), 65535);
    // The inverse of the film curve: film 0.5 comes from linear 0.25, each entry the inverted
    // spline at its film value.
    EXPECT_NEAR(gSeen[1].tone[32768] / 65535.0, 0.25, 1e-4);
    // The expected values come from inverting the same spline here. Most of the entries checked
    // lie in the darks, where a coarser table would be furthest off; the clamp covers a spline
    // that swings outside 0 to 1, and the tolerance is one 16-bit step.
    kRYN_Spline1 inverse = film.inverted();
    inverse.calculate(true);
    for (int entry : {1, 100, 1000, 5000, 40000})
        EXPECT_NEAR(gSeen[1].tone[size_t(entry)] / 65535.0,
                    std::clamp(inverse.value(entry / 65535.0), 0.0, 1.0), 1.0 / 65535.0)
            << entry;
}

TEST(zv_JobFilmCurve, SavedInsideTheFolderOnly) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.file("curves"));
    zv_Job job(folder, QString());
    kRYN_ColorCurve curve;
    curve.setCurveType("n");
    curve.setPoint(0.0, 0.0, 0);
    curve.setPoint(0.5, 0.7, 0);
    curve.setPoint(1.0, 1.0, 0);
    EXPECT_FALSE(job.hasFilmCurve("My Curve"));
    // The space is dropped from the file name, and the first save goes straight into the folder.
    EXPECT_TRUE(job.saveFilmCurve(curve, "My Curve"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/MyCurve.xml"));
    EXPECT_TRUE(job.hasFilmCurve("My Curve"));
    // The name is now taken, so the second save goes to the Extracted subfolder and leaves the
    // first file where it is.
    EXPECT_TRUE(job.saveFilmCurve(curve, "My Curve"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/Extracted/MyCurve.xml"));
    // A save that fails says so, though something of the curve's name stands at its path: here a
    // folder, which no file replaces.
    ASSERT_TRUE(QFile::remove(folder + "/Extracted/MyCurve.xml"));
    // The inner folder keeps MyCurve.xml from being empty, so it cannot simply be replaced. The
    // file saved there before had to go first, as mkpath() cannot create a folder over a file.
    ASSERT_TRUE(QDir().mkpath(folder + "/Extracted/MyCurve.xml/earlier"));
    EXPECT_FALSE(job.saveFilmCurve(curve, "My Curve"));
    // Names with a slash, a backslash or only dots could lead out of the folder, so saving and
    // looking up both refuse them.
    for (const char* name : {"../Escape", "a/b", "a\\b", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(job.saveFilmCurve(curve, name));
        EXPECT_FALSE(job.hasFilmCurve(name));
    }
    // This is where "../Escape" would have landed, one level above the curve folder.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("Escape.xml"))));
    // A job without a folder has nowhere to save to, and says so.
    EXPECT_FALSE(zv_Job(QString(), QString()).saveFilmCurve(curve, "Any"));
}

TEST(zv_JobFilmCurve, NamesAndGetters) {
    EXPECT_EQ(zv_Job::makeProfileFileName("Cam", "icc", 0, false), "Cam.icc");
    // The index counts from 0 but the name from 1, so index 2 gives "_3". With false as the last
    // argument no number is added.
    EXPECT_EQ(zv_Job::makeProfileFileName("Cam", "dcp", 2, true), "Cam_3.dcp");
    // Braces are needed: with parentheses this line would declare a function.
    zv_Job job{QString(), QString()};
    EXPECT_EQ(job.getFilmCurveSpline(), nullptr);
    // With this switched on, the job supplies a spline of 13 points although no curve was set. The
    // Bezier getter is not affected and stays null until a curve is given to it.
    job.setC1InsteadOfDCP(true);
    ASSERT_NE(job.getFilmCurveSpline(), nullptr);
    EXPECT_EQ(job.getFilmCurveSpline()->count(), 13);
    EXPECT_EQ(job.getFilmCurveBezier(), nullptr);
    kRYN_BezierLut lut;
    lut.addPoint(0, 0);
    lut.addPoint(100, 100);
    job.setFilmCurveBezier(lut);
    EXPECT_NE(job.getFilmCurveBezier(), nullptr);
}

} // namespace
