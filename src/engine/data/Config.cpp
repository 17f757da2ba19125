/*
 * Keeps the working folders in one shared object and derives result file paths from them. init
 * must come first: it joins the base paths to fixed subfolder names without touching the disk.
 * MakeResultFilePath then reads the temporary folder and creates it on demand.
 */
#include "data/Config.h"

#include "base/EngineLog.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

Config* Config::instance() {
    // The object is not deleted, so references to its texts stay usable during program exit.
    static Config* const config = new Config;
    return config;
}

void Config::init(const std::string& tempBase, const std::string& dataBase,
                  const std::string& baseString) {
    baseString_ = baseString;
    referencesFolder_ = dataBase + "/References";
    illuminantsFolder_ = dataBase + "/Illuminants";
    tempFolder_ = tempBase + "/tmpinput";
}

ConfigIF* GetConfig() {
    return Config::instance();
}

std::string MakeResultFilePath(const std::string& file) {
    const std::string& folder = Config::instance()->tempFolder();
    if (folder.empty()) {
        EngineWarning("MakeResultFilePath: no temporary folder configured");
        return {};
    }
    std::error_code error;
    const std::filesystem::path folderPath(folder);
    std::filesystem::create_directories(folderPath, error);
    if (error || !std::filesystem::is_directory(folderPath, error)) {
        EngineWarning("MakeResultFilePath: cannot make the folder %s", folder.c_str());
        return {};
    }
    // Taking the file name first keeps dots in folder names out of the suffix search.
    const std::string name = std::filesystem::path(file).filename().string();
    const std::string::size_type lastDot = name.rfind('.');
    const std::string baseName = lastDot == std::string::npos ? name : name.substr(0, lastDot);
    return folder + "/" + baseName + ".rst";
}
