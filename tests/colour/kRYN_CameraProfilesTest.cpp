/*
 * Checks where camera profiles are looked for and which files there are listed. Each test works
 * under its own temporary home, and the folder is asked for only after that home is set up.
 * Listing a missing folder gives an empty list, and asking for the path creates nothing.
 */
#include "kRYN_CameraProfiles.h"
#include "ColourFixtures.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>

namespace {

using colourtest::ScopedHome;
namespace fs = std::filesystem;

TEST(CameraProfiles, FolderFollowsTheDataLocationAndIsNotCreated) {
    ScopedHome home;
    const fs::path data = home.dir().path() / "AppData" / "Local" / "data";
    ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
    const QString folder = kRYN_getCameraProfileFolder();
    EXPECT_EQ(folder.toStdString(), data.string() + "/Adobe/CameraRaw/CameraProfiles/");
    EXPECT_FALSE(fs::exists(data));
}

TEST(CameraProfiles, ListsReadableDcpFilesOfTheFolderSortedByName) {
    ScopedHome home;
    const fs::path folder = kRYN_getCameraProfileFolder().toStdString();
    EXPECT_TRUE(kRYN_getCameraProfileList().empty()); // folder missing

    // A folder with a matching name must not be listed as a profile.
    fs::create_directories(folder / "x.dcp");
    fs::create_directories(folder / "sub");
    for (const char* name :
         {"b.dcp", "A.dcp", "a.dcp", "two.dots.dcp", "notes.txt", "dcp", "sub/inner.dcp"})
        home.dir().write((folder / name).string(), "profile bytes");

    const kRYN_ProfileList list = kRYN_getCameraProfileList();
    std::vector<std::string> names;
    for (const auto& [name, path] : list) {
        names.push_back(name.toStdString());
        EXPECT_EQ(path.toStdString(), (folder / (name.toStdString() + ".dcp")).string());
        EXPECT_TRUE(QDir::isAbsolutePath(path));
    }
    // Only the last extension is cut, so "two.dots" keeps its dot; names that differ in case are
    // both kept.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "two.dots"}));
}

} // namespace
