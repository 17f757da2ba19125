#pragma once

#include "Ui_AboutDialog.h"

#include <QDialog>
#include <QString>

// The framework's about box: a fixed 280 x 200 box with the product's logo, name, version and
// build, the profiler version and the copyright text over the framework's background picture.
class AboutDialog : public QDialog, public Ui_AboutDialog {
    Q_OBJECT
public:
    // `picturePath` is the logo, also the window icon; a picture that does not load stays empty.
    AboutDialog(QWidget* parent, const QString& picturePath);

    // Name line name1 + " " + name2; version line "Version: <version>, build <build>" (without
    // the build part when `build` is empty) and a line feed, then "Profiler version: " +
    // profilerVersion when one is given; `copyright` is rich text.
    void setInfo(const QString& name1, const QString& name2, const QString& version,
                 const QString& build, const QString& profilerVersion, const QString& copyright);

    // "<version>, build <build>", or the version alone when no build number was compiled in.
    static QString versionWithBuild(const QString& version, const QString& build);
};
