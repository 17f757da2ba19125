#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class zv_JobIF;

// The one writer of job and set files. A save either replaces the file whole or leaves it as it
// was, whatever happens to the process or the disk meanwhile, and keeps the previous content as
// "<file>.bak". No name it uses on the way ends in ".xml", so readers of a folder of such files
// never see a half-made one.
class JobFileStore {
public:
    // The points of a save an observer hears of, in order.
    enum class Stage { TemporaryWritten, BackupMade, BeforeRename };

    // Writes bytes as the file at path. False, with a diagnostic line (and in *error when
    // given), when any step fails; the file is then as it was.
    static bool save(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    // Writes the job's file text as UTF-8 and one line end. A broken job's own file is refused:
    // what it holds could not be read, so the job's idea of it would lose data.
    static bool saveJob(const zv_JobIF& job, const QString& path, QString* error = nullptr);
    // The file a save of path keeps the previous content in.
    static QString backupPath(const QString& path);

    // Called at each stage of every save (none when empty); for tests that stop a save there.
    static void setStageObserver(std::function<void(Stage)> observer);
};
