#pragma once

#include "zv_JobIF.h"

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Every job of the jobs folder, in the order the screens show them. The list owns its jobs.
// GUI thread only.
class zv_JobListIF : public QObject {
    Q_OBJECT
public:
    ~zv_JobListIF() override = default;

    // A list read from the jobs folder; owned by the caller.
    static zv_JobListIF* create(const QString& jobsFolder, const QString& filmCurvesFolder,
                                const QString& tempFolder);

    virtual int count() const = 0;
    virtual int size() const = 0;
    virtual zv_JobIF* getJobByID(const QString& jobID) = 0;
    virtual const zv_JobIF* getJobByID(const QString& jobID) const = 0;
    // Null when index < 0 or index >= count.
    virtual zv_JobIF* getJobAt(int index) = 0;
    virtual const zv_JobIF* getJobAt(int index) const = 0;
    virtual QStringList getJobIDs() const = 0;
    virtual QString getJobDisplayName(const QString& jobID) const = 0;
    virtual zv_TargetSummary getJobCurrentTargetSummary(const QString& jobID) const = 0;
    virtual QPixmap getJobCurrentTargetIcon(const QString& jobID) const = 0;
    // False, changing nothing, unless both are positions of the list.
    virtual bool moveJob(int from, int to) = 0;
    // Appends an empty job; the caller fills it and finds it as the last job.
    virtual void addEmptyJob() = 0;
    // Deletes the job at that position; false, changing nothing, for a position outside the list.
    virtual bool removeJob(int index) = 0;
    // Appends a job for one shot: its profile name, chart photograph and Capture One TIFF (may
    // be empty); the pictures load in the background.
    virtual void addNewJob(const QString& profileName, const QString& chartImagePath,
                           const QString& c1TifPath) = 0;
    // Puts the jobs named in displayNames first, in that order, and the others after them.
    virtual void sortJobList(const QStringList& displayNames) = 0;
};
