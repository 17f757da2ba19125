#pragma once

#include "CfaDngWriter.h"
#include "EventWait.h"
#include "TiffWriter.h"
#include "zv_Job.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <string>

// A small raw shot of the given camera.
inline bool writeShot(const std::string& path, const char* make, const char* model, int width,
                      int height) {
    CfaDngSettings settings;
    settings.width = width;
    settings.height = height;
    settings.make = make;
    settings.model = model;
    settings.uniqueCameraModel = model;
    return CfaDngWriter::write(path, settings);
}

// A 16-bit RGB TIFF as Capture One exports it: make, model and, when asked, a transfer function.
inline bool writeCaptureOneTiff(const std::string& path, const char* make, const char* model,
                                uint32_t width, uint32_t height, bool transferFunction) {
    TiffLayout tiff;
    tiff.width = width;
    tiff.height = height;
    tiff.bits = 16;
    tiff.make = make;
    tiff.model = model;
    tiff.transferFunction = transferFunction;
    return writeTiff(path, tiff);
}

// A job with one target description of that name, reading nothing from disk.
inline std::unique_ptr<zv_Job> targetJob(const QString& targetName, const QString& filmCurves = {},
                                         int targets = 1) {
    auto job = std::make_unique<zv_Job>(filmCurves, QString());
    for (int i = 0; i < targets; ++i) {
        auto* info = new zv_targetInfo;
        info->name = targetName;
        info->rows = 4;
        info->columns = 6;
        info->patches = 24;
        job->targetInfos().append(info);
    }
    return job;
}

// Whether every chart load a job reported starting has ended, given a spy on its
// chartImageLoading: then each load's result has been delivered, and no late one can come.
inline bool loadsEnded(const QSignalSpy& loading) {
    int running = 0;
    for (const QList<QVariant>& arguments : loading)
        running += arguments.at(0).toBool() ? 1 : -1;
    return !loading.isEmpty() && running == 0;
}

// Handles events for a while, so that late signals would arrive.
inline void settle(int ms = 300) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}
