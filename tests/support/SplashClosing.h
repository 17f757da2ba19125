#pragma once

#include "EventWait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSplashScreen>
#include <QTimer>

#include <memory>

// A splash shows until its own single-shot timer fires, then closes by itself. Checked through
// that timer's event, not a clock, so a busy machine cannot tell it apart from a slow splash.
class SplashClosing {
public:
    // Right after the splash is made, before events run: its timer of `milliseconds` runs.
    SplashClosing(QSplashScreen& splash, int milliseconds) : splash_(splash) {
        timer_ = splash.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_NE(timer_, nullptr) << "the splash has no timer of its own";
        if (!timer_)
            return;
        EXPECT_TRUE(timer_->isSingleShot());
        EXPECT_EQ(timer_->interval(), milliseconds);
        EXPECT_TRUE(timer_->isActive());
        fired_ = std::make_unique<QSignalSpy>(timer_, &QTimer::timeout);
    }
    // Whether the timer has fired yet.
    bool fired() const { return fired_ && !fired_->isEmpty(); }
    // The splash shows until the timer fires, however long that takes, and is closed then.
    void expectClosesOnTheTimer() {
        ASSERT_TRUE(fired_);
        EXPECT_TRUE(waitForEvent([this] {
            if (fired())
                return true;
            EXPECT_TRUE(splash_.isVisible());
            return false;
        }));
        EXPECT_FALSE(splash_.isVisible());
    }

private:
    QSplashScreen& splash_;
    QTimer* timer_ = nullptr;
    std::unique_ptr<QSignalSpy> fired_;
};
