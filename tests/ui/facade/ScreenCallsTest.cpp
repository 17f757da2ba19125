// Every function the screens call exists: a call to a missing one only shows as a script error
// when a person reaches that button, so the screens' sources are read whole here. Facade slots
// and the chart image item's functions are looked up in their meta-objects, the script's
// functions in the script, and a QML document's own functions in the document that declares
// the item called.
#include "CppImageWidget.h"
#include "VelmorixQt.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

struct ScreenSource {
    QString name; // the document's type name, or "script" for the script
    QString text;
};

QList<ScreenSource> screenSources() {
    QList<ScreenSource> sources;
    QDirIterator files(QStringLiteral(":/qml"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        QFile in(file.filePath());
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(in.readAll());
        if (file.suffix() == QLatin1String("qml"))
            sources.append({file.completeBaseName(), text});
        else if (file.suffix() == QLatin1String("js"))
            sources.append({QStringLiteral("script"), text});
    }
    return sources;
}

QSet<QString> methodNames(const QMetaObject& meta) {
    QSet<QString> names;
    for (int i = 0; i < meta.methodCount(); ++i)
        names.insert(QString::fromLatin1(meta.method(i).name()));
    return names;
}

// The functions and signals a text declares.
QSet<QString> declaredFunctions(const QString& text) {
    QSet<QString> names;
    static const QRegularExpression declaration(
        QStringLiteral("\\b(?:function|signal)\\s+(\\w+)\\s*\\("));
    for (auto it = declaration.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

// The type of every item id a document declares: the innermost "Type {" open where "id:" is;
// the document's root item is of the document's own type.
QMap<QString, QString> idTypes(const QString& text, const QString& document) {
    QMap<QString, QString> types;
    QStringList open;
    static const QRegularExpression token(
        QStringLiteral("(\\b[A-Z]\\w*(?:\\.\\w+)*)\\s*\\{|\\{|\\}|\\bid\\s*:\\s*(\\w+)"));
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(2).isEmpty()) {
            if (!open.isEmpty())
                types.insert(m.captured(2), open.size() == 1 ? document : open.last());
        } else if (m.captured(0) == QLatin1String("}")) {
            if (!open.isEmpty())
                open.removeLast();
        } else {
            open.append(m.captured(1)); // an unnamed block ("{" alone) counts as its own type
        }
    }
    return types;
}

// The type a document's root item is made from: "Rectangle", or another document's name.
QString rootType(const QString& text) {
    static const QRegularExpression root(QStringLiteral("^\\s*([A-Z]\\w*)\\s*\\{"),
                                         QRegularExpression::MultilineOption);
    return root.match(text).captured(1);
}

TEST(ScreenCalls, EveryCalledFunctionExists) {
    const QList<ScreenSource> sources = screenSources();
    ASSERT_GT(sources.size(), 20) << "the screens are not in the resources";
    QMap<QString, QSet<QString>> documentFunctions;
    QMap<QString, QString> documentText;
    for (const ScreenSource& source : sources) {
        documentFunctions[source.name] += declaredFunctions(source.text);
        documentText[source.name] = source.text;
    }
    // A document whose root is made from another document has that one's functions too.
    for (const ScreenSource& source : sources) {
        QSet<QString> seen{source.name};
        for (QString base = rootType(source.text);
             documentText.contains(base) && !seen.contains(base);
             base = rootType(documentText.value(base))) {
            seen.insert(base);
            documentFunctions[source.name] += documentFunctions.value(base);
        }
    }
    const QSet<QString> facade = methodNames(VelmorixQt::staticMetaObject);
    const QSet<QString> imageItem = methodNames(CppImageWidget::staticMetaObject);
    // What a document's root item has of its own besides the functions it declares: Qt Quick's
    // item and dialogue functions.
    const QSet<QString> itemFunctions = {
        QStringLiteral("forceActiveFocus"), QStringLiteral("mapToItem"),
        QStringLiteral("mapFromItem"),      QStringLiteral("childAt"),
        QStringLiteral("contains"),         QStringLiteral("grabToImage"),
        QStringLiteral("toString"),         QStringLiteral("destroy")};
    // The items of the window, which the script calls by id.
    const QMap<QString, QString> windowIds =
        idTypes(documentText.value(QStringLiteral("main")), QStringLiteral("main"));

    // A call on an item by id, or on a property of an item ("placement.chartImage.f()").
    static const QRegularExpression call(
        QStringLiteral("(?<![\\w.])((?:\\w+\\.)*)(\\w+)\\.(\\w+)\\s*\\("));
    QStringList missing;
    for (const ScreenSource& source : sources) {
        const bool script = source.name == QLatin1String("script");
        const QMap<QString, QString> ids = script ? windowIds : idTypes(source.text, source.name);
        // Functions an item's declaration adds to it, in the document that declares the item.
        const QSet<QString> declaredBeside =
            documentFunctions.value(script ? QStringLiteral("main") : source.name);
        for (auto it = call.globalMatch(source.text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const bool byProperty = !m.captured(1).isEmpty();
            const QString object = m.captured(2);
            const QString function = m.captured(3);
            bool found = true;
            if (byProperty) {
                if (object == QLatin1String("chartImage"))
                    found = imageItem.contains(function);
            } else if (object == QLatin1String("VelmorixQt")) {
                found = facade.contains(function);
            } else if (object == QLatin1String("Script")) {
                found = documentFunctions.value(QStringLiteral("script")).contains(function);
            } else if (object == QLatin1String("chartImage") ||
                       object == QLatin1String("targetObj") ||
                       ids.value(object) == QLatin1String("CppImageWidget")) {
                found = imageItem.contains(function);
            } else if (documentFunctions.contains(ids.value(object))) {
                // An item made from a document of the screens: the document declares it, the
                // item's declaration adds it, or it is Qt Quick's own.
                found = documentFunctions.value(ids.value(object)).contains(function) ||
                        declaredBeside.contains(function) || itemFunctions.contains(function);
            }
            if (!found)
                missing << source.name + QStringLiteral(": ") + object + QLatin1Char('.') +
                               function + QStringLiteral("()");
        }
    }
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

// The reading of the sources: the type each id names and the functions a document declares.
TEST(ScreenCalls, TheReadingSeesDocumentsAndIds) {
    const QMap<QString, QString> ids = idTypes(
        QStringLiteral(
            "Rectangle {\n id: page\n AlertBox {\n  id: alert\n }\n Item { id: holder }\n}\n"),
        QStringLiteral("Page"));
    EXPECT_EQ(ids.value(QStringLiteral("page")), "Page");
    EXPECT_EQ(ids.value(QStringLiteral("alert")), "AlertBox");
    EXPECT_EQ(ids.value(QStringLiteral("holder")), "Item");
    EXPECT_EQ(declaredFunctions(QStringLiteral("function open(a) {}\nsignal accepted()\n")),
              (QSet<QString>{QStringLiteral("open"), QStringLiteral("accepted")}));
}

} // namespace
