/*
 * Sets up the program at its start and answers where its folders lie, what it is called and which
 * arguments it was given. The constructor sets the names first, since Qt builds the cache path
 * from them, then installs the helpers for images and engine messages, and last chooses the
 * language and loads its catalogues. The folder getters build on one another, from the user's
 * documents down to the kinds of template. The slots for about, help, preferences, support and
 * updates pass the request to a services object installed from outside, and only log a warning
 * while there is none.
 */
#include "zv_Application.h"

#include "EngineLogRoute.h"
#include "Image.h"
#include "JobsLog.h"
#include "zv_ApplicationServicesIF.h"
#include "zv_Settings.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTranslator>

#include <cerrno>
#include <sys/stat.h>

namespace {

const char kCompanyName[] = "Tolvenaris";
const char kProductName[] = "Velmorix";
const char kVersion[] = VELMOR_VERSION;
const char kOrganisationDomain[] = "tolvenaris.com";

// value(0) gives an empty string when the platform names no such location.
QString firstLocation(QStandardPaths::StandardLocation location) {
    return QStandardPaths::standardLocations(location).value(0);
}

// The argument that follows `option`; empty when the option is absent or last.
QString argumentAfter(const QStringList& arguments, const QString& option) {
    // The option must equal a whole argument, case included, so "-jobName=A" is not found; of
    // several matches the first counts.
    const int index = arguments.indexOf(option);
    return index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1) : QString();
}

} // namespace

// Qt keeps referring to argc and argv, so both must outlive this object.
zv_Application::zv_Application(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(getCompanyName());
    setOrganizationDomain(QLatin1String(kOrganisationDomain));
    setApplicationName(getProductName());
    setApplicationDisplayName(getProductName());
    setApplicationVersion(QLatin1String(kVersion));
    Image::setShortPathService(&zv_Application::getShortPathName);
    routeEngineLogToQt();
    setupTranslators();
}

zv_Application::~zv_Application() {
    // This body runs before the QApplication base is torn down, so the settings go while Qt's
    // application object still exists.
    zv_Settings::destroy();
}

QString zv_Application::getCompanyName() {
    return QLatin1String(kCompanyName);
}

QString zv_Application::getProductName() {
    return QLatin1String(kProductName);
}

QString zv_Application::getCopyrightLine() {
    return QStringLiteral("Copyright (c) %1. All rights reserved.").arg(getCompanyName());
}

QString zv_Application::getResourcesPath() {
    return QCoreApplication::applicationDirPath() + QLatin1String("/Resources");
}

QString zv_Application::getManualsPath() {
    return QCoreApplication::applicationDirPath() + QLatin1String("/PDF Manuals");
}

QString zv_Application::getDesktopPath() {
    return firstLocation(QStandardPaths::DesktopLocation);
}

QString zv_Application::getHomePath() {
    return firstLocation(QStandardPaths::HomeLocation);
}

QString zv_Application::getPublicDocumentsPath() {
    const QString documents = firstLocation(QStandardPaths::DocumentsLocation);
    // An empty location stays empty, because QDir would take an empty path for the current folder.
    return documents.isEmpty() ? documents : QDir::cleanPath(QDir(documents).absolutePath());
}

// The order of the candidates is the order of preference: the first that is an existing folder is
// returned as it was given, and an empty string when none is.
QString zv_Application::firstExistingFolder(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    }
    return QString();
}

QString zv_Application::getTempPath() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (path.isEmpty()) {
        qCWarning(lcJobs, "zv_Application::getTempPath(): the platform names no cache folder");
        return path;
    }
    if (!QFileInfo::exists(path)) {
        const QFileInfo info(path);
        const QByteArray name = QFile::encodeName(path);
        // mkpath makes the parents with default rights, and mkdir makes the last folder with 0700,
        // so that only its owner can enter it; a folder that already exists keeps its rights.
        // EEXIST is no failure, as another process may have made the folder since the test above.
        // A real failure is only logged and the path still returned, so a caller must not take the
        // folder's existence for granted.
        if (!QDir().mkpath(info.absolutePath()) ||
            (mkdir(name.constData(), 0700) != 0 && errno != EEXIST))
            qCWarning(lcJobs, "zv_Application::getTempPath(): cannot create %s",
                      qUtf8Printable(path));
    }
    return getShortPathName(path);
}

QString zv_Application::getCompanyJobsPath() {
    return getPublicDocumentsPath() + QLatin1Char('/') + getCompanyName() + QLatin1String(" Jobs");
}

// The jobs and templates lie under "<documents>/<company> Jobs/Jobs <product>". This getter and
// those below, down to getReferencesPath, only join text; they neither create a folder nor check
// that it exists.
QString zv_Application::getDataPath() {
    return getCompanyJobsPath() + QLatin1String("/Jobs ") + getProductName();
}

QString zv_Application::getJobsPath() {
    return getDataPath() + QLatin1String("/Jobs");
}

QString zv_Application::getTemplatesPath() {
    return getDataPath() + QLatin1String("/Templates");
}

QString zv_Application::getFilmCurvesPath() {
    return getTemplatesPath() + QLatin1String("/Film Curves");
}

QString zv_Application::getIlluminantsPath() {
    return getTemplatesPath() + QLatin1String("/Illuminants");
}

QString zv_Application::getSetsPath() {
    return getTemplatesPath() + QLatin1String("/Sets");
}

QString zv_Application::getTargetsPath() {
    return getTemplatesPath() + QLatin1String("/Targets");
}

QString zv_Application::getReferencesPath() {
    return getTemplatesPath() + QLatin1String("/References");
}

// Returns the path unchanged. The constructor hands this function to Image and getTempPath sends
// its result through it, so a change here reaches both.
QString zv_Application::getShortPathName(const QString& path) {
    return path;
}

// -1 when the option is absent; index 0 is the program's own name.
int zv_Application::getArgumentIndex(const QString& option) {
    return QCoreApplication::arguments().indexOf(option);
}

QString zv_Application::getChartImageArgument(const QStringList& arguments) {
    return argumentAfter(arguments, QStringLiteral("-chartImage"));
}

QString zv_Application::getJobNameArgument(const QStringList& arguments) {
    return argumentAfter(arguments, QStringLiteral("-jobName"));
}

// For version 2.1.3, parts = 2 gives "2.1" and parts = 5 gives all of it. The first part is always
// there, so 0 gives "2" just as 1 does.
QString zv_Application::getVersionString(int parts) {
    const QStringList version = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    QString result = version.first();
    for (int i = 1; i < version.size() && i < parts; ++i)
        result += QLatin1Char('.') + version.at(i);
    return result;
}

QString zv_Application::getAboutText() {
    return aboutText(QStringLiteral(VELMOR_BUILD_NUMBER));
}

QString zv_Application::aboutText(const QString& buildNumber) {
    QString text = getCompanyName() + QLatin1Char(' ') + getProductName() + QLatin1String(" v") +
                   QCoreApplication::applicationVersion();
    if (!buildNumber.isEmpty())
        text += QLatin1String(", build ") + buildNumber;
    return text + QLatin1String(" - ") + getCopyrightLine();
}

// The pointer is kept but never deleted here, so the caller must keep the object alive or pass
// null before it goes; the slots test for null.
void zv_Application::setServices(zv_ApplicationServicesIF* services) {
    services_ = services;
}

void zv_Application::catchActionAbout() {
    if (services_)
        services_->showAbout(QStringLiteral("2.0.0"));
    else
        qCWarning(lcJobs, "zv_Application::catchActionAbout(): no application services installed");
}

void zv_Application::catchActionHelp() {
    if (services_)
        services_->showHelp();
    else
        qCWarning(lcJobs, "zv_Application::catchActionHelp(): no application services installed");
}

void zv_Application::catchActionPreferences() {
    if (services_)
        services_->showPreferences();
    else
        qCWarning(lcJobs,
                  "zv_Application::catchActionPreferences(): no application services installed");
}

void zv_Application::catchActionQuit() {
    // Only asks the event loop to end; the code after exec() still runs.
    QCoreApplication::quit();
}

void zv_Application::catchActionSupport() {
    if (services_)
        services_->showSupport(QStringLiteral("2.0.0"));
    else
        qCWarning(lcJobs,
                  "zv_Application::catchActionSupport(): no application services installed");
}

void zv_Application::catchActionUpdate() {
    if (services_)
        services_->searchUpdate();
    else
        qCWarning(lcJobs, "zv_Application::catchActionUpdate(): no application services installed");
}

void zv_Application::catchActionSwitchIntro() {
    // sender() is set only while a signal is calling the slot, so a direct call, or a sender that
    // is no QAction, has no effect.
    const auto* action = qobject_cast<const QAction*>(sender());
    if (!action)
        return;
    const bool show = action->isChecked();
    // Stored before the signal goes out, so that a receiver that looks at the setting finds the
    // new choice.
    zv_Settings::instance()->setShowIntro(show);
    emit setShowIntroMessage(show);
}

void zv_Application::setupTranslators() {
    zv_Settings* settings = zv_Settings::instance();
    QString language = settings->getLanguage();
    if (language.isEmpty()) {
        // "C" and "POSIX" name no language: the program then speaks English.
        const QLocale system = QLocale::system();
        // The locale's name has the form language_COUNTRY, so "de_AT" gives "de".
        language = system.language() == QLocale::C ? QStringLiteral("en") : system.name().left(2);
        settings->setLanguage(language);
    }
    // Makes every QLocale built without arguments follow the program's language, not the system's.
    QLocale::setDefault(QLocale(language));
    qCDebug(lcJobs, "main::actual locale: <%s>", qUtf8Printable(language));

    // Qt's built-in texts are English already, so English needs none of its catalogues.
    if (language != QLatin1String("en"))
        installQtTranslators(language);
    const QString catalogue = getResourcesPath() + QLatin1String("/velmor_");
    // Falls back to English when the language's own catalogue does not load; the second test keeps
    // English from being tried twice. Qt asks the translator installed last first, so this
    // catalogue takes precedence over those of installQtTranslators.
    if (!loadTranslator(catalogue + language) && language != QLatin1String("en"))
        loadTranslator(catalogue + QLatin1String("en"));
}

void zv_Application::installQtTranslators(const QString& language) {
    // The catalogues deployed with the program first, then Qt's own; a name found in both is
    // taken once, from the program's folder.
    const QStringList folders = {getResourcesPath(),
                                 QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
    // For "de" this matches names such as "qt_de.qm" and "qtbase_de.qm". A folder that does not
    // exist simply yields no names.
    const QStringList pattern = {QStringLiteral("qt*_%1.qm").arg(language)};
    QSet<QString> taken;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(pattern, QDir::Files, QDir::Unsorted)) {
            if (taken.contains(name))
                continue;
            // Noted before the load, so a file that fails to load from the first folder is not
            // replaced by its namesake in the second.
            taken.insert(name);
            loadTranslator(dir.filePath(name));
        }
    }
}

bool zv_Application::loadTranslator(const QString& file) {
    // installTranslator does not take ownership. The application as parent keeps the translator
    // alive while it is in use and deletes it at the end; one that fails to load is deleted at
    // once.
    auto* translator = new QTranslator(this);
    if (translator->load(file)) {
        installTranslator(translator);
        return true;
    }
    qCWarning(lcJobs, "failed to load qt-translator <%s>", qUtf8Printable(file));
    delete translator;
    return false;
}
