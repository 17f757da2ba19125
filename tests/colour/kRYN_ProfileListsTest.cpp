/*
 * Exercises the finding, filtering and naming of ICC profiles, and the making of the program's
 * three helper profiles, inside a temporary home. The fixture fills a colour directory with
 * awkward entries, and its tests compare the returned lists with paths cut down to start at that
 * directory. Tests that need a home without prepared files make their own ScopedHome instead.
 * Asking for one helper profile is enough to make the set, so the tests request one and then look
 * at the disk.
 */
#include "kRYN_ProfileLists.h"
#include "ColourFixtures.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace colourtest;
namespace fs = std::filesystem;

// The program's own folder of its helper profiles under a home.
std::string helperDirectory(const ScopedHome& home) {
    // The closing slash lets callers append a bare file name.
    return (home.dir().path() / "data" / "velmorix" / "helper-profiles").string() + "/";
}

// Kept in byte order, capital G before small s, because a sorted directory listing is compared
// with this vector as a whole.
const std::vector<std::string> kHelperProfiles = {
    "Generic Lab Profile.icc", "Generic XYZ Profile.icc", "sRGB Color Space Profile.icm"};

// A colour directory with subfolders, a name with two dots, a profile without description,
// monitor, scanner and printer classes in RGB and CMYK, a file that is no profile, a symlink
// cycle, and the old per-user folder linked to the colour directory.
class ProfileLists : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QString::fromStdString(home_.colorDirectory());
        const fs::path icc = home_.colorDirectory();
        fs::create_directories(icc / "a");
        fs::create_directories(icc / "b" / "deep");
        // With an empty description the list has to fall back to the file name, cut at its first
        // dot: cam.two.icc is shown as "cam", not "cam.two".
        put("a/cam.two.icc", rgbProfile(sig("scnr"), ""));
        put("b/deep/cam1.icc", rgbProfile(sig("scnr"), "Camera One"));
        put("monitor.ICC", rgbProfile(sig("mntr"), "Monitor"));
        put("printer.icm",
            assembleIcc({{sig("desc"), descTag("Printer")}}, sig("prtr"), sig("CMYK")));
        put("scanner-cmyk.icc",
            assembleIcc({{sig("desc"), descTag("Scanner CMYK")}}, sig("scnr"), sig("CMYK")));
        // The search goes by extension and finds this file; the lists of installed profiles must
        // drop it because its content is no profile. readme.txt is the reverse case: a valid
        // scanner profile that is passed over for its extension.
        put("notaprofile.icc", "plain text");
        put("readme.txt", rgbProfile(sig("scnr"), "Not by its name"));
        fs::create_directory_symlink(icc, icc / "loop");
        // A relative link is resolved from the folder that holds it, so a/up leads back to the
        // colour directory, a second cycle beside loop.
        fs::create_directory_symlink("..", icc / "a" / "up");
        fs::create_directories(home_.dir().path() / ".color");
        fs::create_directory_symlink(icc, home_.dir().path() / ".color" / "icc");
    }

    void put(const std::string& name, const QByteArray& bytes) {
        home_.dir().write("data/icc/" + name, bytes.toStdString());
    }

    // A path outside the colour directory is reported as a failure but still cut and returned, so
    // the comparison that follows shows the whole list.
    QStringList relative(const QStringList& paths) const {
        QStringList names;
        for (const QString& path : paths) {
            EXPECT_TRUE(path.startsWith(root_)) << path.toStdString();
            names << path.mid(root_.size());
        }
        return names;
    }

    QStringList names(const kRYN_ProfileList& list) const {
        QStringList out;
        for (const auto& [name, path] : list)
            out << name + "|" + path.mid(root_.size());
        return out;
    }

    ScopedHome home_;
    QString root_;
};

// The helpers of the conversions stay in the program's own folder: the colour directory that
// every desktop program lists gets none of them.
TEST_F(ProfileLists, HelperProfilesStayInTheProgramsOwnFolder) {
    EXPECT_EQ(kRYN_getColorDirectory(), root_);
    // This one request has to make the whole set: the loop below opens the XYZ and Lab files
    // before anything has asked for them.
    EXPECT_EQ(kRYN_getSRGBProfilePath().toStdString(),
              helperDirectory(home_) + "sRGB Color Space Profile.icm");
    struct Case {
        const char* file;
        cmsColorSpaceSignature space;
        cmsProfileClassSignature deviceClass;
    };
    const Case cases[] = {
        {"Generic XYZ Profile.icc", cmsSigXYZData, cmsSigAbstractClass},
        {"Generic Lab Profile.icc", cmsSigLabData, cmsSigAbstractClass},
        {"sRGB Color Space Profile.icm", cmsSigRgbData, cmsSigDisplayClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(fs::exists(home_.colorDirectory() + c.file));
        const std::string path = helperDirectory(home_) + c.file;
        // Little CMS reads the files directly, so the check does not lean on the profile classes
        // under test. The assertion stops the test before a null handle reaches the calls below.
        cmsHPROFILE reference = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(cmsGetColorSpace(reference), c.space);
        EXPECT_EQ(cmsGetDeviceClass(reference), c.deviceClass);
        cmsCloseProfile(reference);
    }
    std::unique_ptr<kRYN_ColorProfileIF> xyz(kRYN_openGenericXYZProfile());
    std::unique_ptr<kRYN_ColorProfileIF> lab(kRYN_openGenericLabProfile());
    ASSERT_TRUE(xyz && lab);
    EXPECT_EQ(xyz->dataColorSpace(), sig("XYZ "));
    EXPECT_EQ(lab->dataColorSpace(), sig("Lab "));
    // Looked at once more because the two open calls above could have put files in the colour
    // directory after the first check.
    for (const std::string& file : kHelperProfiles)
        EXPECT_FALSE(fs::exists(home_.colorDirectory() + file)) << file;
}

TEST(ProfileListsFresh, ManyThreadsMakeTheBuiltInProfilesOnce) {
    ScopedHome home;
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<QString> paths(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&paths, i] { paths[i] = kRYN_getSRGBProfilePath(); });
    for (std::thread& t : threads)
        t.join();
    for (const QString& path : paths)
        EXPECT_EQ(path.toStdString(), helperDirectory(home) + "sRGB Color Space Profile.icm");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(helperDirectory(home)))
        files.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order. Comparing the full listing also catches
    // stray files, such as a temporary one left by a thread that lost the race.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, kHelperProfiles);
}

TEST(ProfileListsFresh, BuiltInProfilesAreMadeInAFolderThatDidNotExist) {
    ScopedHome home;
    EXPECT_FALSE(fs::exists(helperDirectory(home)));
    // Only the Lab profile is asked for, yet the other two must appear with it.
    std::unique_ptr<kRYN_ColorProfileIF> lab(kRYN_openGenericLabProfile());
    ASSERT_TRUE(lab);
    EXPECT_TRUE(fs::exists(helperDirectory(home) + "Generic XYZ Profile.icc"));
    EXPECT_TRUE(fs::exists(helperDirectory(home) + "sRGB Color Space Profile.icm"));
}

TEST_F(ProfileLists, FilesComeDeepestFolderFirstInNameOrderAndCyclesEnd) {
    kRYN_getSRGBProfilePath(); // makes the built-in profiles, which are not listed
    const QStringList expected = {
        "a/cam.two.icc",   "b/deep/cam1.icc", "monitor.ICC",
        "notaprofile.icc", "printer.icm",     "scanner-cmyk.icc",
    };
    // Six files match by name. The installed list checked next has five, since notaprofile.icc
    // cannot be read as a profile; its empty sets filter nothing out.
    EXPECT_EQ(relative(kRYN_findProfileFiles(root_)), expected);
    // The same files are found once although ~/.color/icc leads to the same folder.
    EXPECT_EQ(relative(kRYN_findInstalledProfiles({}, {})).size(), expected.size() - 1);
}

TEST_F(ProfileLists, FiltersByClassAndColourSpace) {
    struct Case {
        const char* what;
        kRYN_SignatureSet classes;
        kRYN_SignatureSet spaces;
        QStringList expected;
    };
    // An empty set means no restriction, so the scanner case returns RGB and CMYK profiles alike.
    // When both sets are filled, a profile has to match both.
    const Case cases[] = {
        {"scanners",
         {sig("scnr")},
         {},
         {"cam|a/cam.two.icc", "Camera One|b/deep/cam1.icc", "Scanner CMYK|scanner-cmyk.icc"}},
        {"RGB of any class",
         {},
         {sig("RGB ")},
         {"cam|a/cam.two.icc", "Camera One|b/deep/cam1.icc", "Monitor|monitor.ICC"}},
        {"CMYK printers", {sig("prtr")}, {sig("CMYK")}, {"Printer|printer.icm"}},
        {"no match", {sig("link")}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(kRYN_getProfileList(c.classes, c.spaces)), c.expected);
    }
    // The input list is held to scanner profiles: monitor.ICC is RGB too but stays out.
    EXPECT_EQ(names(kRYN_getInputProfileList({sig("RGB ")})),
              QStringList({"cam|a/cam.two.icc", "Camera One|b/deep/cam1.icc"}));
    EXPECT_EQ(names(kRYN_getInputProfileList({})).size(), 3);
    // An unknown colour space is normalised to four spaces and matches nothing.
    EXPECT_TRUE(kRYN_getInputProfileList({sig("RGBA")}).empty());
}

TEST_F(ProfileLists, ProfileFolderFallsBackToTheColourDirectory) {
    EXPECT_EQ(kRYN_getProfileFolder(2), root_);
    // The folder is looked up on each call: the same argument gives the colour directory before
    // this line and the new folder after it, with a closing slash.
    QDir().mkpath(root_ + "Tolvenaris Profiles/Camera Profiles");
    EXPECT_EQ(kRYN_getProfileFolder(2), root_ + "Tolvenaris Profiles/Camera Profiles/");
    EXPECT_EQ(kRYN_getProfileFolder(1), root_);
    EXPECT_EQ(kRYN_getProfileFolder(9), root_);
    EXPECT_EQ(kRYN_getProfileFolder(-1), root_);
    EXPECT_FALSE(kRYN_getProfileFolder(2).contains('\\'));
}

TEST(ProfileNormalizers, KeepKnownSignaturesOnly) {
    EXPECT_EQ(kRYN_normalizeColorSpace(sig("8CLR")), sig("8CLR"));
    // Unknown values, zero included, become four spaces rather than passing through. The two
    // normalisers keep separate tables, so "RGB " is no device class.
    EXPECT_EQ(kRYN_normalizeColorSpace(sig("9CLR")), sig("    "));
    EXPECT_EQ(kRYN_normalizeColorSpace(sig("YCbr")), sig("YCbr"));
    EXPECT_EQ(kRYN_normalizeColorSpace(0), sig("    "));
    EXPECT_EQ(kRYN_normalizeDeviceClass(sig("nmcl")), sig("nmcl"));
    EXPECT_EQ(kRYN_normalizeDeviceClass(sig("RGB ")), sig("    "));
    EXPECT_TRUE(kRYN_getDisplayProfilePath(0).isEmpty());
}

} // namespace
