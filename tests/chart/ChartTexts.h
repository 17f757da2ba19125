#pragma once

#include "PatchIF.h"
#include "PublishedCsv.h"
#include "Target.h"

#include <lcms2.h>

#include <QFile>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

// Chart texts, charts and readers shared by the chart tests.

inline QString readLatin1(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromLatin1(file.readAll());
}

inline QString fixture(const char* name) {
    return readLatin1(std::string(VELMOR_FIXTURE_DIR) + "/" + name);
}

// A chart text with the given data format and rows (cells separated by blanks).
inline QString chartText(const QString& columns, const QStringList& rows,
                         const QString& extraHeader = QString()) {
    QString text = QStringLiteral("CGATS.17\nORIGINATOR \"Velmorix tests\"\n") + extraHeader +
                   QStringLiteral("NUMBER_OF_FIELDS %1\nBEGIN_DATA_FORMAT\n%2\nEND_DATA_FORMAT\n"
                                  "NUMBER_OF_SETS %3\nBEGIN_DATA\n")
                       .arg(columns.split(QLatin1Char(' ')).size())
                       .arg(columns)
                       .arg(rows.size());
    for (const QString& row : rows) {
        text += row + QLatin1Char('\n');
    }
    return text + QStringLiteral("END_DATA\n");
}

// A definition of coded patches named P0, P1, ...
inline QString definition(const QStringList& controls) {
    QStringList rows;
    for (int i = 0; i < controls.size(); ++i) {
        rows << QStringLiteral("P%1 \"%2\"").arg(i).arg(controls[i]);
    }
    return chartText(QStringLiteral("SAMPLE_ID CONTROL"), rows);
}

inline QStringList repeated(const QString& code, int count) {
    QStringList codes;
    for (int i = 0; i < count; ++i) {
        codes << code;
    }
    return codes;
}

// A Target with the patches it made, deleted at the end because the Target never does.
struct Chart {
    ~Chart() {
        for (PatchIF* patch : owned) {
            delete patch;
        }
    }

    TargetIF::statusE loadDefinition(const QString& text) {
        const TargetIF::statusE status = target.loadDefFromISO12642(text);
        for (int i = 0; target.patchAt(i); ++i) {
            owned.insert(target.patchAt(i));
        }
        return status;
    }

    // The three steps of a chart load; the first failing status, or Ok.
    TargetIF::statusE load(const QString& reference, const QString& definitionText) {
        TargetIF::statusE status = target.loadReferenceFromISO12642(reference, 1);
        if (status == TargetIF::Ok) {
            status = loadDefinition(definitionText);
        }
        if (status == TargetIF::Ok) {
            status = target.loadReferenceFromISO12642(reference, 2);
        }
        return status;
    }

    int patchCount() const {
        int count = 0;
        while (target.patchAt(count)) {
            ++count;
        }
        return count;
    }

    Target target;
    std::set<PatchIF*> owned;
};

// Reads a CGATS file with Little CMS, an independent reader.
struct It8File {
    explicit It8File(const std::string& path) : handle(cmsIT8LoadFromFile(nullptr, path.c_str())) {}
    ~It8File() {
        if (handle) {
            cmsIT8Free(handle);
        }
    }
    double number(int row, const char* column) const {
        return cmsIT8GetDataRowColDbl(handle, row, cmsIT8FindDataFormat(handle, column));
    }
    int rows() const { return static_cast<int>(cmsIT8GetPropertyDbl(handle, "NUMBER_OF_SETS")); }

    cmsHANDLE handle;
};

// The published reflectances of the 24-patch chart (Ohta 1997, 5 nm) taken every 10 nm from 380
// to 730 nm, the range and step of the chart reference files.
inline std::vector<std::vector<float>> publishedSpectra10nm() {
    const PublishedCsv csv =
        PublishedCsv::read("charts/colorchecker24_spectra_ohta1997_380_780_5nm.csv");
    std::vector<std::vector<float>> spectra;
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        std::vector<float> values;
        for (int nm = 380; nm <= 730; nm += 10) {
            values.push_back(static_cast<float>(csv.number(row, "r" + std::to_string(nm))));
        }
        spectra.push_back(values);
    }
    return spectra;
}
