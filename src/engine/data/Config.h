#pragma once

#include "data/ConfigIF.h"

#include <string>

// The one process-wide configuration: filled once at start-up (on the GUI thread, before other
// threads exist) and only read afterwards, so it takes no lock. Every text is empty until init.
class Config : public ConfigIF {
public:
    // Created on the first call and kept until the program ends.
    static Config* instance();

    void init(const std::string& tempBase, const std::string& dataBase,
              const std::string& baseString) override;
    const std::string& baseString() const override { return baseString_; }
    const std::string& referencesFolder() const override { return referencesFolder_; }
    const std::string& illuminantsFolder() const override { return illuminantsFolder_; }
    const std::string& tempFolder() const override { return tempFolder_; }

private:
    Config() = default;

    std::string baseString_;
    std::string referencesFolder_;
    std::string illuminantsFolder_;
    std::string tempFolder_;
};

// The configuration as its interface; the same object as Config::instance().
ConfigIF* GetConfig();

// The file of a measurement's results for the image `file`: the temporary folder, "/", the
// file's name without its last suffix ("a.b.cr2" gives "a.b") and ".rst". A missing temporary
// folder is created with its parents. Returns an empty text, with a diagnostic on standard
// error, when no temporary folder is configured or it cannot be made.
std::string MakeResultFilePath(const std::string& file);
