#pragma once

#include "colorimetry/csContext.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class ImageInfo;
class PatchGrid;
struct ProfileSettingsRecord;
class RawImageIF;
class kRYN_BezierLut;
class kRYN_ColorCurve;
class kRYN_Spline1;
class Spectrum;
class Target;
class zv_jobExpertSettingsIF;
class zv_targetInfo;

// The current target of a job as the screens summarise it: the description's vendor and name
// and the chart's layout counts.
struct zv_TargetSummary {
    QString vendor;
    QString name;
    int rows = 0;
    int columns = 0;
    int patchCount = 0;
    int controlPatchCount = 0;
};

// A grey patch as the Capture One TIFF and the shot show it, 0..1 in each channel: the shot's
// values through the white factors, before any film curve.
struct zv_C1TifGrey {
    double tiff[3] = {0.0, 0.0, 0.0};
    double shot[3] = {0.0, 0.0, 0.0};
};

// One profiling task as the rest of the program sees it. Created without a parent; the job list
// owns every job. GUI thread only.
class zv_JobIF : public QObject {
    Q_OBJECT
public:
    ~zv_JobIF() override = default;

    virtual const QString& getJobID() const = 0;
    // The human-readable name, else the job ID.
    virtual const QString& getDisplayName() const = 0;
    virtual void setHumanReadableName(const QString& name) = 0;
    // Null when the current target index is out of range.
    virtual zv_targetInfo* getCurrentTargetInfo() const = 0;
    virtual bool isInitiallyDisabled() const = 0;
    virtual zv_TargetSummary getCurrentTargetSummary() const = 0;
    // The picture of a target description (-1: the current one).
    virtual QPixmap getTargetPixmap(int targetIndex) const = 0;
    virtual void readFromXML(const QString& path) = 0;
    // True when the job file could not be opened or parsed, its root is not "Job", its ID or
    // name is missing, a block it may hold once appears twice, or a target description was
    // discarded. Such a job is listed but its file is never written over.
    virtual bool isBroken() const = 0;
    virtual const QString& getJobFilePath() const = 0;
    virtual QString makeUIXMLString() const = 0;
    virtual QString makeExportXMLString() const = 0;
    // Stores a copy; null clears.
    virtual void setIlluminantSpectrum(const Spectrum* spectrum) = 0;
    virtual const Spectrum* getIlluminantSpectrum() const = 0;
    virtual void setTargetIlluminant(const QString& illuminant) = 0;
    virtual QString getTargetIlluminant() const = 0;
    virtual void clearAllShots() = 0;
    // Reads the grid stored for the current chart image at that rotation of the view (at any
    // when negative): a grid placed on the turned photo lies elsewhere, or off it, at another.
    virtual bool loadPatchGrid(int rotation) = 0;
    virtual void resetPatchGrid() = 0;
    virtual bool savePatchGrid(int rotation) = 0;
    virtual QString getProfileName() const = 0;
    virtual void setProfileName(const QString& name) = 0;
    virtual QString getSecondName() const = 0;
    virtual void setSecondName(const QString& name) = 0;
    virtual QString getProfileExtension() const = 0;
    virtual void setProfileExtension(const QString& extension) = 0;
    virtual QString getProfileTypeText() const = 0;
    virtual int getProfileType() const = 0;
    virtual void setProfileType(int type) = 0;
    // Empty when the current target index is out of range.
    virtual QString getCurrentReferencePath() const = 0;
    virtual bool isTargetDataValid() = 0;
    virtual bool isChartFileICC() const = 0;
    virtual bool isChartFileTXT() const = 0;
    virtual bool isChartFileDCPData() const = 0;
    virtual zv_jobExpertSettingsIF* getExpertSettings() = 0;
    virtual bool isC1InsteadOfDCP() const = 0;
    virtual Target* getCurrentTarget() = 0;
    virtual PatchGrid* getCurrentPatchGrid() = 0;
    // 0 when the current target's chart loaded; otherwise the failing loader's status.
    virtual int readChartDataFile(bool reorderGaps) = 0;
    virtual const QStringList& getChartImagePaths() const = 0;
    virtual int getCurrentTargetIndex() const = 0;
    // Empties the current target's shot and loads the new one in the background.
    virtual void setChartImagePath(const QString& path) = 0;
    // The current shot's camera as a profile name.
    virtual QString getProfileBaseName() const = 0;
    // Where the job's profile is written.
    virtual QString getProfileFolder() const = 0;
    // Writes the run's data and starts the profiling thread. 0 started; 1 the data files could
    // not be written; 2 unusable pixel data; 3 no patch written; 4 no profile folder; 5 a
    // profile is being computed already; 6 the profile name cannot name a file (`nameRefusal`)
    // (nothing written for 5 and 6); 7 the profiling run refused the data (not started).
    virtual int createProfile(QString& profileFileName, bool xyzConnectionSpace, int metric,
                              csContext::Illuminant illuminant, const QString& illuminantFile,
                              const ProfileSettingsRecord* settings, bool applyFactors,
                              const kRYN_BezierLut* filmBezier, const kRYN_Spline1* filmSpline,
                              double gamma, double targetMaximum, int rotation) = 0;

    // The current target's chart photograph, the Capture One TIFF loaded behind it and the one
    // loaded directly; an image without samples when none is held.
    virtual const RawImageIF& getChartRawImage() const = 0;
    virtual const RawImageIF& getLoadedC1TifRawImage() const = 0;
    virtual const RawImageIF& getC1TifRawImage() const = 0;
    virtual bool allChartImagesHaveTransferFunction() const = 0;
    virtual bool areAllChartImagesRaw() const = 0;
    // The exposure record of each shot, in target order; a target without a shot has none.
    virtual QList<ImageInfo> getImageInfos() const = 0;
    // Null when no film curve of that form applies to the job.
    virtual const kRYN_BezierLut* getFilmCurveBezier() const = 0;
    virtual const kRYN_Spline1* getFilmCurveSpline() const = 0;
    virtual void setFilmCurveBezier(const kRYN_BezierLut& curve) = 0;
    virtual void setFilmCurveSpline(const kRYN_Spline1& curve) = 0;
    // Whether a film curve of that name is stored.
    virtual bool hasFilmCurve(const QString& name) const = 0;
    // Whether a Capture One profile is fitted, and its figures read, on the Capture One TIFFs'
    // own patch values, which are what Capture One gives the profile: every target has its
    // checked TIFF, measured with a finite value above 0 in every channel of every patch.
    // Otherwise the shot's values through the film curve stand in for them.
    virtual bool fitsOnCaptureOneTiffValues() const = 0;
    // Stores the curve under the name (the camera's when empty).
    virtual bool saveFilmCurve(const kRYN_ColorCurve& curve, const QString& name) = 0;
    // Whether the grey patches of the current target's Capture One TIFF are yet to be read on
    // the grid: every TIFF accepted, given or loaded again with its shot, before its values or
    // its curve are used.
    virtual bool readsFilmCurveFromC1Tif() const = 0;
    // Checks the grey patches of the current target's Capture One TIFF against its shot's. A
    // TIFF whose greys do not rise with the shot's in every channel, or whose curve does not
    // rise, is not of this shot: it is let go and nothing else changes (a TIFF given in place of
    // one checked before leaves that one held, as it was); a curve that cannot be stored is not
    // used either. Otherwise the TIFF's values are used from now on and, for a
    // TIFF the user gave or while the camera has no curve stored, its curve becomes the
    // camera's, in place of any stored before, and the job's, and the TIFF is kept for the
    // job's shot; but a curve drawn from greys that are not neutral is never stored, and is the
    // job's only while the camera has none (`c1TifCurveNotTaken` for a TIFF given). The code,
    // also sent for a TIFF refused with `chartC1TifLoaded` (given) or `chartC1TifReloaded`
    // (loaded again): 0 taken, 5 greys out of step with the shot's, 6 the curve does not rise, 7
    // the curve could not be stored. `fitFilmValues`, when given, may refine the film values at
    // the curve's knots (linear, rising) from more than the greys; it answers nothing when it
    // cannot, and a refinement that does not rise is not taken.
    using FilmValueFit = std::function<std::vector<double>(const std::vector<double>& knots)>;
    virtual int takeFilmCurveFromC1Tif(const std::vector<zv_C1TifGrey>& greys,
                                       const FilmValueFit& fitFilmValues = {}) = 0;

signals:
    void chartImageProgress(double fraction);
    // `message`: after a load, the film-curve information; after a failure, why, in the user's
    // words.
    void chartImageLoaded(bool ok, QString message);
    void chartImageLoading(bool loading);
    void chartC1TifProgress(double fraction);
    // `failure`: why a TIFF that could not be read (status 1) or whose curve could not be
    // stored (status 7) failed, in the user's words.
    void chartC1TifLoaded(int status, QString failure);
    // The check of a TIFF the job loaded again, by itself, with the shot it was checked against
    // (codes 1 to 4 when it is loaded, 5 to 7 when its greys are read on the grid), its path and,
    // for codes 1 and 7, why in the user's words.
    void chartC1TifReloaded(int status, QString tif, QString failure);
    // The kind of profile changed while shots are loaded (its film curve and white factors with
    // it): what was measured for the kind before is measured again.
    void outputKindChanged();
    // A TIFF the user gave is taken for the job's values, but its greys are not neutral (not
    // balanced on the chart's white): the camera's film curve is not drawn from it.
    void c1TifCurveNotTaken(QString tif);
};
