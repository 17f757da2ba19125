#pragma once

#include <QString>

#include <memory>

class TiXmlDocument;

// The client side of the framework: the program's folder, the per-user data folder and the
// branding file as the callers of the exports see them. One per process, made by the first
// wrapper call and kept; a branding file that does not load leaves one line on the standard
// error stream and the wrappers working.
class kRYNClient {
public:
    // Reads "style.xml" beside the program, else in its "Resources".
    kRYNClient(const QString& programFolder, const QString& appDataFolder);
    ~kRYNClient();

    // The process's client over the program's folder, made on first use; null while no
    // application object exists.
    static kRYNClient* instance();

    QString programFolder() const { return programFolder_; }
    QString appDataFolder() const { return appDataFolder_; }
    bool isBrandingLoaded() const { return brandingLoaded_; }
    const TiXmlDocument& branding() const { return *branding_; }

private:
    QString programFolder_;
    QString appDataFolder_;
    std::unique_ptr<TiXmlDocument> branding_;
    bool brandingLoaded_ = false;
};

// The services the rest of the program calls; each makes the client when there is none and
// calls the export of the same name with its arguments unchanged.
void kRYNClient_splashPanel();
void kRYNClient_aboutPanel(const char* profilerVersion);
void kRYNClient_showHelp();
void kRYNClient_showSupport(const char* profilerVersion);
void kRYNClient_searchUpdate();
