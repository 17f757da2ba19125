#pragma once

#include <cstddef>
#include <string>

// The one way files from outside the program are read: only a regular file is opened (a FIFO,
// a device or a folder is refused without blocking), and no more than a caller's limit is read,
// so that /dev/zero, a pipe or a huge file can neither hang a reader nor exhaust memory.
class RegularFile {
public:
    enum Status { Read = 0, CannotOpen, NotRegular, TooLarge, ReadFailed, NoMemory };

    // Reads the whole file at `path` into `bytes` when it is a regular file of at most `limit`
    // bytes; `bytes` is left empty on any other status.
    static Status read(const char* path, std::size_t limit, std::string& bytes);
    // Whether the file at `path` is a regular file of at most `limit` bytes that can be opened,
    // for readers that hand the path on to a library which opens it itself.
    static Status check(const char* path, std::size_t limit);
    // A short English phrase for a status ("is not a regular file"), for diagnostics.
    static const char* describe(Status status);
};
