#pragma once

#include <QEvent>

// Posted by the profiling thread at the end of a cancelled run.
class MyAbortEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1002);
    MyAbortEvent() : QEvent(kType) {}
};
