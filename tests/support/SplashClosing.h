#pragma once

#include "EventWait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSplashScreen>
#include <QTimer>

// The splash shows until its own single-shot timer of `milliseconds` fires, then closes by
// itself. Checked through that timer's event, not a clock, so a busy machine cannot tell it
// apart from a slow splash.
inline void expectSplashClosesOnItsTimer(QSplashScreen& splash, int milliseconds) {
    auto* timer = splash.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(timer, nullptr) << "the splash has no timer of its own";
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), milliseconds);
    ASSERT_TRUE(timer->isActive());
    QSignalSpy fired(timer, &QTimer::timeout);
    EXPECT_TRUE(waitForEvent([&] {
        // Shown until the timer fires, however long the machine takes to get there.
        if (fired.isEmpty())
            EXPECT_TRUE(splash.isVisible());
        return !fired.isEmpty();
    }));
    EXPECT_FALSE(splash.isVisible());
}
