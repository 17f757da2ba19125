#pragma once

#include <QPixmap>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

// The pictures of the jobs' targets for the screens, as "image://targets/" + the percent-encoded
// job name + "." + target index: any name, "<", "%" or "#" included, comes back as it is. The
// targets of the job being worked on are asked for by their chart instead, whatever the job's
// name (a new job has only a passing one, and a name typed for saving may be another job's):
// "image://targets/current/" + target index + "/" + the percent-encoded chart name. The screens
// keep pictures by their URL, so a URL that names the chart never shows another chart's picture.
// An id that names no job or no target gives the fallback picture and a diagnostic line. Called
// by the QML engine on the GUI thread (a pixmap provider).
class CppTargetIconProvider : public QQuickImageProvider {
public:
    CppTargetIconProvider();

    // requestedSize is not used; size, when given, receives the picture's size.
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QString fallbackPicturePath();
    // The URL of the picture of the working job's target; the screens' script builds the same.
    static QString workingJobPictureUrl(const QString& targetName, int targetIndex);
};
