#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// The bytes of one input as a file, for readers that take a path as the program hands them one.
// Every target process gets its own private folder (removed at exit), so parallel fuzzing jobs
// never share a file.
class FuzzInputFile {
public:
    // `name` is the file name inside the private folder; a reader may decide by its ending.
    static std::string write(const uint8_t* data, std::size_t size, const char* name = "input") {
        const std::string path = folder() + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size)) {
            std::perror("FuzzInputFile::write");
            std::abort();
        }
        std::fclose(file);
        return path;
    }

    // Points the user's folders (HOME, XDG_CONFIG_HOME) at the private folder, for readers that
    // look for templates there: no input reaches the real ones. Call before the first read.
    static void usePrivateHome() {
        setenv("HOME", folder().c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder().c_str(), 1);
    }

private:
    struct Folder {
        std::string path;
        Folder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "velmor-fuzz-XXXXXX").string();
            if (!mkdtemp(pattern.data())) {
                std::perror("FuzzInputFile: mkdtemp");
                std::abort();
            }
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const std::string& folder() {
        static Folder folder;
        return folder.path;
    }
};

// Present under a sanitizer: prints through the sanitizer's report channel, which stays open
// when libFuzzer closes the target's standard error (-close_fd_mask).
extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

// A broken invariant of a reader: reported like a sanitizer finding, so the fuzzer keeps the input.
inline void fuzzInvariantBroken(const char* file, int line, const char* condition) {
    char text[512];
    std::snprintf(text, sizeof text, "invariant broken at %s:%d: %s", file, line, condition);
    std::fprintf(stderr, "%s\n", text);
    if (__sanitizer_report_error_summary)
        __sanitizer_report_error_summary(text);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fuzzInvariantBroken(__FILE__, __LINE__, #condition);                                   \
    } while (0)
