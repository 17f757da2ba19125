// Saves job texts through JobFileStore for the store's tests, which kill it part-way.
//   job_store_child <job file> <text A> <text B> loop
//       saves B, A, B, ... over the job file until it is killed (or 10000 saves are done)
//   job_store_child <job file> <text A> <text B> stop <stage>
//       saves A once, and stops for good at the named stage of that save after printing its
//       name ("temporary", "backup", "rename")
//   job_store_child <job file> <text A> <text B> limit <bytes>
//       saves A once with writes beyond <bytes> failing; exit status 0 when the store
//       reported the failure, 1 when it claimed success
#include "FileSizeLimit.h"
#include "JobFileStore.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QByteArray readAll(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "job_store_child: cannot read %s\n", path);
        std::exit(2);
    }
    return file.readAll();
}

const char* stageName(JobFileStore::Stage stage) {
    switch (stage) {
    case JobFileStore::Stage::TemporaryWritten:
        return "temporary";
    case JobFileStore::Stage::BackupMade:
        return "backup";
    case JobFileStore::Stage::BeforeRename:
        return "rename";
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: job_store_child <job> <A> <B> loop|stop <stage>|limit <n>\n");
        return 2;
    }
    const QString job = QString::fromLocal8Bit(argv[1]);
    const QByteArray a = readAll(argv[2]);
    const QByteArray b = readAll(argv[3]);
    const char* mode = argv[4];
    if (std::strcmp(mode, "loop") == 0) {
        for (int i = 0; i < 10000; ++i) {
            if (!JobFileStore::save(job, i % 2 ? a : b))
                return 1;
        }
        return 0;
    }
    if (argc < 6)
        return 2;
    if (std::strcmp(mode, "stop") == 0) {
        const std::string wanted = argv[5];
        JobFileStore::setStageObserver([&wanted](JobFileStore::Stage stage) {
            if (wanted == stageName(stage)) {
                std::printf("%s\n", stageName(stage));
                std::fflush(stdout);
                for (;;)
                    ::pause();
            }
        });
        JobFileStore::save(job, a);
        return 3; // the stage was never reached
    }
    if (std::strcmp(mode, "limit") == 0) {
        const FileSizeLimit limit(static_cast<rlim_t>(std::atoll(argv[5])));
        return JobFileStore::save(job, a) ? 1 : 0;
    }
    return 2;
}
