#pragma once

#include <QChar>
#include <QString>

#include <array>
#include <vector>

// Chart texts for the benchmarks that load a chart of any size: a definition naming every patch
// "N" in rows "A".. and columns "01"..; a reference of one L*a*b* per patch, row by row.

inline QString definitionText(int columns, int rows) {
    QString text = QStringLiteral("CGATS.17\nORIGINATOR \"bench\"\nDESCRIPTOR \"chart\"\n"
                                  "CREATED \"2026-12-12\"\nNUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\n"
                                  "SAMPLE_ID CONTROL RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
                                  "NUMBER_OF_SETS %1\nBEGIN_DATA\n")
                       .arg(columns * rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            text += QStringLiteral("%1%2 \"N\" 128 128 128\n")
                        .arg(QChar('A' + row))
                        .arg(column + 1, 2, 10, QChar('0'));
    return text + QStringLiteral("END_DATA\n");
}

inline QString referenceText(const std::vector<std::array<double, 3>>& lab) {
    QString text = QStringLiteral("CGATS.17\nORIGINATOR \"bench\"\nDESCRIPTOR \"chart\"\n"
                                  "CREATED \"2026-12-12\"\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\n"
                                  "SAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                                  "NUMBER_OF_SETS %1\nBEGIN_DATA\n")
                       .arg(lab.size());
    for (size_t i = 0; i < lab.size(); ++i)
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(i + 1)
                    .arg(lab[i][0], 0, 'f', 4)
                    .arg(lab[i][1], 0, 'f', 4)
                    .arg(lab[i][2], 0, 'f', 4);
    return text + QStringLiteral("END_DATA\n");
}
