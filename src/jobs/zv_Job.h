#pragma once

#include "Image.h"
#include "PatchGrid.h"
#include "Target.h"
#include "colorimetry/Spectrum.h"
#include "kRYN_BezierLut.h"
#include "kRYN_Spline1.h"
#include "zv_JobIF.h"
#include "zv_jobExpertSettings.h"
#include "zv_jobInfo.h"
#include "zv_targetInfo.h"

#include <QMutex>
#include <QSize>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class ImageInfo;
class kRYN_ColorCurve;
struct ProfileSettingsRecord;
class zv_LoadImageWorker;

// A job in memory: its identity and choices, expert parameters, target descriptions and the
// per-target chart images, charts and patch grids. Every per-target list has an entry for each
// target index up to the current one. GUI thread only.
class zv_Job : public zv_JobIF {
    Q_OBJECT
public:
    // An empty job, filled by readFromXML.
    zv_Job(const QString& filmCurveFolder, const QString& tempFolder);
    // A new job for one shot: its profile name and the chart photograph (and, when not empty,
    // the Capture One TIFF of the same shot), both loaded in the background.
    zv_Job(const QString& filmCurveFolder, const QString& tempFolder, const QString& profileName,
           const QString& chartImagePath, const QString& c1TifPath);
    // Cancels both loaders and waits for their threads.
    ~zv_Job() override;
    zv_Job(const zv_Job&) = delete;
    zv_Job& operator=(const zv_Job&) = delete;

    const QString& getJobID() const override;
    const QString& getDisplayName() const override;
    void setHumanReadableName(const QString& name) override;
    zv_targetInfo* getCurrentTargetInfo() const override;
    bool isInitiallyDisabled() const override;
    zv_TargetSummary getCurrentTargetSummary() const override;
    QPixmap getTargetPixmap(int targetIndex) const override;
    void readFromXML(const QString& path) override;
    bool isBroken() const override;
    const QString& getJobFilePath() const override;
    QString makeUIXMLString() const override;
    QString makeExportXMLString() const override;
    void setIlluminantSpectrum(const Spectrum* spectrum) override;
    const Spectrum* getIlluminantSpectrum() const override;
    void setTargetIlluminant(const QString& illuminant) override;
    QString getTargetIlluminant() const override;
    void clearAllShots() override;
    // The current target's grid: its own file (of this job and the shot's whole path), else the
    // file an earlier version kept under the shot's bare name when it names the shot's file and
    // the grid's image size (the photograph as shown, which the caller sets first).
    bool loadPatchGrid(int rotation) override;
    void resetPatchGrid() override;
    // Writes the current target's grid to its own file when it lies on the chart: a grid on
    // nothing never replaces one kept.
    bool savePatchGrid(int rotation) override;
    // Where the target's grid lies: on its photograph, or on nothing: the target has no
    // photograph loaded, a corner lies off it or the corners enclose no area, or the grid is
    // the stand-in that spans the photograph from corner to corner where no chart was found.
    enum class GridPlacement { onChart, noShot, offShot, spansShot };
    GridPlacement gridPlacement(int target) const;
    // Where a grid lies on the photograph it was placed on (never `noShot`).
    static GridPlacement placementOnPhoto(const PatchGrid& grid);
    // A file kept for a shot in the temporary folder, named after the shot and a hash of its
    // whole path and its owner (empty for the shot alone): shots of one file name in other
    // folders, and other owners of the same shot, keep their own. Empty without that folder.
    static QString shotFile(const QString& shot, const QString& owner, const QString& extension);
    // The file of that extension an earlier version kept for a shot under its bare name.
    static QString formerShotFile(const QString& shot, const QString& extension);
    QString getProfileName() const override;
    void setProfileName(const QString& name) override;
    QString getSecondName() const override;
    void setSecondName(const QString& name) override;
    QString getProfileExtension() const override;
    void setProfileExtension(const QString& extension) override;
    QString getProfileTypeText() const override;
    int getProfileType() const override;
    void setProfileType(int type) override;
    QString getCurrentReferencePath() const override;
    bool isTargetDataValid() override;
    bool isChartFileICC() const override;
    bool isChartFileTXT() const override;
    bool isChartFileDCPData() const override;
    zv_jobExpertSettingsIF* getExpertSettings() override;
    bool isC1InsteadOfDCP() const override;
    Target* getCurrentTarget() override;
    PatchGrid* getCurrentPatchGrid() override;
    int readChartDataFile(bool reorderGaps) override;
    const QStringList& getChartImagePaths() const override;
    int getCurrentTargetIndex() const override;
    void setChartImagePath(const QString& path) override;
    QString getProfileBaseName() const override;
    QString getProfileFolder() const override;
    int createProfile(QString& profileFileName, bool xyzConnectionSpace, int metric,
                      csContext::Illuminant illuminant, const QString& illuminantFile,
                      const ProfileSettingsRecord* settings, bool applyFactors,
                      const kRYN_BezierLut* filmBezier, const kRYN_Spline1* filmSpline,
                      double gamma, double targetMaximum, int rotation) override;

    // Why `text` cannot be the reference of the chart `target` (it must hold a data block with
    // as many patches as the chart has, each with its colour); empty when it can.
    static QString referenceRefusal(const zv_targetInfo& target, const QString& text);
    // name, "_" and n + 1 when numbered, "." and the extension.
    static QString makeProfileFileName(const QString& name, const QString& extension, int n,
                                       bool numbered);
    // The run's reference (".cie") and measurement (".pix") files in the engine's temporary
    // folder, made when missing; false, with a diagnostic, when there is no such folder.
    static bool makeOutputFileNames(const QString& profileFileName, QString* referencePath,
                                    QString* measurementPath);
    // The base of the file a film curve of that name is stored in: the name without blanks.
    static QString filmCurveFileBase(const QString& name);
    // Whether a film curve of that name is stored; names that would leave the film-curve folder
    // are refused.
    bool hasFilmCurve(const QString& name) const override;
    // Stores the curve under the name (the camera's when empty); a second curve of one name goes
    // to "Extracted".
    bool saveFilmCurve(const kRYN_ColorCurve& curve, const QString& name) override;
    bool readsFilmCurveFromC1Tif() const override;
    int takeFilmCurveFromC1Tif(const std::vector<zv_C1TifGrey>& greys,
                               const FilmValueFit& fitFilmValues = {}) override;
    // Why grey patches cannot be those of a Capture One TIFF and its shot (the code of
    // takeFilmCurveFromC1Tif, 5 or 6), 0 when they can; `curve` gets the film curve they make,
    // the TIFF's value to the shot's.
    static int c1TifGreysRefusal(const std::vector<zv_C1TifGrey>& greys, kRYN_ColorCurve* curve);
    // Whether the greys' TIFF values, channel by channel, give the shot's values through the one
    // curve `toLinear` (the TIFF's value to the shot's): a TIFF balanced on the chart's white
    // does, one exported with another white balance does not. The darkest greys, whose means
    // carry the noise, are not asked.
    static bool c1TifGreysNeutral(const std::vector<zv_C1TifGrey>& greys, kRYN_Spline1 toLinear);
    void setFilmCurveBezier(const kRYN_BezierLut& curve) override;
    const kRYN_BezierLut* getFilmCurveBezier() const override;
    void setFilmCurveSpline(const kRYN_Spline1& curve) override;
    const kRYN_Spline1* getFilmCurveSpline() const override;

    QStringList getChartImageFileNames() const;
    QString getChartImageFileName(int target) const;
    const QString& getChartImagePath(int target) const;
    QString getC1TifFileName() const;
    const QString& getC1TifPath() const;
    // Loads the TIFF at once on the calling thread.
    void setC1TifPath(const QString& path);
    // Loads the TIFF in the background and checks it against the current shot; the TIFF the
    // target holds stays until this one is taken.
    void setC1TifPathAndLoad(const QString& path);
    const QString& getCameraMake() const;
    const QString& getCameraModel() const;
    QSize getChartImageSize() const;
    QSize getChartImageFullSize() const;
    bool allChartImagesHaveTransferFunction() const override;
    bool hasTransferFunction() const;
    bool areAllChartImagesRaw() const override;
    bool isChartImageRaw() const;
    const TransferFunction& getTransferFunction() const;
    const ImageInfo& getImageInfo() const;
    QList<ImageInfo> getImageInfos() const override;
    const QPixmap& getChartPixmap() const;
    const QPixmap& getChartPixmap2() const;
    // The ICC profile embedded in the current chart image; empty when it carries none.
    const QByteArray& getChartImageProfileBytes() const;
    const RawImage& getChartRawImage() const override;
    const RawImage& getLoadedC1TifRawImage() const override;
    const QPixmap& getC1TifPixmap() const;
    const RawImage& getC1TifRawImage() const override;
    bool linearizeValues(double* values, int count) const;
    // The camera model text of the current shot with the Hasselblad back's size suffix.
    QString getHasselbladSuffixName() const;
    bool isCameraProfile() const { return cameraProfile_; }
    // The kind of profile a run makes from the chart images loaded now, as a profile type (0
    // ICC, 1 DCP, 2 ICC for Capture One); the job takes it as its own when a chart image loads.
    int outputProfileType() const;
    // The profile type of the last profile made and the result of its quality evaluation (-1
    // and empty before any); kept in the job file, so that the job's tile shows them after a
    // new start, before any chart image is loaded.
    int getLastProfileType() const { return lastProfileType_; }
    QString getQualityResult() const { return qualityResult_; }
    void setLastProfileResult(int profileType, const QString& qualityResult) {
        lastProfileType_ = profileType;
        qualityResult_ = qualityResult;
    }
    // Raw shots made into a DCP, or DCP chart data: the profile is a camera profile (".dcp").
    bool makesCameraProfile() const;
    // Whether the profile folder holds the profile `name` with the job's extension.
    bool doesProfileFileExist(const QString& name) const;

    // The profile's name after the camera: make and model joined and cleaned for a file name;
    // ICC names shorten the Sony, Canon EOS and PowerShot model texts.
    static QString makeCameraProfileName(const QString& make, const QString& model,
                                         const QSize& imageSize, bool cameraProfile);
    // Whether a Capture One TIFF of tifSize shows the same picture as a shot of shotSize.
    static bool aspectsMatch(const QSize& tifSize, const QSize& shotSize);
    // The fixed start of a profile's name, before the job's own part: for a Capture One
    // profile the camera's name without blanks and "-" (as its film curve is named), else the
    // camera's name and a blank; empty without a camera name.
    static QString makeProfileNamePrefix(const QString& cameraName, bool captureOne);
    // The profile's name: the prefix and the job's part; without a job's part the camera's
    // name alone (without blanks for Capture One).
    static QString makeProfileName(const QString& cameraName, bool captureOne,
                                   const QString& jobPart);
    // The prefix of the job's profile name for the kind its shots make now.
    QString getProfileNamePrefix() const;
    // A Capture One profile from raw shots that would stand on the default film curve: no
    // film curve was extracted for the camera.
    bool lacksExtractedFilmCurve() const;
    // Capture One profiles from raw shots take a film curve.
    bool filmCurveApplies() const;
    bool fitsOnCaptureOneTiffValues() const override;

    // The facade names a job it saves as new.
    void setJobID(const QString& id);
    // The job of ID `toID`, made from this one's files kept under `fromID` (a duplicate, or the
    // job saved under a new name), gets copies of those grid files and Capture One TIFF links,
    // for the shots the job holds now and those listed for `fromID`: it starts each shot where
    // the other job is, and from then on neither changes the other's.
    void copyShotFiles(const QString& fromID, const QString& toID) const;
    // The job takes a new name, as its ID and its human-readable name; a profile name that
    // still ends in the job's name follows it. The files kept under the former ID stay the
    // former job's: the new name gets copies once it is saved (copyShotFiles).
    void rename(const QString& name);
    void setExpertSetName(const QString& name);
    const QString& expertSetName() const { return expertSetName_; }
    // Takes the expert settings and job information of a set file (root "Set"; a block found
    // twice is left out, and with two expert blocks the information too). False, with a
    // diagnostic and nothing changed, when the file is refused. The set's name stays the caller's.
    bool readSetFromXML(const QString& path);
    // The text of a set file of the job's expert settings and job information.
    QString makeSetXMLString() const;
    void setC1InsteadOfDCP(bool c1);
    // Selecting a target grows every per-target list to hold it.
    void setCurrentTargetIndex(int index);
    // Re-lays out the clones of the targets after a multiplicity or camera illuminant change;
    // every per-target entry moves with the chart and rank it belongs to.
    void updateTargetMultiplicity();
    bool hasSpectralReferenceData() const;
    QString makeShotsUIXMLString(int currentShot) const;
    QString makeImageInfosXMLString() const;
    // The text of the file the job was read from; asEmbedded, as a profile embeds it: without
    // its embedded target pictures and the result of the profile made last.
    QString makeJobTextForProfile(bool asEmbedded) const;
    // Writes the debug line the facade relies on when the first target's data do not load.
    void initFromFirstTargetInfo();
    // The current target's chart image path as the image loader records it.
    void setCurrentChartImagePath(const QString& path);
    const zv_targetInfoList& targetInfos() const { return targets_; }
    zv_targetInfoList& targetInfos() { return targets_; }
    const zv_jobInfo& jobInfo() const { return jobInfo_; }
    zv_jobInfo& jobInfo() { return jobInfo_; }

    // One "<image>" element of the image information text: the file name and the exposure
    // values present in info.
    static QString makeImageInfoXMLString(const QString& fileName, const ImageInfo& info);

    // Written directly by the facade's job management.
    bool enabled = true;

public slots:
    void startChartC1TifLoading();
    void catchChartC1TifProgress(double fraction);
    void catchChartC1TifLoaded(bool success, const QString& failure);
    void catchLoadC1TifWorkerFinished();
    void startChartImageLoading();
    void catchChartImageProgress(double fraction);
    void catchChartImageLoaded(bool success, const QString& failure);
    void catchLoadChartWorkerFinished();

private:
    // One background loader. A request names the target, the path and its sequence number;
    // only the latest request's result is kept, so a superseded or cancelled load never lands.
    struct LoaderBlock {
        QMutex mutex;
        QTimer retry;
        zv_LoadImageWorker* worker = nullptr;
        QThread* thread = nullptr;
        Image image;
        int requestTarget = 0;
        QString requestPath;
        // A Capture One TIFF the job loads again with its shot, not one the user gave.
        bool requestIsReload = false;
        bool runningIsReload = false;
        uint64_t requestNumber = 0;
        uint64_t runningNumber = 0;
        int runningTarget = 0;
    };
    enum class LoaderKind { chart, c1Tif };

    void initLoaders();
    void initDefaultFilmCurve();
    void startLoading(LoaderBlock& block, LoaderKind kind);
    void finishLoading(LoaderBlock& block);
    void stopLoader(LoaderBlock& block);
    // Ends the worker's thread and deletes both; the worker must have returned or be cancelled.
    void releaseWorker(LoaderBlock& block);
    // The result of the running request, or null with a diagnostic when it no longer counts.
    Image* takeLoaded(LoaderBlock& block, bool success, const char* what);
    int checkC1Tif(bool success);
    // The file of the film curve of that name (the camera's when empty) in the film-curve
    // folder, made when missing; empty, with a diagnostic, when the name would leave it or
    // there is no folder.
    QString filmCurveFile(const QString& name) const;
    // Why the camera's film curve cannot be stored, for the user.
    QString filmCurveStoreRefusal() const;
    // The kind of profile the loaded shots make, its file ending and its film curve; `needed`
    // tells whether the kind takes a film curve, `message` names one that is missing.
    void deriveOutputKind(bool* filmCurveNeeded, QString* filmCurveMessage);
    void applyFilmCurveFromFolder(bool* needed, QString* message);
    const Image& currentChartImage() const;
    // Loads the TIFF in the background for the target, to be checked against its shot.
    void requestC1TifLoad(int target, const QString& path, bool reload);
    // The shot just loaded at `target` keeps only the Capture One TIFF checked against it, and
    // gets it again, in the background, when it was checked before (also in an earlier session).
    void loadC1TifOfShot(int target);

    // A chart with the patches its definitions made: Target never deletes them.
    struct OwnedChart {
        OwnedChart();
        ~OwnedChart();
        OwnedChart(OwnedChart&&) noexcept = default;
        OwnedChart& operator=(OwnedChart&&) noexcept = default;
        std::unique_ptr<Target> chart;
    };
    // Everything the job holds for one target position.
    struct TargetSlot {
        QString c1TifBackgroundPath;
        QString chartImagePath;
        QString c1TifDirectPath;
        bool c1TifChecked = false;
        Image c1TifBackgroundImage;
        Image chartImage;
        Image c1TifDirectImage;
        OwnedChart chart;
        PatchGrid grid;
    };

    void resetPerTargetLists();
    void growPerTargetLists(int count);
    // Lays out the clones of the targets by multiplicity; the per-target entries of each
    // position of `before` (chart name and rank among the entries of that name) move to the
    // position of the same chart and rank.
    void layOutTargets(const QVector<QPair<QString, int>>& before);
    TargetSlot takeSlot(int index);
    void putSlot(int index, TargetSlot&& slot);
    // Loads the definition and deletes the patches the new definition no longer holds.
    static Target::statusE loadDefinition(Target& chart, const QString& text);
    // Reads the reference text of `target` into `chart`: data sets, definition (the data put in
    // row order when the chart's model needs it) and colours.
    static int loadChartData(Target& chart, const zv_targetInfo& target, QString text,
                             bool reorderGaps);
    QString currentReferenceText() const;
    QString currentChartImagePath() const;
    // The grid file of a shot of this job.
    QString gridFile(const QString& shot) const;
    // The shots whose grids the job `owner` saved, one whole path a line, beside the grid
    // files: a job's shots are forgotten between sessions, its grids are not.
    static QString gridListFile(const QString& owner);
    static QStringList listedGridShots(const QString& owner);
    static void listGridShots(const QString& owner, const QStringList& shots);

    QString filmCurveFolder_;
    QString tempFolder_;
    QString profileName_;
    QString secondName_;
    QString profileExtension_ = QStringLiteral("icc");
    // Unknown (-1) until a chart image shows what the job makes.
    int profileType_ = -1;
    int lastProfileType_ = -1;
    QString qualityResult_;
    QString jobFilePath_;
    QString jobID_;
    QString humanReadableName_;
    bool initiallyDisabled_ = false;
    bool broken_ = false;
    zv_targetInfoList targets_;
    zv_jobInfo jobInfo_;
    zv_jobExpertSettings expertSettings_;
    std::unique_ptr<Spectrum> illuminantSpectrum_;
    QString targetIlluminant_ = QStringLiteral("D50");
    int currentTargetIndex_ = 0;
    QString expertSetName_;
    bool c1InsteadOfDCP_ = false;
    bool cameraProfile_ = false;
    kRYN_BezierLut filmCurveBezier_;
    kRYN_Spline1 filmCurveSpline_;
    kRYN_Spline1 defaultFilmCurve_;
    // The target's accepted Capture One TIFF is let go, its path and its check with it.
    void letGoOfC1Tif(int target);
    // A TIFF the user gives stands in for the target's checked one only until its greys pass:
    // the checked one is set aside, and put back, with its path and check, when the new one is
    // refused. One still unchecked is let go instead.
    void setC1TifAside(int target);
    void putBackC1TifSetAside();
    struct SetAsideC1Tif {
        int target = -1;
        QString path;
        Image image;
    };
    SetAsideC1Tif c1TifSetAside_;
    // The Capture One TIFF the user gave whose film curve is not read yet.
    QString c1TifAwaitingCurve_;
    // Per target: whether the accepted Capture One TIFF's greys have passed on the shot's grid
    // since it was read; until then neither its values nor its curve are used.
    std::vector<bool> c1TifChecked_;
    LoaderBlock chartLoader_;
    LoaderBlock c1TifLoader_;
    // Per target: the three path lists and the three image vectors of the loaders, the charts
    // and the grids, each with one entry at least.
    QStringList c1TifBackgroundPaths_;
    QStringList chartImagePaths_;
    QStringList c1TifDirectPaths_;
    std::vector<Image> c1TifBackgroundImages_;
    std::vector<Image> chartImages_;
    std::vector<Image> c1TifDirectImages_;
    std::vector<OwnedChart> charts_;
    std::vector<PatchGrid> grids_;
};
