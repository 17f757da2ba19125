#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The one writer of the program's output files (profiles, data files, the engine's input
// files). The bytes go to a temporary file of a unique name created exclusively in the target's
// folder; commit() flushes it to the disk, gives it the mode of the file it replaces (or the
// mode a new file gets) and only then renames it over the target. A file that is not committed
// is removed, so a failed write never leaves a partial file behind nor touches the old one. A
// target that exists but is not a regular file (a device, a FIFO, a folder) is never replaced.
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
    // diagnostic, and the temporary file removed) when any write, the flush to the disk, the
    // close or the rename failed.
    bool commit() { return finish() && replace(); }
    // The two halves of commit(), for callers that replace several files together: finish()
    // writes the temporary file through to the disk and closes it; replace() renames it over
    // the target. Each is false, with a diagnostic and the temporary file removed, on failure.
    bool finish();
    bool replace();
    // Closes and removes the temporary file.
    void discard();

    // open() and finish() with `bytes` as the whole content: the new file is ready on the disk
    // for replace(). False, with nothing left behind, when any step fails.
    bool prepare(const std::string& path, std::string_view bytes);
    // Replaces the file at `path` with `bytes` whole or not at all.
    static bool writeWhole(const std::string& path, std::string_view bytes);

private:
    bool fail(const char* step);

    std::string path_;
    std::string temporaryPath_;
    FILE* stream_ = nullptr;
};
