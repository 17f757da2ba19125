#pragma once

#include "zv_JobListIF.h"

#include <QList>

// The job list read from one folder: every "*.xml" entry in name order becomes a job, also
// one whose file cannot be read (it is listed as broken).
class zv_JobList : public zv_JobListIF {
    Q_OBJECT
public:
    zv_JobList(const QString& jobsFolder, const QString& filmCurvesFolder,
               const QString& tempFolder);
    ~zv_JobList() override;
    zv_JobList(const zv_JobList&) = delete;
    zv_JobList& operator=(const zv_JobList&) = delete;

    int count() const override;
    int size() const override;
    zv_JobIF* getJobByID(const QString& jobID) override;
    const zv_JobIF* getJobByID(const QString& jobID) const override;
    zv_JobIF* getJobAt(int index) override;
    const zv_JobIF* getJobAt(int index) const override;
    QStringList getJobIDs() const override;
    QString getJobDisplayName(const QString& jobID) const override;
    zv_TargetSummary getJobCurrentTargetSummary(const QString& jobID) const override;
    QPixmap getJobCurrentTargetIcon(const QString& jobID) const override;
    bool moveJob(int from, int to) override;
    void addEmptyJob() override;
    bool removeJob(int index) override;
    void addNewJob(const QString& profileName, const QString& chartImagePath,
                   const QString& c1TifPath) override;
    void sortJobList(const QStringList& displayNames) override;

private:
    QString filmCurvesFolder_;
    QString tempFolder_;
    QList<zv_JobIF*> jobs_;
};
