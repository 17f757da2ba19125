/*
 * Makes whole profiles through zv_ProfilingThreadMgr and checks what each run leaves on disk: the
 * new profile after success, the old one untouched after a cancel or a failure. A test lays out
 * input files with jobFor, passes the columns to run, and gets back the outcome that runToEnd
 * gathered from the signals. The manager is one shared instance, so each run sets the job count
 * and entry 0 anew. The fixture's members back the pointers in the columns and must outlive the
 * run.
 */
#include "IccTestSupport.h"
#include "RunSupport.h"
#include "TempDir.h"
#include "data/Config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = VELMOR_FIXTURE_DIR;

// The last three numbers of each data row of a CGATS file.
std::vector<std::array<double, 3>> dataRows(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::array<double, 3>> rows;
    std::string line;
    bool data = false;
    while (std::getline(in, line)) {
        // A prefix test alone would also stop at END_DATA_FORMAT, which comes before the data, and
        // return no rows.
        if (line.rfind("END_DATA", 0) == 0 && line.rfind("END_DATA_FORMAT", 0) != 0)
            break;
        if (data) {
            std::istringstream fields(line);
            std::vector<std::string> parts;
            for (std::string part; fields >> part;)
                parts.push_back(part);
            // Counting from the end skips however many label columns lead the row: "1 A1 115 82
            // 68" gives {115, 82, 68}. Blank lines have too few parts and are dropped.
            if (parts.size() >= 3)
                rows.push_back({std::stod(parts[parts.size() - 3]),
                                std::stod(parts[parts.size() - 2]), std::stod(parts.back())});
        }
        // Set after the row is handled, so that the BEGIN_DATA line itself is not read as data.
        data =
            data || (line.rfind("BEGIN_DATA", 0) == 0 && line.rfind("BEGIN_DATA_FORMAT", 0) != 0);
    }
    return rows;
}

// Real profiles of the 24-patch chart through the manager, the thread and the engine. The job's
// intermediate files lie in the engine's temporary folder, named after the profile.
class ProfilingRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Config must know the private folder before it is asked for the temporary one, or the
        // job's files would not land inside dir_.
        Config::instance()->init(dir_.path().string(), dir_.path().string(), "about");
        temp_ = Config::instance()->tempFolder();
        fs::create_directories(temp_);
        fs::create_directories(profiles_);
        manager_ = zv_ProfilingThreadMgr::instance();
    }

    // The job's files for the profile `name`: its measurement and reference CGATS and a results
    // file of an earlier evaluation.
    RunColumns jobFor(const std::string& name, const fs::path& output) {
        const std::string base = fs::path(name).stem().string();
        // The failure test calls this twice for the same name, and its first run leaves Cam.pix
        // behind; without overwrite_existing the second copy would throw.
        fs::copy_file(kFixtures + "/colorchecker24_measurement_rgb.cgats", temp_ / (base + ".pix"),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(kFixtures + "/colorchecker24_reference_lab.cgats", temp_ / (base + ".cie"),
                      fs::copy_options::overwrite_existing);
        std::ofstream(temp_ / (base + "_out.cie")) << "results";
        RunColumns c;
        c.measurement = QByteArray::fromStdString((temp_ / (base + ".pix")).string());
        c.reference = QByteArray::fromStdString((temp_ / (base + ".cie")).string());
        c.output = QByteArray::fromStdString(output.string());
        c.xyz = true;
        c.cameraModel = "Simulated Camera";
        c.settings = &settings_;
        // The column holds a bare pointer, so the text lives in a member. A second call reassigns
        // it, so columns from an earlier call should not be used after that.
        workingFolder_ = temp_.string();
        c.workingFolder = workingFolder_.c_str();
        return c;
    }

    RunOutcome run(const RunColumns& columns, const std::function<void(double)>& onProgress = {}) {
        EXPECT_TRUE(manager_->setJobCount(1));
        EXPECT_TRUE(setJob(manager_, 0, columns));
        return runToEnd(manager_, onProgress);
    }

    // The names in a folder.
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder))
            result.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, and the tests compare whole lists.
        std::sort(result.begin(), result.end());
        return result;
    }

    TempDir dir_;
    fs::path temp_;
    // Built from dir_, which therefore has to stay declared above it.
    fs::path profiles_ = dir_.path() / "profiles";
    std::string workingFolder_;
    ProfileSettingsRecord settings_;
    zv_ProfilingThreadMgr* manager_ = nullptr;
};

TEST_F(ProfilingRun, ProfileArrivesUnderItsExactNameAndIndependentReadersTakeIt) {
    // Cyrillic does not fit Latin-1, and "é" is two bytes in UTF-8, so a wrong conversion on the
    // way to the engine or back changes the name.
    const std::string name = "Профиль café.icc";
    const fs::path output = profiles_ / name;
    const RunOutcome outcome = run(jobFor(name, output));
    ASSERT_EQ(outcome.kind, RunOutcome::Done) << outcome.code;
    EXPECT_EQ(outcome.path, QString::fromStdString(output.string()));
    EXPECT_EQ(outcome.path, QFile::decodeName(QByteArray::fromStdString(output.string())));
    EXPECT_FALSE(outcome.progress.empty());
    // Exactly the profile in its folder, nothing of the job left in the temporary one.
    EXPECT_EQ(names(profiles_), std::vector<std::string>{name});
    // The message is evaluated only on failure, when the list has at least one name, so front() is
    // valid.
    EXPECT_TRUE(names(temp_).empty()) << names(temp_).front();

    const LcmsProfile profile(cmsOpenProfileFromFile(output.c_str(), "r"));
    ASSERT_TRUE(profile);
    EXPECT_EQ(cmsGetDeviceClass(profile.get()), cmsSigInputClass);
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile.get()), cmsSigXYZData);
    // Little CMS takes the chart's device values to near their reference L*a*b*.
    const cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const LcmsTransform toLab(cmsCreateTransform(profile.get(), TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0));
    // A finished transform no longer needs its profiles. Closing before the check frees this one
    // even if no transform was made.
    cmsCloseProfile(lab);
    ASSERT_TRUE(toLab);
    const auto device = dataRows(kFixtures + "/colorchecker24_measurement_rgb.cgats");
    const auto reference = dataRows(kFixtures + "/colorchecker24_reference_lab.cgats");
    ASSERT_EQ(device.size(), 24u);
    ASSERT_EQ(reference.size(), 24u);
    double sum = 0.0;
    for (size_t i = 0; i < device.size(); ++i) {
        // TYPE_RGB_DBL takes 0 to 1, so 51 becomes 0.2 and 255 becomes 1.
        const double rgb[3] = {device[i][0] / 255.0, device[i][1] / 255.0, device[i][2] / 255.0};
        cmsCIELab got;
        cmsDoTransform(toLab.get(), rgb, &got, 1);
        const cmsCIELab expected = {reference[i][0], reference[i][1], reference[i][2]};
        sum += cmsDeltaE(&got, &expected);
    }
    // An average over the chart: single patches may be further off as long as the 24 differences
    // sum to less than 144.
    EXPECT_LT(sum / 24.0, 6.0);
    if (!iccdumpAvailable())
        GTEST_SKIP() << "iccdump (ArgyllCMS) not found: the profile was read by Little CMS only";
    expectIccdumpClean(output.string());
}

TEST_F(ProfilingRun, CancelAtTheFirstProgressKeepsTheOldProfile) {
    const fs::path output = profiles_ / "Cam.icc";
    std::ofstream(output, std::ios::binary) << "the user's old profile";
    const std::vector<uint8_t> old = readBytes(output.string());
    // Stops from inside the progress handler, while the run is under way. The handler would call
    // stop() again at any later progress signal, so repeated calls must do no harm.
    const RunOutcome outcome = run(jobFor("Cam.icc", output), [this](double) { manager_->stop(); });
    EXPECT_EQ(outcome.kind, RunOutcome::Aborted);
    EXPECT_EQ(readBytes(output.string()), old);
    EXPECT_EQ(names(profiles_), std::vector<std::string>{"Cam.icc"});
    // A cancelled run leaves the job's files for the next try.
    EXPECT_TRUE(fs::exists(temp_ / "Cam.pix"));
    // Nothing waits between the end signal and this line, so the manager must already count as
    // stopped by then.
    EXPECT_FALSE(manager_->isRunning());
}

TEST_F(ProfilingRun, FailuresGiveTheirCodesAndKeepTheOldProfile) {
    std::ofstream(dir_.path() / "plain") << "a file, not a folder";
    struct Case {
        const char* name;
        fs::path output;
        bool missingMeasurement;
        int code;
    };
    const Case cases[] = {
        {"folder through a regular file", dir_.path() / "plain" / "Cam.icc", false, 1001},
        {"missing measurement file", profiles_ / "Cam.icc", true, -1},
    };
    const std::string old = "the user's old profile";
    std::ofstream(profiles_ / "Cam.icc") << old;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunColumns columns = jobFor("Cam.icc", c.output);
        // Cam.pix is still there; only the column points elsewhere, so the checks below can tell
        // that the run left the job's files alone.
        if (c.missingMeasurement)
            columns.measurement = QByteArray::fromStdString((temp_ / "missing.pix").string());
        // Put there anew for each case, so its absence afterwards is the work of this run.
        std::ofstream(temp_ / "CamData.CIE") << "an earlier dump";
        const RunOutcome outcome = run(columns);
        EXPECT_EQ(outcome.kind, RunOutcome::Error);
        EXPECT_EQ(outcome.code, c.code);
        // The job's files stay for the next try; only the engine's dump goes.
        EXPECT_TRUE(fs::exists(temp_ / "Cam.pix"));
        EXPECT_TRUE(fs::exists(temp_ / "Cam.cie"));
        EXPECT_FALSE(fs::exists(temp_ / "CamData.CIE"));
        EXPECT_EQ(names(profiles_), std::vector<std::string>{"Cam.icc"});
        EXPECT_EQ(readBytes((profiles_ / "Cam.icc").string()),
                  std::vector<uint8_t>(old.begin(), old.end()));
    }
}

TEST_F(ProfilingRun, UnwritableFolderGives1001AndKeepsTheOldProfile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: folder rights do not stop writing";
    const fs::path output = profiles_ / "Cam.icc";
    std::ofstream(output) << "the user's old profile";
    const std::vector<uint8_t> old = readBytes(output.string());
    // The folder can still be listed and its files read, but no entry can be added, renamed or
    // removed. The rights come back right after the run so that the folder can be cleared away.
    fs::permissions(profiles_, fs::perms::owner_read | fs::perms::owner_exec);
    const RunOutcome outcome = run(jobFor("Cam.icc", output));
    fs::permissions(profiles_, fs::perms::owner_all);
    EXPECT_EQ(outcome.kind, RunOutcome::Error);
    EXPECT_EQ(outcome.code, 1001);
    EXPECT_EQ(readBytes(output.string()), old);
}

} // namespace
