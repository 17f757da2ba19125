/*
 * Opens and writes a settings file while holding its mode at 0600. Both public functions rely on
 * keepPrivate, which creates the file or corrects its mode; opening calls it once, syncing calls
 * it before and after the write.
 */
#include "FrameworkScopeStore.h"

#include "ServicesLog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

// Makes `path` an existing file that only its owner may read or write. False when that failed.
bool keepPrivate(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcServices) << Q_FUNC_INFO << "cannot create the folder of" << path;
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL separates a new file, which has the narrow mode from its first moment, from an
    // existing one, whose mode must be checked below.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        qCWarning(lcServices) << Q_FUNC_INFO << "cannot create" << path;
        return false;
    }
    // Only the permission bits are compared: 0644 differs from 0600 and leads to the chmod.
    if ((status.st_mode & 0777) == ownerOnly)
        return true;
    qCWarning(lcServices) << Q_FUNC_INFO << path
                          << "was readable by others; its mode is set back to 0600";
    if (::chmod(native.constData(), ownerOnly) != 0) {
        qCWarning(lcServices) << Q_FUNC_INFO << "cannot change the mode of" << path;
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<QSettings> openFrameworkScopeStore(const QString& vendor,
                                                   const QString& prefDomain) {
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             vendor + QLatin1Char('.') + prefDomain,
                                             QStringLiteral("kRYNFramework"));
    // A failure here is only logged; the store is returned all the same, and
    // syncFrameworkScopeStore checks again.
    keepPrivate(store->fileName());
    return store;
}

bool syncFrameworkScopeStore(QSettings& store) {
    const QString path = store.fileName();
    bool privateFile = keepPrivate(path);
    store.sync();
    // keepPrivate stands left of && so that it runs even when the first check failed.
    privateFile = keepPrivate(path) && privateFile;
    if (store.status() != QSettings::NoError) {
        qCWarning(lcServices) << Q_FUNC_INFO << "cannot write" << path;
        return false;
    }
    return privateFile;
}
