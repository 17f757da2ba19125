/*
 * Turns a tag's printed output into doubles, up to the first word that is no number.
 */
#pragma once

#include "ExternalTool.h"

#include <locale>
#include <sstream>
#include <string>
#include <vector>

// A tag of exiftool's numeric output as numbers.
inline std::vector<double> exifNumbers(const std::string& path, const std::string& tag) {
    std::istringstream in(
        ExternalTool::run("exiftool -n -s3 -" + tag + " " + ExternalTool::quote(path)));
    // Numbers parse with a decimal point whatever the global locale.
    in.imbue(std::locale::classic());
    std::vector<double> values;
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}
