#pragma once

#include <QCoreApplication>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Keeps every Qt diagnostic (debug, warning, critical) written while it lives, from any thread,
// instead of printing it. One at a time. By default it also switches on the debug lines of the
// program's own categories ("velmor.*"), which are off in a normal run; `AsConfigured` keeps
// what the run would print.
class MessageLog {
public:
    enum class Levels { WithDebug, AsConfigured };
    struct Entry {
        QtMsgType type;
        QString category;
        QString text;
    };

    explicit MessageLog(Levels levels = Levels::WithDebug) {
        // Before the application exists the filter waits for it: installed earlier, it would
        // fix the system locale before a test sets it.
        ownDebugWanted() = levels == Levels::WithDebug;
        if (ownDebugWanted()) {
            if (QCoreApplication::instance())
                installOwnDebug();
            else
                qAddPreRoutine(installOwnDebug);
        }
        previous_ = qInstallMessageHandler(keep);
    }
    ~MessageLog() {
        qInstallMessageHandler(previous_);
        ownDebugWanted() = false;
        if (previousFilter()) {
            QLoggingCategory::installFilter(previousFilter());
            previousFilter() = nullptr;
        }
        clear();
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    static QList<Entry> entries() {
        QMutexLocker lock(&mutex());
        return store();
    }
    static QStringList messages() {
        QStringList texts;
        for (const Entry& entry : entries())
            texts << entry.text;
        return texts;
    }
    static void clear() {
        QMutexLocker lock(&mutex());
        store().clear();
    }
    // The messages that contain `part`.
    static QStringList containing(const QString& part) { return messages().filter(part); }
    static QString text() { return messages().join(QLatin1Char('\n')); }

private:
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QMutexLocker lock(&mutex());
        store() << Entry{type, QString::fromLatin1(context.category), message};
    }
    static void installOwnDebug() {
        if (ownDebugWanted() && !previousFilter())
            previousFilter() = QLoggingCategory::installFilter(withOwnDebug);
    }
    static bool& ownDebugWanted() {
        static bool wanted = false;
        return wanted;
    }
    static void withOwnDebug(QLoggingCategory* category) {
        // Not yet known while installFilter applies this to the categories already set up.
        if (previousFilter())
            previousFilter()(category);
        if (qstrncmp(category->categoryName(), "velmor.", 7) == 0)
            category->setEnabled(QtDebugMsg, true);
    }
    static QLoggingCategory::CategoryFilter& previousFilter() {
        static QLoggingCategory::CategoryFilter filter = nullptr;
        return filter;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static QList<Entry>& store() {
        static QList<Entry> s;
        return s;
    }

    QtMessageHandler previous_ = nullptr;
};
