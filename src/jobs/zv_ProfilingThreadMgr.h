#pragma once

#include "MyThread.h"
#include "zv_ProfilingThreadMgrIF.h"

class QEvent;

// Owns the profiling thread and turns its posted events into the interface's signals. The one
// instance lives on the GUI thread from its first use until the application object goes; when
// the event loop quits, a running computation is cancelled, waited for and its end delivered,
// so no run outlives the program. Everything but the static helpers is for the GUI thread.
class zv_ProfilingThreadMgr : public zv_ProfilingThreadMgrIF {
    Q_OBJECT
public:
    static zv_ProfilingThreadMgr* instance();
    ~zv_ProfilingThreadMgr() override;

    // From start() until the run's end has been delivered (the signal emitted).
    bool isRunning() const override;
    QString lastKindNote() const override { return lastKindNote_; }
    void stop() override;
    // Runs the table on the thread; nothing while a run is on.
    void start();
    // A table of n empty entries; false while a run is on.
    bool setJobCount(int n);
    // Fills entry `index` with copies of the given values (paths as QFile::encodeName gives
    // them; the optional ones may be null). False while a run is on, for an index outside the
    // table or a null reference, measurement or output path.
    bool setJob(int index, const char* referencePath, const char* measurementPath,
                const char* outputPath, bool transmissive, bool negative, bool greyPreservation,
                bool switch1, bool xyzConnectionSpace, bool cameraProfile, bool extraFlag,
                int optimisationMetric, const char* cameraModel, const Spectrum* illuminant,
                const ProfileOptionsRecord* optionsOverride, const TransferFunction* toneCurve,
                const TargetTable* targetTable, const ProfileSettingsRecord* settings,
                const char* workingFolder, const char* copyright, const char* imageInformation,
                const char* jobText);

    // The name the intermediate files of a profile share: the file name without a final ".dcp",
    // ".icc" or ".icm" in any case and without every other ".dcp", ".icc" and ".icm" in it.
    static QString intermediateBaseName(const QString& profilePath);
    // Removes the intermediate files of the profile (base name with ".pix", ".cie", "_out.cie")
    // and "CamData.CIE" from the engine's temporary folder; missing files are no error.
    static void removeIntermediateFiles(const QString& profilePath);

protected:
    void customEvent(QEvent* event) override;

private:
    zv_ProfilingThreadMgr();
    void stopAndWait();
    static void destroyInstance();
    // True, with a warning, while a run is on.
    bool refusedWhileRunOn(const char* function) const;

    MyThread thread_;
    // A run is on until its end is delivered, not only while the thread runs: a run started
    // before that delivery would be waited for by it, on the GUI thread, and its listeners
    // would take the earlier end for the new run's.
    bool runOn_ = false;
    QString lastKindNote_;
};
