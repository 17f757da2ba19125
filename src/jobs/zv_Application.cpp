#include "zv_Application.h"

#include <QDir>
#include <QStandardPaths>

QString zv_Application::getCompanyName() {
    return QStringLiteral("Tolvenaris");
}

QString zv_Application::getProductName() {
    return QStringLiteral("Velmorix");
}

QString zv_Application::getPublicDocumentsPath() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString zv_Application::getCompanyJobsPath() {
    return getPublicDocumentsPath() + "/" + getCompanyName() + " Jobs";
}

QString zv_Application::getDataPath() {
    return getCompanyJobsPath() + "/Jobs " + getProductName();
}

QString zv_Application::getTemplatesPath() {
    return getDataPath() + "/Templates";
}
