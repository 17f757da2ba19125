/*
 * Turns a chart's XML description and its measured reference file into a picture of the chart.
 * draw() first has readDescription() collect the element texts by name, then has
 * referenceColours() load the file they point to and convert its colours, and last paints the
 * grid. The colours travel as one flat list, row after row, whose length must equal rows times
 * columns. A stage that fails writes the reason to the caller's error text, and draw() returns a
 * null image.
 */
#include "ChartPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QXmlStreamReader>

#include <lcms2.h>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kPictureWidth = 600;
// Black between the patches and around them, as a share of a patch's side.
constexpr double kGapShare = 0.18;

using Texts = std::map<QString, QString>;

// The elements of a target description by name; the description is flat and each occurs once.
bool readDescription(const QString& path, Texts* texts, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QXmlStreamReader xml(&file);
    static const QStringList kGroups = {QStringLiteral("targetdescription"),
                                        QStringLiteral("TargetInfo"), QStringLiteral("ReferenceInfo")};
    while (!xml.atEnd()) {
        // Group elements are stepped into, not read, because readElementText() raises an error
        // when it meets a child element; a new grouping element must therefore be added to
        // kGroups. After the read the reader stands on the end tag, which has the same name as the
        // start tag, so the key is right whichever side of the assignment runs first.
        if (xml.readNext() == QXmlStreamReader::StartElement && !kGroups.contains(xml.name()))
            (*texts)[xml.name().toString()] = xml.readElementText();
    }
    if (xml.hasError()) {
        *error = path + QStringLiteral(": ") + xml.errorString();
        return false;
    }
    return true;
}

// Lets unique_ptr close a profile on each way out of the function; unique_ptr does not call it for
// a null handle.
struct LcmsCloser {
    void operator()(void* handle) const { cmsCloseProfile(handle); }
};
using Profile = std::unique_ptr<void, LcmsCloser>;

// The sRGB colours of the reference file's L*a*b* sets, in the file's order.
bool referenceColours(const QString& path, std::vector<QColor>* colours, QString* error) {
    const std::unique_ptr<void, void (*)(cmsHANDLE)> it8(
        cmsIT8LoadFromFile(nullptr, QFile::encodeName(path).constData()), cmsIT8Free);
    if (!it8) {
        *error = QStringLiteral("Little CMS cannot read ") + path;
        return false;
    }
    const int sets = int(cmsIT8GetPropertyDbl(it8.get(), "NUMBER_OF_SETS"));
    const int fields[3] = {cmsIT8FindDataFormat(it8.get(), "LAB_L"),
                           cmsIT8FindDataFormat(it8.get(), "LAB_A"),
                           cmsIT8FindDataFormat(it8.get(), "LAB_B")};
    // A column the file does not have comes back as a negative index, so this check has to precede
    // the reads below.
    if (sets <= 0 || fields[0] < 0 || fields[1] < 0 || fields[2] < 0) {
        *error = path + QStringLiteral(": no L*a*b* sets");
        return false;
    }
    std::vector<cmsCIELab> lab(static_cast<size_t>(sets));
    for (int set = 0; set < sets; ++set) {
        lab[size_t(set)].L = cmsIT8GetDataRowColDbl(it8.get(), set, fields[0]);
        lab[size_t(set)].a = cmsIT8GetDataRowColDbl(it8.get(), set, fields[1]);
        lab[size_t(set)].b = cmsIT8GetDataRowColDbl(it8.get(), set, fields[2]);
    }
    const Profile labD50(cmsCreateLab4Profile(cmsD50_xyY()));
    const Profile srgb(cmsCreate_sRGBProfile());
    // TYPE_Lab_DBL matches cmsCIELab, three doubles in the order L, a, b, so the vector is passed
    // as it is. TYPE_RGB_8 writes three bytes a set, hence the size of the output buffer.
    cmsHTRANSFORM transform = cmsCreateTransform(labD50.get(), TYPE_Lab_DBL, srgb.get(),
                                                 TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!transform) {
        *error = QStringLiteral("no L*a*b* to sRGB transform");
        return false;
    }
    std::vector<cmsUInt8Number> rgb(static_cast<size_t>(sets) * 3);
    cmsDoTransform(transform, lab.data(), rgb.data(), cmsUInt32Number(sets));
    cmsDeleteTransform(transform);
    // Appends without clearing, so the caller has to pass an empty list for its count check to
    // hold.
    for (int set = 0; set < sets; ++set)
        colours->emplace_back(rgb[size_t(set) * 3], rgb[size_t(set) * 3 + 1], rgb[size_t(set) * 3 + 2]);
    return true;
}

}  // namespace

namespace ChartPictures {

QImage draw(const QString& descriptionPath, QString* error) {
    Texts texts;
    if (!readDescription(descriptionPath, &texts, error))
        return {};
    // A missing or non-numeric text gives 0 here and is turned down by the check on the counts
    // below.
    const int rows = texts[QStringLiteral("rows")].toInt();
    const int columns = texts[QStringLiteral("columns")].toInt();
    // The templates folder holds "Targets" with the description and the reference folder.
    const QDir templates = QFileInfo(descriptionPath).dir().filePath(QStringLiteral(".."));
    const QString reference = templates.filePath(texts[QStringLiteral("ReferencePath")] + '/' +
                                                 texts[QStringLiteral("ReferenceName")]);
    std::vector<QColor> colours;
    if (!referenceColours(reference, &colours, error))
        return {};
    // The signs are tested first, since a negative count cast to size_t would become a huge
    // number.
    if (rows <= 0 || columns <= 0 || colours.size() != size_t(rows) * size_t(columns)) {
        *error = QStringLiteral("%1: %2 sets for %3 rows and %4 columns")
                     .arg(reference).arg(colours.size()).arg(rows).arg(columns);
        return {};
    }
    // Solves width = columns * patch + (columns + 1) * gap for the patch. With 6 columns and 4
    // rows the patch is 600 / 7.26 = 82.6, the gap 14.9 and the height 405.
    const double patch = kPictureWidth / (columns + (columns + 1) * kGapShare);
    const double gap = patch * kGapShare;
    const int height = qRound(rows * patch + (rows + 1) * gap);
    QImage picture(kPictureWidth, height, QImage::Format_RGB32);
    picture.fill(QColor(0x14, 0x14, 0x14));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            painter.setBrush(colours[size_t(row * columns + column)]);
            painter.drawRect(QRectF(gap + column * (patch + gap), gap + row * (patch + gap), patch, patch));
        }
    }
    return picture;
}

}  // namespace ChartPictures
