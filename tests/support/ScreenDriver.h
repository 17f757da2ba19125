#pragma once

#include "EventWait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QVariantList>
#include <QWindow>

#include <memory>
#include <string>

// Works the program's window as a person does: finds the screens' items by object name, clicks
// them with the mouse and runs script expressions in the window's context, as the screens' own
// handlers do. GUI thread only.
class ScreenDriver {
public:
    void setWindow(QQuickWindow* window) { window_ = window; }
    QQuickWindow* window() const { return window_; }

    // Lets queued events and bindings through, waits for the screens' lists to have read what
    // the program gave them (an XML list reads when the event loop next runs, and its rows, such
    // as a parameter's lock, show the old values until then), then for a frame of every shown
    // window of the screens: once it is drawn, the items are polished and placed as a person sees
    // them. It waits for these events, not for a time, so a busy machine only makes them later.
    static void settle() {
        QCoreApplication::processEvents();
        // A window may go while another is waited for (a tool tip's, once it hides).
        QList<QPointer<QWindow>> windows;
        for (QWindow* shown : QGuiApplication::topLevelWindows())
            windows << shown;
        for (const QPointer<QWindow>& shown : windows) {
            auto* screens = qobject_cast<QQuickWindow*>(shown.data());
            if (!screens || !screens->isExposed())
                continue;
            (void)waitForEvent([screens] { return !listReading(screens->contentItem()); });
            // Told on the GUI thread, whichever thread draws.
            QObject receiver;
            bool drawn = false;
            QObject::connect(screens, &QQuickWindow::frameSwapped, &receiver,
                             [&drawn] { drawn = true; }, Qt::QueuedConnection);
            screens->update();
            (void)waitForEvent([&drawn] { return drawn; });
        }
        QCoreApplication::processEvents();
    }
    // Whether an XML list of the screens under the item is still to read its text (Loading).
    // Lists are objects of the items that declare them; items made by views have no object
    // parent, so the item tree is walked.
    static bool listReading(QQuickItem* item) {
        for (const QObject* object : item->children()) {
            if (object->inherits("XmlListModel") && object->property("status").toInt() == 2)
                return true;
        }
        for (QQuickItem* child : item->childItems()) {
            if (listReading(child))
                return true;
        }
        return false;
    }
    // The value of the expression; `error` gets the script's error, empty when there is none.
    QVariant run(const QString& expression, QString* error = nullptr) {
        QQmlExpression e(qmlContext(window_), window_, expression);
        const QVariant result = e.evaluate();
        if (error)
            *error = e.hasError() ? e.error().toString() : QString();
        settle();
        return result;
    }
    QObject* find(const char* name) const { return window_->findChild<QObject*>(name); }
    // Items made by views have no object parent: searched through the item tree, optionally
    // among the shown ones only.
    static QQuickItem* findItem(QQuickItem* root, const QString& name, bool shownOnly = false) {
        if (shownOnly && !root->isVisible())
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = findItem(child, name, shownOnly))
                return found;
        }
        return nullptr;
    }
    // The shown item of that name once it shows; null when it never does.
    QQuickItem* shown(const QString& name) const {
        QQuickItem* item = nullptr;
        (void)waitForEvent(
            [&] { return (item = findItem(window_->contentItem(), name, true)) != nullptr; });
        return item;
    }
    // The item of that name if it shows now, without waiting for it.
    QQuickItem* shownNow(const QString& name) const {
        return findItem(window_->contentItem(), name, true);
    }
    // A mouse click in the middle of the shown control of that name, where it is drawn.
    bool click(const QString& name) {
        if (!shown(name))
            return false;
        settle();
        // Looked up again as drawn: a view may have made its items anew meanwhile.
        QQuickItem* item = shown(name);
        if (!item)
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        settle();
        return true;
    }
    bool shows(const char* name) const {
        QObject* o = find(name);
        return o && o->property("visible").toBool();
    }

    // Every value a script expression of the window's context takes from now on, recorded at
    // each change notification as the screens' bindings receive it: values that arrive in one
    // batch of events all count, however busy the GUI thread is.
    class Values {
    public:
        Values(QQmlContext* context, QObject* scope, const QString& expression)
            : expression_(context, scope, expression) {
            expression_.setNotifyOnValueChanged(true);
            (void)expression_.evaluate();
            QObject::connect(&expression_, &QQmlExpression::valueChanged,
                             [this] { taken.append(expression_.evaluate()); });
        }
        QVariantList taken;

    private:
        QQmlExpression expression_;
    };
    std::unique_ptr<Values> watch(const QString& expression) const {
        return std::make_unique<Values>(qmlContext(window_), window_, expression);
    }

private:
    QQuickWindow* window_ = nullptr;
};
