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

    // A table of the shared test data, by its path below the test-data folder.
    static PublishedCsv read(const std::string& relativePath) {
        return readFile(std::string(VELMOR_TESTDATA_DIR) + "/" + relativePath);
    }

    // A table by its full path; empty when the file is missing.
    static PublishedCsv readFile(const std::string& path) {
        PublishedCsv table;
        std::ifstream in(path);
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

    // Every row read as numbers.
    std::vector<std::vector<double>> numericRows() const {
        std::vector<std::vector<double>> values;
        for (const auto& row : rows) {
            values.emplace_back();
            for (const auto& cell : row) {
                values.back().push_back(number(cell));
            }
        }
        return values;
    }

    double number(std::size_t row, const std::string& columnName) const {
        return number(rows.at(row).at(column(columnName)));
    }
};
