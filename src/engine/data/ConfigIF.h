#pragma once

#include <string>

// The working-folder configuration of the profiling side as the rest of the program sees it.
// Paths are UTF-8 texts; callers that hold other string types convert at their side.
class ConfigIF {
public:
    virtual ~ConfigIF() = default;

    // Replaces all four texts: the references and illuminants folders under `dataBase`, the
    // temporary folder under `tempBase`, and `baseString` as given. Creates nothing on disk.
    virtual void init(const std::string& tempBase, const std::string& dataBase,
                      const std::string& baseString) = 0;
    virtual const std::string& baseString() const = 0;
    virtual const std::string& referencesFolder() const = 0;
    virtual const std::string& illuminantsFolder() const = 0;
    virtual const std::string& tempFolder() const = 0;
};
