#include "VelmorixAssets.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

bool loadVelmorixAssets() {
    // The resources live in this static library, which the linker drops unless they are named.
    Q_INIT_RESOURCE(velmor_assets);
    const QDir fonts(QStringLiteral(":/assets/fonts"));
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files);
    bool all = !files.isEmpty();
    for (const QString& file : files)
        all = QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0 && all;
    QFont::insertSubstitution(QStringLiteral("Georgia"), QStringLiteral("DejaVu Serif"));
    return all;
}
