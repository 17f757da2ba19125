#pragma once

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <QVector>

// One chart of a job, or one chart the program knows from its targets folder: its names,
// picture, reference file with the reference data embedded in job files, definition and layout,
// how many shots of it the job wants and the shots taken so far. GUI thread only.
class zv_targetInfo {
public:
    // Counts above this have no entry in the profiling run's target table.
    static constexpr int kMaxMultiplicity = 64;

    zv_targetInfo() = default;
    // Copies every field except shots, selected and isClone.
    zv_targetInfo& operator=(const zv_targetInfo& other);
    zv_targetInfo(const zv_targetInfo&) = delete;

    // The picture's path, relative to the templates folder unless absolute is set.
    QString getImagePath(bool absolute) const;

    // Reads a "targetdescription" element (or a target file's root). A missing, doubled or
    // empty element keeps the field, except "pages", which then becomes 1. Paths written with
    // "\" read as "/".
    void readFromXML(const QDomElement& element);
    // The "targetdescription" element of a job file, every value escaped. With embedData it
    // carries the reference data (the file's text, else the stored text) and the picture (the
    // file scaled to at most 400 pixels, else the stored one).
    QString makeExportXMLString(bool embedData) const;
    // The entry of the screens' target lists.
    QString makeUIXMLString(bool wrap, bool isCurrent, int index, bool withTint) const;
    QString makeShotsUIXMLString(int currentShot) const;
    // "file:///" and the reference file's path, or with folderOnly its absolute folder.
    QString makeFileUrl(bool folderOnly) const;
    // The reference file's text; empty when it cannot be read.
    QString readReferenceFile() const;
    // Takes a new reference file, given as a local-file URL or a path.
    void referenceUrlToLocalPath(const QString& urlOrPath);
    // Reads a target file; one that cannot be opened or parsed leaves the record unchanged.
    void fromXMLText(const QString& filePath);
    void addShot(const QString& path);
    void clearShots();
    // True when the reference data (else the reference file) declare 20 or more data fields.
    // failed tells whether no field count could be found.
    bool hasSpectralReference(bool* failed) const;

    QString name;
    // Relative to the templates folder.
    QString imagePath;
    QString vendor;
    QString model;
    QString referenceFilePath;
    // The reference as the chart's file named it when read; a job may have chosen another since.
    QString defaultReferenceFilePath;
    // Relative to the templates folder when inside it, else absolute.
    QString referenceFolder;
    QString referenceName;
    int patches = 0;
    int pages = 0;
    int rows = 0;
    int columns = 0;
    bool isNegative = false;
    bool isTransmissive = false;
    // 1 to kMaxMultiplicity.
    int targetMultiplicity = 1;
    QStringList shots;
    bool selected = true;
    // A generated copy for a further shot of the same chart.
    bool isClone = false;
    QString definition;
    QString fieldOrder;
    QString referenceData;
    // Base64 of PNG data.
    QString targetImage;
};

// Lists of target descriptions own the entries they hold, except where said otherwise.
using zv_targetInfoList = QVector<zv_targetInfo*>;

// The first entry of that name, or null.
zv_targetInfo* findTargetInfo(const zv_targetInfoList& list, const QString& name);
// Every entry of that name, in order; the new list does not own them.
zv_targetInfoList filterTargetInfosByName(const zv_targetInfoList& list, const QString& name);
void deleteAllTargetInfos(zv_targetInfoList& list);
// Deletes every entry named like target (target too, when the list holds it).
void removeTargetInfo(zv_targetInfoList& list, const zv_targetInfo* target);
// Makes target the one entry of its name, at the end, unless it is already the first of its
// name; the list takes ownership.
void replaceTargetInfo(zv_targetInfoList& list, zv_targetInfo* target);
void removeCloneTargetInfos(zv_targetInfoList& list);
// Rebuilds the clones: each entry followed by multiplicity - 1 clones (twice as many entries
// in all when doubled). Shots stay with the chart they were taken of, found by its name and
// its rank among the entries of that name; new clones have none.
void expandTargetInfosByMultiplicity(zv_targetInfoList& list, bool doubled);
QString makeTargetsUIXMLString(const zv_targetInfoList& list, int currentIndex);
// The "Targets" block of a job file: every entry that is not a clone.
QString makeTargetsExportXMLString(const zv_targetInfoList& list, bool embedData);
// "file:///" and the templates folder with a trailing "/".
QString makeIconFileUrl();
