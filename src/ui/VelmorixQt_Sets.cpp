#include "VelmorixQt.h"

#include "JobFileStore.h"
#include "UiLog.h"
#include "zv_Application.h"
#include "zv_Job.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

const QString kModifiedMark = QStringLiteral(" (*)");

QString withoutModifiedMark(QString name) {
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
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("*.xml")}, QDir::Files | QDir::Readable, QDir::Name))
        names << file.completeBaseName();
    return names.join(QLatin1Char('|'));
}

void VelmorixQt::applySet(const QString& name) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    if (!nameRefusal(name).isEmpty()) {
        qCDebug(lcUi) << Q_FUNC_INFO << "no set can be named" << name;
        return;
    }
    QFile file(setFilePath(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcUi) << Q_FUNC_INFO << "cannot read the set" << file.fileName();
        return;
    }
    QDomDocument document;
    QString error;
    if (!document.setContent(&file, &error)) {
        qCDebug(lcUi) << Q_FUNC_INFO << "the set" << file.fileName() << "is not XML:" << error;
        return;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("Set")) {
        qCDebug(lcUi) << "first Node is not \"Set\", exiting";
        return;
    }
    zv_Job* job = workingJob();
    const QDomNodeList expert = root.elementsByTagName(QStringLiteral("ExpertSettings"));
    if (expert.size() == 1)
        static_cast<zv_jobExpertSettings&>(*job->getExpertSettings())
            .readFromXML(expert.at(0).toElement());
    else if (expert.size() > 1)
        qCDebug(lcUi) << "found multiple ExpertSettings tags";
    const QDomNodeList info = root.elementsByTagName(QStringLiteral("JobInfo"));
    if (info.size() == 1 && expert.size() <= 1)
        job->jobInfo().readFromXML(info.at(0).toElement());
    else if (info.size() > 1)
        qCDebug(lcUi) << "found multiple JobInfo tags";

    job->setExpertSetName(name);
    currentJob.insert(QStringLiteral("expertSetName"), name);
    refreshExpertKeys();
    currentJob.insert(QStringLiteral("info"), job->jobInfo().makeUIXMLString());
}

void VelmorixQt::saveSet(const QString& name) {
    const QString plain = withoutModifiedMark(name);
    duplicateSet(plain, plain);
    if (!QFileInfo::exists(setFilePath(plain)))
        return;
    workingJob()->setExpertSetName(plain);
    currentJob.insert(QStringLiteral("expertSetName"), plain);
}

void VelmorixQt::duplicateSet(const QString&, const QString& newName) {
    if (const QString why = nameRefusal(newName); !why.isEmpty()) {
        alertWarning(tr("Save set"),
                     tr("\"%1\" cannot be the name of a set: %2").arg(newName, why));
        return;
    }
    zv_Job* job = workingJob();
    const QString text = QStringLiteral("<Set>\n") +
                         static_cast<const zv_jobExpertSettings&>(*job->getExpertSettings())
                             .makeExportXMLString() +
                         job->jobInfo().makeExportXMLString() + QStringLiteral("</Set>\n\n");
    const QString folder = zv_Application::getSetsPath();
    const QString path = setFilePath(newName);
    QString error;
    if (!QDir().mkpath(folder) || !JobFileStore::save(path, text.toUtf8(), &error)) {
        alertCritical(tr("Save set"), tr("The set could not be saved to\n%1\n%2")
                                          .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    allSets.insert(QStringLiteral("list"), makeSetsListString());
}

bool VelmorixQt::doesSetExist(const QString& name) const {
    const QString plain = withoutModifiedMark(name);
    qCDebug(lcUi) << "Does Set Exist ? " << plain;
    const bool exists = QFileInfo::exists(setFilePath(plain));
    qCDebug(lcUi) << (exists ? "yes\n" : "No\n");
    return exists;
}

void VelmorixQt::deleteSet(const QString& name) {
    if (!tryLockFacade(Q_FUNC_INFO))
        return;
    const std::unique_lock<QMutex> locker(mutex_, std::adopt_lock);
    if (!QDir(zv_Application::getSetsPath()).exists())
        return;
    const QString path = setFilePath(name);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        alertCritical(tr("Delete set"),
                      tr("The set could not be removed:\n%1").arg(QDir::toNativeSeparators(path)));
    allSets.insert(QStringLiteral("list"), makeSetsListString());
}
