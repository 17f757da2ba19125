#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A published CSV table of the shared test data: '#' comment lines, one header line, then rows.
// Cells are kept as text; number() reads one in the C locale.
struct PublishedCsv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    static PublishedCsv read(const std::string& relativePath) {
        PublishedCsv table;
        std::ifstream in(std::string(VELMOR_TESTDATA_DIR) + "/" + relativePath);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::vector<std::string> cells;
            std::stringstream cellStream(line);
            std::string cell;
            while (std::getline(cellStream, cell, ',')) {
                cells.push_back(cell);
            }
            if (table.header.empty()) {
                table.header = cells;
            } else {
                table.rows.push_back(cells);
            }
        }
        return table;
    }

    std::size_t column(const std::string& name) const {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) {
                return i;
            }
        }
        return header.size();
    }

    static double number(const std::string& text) {
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        double value = 0.0;
        in >> value;
        return value;
    }

    double number(std::size_t row, const std::string& columnName) const {
        return number(rows.at(row).at(column(columnName)));
    }
};
