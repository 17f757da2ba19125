#pragma once

#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QPolygonF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVector>

#include "zv_ReportStatistics.h"
#include "zv_ShotViewIF.h"

#include <memory>
#include <vector>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QHoverEvent;
class QMouseEvent;
class VelmorixQt;
class zv_ImagePatchGridWidget;
class zv_Job;
class zv_JobIF;

// The chart photograph of the current job with its patch grid: the screens' one entry to the
// per-shot work. It binds itself to a job, turns each loaded photo into the orientation in which
// the chart is found, places the grid from the detected corners and measures it, starts,
// follows and cancels the profile computation, evaluates the new profile on every target and
// writes the quality report. Painting, mouse handling and measuring are done by the grid item it
// owns. QML makes exactly one; it registers itself with the facade. GUI thread only.
class CppImageWidget : public QQuickPaintedItem, public zv_ShotViewIF {
    Q_OBJECT
    Q_PROPERTY(QString shot READ shot WRITE setShot)
    Q_PROPERTY(QString action READ action WRITE setAction)
    Q_PROPERTY(bool greenDelta READ greenDelta WRITE setGreenDeltaChecked NOTIFY signalGreenDeltaChecked)
    Q_PROPERTY(bool yellowDelta READ yellowDelta WRITE setYellowDeltaChecked NOTIFY signalYellowDeltaChecked)
    Q_PROPERTY(bool redDelta READ redDelta WRITE setRedDeltaChecked NOTIFY signalRedDeltaChecked)
    Q_PROPERTY(QString deltaEStatistics READ deltaEStatistics NOTIFY signalDeltaEChanged)
    Q_PROPERTY(bool deltaEIsGood READ deltaEIsGood NOTIFY signalDeltaEChanged)
    Q_PROPERTY(QString deltaEValue READ deltaEValue NOTIFY signalDeltaEChanged)
    Q_PROPERTY(QString deltaLabel READ deltaLabel NOTIFY signalDeltaEChanged)
    // Why no quality figure is shown (no profile to evaluate); empty while they are shown.
    Q_PROPERTY(QString deltaENote READ deltaENote NOTIFY signalDeltaEChanged)
    Q_PROPERTY(double qaSliderValue READ qaSliderValue WRITE qaSliderChanged NOTIFY signalDeltaEChanged)
    Q_PROPERTY(bool isLastShot READ isLastShot NOTIFY signalIsLastShotChanged)
    Q_PROPERTY(bool isFilmCurveMissing READ isFilmCurveMissing NOTIFY signalIsFilmCurveMissingChanged)
    // The shot's job makes a Capture One profile: the TIFF of the shot can be given.
    Q_PROPERTY(bool takesC1Tif READ takesC1Tif NOTIFY signalIsLastShotChanged)
    Q_PROPERTY(QString errorExtractFilmCurve READ errorExtractFilmCurve NOTIFY signalErrorExtractFilmCurveChanged)
    Q_PROPERTY(bool isMaskExtended READ isMaskExtended NOTIFY signalIsMaskExtendedChanged)
    Q_PROPERTY(bool isGridVisible READ isGridVisible NOTIFY signalIsGridVisibleChanged)
    // The photo's scale, display pixels per photo pixel, within the two limits; 1 without a job.
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY signalZoomChanged)
    Q_PROPERTY(double minimumZoom READ minimumZoom CONSTANT)
    Q_PROPERTY(double maximumZoom READ maximumZoom CONSTANT)
    // A profile this item started is being computed: its outcome has not come back yet.
    Q_PROPERTY(bool isProfiling READ isProfiling NOTIFY signalIsProfilingChanged)
public:
    // Below this mean colour difference of the quick profile a placed grid counts as found.
    static constexpr float kGoodPlacement = 10.0f;
    // The chart is looked for on a copy whose longer side is reduced by a whole factor to
    // about this many pixels.
    static constexpr int kDetectionSize = 500;

    explicit CppImageWidget(QQuickItem* parent = nullptr);
    ~CppImageWidget() override;
    CppImageWidget(const CppImageWidget&) = delete;
    CppImageWidget& operator=(const CppImageWidget&) = delete;

    void paint(QPainter* painter) override;

    QString shot() const override { return shot_; }
    QString action() const { return action_; }
    void setShot(const QString& shot) override;
    void setAction(const QString& action);
    bool greenDelta() const { return greenDelta_; }
    bool yellowDelta() const { return yellowDelta_; }
    bool redDelta() const { return redDelta_; }
    QString deltaEStatistics() const { return deltaEStatistics_; }
    bool deltaEIsGood() const;
    QString deltaEValue() const { return deltaEValue_; }
    QString deltaLabel() const { return deltaLabel_; }
    QString deltaENote() const { return deltaENote_; }
    double qaSliderValue() const { return qaSliderValue_; }
    bool isLastShot() const { return isLastShot_; }
    bool isFilmCurveMissing() const { return isFilmCurveMissing_; }
    bool takesC1Tif() const;
    QString errorExtractFilmCurve() const { return errorExtractFilmCurve_; }
    bool isMaskExtended() const { return isMaskExtended_; }
    bool isGridVisible() const;
    double zoom() const;
    void setZoom(double zoom);
    static double minimumZoom();
    static double maximumZoom();
    double meanDeltaE() const { return meanDeltaE_; }
    bool isProfiling() const { return runStarted_; }
    // What is wrong with a shot the engine refused with `code`, and what to do; empty for codes
    // that say nothing about the shot.
    static QString refusalText(int code);
    // Why no profile is made from the job's grids (the first target whose grid lies on nothing,
    // and what to do); empty when every grid lies on its chart.
    static QString gridRefusal(const zv_Job& job);
    // The SUCCESS message: what was made, the file and its folder, and who reads it there.
    static QString successText(bool captureOne, const QFileInfo& written);

    // Binds the item to the job of that display name; an empty name unbinds it.
    void setJobByName(const QString& name) override;
    zv_JobIF* job() const { return job_; }
    zv_ImagePatchGridWidget* gridItem() const { return gridItem_.get(); }

    // Shows a shot already loaded by the job; a path other than the target's loaded image is
    // loaded first.
    void loadShot(const QString& shotPath, int illuminantCode) override;
    // Places the grid from the chart's corners at the present rotation and measures it; the
    // quick profile's mean colour difference goes to meanDeltaE (-1 when the chart was not
    // found or nothing was measured).
    void placeAndMeasure(float* meanDeltaE);
    void resetShotState(bool keepRotations) override;
    void applyChartImageProfile() override;
    void setC1TifPath(const QString& path) override;
    // Writes the quality report of the present statistics as a PDF and shows it; true when it
    // is there, else a critical alert names the path.
    bool writeReportTo(const QString& path);
    // What the report shows: the grid item's statistics, the profile's type with why it is of
    // another kind than asked.
    zv_ReportStatistics reportStatistics() const;
    // What the user learns of the job's answer to a profile request: 0 started (the statistics
    // are cleared), 1 to 4 a critical alert, 5 a warning that a computation is running.
    void reportCreateProfileResult(int result, const QString& profileName);

    void setGridMovable(bool movable) override;
    void setGridVisible(bool visible) override;
    void setLightnessControlVisible(bool visible) override;
    void setRenderingIntentToLab(int intent) override;
    QImage grabImage(const QPoint& widgetCentre, const QSize& size);
    QVector<double> pickColor(const QPoint& widgetPos, int radius);

    // Runs of the chart detector since the present photo was loaded.
    int cornerDetections() const { return cornerDetections_; }
    // The remembered rotation of a shot path; -1 when none.
    int rememberedRotation(const QString& shotPath) const { return rotations_.value(shotPath, -1); }

signals:
    void signalDeltaEChanged();
    void signalIsLastShotChanged();
    void signalIsFilmCurveMissingChanged();
    void signalErrorExtractFilmCurveChanged();
    void signalIsMaskExtendedChanged();
    void signalIsGridVisibleChanged();
    void signalZoomChanged();
    void signalIsProfilingChanged();
    void signalGreenDeltaChecked(bool checked);
    void signalYellowDeltaChecked(bool checked);
    void signalRedDeltaChecked(bool checked);
    void signalMouseReleased();

public slots:
    void catchDeltaEThresholdsChanged() override;
    void catchProfileCreationAborted();
    void catchProfileCreationDone(const QString& path);
    void catchProfileCreationError(int code);
    void catchProfileCreationProgress(double fraction);
    // `message`: the film-curve information of a load, or why a load failed.
    void catchImageLoaded(bool success, const QString& message);
    // `failure`: why a TIFF that could not be read failed, shown under the refusal.
    void catchC1TifLoaded(int code, const QString& failure = QString());
    // The TIFF the job loaded again with its shot: its greys are checked on the grid, then the
    // grid is measured on it and the figures shown are gathered again; one refused is named
    // with its reason and, under it, its cause.
    void catchC1TifReloaded(int code, const QString& tif, const QString& failure);
    // The kind of profile changed: every target's shot is measured again for it, as when it
    // was placed for that kind, so that the profile is fitted on the same values whichever
    // screen chose the kind.
    void catchOutputKindChanged();
    // A TIFF given is fitted on, but its greys are not neutral: the user is told that the
    // camera's film curve was kept and how to export a TIFF for it.
    void catchC1TifCurveNotTaken(const QString& tif);
    // `keptTif`: the TIFF refused was not given now but kept with the shot.
    void catchErrorExtractFilmCurve(int code, const QString& failure = QString(),
                                    const QString& keptTif = QString());
    void catchMouseReleased();
    // The quality line: the 10 % quantile, the mean and the 90 % quantile of the differences.
    void catchStatistics(double p10, double mean, double p90);
    // Shows the photos through a profile and gathers the statistics of every target; an empty
    // path, or a profile that does not open, shows them through none and gives no figure.
    void evaluateProfile(const QString& profilePath);
    void qaSliderChanged(double value);
    void setGreenDeltaChecked(bool checked);
    void setYellowDeltaChecked(bool checked);
    void setRedDeltaChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    // A camera raw file dropped on the photograph becomes a shot of the target shown, as on the
    // front page, and a TIFF on a Capture One job's grid that shot's Capture One TIFF; quality
    // control takes none, as its figures are of the shots profiled, nor does "Save Profile".
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using Histogram = QMap<double, int>;

    bool takesDroppedShots() const;
    // A file dropped on the photograph, handed to the facade as a shot or a Capture One TIFF.
    void takeDroppedFile(const QString& path);
    // A drag or drop event to the grid item where it takes shots; ignored elsewhere.
    void offerDrop(QEvent* event);

    zv_Job* boundJob() const;
    void initializeWidget();
    void releaseGridItem();
    void showShot(int illuminantCode);
    void prepareProfilingStage();
    // The screens go to the film-curve question.
    void askForFilmCurve();
    // The shot just loaded, or given its Capture One TIFF: the grid is placed on it.
    void placeNewShot();
    // After a shot with its film curve: the next target's drop, or the grid once all are in.
    void goOnAfterShot();
    void startProfiling();
    // CANCEL: the run this item started stops, or, when its outcome is already on its way, is
    // taken as cancelled all the same.
    void cancelProfiling();
    // The run's outcome has come back.
    void endRun();
    void writeReport();
    void showInExplorer(const QString& path);
    void clearStatistics();
    // Whether the photos are now shown through a profile.
    bool setDisplayProfileFromFile(const QString& profilePath);
    // No figure, no signal colour and no pass: only the note that says why.
    void showNoFigures(const QString& note);
    void applySliderLimit();
    void rotateBy(bool clockwise);
    void findOrientation();
    // The grid placed again at the turn the shot was last shown at.
    void keepOrientation(int angle);
    // The turn taken: the grid placed, measured and kept at it, the repaints resumed.
    void settleOrientation(int angle, float meanDeltaE);
    // The nine handles of the current grid; none without one.
    QVector<QPoint> gridHandles() const;
    // After the grid of the present shot was placed from the corners: a placement whose mean
    // colour difference fits is forgotten, any other kept as unfit.
    void rememberPlacement(float meanDeltaE);
    bool isRawDcpJob() const;
    QString profileFilePath() const;
    // For a Capture One profile, the values its figures are on; empty for other kinds.
    QString figuresBasis() const;

    QString shot_;
    QString shotPath_;
    QString action_;
    zv_JobIF* job_ = nullptr;
    std::unique_ptr<zv_ImagePatchGridWidget> gridItem_;
    QMap<QString, int> rotations_;
    // Normalised corners per rotation modulo 180, in the orientation of the key.
    QMap<int, QPolygonF> cornerCache_;
    // Rotations modulo 180 at which the detector found no chart in the present photo.
    QSet<int> cornerMisses_;
    // Per shot path, the handles of a grid placed from the corners where no turn fitted, kept
    // until a placement fits: a grid with these handles was not moved by hand.
    QMap<QString, QVector<QPoint>> unfitPlacements_;
    bool greenDelta_ = true;
    bool yellowDelta_ = true;
    bool redDelta_ = true;
    std::vector<std::unique_ptr<Histogram>> statistics_;
    Histogram* currentStatistics_ = nullptr;
    QString deltaEStatistics_;
    double meanDeltaE_ = 0.0;
    QString deltaEValue_;
    QString deltaLabel_;
    QString deltaENote_;
    bool hasFigures_ = false;
    double qaSliderValue_ = 0.5;
    bool isLastShot_ = false;
    bool isMaskExtended_ = false;
    bool isFilmCurveMissing_ = false;
    QString errorExtractFilmCurve_;
    QString evaluatedProfilePath_;
    int cornerDetections_ = 0;
    bool runStarted_ = false;
    bool cancelRequested_ = false;
    // Why the profile last made is of another kind than asked; shown in its report.
    QString kindNote_;
};
