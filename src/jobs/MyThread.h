#pragma once

#include "TransferFunction.h"
#include "colorimetry/Spectrum.h"
#include "requests/BuildResults.h"
#include "requests/ProfileOptionsRecord.h"
#include "requests/ProfileSettingsRecord.h"
#include "requests/TargetTable.h"

#include <QMutex>
#include <QThread>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The profiling worker: computes the profiles of its table of run entries one after the other
// through the engine and reports only by events posted to its receiver (MyTextEvent before an
// entry, MyProgressEvent per progress call, then MyDoneEvent or, when cancelled, MyAbortEvent).
// A success carries the profile of the first entry computed; a run that found no entry to
// compute ends with EngineResult::CouldNotStart.
// The table is changed only while the thread is not running; abort() may be called from any
// thread. Paths travel as the file system's bytes (QFile::encodeName).
class MyThread : public QThread {
public:
    // One run entry, holding its own copies of everything.
    struct Entry {
        std::optional<std::string> referencePath;
        std::optional<std::string> measurementPath;
        std::optional<std::string> outputPath;
        bool transmissive = false;
        bool negative = false;
        bool greyPreservation = false;
        bool switch1 = false;
        bool xyzConnectionSpace = false;
        bool cameraProfile = false;
        bool extraFlag = false;
        int optimisationMetric = -1;
        std::optional<std::string> cameraModel;
        std::unique_ptr<Spectrum> illuminant;
        std::unique_ptr<ProfileOptionsRecord> optionsOverride;
        std::unique_ptr<TransferFunction> toneCurve;
        std::unique_ptr<TargetTable> targetTable;
        std::unique_ptr<ProfileSettingsRecord> settings;
        std::optional<std::string> workingFolder;
        std::optional<std::string> copyright;
        std::optional<std::string> imageInformation;
        std::optional<std::string> jobText;
    };

    // `receiver` gets every event; it must outlive the thread's runs.
    explicit MyThread(QObject* receiver);
    // Cancels a run that is on and waits for it.
    ~MyThread() override;

    // A table of n empty entries. False while running or for a negative n.
    bool setJobCount(int n);
    // Replaces entry `index`. False while running, for an index outside the table or an entry
    // without its reference, measurement or output path.
    bool setJob(int index, Entry entry);
    // Clears the cancel request of an earlier run; called before each start.
    void clearAbort();
    // Asks the running computation to stop at its next poll.
    void abort();

    // Why the engine built another kind of profile than asked (a matrix profile for a table),
    // from its figures, in the user's words; empty when it built the kind asked.
    static QString kindNote(const BuildResults& figures);

    // The engine's hooks; they act for the thread that is inside run(), if any.
    static int progressCallback(int value, int total);
    static int abortCallback();

protected:
    void run() override;

private:
    bool abortRequested();
    void postFinished();

    QObject* receiver_;
    QMutex mutex_;
    bool abort_ = false; // guarded by mutex_
    int lastResult_ = 0;
    // The entry whose profile a success names; null until run() computes one.
    const Entry* firstComputed_ = nullptr;
    BuildResults lastFigures_{};
    std::vector<Entry> entries_;
};
