/*
 * Reads or merely checks a file after confirming on the open descriptor that it is regular and
 * within a size limit. Both entry points go through openRegular, which either returns a descriptor
 * the caller must close or -1 with the reason in `status`. Reading then continues to the end of
 * the file instead of relying on the size reported at opening.
 */
#include "data/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

// Opens without blocking: opening a FIFO for reading would otherwise wait for a writer.
int openRegular(const char* path, std::size_t limit, struct stat& info,
                RegularFile::Status& status) {
    status = RegularFile::CannotOpen;
    if (!path || !*path)
        return -1;
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return -1;
    if (fstat(descriptor, &info) != 0) {
        ::close(descriptor);
        return -1;
    }
    // The size counts only for regular files, and a file of exactly `limit` bytes passes.
    status = !S_ISREG(info.st_mode)                                  ? RegularFile::NotRegular
             : static_cast<unsigned long long>(info.st_size) > limit ? RegularFile::TooLarge
                                                                     : RegularFile::Read;
    if (status != RegularFile::Read) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

RegularFile::Status RegularFile::read(const char* path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    struct stat info {};
    Status status = CannotOpen;
    const int descriptor = openRegular(path, limit, info, status);
    if (descriptor < 0)
        return status;
    try {
        // The file may grow while it is read: one byte beyond the limit tells.
        bytes.resize(static_cast<std::size_t>(info.st_size) < limit
                         ? static_cast<std::size_t>(info.st_size) + 1
                         : limit + 1);
        std::size_t filled = 0;
        // With a limit of 100, a 10-byte file gets an 11-byte buffer: one read fills 10, the next
        // returns 0 and ends the loop. If the file has grown to fill all 11, the buffer doubles to
        // 22, and so on up to 101.
        while (status == Read) {
            // A full buffer must grow or stop here, since a read of zero bytes would return 0 and
            // look like the end of the file.
            if (filled == bytes.size()) {
                if (bytes.size() > limit) {
                    status = TooLarge;
                    break;
                }
                bytes.resize(std::min(limit + 1, bytes.size() * 2));
            }
            const ssize_t n = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
            // A signal interrupted the read before any data arrived, so it is simply repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                status = ReadFailed;
            else if (n == 0)
                break;
            else
                filled += static_cast<std::size_t>(n);
        }
        if (status == Read && filled > limit)
            status = TooLarge;
        // Drops what was read before a failure and trims the spare room after a success.
        bytes.resize(status == Read ? filled : 0);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        status = NoMemory;
    }
    ::close(descriptor);
    return status;
}

// No content is read, so ReadFailed and NoMemory do not occur here.
RegularFile::Status RegularFile::check(const char* path, std::size_t limit) {
    struct stat info {};
    Status status = CannotOpen;
    const int descriptor = openRegular(path, limit, info, status);
    if (descriptor >= 0)
        ::close(descriptor);
    return status;
}

const char* RegularFile::describe(Status status) {
    switch (status) {
    case Read:
        return "was read";
    case CannotOpen:
        return "cannot be opened";
    case NotRegular:
        return "is not a regular file";
    case TooLarge:
        return "is too large";
    case ReadFailed:
        return "cannot be read";
    case NoMemory:
        return "does not fit in memory";
    }
    return "cannot be read";
}
