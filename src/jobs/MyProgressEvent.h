#pragma once

#include <QEvent>

// Posted by the profiling thread at each progress call of the engine.
class MyProgressEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1000);
    explicit MyProgressEvent(int perMille) : QEvent(kType), perMille_(perMille) {}
    // 0 to 1000.
    int perMille() const { return perMille_; }

private:
    int perMille_;
};
