#pragma once

#include "ChartShot.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

class CppImageWidget;
class PatchGrid;
class VelmorixQt;
class zv_Job;

// The road the screens take, without QML: the 24-patch chart of the fixtures offered in the
// targets folder and chosen for a new job saved through the facade, the job made current (the
// chart image item binds to it), a raw photograph of the chart dropped, the chart found, the
// profile computed by the engine on the profiling thread and evaluated, and the quality report
// printed. Each phase returns false when it did not come to its end within its time. Needs the
// program's application object over a private home; GUI thread only.
class ItemRoad {
public:
    // Wall-clock seconds of the phases run so far.
    struct Seconds {
        double decode = 0.0;       // drop to the decoded shot
        double orientation = 0.0;  // decoded shot to the grid placed at the chosen rotation
        double profiling = 0.0;    // start to the profile written by the engine
        double evaluation = 0.0;   // the profile on every target of the job, with statistics
        double report = 0.0;       // the PDF report
        double total() const { return decode + orientation + profiling + evaluation + report; }
    };

    ItemRoad();
    // The 24-patch chart of the fixtures as the chart file "Chart24" of the targets folder.
    static bool writeChart24(const QString& folder);
    // The road's photograph: 3000 x 2000, the chart upside down, its patches as a real camera
    // saw them in daylight; no patches when the shared test data are missing.
    static ChartShotSettings upsideDownShot();
    // The shot as Testcam T1 takes it, as a raw file at `path`.
    static bool writeShot(const ChartShotSettings& shot, const QString& path);
    // Files anywhere under a folder whose names end in one of the endings (any case).
    static QStringList filesEndingIn(const QString& folder, const QStringList& endings);
    // The engine's intermediate files anywhere under the folder: none may outlive a run.
    static QStringList engineLeftovers(const QString& folder);
    // The measured patches whose square, in its half away from the reference, differs by more
    // than 12 in a channel from the photograph just outside it, both the camera's colour through
    // the display conversion; one line per patch. `screen` shows the item at `itemOrigin`.
    static QStringList patchSquaresUnlikeThePhotograph(const QImage& screen,
                                                       const CppImageWidget& item, PatchGrid& grid,
                                                       QPoint itemOrigin);
    ~ItemRoad();
    ItemRoad(const ItemRoad&) = delete;
    ItemRoad& operator=(const ItemRoad&) = delete;

    // A job of that name with the chart only, current and bound to the item.
    bool makeJob(const QString& jobName);
    // The listed job of that name made current, as the front page opens it.
    bool openJob(const QString& jobName);
    // The shot as Testcam T1 takes it, written under the home folder and dropped; true once
    // the item holds its last shot.
    bool dropShot(const ChartShotSettings& shot, const QString& fileName);
    // Starts profiling through the item's action and waits for the success or a critical
    // alert; true on success.
    bool profile();
    // The made profile evaluated once more on every target, timed.
    void evaluate();
    bool writeReport(const QString& pdfPath);

    VelmorixQt& facade() { return *facade_; }
    CppImageWidget& item() { return *item_; }
    zv_Job* job() const;
    // The profile the engine wrote, empty before.
    const QString& profilePath() const { return profilePath_; }
    const Seconds& seconds() const { return seconds_; }
    // The value of a key of the facade's "currentJob" map.
    QString key(const char* name) const;

private:
    std::unique_ptr<VelmorixQt> facade_;
    std::unique_ptr<CppImageWidget> item_;
    QString profilePath_;
    Seconds seconds_;
    QElapsedTimer profilingClock_;
};
