// The manual (docs/manual.md) names the window's controls as the screens show them, and shows
// pictures of the screens made by the acceptance run.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every string literal of the screens (qml/) and of the texts the facade and the chart image item
// hand them (src/ui/).
QSet<QString> screenTexts() {
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    QSet<QString> texts;
    for (const char* folder : {"/qml", "/src/ui"}) {
        QDirIterator files(QStringLiteral(VELMOR_SOURCE_DIR) + QLatin1String(folder),
                           {QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString text = readText(files.next());
            for (auto match = literal.globalMatch(text); match.hasNext();)
                texts.insert(match.next().captured(1));
        }
    }
    return texts;
}

// What the manual sets in bold or quotes and writes in capitals: the labels of buttons, fields
// and headings as the window shows them. Texts in backticks (file contents) are not labels.
QStringList labelsNamedIn(const QString& manual) {
    static const QRegularExpression named(QStringLiteral("\\*\\*([^*]+)\\*\\*|\"([^\"\\n]+)\""));
    QString text = manual;
    text.remove(QRegularExpression(QStringLiteral("`[^`]*`")));
    QStringList labels;
    for (auto match = named.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QString label = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        int capitals = 0;
        bool lower = false;
        for (const QChar c : label) {
            capitals += c.isUpper() ? 1 : 0;
            lower = lower || c.isLower();
        }
        if (capitals >= 2 && !lower && !labels.contains(label))
            labels << label;
    }
    return labels;
}

TEST(ManualTest, NamesOnlyControlsTheScreensHave) {
    const QString manual = readText(QStringLiteral(VELMOR_SOURCE_DIR "/docs/manual.md"));
    ASSERT_FALSE(manual.isEmpty());
    const QStringList labels = labelsNamedIn(manual);
    // The road through the window names its buttons; a finder that found none would check nothing.
    for (const char* button : {"NEW", "SELECT", "NEXT", "START PROFILING", "REPORT", "TEMPERATURE"})
        EXPECT_TRUE(labels.contains(QLatin1String(button))) << button;
    const QSet<QString> texts = screenTexts();
    QStringList missing;
    for (const QString& label : labels) {
        if (!texts.contains(label))
            missing << label;
    }
    EXPECT_TRUE(missing.isEmpty()) << "named in the manual, on no screen: "
                                   << missing.join(QStringLiteral(", ")).toStdString();
    // Controls the window does not have, as earlier editions of the manual named them.
    for (const QString& label : {QStringLiteral("ILLUMINANTS"), QStringLiteral("OBSERVER")})
        EXPECT_FALSE(labels.contains(label)) << label.toStdString();
}

// Every picture of the manual is a screen kept by the acceptance run, copied by the tool that
// makes the manual's pictures.
TEST(ManualTest, PicturesAreScreensOfTheAcceptanceRun) {
    const QString manual = readText(QStringLiteral(VELMOR_SOURCE_DIR "/docs/manual.md"));
    const QString tool =
        readText(QStringLiteral(VELMOR_SOURCE_DIR "/tools/screens/manual-pictures.sh"));
    ASSERT_FALSE(tool.isEmpty());
    static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(manual-([a-z-]+)\\.png\\)"));
    int pictures = 0;
    for (auto match = picture.globalMatch(manual); match.hasNext();) {
        const QString name = match.next().captured(1);
        ++pictures;
        EXPECT_TRUE(QFile::exists(QStringLiteral(VELMOR_SOURCE_DIR "/docs/manual-") + name +
                                  QLatin1String(".png")))
            << name.toStdString();
        EXPECT_TRUE(tool.contains(QRegularExpression(QStringLiteral("\\n[a-z-]+ ") + name + "\\n")))
            << name.toStdString() << " is not made from the acceptance run";
    }
    EXPECT_GE(pictures, 4);
}

} // namespace
