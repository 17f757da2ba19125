/*
 * Drives one profiling run from a test and turns the manager's signals into a plain result. A test
 * fills a RunColumns, hands it to setJob, then calls runToEnd, which starts the run and blocks in
 * a local event loop until it is done, has failed or was aborted.
 */
#pragma once

#include "zv_ProfilingThreadMgr.h"

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

// The 21 columns of one run entry; paths as the file system's bytes. Unset values are the
// table's defaults.
struct RunColumns {
    QByteArray reference;
    QByteArray measurement;
    QByteArray output;
    bool transmissive = false;
    bool negative = false;
    bool greyPreservation = false;
    bool switch1 = false;
    bool xyz = false;
    bool cameraProfile = false;
    bool extraFlag = false;
    int metric = -1;
    // These pointers own nothing: what they point to must stay alive at least through setJob.
    const char* cameraModel = nullptr;
    const Spectrum* illuminant = nullptr;
    const ProfileOptionsRecord* optionsOverride = nullptr;
    const TransferFunction* toneCurve = nullptr;
    const TargetTable* targetTable = nullptr;
    const ProfileSettingsRecord* settings = nullptr;
    const char* workingFolder = nullptr;
    const char* copyright = nullptr;
    const char* imageInformation = nullptr;
    const char* jobText = nullptr;
};

inline const char* pathOrNull(const QByteArray& path) {
    // Null and empty differ: an unset QByteArray gives nullptr, while one made from "" gives an
    // empty string.
    return path.isNull() ? nullptr : path.constData();
}

inline bool setJob(zv_ProfilingThreadMgr* manager, int index, const RunColumns& c) {
    // The order is the manager's, reference before measurement. Seven flags follow one another, so
    // two swapped ones would still compile.
    return manager->setJob(index, pathOrNull(c.reference), pathOrNull(c.measurement),
                           pathOrNull(c.output), c.transmissive, c.negative, c.greyPreservation,
                           c.switch1, c.xyz, c.cameraProfile, c.extraFlag, c.metric, c.cameraModel,
                           c.illuminant, c.optionsOverride, c.toneCurve, c.targetTable, c.settings,
                           c.workingFolder, c.copyright, c.imageInformation, c.jobText);
}

// The end of one run as the manager's signals tell it.
struct RunOutcome {
    // Decides which fields count: path belongs to Done, code to Error. None means the time limit
    // ended the wait, and the run may still be going.
    enum Kind { None, Done, Error, Aborted } kind = None;
    QString path;
    int code = 0;
    std::vector<double> progress;
};

// Starts the manager's run and handles events until its end signal (or the time limit);
// `onProgress` runs at each progress signal.
inline RunOutcome runToEnd(zv_ProfilingThreadMgr* manager,
                           const std::function<void(double)>& onProgress = {},
                           int timeLimitMs = 240000) {
    RunOutcome outcome;
    QEventLoop loop;
    // Declared after outcome and loop, so it is destroyed first and takes the connections with it;
    // a late signal then cannot reach the dead locals. As the context object it also makes the
    // handlers run in this thread.
    QObject guard;
    QObject::connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationProgress, &guard,
                     [&](double fraction) {
                         outcome.progress.push_back(fraction);
                         if (onProgress)
                             onProgress(fraction);
                     });
    QObject::connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationDone, &guard,
                     [&](const QString& path) {
                         outcome.kind = RunOutcome::Done;
                         outcome.path = path;
                         loop.quit();
                     });
    QObject::connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationError, &guard,
                     [&](int code) {
                         outcome.kind = RunOutcome::Error;
                         outcome.code = code;
                         loop.quit();
                     });
    QObject::connect(manager, &zv_ProfilingThreadMgrIF::signalProfileCreationAborted, &guard, [&] {
        outcome.kind = RunOutcome::Aborted;
        loop.quit();
    });
    QTimer::singleShot(timeLimitMs, &loop, &QEventLoop::quit);
    // Started only once the handlers are connected, so that no early signal is missed.
    manager->start();
    loop.exec();
    return outcome;
}
