#pragma once

#include "BenchTiming.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

// The reference beside reading job files: the median time of a plain DOM parse of every
// "*.xml" file of a folder.
inline double domParseMs(const QString& folder, int runs) {
    const QStringList files = QDir(folder).entryList({"*.xml"}, QDir::Files, QDir::Name);
    return medianMs(runs, [&] {
        for (const QString& name : files) {
            QFile file(folder + "/" + name);
            file.open(QIODevice::ReadOnly);
            QDomDocument document;
            document.setContent(file.readAll());
        }
    });
}
