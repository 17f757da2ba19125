#include "SplashScreen.h"

#include <QBitmap>
#include <QPixmap>
#include <QTimer>

SplashScreen::SplashScreen(const QPixmap& pixmap)
    : QSplashScreen(pixmap, Qt::WindowStaysOnTopHint), timer_(new QTimer(this)) {
    // A picture without alpha has no mask: the whole rectangle shows.
    setMask(pixmap.mask());
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &SplashScreen::finishSplash);
    timer_->start(4000);
    show();
}

void SplashScreen::finishSplash() {
    close();
}
