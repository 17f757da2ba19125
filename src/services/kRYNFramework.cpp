/*
 * Turns the branding document read by the constructor into the names, language and translators of
 * the running program, and answers later requests from the same document. The constructor works in
 * a fixed order: folder, branding document, product and vendor, language, catalogues, with later
 * steps reading members set by earlier ones. Afterwards the preference stores and panels draw on
 * vendor_, product_ and findStyleElement(), and the stores are created on first use. The about and
 * support panels also share profilerVersion_, which each of them overwrites.
 */
#include "kRYNFramework.h"

#include "AboutDialog.h"
#include "BrandingFile.h"
#include "FrameworkScopeStore.h"
#include "ServicesLog.h"
#include "SplashScreen.h"
#include "SupportDialog.h"
#include "UpdateDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <QUrl>

namespace {

// Set and cleared by instance() alone; a framework built directly through the constructor is not
// registered here.
kRYNFramework* theFramework = nullptr;

const char kDefaultVendor[] = "Tolvenaris";
const char kFallbackProduct[] = "Velmorix";

// Loads `stem` + language + ".qm" from the first folder that has it, the English catalogue when
// the language has none; true when one loaded. Only existing files are tried, so Qt's fall-backs
// never pick up a file of another name.
bool loadCatalogue(QTranslator& translator, const QStringList& folders, const QString& stem,
                   const QString& language) {
    // The language outranks the folder: for "de", Qt's catalogue is looked for as qt_de.qm in both
    // folders before qt_en.qm in either. A file that exists but fails to load does not end the
    // search.
    for (const QString& code : {language, QStringLiteral("en")}) {
        for (const QString& folder : folders) {
            const QString path = folder + stem + code + QLatin1String(".qm");
            if (QFileInfo::exists(path) && translator.load(path))
                return true;
        }
    }
    return false;
}

} // namespace

// language_ starts as the locale's language because findStyleElement() already passes it on while
// the names below are looked up; chooseLanguage() replaces it later.
kRYNFramework::kRYNFramework(const QString& applicationFolder, const QString& localeName)
    : language_(languageOfLocale(localeName)) {
    applicationFolder_ = QDir(QDir::fromNativeSeparators(applicationFolder)).absolutePath();
    // Built only to learn where per-user INI files lie: its file would be Tolvenaris.ini, so the
    // folder kept is that file's parent and does not depend on the branded vendor.
    const QSettings anchor(QSettings::IniFormat, QSettings::UserScope,
                           QLatin1String(kDefaultVendor), QString());
    prefsFolder_ = QFileInfo(anchor.fileName()).absolutePath();
    styleDocument_ = readBrandingFile(applicationFolder_);

    // An empty name would move every per-user folder and blank the product in the panels: only
    // non-empty values change the application's names.
    product_ = findStyleElement(QStringLiteral("product"));
    // The order is branding element, the name the application already has, then "Velmorix". The
    // first lookup runs with product_ still empty.
    if (product_.isEmpty())
        product_ = QCoreApplication::applicationName();
    if (product_.isEmpty())
        product_ = QLatin1String(kFallbackProduct);
    qCDebug(lcServices, "%s uses Qt version %s", qUtf8Printable(product_), qVersion());
    vendor_ = findStyleElement(QStringLiteral("vendor"));
    if (vendor_.isEmpty())
        vendor_ = QLatin1String(kDefaultVendor);
    QCoreApplication::setApplicationName(product_);
    QCoreApplication::setOrganizationName(vendor_);
    // With vendor "Tolvenaris" and the element "print" the domain becomes "Tolvenaris.print", the
    // same text prefsStore() uses as organisation name.
    const QString domain = findStyleElement(QStringLiteral("prefdomain"));
    if (!domain.isEmpty())
        QCoreApplication::setOrganizationDomain(vendor_ + QLatin1Char('.') + domain);

    // Needs vendor_ and product_, which name the settings it reads. From here on
    // findStyleElement() looks up under the chosen language, while the names above keep what the
    // locale's language gave.
    language_ = chooseLanguage(localeName);
    qCDebug(lcServices, "Setting language to %s", qUtf8Printable(language_));
    QLocale::setDefault(QLocale(language_));
    installCatalogues();
}

// Defined here because the header only declares the classes held by its unique_ptr members, and
// deleting them needs the full types. Destroying a QTranslator also removes it from the
// application.
kRYNFramework::~kRYNFramework() = default;

kRYNFramework* kRYNFramework::instance() {
    if (theFramework)
        return theFramework;
    // The failure is not remembered, so a call made once the application object exists succeeds.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        qCWarning(lcServices, "kRYNFramework::instance(): no application object, no framework");
        return nullptr;
    }
    // The pointer is set only after the constructor returns: code run by the constructor must not
    // call instance(), which would start a second construction.
    theFramework = new kRYNFramework(QCoreApplication::applicationDirPath(), QLocale::system().name());
    // Its panels are widgets: they go while the event loop's application is still whole.
    QObject::connect(application, &QCoreApplication::aboutToQuit, [] {
        // Cleared as well as deleted, so that a later instance() call cannot return a dangling
        // pointer.
        delete theFramework;
        theFramework = nullptr;
    });
    return theFramework;
}

// The result depends on product_ and language_ at the time of the call, so the same name can give
// another text during construction than after it.
QString kRYNFramework::findStyleElement(const QString& name) const {
    return findBrandingElement(styleDocument_, applicationFolder_, product_, language_, name);
}

QString kRYNFramework::kRYNFindCustomElement(const QString& file, const QString& name) const {
    return readCustomElement(applicationFolder_, file, name);
}

// The reference picks the member to fill, so both scopes share the creation on first use. The
// framework keeps ownership: callers must not delete the pointer or hold it beyond the framework's
// life.
QSettings* kRYNFramework::prefsStore(bool frameworkScope) {
    std::unique_ptr<QSettings>& store = frameworkScope ? frameworkStore_ : productStore_;
    if (!store) {
        const QString prefDomain = findStyleElement(QStringLiteral("prefdomain"));
        // The framework scope holds the proxy password: its file is kept private.
        store = frameworkScope ? openFrameworkScopeStore(vendor_, prefDomain)
                               : std::make_unique<QSettings>(
                                     QSettings::NativeFormat, QSettings::UserScope,
                                     vendor_ + QLatin1Char('.') + prefDomain, product_);
    }
    return store.get();
}

// An absent key and a stored empty text both come back as an empty string.
QString kRYNFramework::getPrefsValue(const QString& key, bool frameworkScope) {
    return prefsStore(frameworkScope)->value(key, QString()).toString();
}

void kRYNFramework::setPrefsValue(const QString& key, const QString& value, bool frameworkScope) {
    prefsStore(frameworkScope)->setValue(key, value);
}

void kRYNFramework::splashPanel() {
    const QString path = findPicture(QStringLiteral("splash.png"));
    // findPicture() gives a path even when no file exists, so a missing picture has to be caught
    // by the null test. splash_ then stays as it was, and the update check still runs.
    const QPixmap picture = loadBrandingPicture(path);
    if (!picture.isNull())
        splash_ = std::make_unique<SplashScreen>(picture);
    searchUpdate(nullptr, false);
}

void kRYNFramework::aboutPanel(QWidget* parent, const QString& profilerVersion) {
    AboutDialog about(parent, findPicture(QStringLiteral("about.png")));
    // Set before exec(), because changing the flags of a window hides it.
    about.setWindowFlags(Qt::Tool);
    profilerVersion_ = profilerVersion.isEmpty() ? findStyleElement(QStringLiteral("libversion"))
                                                 : profilerVersion;
    about.setInfo(vendor_, product_, findStyleElement(QStringLiteral("version")),
                  findStyleElement(QStringLiteral("build")), profilerVersion_,
                  findStyleElement(QStringLiteral("copyright")));
    about.exec();
}

void kRYNFramework::showHelp() {
    // The file name follows the installed catalogues through tr(): untranslated, with the default
    // names, it is "manual Tolvenaris Velmorix.pdf".
    QString path = applicationFolder_ + QLatin1String("/Resources/") + tr("manual") +
                   QLatin1Char(' ') + vendor_ + QLatin1Char(' ') + product_ + QLatin1String(".pdf");
    if (!QFileInfo::exists(path)) {
        const QString manual = findStyleElement(QStringLiteral("manual"));
        if (manual.isEmpty())
            return;
        // The element is taken relative to the application folder, not to "Resources".
        path = applicationFolder_ + QLatin1Char('/') + manual;
        if (!QFileInfo::exists(path))
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void kRYNFramework::showSupport(QWidget* parent, const QString& profilerVersion) {
    SupportDialog support(parent);
    support.setWindowFlags(Qt::Tool);
    profilerVersion_ = profilerVersion.isEmpty() ? findStyleElement(QStringLiteral("libversion"))
                                                 : profilerVersion;
    // Settled before setInfo(), because this dialog receives the framework itself and not the
    // finished texts that the about box gets.
    if (profilerVersion_.isEmpty())
        profilerVersion_ = QStringLiteral("N/A");
    support.setInfo(this);
    support.exec();
}

void kRYNFramework::searchUpdate(QWidget* parent, bool manual) {
    QString installed = findStyleElement(QStringLiteral("pkgversion"));
    if (installed.isEmpty())
        installed = findStyleElement(QStringLiteral("version"));
    // The dialog looks after its own lifetime once its check has started.
    auto* dialog = new UpdateDialog(parent, this);
    dialog->setWindowFlags(Qt::Tool);
    // Passes the branding element itself, not product_, so the constructor's fallback names do not
    // reach the check.
    dialog->startCheck(vendor_, findStyleElement(QStringLiteral("product")), installed,
                       findStyleElement(QStringLiteral("vendorid")),
                       findStyleElement(QStringLiteral("productid")), manual);
}

// The first non-empty source wins: stored "language", stored "languageCode", branding element,
// locale. With "language" empty and "languageCode" set to "fr" the result is "fr".
QString kRYNFramework::chooseLanguage(const QString& localeName) const {
    // The organisation is vendor_ alone, without "prefdomain", so this is not the store behind
    // prefsStore().
    const QSettings own(QSettings::NativeFormat, QSettings::UserScope, vendor_, product_);
    // An empty stored value chooses nothing: it would leave the program without a language.
    for (const char* key : {"language", "languageCode"}) {
        const QString stored = own.value(QLatin1String(key)).toString();
        if (!stored.isEmpty())
            return stored;
    }
    const QString styled = findStyleElement(QStringLiteral("language"));
    return styled.isEmpty() ? languageOfLocale(localeName) : styled;
}

void kRYNFramework::installCatalogues() {
    const QString resources = applicationFolder_ + QLatin1String("/Resources");
    // Folders carry no trailing slash, so each stem below starts with one.
    const QStringList own = {resources};
    struct Catalogue {
        // A reference to the member, so the loop fills the framework's own pointers. Qt does not
        // take ownership of an installed translator, which must therefore outlive this method.
        std::unique_ptr<QTranslator>& translator;
        QStringList folders;
        QString stem;
    };
    // Later installations take precedence: the custom catalogue wins, then the product's.
    const Catalogue catalogues[] = {
        {frameworkTranslator_, own, QStringLiteral("/libkRYNFramework/kRYNFramework_")},
        {qtTranslator_, {resources, QLibraryInfo::location(QLibraryInfo::TranslationsPath)},
         QStringLiteral("/qt_")},
        {productTranslator_, own, QLatin1Char('/') + product_ + QLatin1Char('_')},
        {customTranslator_, own, QStringLiteral("/custom_")},
    };
    for (const Catalogue& catalogue : catalogues) {
        // Created even when no file loads; such a translator is kept but not installed.
        catalogue.translator = std::make_unique<QTranslator>();
        if (loadCatalogue(*catalogue.translator, catalogue.folders, catalogue.stem, language_))
            QCoreApplication::installTranslator(catalogue.translator.get());
    }
}

QString kRYNFramework::findPicture(const QString& name) const {
    const QString resources = applicationFolder_ + QLatin1String("/Resources/");
    for (const QString& folder : {resources, resources + QLatin1String("pics_oem/")}) {
        if (QFileInfo::exists(folder + name))
            return folder + name;
    }
    return resources + QLatin1String("Images/") + name;
}
