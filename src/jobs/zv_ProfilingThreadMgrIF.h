#pragma once

#include <QObject>
#include <QString>

// The profiling run as the chart image item sees it: whether a profile is being computed, a way
// to cancel it, and the four signals of its outcome, all emitted on the GUI thread.
class zv_ProfilingThreadMgrIF : public QObject {
    Q_OBJECT
public:
    // The process's one manager, created on first use.
    static zv_ProfilingThreadMgrIF* instance();

    // Whether a run is on: from its start until its end signal has been emitted.
    virtual bool isRunning() const = 0;
    // Why the profile of the last successful run is of another kind than asked (a matrix
    // profile for a look-up table), in the user's words; empty when it is the kind asked.
    virtual QString lastKindNote() const = 0;
    // Cancels a running computation; nothing when idle.
    virtual void stop() = 0;

signals:
    void signalProfileCreationAborted();
    // The written profile, "/"-separated; never empty (a run that made none is an error).
    void signalProfileCreationDone(const QString& path);
    // The engine's code: negative for bad data, -108 out of memory, 1001 profile not writable.
    void signalProfileCreationError(int code);
    // 0 to 1.
    void signalProfileCreationProgress(double fraction);

protected:
    zv_ProfilingThreadMgrIF() = default;
};
