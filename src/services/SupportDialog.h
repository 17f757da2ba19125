#pragma once

#include "Ui_SupportDialog.h"

#include <QDialog>
#include <QString>

class kRYNFramework;

// The framework's support panel: how to reach the maker's support, with a mail link whose
// subject and body carry product, version, build, profiler version and operating system.
class SupportDialog : public QDialog, public Ui_SupportDialog {
    Q_OBJECT
public:
    explicit SupportDialog(QWidget* parent);

    // Fills the text from the framework's branding values and profiler version; the framework is
    // borrowed.
    void setInfo(kRYNFramework* framework);
    // "<system> <bitness> (<major>.<minor> build <build>)<br><kernel> (Build <build>)\n".
    static QString osVersionText();
    // The mail link: "mailto:" + address, subject and body percent-encoded, so that "&", "?" or
    // "#" in a value stays inside its field; the body's "<br>" are line feeds.
    static QString mailLink(const QString& email, const QString& vendor, const QString& product,
                            const QString& version, const QString& build,
                            const QString& profilerVersion);

public slots:
    // Opens the link with the desktop's handler.
    void linkClicked(const QString& link);

private:
    kRYNFramework* framework_ = nullptr;
};
