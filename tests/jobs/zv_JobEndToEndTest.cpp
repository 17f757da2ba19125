/*
 * Makes complete camera profiles from a simulated raw chart shot and has independent readers judge
 * the files. The fixture writes the shot from measured spectra and a camera's sensitivities;
 * makeProfile then loads it into a job, reads the reference, measures the patches and waits for
 * the profiling run to signal its end. The tests take the returned path and inspect the DNG camera
 * profile with exiftool, or the ICC profile with Little CMS and iccdump. Missing data or tools
 * skip a test or its remaining part. The last check of accuracy compares the profile's matrix with
 * a least-squares one.
 */
#include "ExifNumbers.h"
#include "ExternalTool.h"
#include "IccTestSupport.h"
#include "Image.h"
#include "JobImageSupport.h"
#include "JobRoad.h"
#include "JobsTestSupport.h"
#include "PatchIF.h"
#include "ProfileFigures.h"
#include "data/Config.h"
#include "kRYN_CameraProfiles.h"
#include "requests/ProfileSettingsRecord.h"
#include "zv_ProfilingThreadMgr.h"
#include "zv_jobInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

const std::string kTestdata = VELMOR_TESTDATA_DIR;

// A raw shot of the chart through the real decoder, the job, the profiling run and the engine.
class JobEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        spectra_ = chartSpectra24(kTestdata);
        shotPath_ = home_.dir().file("shot.dng");
        // The conditions run left to right, so the shot is written, and shot_ filled, only with a
        // valid camera and all 24 spectra. A skip in SetUp also keeps the test body from running.
        if (!camera_.valid() || spectra_.size() != 24 ||
            !writeCanonChartShot(kTestdata, shotPath_, 3000, 2000, &shot_))
            GTEST_SKIP() << "the chart or camera data are missing from " << kTestdata;
        Config::instance()->init(home_.dir().file("engine"), home_.dir().file("engine"), "about");
    }

    // Loads the shot into a job "Accept 1", measures every patch on the lattice and computes the
    // profile with the job's custom information, when given; the profile's path, empty on
    // failure.
    QString makeProfile(bool captureOne, const QString& expectedMessage,
                        const zv_jobInfo* info = nullptr) {
        // The reference is computed from the same camera object and spectra as the shot, so the
        // profile is fitted on data that belong together.
        auto job = chartShotJob(spectralReference(camera_, spectra_));
        // The kind is chosen before the shot loads, because the message sent with the load depends
        // on it: a camera name for Capture One, empty for a DNG profile.
        job->setC1InsteadOfDCP(captureOne);
        if (info)
            job->jobInfo() = *info;
        QSignalSpy loaded(job.get(), &zv_JobIF::chartImageLoaded);
        job->setChartImagePath(QString::fromStdString(shotPath_));
        EXPECT_TRUE(waitForEvent([&] { return !loaded.isEmpty(); }));
        // The helper returns a value, so ASSERT macros cannot be used in it. Failures are recorded
        // with EXPECT, and an empty path tells the caller to stop.
        if (loaded.isEmpty())
            return {};
        EXPECT_TRUE(loaded.at(0).at(0).toBool());
        EXPECT_EQ(loaded.at(0).at(1).toString(), expectedMessage);

        // The reference must be read before measuring: it gives the target the patches that
        // measureLattice fills.
        EXPECT_EQ(job->readChartDataFile(false), 0);
        // The shot is decoded a second time here, apart from the job's own load, to supply the
        // pixels for the measurement. shot_ describes where the patches lie.
        Image image;
        EXPECT_EQ(image.loadImage(QString::fromStdString(shotPath_), false), Image::imageLoaded);
        measureLattice(job->getCurrentTarget(), image.rawImage(), shot_);

        ProfileSettingsRecord settings;
        zv_ProfilingThreadMgr* manager = zv_ProfilingThreadMgr::instance();
        // The run reports its end by signal, so both outcomes are watched before it starts.
        // Waiting for success alone would sit out the full timeout after an error.
        QSignalSpy done(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationDone);
        QSignalSpy failed(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationError);
        QString fileName;
        const int code = job->createProfile(
            fileName, true, 2, csContext::D50, {}, &settings, false, job->getFilmCurveBezier(),
            job->getFilmCurveSpline(), captureOne ? 1.8 : 1.0, 0.0, 0);
        // Code 0 means that the run was started, not that a profile exists; that is known when one
        // of the two signals arrives.
        EXPECT_EQ(code, 0);
        if (code != 0)
            return {};
        EXPECT_TRUE(waitForEvent([&] { return !done.isEmpty() || !failed.isEmpty(); }));
        EXPECT_TRUE(failed.isEmpty());
        if (done.isEmpty())
            return {};
        // The parts are joined without a separator, so the folder has to end in one.
        const QString path = job->getProfileFolder() + fileName;
        const QDir temp(QString::fromStdString(Config::instance()->tempFolder()));
        // A finished run must leave none of its working files in the engine's temporary folder.
        EXPECT_TRUE(
            temp.entryList({"*.pix", "*.cie", "*_out.cie", "CamData.CIE"}, QDir::Files).isEmpty())
            << temp.entryList(QDir::Files).join(' ').toStdString();
        return path;
    }

    // Members are built in this order: the home comes first because the data folder below lies
    // inside it. All of them exist before SetUp uses them.
    TemplatesHome home_;
    ScopedEnv data_{"XDG_DATA_HOME", home_.dir().file("data").c_str()};
    SimulatedCamera camera_{kTestdata, "Canon_EOS_5D_Mark_III_ssf_380_780_5nm.csv", "D50"};
    std::vector<std::vector<double>> spectra_;
    // Filled while the shot is written and read again when its patches are measured, so both use
    // the same geometry.
    ChartShotSettings shot_;
    std::string shotPath_;
};

TEST_F(JobEndToEnd, DngCameraProfileThatExiftoolValidates) {
    if (!ExternalTool::available("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    const QString dcp = makeProfile(false, "");
    EXPECT_EQ(dcp, kRYN_getCameraProfileFolder() + "Canon EOS 5D Mark III Accept 1.dcp");
    ASSERT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    // The file name contains spaces, so it must be quoted for the shell.
    const std::string quoted = ExternalTool::quote(dcp.toStdString());
    int status = 0;
    const std::string validation =
        ExternalTool::run("exiftool -validate -warning -a -m " + quoted + " 2>&1", &status);
    EXPECT_EQ(validation.find("Warning"), std::string::npos) << validation;
    // With -s3 exiftool prints the bare value, so the whole output can be compared, including its
    // line end.
    EXPECT_EQ(ExternalTool::run("exiftool -s3 -UniqueCameraModel " + quoted + " 2>&1"),
              "Canon EOS 5D Mark III\n");

    // The forward matrix on the chart's white-balanced camera RGB against the reference, beside
    // the best any 3 x 3 matrix does on the same data.
    const std::vector<double> forward = exifNumbers(dcp.toStdString(), "ForwardMatrix1");
    ASSERT_EQ(forward.size(), 9u);
    // The four lists run in parallel: index i is the same patch in each.
    Triples rgb, xyz, reference, fitted;
    for (const auto& spectrum : spectra_) {
        const std::array<double, 3> c = camera_.balancedRgb(spectrum, 1.0);
        rgb.push_back(c);
        const std::array<double, 3> XYZ = camera_.xyz(spectrum);
        xyz.push_back(XYZ);
        reference.push_back(labD50(XYZ));
        std::array<double, 3> out{};
        // The nine numbers are read row by row: entry r * 3 + k weights channel k for output r.
        // The factor 100 brings the result to the scale where white has Y = 100, so a camera value
        // of (1, 1, 1) gives 100 times each row's sum.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                out[size_t(r)] += 100.0 * forward[size_t(r * 3 + k)] * c[size_t(k)];
        fitted.push_back(xyzToLabD50(out));
    }
    Triples baseline;
    for (const auto& XYZ : leastSquaresXyz(rgb, xyz))
        baseline.push_back(xyzToLabD50(XYZ));
    for (size_t i = 0; i < fitted.size(); ++i)
        std::printf("patch %2zu: reference %6.2f %6.2f %6.2f  forward matrix %6.2f %6.2f %6.2f\n",
                    i + 1, reference[i][0], reference[i][1], reference[i][2], fitted[i][0],
                    fitted[i][1], fitted[i][2]);
    const Figures figures = compareLab(fitted, reference);
    const Figures best = compareLab(baseline, reference);
    std::printf("forward matrix mean dE00 %.3f (max %.3f); least-squares 3 x 3 %.3f\n",
                figures.mean, figures.maximum, best.mean);
    // The bound is relative because a 3 x 3 matrix cannot match a real camera exactly. If the
    // least-squares matrix reaches a mean of 1.2, the profile may reach 1.7.
    EXPECT_LE(figures.mean, best.mean + 0.5);
}

TEST_F(JobEndToEnd, CaptureOneProfileThatLittleCmsAndIccdumpRead) {
    const QString icc = makeProfile(true, "CanonEOS5DMk3");
    // The Capture One name uses the short camera name without spaces and a hyphen, while the space
    // inside the job's own part stays.
    EXPECT_EQ(QFileInfo(icc).fileName(), "CanonEOS5DMk3-Accept 1.icc");
    ASSERT_TRUE(QFileInfo::exists(icc)) << icc.toStdString();
    cmsHPROFILE profile = cmsOpenProfileFromFile(QFile::encodeName(icc).constData(), "r");
    ASSERT_NE(profile, nullptr);
    const std::string description = profileDescription(profile);
    cmsCloseProfile(profile);
    EXPECT_NE(description.find("CanonEOS5DMk3-Accept 1"), std::string::npos) << description;
    // A skip here keeps any failure already recorded; it leaves out just the second reader.
    if (!iccdumpAvailable())
        GTEST_SKIP() << "iccdump (ArgyllCMS) is not installed; Little CMS checks ran";
    std::string dump;
    EXPECT_EQ(runIccdump(icc.toStdString(), &dump), 0) << dump;
    EXPECT_NE(dump.find(description), std::string::npos) << dump;
}

// The copyright typed in the job's custom information is the profile's copyright, in the ICC
// profile for Capture One (read by Little CMS) and in the DNG camera profile (read by exiftool),
// spelt in the ASCII these tags hold. Without custom information both carry the program's line.
TEST_F(JobEndToEnd, CustomCopyrightReachesBothProfiles) {
    if (!ExternalTool::available("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    zv_jobInfo custom;
    custom.setItem("CREATOR", "Jane Doe");
    // The sign and the umlaut lie outside ASCII, so the expected line below spells them "(c)" and
    // "u".
    custom.setItem("COPYRIGHT", QString::fromUtf8("\u00a9 2026 Jane Doe Studio, Z\u00fcrich"));
    const std::string customLine = "(c) 2026 Jane Doe Studio, Zurich";
    const struct {
        const char* name;
        bool captureOne;
        // Null leaves the job's own information untouched. Otherwise it points to the local object
        // above, which outlives the loop.
        const zv_jobInfo* info;
        std::string copyright;
    } cases[] = {{"DCP, custom information on", false, &custom, customLine},
                 {"DCP, custom information off", false, nullptr, "about"},
                 {"ICC, custom information on", true, &custom, customLine},
                 {"ICC, custom information off", true, nullptr, "about"}};
    // Rows of one kind use the same camera and job name, so each profile is read before the next
    // one is made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeProfile(c.captureOne, c.captureOne ? "CanonEOS5DMk3" : "", c.info);
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        std::string copyright;
        if (c.captureOne) {
            cmsHPROFILE profile = cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r");
            ASSERT_NE(profile, nullptr);
            // The zeroed buffer leaves an empty text when the tag is missing, so the comparison
            // fails cleanly instead of reading stray bytes.
            char text[256] = {};
            if (const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigCopyrightTag)))
                cmsMLUgetASCII(mlu, "en", "US", text, sizeof text);
            cmsCloseProfile(profile);
            copyright = text;
        } else {
            copyright = ExternalTool::run("exiftool -s3 -ProfileCopyright " +
                                          ExternalTool::quote(path.toStdString()) + " 2>&1");
            // Drops the line end that exiftool adds. Without one, find gives npos and the text
            // stays whole.
            copyright = copyright.substr(0, copyright.find('\n'));
        }
        EXPECT_EQ(copyright, c.copyright);
    }
}

// Every text of both profiles a job makes is 7-bit ASCII, as the independent readers see it:
// each text element of the ICC profile for Capture One read raw through Little CMS, and every
// tag exiftool reads from the DNG camera profile.
TEST_F(JobEndToEnd, EveryTextOfBothProfilesIsSevenBitAscii) {
    zv_jobInfo custom;
    custom.setItem("COPYRIGHT", QString::fromUtf8("\u00a9 2026 Z\u00fcrich"));
    const QString icc = makeProfile(true, "CanonEOS5DMk3", &custom);
    ASSERT_TRUE(QFileInfo::exists(icc)) << icc.toStdString();
    LcmsProfile profile(cmsOpenProfileFromFile(QFile::encodeName(icc).constData(), "r"));
    ASSERT_NE(profile, nullptr);
    const std::vector<std::string> outside = nonAsciiTextElements(profile.get());
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
    if (iccdumpAvailable())
        expectIccdumpClean(icc.toStdString());

    // The ICC half has run by now, so a machine without exiftool still checks that profile.
    if (!ExternalTool::available("exiftool"))
        GTEST_SKIP() << "exiftool is not installed; the ICC profile was checked";
    const QString dcp = makeProfile(false, "", &custom);
    ASSERT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    const std::string tags =
        ExternalTool::run("exiftool -a -u -s " + ExternalTool::quote(dcp.toStdString()) + " 2>&1");
    // An error message from exiftool would be plain ASCII too; finding this tag shows that the
    // listing really came from the profile.
    EXPECT_NE(tags.find("ProfileCopyright"), std::string::npos) << tags;
    // char may be signed, which would make bytes from 0x80 up negative and the comparison never
    // true. As unsigned, the two UTF-8 bytes of the umlaut, 0xC3 and 0xBC, are both caught.
    const auto beyond = std::find_if(tags.begin(), tags.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(beyond, tags.end()) << tags;
}

} // namespace
