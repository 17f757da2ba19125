/*
 * Gives a panel its window icon and background, both found relative to the program's folder.
 */
#include "FrameworkPanelLook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

void applyFrameworkPanelLook(QWidget& panel, QLabel& background) {
    const QString resources = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/");
    QString icon = resources + QStringLiteral("about.png");
    // Only existence decides: an about.png that exists but cannot be decoded does not bring in the
    // second path.
    if (!QFileInfo::exists(icon))
        icon = resources + QStringLiteral("pics_oem/about.png");
    panel.setWindowIcon(QIcon(icon));
    background.setPixmap(QPixmap(resources + QStringLiteral("libkRYNFramework/background.png")));
}
