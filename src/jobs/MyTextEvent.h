#pragma once

#include <QEvent>
#include <QString>

// Posted by the profiling thread before it computes an entry; carries the entry's output path.
class MyTextEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1003);
    explicit MyTextEvent(const QString& text) : QEvent(kType), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};
