/*
 * Saves a job file so that its name refers to either the old or the new content, not to a
 * half-written one. The new bytes are first made durable in a temporary file, then the present
 * file becomes the backup, then the temporary file is renamed over it and the folder is synced.
 * Errors before the final sync are logged and returned through one helper, and an observer can
 * follow the stages.
 */
#include "JobFileStore.h"

#include "JobsLog.h"
#include "zv_JobIF.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One observer for the whole process, created on first use and not guarded by a lock.
std::function<void(JobFileStore::Stage)>& stageObserver() {
    static std::function<void(JobFileStore::Stage)> observer;
    return observer;
}

void reach(JobFileStore::Stage stage) {
    if (stageObserver())
        stageObserver()(stage);
}

// Returns false so that callers can report and leave in one statement.
bool fail(const QString& path, const QString& reason, QString* error) {
    const QString message = QStringLiteral("JobFileStore: %1 not saved: %2").arg(path, reason);
    qCWarning(lcJobs, "%s", qUtf8Printable(message));
    if (error)
        *error = message;
    return false;
}

// Reads errno, so it must run before any other call that could change it.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes bytes through a temporary file made durable before it takes the name.
bool writeDurably(QSaveFile& file, const QByteArray& bytes, QString* reason) {
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *reason = QStringLiteral("write: ") + systemError();
        // Cancelled only after the reason is taken, since the clean-up could change errno.
        file.cancelWriting();
        return false;
    }
    // fsync covers only what the system has received, which is why the flush of Qt's buffer comes
    // first. The file is still uncommitted on return; the caller commits or cancels it.
    if (::fsync(file.handle()) != 0) {
        *reason = QStringLiteral("fsync: ") + systemError();
        file.cancelWriting();
        return false;
    }
    return true;
}

// The folder's entry for a renamed file survives a power cut only once the folder is synced.
void syncFolder(const QString& path) {
    // Best effort: the rename has already happened, so a failure here is not reported.
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The present file becomes the backup: a second name for the same bytes, given to the backup
// by a rename so that an old backup is never missing; a durable copy where links fail.
bool makeBackup(const QString& path, QString* reason) {
    const QByteArray current = QFile::encodeName(path);
    const QByteArray backup = QFile::encodeName(JobFileStore::backupPath(path));
    // link cannot replace an existing name, so the second name is made under ".tmp", after
    // removing any leftover, and then renamed over the backup.
    const QByteArray link = backup + ".tmp";
    ::unlink(link.constData());
    // Both names now share one file. The later commit puts a new file under the job's name, and
    // the backup keeps the old bytes without a copy.
    if (::link(current.constData(), link.constData()) == 0) {
        if (::rename(link.constData(), backup.constData()) == 0)
            return true;
        *reason = QStringLiteral("backup rename: ") + systemError();
        ::unlink(link.constData());
        return false;
    }
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("backup read: ") + old.errorString();
        return false;
    }
    QSaveFile copy(JobFileStore::backupPath(path));
    if (!writeDurably(copy, old.readAll(), reason))
        return false;
    if (!copy.commit()) {
        *reason = QStringLiteral("backup: ") + copy.errorString();
        return false;
    }
    return true;
}

} // namespace

QString JobFileStore::backupPath(const QString& path) {
    return path + QStringLiteral(".bak");
}

bool JobFileStore::save(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    QString reason;
    if (!writeDurably(file, bytes, &reason))
        return fail(path, reason, error);
    reach(Stage::TemporaryWritten);
    // The new bytes are already on disk here, so a full disk is noticed before the old backup is
    // touched. A first save has nothing to back up, yet still reaches the BackupMade stage.
    if (QFileInfo::exists(path) && !makeBackup(path, &reason)) {
        file.cancelWriting();
        return fail(path, reason, error);
    }
    reach(Stage::BackupMade);
    reach(Stage::BeforeRename);
    // If this fails the present file stays, but the backup has already been renewed from it.
    if (!file.commit())
        return fail(path, file.errorString(), error);
    syncFolder(path);
    return true;
}

bool JobFileStore::saveJob(const zv_JobIF& job, const QString& path, QString* error) {
    if (job.isBroken()) {
        const QFileInfo own(job.getJobFilePath());
        const QFileInfo target(path);
        // The absolute paths also match when the file is gone; the canonical ones see through
        // links. A canonical path is empty for a missing file, so without the exists checks two
        // different missing files would count as the same.
        const bool same = own.absoluteFilePath() == target.absoluteFilePath() ||
                          (own.exists() && target.exists() &&
                           own.canonicalFilePath() == target.canonicalFilePath());
        if (same)
            return fail(path, QStringLiteral("the job could not be read from it; it is kept as it is"),
                        error);
    }
    // A broken job may still be written to another file.
    return save(path, (job.makeExportXMLString() + QLatin1Char('\n')).toUtf8(), error);
}

// An empty function switches the observation off.
void JobFileStore::setStageObserver(std::function<void(Stage)> observer) {
    stageObserver() = std::move(observer);
}
