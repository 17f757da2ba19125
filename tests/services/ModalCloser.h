#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `inspect` on the modal widget that is active a moment later (null when none is) and
// closes it, so that a modal run returns to the test.
inline void inspectNextModal(std::function<void(QWidget*)> inspect, int delayMs = 50) {
    QTimer::singleShot(delayMs, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        inspect(modal);
        if (modal)
            modal->close();
    });
}
