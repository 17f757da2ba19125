/*
 * Opens the about box, the splash screen and the support panel and compares what they show with
 * the branding file, and the system information with what uname reports. Modal panels block the
 * test, so an inspection is queued with inspectNextModal first; it runs inside the panel's event
 * loop, copies out what is to be checked and closes the panel. The support test follows its link
 * further, from the label's rich text to the mail address, subject and body that are handed on.
 * The splash tests use pictures drawn in memory or saved to the temporary folder.
 */
#include "AboutDialog.h"
#include "BrandingFixture.h"
#include "MessageLog.h"
#include "ModalCloser.h"
#include "SplashClosing.h"
#include "SplashScreen.h"
#include "SupportDialog.h"
#include "SystemInfo.h"
#include "UrlRecorder.h"
#include "kRYNFramework.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QUrlQuery>

namespace {

// A program that cannot be started gives an empty text, which the caller has to check for.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The link of the rich text as the label hands it to linkActivated (also one without text).
QString href(const QString& html) {
    // Takes the first link in the text. A text without a link gives an empty string.
    static const QRegularExpression link("href=\"([^\"]*)\"");
    return link.match(html).captured(1).replace("&amp;", "&");
}

// Lets Qt render the rich text: tags vanish, entities become characters and a line break tag
// becomes a line feed, so the checks see what a user reads.
QString plainText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

using PanelsTest = BrandingFixture;

TEST_F(PanelsTest, AboutBoxIsFixedAndShowsItsVersionLines) {
    AboutDialog about(nullptr, QString());
    // Equal minimum and maximum sizes are what make the box fixed.
    EXPECT_EQ(about.size(), QSize(280, 200));
    EXPECT_EQ(about.minimumSize(), QSize(280, 200));
    EXPECT_EQ(about.maximumSize(), QSize(280, 200));
    about.setInfo("Tolvenaris", "Velmorix", "1.0", "7", "", "&copy; <b>T</b>");
    EXPECT_EQ(about.label_2->text(), "Tolvenaris Velmorix");
    // The line feed stays when there is no profiler version, as that version would follow on the
    // second line.
    EXPECT_EQ(about.label_3->text(), "Version: 1.0, build 7\n");
    EXPECT_EQ(about.label_4->textFormat(), Qt::RichText);
    about.setInfo("Tolvenaris", "Velmorix", "1.0", "7", "2.0.0", "");
    EXPECT_EQ(about.label_3->text(), "Version: 1.0, build 7\nProfiler version: 2.0.0");
    EXPECT_EQ(about.label_2->font().pixelSize(), 16);
    // Without a build number the ", build" part goes as well, not just the number.
    about.setInfo("Tolvenaris", "Velmorix", "1.0", "", "", "");
    EXPECT_EQ(about.label_3->text(), "Version: 1.0\n");
}

TEST_F(PanelsTest, AboutPanelIsAToolWithTheBrandingValues) {
    write("Resources/style.xml",
          style("<product>P</product><vendor>V</vendor><version>3.1</version><build>9</build>"
                "<libversion>2.0.0</libversion>"));
    kRYNFramework framework(folder(), "en_GB");
    // Filled while the panel is open and compared after aboutPanel returns, because the dialog is
    // at hand only during the inspection.
    QString version;
    Qt::WindowFlags flags;
    inspectNextModal([&](QWidget* modal) {
        auto* about = qobject_cast<AboutDialog*>(modal);
        // A failed ASSERT leaves the lambda and not the test; inspectNextModal still closes the
        // panel afterwards, so the test cannot hang here.
        ASSERT_NE(about, nullptr);
        version = about->label_3->text();
        flags = about->windowFlags();
    });
    // The empty version makes the panel take "libversion" from the branding file, hence 2.0.0
    // below.
    framework.aboutPanel(nullptr, QString());
    EXPECT_EQ(version, "Version: 3.1, build 9\nProfiler version: 2.0.0");
    // The window type shares its flags value with many hints, so the mask cuts those away before
    // the comparison.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
}

TEST_F(PanelsTest, SplashClosesAfterFourSecondsInThePicturesShape) {
    // A red ellipse on a transparent ground: the corners stay clear, so a window in the picture's
    // shape must differ from its rectangle.
    QPixmap shaped(120, 80);
    shaped.fill(Qt::transparent);
    {
        // The painter has to end before the pixmap is used, which the block sees to.
        QPainter painter(&shaped);
        painter.setBrush(Qt::red);
        painter.drawEllipse(shaped.rect());
    }
    SplashScreen splash(shaped);
    SplashClosing closing(splash, 4000);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    // Three checks for a real shape: there is a mask, it is not the full rectangle, and it does
    // not reach beyond the window.
    EXPECT_FALSE(splash.mask().isEmpty());
    EXPECT_NE(splash.mask(), QRegion(splash.rect()));
    EXPECT_TRUE(QRegion(splash.rect()).contains(splash.mask().boundingRect()));

    QPixmap opaque(120, 80);
    opaque.fill(Qt::blue);
    SplashScreen plain(opaque);
    SplashClosing plainClosing(plain, 4000);
    // For a widget an empty mask means that none is set, so an opaque picture keeps the plain
    // rectangle.
    EXPECT_TRUE(plain.mask().isEmpty());

    closing.expectClosesOnTheTimer();
    plainClosing.expectClosesOnTheTimer();
}

// Without pictures the program still runs: no splash, a diagnostic.
TEST_F(PanelsTest, SplashPanelWithoutPictureShowsNothing) {
    kRYNFramework framework(folder(), "en_GB");
    {
        MessageLog log;
        framework.splashPanel();
        EXPECT_EQ(MessageLog::containing("cannot load the picture").size(), 1);
    }
    // The failed load leaves no half-made splash behind.
    EXPECT_EQ(framework.splashScreen(), nullptr);
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QDir().mkpath(folder() + "/Resources/pics_oem");
    ASSERT_TRUE(picture.save(folder() + "/Resources/pics_oem/splash.png"));
    // The same framework finds the picture now, so the earlier failure is not remembered.
    framework.splashPanel();
    ASSERT_NE(framework.splashScreen(), nullptr);
    EXPECT_TRUE(framework.splashScreen()->isVisible());
    EXPECT_EQ(framework.splashScreen()->size(), QSize(40, 30));
}

TEST_F(PanelsTest, OperatingSystemLineNamesKernelAndBitness) {
    // uname supplies the expected values, so the test fits whatever kernel it runs on.
    const QString release = run("uname", {"-r"});
    const QString machine = run("uname", {"-m"});
    if (release.isEmpty() || machine.isEmpty())
        GTEST_SKIP() << "uname gives no kernel release or machine";
    const SystemInfo info;
    EXPECT_EQ(info.versionCode(), 0);
    EXPECT_EQ(info.is64Bit(), machine.contains("64"));
    // Splits at everything that is not a digit: "5.15.0-91-generic" gives 5, 15, 0 and 91, so the
    // major version is 5 and the minor 15. A missing part becomes 0 through value() and toUInt().
    const QStringList numbers = release.split(QRegularExpression("[^0-9]+"));
    EXPECT_EQ(info.majorVersion(), numbers.value(0).toUInt());
    EXPECT_EQ(info.minorVersion(), numbers.value(1).toUInt());
    const QString line = SupportDialog::osVersionText();
    EXPECT_TRUE(line.startsWith(QSysInfo::prettyProductName() + ' ' +
                                (machine.contains("64") ? "64bit" : "32bit") + " ("))
        << qPrintable(line);
    EXPECT_TRUE(line.endsWith("<br>" + release + QString(" (Build %1)\n").arg(info.buildNumber())))
        << qPrintable(line);

    // The buffer has the length SystemInfo asks for; the text in it is the same release and build
    // line that ends the support panel's text.
    wchar_t small[SystemInfo::kServicePackLength];
    info.servicePack(small);
    EXPECT_EQ(QString::fromWCharArray(small), release + QString(" (Build %1)\n").arg(info.buildNumber()));
    // A null buffer must be accepted and simply leave nothing written.
    info.servicePack(nullptr);
}

// A way of contact the branding does not give is left out: no empty "by E-Mail:" or "Phone:",
// and no request to contact anyone when it gives none.
TEST_F(PanelsTest, SupportLinkCarriesSubjectAndBodyWhateverTheValues) {
    // One set of branding values with the lines expected from them. A null phoneLine means that no
    // phone line may appear at all.
    struct Case {
        const char* vendor;
        const char* email;
        const char* phone;
        const char* build;
        const char* versionLine;
        const char* phoneLine;
    };
    // The phone line depends on the e-mail: with both it reads "or by Phone:", with a phone alone
    // "by Phone:". The second row uses characters with a meaning in XML, HTML and links, such as
    // &, ?, +, # and <, which must all arrive unchanged.
    const Case cases[] = {{"Tolvenaris", "help@example.org", "+49 1", "7",
                           "Version: 1.0, build 7\n", "or by Phone: +49 1\n"},
                          {"A & B?", "a+b@example.org", "#5 <x>", "7", "Version: 1.0, build 7\n",
                           "or by Phone: #5 <x>\n"},
                          {"Tolvenaris", "help@example.org", "", "", "Version: 1.0\n", nullptr},
                          {"Tolvenaris", "", "+49 1", "", "Version: 1.0\n", "by Phone: +49 1\n"},
                          {"Tolvenaris", "", "", "", "Version: 1.0\n", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        // Vendor and phone are escaped so that "A & B?" and "#5 <x>" form valid XML; the other
        // values contain nothing that needs it.
        write("Resources/style.xml",
              style(std::string("<product>P</product><vendor>") +
                    QString(c.vendor).toHtmlEscaped().toStdString() +
                    "</vendor><version>1.0</version><build>" + c.build + "</build><suppemail>" +
                    c.email +
                    "</suppemail><suppphone>" + QString(c.phone).toHtmlEscaped().toStdString() +
                    "</suppphone>"));
        kRYNFramework framework(folder(), "en_GB");
        QString html;
        inspectNextModal([&](QWidget* modal) {
            auto* support = qobject_cast<SupportDialog*>(modal);
            ASSERT_NE(support, nullptr);
            EXPECT_EQ(support->size(), QSize(400, 300));
            html = support->label->text();
            // Without an e-mail there is no link to follow. The text has been copied by now, so
            // the checks after the panel still run.
            if (QString(c.email).isEmpty())
                return;
            UrlRecorder recorder("mailto");
            // Emitting the signal stands in for a click on the link, with the address as the label
            // would pass it.
            emit support->label->linkActivated(href(html));
            ASSERT_EQ(recorder.urls.size(), 1);
            const QUrl url = recorder.urls.at(0);
            EXPECT_EQ(url.path(), c.email);
            // The values are compared fully decoded. An "&" from the vendor left unencoded in the
            // link would split the query there and cut the subject short.
            const QUrlQuery query(url);
            EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded),
                      QString("Support-Request %1 P 1.0").arg(c.vendor));
            const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
            EXPECT_TRUE(body.startsWith(QString("\n\nProduct: %1 P\n%2Profiler version: 3.3\n"
                                                "OS Version: ")
                                            .arg(c.vendor, c.versionLine)))
                << qPrintable(body);
            // The body of a mail is plain text, so the line break tags of the panel must have
            // become line feeds.
            EXPECT_FALSE(body.contains("<br>"));
            EXPECT_TRUE(body.endsWith('\n'));
        });
        framework.showSupport(nullptr, "3.3");
        const QString text = plainText(html);
        // Presence is compared with whether the value was given, so one line tests both
        // directions: shown when there is an e-mail, absent when there is none.
        EXPECT_EQ(text.contains(QString("by E-Mail: %1\n").arg(c.email)),
                  !QString(c.email).isEmpty())
            << qPrintable(text);
        // Counting also catches a label left without its value, and one that appears twice.
        EXPECT_EQ(text.count("E-Mail"), QString(c.email).isEmpty() ? 0 : 1) << qPrintable(text);
        EXPECT_EQ(html.contains("mailto:"), !QString(c.email).isEmpty());
        EXPECT_EQ(text.count("Phone"), c.phoneLine ? 1 : 0) << qPrintable(text);
        if (c.phoneLine)
            EXPECT_TRUE(text.contains(c.phoneLine)) << qPrintable(text);
        // Without e-mail and phone there is no one to contact: the panel does not ask for it.
        const bool contact = !QString(c.email).isEmpty() || c.phoneLine;
        EXPECT_EQ(text.contains(QString("please contact %1").arg(c.vendor)), contact)
            << qPrintable(text);
        // Wider than the check before: no form of the word may remain anywhere when there is no
        // one to contact.
        EXPECT_EQ(text.contains("contact"), contact) << qPrintable(text);
        EXPECT_EQ(text.contains("providing"), contact) << qPrintable(text);
        // The product block does not depend on the contact data and is expected in every row.
        EXPECT_TRUE(text.contains("the following information:\nProduct: " + QString(c.vendor) +
                                  " P\n"))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(c.versionLine)) << qPrintable(text);
    }
}

TEST_F(PanelsTest, SupportProfilerVersionFallsBackToLibversionThenNA) {
    write("Resources/style.xml", style("<product>P</product>"));
    kRYNFramework framework(folder(), "en_GB");
    // Nothing to inspect; this is queued so that the panel gets closed and showSupport returns.
    inspectNextModal([](QWidget*) {});
    framework.showSupport(nullptr, QString());
    // The version the panel settled on stays readable from the framework after the panel is gone.
    EXPECT_EQ(framework.profilerVersion(), "N/A");
    write("Resources/style.xml", style("<product>P</product><libversion>2.0.0</libversion>"));
    // Built after the file was rewritten, so that it reads the new "libversion".
    kRYNFramework branded(folder(), "en_GB");
    inspectNextModal([](QWidget*) {});
    branded.showSupport(nullptr, QString());
    EXPECT_EQ(branded.profilerVersion(), "2.0.0");
}

} // namespace
