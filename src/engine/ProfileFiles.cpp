/*
 * Locates the user's colour folder, opens profile files for writing, there or at a given path, and
 * loads the target text into the profile data. Failures come back as result codes with a message
 * on stderr, apart from running out of memory, which is silent.
 */
#include "ProfileFiles.h"

#include "EngineMemory.h"
#include "ResultCodes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string GetColorDirectory() {
    fs::path folder;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The XDG rules have relative values ignored, hence the test for a leading slash.
    if (dataHome && dataHome[0] == '/') {
        folder = fs::path(dataHome) / "icc";
    } else {
        const char* home = std::getenv("HOME");
        folder = fs::path(home ? home : "") / ".local" / "share" / "icc";
    }
    std::error_code error;
    fs::create_directories(folder, error);
    // The path is returned even if it could not be created; opening a file in it then fails.
    if (error)
        std::fprintf(stderr, "GetColorDirectory: cannot create %s: %s\n", folder.c_str(),
                     error.message().c_str());
    return folder.string() + "/";
}

int16_t OpenProfileFile(ProfileOutputFile* out, const char* name, bool useColourDirectory) {
    if (!name || !name[0]) {
        std::fprintf(stderr, "OpenProfileFile: no file name\n");
        return EngineResult::IccWriteFailed;
    }
    // With the flag set, "scan.icc" goes to the colour folder, while "./scan.icc" stays relative
    // to the working directory.
    const bool bareName = !std::strchr(name, '/') && !std::strchr(name, '\\');
    const std::string path =
        bareName && useColourDirectory ? GetColorDirectory() + name : std::string(name);
    return out->open(path) ? EngineResult::Success : EngineResult::IccWriteFailed;
}

int16_t ReadTargetTextFile(ProfileData* data, const char* path) {
    FILE* file = std::fopen(path, "rb");
    // The text is optional: without a file that opens, data keeps what it had.
    if (!file)
        return EngineResult::Success;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        std::fprintf(stderr, "ReadTargetTextFile: cannot read %s: %s\n", path,
                     error.message().c_str());
        std::fclose(file);
        return EngineResult::CouldNotStart;
    }
    auto* text = static_cast<char*>(EngineAlloc(size + 1));
    if (!text) {
        std::fclose(file);
        return EngineResult::OutOfMemory;
    }
    const bool whole = std::fread(text, 1, size, file) == size;
    std::fclose(file);
    if (!whole) {
        std::fprintf(stderr, "ReadTargetTextFile: cannot read %s whole\n", path);
        EngineFree(text);
        return EngineResult::CouldNotStart;
    }
    // The old text is freed only once the new one is read whole, so a failure leaves data
    // unchanged.
    EngineFree(data->targetText);
    data->targetText = text;
    return EngineResult::Success;
}
