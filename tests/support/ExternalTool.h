#pragma once

#include <cstdio>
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

// Independent programs (LibRaw's tools, exiftool) that check what the code reads or writes.
class ExternalTool {
public:
    // True when name is a program on the PATH.
    static bool available(const std::string& name) { return !findProgram(name.c_str()).empty(); }

    // Runs a shell command and returns its standard output; exitCode gets its status.
    static std::string run(const std::string& command, int* exitCode = nullptr) {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            if (exitCode)
                *exitCode = -1;
            return output;
        }
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        const int status = pclose(pipe);
        if (exitCode)
            *exitCode = status;
        return output;
    }

    // The argument quoted for the shell.
    static std::string quote(const std::string& argument) {
        std::string quoted = "'";
        for (char c : argument)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
};
