/*
 * Describes one reference chart of a job, reads and writes that description as XML, and manages
 * the lists of charts. Reading merges a file into the present fields and works out where the
 * reference file lies; choosing another file or saving reads it again, with the embedded data as
 * the fall-back for a save. Lists hold pointers and the functions here delete entries, so a list
 * owns its charts. A chart's multiplicity is expanded into clones that share its name, carry their
 * own shots and are left out when a job is saved.
 */
#include "zv_targetInfo.h"

#include "JobsLog.h"
#include "TextDecoding.h"
#include "XmlFile.h"
#include "XmlHelper.h"
#include "XmlText.h"
#include "data/RegularFile.h"
#include "zv_Application.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPair>
#include <QStringView>
#include <QUrl>
#include <QtDebug>

#include <algorithm>

namespace {

// What the writer puts around the reference data and the definition, taken off again when read
// so that every save writes the same text.
const QString kReferenceDataOpening = QStringLiteral("\n");
// The indentation of the closing tag. It must match what makeExportXMLString writes, or each save
// and load would add white space to the data.
const QString kReferenceDataClosing = QStringLiteral("\n\t\t\t\t\t");
const QString kDefinitionOpening = QStringLiteral("\n");
// Has no line break of its own, unlike the one for the reference data, so a definition keeps its
// own final line break: "X" plus a line break comes back exactly so.
const QString kDefinitionClosing = QStringLiteral("\t\t\t");

// In pixels, for the longer side of the picture stored in a job file.
constexpr int kEmbeddedPictureSize = 400;
// A job or target file names these files: a chart's reference data are small, its picture a
// photograph; a device, a FIFO or anything far larger is not read.
constexpr std::size_t kMaxReferenceFileBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxPictureFileBytes = std::size_t{256} << 20;
// PNG loses no picture data, so this only weighs the size of the result against the time to
// compress it.
constexpr int kEmbeddedPictureQuality = 50;
// Reference data holding this many data fields or more are spectral.
constexpr int kSpectralFieldCount = 20;

QString withoutFraming(QString text, const QString& opening, const QString& closing) {
    // Each end is taken off once at most, and only when it is there, so text without the framing
    // passes unchanged and line breaks of the data itself survive.
    if (text.startsWith(opening))
        text.remove(0, opening.size());
    if (text.endsWith(closing))
        text.chop(closing.size());
    return text;
}

// Job files written on Windows separate folders with "\".
QString withForwardSlashes(QString path) {
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// "file:///" followed by the path without its leading "/", so that both "C:/x" and "/home/x"
// give a URL with an empty host.
QString fileUrlOf(const QString& path) {
    QString tail = path;
    if (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return "file:///" + tail;
}

// The cleaned path has no trailing slash unless it is a root, which the comparison and the cut in
// folderRelativeToTemplates count on.
QString templatesFolder() {
    return QDir::cleanPath(zv_Application::getTemplatesPath());
}

// The folder relative to the templates folder when it is that folder (".") or lies inside it,
// comparing whole path components; otherwise unchanged.
QString folderRelativeToTemplates(const QString& folder) {
    const QString templates = templatesFolder();
    const QString cleaned = QDir::cleanPath(folder);
    if (cleaned == templates)
        return QStringLiteral(".");
    // The added "/" keeps a sibling folder out. With templates in "/opt/t", the folder
    // "/opt/t/x/y" becomes "x/y", but "/opt/t2" stays as it is.
    if (cleaned.startsWith(templates + "/"))
        return cleaned.mid(templates.size() + 1);
    return folder;
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A count read from a file: a decimal number from 0 up; anything else counts as 0.
int countFromText(const QString& tag, const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // A number too large for an int fails the conversion and counts as 0, just like "-3" or "12
    // rows".
    if (ok && value >= 0)
        return value;
    qCWarning(lcJobs).noquote() << "zv_targetInfo::readFromXML:" << tag << "is not a count:" << text
                                << "- read as 0";
    return 0;
}

QString numberElement(const char* indent, const char* tag, int value) {
    // The three texts go in with one arg call, which fills all places in a single pass. Nothing is
    // escaped here, so the tag must be a plain name.
    return QString::fromLatin1("%1<%2>%3</%2>\n")
        .arg(QLatin1String(indent), QLatin1String(tag), QString::number(value));
}

QString textElement(const char* indent, const char* tag, const QString& value) {
    // Joined piece by piece, not through arg, so a "%1" inside the value stays plain text.
    return QLatin1String(indent) + "<" + QLatin1String(tag) + ">" + escapeXmlText(value) + "</" +
           QLatin1String(tag) + ">\n";
}

// The picture as Base64 of PNG data, scaled down to at most 400 pixels on its long side.
QString embeddedPicture(QImage image) {
    // Scaling keeps the proportions: 800 x 600 becomes 400 x 300, and 600 x 1200 becomes 200 x
    // 400. A square picture takes the second branch. Smaller pictures are not enlarged.
    if (image.width() > image.height() && image.width() > kEmbeddedPictureSize)
        image = image.scaledToWidth(kEmbeddedPictureSize, Qt::SmoothTransformation);
    else if (image.height() > kEmbeddedPictureSize)
        image = image.scaledToHeight(kEmbeddedPictureSize, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", kEmbeddedPictureQuality);
    return QString::fromLatin1(png.toBase64());
}

} // namespace

// Copies the chart's description but leaves isClone, selected and shots of the target object as
// they are. expandTargetInfosByMultiplicity relies on this when it fills a new clone. A new
// descriptive field has to be added here, or clones will lack it.
zv_targetInfo& zv_targetInfo::operator=(const zv_targetInfo& other) {
    if (this == &other)
        return *this;
    name = other.name;
    imagePath = other.imagePath;
    vendor = other.vendor;
    model = other.model;
    referenceFilePath = other.referenceFilePath;
    defaultReferenceFilePath = other.defaultReferenceFilePath;
    referenceFolder = other.referenceFolder;
    referenceName = other.referenceName;
    patches = other.patches;
    pages = other.pages;
    rows = other.rows;
    columns = other.columns;
    isNegative = other.isNegative;
    isTransmissive = other.isTransmissive;
    targetMultiplicity = other.targetMultiplicity;
    definition = other.definition;
    fieldOrder = other.fieldOrder;
    referenceData = other.referenceData;
    targetImage = other.targetImage;
    return *this;
}

QString zv_targetInfo::getImagePath(bool absolute) const {
    // The absolute form treats imagePath as relative to the templates folder.
    return absolute ? zv_Application::getTemplatesPath() + "/" + imagePath : imagePath;
}

void zv_targetInfo::readFromXML(const QDomElement& element) {
    auto read = [&element](const char* tag) {
        return checkAndReadTagToText(element, QString::fromLatin1(tag), nullptr);
    };
    // A missing or empty element keeps the field's present text, so reading a second file only
    // overrides what that file contains.
    auto readInto = [&read](const char* tag, QString& field) {
        const QString text = read(tag);
        if (!text.isEmpty())
            field = text;
    };

    readInto("TargetFullResFilePath", imagePath);
    imagePath = withForwardSlashes(imagePath);
    readInto("TargetVendor", vendor);
    readInto("ReferencePath", referenceFolder);
    referenceFolder = withForwardSlashes(referenceFolder);
    readInto("ReferenceName", referenceName);

    // A relative folder is tried below the templates folder first, then as it stands. With
    // templates in "/opt/t", folder "x" and name "r.txt" give "/opt/t/x/r.txt" if "/opt/t/x" is a
    // folder. Only the folder is tested, not the file; if neither folder exists, the former path
    // stays.
    if (!referenceFolder.isEmpty() && !referenceName.isEmpty()) {
        const QString underTemplates = templatesFolder() + "/" + referenceFolder;
        if (QDir::isRelativePath(referenceFolder) && QFileInfo(underTemplates).isDir())
            referenceFilePath = QDir::cleanPath(underTemplates + "/" + referenceName);
        else if (QFileInfo(referenceFolder).isDir())
            referenceFilePath = QDir::cleanPath(referenceFolder + "/" + referenceName);
    }
    // Set after the path is resolved, for makeUIXMLString to compare against: once the user picks
    // another file, the two paths differ and the reference no longer shows as the default.
    defaultReferenceFilePath = referenceFilePath;

    for (auto [tag, field] : {std::pair<const char*, int*>{"patches", &patches},
                              {"rows", &rows},
                              {"columns", &columns}}) {
        // A missing element keeps the count, whereas text that is no count sets it to 0.
        const QString text = read(tag);
        if (!text.isEmpty())
            *field = countFromText(QString::fromLatin1(tag), text);
    }
    const QString pagesText = read("pages");
    // Unlike the other counts, a missing page count doesn't keep the present value but becomes 1.
    pages = pagesText.isEmpty() ? 1 : countFromText(QStringLiteral("pages"), pagesText);

    for (auto [tag, field] : {std::pair<const char*, bool*>{"isnegative", &isNegative},
                              {"istransmissive", &isTransmissive}}) {
        const QString text = read(tag);
        // Only the exact lower-case "true" sets the flag; any other text clears it, and a missing
        // element leaves it alone.
        if (!text.isEmpty())
            *field = text == QLatin1String("true");
    }

    const QString multiplicityText = read("targetMultiplicity");
    if (!multiplicityText.isEmpty()) {
        bool ok = false;
        const int multiplicity = multiplicityText.toInt(&ok, 10);
        // "0" and text that is no number both become 1, and a number above the limit becomes the
        // limit. The limit also bounds how many clones one chart can lead to later. Each
        // correction is logged below.
        targetMultiplicity = ok ? std::clamp(multiplicity, 1, kMaxMultiplicity) : 1;
        if (!ok || multiplicity != targetMultiplicity)
            qCWarning(lcJobs).noquote()
                << "zv_targetInfo::readFromXML: targetMultiplicity" << multiplicityText
                << "is outside 1 to" << kMaxMultiplicity << "- read as" << targetMultiplicity;
    }

    const QString nameText = read("name");
    // The file has a single name element for both fields; makeExportXMLString writes it from
    // model.
    if (!nameText.isEmpty()) {
        name = nameText;
        model = nameText;
    }
    readInto("field_order", fieldOrder);
    const QString definitionText = read("targetdefinition");
    if (!definitionText.isEmpty())
        definition = withoutFraming(definitionText, kDefinitionOpening, kDefinitionClosing);
    const QString referenceText = read("ReferenceData");
    if (!referenceText.isEmpty())
        referenceData = withoutFraming(referenceText, kReferenceDataOpening, kReferenceDataClosing);
    // The writer puts tabs between the Base64 text and the closing tag; they must go before the
    // text is kept and written again.
    const QString pictureText = read("targetimage").trimmed();
    if (!pictureText.isEmpty())
        targetImage = pictureText;
}

QString zv_targetInfo::makeExportXMLString(bool embedData) const {
    QString text = QStringLiteral("\t\t<targetdescription>\n");
    // Left out for a single chart; files with this element are those of charts used more than
    // once.
    if (targetMultiplicity > 1)
        text += numberElement("\t\t\t", "targetMultiplicity", targetMultiplicity);
    text += QLatin1String("\t\t\t<TargetInfo>\n");
    text += textElement("\t\t\t\t", "TargetFullResFilePath", imagePath);
    text += textElement("\t\t\t\t", "TargetVendor", vendor);
    text += QLatin1String("\t\t\t\t<ReferenceInfo>\n");
    text += textElement("\t\t\t\t\t", "ReferenceName", referenceName);
    text += textElement("\t\t\t\t\t", "ReferencePath", referenceFolder);
    if (embedData) {
        // The file's present text, else the data the job file brought along when the file is
        // gone: a save never loses the reference data.
        QString data = readReferenceFile();
        if (data.isEmpty())
            data = referenceData;
        // The element appears only when there are data, from the file or from an earlier load.
        if (!data.isEmpty())
            text += "\t\t\t\t\t<ReferenceData>" + kReferenceDataOpening + escapeXmlText(data) +
                    kReferenceDataClosing + "</ReferenceData>\n";
    }
    text += QLatin1String("\t\t\t\t</ReferenceInfo>\n");
    text += QLatin1String("\t\t\t</TargetInfo>\n");
    text += "\t\t\t<targetdefinition>" + kDefinitionOpening + escapeXmlText(definition) +
            kDefinitionClosing + "</targetdefinition>\n";
    text += textElement("\t\t\t\t", "name", model);
    text += numberElement("\t\t\t\t", "patches", patches);
    text += numberElement("\t\t\t\t", "pages", pages);
    text += numberElement("\t\t\t\t", "rows", rows);
    text += numberElement("\t\t\t\t", "columns", columns);
    text += textElement("\t\t\t\t", "field_order", fieldOrder);
    // Written only when set, so that files of ordinary charts keep their layout.
    if (isNegative)
        text += QLatin1String("\t\t\t\t<isnegative>true</isnegative>\n");
    if (isTransmissive)
        text += QLatin1String("\t\t\t\t<istransmissive>true</istransmissive>\n");
    if (embedData) {
        const QString path = getImagePath(true);
        // Type and size are checked before QImage opens the path, so a device or an oversized file
        // is never decoded. A failed check gives a null image and leads to the same fall-back as a
        // picture that can't be loaded.
        const QImage image = RegularFile::check(QFile::encodeName(path).constData(),
                                                kMaxPictureFileBytes) == RegularFile::Read
                                 ? QImage(path)
                                 : QImage();
        QString picture;
        if (!image.isNull()) {
            picture = embeddedPicture(image);
        } else {
            qCWarning(lcJobs).noquote() << "UNABLE TO LOAD IMAGE:" << path;
            // The picture a job file brought along is written back, so a save on a computer
            // without the chart's picture file still keeps it.
            picture = targetImage;
        }
        if (!picture.isEmpty())
            text += "\t\t\t<targetimage>" + escapeXmlText(picture) + "\t\t\t</targetimage>\n";
    }
    text += QLatin1String("\t\t</targetdescription>\n");
    return text;
}

QString zv_targetInfo::makeUIXMLString(bool wrap, bool isCurrent, int index, bool withTint) const {
    QString text;
    // Without wrap only the inner elements are returned, and the caller supplies the enclosing
    // one. The current and selected marks are then lost, as they are attributes of that element.
    if (wrap) {
        // The current mark comes first: a chart that is both current and selected is marked only
        // as current.
        if (isCurrent)
            text += QLatin1String("<target current='true'>\n");
        else if (selected)
            text += QLatin1String("<target selected='true'>\n");
        else
            text += QLatin1String("<target>\n");
    }
    text += textElement("    ", "name", name);
    text += numberElement("    ", "index", index);
    text += "    <isClone>" + boolText(isClone) + "</isClone>\n";
    text += textElement("    ", "model", model);
    text += QLatin1String("    <profileType>ICC</profileType>\n");
    text += textElement("    ", "referenceName", referenceName);
    // Compares the paths as text, not the contents of the files.
    text += "    <referenceIsDefault>" + boolText(referenceFilePath == defaultReferenceFilePath) +
            "</referenceIsDefault>\n";
    text += textElement("    ", "referenceFolder", makeFileUrl(true));
    text += QLatin1String("    <qcSet>Unknown</qcSet>\n");
    text += "    <targetIcon>" + escapeXmlText(makeIconFileUrl() + imagePath) + "</targetIcon>";
    // The element is always written, but stays empty without withTint. Clones are yellow,
    // originals blue.
    const QString tint =
        withTint ? (isClone ? QStringLiteral("yellow") : QStringLiteral("blue")) : QString();
    text += "    <targetTint>" + tint + "</targetTint>";
    text += numberElement("    ", "shotsCount", shots.size());
    text += textElement("    ", "manufacturer", vendor);
    text += numberElement("    ", "patches", patches);
    text += numberElement("    ", "rows", rows);
    text += numberElement("    ", "columns", columns);
    if (wrap)
        text += QLatin1String("</target>\n");
    return text;
}

QString zv_targetInfo::makeShotsUIXMLString(int currentShot) const {
    QString text = QStringLiteral("<shots>\n");
    for (int i = 0; i < shots.size(); ++i) {
        // currentShot counts from 0 while the written index counts from 1, so a currentShot of 0
        // marks the shot with index 1. A value outside the list, such as -1, marks none.
        text +=
            i == currentShot ? QLatin1String("<shot current='true'>\n") : QLatin1String("<shot>\n");
        text += numberElement("", "index", i + 1);
        text += textElement("", "path", shots.at(i));
        text += "<targetIcon>" + escapeXmlText(makeIconFileUrl() + imagePath) + "</targetIcon>";
        text += QLatin1String("</shot>\n");
    }
    text += QLatin1String("</shots>\n");
    return text;
}

QString zv_targetInfo::makeFileUrl(bool folderOnly) const {
    if (!folderOnly)
        return fileUrlOf(referenceFilePath);
    return fileUrlOf(referenceFilePath.isEmpty() ? QString()
                                                 : QFileInfo(referenceFilePath).absolutePath());
}

// Empty text stands for every kind of failure: no path set, not a regular file, too large or not
// readable. A file without content looks the same to the callers.
QString zv_targetInfo::readReferenceFile() const {
    std::string bytes;
    if (referenceFilePath.isEmpty() ||
        RegularFile::read(QFile::encodeName(referenceFilePath).constData(), kMaxReferenceFileBytes,
                          bytes) != RegularFile::Read)
        return {};
    return decodeUtf8OrLatin1(QByteArray::fromStdString(bytes));
}

void zv_targetInfo::referenceUrlToLocalPath(const QString& urlOrPath) {
    const QUrl url(urlOrPath);
    referenceFilePath = url.isLocalFile() ? url.toLocalFile() : urlOrPath;
    const QFileInfo info(referenceFilePath);
    // Inside the templates folder the folder is stored relative to it, which readFromXML resolves
    // again; "." stands for the templates folder itself.
    referenceFolder = folderRelativeToTemplates(info.absolutePath());
    referenceName = info.fileName();
    // Replaced even when the file can't be read, so data of the former file never stay with the
    // new path. The default path is not changed here.
    referenceData = readReferenceFile();
}

void zv_targetInfo::fromXMLText(const QString& filePath) {
    QDomDocument document;
    QString problem;
    // On failure the chart keeps all its fields and the problem is only logged; the caller gets no
    // result to check.
    if (!XmlFile::read(filePath, document, &problem)) {
        qCWarning(lcJobs).noquote() << "zv_targetInfo::fromXMLText:" << filePath << problem;
        return;
    }
    readFromXML(document.documentElement());
}

void zv_targetInfo::addShot(const QString& path) {
    shots.append(path);
}

void zv_targetInfo::clearShots() {
    shots.clear();
}

bool zv_targetInfo::hasSpectralReference(bool* failed) const {
    // Tells "no field count found" apart from "too few fields", which both return false. With a
    // count of 7, failed is false; with no keyword line at all, it is true.
    bool noCount = true;
    const bool spectral = [&] {
        // The data already held are preferred, and the file is read only when there are none.
        const QString text = referenceData.isEmpty() ? readReferenceFile() : referenceData;
        const QStringView view(text);
        const QLatin1String keyword("NUMBER_OF_FIELDS");
        int start = 0;
        // Lines end in "\r\n", "\r" or "\n"; only the first keyword line counts.
        while (start < view.size()) {
            int end = start;
            while (end < view.size() && view[end] != QLatin1Char('\n') &&
                   view[end] != QLatin1Char('\r'))
                ++end;
            const QStringView line = view.mid(start, end - start);
            // Steps over one line-end character. After "\r\n" the next round sees an empty line,
            // which does not start with the keyword and is skipped.
            start = end + 1;
            if (!line.startsWith(keyword, Qt::CaseInsensitive))
                continue;
            // simplified turns tabs and runs of spaces into single spaces, so the keyword followed
            // by a tab and 36 splits into two fields. The count 36 is not below 20, so the data
            // are spectral.
            const QStringList fields = line.toString().simplified().split(QLatin1Char(' '));
            bool ok = false;
            const int count = fields.size() > 1 ? fields.at(1).toInt(&ok, 10) : 0;
            if (!ok) {
                qCWarning(lcJobs).noquote()
                    << "zv_targetInfo::hasSpectralReference: no field count in"
                    << line.left(80).toString();
                // A keyword line without a usable count ends the search, even if a later line has
                // one; failed stays true.
                return false;
            }
            noCount = false;
            return count >= kSpectralFieldCount;
        }
        return false;
    }();
    if (failed)
        *failed = noCount;
    return spectral;
}

// Clones share their original's name, so this returns the first entry of that name. The list still
// owns it.
zv_targetInfo* findTargetInfo(const zv_targetInfoList& list, const QString& name) {
    for (zv_targetInfo* t : list) {
        if (t->name == name)
            return t;
    }
    return nullptr;
}

// The result shares the entries with the list, clones included. It must not be used to delete
// them, and it goes stale when the list drops them.
zv_targetInfoList filterTargetInfosByName(const zv_targetInfoList& list, const QString& name) {
    zv_targetInfoList found;
    for (zv_targetInfo* t : list) {
        if (t->name == name)
            found.append(t);
    }
    return found;
}

void deleteAllTargetInfos(zv_targetInfoList& list) {
    qDeleteAll(list);
    list.clear();
}

void removeTargetInfo(zv_targetInfoList& list, const zv_targetInfo* target) {
    // The name is copied first: target itself may be among the entries deleted.
    const QString name = target->name;
    // Runs backwards, so removing an entry does not shift those still to be visited. Clones have
    // the same name and go too; if target was in the list, the caller's pointer is invalid
    // afterwards.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list.at(i)->name == name) {
            delete list.at(i);
            list.remove(i);
        }
    }
}

void replaceTargetInfo(zv_targetInfoList& list, zv_targetInfo* target) {
    // If target is already the first entry of its name, nothing changes, and further entries of
    // that name, such as its clones, stay.
    if (findTargetInfo(list, target->name) == target)
        return;
    for (int i = list.size() - 1; i >= 0; --i) {
        zv_targetInfo* t = list.at(i);
        // A target further back in the list is only taken out, not deleted, because it is appended
        // again below. The other entries of its name are deleted. In the end the list holds target
        // once, as its last entry, and owns it.
        if (t == target) {
            list.remove(i);
        } else if (t->name == target->name) {
            delete t;
            list.remove(i);
        }
    }
    list.append(target);
}

// Deletes the clones and keeps the originals in their order. Pointers to clones held elsewhere are
// invalid afterwards.
void removeCloneTargetInfos(zv_targetInfoList& list) {
    zv_targetInfoList kept;
    for (zv_targetInfo* t : list) {
        if (t->isClone)
            delete t;
        else
            kept.append(t);
    }
    list = kept;
}

// Rebuilds the clones from each chart's multiplicity while keeping the shots. The shots are saved
// first, as the old clones are deleted next, and are handed back by name and rank. If chart A
// grows from two instances to four, ranks 0 and 1 get their shots back and ranks 2 and 3 start
// empty; if it shrinks to one, the shots of rank 1 are dropped.
void expandTargetInfosByMultiplicity(zv_targetInfoList& list, bool doubled) {
    using Instance = QPair<QString, int>;
    // An entry's instance: its name and its rank among the entries of that name.
    auto forEachInstance = [&list](auto&& visit) {
        // Fresh for each pass, so both passes count from 0 and the same rank means the same
        // instance before and after.
        QHash<QString, int> ranks;
        for (zv_targetInfo* t : list)
            visit(t, Instance(t->name, ranks[t->name]++));
    };

    QHash<Instance, QStringList> savedShots;
    forEachInstance([&](zv_targetInfo* t, const Instance& instance) {
        if (!t->shots.isEmpty())
            savedShots.insert(instance, t->shots);
    });

    removeCloneTargetInfos(list);
    zv_targetInfoList expanded;
    for (zv_targetInfo* t : list) {
        // Clamped here as well, since the field can be set by means other than readFromXML, and a
        // value below 1 would otherwise count as no instance. Doubling comes after the clamp, so
        // up to twice the limit is possible.
        int count = std::clamp(t->targetMultiplicity, 1, zv_targetInfo::kMaxMultiplicity);
        if (doubled)
            count *= 2;
        // The original comes directly before its clones, so it gets the lower rank and with it the
        // first saved shots.
        expanded.append(t);
        for (int i = 1; i < count; ++i) {
            auto* clone = new zv_targetInfo;
            *clone = *t;
            // Set after the assignment, which copies neither of these flags nor the shots; the
            // shots follow in the last pass.
            clone->isClone = true;
            clone->selected = true;
            expanded.append(clone);
        }
    }
    list = expanded;

    // Every entry is assigned, so an instance without saved shots ends with an empty list.
    forEachInstance(
        [&](zv_targetInfo* t, const Instance& instance) { t->shots = savedShots.value(instance); });
}

QString makeTargetsUIXMLString(const zv_targetInfoList& list, int currentIndex) {
    QString text = QStringLiteral("<targets>\n");
    // The index passed on counts from 0, like currentIndex; a currentIndex outside the list leaves
    // every chart without the current mark.
    for (int i = 0; i < list.size(); ++i)
        text += list.at(i)->makeUIXMLString(true, i == currentIndex, i, false);
    text += QLatin1String("</targets>\n");
    return text;
}

QString makeTargetsExportXMLString(const zv_targetInfoList& list, bool embedData) {
    QString text = QStringLiteral("\t<Targets>\n");
    for (const zv_targetInfo* t : list) {
        // Clones are not stored. Their number is kept in the original's targetMultiplicity, from
        // which expandTargetInfosByMultiplicity creates them again.
        if (!t->isClone)
            text += t->makeExportXMLString(embedData);
    }
    text += QLatin1String("\t</Targets>\n");
    return text;
}

QString makeIconFileUrl() {
    // Ends with a slash, because the callers append imagePath directly.
    return fileUrlOf(zv_Application::getTemplatesPath() + "/");
}
