/*
 * Decides where profile files go and reads target texts into the record. Both public folder
 * functions build on userDataFolder and create the folder as they return its name. OpenProfileFile
 * puts a bare name into the colour directory when asked to, while ReadTargetTextFile works apart
 * from the others.
 */
#include "writers/ProfileFiles.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "data/RegularFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A target text is a chart description of some kilobytes.
constexpr std::size_t kMaxTargetTextBytes = std::size_t{16} << 20;

// The per-user data folder: $XDG_DATA_HOME, or ~/.local/share when that is unset or not
// absolute.
fs::path userDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return fs::path(dataHome);
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".local" / "share";
}

// `folder` made with its parents, as text with a trailing '/'.
std::string madeFolder(const fs::path& folder, const char* caller) {
    std::error_code error;
    fs::create_directories(folder, error);
    // A failure is only reported: the path is still returned, and it is left to the caller's
    // opening of the file to fail.
    if (error)
        EngineWarning("%s: cannot create %s: %s", caller, folder.c_str(), error.message().c_str());
    return folder.string() + "/";
}

} // namespace

std::string GetColorDirectory() {
    return madeFolder(userDataFolder() / "icc", "GetColorDirectory");
}

std::string GetCameraProfileDirectory() {
    return madeFolder(userDataFolder() / "Adobe" / "CameraRaw" / "CameraProfiles",
                      "GetCameraProfileDirectory");
}

int16_t OpenProfileFile(ProfileOutputFile* out, const char* name, bool useColourDirectory) {
    if (!name || !name[0]) {
        EngineWarning("OpenProfileFile: no file name");
        return EngineResult::IccWriteFailed;
    }
    const bool bareName = !std::strchr(name, '/') && !std::strchr(name, '\\');
    // GetColorDirectory runs only when its result is needed, so a name with a folder in it does
    // not create the colour directory.
    const std::string path =
        bareName && useColourDirectory ? GetColorDirectory() + name : std::string(name);
    return out->open(path) ? EngineResult::Success : EngineResult::IccWriteFailed;
}

int16_t ReadTargetTextFile(ProfileData* data, const char* path) {
    std::string bytes;
    const RegularFile::Status status = RegularFile::read(path, kMaxTargetTextBytes, bytes);
    // The target text is optional, so a file that does not open is no error and gives no
    // diagnostic.
    if (status == RegularFile::CannotOpen)
        return EngineResult::Success;
    if (status != RegularFile::Read) {
        EngineWarning("ReadTargetTextFile: %s %s", path, RegularFile::describe(status));
        return status == RegularFile::NoMemory ? EngineResult::OutOfMemory
                                               : EngineResult::CouldNotStart;
    }
    auto* text = static_cast<char*>(EngineAlloc(bytes.size() + 1));
    if (!text)
        return EngineResult::OutOfMemory;
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    // The earlier text is released only when its replacement is complete, so the error returns
    // above leave the record unchanged.
    EngineFree(data->targetText);
    data->targetText = text;
    return EngineResult::Success;
}
