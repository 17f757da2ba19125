#pragma once

#include "ScopedEnv.h"
#include "TempDir.h"

#include <string>

// A private home folder for the life of the object: HOME, the XDG folders and TMPDIR point into
// it, so settings, documents and caches of a test never touch the user's. Made before the
// application object, whose paths follow these variables.
class PrivateHome {
public:
    const TempDir& dir() const { return dir_; }
    std::string path(const std::string& relative) const { return dir_.file(relative); }
    // The settings file of the native store.
    std::string settingsFile(const char* application = "Velmorix") const {
        return path(std::string(".config/Tolvenaris/") + application + ".conf");
    }

private:
    TempDir dir_;
    ScopedEnv home_{"HOME", dir_.path().c_str()};
    ScopedEnv config_{"XDG_CONFIG_HOME", path(".config").c_str()};
    ScopedEnv data_{"XDG_DATA_HOME", path(".local/share").c_str()};
    ScopedEnv cache_{"XDG_CACHE_HOME", path(".cache").c_str()};
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", nullptr};
    ScopedEnv configDirs_{"XDG_CONFIG_DIRS", path("xdg").c_str()};
    ScopedEnv tmp_{"TMPDIR", path("").c_str()};
};
