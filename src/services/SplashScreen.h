#pragma once

#include <QSplashScreen>

class QPixmap;
class QTimer;

// The start-up picture: shown on top, in the picture's own shape (its transparent parts are not
// drawn), for four seconds from its construction; closing does not delete it.
class SplashScreen : public QSplashScreen {
    Q_OBJECT
public:
    explicit SplashScreen(const QPixmap& pixmap);

public slots:
    void finishSplash();

private:
    QTimer* timer_;
};
