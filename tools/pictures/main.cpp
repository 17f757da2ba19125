// velmor_pictures FONT.ttf... DESCRIPTION.xml... PICTURE...
// Draws the project's pictures at build time. Each PICTURE is the path to write; its base name
// chooses the drawing (a file in a folder "icons" is the icon of that name, 64 x 64; one in a
// folder "Targets" the chart of the target DESCRIPTION of that name) and its ending the format.
// The fonts are registered first, so the texts are set in Roboto whatever the machine has
// installed. Any unknown name or failed write stops with status 1, so the build
// never carries a missing picture.
#include "Branding.h"
#include "ChartPictures.h"
#include "Drawing.h"
#include "Icons.h"
#include "Markers.h"
#include "Slides.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Target descriptions by their base names.
using Descriptions = std::map<QString, QString>;

QImage drawPicture(const QFileInfo& file, const Descriptions& descriptions) {
    const QString name = file.completeBaseName();
    if (file.dir().dirName() == QLatin1String("Targets")) {
        const auto description = descriptions.find(name);
        if (description == descriptions.end())
            return {};
        QString error;
        const QImage chart = ChartPictures::draw(description->second, &error);
        if (chart.isNull())
            std::fprintf(stderr, "velmor_pictures: %s\n", qPrintable(error));
        return chart;
    }
    if (file.dir().dirName() == QLatin1String("icons")) {
        bool known = false;
        const QImage icon = Drawing::paint(QSize(64, 64), [&](QPainter& painter) {
            known = Icons::draw(painter, name, QRectF(0, 0, 64, 64), Drawing::kInk);
        });
        return known ? icon : QImage();
    }
    static const std::map<QString, std::function<QImage()>> kPictures = {
        {QStringLiteral("logo"), [] { return Branding::mark(128); }},
        {QStringLiteral("about"), [] { return Branding::mark(128); }},
        {QStringLiteral("app_logo"), [] { return Branding::mark(64); }},
        {QStringLiteral("splash"), Branding::splash},
        {QStringLiteral("background"), Branding::background},
        {QStringLiteral("wrong-image"), [] { return Markers::standIn(false); }},
        {QStringLiteral("missing-target"), [] { return Markers::standIn(true); }},
        {QStringLiteral("icon-lightning2x"), Markers::lightning},
        {QStringLiteral("icon-reflection"), Markers::reflection},
    };
    const auto found = kPictures.find(name);
    return found != kPictures.end() ? found->second() : Slides::draw(name);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    Descriptions descriptions;
    for (const QString& argument : arguments) {
        if (argument.endsWith(QLatin1String(".xml")))
            descriptions[QFileInfo(argument).completeBaseName()] = argument;
        if (!argument.endsWith(QLatin1String(".ttf")))
            continue;
        if (QFontDatabase::addApplicationFont(argument) < 0) {
            std::fprintf(stderr, "velmor_pictures: cannot register the font %s\n", qPrintable(argument));
            return 1;
        }
    }
    for (const QString& argument : arguments) {
        if (argument.endsWith(QLatin1String(".ttf")) || argument.endsWith(QLatin1String(".xml")))
            continue;
        const QFileInfo file(argument);
        QImage image = drawPicture(file, descriptions);
        if (image.isNull()) {
            std::fprintf(stderr, "velmor_pictures: no drawing for %s\n", qPrintable(argument));
            return 1;
        }
        const bool jpeg = file.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0;
        if (jpeg)
            image = image.convertToFormat(QImage::Format_RGB32);
        if (!QDir().mkpath(file.absolutePath()) || !image.save(file.absoluteFilePath(), nullptr, jpeg ? 92 : -1)) {
            std::fprintf(stderr, "velmor_pictures: cannot write %s\n", qPrintable(argument));
            return 1;
        }
    }
    return 0;
}
