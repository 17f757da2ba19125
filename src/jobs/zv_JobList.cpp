/*
 * Builds the list of jobs from a folder's XML files and holds them as owned pointers in one QList.
 * The constructor appends an empty job for each file entry, in name order, and has that job read
 * its file; later calls search, move, add, delete or reorder pointers in the same list. A search
 * that finds nothing answers null, which the summary getters turn into an empty value. Positions
 * shift with a move, a removal or a sort, while a job's address stays good until the job is
 * removed.
 */
#include "zv_JobList.h"

#include "JobsLog.h"
#include "zv_Job.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

zv_JobListIF* zv_JobListIF::create(const QString& jobsFolder, const QString& filmCurvesFolder,
                                   const QString& tempFolder) {
    return new zv_JobList(jobsFolder, filmCurvesFolder, tempFolder);
}

zv_JobList::zv_JobList(const QString& jobsFolder, const QString& filmCurvesFolder,
                       const QString& tempFolder)
    : filmCurvesFolder_(filmCurvesFolder), tempFolder_(tempFolder) {
    const QDir folder(jobsFolder);
    // QDir takes an empty path as the current directory, which exists, so the empty path needs its
    // own test.
    if (jobsFolder.isEmpty() || !folder.exists())
        return;
    // Unreadable files and dangling links are listed too: they become broken jobs, so that
    // no save can take their name.
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("*.xml")},
                             QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
    for (const QFileInfo& entry : entries) {
        // QDir::Dirs lets a folder whose name ends in ".xml" through the filter, so it is told
        // apart here.
        if (entry.isDir()) {
            qCWarning(lcJobs, "zv_JobList: %s is a folder, not a job file",
                      qUtf8Printable(entry.filePath()));
            continue;
        }
        addEmptyJob();
        jobs_.last()->readFromXML(entry.absoluteFilePath());
    }
}

zv_JobList::~zv_JobList() {
    qDeleteAll(jobs_);
}

int zv_JobList::count() const {
    return jobs_.size();
}

int zv_JobList::size() const {
    return jobs_.size();
}

zv_JobIF* zv_JobList::getJobByID(const QString& jobID) {
    // The first match in list order wins: of two jobs with one ID, the later cannot be reached by
    // it.
    for (zv_JobIF* job : jobs_) {
        if (job->getJobID() == jobID)
            return job;
    }
    return nullptr;
}

const zv_JobIF* zv_JobList::getJobByID(const QString& jobID) const {
    return const_cast<zv_JobList*>(this)->getJobByID(jobID);
}

zv_JobIF* zv_JobList::getJobAt(int index) {
    return index >= 0 && index < jobs_.size() ? jobs_.at(index) : nullptr;
}

const zv_JobIF* zv_JobList::getJobAt(int index) const {
    return index >= 0 && index < jobs_.size() ? jobs_.at(index) : nullptr;
}

QStringList zv_JobList::getJobIDs() const {
    QStringList ids;
    for (const zv_JobIF* job : jobs_)
        ids.append(job->getJobID());
    return ids;
}

QString zv_JobList::getJobDisplayName(const QString& jobID) const {
    const zv_JobIF* job = getJobByID(jobID);
    return job ? job->getDisplayName() : QString();
}

zv_TargetSummary zv_JobList::getJobCurrentTargetSummary(const QString& jobID) const {
    const zv_JobIF* job = getJobByID(jobID);
    return job ? job->getCurrentTargetSummary() : zv_TargetSummary();
}

QPixmap zv_JobList::getJobCurrentTargetIcon(const QString& jobID) const {
    const zv_JobIF* job = getJobByID(jobID);
    return job ? job->getTargetPixmap(-1) : QPixmap();
}

bool zv_JobList::moveJob(int from, int to) {
    if (from < 0 || from >= jobs_.size() || to < 0 || to >= jobs_.size())
        return false;
    // Moving 0 to 2 in A, B, C gives B, C, A.
    jobs_.move(from, to);
    return true;
}

void zv_JobList::addEmptyJob() {
    jobs_.append(new zv_Job(filmCurvesFolder_, tempFolder_));
}

bool zv_JobList::removeJob(int index) {
    if (index < 0 || index >= jobs_.size())
        return false;
    // The pointer leaves the list before the job dies. The job's destructor waits for its loader
    // threads, so this can take a moment.
    delete jobs_.takeAt(index);
    return true;
}

void zv_JobList::addNewJob(const QString& profileName, const QString& chartImagePath,
                           const QString& c1TifPath) {
    jobs_.append(
        new zv_Job(filmCurvesFolder_, tempFolder_, profileName, chartImagePath, c1TifPath));
}

void zv_JobList::sortJobList(const QStringList& displayNames) {
    // Marks the positions already used, so that equal names each take a job of their own: jobs A1,
    // A2, B sorted by the names A, B, A give A1, B, A2.
    QVector<bool> placed(jobs_.size(), false);
    QList<zv_JobIF*> sorted;
    for (const QString& name : displayNames) {
        bool found = false;
        for (int i = 0; i < jobs_.size() && !found; ++i) {
            if (!placed.at(i) && jobs_.at(i)->getDisplayName() == name) {
                placed[i] = true;
                sorted.append(jobs_.at(i));
                found = true;
            }
        }
        if (!found)
            qCWarning(lcJobs).noquote()
                << "sortJobList: did not find job named:" << ('"' + name + '"');
    }
    for (int i = 0; i < jobs_.size(); ++i) {
        if (!placed.at(i)) {
            qCWarning(lcJobs).noquote()
                << "sortJobList: job not sorted, added at the end of the list:"
                << jobs_.at(i)->getDisplayName();
            sorted.append(jobs_.at(i));
        }
    }
    // Each pointer has entered `sorted` exactly once, by name or as a leftover, so no job is lost
    // or owned twice.
    jobs_ = sorted;
}
