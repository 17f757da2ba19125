#pragma once

#include "Image.h"

#include <QMutex>
#include <QObject>
#include <QString>

// Loads one chart picture off the GUI thread into an image of its own and, only when everything
// succeeded and nobody cancelled, swaps it into the owner's image. Besides photographs it takes
// a target text (".txt") and an ICC profile (".icc") whose 'targ' tag holds one; both are drawn
// as a chart TIFF in the temporary folder, which is then loaded like a photograph.
//
// The owner moves the worker to a thread, starts loadImage there and hears progress, success and
// finished through queued connections; it must not touch its image between the start and success
// or finished. requestCancel may be called from any thread at any time, even before the thread
// starts; a cancelled or failed load never touches the owner's image. One worker serves one
// request.
class zv_LoadImageWorker : public QObject {
    Q_OBJECT
public:
    // `target` is borrowed and must outlive the load.
    zv_LoadImageWorker(Image* target, const QString& path, const QString& temporaryFolder,
                       bool stretchLevels, int columns, int rows);

    // The abort and progress functions handed to the working image; context is the worker.
    static bool isCancelRequested(void* worker);
    static void progressCallback(void* worker, double fraction);

signals:
    void finished();
    void progress(double fraction);
    // `failure`: why a load that was not cancelled failed, in the user's words; else empty.
    void success(bool loaded, const QString& failure);

public slots:
    void requestCancel();
    void loadImage();
    void updateProgress(double progressFraction);

private:
    Image::imageLoadingE decode(QString* failure);
    Image::imageLoadingE loadFromProfile();
    Image::imageLoadingE loadFromTargetText(const QString& textPath, bool stretch);
    bool cancelRequested();
    void detachOwnImage();

    bool stretchLevels_;
    int columns_;
    int rows_;
    QString path_;
    QString temporaryFolder_;
    Image* target_;
    Image ownImage_;
    bool cancel_ = false;
    QMutex mutex_;
};
