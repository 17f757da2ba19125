/*
 * Prepares the user's folder tree and fills its templates folder from the shipped one. Both steps
 * carry on after a failure, log it and collect the path, so an empty list means that nothing
 * failed. The copying makes the parent folders it needs and does not depend on the result of make.
 */
#include "DataFolders.h"

#include "JobsLog.h"
#include "zv_Application.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QStringList DataFolders::required() {
    return {zv_Application::getDataPath(),        zv_Application::getJobsPath(),
            zv_Application::getTemplatesPath(),   zv_Application::getTargetsPath(),
            zv_Application::getReferencesPath(),  zv_Application::getFilmCurvesPath(),
            zv_Application::getIlluminantsPath(), zv_Application::getSetsPath()};
}

QStringList DataFolders::make() {
    QStringList unmade;
    for (const QString& folder : required()) {
        // mkpath also succeeds for a folder that is already there. isDir follows links, so a link
        // to a folder is accepted.
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            qCWarning(lcJobs) << Q_FUNC_INFO << "cannot make the folder" << folder;
            unmade << folder;
        }
    }
    return unmade;
}

QStringList DataFolders::installTemplates(const QString& shipped) {
    QStringList failed;
    const QDir source(shipped);
    const QDir templates(zv_Application::getTemplatesPath());
    // Hidden files are not listed without QDir::Hidden and so are not installed.
    QDirIterator files(shipped, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        // The path below the shipped folder is kept: "a/b.txt" there becomes "a/b.txt" below the
        // templates folder.
        const QString to = templates.filePath(source.relativeFilePath(from));
        const QFileInfo existing(to);
        // A dangling link is the user's too.
        if (existing.exists() || existing.isSymLink())
            continue;
        // QFile::copy writes a temporary file and renames it: no half-written template, and
        // no file that appeared meanwhile is replaced.
        if (!QDir().mkpath(existing.absolutePath()) || !QFile::copy(from, to) ||
            !QFile::setPermissions(to, QFile::permissions(to) | QFile::ReadOwner | QFile::WriteOwner)) {
            qCWarning(lcJobs) << Q_FUNC_INFO << "cannot install" << from << "as" << to;
            failed << to;
        }
    }
    return failed;
}
