/*
 * Holds a colour-profiling job in memory: its targets, and for each target position a slot of
 * image paths, images, a chart and a patch grid, spread over parallel lists that share one index.
 * The job is read from and written to XML, and every read ends by laying out the targets again and
 * moving the slots to where their targets now stand. Reference texts are normalised, put in row
 * order where the target's model asks for it and loaded into the current chart. Grids are kept in
 * files named after shot and job, so a new job ID needs those files copied. The lists have at
 * least one entry and must be grown before a higher index is used.
 */
#include "zv_Job.h"

#include "ISO12642_Parser.h"
#include "ISO12642_QFile_Scanner.h"
#include "JobsLog.h"
#include "PatchIF.h"
#include "TextDecoding.h"
#include "XmlFile.h"
#include "XmlHelper.h"
#include "XmlText.h"
#include "data/Config.h"
#include "data/RegularFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSize>
#include <QtDebug>

#include <algorithm>
#include <set>
#include <string>

namespace {

// Compared exactly when a job is read, so "True" or "1" counts as false. boolText writes the same
// spelling, which keeps a written job readable.
const QString kTrueText = QStringLiteral("true");
// A chart text, measurements of many patches, stays well below this.
constexpr std::size_t kMaxChartTextBytes = std::size_t{64} << 20;

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QStringList splitLines(const QString& text) {
    // "\r\n" has to come first in the alternation: tried after "\r", a Windows line end would
    // count as two and put an empty line between any two lines, which would spoil the line counts
    // the reordering depends on.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

// A line exported whole in double quotes, with its own quotes doubled, is given back as written.
QString normalisedReferenceText(const QString& text) {
    QStringList lines = splitLines(text);
    for (QString& line : lines) {
        // The length test keeps a lone quote, which both starts and ends with itself, from being
        // cut. As an example, "NAME ""x""" loses its outer quotes and becomes NAME ""x"", then
        // NAME "x". A line quoted at one end only stays as it is.
        if (line.size() >= 2 && line.startsWith('"') && line.endsWith('"')) {
            line = line.mid(1, line.size() - 2);
            line.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        }
    }
    return lines.join('\n');
}

// The data lines of a reference text: the text's lines without comments, and the range
// [first, last) of the data block in them; false when there is no complete block.
bool locateDataBlock(const QString& text, QStringList* lines, int* first, int* last) {
    *lines = splitLines(text);
    // Comment lines go before anything is counted, since one inside the block would otherwise pass
    // for a patch. A caller that joins these lines again therefore gets a text without its
    // comments.
    lines->erase(std::remove_if(lines->begin(), lines->end(),
                                [](const QString& line) { return line.startsWith('#'); }),
                 lines->end());
    // "BEGIN_DATA" is also contained in "BEGIN_DATA_FORMAT", so the search for the block starts
    // after the last line with the longer word. Otherwise the field names of the format would be
    // taken for patches.
    int from = 0;
    for (int i = 0; i < lines->size(); ++i) {
        if (lines->at(i).contains(QLatin1String("BEGIN_DATA_")))
            from = i + 1;
    }
    int begin = -1;
    for (int i = from; i < lines->size() && begin < 0; ++i) {
        if (lines->at(i).contains(QLatin1String("BEGIN_DATA")))
            begin = i + 1;
    }
    if (begin < 0)
        return false;
    // The first END_DATA after the start closes the block, and its own line is outside the range.
    // The two positions are written only on success, so a caller must not use them after false.
    for (int i = begin; i < lines->size(); ++i) {
        if (lines->at(i).contains(QLatin1String("END_DATA"))) {
            *first = begin;
            *last = i;
            return true;
        }
    }
    return false;
}

// Rewrites the data block of a chart listed column by column (from the left, or from the
// right with fromRight) row by row. Unchanged unless it holds rows * columns lines.
bool reorderColumnsToRows(QString& text, int rows, int columns, int patchCount, bool fromRight) {
    QStringList lines;
    int first = 0;
    int last = 0;
    // The count the target declares must agree with both the grid and the lines found. A chart
    // with gaps has fewer lines than rows * columns and is refused here; loadChartData treats it
    // later, once the patch types are known.
    if (rows < 1 || columns < 1 || !locateDataBlock(text, &lines, &first, &last) ||
        last - first != patchCount || patchCount != rows * columns)
        return false;
    // A copy is needed because the lines are overwritten in place. With 2 rows, 3 columns and data
    // a b c d e f, the columns are ab, cd and ef: the result is a c e b d f from the left, and e c
    // a f d b from the right.
    const QStringList data = lines.mid(first, last - first);
    int k = first;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int column = fromRight ? columns - 1 - c : c;
            lines[k++] = data.at(column * rows + r);
        }
    }
    text = lines.join('\n');
    return true;
}

const char* profileTypeTexts[] = {"ICC", "DNG", "ICC for Capture One"};

QString profileTypeText(int type) {
    // The range test covers -1, the value a job has before any profile is made, as well as a
    // number from a job file that has no entry in the table.
    return type >= 0 && type < 3 ? QString::fromLatin1(profileTypeTexts[type])
                                 : QStringLiteral("?");
}

// Exposure time and shutter speed: whole seconds, a decimal for tiny fractions, else "n/d".
QString timeText(const Rational& value) {
    // 30/1 gives "30" and 1/125 gives "1/125". A denominator of 10000 or more is divided out to
    // six significant digits, so 5000/10000 gives "0.5".
    if (value.denominator == 1)
        return QString::number(value.numerator);
    if (value.denominator >= 10000)
        return QString::number(double(value.numerator) / value.denominator, 'g', 6);
    return QStringLiteral("%1/%2").arg(value.numerator).arg(value.denominator);
}

// Apertures and focal lengths read as decimals, not as fractions: 28/10 gives "2.8" and 50/1 gives
// "50".
QString quotientText(const Rational& value) {
    if (value.denominator == 1)
        return QString::number(value.numerator);
    return QString::number(double(value.numerator) / value.denominator, 'g', 6);
}

// A target description's identity across a re-lay-out: its chart's name and its rank among
// the entries of that name.
using SlotKey = QPair<QString, int>;
QVector<SlotKey> slotKeys(const zv_targetInfoList& list) {
    // A name not yet seen starts at rank 0, so the list A, B, A gives (A,0), (B,0), (A,1). The
    // keys are unique within a list, which lets layOutTargets take each old slot at most once.
    QHash<QString, int> ranks;
    QVector<SlotKey> keys;
    for (const zv_targetInfo* info : list)
        keys.append({info->name, ranks[info->name]++});
    return keys;
}

// The walk ends at the first null patch. The chart still holds the pointers of what was deleted,
// so it must not be used through them afterwards.
void deletePatches(const Target& chart, const std::set<PatchIF*>& keep) {
    for (int i = 0; PatchIF* patch = chart.patchAt(i); ++i) {
        if (!keep.count(patch))
            delete patch;
    }
}

// Pointers are collected, not contents: loadDefinition compares two such sets to learn which
// objects a chart has let go of.
std::set<PatchIF*> patchesOf(const Target& chart) {
    std::set<PatchIF*> patches;
    for (int i = 0; PatchIF* patch = chart.patchAt(i); ++i)
        patches.insert(patch);
    return patches;
}

} // namespace

zv_Job::OwnedChart::OwnedChart() : chart(std::make_unique<Target>()) {}

// The patches are deleted while the chart can still list them, before the member itself goes. A
// chart pointer that was moved from is null and has nothing to delete.
zv_Job::OwnedChart::~OwnedChart() {
    if (chart)
        deletePatches(*chart, {});
}

// The lists get their first slot before the loaders are set up, so position 0 can be used although
// the job has no targets yet.
zv_Job::zv_Job(const QString& filmCurveFolder, const QString& tempFolder)
    : filmCurveFolder_(filmCurveFolder), tempFolder_(tempFolder) {
    resetPerTargetLists();
    initLoaders();
    initDefaultFilmCurve();
}

zv_Job::zv_Job(const QString& filmCurveFolder, const QString& tempFolder,
               const QString& profileName, const QString& chartImagePath,
               const QString& c1TifPath)
    : zv_Job(filmCurveFolder, tempFolder) {
    profileName_ = profileName;
    setChartImagePath(chartImagePath);
    if (!c1TifPath.isEmpty())
        setC1TifPathAndLoad(c1TifPath);
}

const QString& zv_Job::getJobID() const {
    return jobID_;
}

const QString& zv_Job::getDisplayName() const {
    return humanReadableName_.isEmpty() ? jobID_ : humanReadableName_;
}

void zv_Job::setHumanReadableName(const QString& name) {
    humanReadableName_ = name;
}

// The index may lie past the targets, because setCurrentTargetIndex accepts any position that is
// not negative and a job may have no targets at all. Callers have to expect null.
zv_targetInfo* zv_Job::getCurrentTargetInfo() const {
    return currentTargetIndex_ >= 0 && currentTargetIndex_ < targets_.size()
               ? targets_.at(currentTargetIndex_)
               : nullptr;
}

bool zv_Job::isInitiallyDisabled() const {
    return initiallyDisabled_;
}

zv_TargetSummary zv_Job::getCurrentTargetSummary() const {
    zv_TargetSummary summary;
    if (const zv_targetInfo* info = getCurrentTargetInfo()) {
        summary.vendor = info->vendor;
        summary.name = info->name;
    }
    // The chart is read even when there is no target: each position has a chart from the moment
    // its slot exists. Vendor and name then keep their default values.
    const Target& chart = *charts_.at(size_t(currentTargetIndex_)).chart;
    summary.rows = chart.rows();
    summary.columns = chart.columns();
    summary.patchCount = chart.expectedPatchCount();
    summary.controlPatchCount = chart.controlPatchCount();
    return summary;
}

QPixmap zv_Job::getTargetPixmap(int targetIndex) const {
    // -1 stands for the current target. The sources are tried in order: the picture file, then the
    // base64 PNG held in the description, then the built-in placeholder, so an index out of range
    // also yields the placeholder.
    const int index = targetIndex == -1 ? currentTargetIndex_ : targetIndex;
    QPixmap pixmap;
    if (index >= 0 && index < targets_.size()) {
        const zv_targetInfo* info = targets_.at(index);
        if (!info->imagePath.isEmpty() && pixmap.load(info->getImagePath(true)))
            return pixmap;
        if (!info->targetImage.isEmpty() &&
            pixmap.loadFromData(QByteArray::fromBase64(info->targetImage.toLatin1()), "PNG"))
            return pixmap;
    }
    pixmap.load(QStringLiteral(":/images/missing-target.png"));
    return pixmap;
}

// Replaces the job's content with that of a file. The method returns through finish on every path,
// so even an unreadable file leaves a usable layout. Values read before a problem was found are
// kept, and targets are not touched by a problem found earlier than their own section.
void zv_Job::readFromXML(const QString& path) {
    jobFilePath_ = path;
    broken_ = false;
    // A job reading its own file again (after a save) keeps what its run holds for each target
    // position: shots, photographs, grids and the measured charts stay with their chart and rank.
    const QVector<SlotKey> before = slotKeys(targets_);
    QHash<SlotKey, QStringList> shots;
    for (int i = 0; i < targets_.size(); ++i)
        shots.insert(before.at(i), targets_.at(i)->shots);
    // Marks the job broken when there is a problem and then does the closing steps. The shown name
    // becomes the file's name without its last suffix ("a.b.xml" gives "a.b"), whatever the tag
    // said, so a renamed file renames the job.
    auto finish = [this, &path, &before, &shots](const QString& problem) {
        if (!problem.isEmpty()) {
            broken_ = true;
            qCWarning(lcJobs, "zv_Job::readFromXML: %s: %s; the file is kept as it is",
                      qUtf8Printable(path), qUtf8Printable(problem));
        }
        humanReadableName_ = QFileInfo(path).completeBaseName();
        layOutTargets(before);
        // Keys are taken afresh because the layout may have added, dropped or moved targets.
        // Former shots are put back only where the target has none, so shots named in the file
        // win.
        const QVector<SlotKey> after = slotKeys(targets_);
        for (int i = 0; i < targets_.size(); ++i)
            if (targets_.at(i)->shots.isEmpty())
                targets_.at(i)->shots = shots.value(after.at(i));
    };

    QDomDocument document;
    QString problem;
    if (!XmlFile::read(path, document, &problem))
        return finish(problem);
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("Job"))
        return finish(QStringLiteral("first Node is not \"Job\""));

    jobID_ = checkAndReadTagToText(root, QStringLiteral("Job_ID"), nullptr);
    humanReadableName_ = checkAndReadTagToText(root, QStringLiteral("Job_HumanReadable"), nullptr);
    expertSetName_ = checkAndReadTagToText(root, QStringLiteral("Job_ExpertSetName"), nullptr);
    // The ID goes into the names of the grid files, and the name tag must be filled although
    // finish replaces its value: a file lacking either one counts as broken.
    if (jobID_.isEmpty())
        return finish(QStringLiteral("no Job_ID"));
    if (humanReadableName_.isEmpty())
        return finish(QStringLiteral("no Job_HumanReadable"));
    c1InsteadOfDCP_ =
        checkAndReadTagToText(root, QStringLiteral("Job_IsC1InsteadOfDCP"), nullptr) == kTrueText;
    initiallyDisabled_ =
        checkAndReadTagToText(root, QStringLiteral("Job_InitiallyDisabled"), nullptr) ==
        kTrueText;
    // toInt returns 0 for a missing or malformed text, and 0 is a real kind ("ICC"). The flag
    // tells the two apart, so such a job reads as -1, no profile made.
    bool madeRead = false;
    const int made = checkAndReadTagToText(root, QStringLiteral("Job_LastProfileType"), nullptr)
                         .toInt(&madeRead);
    lastProfileType_ = madeRead ? made : -1;
    qualityResult_ = checkAndReadTagToText(root, QStringLiteral("Job_QualityResult"), nullptr);

    // Two blocks give no way to choose between them, so reading stops there, before the job
    // information and the targets.
    const QDomNodeList expert = root.elementsByTagName(QStringLiteral("ExpertSettings"));
    if (expert.size() > 1)
        return finish(QStringLiteral("ERROR: found multiple ExpertSettings tags"));
    if (expert.size() == 1)
        expertSettings_.readFromXML(expert.at(0).toElement());
    const QDomNodeList info = root.elementsByTagName(QStringLiteral("JobInfo"));
    if (info.size() > 1)
        return finish(QStringLiteral("found multiple JobInfo tags"));
    if (info.size() == 1)
        jobInfo_.readFromXML(info.at(0).toElement());

    const QDomNodeList descriptions = root.elementsByTagName(QStringLiteral("targetdescription"));
    if (descriptions.isEmpty())
        qCDebug(lcJobs, "zv_Job::readFromXML: something is wrong with the targetdescription tag");
    // A description without a name has no key to find its slot by. It is freed by the unique_ptr
    // and counted; the named ones are handed over with release and stay, but the count still marks
    // the job broken.
    int discarded = 0;
    for (int i = 0; i < descriptions.size(); ++i) {
        auto description = std::make_unique<zv_targetInfo>();
        description->readFromXML(descriptions.at(i).toElement());
        if (description->name.isEmpty())
            ++discarded;
        else
            replaceTargetInfo(targets_, description.release());
    }
    finish(discarded ? QStringLiteral("%1 target description(s) without a name").arg(discarded)
                     : QString());
}

bool zv_Job::isBroken() const {
    return broken_;
}

const QString& zv_Job::getJobFilePath() const {
    return jobFilePath_;
}

// Builds the job's entry for the user interface. A broken job without targets shows just its name
// and the broken mark, and a sound job without targets gives an empty job element.
QString zv_Job::makeUIXMLString() const {
    QString text = enabled ? QStringLiteral("<job enabled='true'>\n") : QStringLiteral("<job>\n");
    if (broken_ || !targets_.isEmpty())
        text += "<jobName>" + escapeXmlText(humanReadableName_) + "</jobName>\n";
    if (broken_)
        text += QStringLiteral("<broken>true</broken>\n");
    if (!targets_.isEmpty()) {
        const QString setName = expertSetName_.isEmpty()
                                    ? QCoreApplication::translate("zv_Job", "Unnamed")
                                    : expertSetName_;
        const bool twoLights = expertSettings_.getCameraIlluminantEnum() == 1;
        text += "<targetsCount>" + QString::number(targets_.size()) + "</targetsCount>\n";
        text += "<calculationSet>" + escapeXmlText(setName) + "</calculationSet>\n";
        text += "<currentTargetIndex>" + QString::number(currentTargetIndex_) +
                "</currentTargetIndex>\n";
        if (const zv_targetInfo* current = getCurrentTargetInfo())
            text += current->makeUIXMLString(true, true, currentTargetIndex_, twoLights);
        text += makeTargetsUIXMLString(targets_, currentTargetIndex_);
        text += "<targetIlluminant>" + escapeXmlText(targetIlluminant_) + "</targetIlluminant>\n";
        text += "<expertSetName>" + escapeXmlText(expertSetName_) + "</expertSetName>\n";
        text += "<isC1InsteadOfDCP>" + boolText(c1InsteadOfDCP_) + "</isC1InsteadOfDCP>\n";
        // The kind of the last profile made and how it fared, as the job's tile shows them: "?"
        // until a profile is made, whatever the shots loaded would make.
        text += "<profileType>" + escapeXmlText(profileTypeText(lastProfileType_)) +
                "</profileType>\n";
        text += "<qcSet>" +
                escapeXmlText(qualityResult_.isEmpty()
                                  ? QCoreApplication::translate("zv_Job", "not evaluated yet")
                                  : qualityResult_) +
                "</qcSet>\n";
        text += expertSettings_.makeUIXMLString(false, hasSpectralReferenceData(), QString());
        text += jobInfo_.makeUIXMLString();
    }
    return text + QStringLiteral("</job>\n");
}

// Writes what readFromXML reads back. Kind and quality result are left out while the kind is -1,
// and the reader turns a missing kind into -1 again, so a job without a profile survives saving
// unchanged.
QString zv_Job::makeExportXMLString() const {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Job>\n");
    text += "\t<Job_HumanReadable>" + escapeXmlText(humanReadableName_) + "</Job_HumanReadable>\n";
    text += "\t<Job_InitiallyDisabled>" + boolText(initiallyDisabled_) +
            "</Job_InitiallyDisabled>\n";
    text += "\t<Job_ID>" + escapeXmlText(jobID_) + "</Job_ID>\n";
    text += "\t<Job_ExpertSetName>" + escapeXmlText(expertSetName_) + "</Job_ExpertSetName>\n";
    text += "\t<Job_IsC1InsteadOfDCP>" + boolText(c1InsteadOfDCP_) + "</Job_IsC1InsteadOfDCP>\n";
    if (lastProfileType_ >= 0) {
        text += "\t<Job_LastProfileType>" + QString::number(lastProfileType_) +
                "</Job_LastProfileType>\n";
        text += "\t<Job_QualityResult>" + escapeXmlText(qualityResult_) + "</Job_QualityResult>\n";
    }
    text += expertSettings_.makeExportXMLString();
    text += jobInfo_.makeExportXMLString();
    text += makeTargetsExportXMLString(targets_, true);
    return text + QStringLiteral("</Job>\n");
}

void zv_Job::setIlluminantSpectrum(const Spectrum* spectrum) {
    // The job keeps its own copy, so the caller's spectrum may go away afterwards. Null removes
    // the one held.
    illuminantSpectrum_ = spectrum ? std::make_unique<Spectrum>(*spectrum) : nullptr;
}

const Spectrum* zv_Job::getIlluminantSpectrum() const {
    return illuminantSpectrum_.get();
}

void zv_Job::setTargetIlluminant(const QString& illuminant) {
    targetIlluminant_ = illuminant;
}

QString zv_Job::getTargetIlluminant() const {
    return targetIlluminant_;
}

void zv_Job::clearAllShots() {
    for (zv_targetInfo* info : targets_)
        info->clearShots();
    // The index returns to 0 before the lists shrink to one slot; a higher one would make the next
    // checked access throw. The targets themselves stay, without their shots.
    currentTargetIndex_ = 0;
    profileName_.clear();
    resetPerTargetLists();
}

// Brings all per-target lists back to one empty slot, the state that position 0 needs even without
// targets. Clearing the charts deletes them with their patches, so a pointer from getCurrentTarget
// must not be kept across this call.
void zv_Job::resetPerTargetLists() {
    c1TifBackgroundPaths_ = QStringList{QString()};
    chartImagePaths_ = QStringList{QString()};
    c1TifDirectPaths_ = QStringList{QString()};
    c1TifBackgroundImages_ = std::vector<Image>(1);
    c1TifChecked_ = std::vector<bool>(1, false);
    chartImages_ = std::vector<Image>(1);
    c1TifDirectImages_ = std::vector<Image>(1);
    charts_.clear();
    charts_.emplace_back();
    grids_ = std::vector<PatchGrid>(1);
    c1TifSetAside_ = SetAsideC1Tif();
}

// Lengthens the lists together and never shortens them, so what a position holds stays. A count of
// 0 still leaves one slot.
void zv_Job::growPerTargetLists(int count) {
    while (chartImagePaths_.size() < count) {
        c1TifBackgroundPaths_.append(QString());
        chartImagePaths_.append(QString());
        c1TifDirectPaths_.append(QString());
    }
    const size_t size = size_t(std::max(count, 1));
    // Resizing may move the grids in memory, so a pointer from getCurrentPatchGrid has to be
    // fetched again afterwards. A pointer from getCurrentTarget stays good, since each chart lies
    // in its own allocation.
    if (chartImages_.size() < size) {
        c1TifBackgroundImages_.resize(size);
        c1TifChecked_.resize(size, false);
        chartImages_.resize(size);
        c1TifDirectImages_.resize(size);
        grids_.resize(size);
    }
    while (charts_.size() < size)
        charts_.emplace_back();
}

QString zv_Job::currentChartImagePath() const {
    // value() gives an empty path for a position without an entry, where at() would fail; callers
    // take the empty path as "no shot".
    return chartImagePaths_.value(currentTargetIndex_);
}

// Takes the result path made for the shot and replaces its last suffix: "dir/a.b.x" with "rst"
// becomes "dir/a.b.rst". Without a file name in that path the answer is empty, which callers treat
// as nowhere to store.
QString zv_Job::formerShotFile(const QString& shot, const QString& extension) {
    const QFileInfo grid(
        QString::fromStdString(MakeResultFilePath(QFile::encodeName(shot).toStdString())));
    return grid.fileName().isEmpty() ? QString()
                                     : grid.path() + QLatin1Char('/') + grid.completeBaseName() +
                                           QLatin1Char('.') + extension;
}

QString zv_Job::shotFile(const QString& shot, const QString& owner, const QString& extension) {
    const QString former = formerShotFile(shot, extension);
    if (former.isEmpty())
        return QString();
    // The null character keeps owner and path apart: without it the job "a" with "/b/c" and the
    // job "a/b" with "/c" would hash alike. The absolute path gives one key to a shot however it
    // was addressed.
    const QByteArray key =
        QCryptographicHash::hash((owner + QChar() + QFileInfo(shot).absoluteFilePath()).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    // The key, 16 hex digits, goes in front of the extension. For "shot.rst" the cut is 8 - 3 - 1
    // = 4 characters, which leaves "shot" and gives "shot-<key>.rst".
    return former.left(former.size() - extension.size() - 1) + QLatin1Char('-') +
           QString::fromLatin1(key) + QLatin1Char('.') + extension;
}

QString zv_Job::gridFile(const QString& shot) const {
    return shotFile(shot, jobID_, QStringLiteral("rst"));
}

bool zv_Job::loadPatchGrid(int rotation) {
    const QString image = currentChartImagePath();
    if (image.isEmpty())
        return false;
    PatchGrid& grid = grids_.at(size_t(currentTargetIndex_));
    const QString name = QFileInfo(image).fileName();
    const QString own = gridFile(image);
    // Once the job has its own file, its outcome is final: if it cannot be loaded, the older file
    // is not tried in its place.
    if (QFileInfo::exists(own))
        return grid.loadFromFile(own, name, rotation, nullptr);
    // The file kept under the bare name tells no folder: only its photograph's size tells a
    // namesake elsewhere from the shot it was written for. A size not yet known tells nothing.
    const QString former = formerShotFile(image, QStringLiteral("rst"));
    const QSize shown(grid.imageWidth(), grid.imageHeight());
    return !former.isEmpty() && !shown.isEmpty() &&
           grid.loadFromFile(former, name, rotation, shown);
}

zv_Job::GridPlacement zv_Job::gridPlacement(int target) const {
    if (target < 0 || size_t(target) >= grids_.size() || size_t(target) >= chartImages_.size() ||
        chartImages_[size_t(target)].rawImage().width() <= 0)
        return GridPlacement::noShot;
    return placementOnPhoto(grids_[size_t(target)]);
}

// Sorts a grid into lying outside the photograph or having no area, spanning exactly the whole
// photograph, or lying on a chart. savePatchGrid writes only in the last case.
zv_Job::GridPlacement zv_Job::placementOnPhoto(const PatchGrid& grid) {
    const QRect photo(0, 0, grid.imageWidth(), grid.imageHeight());
    if (photo.isEmpty())
        return GridPlacement::offShot;
    // The far edges of the photograph are on it: a grid spanning it has its corners there.
    const QRect withEdges = photo.adjusted(0, 0, 1, 1);
    const QPolygon photoCorners({QPoint(0, 0), QPoint(photo.width(), 0),
                                 QPoint(photo.width(), photo.height()), QPoint(0, photo.height())});
    QPolygon corners;
    int atPhotoCorners = 0;
    // The even handles are used as the corners, in order round the grid. One of them outside is
    // enough to reject the grid, whatever the others do.
    for (int handle : {0, 2, 4, 6}) {
        if (!withEdges.contains(grid.handle(handle)))
            return GridPlacement::offShot;
        corners << grid.handle(handle);
        atPhotoCorners += photoCorners.contains(grid.handle(handle)) ? 1 : 0;
    }
    // Twice the area of the quadrilateral: zero when its corners meet or lie on one line.
    qint64 twiceArea = 0;
    // For the corners (0,0), (10,0), (10,10), (0,10) the terms are 0, 100, 100 and 0: 200, twice
    // the area of 100. The sign follows the direction of travel, so the sum is compared with zero
    // only. The 64-bit products keep large coordinates from overflowing.
    for (int k = 0; k < 4; ++k) {
        const QPoint& a = corners[k];
        const QPoint& b = corners[(k + 1) % 4];
        twiceArea += qint64(a.x()) * b.y() - qint64(b.x()) * a.y();
    }
    if (twiceArea == 0)
        return GridPlacement::offShot;
    return atPhotoCorners == 4 ? GridPlacement::spansShot : GridPlacement::onChart;
}

void zv_Job::resetPatchGrid() {
    PatchGrid& grid = grids_.at(size_t(currentTargetIndex_));
    grid.clearFixed();
    grid.resetCorners();
    grid.updateHandles(-1);
    grid.updateCentre();
}

bool zv_Job::savePatchGrid(int rotation) {
    const QString image = currentChartImagePath();
    // A grid on nothing would stand in for the one kept: it is placed anew next time instead.
    PatchGrid& grid = grids_.at(size_t(currentTargetIndex_));
    if (image.isEmpty() || placementOnPhoto(grid) != GridPlacement::onChart)
        return false;
    const QString file = gridFile(image);
    if (file.isEmpty() || !grid.saveToFile(file, QFileInfo(image).fileName(), rotation, false))
        return false;
    // The shot is listed only after its grid was written. The list is how copyShotFiles finds
    // grids of shots that the job no longer holds.
    listGridShots(jobID_, {image});
    return true;
}

// The owner goes in as a hash, so a job ID with slashes or other awkward characters still gives a
// valid file name.
QString zv_Job::gridListFile(const QString& owner) {
    const QByteArray key =
        QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return formerShotFile(QStringLiteral("grids-") + QString::fromLatin1(key),
                          QStringLiteral("lst"));
}

// A list that is missing or cannot be opened counts as empty. Skipping empty parts removes the
// piece after the final line end.
QStringList zv_Job::listedGridShots(const QString& owner) {
    QFile file(gridListFile(owner));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Adds shots to the owner's list and rewrites the file only when something new came in. Failure is
// logged, not returned: the grids themselves are already stored.
void zv_Job::listGridShots(const QString& owner, const QStringList& shots) {
    const QString path = gridListFile(owner);
    QStringList listed = listedGridShots(owner);
    const int before = listed.size();
    for (const QString& shot : shots) {
        // Paths are stored absolute, so they mean the same from another working folder. One
        // containing a line end is left out, because reading the list would split it into two
        // false entries.
        const QString whole = QFileInfo(shot).absoluteFilePath();
        if (!shot.isEmpty() && !whole.contains(QLatin1Char('\n')) && !listed.contains(whole))
            listed << whole;
    }
    if (path.isEmpty() || listed.size() == before)
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
        file.write((listed.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
        qCWarning(lcJobs, "zv_Job: the list of the grids of %s could not be written to %s",
                  qUtf8Printable(owner), qUtf8Printable(path));
}

QString zv_Job::getProfileName() const {
    return profileName_;
}

void zv_Job::setProfileName(const QString& name) {
    profileName_ = name;
}

QString zv_Job::getSecondName() const {
    return secondName_;
}

void zv_Job::setSecondName(const QString& name) {
    secondName_ = name;
}

QString zv_Job::getProfileExtension() const {
    return profileExtension_;
}

void zv_Job::setProfileExtension(const QString& extension) {
    profileExtension_ = extension;
}

QString zv_Job::getProfileTypeText() const {
    return profileTypeText(profileType_);
}

int zv_Job::getProfileType() const {
    return profileType_;
}

void zv_Job::setProfileType(int type) {
    profileType_ = type;
}

QString zv_Job::getCurrentReferencePath() const {
    const zv_targetInfo* info = getCurrentTargetInfo();
    return info ? info->referenceFilePath : QString();
}

// More than a question: it loads the current chart from its reference and replaces the chart's
// contents. Rows and columns must be set first because the text is laid out by them. Gaps are not
// reordered here, unlike in referenceRefusal.
bool zv_Job::isTargetDataValid() {
    Target& chart = *getCurrentTarget();
    if (const zv_targetInfo* info = getCurrentTargetInfo()) {
        chart.setRows(info->rows);
        chart.setColumns(info->columns);
    }
    return readChartDataFile(false) == 0;
}

bool zv_Job::isChartFileICC() const {
    return QFileInfo(currentChartImagePath()).suffix().toLower() == QLatin1String("icc");
}

bool zv_Job::isChartFileTXT() const {
    return QFileInfo(currentChartImagePath()).suffix().toLower() == QLatin1String("txt");
}

// Tells whether the chart file is a text whose DESCRIPTOR names a DCP profile. The file is read
// and parsed anew at each call, and an unreadable or malformed one counts as no.
bool zv_Job::isChartFileDCPData() const {
    if (!isChartFileTXT())
        return false;
    // Asked on the GUI thread, often: a FIFO or a device named like a text must not block it.
    std::string bytes;
    const QByteArray path = QFile::encodeName(currentChartImagePath());
    if (const RegularFile::Status status =
            RegularFile::read(path.constData(), kMaxChartTextBytes, bytes);
        status != RegularFile::Read) {
        qCDebug(lcJobs, "zv_Job::isChartFileDCPData: %s %s", path.constData(),
                RegularFile::describe(status));
        return false;
    }
    QBuffer file;
    // The buffer takes an int; the bound given to the read, 64 MiB or 67108864 bytes, is well
    // within its range.
    file.setData(bytes.data(), static_cast<int>(bytes.size()));
    file.open(QIODevice::ReadOnly);
    ISO12642_QFile_Scanner scanner(&file);
    ISO12642_Parser parser(&scanner);
    return parser.parse() == 0 &&
           parser.keywordValue(QStringLiteral("DESCRIPTOR")).contains(QLatin1String("DCP Profile"));
}

zv_jobExpertSettingsIF* zv_Job::getExpertSettings() {
    return &expertSettings_;
}

bool zv_Job::isC1InsteadOfDCP() const {
    return c1InsteadOfDCP_;
}

Target* zv_Job::getCurrentTarget() {
    return charts_.at(size_t(currentTargetIndex_)).chart.get();
}

PatchGrid* zv_Job::getCurrentPatchGrid() {
    return &grids_.at(size_t(currentTargetIndex_));
}

QString zv_Job::currentReferenceText() const {
    const zv_targetInfo* info = getCurrentTargetInfo();
    if (!info)
        return {};
    // Text held in the target goes before the file, so a job that carries its reference does not
    // depend on the file being there.
    return info->referenceData.isEmpty() ? info->readReferenceFile() : info->referenceData;
}

// Loads the patch definition and frees the patches that the chart has replaced. Comparing the sets
// before and after spares any patch still in use, and it is done whatever the status, so a failed
// load leaks nothing either.
Target::statusE zv_Job::loadDefinition(Target& chart, const QString& text) {
    const std::set<PatchIF*> before = patchesOf(chart);
    const Target::statusE status = chart.loadDefFromISO12642(text);
    const std::set<PatchIF*> after = patchesOf(chart);
    for (PatchIF* patch : before) {
        if (!after.count(patch))
            delete patch;
    }
    return status;
}

// Fills the current chart from its reference text and returns the first status that is not Ok.
// Without a target there is nothing to read, which is reported as a failed parse.
int zv_Job::readChartDataFile(bool reorderGaps) {
    const zv_targetInfo* info = getCurrentTargetInfo();
    if (!info)
        return Target::ParseFailed;
    Target& chart = *getCurrentTarget();
    const int second =
        loadChartData(chart, *info, normalisedReferenceText(currentReferenceText()), reorderGaps);
    if (second == Target::Ok && profileType_ == 1 &&
        expertSettings_.getProfileTypeCamera() == QLatin1String("Repro+")) {
        // The lightness is adjusted only when every loaded shot came from raw data. Empty
        // positions are skipped and the first other image ends the search. The flag starts false,
        // so a job without shots gets no adjustment.
        bool allRaw = false;
        for (int i = 0; i < chartImagePaths_.size(); ++i) {
            if (chartImagePaths_.at(i).isEmpty())
                continue;
            allRaw = chartImages_.at(size_t(i)).decodedFromRaw();
            if (!allRaw)
                break;
        }
        if (allRaw)
            chart.adjustReferenceLightness();
    }
    return second;
}

// Tries a reference text on a temporary chart and returns the reason against it, or an empty
// string when it fits. The job's own charts are not touched, and the temporary one frees its
// patches on each way out.
QString zv_Job::referenceRefusal(const zv_targetInfo& target, const QString& text) {
    OwnedChart owned;
    Target& chart = *owned.chart;
    chart.setRows(target.rows);
    chart.setColumns(target.columns);
    switch (loadChartData(chart, target, normalisedReferenceText(text), true)) {
    case Target::Ok:
        break;
    case Target::ParseFailed:
    case Target::EmptyReference:
    case Target::EmptyDefinition:
        return tr("it holds no chart data (no data block of patches).");
    case Target::PatchCountMismatch:
        return tr("its data sets do not match its patch codes.");
    case Target::NoReferenceColours:
        return tr("it holds no reference colours (L*a*b*, XYZ or spectra).");
    default:
        return tr("it holds a value that is not a colour: %1").arg(chart.definitionErrorText());
    }
    // A chart that does not state its patch count takes any count.
    if (target.patches > 0 && chart.expectedPatchCount() != target.patches)
        return tr("it holds %1 patches, the chart %2.")
            .arg(chart.expectedPatchCount())
            .arg(target.patches);
    return QString();
}

// Loads a text in steps whose order matters: a first reading of the reference, the reordering of
// full charts, the definition, the reordering of charts with gaps, and a last reading in the final
// order. A failed parse is returned under a different status for each step, so the caller can tell
// where it stopped.
int zv_Job::loadChartData(Target& chart, const zv_targetInfo& target, QString text,
                          bool reorderGaps) {
    if (!chart.hasBeginData(text))
        return Target::ParseFailed;
    const Target::statusE first = chart.loadReferenceFromISO12642(text, 1);
    if (first == Target::ParseFailed)
        return Target::EmptyReference;
    if (first != Target::Ok)
        return first;

    // Model "TLR" lists its columns from the left and "TRR" from the right; a text of any other
    // model keeps its order. The flag stays false when the line count did not fit.
    const bool leftToRight = target.model == QLatin1String("TLR");
    bool reordered = false;
    if (leftToRight || target.model == QLatin1String("TRR"))
        reordered =
            reorderColumnsToRows(text, target.rows, target.columns, target.patches, !leftToRight);

    // The definition must come after the first reordering, so that patches get their row
    // positions, and before the second, which asks the chart which positions are ignored.
    const Target::statusE definition = loadDefinition(chart, text);
    if (definition == Target::ParseFailed)
        return Target::EmptyDefinition;
    if (definition != Target::Ok)
        return definition;

    // Data already put in row order must not be reordered a second time.
    if (reorderGaps && leftToRight && !reordered) {
        QStringList lines;
        int firstLine = 0;
        int lastLine = 0;
        const int rows = target.rows;
        const int columns = target.columns;
        // Positions count row by row: with 3 columns, row 1 and column 2 is 1 * 3 + 2 = 5. A
        // position without a patch counts as a gap too.
        auto isGap = [&chart, columns](int r, int c) {
            const PatchIF* patch = chart.patchAt(r * columns + c);
            return !patch || patch->type() == PatchIF::kIgnoredType;
        };
        int positions = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                positions += isGap(r, c) ? 0 : 1;
        // The lines can be assigned only if there is exactly one for each position that is not a
        // gap. With any other count the text stays as it is.
        if (locateDataBlock(text, &lines, &firstLine, &lastLine) &&
            lastLine - firstLine == positions) {
            // Take 2 rows, 3 columns and a gap at row 1, column 0. The lines A B C D E, listed by
            // column, belong to positions 0, 1, 4, 2 and 5. Written back by row they become A B D
            // C E.
            QHash<int, QString> byPosition;
            int k = firstLine;
            for (int c = 0; c < columns; ++c)
                for (int r = 0; r < rows; ++r)
                    if (!isGap(r, c))
                        byPosition.insert(r * columns + c, lines.at(k++));
            k = firstLine;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    if (!isGap(r, c))
                        lines[k++] = byPosition.value(r * columns + c);
            text = lines.join('\n');
        }
    }

    return chart.loadReferenceFromISO12642(text, 2);
}

const QStringList& zv_Job::getChartImagePaths() const {
    return chartImagePaths_;
}

int zv_Job::getCurrentTargetIndex() const {
    return currentTargetIndex_;
}

void zv_Job::setJobID(const QString& id) {
    jobID_ = id;
}

// Changes the job's name and its ID together. The grid files stay under the former ID, so they
// have to be copied with copyShotFiles for the renamed job to find them.
void zv_Job::rename(const QString& name) {
    // The former name has to be taken before the fields change. A profile name "Cam-Old" becomes
    // "Cam-New", while one that does not end in the job's name stays. The test for empty matters
    // because every string ends with an empty one, and the new name would be appended.
    const QString old = getDisplayName();
    if (!old.isEmpty() && profileName_.endsWith(old))
        profileName_ = profileName_.left(profileName_.size() - old.size()) + name;
    jobID_ = name;
    humanReadableName_ = name;
}

// Gives another job ID its own copies of the stored files; the originals stay with the first.
// Shots come from three places: the current images, the shots of all targets and the list of
// stored grids, which also knows shots since removed.
void zv_Job::copyShotFiles(const QString& fromID, const QString& toID) const {
    if (fromID == toID)
        return;
    QStringList shots = chartImagePaths_;
    for (const zv_targetInfo* target : targets_)
        shots += target->shots;
    shots += listedGridShots(fromID);
    shots.removeDuplicates();
    QStringList copied;
    for (const QString& shot : shots) {
        if (shot.isEmpty())
            continue;
        for (const QString extension : {QStringLiteral("rst"), QStringLiteral("c1tif")}) {
            const QString from = shotFile(shot, fromID, extension);
            const QString to = shotFile(shot, toID, extension);
            // Equal paths arise when the shot yields no file name, as both are then empty. Without
            // this test the removal below would also be reached for files that have no source.
            if (from == to || !QFileInfo::exists(from))
                continue;
            // QFile::copy does not overwrite, so an older file under the new ID must go first.
            QFile::remove(to);
            if (QFile::copy(from, to))
                copied << shot;
            else
                qCWarning(lcJobs, "zv_Job: the %s file of %s stays with the job %s only",
                          qUtf8Printable(extension), qUtf8Printable(shot), qUtf8Printable(fromID));
        }
    }
    copied.removeDuplicates();
    // The copies are listed under the new ID, so that a later copy from that job finds them as
    // well.
    listGridShots(toID, copied);
}

void zv_Job::setExpertSetName(const QString& name) {
    expertSetName_ = name;
}

QString zv_Job::makeSetXMLString() const {
    // A set holds expert parameters only: the custom information belongs to each job.
    return QStringLiteral("<Set>\n") + expertSettings_.makeExportXMLString() +
           QStringLiteral("</Set>\n\n");
}

// Reads the parameters of a set into this job. False means an unreadable file or a wrong root
// element; a set with two ExpertSettings blocks changes nothing and still returns true.
bool zv_Job::readSetFromXML(const QString& path) {
    QDomDocument document;
    QString problem;
    if (!XmlFile::read(path, document, &problem)) {
        qWarning("zv_Job::readSetFromXML: %s: %s", qUtf8Printable(path), qUtf8Printable(problem));
        return false;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("Set")) {
        qWarning("zv_Job::readSetFromXML: %s: first Node is not \"Set\"", qUtf8Printable(path));
        return false;
    }
    const QDomNodeList expert = root.elementsByTagName(QStringLiteral("ExpertSettings"));
    if (expert.size() == 1)
        expertSettings_.readFromXML(expert.at(0).toElement());
    else if (expert.size() > 1)
        qDebug("zv_Job::readSetFromXML: found multiple ExpertSettings tags");
    const QDomNodeList info = root.elementsByTagName(QStringLiteral("JobInfo"));
    if (info.size() == 1 && expert.size() <= 1)
        jobInfo_.readFromXML(info.at(0).toElement());
    else if (info.size() > 1)
        qDebug("zv_Job::readSetFromXML: found multiple JobInfo tags");
    return true;
}

// Switches the kind of output. Without a loaded image only the flag changes; with one, the values
// derived from the kind are worked out again and the signal follows last, when listeners can read
// them all.
void zv_Job::setC1InsteadOfDCP(bool c1) {
    if (c1 == c1InsteadOfDCP_)
        return;
    const bool loaded = getChartRawImage().sampleType() != 0;
    // The old prefix must be asked for before the flag changes, because it is what the present
    // profile name is compared with below.
    const QString prefixBefore = loaded ? getProfileNamePrefix() : QString();
    c1InsteadOfDCP_ = c1;
    if (!loaded)
        return;
    // A shot loaded for the other kind makes this one: its file, folder, film curve and the
    // camera's part of its name follow; the job's part of the name stays.
    bool filmCurveNeeded = false;
    QString missingFilmCurve;
    deriveOutputKind(&filmCurveNeeded, &missingFilmCurve);
    // With a prefix going from "P-" to "C1-", "P-Job" becomes "C1-Job". A name that does not start
    // with the old prefix is kept whole, and the second name with it.
    if (!prefixBefore.isEmpty() && profileName_.startsWith(prefixBefore)) {
        const QString prefix = getProfileNamePrefix();
        profileName_ = prefix + profileName_.mid(prefixBefore.size());
        secondName_ = filmCurveNeeded ? prefix : QString();
    }
    emit outputKindChanged();
}

// A position past the targets is allowed and gets an empty slot, which makes every later checked
// access valid. Negative and unchanged values are ignored.
void zv_Job::setCurrentTargetIndex(int index) {
    if (index == currentTargetIndex_ || index < 0)
        return;
    currentTargetIndex_ = index;
    growPerTargetLists(index + 1);
}

// Moves all that belongs to a position out of the lists. Images are swapped rather than copied,
// while the paths stay behind in the lists, so the lists must be reset before they are used again.
zv_Job::TargetSlot zv_Job::takeSlot(int index) {
    TargetSlot slot;
    const size_t i = size_t(index);
    slot.c1TifBackgroundPath = c1TifBackgroundPaths_.at(index);
    slot.chartImagePath = chartImagePaths_.at(index);
    slot.c1TifDirectPath = c1TifDirectPaths_.at(index);
    slot.c1TifChecked = c1TifChecked_.at(i);
    slot.c1TifBackgroundImage.swap(c1TifBackgroundImages_.at(i));
    slot.chartImage.swap(chartImages_.at(i));
    slot.c1TifDirectImage.swap(c1TifDirectImages_.at(i));
    std::swap(slot.chart, charts_.at(i));
    std::swap(slot.grid, grids_.at(i));
    return slot;
}

// Counterpart of takeSlot; the lists must already reach this position. What the position held
// before goes into the slot and is destroyed with it.
void zv_Job::putSlot(int index, TargetSlot&& slot) {
    const size_t i = size_t(index);
    c1TifBackgroundPaths_[index] = slot.c1TifBackgroundPath;
    chartImagePaths_[index] = slot.chartImagePath;
    c1TifDirectPaths_[index] = slot.c1TifDirectPath;
    c1TifChecked_.at(i) = slot.c1TifChecked;
    c1TifBackgroundImages_.at(i).swap(slot.c1TifBackgroundImage);
    chartImages_.at(i).swap(slot.chartImage);
    c1TifDirectImages_.at(i).swap(slot.c1TifDirectImage);
    std::swap(charts_.at(i), slot.chart);
    std::swap(grids_.at(i), slot.grid);
}

void zv_Job::updateTargetMultiplicity() {
    // The keys are taken as an argument, before the layout changes the targets, since they
    // describe where the slots lie now.
    layOutTargets(slotKeys(targets_));
}

// Expands or reduces the targets by their multiplicity and moves each slot to its target's new
// position. If A, B became A, A, B, the first A would keep slot 0, the second would start empty
// and B's slot would go from 1 to 2.
void zv_Job::layOutTargets(const QVector<SlotKey>& before) {
    const bool doubled = expertSettings_.getCameraIlluminantEnum() == 1;
    const bool anyMultiple =
        std::any_of(targets_.begin(), targets_.end(),
                    [](const zv_targetInfo* info) { return info->targetMultiplicity > 1; });
    if (!anyMultiple && !doubled)
        removeCloneTargetInfos(targets_);
    else
        expandTargetInfosByMultiplicity(targets_, doubled);
    const QVector<SlotKey> after = slotKeys(targets_);
    if (after == before)
        return;

    // A TIFF set aside belongs to its position: it goes back there before the positions move.
    putBackC1TifSetAside();
    QHash<SlotKey, int> oldPosition;
    // The lists may be shorter than the targets, as when targets were just read, so old positions
    // are noted only as far as slots exist.
    const int held = int(chartImages_.size());
    for (int i = 0; i < before.size() && i < held; ++i)
        oldPosition.insert(before.at(i), i);
    std::vector<TargetSlot> moved(size_t(after.size()));
    for (int j = 0; j < after.size(); ++j) {
        const auto found = oldPosition.constFind(after.at(j));
        if (found != oldPosition.constEnd())
            moved[size_t(j)] = takeSlot(found.value());
    }
    // Entries past the targets (selected before the targets were read) stay where they are.
    std::vector<TargetSlot> rest;
    for (int i = before.size(); i < held; ++i)
        rest.push_back(takeSlot(i));
    // The lists only grow otherwise, so they are reset before taking their new length. Slots not
    // taken out by now belong to targets that are gone, and are destroyed here with their charts
    // and patches.
    resetPerTargetLists();
    // The length covers the targets, the current index and the slots beyond the former targets, so
    // no access below and no later one at the current index falls outside.
    growPerTargetLists(std::max({int(after.size()), currentTargetIndex_ + 1,
                                 before.size() + int(rest.size())}));
    for (int j = 0; j < after.size(); ++j)
        putSlot(j, std::move(moved[size_t(j)]));
    for (size_t k = 0; k < rest.size(); ++k) {
        const int index = before.size() + int(k);
        // With no targets before, two now and three slots held, slots 0 and 1 give way to the
        // targets and slot 2 stays at 2.
        if (index >= after.size())
            putSlot(index, std::move(rest[k]));
    }
}

// One target known to lack spectra makes the answer no. A reference that could not be examined
// does not count against it, and a job without targets gives yes.
bool zv_Job::hasSpectralReferenceData() const {
    for (const zv_targetInfo* info : targets_) {
        bool failed = false;
        if (!info->hasSpectralReference(&failed) && !failed)
            return false;
    }
    return true;
}

QString zv_Job::makeShotsUIXMLString(int currentShot) const {
    const zv_targetInfo* info = getCurrentTargetInfo();
    return info ? info->makeShotsUIXMLString(currentShot) : QString();
}

QString zv_Job::makeImageInfoXMLString(const QString& fileName, const ImageInfo& info) {
    QString text = QStringLiteral("\t<image>\n");
    auto add = [&text](const char* tag, const QString& value) {
        // Both texts go in with one call, so a "%1" inside a file name is not taken for a place to
        // fill.
        text += QStringLiteral("\t\t<%1>%2</%1>\n").arg(QLatin1String(tag), escapeXmlText(value));
    };
    // Values the image does not carry are left out rather than written as zero; an ISO speed of 0
    // counts as not recorded.
    if (!fileName.isEmpty())
        add("fileName", fileName);
    if (info.exposureTime.isValid())
        add("exposureTime", timeText(info.exposureTime));
    if (info.shutterSpeed.isValid())
        add("shutterSpeed", timeText(info.shutterSpeed));
    if (info.fNumber.isValid())
        add("fNumber", quotientText(info.fNumber));
    if (info.aperture.isValid())
        add("aperture", quotientText(info.aperture));
    if (info.isoSpeed != 0)
        add("isoSpeed", QString::number(info.isoSpeed));
    if (info.focalLength.isValid())
        add("focalLength", quotientText(info.focalLength));
    return text + QStringLiteral("\t</image>\n");
}

QString zv_Job::makeImageInfosXMLString() const {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<imageInfos>\n");
    for (int i = 0; i < chartImagePaths_.size(); ++i) {
        if (chartImagePaths_.at(i).isEmpty())
            continue;
        text += makeImageInfoXMLString(QFileInfo(chartImagePaths_.at(i)).fileName(),
                                       chartImages_.at(size_t(i)).info());
    }
    return text + QStringLiteral("</imageInfos>\n");
}

// Gives the job's text as it stands on disk, so changes not yet saved are not in it. The result is
// empty when the job has no file or the file cannot be opened.
QString zv_Job::makeJobTextForProfile(bool asEmbedded) const {
    QFile file(jobFilePath_);
    if (jobFilePath_.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    if (!asEmbedded)
        return text;
    // The pictures are left out, and the kind and result of the profile made last: they are an
    // earlier run's, not this profile's.
    QStringList lines = text.split('\n');
    // Whole lines are dropped, which works for the kind and the result because makeExportXMLString
    // writes each of them on a line of its own.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& line) {
                                   return line.contains(QLatin1String("<targetimage>")) ||
                                          line.contains(QLatin1String("<Job_LastProfileType>")) ||
                                          line.contains(QLatin1String("<Job_QualityResult>"));
                               }),
                lines.end());
    return lines.join('\n');
}

// Loads the chart of the current position through isTargetDataValid. A malformed reference is only
// logged and the job goes on.
void zv_Job::initFromFirstTargetInfo() {
    if (!targets_.isEmpty() && !isTargetDataValid())
        qCDebug(lcJobs, "Error, either targetdefinition or reference data are malformed");
}

// Stores the path alone and loads no image. The position must have its entry already, which
// setCurrentTargetIndex sees to.
void zv_Job::setCurrentChartImagePath(const QString& path) {
    chartImagePaths_[currentTargetIndex_] = path;
}
