#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

class zv_ApplicationServicesIF;

// The program's application object: its identity (organisation "Tolvenaris", application
// "Velmorix", version "5.2.2"), the translation catalogues of the user's language, the folders
// and paths of the whole program, the two command-line options, the version and about texts and
// the slots of the menu actions. One per process, created first and destroyed last; it ends the
// settings store's life. The static path operations may be called from any thread once it
// exists. Nothing throws.
class zv_Application : public QApplication {
    Q_OBJECT
public:
    // Sets the identity, hands the decoders getShortPathName and installs the translators.
    zv_Application(int& argc, char** argv);
    // Destroys the settings store.
    ~zv_Application() override;

    static QString getCompanyName();
    static QString getProductName();
    // The maker's rights line, also the copyright text of profiles made without one.
    static QString getCopyrightLine();

    // Folders; none is created except the temporary folder.
    static QString getResourcesPath();
    static QString getManualsPath();
    static QString getDesktopPath();
    static QString getHomePath();
    static QString getPublicDocumentsPath();
    // The first of the folders that exists; empty when none does. A file dialogue given a missing
    // folder would open on the program's working folder instead.
    static QString firstExistingFolder(const QStringList& candidates);
    // The per-user cache folder, created with owner-only rights when missing, so that no fixed
    // name lies in a folder other users can write.
    static QString getTempPath();
    static QString getCompanyJobsPath();
    static QString getDataPath();
    static QString getJobsPath();
    static QString getTemplatesPath();
    static QString getFilmCurvesPath();
    static QString getIlluminantsPath();
    static QString getSetsPath();
    // The chart descriptions, and the reference files they name (also the engine's folder).
    static QString getTargetsPath();
    static QString getReferencesPath();

    // Linux has no short (8.3) names: the path itself.
    static QString getShortPathName(const QString& path);

    // Position of the first argument equal to `option` (the program at 0), -1 when none is.
    static int getArgumentIndex(const QString& option);
    // The argument after "-chartImage" / "-jobName" in `arguments` (the program's own unless
    // given); empty when absent or last.
    static QString getChartImageArgument(const QStringList& arguments = QCoreApplication::arguments());
    static QString getJobNameArgument(const QStringList& arguments = QCoreApplication::arguments());

    // The version's first `parts` parts joined by "." (at least the first part).
    static QString getVersionString(int parts);
    // Maker, product and version, ", build " and the build number when one was compiled in, and
    // the rights line.
    static QString getAboutText();
    // The about text for a given build number (empty: without the build part).
    static QString aboutText(const QString& buildNumber);

    // Services of the menu actions; borrowed, null (the start) leaves a diagnostic per action.
    void setServices(zv_ApplicationServicesIF* services);

signals:
    void setShowIntroMessage(bool show);

public slots:
    void catchActionAbout();
    void catchActionHelp();
    void catchActionPreferences();
    void catchActionQuit();
    void catchActionSupport();
    void catchActionUpdate();
    // From a QAction: stores its checked state as "showIntro" and emits setShowIntroMessage;
    // another sender changes nothing.
    void catchActionSwitchIntro();

private:
    void setupTranslators();
    void installQtTranslators(const QString& language);
    bool loadTranslator(const QString& file);

    zv_ApplicationServicesIF* services_ = nullptr;
};
