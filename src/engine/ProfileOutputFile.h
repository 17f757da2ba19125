#pragma once

#include <cstdio>
#include <string>

// A profile file being written. The bytes go to a temporary file in the target's folder, which
// takes the target's name only when commit() succeeds; a file that is not committed is removed,
// so a failed write never leaves a partial profile behind.
class ProfileOutputFile {
public:
    ProfileOutputFile() = default;
    ~ProfileOutputFile() { discard(); }
    ProfileOutputFile(const ProfileOutputFile&) = delete;
    ProfileOutputFile& operator=(const ProfileOutputFile&) = delete;

    // Creates the temporary file beside `path`. False (with a diagnostic) when the folder is
    // missing or not writable.
    bool open(const std::string& path);
    // Null until open() succeeds.
    FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }

    // Closes the file and renames it to the target, replacing an older file. False (with a
    // diagnostic, and the temporary file removed) when any write, the close or the rename failed.
    bool commit();
    // Closes and removes the temporary file.
    void discard();

private:
    std::string path_;
    std::string temporaryPath_;
    FILE* stream_ = nullptr;
};
