/*
 * Loads the branding for a single client object and forwards the program's calls to the export
 * table. Each wrapper first asks instance() for the client, which creates it if need be, and does
 * nothing when the result is null.
 */
#include "kRYNClient.h"

#include "ServicesLog.h"
#include "kRYNApiTable.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <tinyxml.h>

#include <cstdio>

kRYNClient::kRYNClient(const QString& programFolder, const QString& appDataFolder)
    : programFolder_(programFolder), appDataFolder_(appDataFolder),
      branding_(std::make_unique<TiXmlDocument>()) {
    // The second path is tried only if the first fails, so the error text logged below belongs to
    // the file in "Resources".
    brandingLoaded_ =
        branding_->LoadFile((programFolder_ + QLatin1String("/style.xml")).toStdString()) ||
        branding_->LoadFile((programFolder_ + QLatin1String("/Resources/style.xml")).toStdString());
    if (!brandingLoaded_)
        qCWarning(lcServices, "kRYNClient: cannot load style.xml of %s: %s",
                  programFolder_.toLocal8Bit().constData(), branding_->ErrorDesc());
}

kRYNClient::~kRYNClient() = default;

kRYNClient* kRYNClient::instance() {
    static std::unique_ptr<kRYNClient> client;
    // A call made before the application object exists leaves the client unset, so a later call
    // can still create it.
    if (!client && QCoreApplication::instance())
        client = std::make_unique<kRYNClient>(
            QCoreApplication::applicationDirPath(),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return client.get();
}

void kRYNClient_splashPanel() {
    if (kRYNClient::instance())
        kRYNApiTable::exports().splashPanel();
}

void kRYNClient_aboutPanel(const char* profilerVersion) {
    // The pointer is passed on as it is, so null is not filtered out here.
    if (kRYNClient::instance())
        kRYNApiTable::exports().aboutPanel(profilerVersion);
}

void kRYNClient_showHelp() {
    if (kRYNClient::instance())
        kRYNApiTable::exports().showHelp();
}

void kRYNClient_showSupport(const char* profilerVersion) {
    if (kRYNClient::instance())
        kRYNApiTable::exports().showSupport(profilerVersion);
}

void kRYNClient_searchUpdate() {
    if (kRYNClient::instance())
        kRYNApiTable::exports().searchUpdate();
}
