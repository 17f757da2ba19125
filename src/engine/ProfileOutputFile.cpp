/*
 * Writes a file under a temporary name and renames it when complete. The order is open(), writing
 * to stream(), then commit(); discard() also runs on reopening and destruction.
 */
#include "ProfileOutputFile.h"

#include <cerrno>
#include <cstring>

bool ProfileOutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    // Exclusive creation, so a leftover or concurrent temporary file is never reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath_ = path + "." + std::to_string(attempt) + ".tmp";
        stream_ = std::fopen(temporaryPath_.c_str(), "wbx");
        // Only a name already taken is worth another try: for "x.icc" the names run from
        // "x.icc.0.tmp" to "x.icc.99.tmp".
        if (stream_ || errno != EEXIST)
            break;
    }
    if (!stream_) {
        std::fprintf(stderr, "ProfileOutputFile::open: cannot create a file beside %s: %s\n",
                     path.c_str(), std::strerror(errno));
        // The file of that name was not created here, so discard() must not remove it.
        temporaryPath_.clear();
        return false;
    }
    return true;
}

bool ProfileOutputFile::commit() {
    if (!stream_)
        return false;
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // Closes even after a failed flush, to release the stream; closing can itself report a late
    // write error.
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed || std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        std::fprintf(stderr, "ProfileOutputFile::commit: %s was not written whole: %s\n",
                     path_.c_str(), std::strerror(errno));
        std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
        return false;
    }
    temporaryPath_.clear();
    return true;
}

void ProfileOutputFile::discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}
