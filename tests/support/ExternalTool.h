#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

// The full path of an executable program found on PATH; empty when there is none, so that the
// test needing it can skip.
inline std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}
