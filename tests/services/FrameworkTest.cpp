/*
 * Checks how a branding file and its companions decide texts, application names, language,
 * preference stores, manual and translations. A test writes files below the temporary program
 * folder first and then builds a kRYNFramework, often with an XMLController beside it, because the
 * constructors read what is on disk at that moment. Where both are built, the same lookup is put
 * to both and their answers are compared with the expected text. The constructors also change
 * process-wide names, which the fixture puts back, and the preference tests use unique domains so
 * that stored values do not leak between them.
 */
#include "BrandingFixture.h"
#include "MessageLog.h"
#include "UrlRecorder.h"
#include "XMLController.h"
#include "kRYNFramework.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Files = std::vector<std::pair<QString, std::string>>;

// One row of the lookup table: the files to lay out, the element to ask for and the text both
// readers must return. An empty expected text stands for an element that is not found.
struct LookupCase {
    const char* what;
    Files files;
    QString name;
    QString expected;
    QString diagnostic; // a diagnostic that names this text, or empty
};

class FrameworkTest : public BrandingFixture {
protected:
    // Paths are relative to the program folder, and missing folders are made on the way.
    void writeAll(const Files& files) {
        for (const auto& [relative, bytes] : files)
            write(relative, bytes);
    }
};

// The branding file and the custom files, through the framework and through the controller.
TEST_F(FrameworkTest, LooksUpBrandingElementsLikeTheController) {
    // The root is "custom" here and "applicationstyle" in the branding file, so the lookup cannot
    // depend on one root name.
    const auto customFile = [](const char* text) {
        return "<?xml version=\"1.0\"?><custom><manual>" + std::string(text) +
               "</manual></custom>";
    };
    // The rows fix the search order. Resources comes before the program folder, and the branding
    // file before a custom file. Custom files are named after the product and the language: with
    // product "P" and locale "de_DE", P_de.xml is taken first and P_en.xml when there is no German
    // one. An empty element is passed over, so "<version></version><version>6</version>" gives
    // "6".
    const std::vector<LookupCase> cases = {
        {"in Resources", {{"Resources/style.xml", style("<version>1.2</version>")}}, "version",
         "1.2", ""},
        {"beside the program only", {{"style.xml", style("<version>3.4</version>")}}, "version",
         "3.4", ""},
        {"Resources before the program folder",
         {{"Resources/style.xml", style("<version>1</version>")},
          {"style.xml", style("<version>2</version>")}},
         "version", "1", ""},
        {"missing", {}, "version", "", "failed to open"},
        {"empty", {{"Resources/style.xml", ""}}, "version", "", "failed to parse"},
        {"not XML", {{"Resources/style.xml", "version = 1"}}, "version", "", "failed to parse"},
        {"another root", {{"Resources/style.xml", "<other><version>5</version></other>"}},
         "version", "5", ""},
        {"twice, first empty",
         {{"Resources/style.xml", style("<version></version><version>6</version>")}}, "version",
         "6", ""},
        {"case-sensitive", {{"Resources/style.xml", style("<Version>7</Version>")}}, "version", "",
         ""},
        {"custom file of the language",
         {{"Resources/style.xml", style("<product>P</product>")},
          {"Resources/P_de.xml", customFile("m-de")},
          {"Resources/P_en.xml", customFile("m-en")}},
         "manual", "m-de", ""},
        {"English custom file only",
         {{"Resources/style.xml", style("<product>P</product>")},
          {"Resources/P_en.xml", customFile("m-en")}},
         "manual", "m-en", ""},
        {"branding file before custom file",
         {{"Resources/style.xml", style("<product>P</product><manual>m</manual>")},
          {"Resources/P_de.xml", customFile("m-de")}},
         "manual", "m", ""},
    };
    for (const LookupCase& lookup : cases) {
        SCOPED_TRACE(lookup.what);
        // Files of the row before would otherwise still be found, for example a style.xml beside
        // the program in the row "missing". Resources goes too and is made again.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder() + "/Resources");
        writeAll(lookup.files);
        // Created before the framework and the controller, so that the messages of both
        // constructors are caught.
        MessageLog log;
        const kRYNFramework framework(folder(), "de_DE");
        EXPECT_EQ(framework.findStyleElement(lookup.name), lookup.expected);
        const XMLController controller(folder(), "de_DE");
        EXPECT_EQ(controller.findElement(lookup.name), lookup.expected);
        if (!lookup.diagnostic.isEmpty()) {
            // Two messages: one from the framework and one from the controller, which read the
            // file separately.
            EXPECT_EQ(MessageLog::containing(lookup.diagnostic).size(), 2)
                << qPrintable(MessageLog::text());
        }
        // No row has a "vendor" element, so this is the built-in name, and it holds even when the
        // file is missing or cannot be parsed.
        EXPECT_EQ(framework.vendor(), "Tolvenaris");
        EXPECT_EQ(controller.vendor(), "Tolvenaris");
    }
}

// A bare file name is looked up in Resources, while a name with a folder separator is used as the
// path it is. Both files are called c.xml, so the text alone tells which one was read.
TEST_F(FrameworkTest, CustomFileWithSeparatorIsAPath) {
    write("Resources/c.xml", "<r><k>inside</k></r>");
    const TempDir other;
    const std::string outside = other.write("c.xml", "<r><k>outside</k></r>");
    const kRYNFramework framework(folder(), "en_GB");
    const XMLController controller(folder(), "en_GB");
    EXPECT_EQ(framework.kRYNFindCustomElement("c.xml", "k"), "inside");
    EXPECT_EQ(controller.findCustomElement("c.xml", "k"), "inside");
    EXPECT_EQ(framework.kRYNFindCustomElement(QString::fromStdString(outside), "k"), "outside");
    EXPECT_EQ(controller.findCustomElement(QString::fromStdString(outside), "k"), "outside");
    // Started after the earlier lookups, so it covers this call alone: a missing custom file gives
    // an empty text without a diagnostic, unlike a missing branding file.
    MessageLog log;
    EXPECT_EQ(framework.kRYNFindCustomElement("missing.xml", "k"), "");
    EXPECT_TRUE(MessageLog::messages().isEmpty()) << qPrintable(MessageLog::text());
}

// An empty "product" used to blank the application name, moving every per-user folder.
TEST_F(FrameworkTest, NamesComeOnlyFromNonEmptyElements) {
    // Known values to start from, so that a name left alone can be told from one that was
    // overwritten.
    QCoreApplication::setApplicationName("Velmorix");
    QCoreApplication::setOrganizationDomain("before.example");
    // Three cases in one file: "product" is empty, "vendor" has a text and "prefdomain" is absent.
    // Only the vendor may change a name.
    write("Resources/style.xml", style("<product></product><vendor>Maker</vendor>"));
    const kRYNFramework framework(folder(), "en_GB");
    EXPECT_EQ(QCoreApplication::applicationName(), "Velmorix");
    EXPECT_EQ(framework.product(), "Velmorix");
    EXPECT_EQ(QCoreApplication::organizationName(), "Maker");
    EXPECT_EQ(QCoreApplication::organizationDomain(), "before.example");

    // The organisation domain is joined from vendor and prefdomain: "Maker" and "com" give
    // "Maker.com".
    write("Resources/style.xml",
          style("<product>Other</product><vendor>Maker</vendor><prefdomain>com</prefdomain>"));
    const kRYNFramework branded(folder(), "en_GB");
    EXPECT_EQ(QCoreApplication::applicationName(), "Other");
    EXPECT_EQ(QCoreApplication::organizationDomain(), "Maker.com");
}

TEST_F(FrameworkTest, ChoosesTheLanguage) {
    // A null pointer leaves the entry out, while "" stores an empty value. The two are different
    // inputs that must lead to the same fallback.
    struct Case {
        const char* what;
        const char* language;     // product settings "language", or null
        const char* languageCode; // product settings "languageCode", or null
        const char* styled;       // style element "language", or null
        const char* locale;
        const char* expected;
        const char* controllerExpected;
    };
    // Each source gives way to the next: stored "language", stored "languageCode", style element,
    // locale. With fr, it, es and de_DE all present the framework answers "fr"; without the first
    // it answers "it", and so on down to "de". The locales "C" and "POSIX" name no language and
    // give "en".
    const Case cases[] = {
        {"all", "fr", "it", "es", "de_DE", "fr", "de"},
        {"languageCode", nullptr, "it", "es", "de_DE", "it", "de"},
        {"empty stored values", "", "", nullptr, "de_DE", "de", "de"},
        {"style element", nullptr, nullptr, "es", "de_DE", "es", "de"},
        {"locale", nullptr, nullptr, nullptr, "de_DE", "de", "de"},
        {"C locale", nullptr, nullptr, nullptr, "C", "en", "en"},
        {"POSIX locale", nullptr, nullptr, nullptr, "POSIX", "en", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh vendor per row, because the stores outlive the loop pass and a "language" left
        // by the first row would decide the later ones.
        const std::string domain = uniqueDomain();
        const QString vendor = QString::fromStdString("V" + domain);
        std::string elements = "<product>P</product><vendor>" + vendor.toStdString() +
                               "</vendor><prefdomain>d</prefdomain>";
        if (c.styled)
            elements += std::string("<language>") + c.styled + "</language>";
        write("Resources/style.xml", style(elements));
        {
            // The organisation is the vendor alone, without ".d". The framework reads this store
            // but the controller does not, which is why its expected language stays that of the
            // locale. The block ends the QSettings object, which writes its values out before the
            // framework reads them.
            QSettings own(QSettings::NativeFormat, QSettings::UserScope, vendor, "P");
            if (c.language)
                own.setValue("language", c.language);
            if (c.languageCode)
                own.setValue("languageCode", c.languageCode);
        }
        const kRYNFramework framework(folder(), c.locale);
        EXPECT_EQ(framework.language(), c.expected);
        // The controller reads only the framework's product-scope store, then the locale.
        const XMLController controller(folder(), c.locale);
        EXPECT_EQ(controller.language(), c.controllerExpected);
    }
}

// The counterpart to the table above: here the value lies in the store the controller does read,
// whose organisation is vendor and prefdomain joined by a dot.
TEST_F(FrameworkTest, ControllerTakesTheLanguageOfTheProductScopeStore) {
    const QString vendor = QString::fromStdString("V" + uniqueDomain());
    write("Resources/style.xml",
          style("<product>P</product><vendor>" + vendor.toStdString() +
                "</vendor><prefdomain>d</prefdomain>"));
    write("Resources/P_it.xml", "<c><manual>m-it</manual></c>");
    write("Resources/P_de.xml", "<c><manual>m-de</manual></c>");
    // The temporary object is destroyed at the end of the statement, and that writes the value
    // before the controller is built.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, vendor + ".d", "P")
        .setValue("languageCode", "it");
    const XMLController controller(folder(), "de_DE");
    EXPECT_EQ(controller.language(), "it");
    // The stored language also picks the custom file: P_it.xml wins over P_de.xml although the
    // locale is German.
    EXPECT_EQ(controller.findElement("manual"), "m-it");
}

// The last argument of the preference calls picks the store: false is the product's, P.conf, and
// true is the one shared through kRYNFramework.conf.
TEST_F(FrameworkTest, StoresLiveInTheirFilesAndReadAsText) {
    const std::string domain = uniqueDomain();
    write("Resources/style.xml",
          style("<product>P</product><vendor>V</vendor><prefdomain>" + domain + "</prefdomain>"));
    kRYNFramework framework(folder(), "en_GB");
    EXPECT_EQ(framework.getPrefsValue("never", false), "");
    framework.setPrefsValue("checkUpdate", "1", false);
    framework.setPrefsValue("phost", "proxy.example", true);
    // Stored as a bool past setPrefsValue, to show that getPrefsValue turns other types into text:
    // true reads as "true".
    framework.prefsStore(false)->setValue("flag", true);
    EXPECT_EQ(framework.getPrefsValue("checkUpdate", false), "1");
    EXPECT_EQ(framework.getPrefsValue("phost", true), "proxy.example");
    EXPECT_EQ(framework.getPrefsValue("flag", false), "true");
    // The key was written to the shared store, and the product store does not fall back to it.
    EXPECT_EQ(framework.getPrefsValue("phost", false), "");

    // QSettings keeps changes in memory for a while, so both stores are flushed before their files
    // are opened below.
    framework.prefsStore(false)->sync();
    framework.prefsStore(true)->sync();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisation = config + "/V." + QString::fromStdString(domain);
    EXPECT_EQ(framework.prefsStore(false)->fileName(), organisation + "/P.conf");
    EXPECT_EQ(framework.prefsStore(true)->fileName(), organisation + "/kRYNFramework.conf");
    QFile product(organisation + "/P.conf");
    ASSERT_TRUE(product.open(QIODevice::ReadOnly));
    EXPECT_TRUE(product.readAll().contains("checkUpdate=1"));
    EXPECT_TRUE(QFile::exists(organisation + "/kRYNFramework.conf"));
    // The preferences path is the configuration root, not the organisation's folder below it.
    EXPECT_EQ(framework.getPrefsPath(), config);
}

TEST_F(FrameworkTest, OpensTheManualThatExists) {
    write("Resources/style.xml", style("<product>P</product><manual>docs/m.pdf</manual>"));
    UrlRecorder recorder("file");
    {
        // A manual named after vendor and product goes before the "manual" element. The branding
        // file has no vendor, so the built-in "Tolvenaris" is part of the name.
        const QString fixture = write("Resources/manual Tolvenaris P.pdf", "%PDF-1.4\n");
        write("docs/m.pdf", "%PDF-1.4\n");
        kRYNFramework framework(folder(), "en_GB");
        framework.showHelp();
        ASSERT_EQ(recorder.urls.size(), 1);
        EXPECT_EQ(recorder.urls.at(0).toLocalFile(), fixture);
        // The same framework object must notice the removal, so the manual is searched for at each
        // showHelp call and not once at construction.
        QFile::remove(fixture);
        framework.showHelp();
        ASSERT_EQ(recorder.urls.size(), 2);
        EXPECT_EQ(recorder.urls.at(1).toLocalFile(), folder() + "/docs/m.pdf");
        QFile::remove(folder() + "/docs/m.pdf");
        // With neither manual left nothing is opened, and the count stays at 2.
        framework.showHelp();
        EXPECT_EQ(recorder.urls.size(), 2);
    }
}

// Tiny catalogues compiled by lrelease: one source text translated differently in each.
class CatalogueTest : public BrandingFixture {
protected:
    // A skip in SetUp keeps the test body from running, so the tests below can rely on lrelease_
    // being set.
    void SetUp() override {
        lrelease_ = QStandardPaths::findExecutable("lrelease");
        if (lrelease_.isEmpty())
            GTEST_SKIP() << "lrelease (qttools5-dev-tools) is not installed";
    }
    // Takes a path without a suffix, writes the .ts source there and compiles it to a .qm beside
    // it. Neither text is escaped, so the translation must be valid XML content.
    void catalogue(const QString& relative, const QString& translation) {
        const QString ts = write(relative + ".ts",
                                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                 "<TS version=\"2.1\"><context><name>Probe</name><message>"
                                 "<source>Hello</source><translation>" +
                                     translation.toStdString() +
                                     "</translation></message></context></TS>\n");
        const QString qm = folder() + '/' + relative + ".qm";
        // execute waits for lrelease and returns its exit code, so the .qm is complete when this
        // passes.
        ASSERT_EQ(QProcess::execute(lrelease_, {"-silent", ts, "-qm", qm}), 0);
    }
    // Qt asks the translator installed last first, so the answer names the catalogue that is on
    // top. Without a match the source text "Hello" comes back.
    static QString probe() { return QCoreApplication::translate("Probe", "Hello"); }

    QString lrelease_;
};

TEST_F(CatalogueTest, CustomCatalogueWinsThenTheProducts) {
    write("Resources/style.xml", style("<product>P</product><language>de</language>"));
    catalogue("Resources/velmor_de", "program");
    catalogue("Resources/P_de", "product");
    catalogue("Resources/custom_de", "custom");
    // Stands for a translator the program installed before the framework. The framework's own one
    // is installed later and therefore goes before it.
    QTranslator program;
    ASSERT_TRUE(program.load(folder() + "/Resources/velmor_de.qm"));
    QCoreApplication::installTranslator(&program);
    {
        const kRYNFramework framework(folder(), "de_DE");
        EXPECT_EQ(probe(), "custom");
    }
    // The framework has gone at the end of the block and took its translator with it, so the
    // program's text shows again.
    EXPECT_EQ(probe(), "program");
    QFile::remove(folder() + "/Resources/custom_de.qm");
    {
        const kRYNFramework framework(folder(), "de_DE");
        EXPECT_EQ(probe(), "product");
    }
    // With both German files gone the order goes on in English: first the product's P_en, then the
    // catalogue in the framework's own folder. Both still win over the program's German text.
    QFile::remove(folder() + "/Resources/P_de.qm");
    catalogue("Resources/P_en", "product-en");
    catalogue("Resources/libkRYNFramework/kRYNFramework_en", "framework-en");
    {
        const kRYNFramework framework(folder(), "de_DE");
        EXPECT_EQ(probe(), "product-en");
    }
    QFile::remove(folder() + "/Resources/P_en.qm");
    {
        const kRYNFramework framework(folder(), "de_DE");
        EXPECT_EQ(probe(), "framework-en");
    }
}

} // namespace
