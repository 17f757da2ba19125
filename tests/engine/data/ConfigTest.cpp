/*
 * Checks that the process-wide configuration derives its folders from the last init, and that
 * result paths are built from it. Because the instance is shared, the path tests call init again
 * before relying on a folder.
 */
#include "data/Config.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(Config, InitReplacesEveryTextAndGetConfigIsTheInstance) {
    Config::instance()->init("/t1", "/d1", "first");
    Config::instance()->init("/t2", "/d2", "second");
    ConfigIF* config = GetConfig();
    EXPECT_EQ(config, Config::instance());
    EXPECT_EQ(config->baseString(), "second");
    EXPECT_EQ(config->referencesFolder(), "/d2/References");
    EXPECT_EQ(config->illuminantsFolder(), "/d2/Illuminants");
    EXPECT_EQ(config->tempFolder(), "/t2/tmpinput");
    // Init just composes paths; the folder is made by MakeResultFilePath.
    EXPECT_FALSE(std::filesystem::exists("/t2"));
}

TEST(MakeResultFilePath, NamesTheFileInTheTemporaryFolderAndMakesTheFolder) {
    struct Case {
        const char* image;
        const char* expectedName;
    };
    // The last extension alone is replaced, so a.b.cr2 keeps its first dot, and a name without one
    // gains .rst.
    const Case cases[] = {
        {"/some/where/IMG_0001.CR2", "IMG_0001.rst"},
        {"/other/a.b.cr2", "a.b.rst"},
        {"relative/shot", "shot.rst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        TempDir dir;
        // Two levels that do not exist yet, so parents must be made too.
        const std::string base = dir.file("deep/er");
        Config::instance()->init(base, dir.file("data"), "text");
        const std::string folder = base + "/tmpinput";
        EXPECT_EQ(MakeResultFilePath(c.image), folder + "/" + c.expectedName);
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
}

TEST(MakeResultFilePath, AFolderThatCannotBeMadeGivesAnEmptyPath) {
    TempDir dir;
    // No folder can be made beneath a regular file.
    const std::string blocker = dir.write("plainfile", "not a folder");
    Config::instance()->init(blocker, dir.file("data"), "text");
    EXPECT_EQ(MakeResultFilePath("/x/IMG_0001.CR2"), "");
    Config::instance()->init(dir.file("t"), dir.file("data"), "text");
    // Now the base exists and tmpinput itself is the obstacle.
    std::filesystem::create_directory(dir.file("t"));
    dir.write("t/tmpinput", "a file where the folder belongs");
    EXPECT_EQ(MakeResultFilePath("/x/IMG_0001.CR2"), "");
}

} // namespace
