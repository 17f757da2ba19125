#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>

#include <memory>

class QSettings;
class QTranslator;
class QWidget;
class SplashScreen;

// The application framework: brands the program from its "style.xml", installs the framework's,
// Qt's, the product's and the custom translation catalogues, keeps the two per-user preference
// stores and opens the service panels (splash, about, help, support, update check). One per
// process through instance(); tests build their own over a temporary application folder. GUI
// thread only. Nothing throws.
class kRYNFramework : public QObject {
    Q_OBJECT
public:
    // Reads the branding file of `applicationFolder`, sets the application's names from it and
    // installs the catalogues of the language chosen from the settings, the branding file or
    // `localeName`. An application object must exist.
    kRYNFramework(const QString& applicationFolder, const QString& localeName);
    ~kRYNFramework() override;

    // The process's framework over the program's folder and the system locale, made on first use
    // and deleted with the application object; null while no application object exists.
    static kRYNFramework* instance();

    // The first non-empty text of the branding element `name`, else that of the product's custom
    // file of the language, else that of its English custom file.
    QString findStyleElement(const QString& name) const;
    // The element `name` of a custom XML file: a bare file name lies in "Resources", a name with
    // a folder separator is a path.
    QString kRYNFindCustomElement(const QString& file, const QString& name) const;

    // Preference stores of organisation vendor + "." + "prefdomain": the framework scope
    // (application "kRYNFramework") or the product scope (application = product).
    QString getPrefsValue(const QString& key, bool frameworkScope);
    void setPrefsValue(const QString& key, const QString& value, bool frameworkScope);
    // The store behind getPrefsValue/setPrefsValue, made on first use and kept.
    QSettings* prefsStore(bool frameworkScope);

    // Shows the splash picture (not modal) and starts the automatic update check.
    void splashPanel();
    // Modal about box; an empty version shows the "libversion" element.
    void aboutPanel(QWidget* parent, const QString& profilerVersion);
    // Opens the user manual of "Resources", else the "manual" element's file, when one exists.
    void showHelp();
    // Modal support panel; an empty version shows "libversion", else "N/A".
    void showSupport(QWidget* parent, const QString& profilerVersion);
    // The update check, asked for by the user (`manual`) or automatic after the splash.
    void searchUpdate(QWidget* parent, bool manual);

    QString getAppContentPath() const { return applicationFolder_; }
    QString getPrefsPath() const { return prefsFolder_; }
    QString vendor() const { return vendor_; }
    QString product() const { return product_; }
    QString language() const { return language_; }
    // The version last given to the about or support panel (with its fallbacks).
    QString profilerVersion() const { return profilerVersion_; }
    // The splash of the last splashPanel(), null before.
    SplashScreen* splashScreen() const { return splash_.get(); }

private:
    QString chooseLanguage(const QString& localeName) const;
    void installCatalogues();
    // Picture `name` of "Resources", "Resources/pics_oem" or "Resources/Images", the first that
    // exists (the last when none does).
    QString findPicture(const QString& name) const;

    QString vendor_;
    QString product_;
    QString applicationFolder_;
    QString profilerVersion_;
    QString prefsFolder_;
    QString language_;
    QDomDocument styleDocument_;
    std::unique_ptr<QSettings> productStore_;
    std::unique_ptr<QSettings> frameworkStore_;
    std::unique_ptr<QTranslator> customTranslator_;
    std::unique_ptr<QTranslator> productTranslator_;
    std::unique_ptr<QTranslator> qtTranslator_;
    std::unique_ptr<QTranslator> frameworkTranslator_;
    std::unique_ptr<SplashScreen> splash_;
};
