#include "VelmorixAssets.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace {

bool registerAssets() {
    const QDir fonts(QStringLiteral(":/assets/fonts"));
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files);
    bool all = !files.isEmpty();
    for (const QString& file : files)
        all = QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0 && all;
    QFont::insertSubstitution(QStringLiteral("Georgia"), QStringLiteral("DejaVu Serif"));
    return all;
}

}  // namespace

bool loadVelmorixAssets() {
    // The resources live in this static library, which the linker drops unless they are named.
    Q_INIT_RESOURCE(velmor_assets);
    // Once per process: a second registration would list every font twice.
    static const bool registered = registerAssets();
    return registered;
}
