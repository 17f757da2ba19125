/*
 * Starts the application in a private home and checks what it makes of its surroundings: language,
 * arguments, folders, settings and menu services. The fixture's start() replaces the application
 * with one built from the given arguments, so environment variables and stored settings have to be
 * in place before it is called. The language tests share one body, fed from a table of
 * environments and expected translations. The message log serves as a second output, telling which
 * catalogues failed and which menu actions found no services.
 */
#include "zv_Application.h"
#include "MessageLog.h"
#include "PrivateHome.h"
#include "zv_ApplicationServicesIF.h"
#include "zv_Settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The application of one test, made from its arguments in a private home.
class Application : public ::testing::Test {
protected:
    // The program name comes first in `arguments`.
    zv_Application& start(std::vector<std::string> arguments = {"velmorix"}) {
        // The old application goes first: Qt allows one application object at a time, and the old
        // one was given pointers into the vectors refilled below.
        app_.reset();
        arguments_ = std::move(arguments);
        argv_.clear();
        // The pointers stay valid because arguments_ is left alone after this loop. The closing
        // null is not counted: two arguments give argc 2 and three entries in argv_.
        for (std::string& argument : arguments_)
            argv_.push_back(argument.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(arguments_.size());
        // Qt requires argc and argv to outlive the application object, which is why both are kept
        // as members and not as locals.
        app_ = std::make_unique<zv_Application>(argc_, argv_.data());
        return *app_;
    }
    // A language stored before the application starts.
    void storeLanguage(const char* language) {
        // Qt files settings under these two names, and no application exists yet to set them.
        QCoreApplication::setOrganizationName("Tolvenaris");
        QCoreApplication::setApplicationName("Velmorix");
        zv_Settings::instance()->setLanguage(language);
        // Dropping the instance makes start() work with a new one, which has to find the language
        // in the store.
        zv_Settings::destroy();
    }
    // Ends the application while its arguments, the log and the private home still exist.
    void TearDown() override { app_.reset(); }

    PrivateHome home_;
    MessageLog log_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    int argc_ = 0;
    std::unique_ptr<zv_Application> app_;
};

// One start of the program: environment and stored language go in; the chosen language, two
// translations and the failed catalogues come out.
struct LanguageCase {
    const char* name;
    const char* lcAll; // null: unset
    const char* lang;
    const char* stored; // null: nothing stored
    const char* language;
    const char* programText;         // "Profile" in the program's catalogue
    const char* qtProbeText;         // "Probe" in the Qt-style catalogue of "Resources"
    std::vector<const char*> failed; // catalogues reported as not loaded
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.name;
}

class Languages : public Application, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Languages, CatalogueOfTheLanguageOrEnglish) {
    const LanguageCase& c = GetParam();
    // These are set before start() and last to the end of the test. The three variables below are
    // cleared so that the machine's own values cannot decide the language.
    const ScopedEnv lcAll("LC_ALL", c.lcAll);
    const ScopedEnv lang("LANG", c.lang);
    const ScopedEnv messages("LC_MESSAGES", nullptr);
    const ScopedEnv numeric("LC_NUMERIC", nullptr);
    const ScopedEnv language("LANGUAGE", nullptr);
    if (c.stored)
        storeLanguage(c.stored);
    start();
    EXPECT_EQ(zv_Settings::instance()->getLanguage(), c.language);
    EXPECT_EQ(QLocale().name().left(2), c.language);
    // value(0) yields an empty string when nothing was logged, so the comparison fails without an
    // out-of-range access.
    EXPECT_EQ(MessageLog::containing("main::actual locale: <").value(0),
              QString("main::actual locale: <%1>").arg(c.language));
    EXPECT_EQ(QCoreApplication::translate("zv_ApplicationTest", "Profile"), c.programText);
    EXPECT_EQ(QCoreApplication::translate("QtProbe", "Probe"), c.qtProbeText);
    QStringList failed = MessageLog::containing("failed to load qt-translator");
    // The total together with one match per name rules out failures of other catalogues and double
    // reports.
    EXPECT_EQ(failed.size(), static_cast<int>(c.failed.size())) << MessageLog::text().toStdString();
    for (const char* name : c.failed)
        EXPECT_EQ(failed.filter(name).size(), 1) << name;
}

// A stored language wins over the environment, and the C and POSIX locales count as English. A
// failed program catalogue keeps the chosen language but shows the English text: FrenchSystem
// stays "fr" with "Profile (en)", while the catalogue in "Resources" still gives "Sonde".
const LanguageCase kLanguageCases[] = {
    {"FrenchSystem",
     "fr_FR.UTF-8",
     "fr_FR.UTF-8",
     nullptr,
     "fr",
     "Profile (en)",
     "Sonde",
     {"/qtbroken_fr.qm>", "/velmor_fr>"}},
    {"StoredEnglish", "fr_FR.UTF-8", "fr_FR.UTF-8", "en", "en", "Profile (en)", "Probe", {}},
    {"StoredGerman", nullptr, "fr_FR.UTF-8", "de", "de", "Profil", "Probe", {}},
    {"EmptyCatalogue", nullptr, "C", "es", "es", "Profile (en)", "Probe", {"/velmor_es>"}},
    {"CLocale", "C", "C", nullptr, "en", "Profile (en)", "Probe", {}},
    {"PosixLocale", nullptr, "POSIX", nullptr, "en", "Profile (en)", "Probe", {}},
};
// The case name becomes the last part of the test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Application, Languages, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Application, FrenchSystemAlsoGetsQtsOwnCatalogues) {
    const ScopedEnv lcAll("LC_ALL", "fr_FR.UTF-8");
    const QString qtbase = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + "/qtbase_fr.qm";
    if (!QFileInfo::exists(qtbase))
        GTEST_SKIP() << "Qt's French catalogues are missing (qttranslations5-l10n): "
                     << qtbase.toStdString();
    start();
    // The context is one of Qt's own, so this translation has to come from Qt's catalogue and not
    // the program's.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
}

TEST_F(Application, IdentityFollowsTheDesign) {
    start();
    EXPECT_EQ(QCoreApplication::organizationName(), "Tolvenaris");
    EXPECT_FALSE(QCoreApplication::organizationDomain().isEmpty());
    EXPECT_EQ(QCoreApplication::applicationName(), "Velmorix");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Velmorix");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "5.2.2");
    EXPECT_EQ(zv_Application::getCompanyName(), "Tolvenaris");
    EXPECT_EQ(zv_Application::getProductName(), "Velmorix");
    // The first start stores the language it chose, in the native store of the user.
    zv_Settings::destroy();
    // The instance was destroyed first so that its values are in the file when this separate
    // QSettings reads it.
    EXPECT_TRUE(QSettings(QString::fromStdString(home_.settingsFile()), QSettings::IniFormat)
                    .contains("language"));
}

TEST_F(Application, ArgumentsAfterTheirOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int jobNameIndex;
        const char* jobName;
        const char* chartImage;
    };
    // The index is that of the option, not of its value, with the program name as 0. An option at
    // the end has an index but an empty value, case matters, and the first of two equal options
    // wins: "A", not "B".
    const Case cases[] = {
        {{"velmorix", "-jobName", "Studio"}, 1, "Studio", ""},
        {{"velmorix", "-chartImage", "shot.cr2", "-jobName"}, 3, "", "shot.cr2"},
        {{"velmorix", "-JOBNAME", "Studio", "-ChartImage", "shot.cr2"}, -1, "", ""},
        {{"velmorix", "-jobName", ""}, 1, "", ""},
        {{"velmorix", "-jobName", "A", "-jobName", "B"}, 1, "A", ""},
        {{"velmorix"}, -1, "", ""},
        {{"-jobName", "velmorix"}, 0, "velmorix", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        start(c.arguments);
        EXPECT_EQ(zv_Application::getArgumentIndex("-jobName"), c.jobNameIndex);
        EXPECT_EQ(zv_Application::getJobNameArgument(), c.jobName);
        EXPECT_EQ(zv_Application::getChartImageArgument(), c.chartImage);
    }
    // Bytes that are no UTF-8 still make an argument.
    start({"velmorix", "-jobName", "Caf\xe9\xff", "-chartImage", "\xc3"});
    // Only the ASCII start is compared, since the two bytes after it have no fixed decoding. The
    // other argument is the first half of a two-byte sequence and must not vanish.
    EXPECT_TRUE(zv_Application::getJobNameArgument().startsWith("Caf"));
    EXPECT_FALSE(zv_Application::getChartImageArgument().isEmpty());
}

TEST_F(Application, VersionAndAboutTexts) {
    start();
    struct Case {
        const char* version;
        int parts;
        const char* expected;
    };
    // Fewer than one part still gives one, and more parts than there are give the whole version.
    // An empty part counts too: "5..2" has three, so asking for 3 returns it unchanged.
    const Case cases[] = {
        {"5.2.2", -1, "5"},    {"5.2.2", 0, "5"},     {"5.2.2", 1, "5"}, {"5.2.2", 2, "5.2"},
        {"5.2.2", 3, "5.2.2"}, {"5.2.2", 4, "5.2.2"}, {"", 3, ""},       {"5..2", 3, "5..2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.parts));
        QCoreApplication::setApplicationVersion(c.version);
        EXPECT_EQ(zv_Application::getVersionString(c.parts), c.expected);
    }
    // The version is global to the process and the loop left "5..2" in it; the texts below need
    // the real one.
    QCoreApplication::setApplicationVersion("5.2.2");
    const QString rights = zv_Application::getCopyrightLine();
    EXPECT_TRUE(rights.contains("Tolvenaris"));
    EXPECT_EQ(zv_Application::aboutText(""), "Tolvenaris Velmorix v5.2.2 - " + rights);
    EXPECT_EQ(zv_Application::aboutText("4711"),
              "Tolvenaris Velmorix v5.2.2, build 4711 - " + rights);
    EXPECT_EQ(zv_Application::getAboutText(), zv_Application::aboutText(VELMOR_BUILD_NUMBER));
}

TEST_F(Application, FoldersOfTheProgramAndTheUser) {
    start();
    // The expected paths are spelled out from the private home, not built from other getters, so
    // an error shared by several getters still shows.
    const QString home = QString::fromStdString(home_.dir().path().string());
    const QString program = QCoreApplication::applicationDirPath();
    const QString documents = home + "/Documents";
    const QString data = documents + "/Tolvenaris Jobs/Jobs Velmorix";
    struct Case {
        const char* name;
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {"resources", zv_Application::getResourcesPath(), program + "/Resources"},
        {"manuals", zv_Application::getManualsPath(), program + "/PDF Manuals"},
        {"desktop", zv_Application::getDesktopPath(), home + "/Desktop"},
        {"home", zv_Application::getHomePath(), home},
        {"public documents", zv_Application::getPublicDocumentsPath(), documents},
        {"temporary", zv_Application::getTempPath(), home + "/.cache/Tolvenaris/Velmorix"},
        {"company jobs", zv_Application::getCompanyJobsPath(), documents + "/Tolvenaris Jobs"},
        {"data", zv_Application::getDataPath(), data},
        {"jobs", zv_Application::getJobsPath(), data + "/Jobs"},
        {"templates", zv_Application::getTemplatesPath(), data + "/Templates"},
        {"film curves", zv_Application::getFilmCurvesPath(), data + "/Templates/Film Curves"},
        {"illuminants", zv_Application::getIlluminantsPath(), data + "/Templates/Illuminants"},
        {"sets", zv_Application::getSetsPath(), data + "/Templates/Sets"},
        {"targets", zv_Application::getTargetsPath(), data + "/Templates/Targets"},
        {"references", zv_Application::getReferencesPath(), data + "/Templates/References"},
        {"short name", zv_Application::getShortPathName("/a b/Ünïcode.cr2"), "/a b/Ünïcode.cr2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path, c.expected) << c.name;
    // Only the temporary folder is made, and only its owner may enter it.
    EXPECT_FALSE(QFileInfo::exists(data));
    struct stat info {};
    ASSERT_EQ(stat((home_.path(".cache/Tolvenaris/Velmorix")).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type and keeps the permission bits: all three for the owner, none
    // for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Asked again now that the folder exists, the path must be the same.
    EXPECT_EQ(zv_Application::getTempPath(), home + "/.cache/Tolvenaris/Velmorix");
}

TEST_F(Application, SwitchIntroTakesTheStateOfItsAction) {
    zv_Application& app = start();
    QSignalSpy shown(&app, &zv_Application::setShowIntroMessage);
    QAction action(nullptr);
    action.setCheckable(true);
    action.setChecked(true);
    QObject::connect(&action, &QAction::triggered, &app, &zv_Application::catchActionSwitchIntro);
    // trigger() flips a checkable action before it emits triggered, so the slot already sees the
    // new state.
    action.trigger(); // now unchecked
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.takeFirst().at(0).toBool(), false);
    EXPECT_FALSE(zv_Settings::instance()->getShowIntro());
    action.trigger(); // checked again
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.takeFirst().at(0).toBool(), true);
    EXPECT_TRUE(zv_Settings::instance()->getShowIntro());

    // Any other sender, or none, changes nothing.
    zv_Settings::instance()->setShowIntro(false);
    QObject other;
    QObject::connect(&other, &QObject::objectNameChanged, &app,
                     &zv_Application::catchActionSwitchIntro);
    // Renaming emits objectNameChanged, which calls the slot with a sender that is no QAction; the
    // direct call after it has no sender at all.
    other.setObjectName("not an action");
    app.catchActionSwitchIntro();
    // takeFirst() emptied the spy above, so a count of 0 means no signal since then.
    EXPECT_EQ(shown.count(), 0);
    EXPECT_FALSE(zv_Settings::instance()->getShowIntro());
}

// Writes down each call with its argument, so one list comparison checks which services were
// called, in what order and with what text.
class RecordingServices : public zv_ApplicationServicesIF {
public:
    void showAbout(const QString& version) override { calls << "about " + version; }
    void showHelp() override { calls << "help"; }
    void showPreferences() override { calls << "preferences"; }
    void showSupport(const QString& version) override { calls << "support " + version; }
    void searchUpdate() override { calls << "update"; }
    QStringList calls;
};

TEST_F(Application, MenuActionsReachTheInstalledServices) {
    zv_Application& app = start();
    const auto all = [&app] {
        app.catchActionAbout();
        app.catchActionHelp();
        app.catchActionPreferences();
        app.catchActionSupport();
        app.catchActionUpdate();
    };
    // Clears what the start itself logged, so the count below covers just the five actions, one
    // message for each.
    MessageLog::clear();
    all();
    EXPECT_EQ(MessageLog::containing("no application services").size(), 5);

    RecordingServices services;
    app.setServices(&services);
    MessageLog::clear();
    all();
    EXPECT_EQ(services.calls,
              QStringList({"about 2.0.0", "help", "preferences", "support 2.0.0", "update"}));
    EXPECT_TRUE(MessageLog::messages().isEmpty()) << MessageLog::text().toStdString();

    // Quit ends the event loop.
    QTimer::singleShot(0, &app, &zv_Application::catchActionQuit);
    // The timer fires only once the loop is running; a quit before exec() would have no effect and
    // the loop would not end.
    EXPECT_EQ(app.exec(), 0);
}

} // namespace
