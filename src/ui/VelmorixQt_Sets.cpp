/*
 * Stores, applies, lists and deletes named parameter sets, each an XML file in the sets folder
 * whose base name is the set's name. Names may arrive with the modified mark; saving, the
 * existence test and deletion strip it before a path is built. Saving and duplicating both go
 * through writeSet, which also renews the published list. Applying and deleting hold the facade's
 * mutex until they return. The current set's name is kept in the job and in currentJob, and both
 * are changed together.
 */
#include "VelmorixQt.h"

#include "JobFileStore.h"
#include "NameRefusal.h"
#include "UiLog.h"
#include "zv_Application.h"
#include "zv_Job.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

const QString kModifiedMark = QStringLiteral(" (*)");

QString withoutModifiedMark(QString name) {
    // Removes one mark at the very end: "Portrait (*)" becomes "Portrait", and a name without the
    // mark is returned unchanged.
    if (name.endsWith(kModifiedMark))
        name.chop(kModifiedMark.size());
    return name;
}

QString setFilePath(const QString& name) {
    return zv_Application::getSetsPath() + QLatin1Char('/') + name + QLatin1String(".xml");
}

} // namespace

QString VelmorixQt::makeSetsListString() const {
    const QDir folder(zv_Application::getSetsPath());
    if (!folder.exists())
        return QString();
    QStringList names;
    // Only the last suffix is cut, so "a.b.xml" is listed as "a.b", which setFilePath turns back
    // into the same file.
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("*.xml")}, QDir::Files | QDir::Readable, QDir::Name))
        names << file.completeBaseName();
    return names.join(QLatin1Char('|'));
}

void VelmorixQt::applySet(const QString& name) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    // Adopts the mutex without locking it again, so this must follow a successful tryLockFacade;
    // every return below then releases it.
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    if (warnOfRefusedName(name, tr("Apply set"), tr("set")))
        return;
    zv_Job* job = workingJob();
    // A failed read returns before the set's name is recorded, so the job is not labelled with a
    // set it did not take.
    if (!job->readSetFromXML(setFilePath(name)))
        return;
    job->setExpertSetName(name);
    currentJob.insert(QStringLiteral("expertSetName"), name);
    refreshExpertKeys();
    currentJob.insert(QStringLiteral("info"), job->jobInfo().makeUIXMLString());
}

void VelmorixQt::saveSet(const QString& name) {
    const QString plain = withoutModifiedMark(name);
    // An older file of the name is no set of the job's parameters: the name follows the write.
    if (!writeSet(plain))
        return;
    workingJob()->setExpertSetName(plain);
    currentJob.insert(QStringLiteral("expertSetName"), plain);
}

void VelmorixQt::duplicateSet(const QString&, const QString& newName) {
    // The new file is written from the working job's present parameters, and the job keeps its own
    // set name. A failure has already been reported by writeSet.
    writeSet(newName);
}

bool VelmorixQt::writeSet(const QString& name) {
    if (warnOfRefusedName(name, tr("Save set"), tr("set")))
        return false;
    const QString text = workingJob()->makeSetXMLString();
    const QString folder = zv_Application::getSetsPath();
    const QString path = setFilePath(name);
    QString error;
    // mkpath also succeeds when the folder already exists. If it fails, save is not tried and the
    // error text in the message stays empty.
    if (!QDir().mkpath(folder) || !JobFileStore::save(path, text.toUtf8(), &error)) {
        // Both values go into one arg call, so a "%2" inside the path is not taken for a
        // placeholder.
        alertCritical(tr("Save set"), tr("The set could not be saved to\n%1\n%2")
                                          .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    allSets.insert(QStringLiteral("list"), makeSetsListString());
    return true;
}

bool VelmorixQt::doesSetExist(const QString& name) const {
    const QString plain = withoutModifiedMark(name);
    qCDebug(lcUi) << "Does Set Exist ? " << plain;
    // A name no set can have names no set: saving it is then refused with the reason.
    const bool exists = nameRefusal(plain).isEmpty() && QFileInfo::exists(setFilePath(plain));
    qCDebug(lcUi) << (exists ? "yes\n" : "No\n");
    return exists;
}

// True means that the user has been warned and nothing may be deleted; deleteSet asks again itself
// before it removes the file.
bool VelmorixQt::isSetDeletionRefused(const QString& name) {
    const QString plain = withoutModifiedMark(name);
    if (warnOfRefusedName(plain, tr("Delete set"), tr("set")))
        return true;
    // A name typed for a new set names nothing to delete: asking "Are you sure ?" would lead
    // nowhere.
    if (QFileInfo::exists(setFilePath(plain)))
        return false;
    alertWarning(tr("Delete set"), tr("There is no stored set named \"%1\".").arg(plain));
    return true;
}

void VelmorixQt::deleteSet(const QString& name) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    if (isSetDeletionRefused(name))
        return;
    // The set shown marked as modified is the stored set of the plain name.
    const QString plain = withoutModifiedMark(name);
    const QString path = setFilePath(plain);
    if (!QFile::remove(path)) {
        alertCritical(tr("Delete set"),
                      tr("The set could not be removed:\n%1").arg(QDir::toNativeSeparators(path)));
    } else if (zv_Job* job = workingJob();
               job->expertSetName() == plain ||
               currentJob.value(QStringLiteral("expertSetName")).toString() == name) {
        // The job no longer uses a stored set.
        job->setExpertSetName(QString());
        // Reached when the job holds the plain name or the screens show the name exactly as given:
        // deleting "Portrait (*)" clears both if the job's set is "Portrait".
        currentJob.insert(QStringLiteral("expertSetName"), QString());
    }
    // Read from the folder again even after a failed removal, so the list matches the files that
    // are there.
    allSets.insert(QStringLiteral("list"), makeSetsListString());
}
