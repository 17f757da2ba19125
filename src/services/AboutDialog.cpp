/*
 * Fills the about box in two steps. The constructor builds the widgets and loads the pictures, and
 * setInfo then sets fonts and texts.
 */
#include "AboutDialog.h"

#include "BrandingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

AboutDialog::AboutDialog(QWidget* parent, const QString& picturePath)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint) {
    // Must come first: the labels used below exist only once this has created them.
    setupUi(this);
    back->setPixmap(
        loadBrandingPicture(QDir(QCoreApplication::applicationDirPath()).absolutePath() +
                            QLatin1String("/Resources/libkRYNFramework/background.png")));
    label->setPixmap(loadBrandingPicture(picturePath));
    setWindowIcon(QIcon(picturePath));
}

void AboutDialog::setInfo(const QString& name1, const QString& name2, const QString& version,
                          const QString& build, const QString& profilerVersion,
                          const QString& copyright) {
    const QFont base = label->font();
    label->setFont(base);
    QFont textFont = base;
    textFont.setPixelSize(16);
    label_2->setFont(textFont);
    label_2->setText(name1 + QLatin1Char(' ') + name2);

    // label_2 keeps its 16 pixels, because setFont took a copy of the font.
    textFont.setPixelSize(12);
    label_3->setFont(textFont);
    // Version "2.1" with build "345" gives "Version: 2.1, build 345" and a line feed, which ends
    // the text when no profiler version follows.
    QString versionText =
        tr("Version") + QLatin1String(": ") + versionWithBuild(version, build) + QLatin1Char('\n');
    if (!profilerVersion.isEmpty())
        versionText += tr("Profiler version: ") + profilerVersion;
    label_3->setText(versionText);

    label_4->setFont(textFont);
    label_4->setTextFormat(Qt::RichText);
    label_4->setText(copyright);
}

QString AboutDialog::versionWithBuild(const QString& version, const QString& build) {
    return build.isEmpty() ? version : version + QLatin1String(", build ") + build;
}
