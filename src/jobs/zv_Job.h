#pragma once

#include "Image.h"
#include "PatchGrid.h"
#include "Spectrum.h"
#include "Target.h"
#include "zv_JobIF.h"
#include "zv_jobExpertSettings.h"
#include "zv_jobInfo.h"
#include "zv_targetInfo.h"

#include <memory>
#include <vector>

class ImageInfo;

// A job in memory: its identity and choices, expert parameters, target descriptions and the
// per-target chart images, charts and patch grids. Every per-target list has an entry for each
// target index up to the current one. GUI thread only.
class zv_Job : public zv_JobIF {
    Q_OBJECT
public:
    // An empty job, filled by readFromXML.
    zv_Job(const QString& filmCurveFolder, const QString& tempFolder);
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
    bool loadPatchGrid() override;
    void resetPatchGrid() override;
    bool savePatchGrid(int rotation) override;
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

    // The facade names a job it saves as new.
    void setJobID(const QString& id);
    void setExpertSetName(const QString& name);
    const QString& expertSetName() const { return expertSetName_; }
    void setC1InsteadOfDCP(bool c1);
    // Selecting a target grows every per-target list to hold it.
    void setCurrentTargetIndex(int index);
    // Re-lays out the clones of the targets after a multiplicity or camera illuminant change;
    // every per-target entry moves with the chart and rank it belongs to.
    void updateTargetMultiplicity();
    bool hasSpectralReferenceData() const;
    QString makeShotsUIXMLString(int currentShot) const;
    QString makeImageInfosXMLString() const;
    // The text of the file the job was read from; with stripImages without its embedded
    // target pictures.
    QString makeJobTextForProfile(bool stripImages) const;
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

private:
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
        Image c1TifBackgroundImage;
        Image chartImage;
        Image c1TifDirectImage;
        OwnedChart chart;
        PatchGrid grid;
    };

    void resetPerTargetLists();
    void growPerTargetLists(int count);
    TargetSlot takeSlot(int index);
    void putSlot(int index, TargetSlot&& slot);
    // Loads the definition and deletes the patches the new definition no longer holds.
    Target::statusE loadDefinition(Target& chart, const QString& text);
    QString currentReferenceText() const;
    QString currentChartImagePath() const;

    QString filmCurveFolder_;
    QString tempFolder_;
    QString profileName_;
    QString secondName_;
    QString profileExtension_ = QStringLiteral("icc");
    int profileType_ = 0;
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
