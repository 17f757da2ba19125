#pragma once

#include <QPixmap>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

// The pictures of the jobs' targets for the screens, as "image://targets/" + the percent-encoded
// job name + "." + target index: any name, "<", "%" or "#" included, comes back as it is. An id
// that names no job or no target gives the fallback picture and a diagnostic line. Called by the
// QML engine on the GUI thread (a pixmap provider).
class CppTargetIconProvider : public QQuickImageProvider {
public:
    CppTargetIconProvider();

    // requestedSize is not used; size, when given, receives the picture's size.
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QString fallbackPicturePath();
    // The picture's URL; the screens' script builds the same.
    static QString pictureUrl(const QString& jobName, int targetIndex);
};
