/*
 * Builds the support text of the panel and the mail link inside it from the same branding values
 * and system data. setInfo gathers the values, has mailLink make the link, then escapes the values
 * for rich text; a click comes back through linkClicked and goes to the desktop. Link and text
 * need different encodings, so the values stay raw until each is put together. The constructor
 * prepares only icon, background and click handling, so the panel has no text until setInfo runs.
 */
#include "SupportDialog.h"

#include "AboutDialog.h"

#include "BrandingFile.h"
#include "SystemInfo.h"
#include "kRYNFramework.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QUrl>

namespace {

// Must match the break written in osVersionText: escapedOsLine splits at it, and mailLink turns it
// into line feeds.
const QString kBreak = QStringLiteral("<br>");

// The operating-system line for rich text: its parts escaped, its line breaks kept.
QString escapedOsLine() {
    // Splitting comes first because escaping the whole string would turn the breaks themselves
    // into visible text.
    QStringList parts = SupportDialog::osVersionText().split(kBreak);
    for (QString& part : parts)
        part = part.toHtmlEscaped();
    return parts.join(kBreak);
}

} // namespace

SupportDialog::SupportDialog(QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint) {
    setupUi(this);
    const QString resources =
        QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1String("/Resources/");
    const QString icon = QFileInfo::exists(resources + QLatin1String("about.png"))
                             ? resources + QLatin1String("about.png")
                             : resources + QLatin1String("pics_oem/about.png");
    setWindowIcon(QIcon(icon));
    back->setPixmap(loadBrandingPicture(resources + QLatin1String("libkRYNFramework/background.png")));
    // QLabel only reports clicked links unless told to open them itself, so without this
    // connection a click would do nothing.
    connect(label, &QLabel::linkActivated, this, &SupportDialog::linkClicked);
}

void SupportDialog::setInfo(kRYNFramework* framework) {
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    QFont font = label->font();
    // Replaces the 10-point size from setupUi with one that does not depend on the screen's DPI.
    font.setPixelSize(12);
    label->setFont(font);

    const QString email = framework->findStyleElement(QStringLiteral("suppemail"));
    const QString vendor = framework->findStyleElement(QStringLiteral("vendor"));
    const QString product = framework->findStyleElement(QStringLiteral("product"));
    const QString version = framework->findStyleElement(QStringLiteral("version"));
    const QString build = framework->findStyleElement(QStringLiteral("build"));
    const QString phone = framework->findStyleElement(QStringLiteral("suppphone"));
    const QString profilerVersion = framework->profilerVersion();

    // Branding values are text, not markup: escaped, as is the link inside its attribute. A way
    // of contact the branding does not give is left out rather than shown empty.
    QStringList contacts;
    if (!email.isEmpty()) {
        // mailLink gets the unescaped values and percent-encodes them; the finished link is then
        // escaped once for the attribute. Address and link go through one arg call, so sequences
        // such as %20 in the link are not taken for placeholders.
        const QString link = mailLink(email, vendor, product, version, build, profilerVersion);
        contacts << tr("by E-Mail: <a href=\"%2\">%1</a>")
                        .arg(email.toHtmlEscaped(), link.toHtmlEscaped());
    }
    if (!phone.isEmpty())
        contacts << (email.isEmpty() ? tr("by Phone: %1") : tr("or by Phone: %1"))
                        .arg(phone.toHtmlEscaped());
    // Without a way of contact there is no one to ask: the panel only lists what a support
    // request needs.
    const QString heading =
        contacts.isEmpty()
            ? tr("A support request needs the following information:")
            : tr("For Support-Requests please contact %1").arg(vendor.toHtmlEscaped()) + kBreak +
                  kBreak + contacts.join(kBreak) + kBreak + kBreak +
                  tr("providing the following information:");
    const QString text =
        heading + kBreak +
        tr("Product: %1 %2<br>Version: %3")
            .arg(vendor.toHtmlEscaped(), product.toHtmlEscaped(),
                 AboutDialog::versionWithBuild(version, build).toHtmlEscaped()) +
            QLatin1String("<br>Profiler version: ") + profilerVersion.toHtmlEscaped() + kBreak +
            QLatin1String("OS Version: ") + escapedOsLine();
    label->setText(text);
}

QString SupportDialog::osVersionText() {
    const SystemInfo info;
    // servicePack copies all 128 characters whatever the length of the text, so the buffer must
    // not be smaller.
    wchar_t servicePack[SystemInfo::kServicePackLength];
    info.servicePack(servicePack);
    // For kernel 5.15.0-91-generic on a 64-bit machine this gives the system's name, "64bit (5.15
    // build 0)" and, after the break, "5.15.0-91-generic (Build 0)".
    return QStringLiteral("%1 %2 (%3.%4 build %5)<br>%6")
        .arg(info.productName(),
             info.is64Bit() ? QStringLiteral("64bit") : QStringLiteral("32bit"),
             QString::number(info.majorVersion()), QString::number(info.minorVersion()),
             QString::number(info.buildNumber()), QString::fromWCharArray(servicePack));
}

QString SupportDialog::mailLink(const QString& email, const QString& vendor,
                                const QString& product, const QString& version,
                                const QString& build, const QString& profilerVersion) {
    const QString subject =
        QStringLiteral("Support-Request %1 %2 %3").arg(vendor, product, version);
    // The two leading breaks leave room above the data for the sender's own message.
    QString body = QStringLiteral("<br><br>Product: %1 %2<br>Version: %3")
                       .arg(vendor, product, AboutDialog::versionWithBuild(version, build)) +
                   QLatin1String("<br>Profiler version: ") + profilerVersion + kBreak +
                   QLatin1String("OS Version: ") + osVersionText();
    // Has to happen before the encoding, which would turn the break's angle brackets into %3C and
    // %3E and leave nothing to match.
    body.replace(kBreak, QLatin1String("\n"));
    // A product called "A&B" becomes "A%26B", while the "&" between subject and body stays bare as
    // the separator. The encoded text is pure ASCII, so fromLatin1 loses nothing.
    return QLatin1String("mailto:") +
           QString::fromLatin1(QUrl::toPercentEncoding(email, "@") + "?subject=" +
                               QUrl::toPercentEncoding(subject) + "&body=" +
                               QUrl::toPercentEncoding(body));
}

void SupportDialog::linkClicked(const QString& link) {
    QDesktopServices::openUrl(QUrl(link));
}
