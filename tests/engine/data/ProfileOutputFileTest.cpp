#include "data/ProfileOutputFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A replaced file keeps its mode; a new one gets the mode the file-creation mask gives.
TEST(ProfileOutputFile, ReplacedFileKeepsItsModeAndNewFileGetsTheUsualOne) {
    TempDir dir;
    const std::string kept = dir.write("kept.icc", "old");
    fs::permissions(kept, fs::perms(0604));
    ASSERT_TRUE(ProfileOutputFile::writeWhole(kept, "new"));
    EXPECT_EQ(contents(kept), "new");
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0604));

    const mode_t mask = umask(022);
    const std::string fresh = dir.file("fresh.icc");
    ASSERT_TRUE(ProfileOutputFile::writeWhole(fresh, "bytes"));
    umask(mask);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));
    EXPECT_EQ(entries(dir.path()), 2u) << "no temporary file is left behind";
}

// Two writers of one path each get a temporary file of their own, created exclusively: a
// leftover of the old fixed name is neither reused nor removed, and the later commit wins.
TEST(ProfileOutputFile, TemporaryNamesAreUniqueAndExclusive) {
    TempDir dir;
    const std::string path = dir.file("profile.icc");
    const std::string leftover = dir.write("profile.icc.tmp", "leftover");
    const std::string leftoverNumbered = dir.write("profile.icc.0.tmp", "leftover");
    ProfileOutputFile first, second;
    ASSERT_TRUE(first.open(path));
    ASSERT_TRUE(second.open(path));
    std::fputs("first", first.stream());
    std::fputs("second", second.stream());
    EXPECT_EQ(entries(dir.path()), 4u);
    ASSERT_TRUE(first.commit());
    ASSERT_TRUE(second.commit());
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(contents(leftover), "leftover");
    EXPECT_EQ(contents(leftoverNumbered), "leftover");
    EXPECT_EQ(entries(dir.path()), 3u);
}

// A failure at any step leaves the old file whole and nothing beside it.
TEST(ProfileOutputFile, FailuresLeaveTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.write("profile.icc", "old");
    EXPECT_FALSE(ProfileOutputFile::writeWhole(dir.file("missing/profile.icc"), "new"));

    ProfileOutputFile discarded;
    ASSERT_TRUE(discarded.prepare(path, "new"));
    discarded.discard();
    EXPECT_FALSE(discarded.replace());

    // Nothing but a regular file is replaced: not a folder, not a FIFO.
    fs::create_directory(dir.file("folder.icc"));
    EXPECT_FALSE(ProfileOutputFile::writeWhole(dir.file("folder.icc"), "new"));
    const std::string fifo = dir.fifo("pipe.icc");
    EXPECT_FALSE(ProfileOutputFile::writeWhole(fifo, "new"));
    EXPECT_TRUE(fs::is_fifo(fifo));

    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries(dir.path()), 3u);
}

} // namespace
