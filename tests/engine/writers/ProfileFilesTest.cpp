/*
 * Checks where profile files land on disk and when they appear there, with scratch folders and
 * environment variables set through ScopedEnv. One test resolves the colour folder from
 * XDG_DATA_HOME and HOME, two write through a ProfileOutputFile with and without commit(), and the
 * last loads a target text into a ProfileData record, whose buffer the test frees itself.
 */
#include "writers/ProfileFiles.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "data/ProfileData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(ColourDirectory, FollowsXdgDataHomeAndIsCreated) {
    TempDir dir;
    const std::string home = dir.file("home");
    const std::string dataHome = dir.file("xdg/data");
    struct Case {
        const char* name;
        const char* xdgDataHome;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", dataHome.c_str(), dataHome + "/icc/"},
        {"XDG_DATA_HOME unset", nullptr, home + "/.local/share/icc/"},
        {"XDG_DATA_HOME relative, ignored", "relative/data", home + "/.local/share/icc/"},
    };
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value leaves the variable unset, so that case has to fall back to HOME.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(GetColorDirectory(), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

TEST(OpenProfileFile, BareNamesGoIntoTheColourFolderOthersStayAsGiven) {
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.file("data").c_str());
    const fs::path workingFolder = fs::current_path();
    // The cases that stay as given resolve against the working folder, so it has to be the scratch
    // folder while they run.
    fs::current_path(dir.path());
    struct Case {
        const char* name;
        bool useColourDirectory;
        std::string expected;
    };
    // A backslash counts as a folder separator in the choice of folder, although Linux takes it as
    // part of the name: "sub\\Back.icc" stays out of data/icc and becomes one file of that literal
    // name.
    const Case cases[] = {
        {"Bare.icc", true, dir.file("data/icc/Bare.icc")},
        {"Bare.icc", false, dir.file("Bare.icc")},
        {"sub\\Back.icc", true, dir.file("sub\\Back.icc")},
        {"./Slash.icc", true, dir.file("Slash.icc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileOutputFile file;
        ASSERT_EQ(OpenProfileFile(&file, c.name, c.useColourDirectory), 0);
        std::fputs("profile", file.stream());
        EXPECT_FALSE(fs::exists(c.expected)) << "visible before it is complete";
        EXPECT_TRUE(file.commit());
        EXPECT_TRUE(fs::is_regular_file(c.expected));
    }
    fs::current_path(workingFolder);
}

TEST(ProfileOutputFile, DiscardedFileLeavesNothing) {
    TempDir dir;
    {
        // This scope ends without commit(), so the destructor has to discard the written text
        // before the folder is checked.
        ProfileOutputFile file;
        ASSERT_TRUE(file.open(dir.file("never.icc")));
        std::fputs("partial", file.stream());
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace

namespace {

// The target text of a profile: a missing file leaves the record as it was, a regular file
// becomes the text, and a FIFO or a device is refused at once.
TEST(ReadTargetTextFile, ReadsRegularFilesOnly) {
    TempDir dir;
    ProfileData data{};
    EXPECT_EQ(ReadTargetTextFile(&data, dir.file("missing.txt").c_str()), EngineResult::Success);
    EXPECT_EQ(data.targetText, nullptr);
    ASSERT_EQ(ReadTargetTextFile(&data, dir.write("target.txt", "CGATS.17\n").c_str()),
              EngineResult::Success);
    ASSERT_NE(data.targetText, nullptr);
    EXPECT_STREQ(data.targetText, "CGATS.17\n");
    // Opening a FIFO without a writer can block and /dev/zero has no end, so the file type must be
    // judged before reading. The refusal must also leave the text of the earlier read in place.
    for (const std::string& path : {dir.fifo("pipe.txt"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadTargetTextFile(&data, path.c_str()), EngineResult::CouldNotStart);
        EXPECT_STREQ(data.targetText, "CGATS.17\n");
    }
    EngineFree(data.targetText);
}

} // namespace
