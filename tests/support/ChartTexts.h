#pragma once

#include "PublishedCsv.h"

#include <QFile>
#include <QString>

// The texts a job of the 24-patch chart holds, for the tests that drive one: a fixture of
// tests/data (VELMOR_FIXTURE_DIR) and the chart's reference from the published table.

// A file of the test fixtures as Latin-1 text; empty when it cannot be read.
inline QString fixtureText(const char* name) {
    QFile file(QString::fromLatin1(VELMOR_FIXTURE_DIR) + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// The published L*a*b* of the 24-patch chart as the chart reference text a job embeds.
inline QString referenceText(const PublishedCsv& published) {
    QString text = QStringLiteral("CGATS.17\nORIGINATOR \"Velmorix tests\"\n"
                                  "DESCRIPTOR \"24-patch chart, published L*a*b* D50\"\n"
                                  "CREATED \"2026-12-12\"\nNUMBER_OF_FIELDS 4\n"
                                  "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                                  "END_DATA_FORMAT\nNUMBER_OF_SETS %1\nBEGIN_DATA\n")
                       .arg(published.rows.size());
    for (size_t i = 0; i < published.rows.size(); ++i) {
        const auto cell = [&](const char* column) {
            return QString::fromStdString(published.rows[i][published.column(column)]);
        };
        text += QStringLiteral("%1 %2 %3 %4\n").arg(cell("index"), cell("L"), cell("a"), cell("b"));
    }
    return text + QStringLiteral("END_DATA\n");
}
