#pragma once

#include "JobFileStore.h"
#include "JobsTestSupport.h"
#include "zv_Job.h"

#include <QDir>
#include <QString>

#include <memory>

// The job files of the fixture folder, and jobs read from them.
inline QString jobFixture(const QString& name) {
    return QString::fromUtf8(VELMOR_FIXTURE_DIR) + "/jobs/" + name;
}

inline std::unique_ptr<zv_Job> readJob(const QString& path) {
    auto job = std::make_unique<zv_Job>(QString(), QString());
    job->readFromXML(path);
    return job;
}

// A CGATS reference text with the given data lines (SAMPLE_ID SAMPLE_LOC CONTROL LAB_L LAB_A
// LAB_B) in that order.
inline QString referenceText(const QStringList& dataLines) {
    return QStringLiteral("IS12642\nORIGINATOR\t\"Velmorix tests\"\nKEYWORD\t\"SAMPLE_LOC\"\n"
                          "KEYWORD\t\"CONTROL\"\nNUMBER_OF_FIELDS\t6\nBEGIN_DATA_FORMAT\n"
                          "SAMPLE_ID\tSAMPLE_LOC\tCONTROL\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\n"
                          "NUMBER_OF_SETS\t%1\nBEGIN_DATA\n%2\nEND_DATA\n")
        .arg(dataLines.size())
        .arg(dataLines.join('\n'));
}

// A job whose one target holds these reference data, laid out rows by columns.
inline std::unique_ptr<zv_Job> chartJob(const QString& model, int rows, int columns, int patches,
                                        const QString& reference) {
    auto job = std::make_unique<zv_Job>(QString(), QString());
    auto* info = new zv_targetInfo;
    info->name = model;
    info->model = model;
    info->rows = rows;
    info->columns = columns;
    info->patches = patches;
    info->referenceData = reference;
    job->targetInfos().append(info);
    return job;
}
