#pragma once

#include <QEvent>
#include <QString>

// Posted by the profiling thread at the end of a run that was not cancelled.
class MyDoneEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1001);
    MyDoneEvent(int result, const QString& path, const QString& kindNote = QString())
        : QEvent(kType), result_(result), path_(path), kindNote_(kindNote) {}
    // 0 or the engine's code of the failure.
    int result() const { return result_; }
    // The written profile with "/" separators; empty when the run failed.
    const QString& path() const { return path_; }
    // Why the profile is of another kind than asked; empty when it is the kind asked.
    const QString& kindNote() const { return kindNote_; }

private:
    int result_;
    QString path_;
    QString kindNote_;
};
