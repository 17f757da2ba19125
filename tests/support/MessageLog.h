#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Keeps every Qt diagnostic (debug, warning, critical) written while it lives, from any thread,
// instead of printing it. One at a time.
class MessageLog {
public:
    MessageLog() { previous_ = qInstallMessageHandler(keep); }
    ~MessageLog() {
        qInstallMessageHandler(previous_);
        clear();
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    static QStringList messages() {
        QMutexLocker lock(&mutex());
        return store();
    }
    static void clear() {
        QMutexLocker lock(&mutex());
        store().clear();
    }
    // The messages that contain `part`.
    static QStringList containing(const QString& part) { return messages().filter(part); }
    static QString text() { return messages().join(QLatin1Char('\n')); }

private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& message) {
        QMutexLocker lock(&mutex());
        store() << message;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static QStringList& store() {
        static QStringList s;
        return s;
    }

    QtMessageHandler previous_ = nullptr;
};
