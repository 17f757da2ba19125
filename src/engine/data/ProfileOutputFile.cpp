/*
 * Writes a file by filling a temporary sibling, syncing it and renaming it over the target. The
 * order is open, writes to the stream, finish, replace; prepare and writeWhole bundle these steps
 * for content already in memory. The stream and the temporary name are the shared state: replace
 * needs the name set and the stream closed, and a failed step after open goes through fail, which
 * logs and then discards both.
 */
#include "data/ProfileOutputFile.h"

#include "base/EngineLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// A name no other writer of this or another process picks: process id, a counter and the clock.
std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return path + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL) + ".tmp";
}

} // namespace

bool ProfileOutputFile::open(const std::string& path) {
    // An object that is opened again first drops its unfinished file, whose name would otherwise
    // be lost.
    discard();
    path_ = path;
    // Created exclusively, so a leftover or a concurrent writer's file is never reused; the
    // process's file-creation mask gives a new file its usual mode.
    int descriptor = -1;
    std::string temporary;
    // Only a name collision is worth another try; any other error, such as a missing folder, ends
    // the loop at once.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = temporaryName(path);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor >= 0) {
        stream_ = fdopen(descriptor, "wb");
        if (!stream_) {
            ::close(descriptor);
            std::remove(temporary.c_str());
        }
    }
    if (!stream_) {
        EngineWarning("ProfileOutputFile::open: cannot create a file beside %s: %s", path.c_str(),
                      std::strerror(errno));
        return false;
    }
    // Stored only once the stream exists, so after a failed open discard has nothing to remove.
    temporaryPath_ = temporary;
    return true;
}

bool ProfileOutputFile::finish() {
    if (!stream_)
        return false;
    // The replaced file keeps its mode; a device, FIFO or folder is never replaced.
    struct stat replaced {};
    const int descriptor = fileno(stream_);
    const bool exists = stat(path_.c_str(), &replaced) == 0;
    if (exists && !S_ISREG(replaced.st_mode)) {
        errno = EINVAL;
        return fail("is not a regular file");
    }
    const bool moded = !exists || fchmod(descriptor, replaced.st_mode & 07777) == 0;
    const bool written =
        std::fflush(stream_) == 0 && !std::ferror(stream_) && moded && fsync(descriptor) == 0;
    // Closes even when `written` is false. The pointer is cleared before fail runs, because its
    // discard would otherwise close the stream a second time.
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return written && closed ? true : fail("was not written whole");
}

bool ProfileOutputFile::replace() {
    if (temporaryPath_.empty() || stream_)
        return false;
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0)
        return fail("could not be replaced");
    // The temporary name is gone after the rename; clearing it makes a second replace return
    // false.
    temporaryPath_.clear();
    return true;
}

bool ProfileOutputFile::fail(const char* step) {
    // errno is read before discard, whose close and remove may change it.
    EngineWarning("ProfileOutputFile: %s %s: %s", path_.c_str(), step, std::strerror(errno));
    discard();
    return false;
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

bool ProfileOutputFile::prepare(const std::string& path, std::string_view bytes) {
    if (!open(path))
        return false;
    // Empty content passes, 0 being equal to 0, and yields an empty file.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
        return fail("was not written whole");
    return finish();
}

bool ProfileOutputFile::writeWhole(const std::string& path, std::string_view bytes) {
    ProfileOutputFile file;
    return file.prepare(path, bytes) && file.replace();
}
