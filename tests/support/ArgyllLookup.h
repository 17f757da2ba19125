#pragma once

#include "ExternalTool.h"
#include "ProfileFigures.h"

#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>

// Device values (0 to 255) through an ICC profile by ArgyllCMS's xicclu: forward, relative
// colorimetric, L*a*b* out. Empty when xicclu fails or gives another number of colours.
inline Triples throughArgyll(const std::string& profilePath, const Triples& rgb,
                             const std::string& scratchPath) {
    {
        std::ofstream in(scratchPath);
        in.imbue(std::locale::classic());
        in.precision(9);
        for (const auto& value : rgb)
            in << value[0] / 255.0 << ' ' << value[1] / 255.0 << ' ' << value[2] / 255.0 << '\n';
    }
    int status = 0;
    std::istringstream out(ExternalTool::run("xicclu -v0 -ff -ir -pl " +
                                                 ExternalTool::quote(profilePath) + " < " +
                                                 ExternalTool::quote(scratchPath) + " 2>&1",
                                             &status));
    out.imbue(std::locale::classic());
    Triples lab;
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        std::array<double, 3> value{};
        if (fields >> value[0] >> value[1] >> value[2])
            lab.push_back(value);
    }
    if (status != 0 || lab.size() != rgb.size())
        return {};
    return lab;
}

// iccdump -v3 of a profile; the text and whether it read the profile without complaint.
inline bool iccdumpReadsCleanly(const std::string& profilePath, std::string* text) {
    int status = 0;
    *text = ExternalTool::run("iccdump -v3 " + ExternalTool::quote(profilePath) + " 2>&1", &status);
    for (const char* complaint : {"Error", "Unable to read", "Unknown", "Warning"})
        if (text->find(complaint) != std::string::npos)
            return false;
    return status == 0;
}
