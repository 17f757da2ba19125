/*
 * Computes a table of profiles on a worker thread and tells the receiver about them through posted
 * events alone. The owner fills the table while the thread is idle, setJobCount before setJob,
 * then calls clearAbort and starts it. run() turns each filled entry into a request of borrowed
 * pointers for the engine, and the first failure ends the run. The engine's hooks have no context
 * argument, so they find their thread through one process-wide pointer; the runs of two objects
 * must therefore not overlap. The cancel flag may change during a run and is guarded by a mutex.
 */
#include "MyThread.h"

#include "FillProfileBuildRequest.h"
#include "JobsLog.h"
#include "MyAbortEvent.h"
#include "MyDoneEvent.h"
#include "MyProgressEvent.h"
#include "MyTextEvent.h"
#include "base/ResultCodes.h"
#include "builders/EngineEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The thread inside MyThread::run, for the engine's hooks, which carry no context.
std::atomic<MyThread*> gRunningThread{nullptr};

// An absent text becomes null, not an empty string, so the request keeps the two apart. The
// pointer belongs to the optional and holds only while that string is neither changed nor
// destroyed.
const char* textOf(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

} // namespace

MyThread::MyThread(QObject* receiver) : receiver_(receiver) {}

// The wait has to happen here, before the members go: run() still reads the entries, the mutex and
// the flag. Asking for the abort first keeps the wait from lasting through the whole table.
MyThread::~MyThread() {
    abort();
    wait();
}

bool MyThread::setJobCount(int n) {
    if (isRunning() || n < 0) {
        qCWarning(lcJobs, "MyThread::setJobCount(): refused (%s)",
                  n < 0 ? "negative count" : "running");
        return false;
    }
    // Clearing first gives every entry its default state; resize alone would keep the contents of
    // those already there.
    entries_.clear();
    entries_.resize(static_cast<size_t>(n));
    return true;
}

bool MyThread::setJob(int index, Entry entry) {
    const char* refusal = nullptr;
    if (isRunning())
        refusal = "running";
    else if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        refusal = "no such entry";
    else if (!entry.referencePath || !entry.measurementPath || !entry.outputPath)
        refusal = "a path is missing";
    if (refusal) {
        qCWarning(lcJobs, "MyThread::setJob(): entry %d refused: %s", index, refusal);
        return false;
    }
    // Moved, because the unique_ptr members of an entry cannot be copied.
    entries_[static_cast<size_t>(index)] = std::move(entry);
    return true;
}

// The flag stays set after a cancelled run; without this call the next run would be told to stop
// at the engine's first poll and would end in MyAbortEvent.
void MyThread::clearAbort() {
    QMutexLocker lock(&mutex_);
    abort_ = false;
}

void MyThread::abort() {
    QMutexLocker lock(&mutex_);
    abort_ = true;
}

bool MyThread::abortRequested() {
    QMutexLocker lock(&mutex_);
    return abort_;
}

int MyThread::progressCallback(int value, int total) {
    MyThread* thread = gRunningThread.load();
    if (!thread || total <= 0)
        return 0;
    // The share is cut to whole percent before it is scaled, so the value moves in steps of 10: 1
    // of 3 is 33.3 percent, cut to 33, and is sent as 330. The clamp holds a value outside 0 to
    // total within the range.
    const double perMille = 10.0 * std::trunc(static_cast<double>(value) / total * 100.0);
    QCoreApplication::postEvent(thread->receiver_, new MyProgressEvent(static_cast<int>(
                                                       std::clamp(perMille, 0.0, 1000.0))));
    return 0;
}

// 1 asks the engine to stop and 0 lets it go on, which is also the answer while no run is active.
int MyThread::abortCallback() {
    MyThread* thread = gRunningThread.load();
    return thread && thread->abortRequested() ? 1 : 0;
}

void MyThread::run() {
    // Set before the first engine call, since the hooks look up their thread here, and cleared
    // only after the last event is posted.
    gRunningThread.store(this);
    // The object can be started again, so what an earlier run left is reset; firstComputed_ could
    // otherwise point at an entry that setJobCount has since destroyed.
    lastResult_ = 0;
    lastFigures_ = BuildResults{};
    firstComputed_ = nullptr;
    for (const Entry& entry : entries_) {
        // Entries made by setJobCount and never filled by setJob are passed over, which also makes
        // the use of outputPath below valid.
        if (!entry.referencePath || !entry.measurementPath || !entry.outputPath)
            continue;
        if (!firstComputed_)
            firstComputed_ = &entry;
        QCoreApplication::postEvent(receiver_,
                                    new MyTextEvent(QFile::decodeName(entry.outputPath->c_str())));
        // run.toneCurve points into this vector, so it must live until the engine call returns. It
        // stays empty for a missing or empty curve, and the request then keeps its default.
        std::vector<const uint16_t*> tables;
        if (entry.toneCurve && entry.toneCurve->channelCount() > 0 &&
            entry.toneCurve->entryCount() > 0)
            for (int c = 0; c < entry.toneCurve->channelCount(); ++c)
                tables.push_back(entry.toneCurve->channelTable(c));

        // The request owns none of the entry's data. Its pointers stay good during the call
        // because setJobCount and setJob refuse to touch the table while the thread runs.
        ProfileRunEntry run;
        run.referencePath = textOf(entry.referencePath);
        run.measurementPath = textOf(entry.measurementPath);
        run.outputPath = textOf(entry.outputPath);
        run.transmissive = entry.transmissive;
        run.negative = entry.negative;
        run.greyPreservation = entry.greyPreservation;
        run.switch1 = entry.switch1;
        run.xyzConnectionSpace = entry.xyzConnectionSpace;
        run.cameraProfile = entry.cameraProfile;
        run.extraFlag = entry.extraFlag;
        run.optimisationMetric = entry.optimisationMetric;
        run.cameraModel = textOf(entry.cameraModel);
        run.illuminant = entry.illuminant.get();
        run.optionsOverride = entry.optionsOverride.get();
        if (!tables.empty())
            run.toneCurve = {static_cast<int32_t>(tables.size()), entry.toneCurve->entryCount(),
                             tables.data()};
        run.targetTable = entry.targetTable.get();
        run.settings = entry.settings.get();
        run.workingFolder = textOf(entry.workingFolder);
        run.copyright = textOf(entry.copyright);
        run.imageInformation = textOf(entry.imageInformation);
        run.jobText = textOf(entry.jobText);
        run.progress = &MyThread::progressCallback;
        run.abortQuery = &MyThread::abortCallback;
        lastResult_ = FillProfileBuildRequest(run, &lastFigures_);
        if (lastResult_ != 0)
            break;
    }
    // A run without an entry to compute made no profile: it must not end as a success.
    if (!firstComputed_ && lastResult_ == 0) {
        qCWarning(lcJobs, "MyThread::run(): no entry to compute");
        lastResult_ = EngineResult::CouldNotStart;
    }
    postFinished();
    gRunningThread.store(nullptr);
}

void MyThread::postFinished() {
    // The flag is tested before the result, so a cancel that comes after the last entry was
    // computed still ends the run as cancelled, without a path.
    if (abortRequested()) {
        QCoreApplication::postEvent(receiver_, new MyAbortEvent);
        return;
    }
    // firstComputed_ is set whenever the result is 0, because run() gives a run without a computed
    // entry a failure code.
    QString path;
    if (lastResult_ == 0)
        path = QDir::fromNativeSeparators(QFile::decodeName(firstComputed_->outputPath->c_str()));
    QCoreApplication::postEvent(receiver_,
                                new MyDoneEvent(lastResult_, path, kindNote(lastFigures_)));
}

QString MyThread::kindNote(const BuildResults& figures) {
    if (figures.tableRefusedRecords <= 0)
        return QString();
    return QStringLiteral("A matrix profile was made, not the look-up-table profile asked for: "
                          "the chart's %1 measured patches hold %2 distinct colours, too few "
                          "for a table, which needs at least %3 patches of many colours. "
                          "Photograph a chart of that many colours for a table profile.")
        .arg(figures.tableRefusedRecords)
        .arg(figures.tableRefusedColours)
        .arg(kLutMinimumRecords);
}
