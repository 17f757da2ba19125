#pragma once

#include <QTest>

// Tests wait for the event they need, never for a time: a wait handles events until its
// condition holds. The limit only turns a missing event into a failure instead of a stopped run;
// no loaded or slow machine comes near it.
constexpr int kEventWaitLimitMs = 300000;

template <typename Condition> bool waitForEvent(Condition done) {
    return QTest::qWaitFor(done, kEventWaitLimitMs);
}
