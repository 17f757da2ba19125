/*
 * Turns chart statistics into a PDF by way of HTML text: the free functions return page fragments
 * holding "$" symbols, buildPage joins them and has expandTemplate fill them through lookupSymbol,
 * once for the header part and once per patch. writePdf then runs the steps in a fixed order,
 * build, load, print, and stops at the first failure. One web view is shared by loading and
 * printing, so it must outlive both. Labels come from the constructor and figures from the
 * statistics set before the call; building the page changes neither.
 */
#include "zv_Report.h"

#include "ServicesLog.h"
#include "kRYN_ColorMath.h"
#include "zv_Application.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QWebView>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A local page loads in well under a second; a wait this long means the view is stuck.
constexpr int kLoadTimeoutMs = 30000;

// One style rule: the selector line, "{", a tab-indented line per declaration, "}".
QString styleRule(const QString& selector, const QStringList& declarations) {
    // An empty declaration list still gives a valid, empty rule. The caller leaves out the
    // semicolon, which is added below: "border: 0" becomes a tab, "border: 0;" and a line break.
    QString rule = selector + QLatin1String("\n{\n");
    for (const QString& declaration : declarations)
        rule += QLatin1Char('\t') + declaration + QLatin1String(";\n");
    return rule + QLatin1String("}\n");
}

// Class and id names must match what the page pieces write. Font sizes in em multiply through
// nesting: with the 14pt body, a table in the values-print block is 14 * 0.7 = 9.8pt, and a cell
// in it 9.8 * 0.6 = 5.88pt. Changing the body size therefore scales the whole report.
QString styleSheet() {
    QString style =
        styleRule("body", {"overflow: auto",
                           "font-family: Verdana, Trebuchet MS, Arial, Helvetica, sans-serif",
                           "font-size: 14pt", "border:0", "margin-left: 7%", "margin-right: 7%",
                           "margin-top: 0%", "margin-bottom: 0%", "text-align:right"}) +
        styleRule("table", {"border: 0", "border-spacing: 0", "empty-cells:hide", "width:100%"}) +
        styleRule("td", {"font-size: 0.6em", "border: 0"}) +
        styleRule("div#values table, div#values-print table",
                  {"font-size:0.7em", "empty-cells:show"});
    // Patch rows alternate in shade; a failed row would be drawn in red.
    const QStringList kinds = {"odd", "even", "oddfailed", "evenfailed"};
    // Paired with kinds by index, so both lists must keep the same length and order: "odd" takes
    // #EEEEEE and "even" #CCCCCC.
    const QStringList shades = {"#EEEEEE", "#CCCCCC", "#EE5555", "#CC4444"};
    for (int i = 0; i < kinds.size(); ++i)
        style += styleRule("td." + kinds[i], {"height:1.4em", "background: " + shades[i]});
    for (int i = 0; i < kinds.size(); ++i)
        style += styleRule("td.empty" + kinds[i],
                           {"height:1.4em", "background: " + shades[i], "color: " + shades[i]});
    // Cells of these classes show a patch colour. The rule sets no background because the patch
    // row gives it inline; the border in the row's shade frames the colour and keeps swatches of
    // neighbouring rows apart.
    for (int i = 0; i < kinds.size(); ++i)
        style +=
            styleRule("td.col" + kinds[i], {"height:1.4em", "width:2px",
                                            "border: 1px solid " + shades[i], "border-left:0"});
    return style + styleRule("td.underlined", {"height:2em", "border-bottom: 2px solid #000000"}) +
           styleRule("th", {"font-size: 0.6em", "font-weight: bold", "border: 0"}) +
           styleRule("h2", {"font-size: 1.5em"}) + styleRule("h3", {"font-size: 0.8em"});
}

// This piece is joined to the page without going through expandTemplate. The "$NUM_LINES" in its
// comment line would otherwise be read as an unknown symbol and vanish. The charset named here has
// to agree with the UTF-8 bytes loadPage writes, and the content div opened at the end is closed
// by kEndPiece.
QString headPiece() {
    return QLatin1String("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                         "\"http://www.w3.org/TR/html4/loose.dtd\">\n"
                         "<html>\n"
                         "<head>\n"
                         "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                         "<!-- style start -->\n"
                         "<style type=\"text/css\">\n") +
           styleSheet() +
           QLatin1String("</style> <!-- style end -->\n"
                         "</head>\n"
                         "<body>\n"
                         "<!-- $NUM_LINES=50 -->\n"
                         "<div id=\"content\">\n");
}

// A label cell and a bold value cell of the information table.
QString informationRow(const char* label, const char* value) {
    // Two stages of substitution meet here: arg() fills in the symbol names now, while the "$"
    // before each stays for expandTemplate. With "ISOSPD_HEADER_LABEL" and "ISOSPEED" the cells
    // hold "$ISOSPD_HEADER_LABEL" and "$ISOSPEED", and the "<" after each ends the name.
    return QStringLiteral("    <tr>\n"
                          "      <td style=\"text-align:right\">$%1</td>\n"
                          "      <td style=\"text-align:left\"><b>$%2</b></td>\n"
                          "    </tr>\n")
        .arg(QLatin1String(label), QLatin1String(value));
}

// The group name becomes part of four symbols. "WHITE" gives $DELTAE_WHITE_LABEL, found among the
// labels, and $AVERAGE_DELTAE_WHITE, $PEAK_DELTAE_WHITE and $STDDEV_DELTAE_WHITE, answered by
// groupSymbol. A new group needs both a label and a suffix entry there.
QString summaryRow(const char* group) {
    return QStringLiteral("    <tr style=\"text-align:right\">\n"
                          "      <td>$DELTAE_%1_LABEL</td>\n"
                          "      <td><b>$AVERAGE_DELTAE_%1</b></td>\n"
                          "      <td><b>$PEAK_DELTAE_%1</b></td>\n"
                          "      <td><b>$STDDEV_DELTAE_%1</b></td>\n"
                          "    </tr>\n")
        .arg(QLatin1String(group));
}

// Opens the values div and the patch table and leaves both open: the patch rows follow directly
// and kValuesEndPiece closes them. The patch table is 20 columns wide, and the group headings must
// add up to that: 4 + 3 + 3 + 3 + 7 = 20. The first 4 cover two colour swatches, the ID and the
// name.
QString valuesPiece() {
    QString piece = QLatin1String("<div id=\"values-header$FORWHAT\">\n"
                                  "</div>\n"
                                  "<div id=\"values$FORWHAT\">\n"
                                  "  <h3 style=\"text-align:left;\">$PAGE_HEADING_CTRL</h3>\n"
                                  "  <h3></h3>\n"
                                  "  <table style=\"border:none\">\n"
                                  "    <colgroup>\n"
                                  "      <col span=\"1\" style=\"width: 50%;\">\n"
                                  "      <col span=\"1\" style=\"width: 50%;\">\n"
                                  "    </colgroup>\n");
    piece += informationRow("CAMERA_HEADER_LABEL", "CAMERANAME") +
             informationRow("TARGET_HEADER_LABEL", "TARGETFILENAME") +
             informationRow("EXPTIM_HEADER_LABEL", "EXPOSURETIME") +
             informationRow("F_STOP_HEADER_LABEL", "FSTOPS") +
             informationRow("ISOSPD_HEADER_LABEL", "ISOSPEED") +
             informationRow("FOCLEN_HEADER_LABEL", "FOCALLENGTH") +
             QLatin1String("    <tr>\n"
                           "      <td>&nbsp;</td>\n"
                           "      <td>&nbsp;</td>\n"
                           "    </tr>\n") +
             informationRow("PROFILE_HEADER_LABEL", "PROFILENAME") +
             informationRow("PROFTYPE_HEADER_LABEL", "PROFILETYPE");
    piece +=
        QLatin1String("  </table>\n"
                      "  <h3></h3>\n"
                      "  <table style=\"width: 40%; margin: 0px auto; border: 1px solid #555;\">\n"
                      "    <tr style=\"text-align:right;background-color: #CCC\">\n"
                      "      <td>$DELTAE_DELTAE_HEADER_LABEL</td>\n"
                      "      <td>$AVERAGE_DELTAE_HEADER_LABEL</td>\n"
                      "      <td>$PEAK_DELTAE_HEADER_LABEL</td>\n"
                      "      <td>$STDDEV_DELTAE_HEADER_LABEL</td>\n"
                      "    </tr>\n");
    piece += summaryRow("ALL") + summaryRow("WHITE") + summaryRow("BLACK");
    piece += QLatin1String("  </table>\n"
                           "  <h3></h3>\n"
                           "  <table style=\"border: 1px solid #555;\">\n"
                           "    <tr style=\"text-align:center;background-color: #CCC;\">\n"
                           "      <td colspan=\"4\"><b>$TARGET_PTABLE_HEADER_LABEL</b></td>\n"
                           "      <td colspan=\"3\"><b>$CAMERA_PTABLE_HEADER_LABEL</b></td>\n"
                           "      <td colspan=\"3\"><b>$REF_PTABLE_HEADER_LABEL</b></td>\n"
                           "      <td colspan=\"3\"><b>$MEAS_PTABLE_HEADER_LABEL</b></td>\n"
                           "      <td colspan=\"7\"><b>$COLDIFF_PTABLE_HEADER_LABEL</b></td>\n"
                           "    </tr>\n"
                           "    <tr>\n"
                           "      <td class=\"underlined\" style=\"color:white;\">&nbsp;</td>\n"
                           "      <td class=\"underlined\" style=\"color:white;\">&nbsp;</td>\n");
    // These 18 headings, after the two blank swatch cells, stand in the same order as the cells of
    // patchRowPiece; a column added or moved in one list must be changed in the other, along with
    // the column spans. The L*, a*, b* symbols occur twice, first under the reference heading and
    // then under the profile heading.
    const char* const columns[] = {
        "$FIELDID_PTABLE_HEADER_LABEL",
        "$FNAME_PTABLE_HEADER_LABEL",
        "$DEVICECOLORNAME_1",
        "$DEVICECOLORNAME_2",
        "$DEVICECOLORNAME_3",
        "$REF_MEASCOLORNAME_1",
        "$REF_MEASCOLORNAME_2",
        "$REF_MEASCOLORNAME_3",
        "$REF_MEASCOLORNAME_1",
        "$REF_MEASCOLORNAME_2",
        "$REF_MEASCOLORNAME_3",
        "&Delta;E*$CDT",
        "<span style=\"background: #FFFFFF; color:white;\">&nbsp;&nbsp;</span>",
        "&Delta;L*",
        "&Delta;a*",
        "&Delta;b*",
        "&Delta;C*",
        "&Delta;H*"};
    for (const char* column : columns)
        piece +=
            QStringLiteral("      <td class=\"underlined\">%1</td>\n").arg(QLatin1String(column));
    // A thin spacer between headings and patches. Its span repeats the table width of 20, and
    // empty-cells:show is needed because the general table rule hides empty cells.
    piece +=
        QLatin1String("    </tr>\n"
                      "    <tr>\n"
                      "      <td colspan=\"20\" style=\"height: 6px;empty-cells:show;\"></td>\n"
                      "    </tr>\n");
    // Done before the symbols are expanded, since lookupSymbol has no value for FORWHAT and would
    // drop it. The ids become "values-header-print" and "values-print", the second of which the
    // style sheet selects.
    return piece.replace(QLatin1String("$FORWHAT"), QLatin1String("-print"));
}

// Template for one patch, expanded anew for each row. The two swatch cells give text and
// background the same colour, so the non-breaking space keeps the cell filled without being seen.
// $COLUMN turns into "odd" or "even", which makes the swatch class "colodd" or "coleven".
QString patchRowPiece() {
    QString piece = QLatin1String(
        "    <tr>\n"
        "      <td class=\"col$COLUMN\" style=\"background: $PATCH_REFERENCE_DEVICECOLOR; "
        "color: $PATCH_REFERENCE_DEVICECOLOR;\">&nbsp;</td>\n"
        "      <td class=\"col$COLUMN\" style=\"background: $PATCH_MEASURED_DEVICECOLOR; "
        "color: $PATCH_MEASURED_DEVICECOLOR;\">&nbsp;</td>\n");
    // The tolerance bar entry works differently from the others: its symbol expands to an opening
    // span tag, and the two spaces and the closing tag stand here in the template. The "&" after
    // the name ends the symbol.
    const char* const cells[] = {"$PATCH_INDEX",
                                 "$PATCH_COLORNAME",
                                 "$PATCH_DEVICECOLOR_1",
                                 "$PATCH_DEVICECOLOR_2",
                                 "$PATCH_DEVICECOLOR_3",
                                 "$PATCH_REFERENCE_LAB_L",
                                 "$PATCH_REFERENCE_LAB_A",
                                 "$PATCH_REFERENCE_LAB_B",
                                 "$PATCH_MEASURED_LAB_L",
                                 "$PATCH_MEASURED_LAB_A",
                                 "$PATCH_MEASURED_LAB_B",
                                 "$PATCH_DELTA_E",
                                 "$PATCH_TOLERANCEBAR_COLOR_FULL&nbsp;&nbsp;</span>",
                                 "$PATCH_DELTA_L",
                                 "$PATCH_DELTA_A",
                                 "$PATCH_DELTA_B",
                                 "$PATCH_DELTA_C",
                                 "$PATCH_DELTA_H"};
    for (const char* cell : cells)
        piece += QStringLiteral("      <td class=\"$COLUMN\">%1</td>\n").arg(QLatin1String(cell));
    return piece + QLatin1String("    </tr>\n");
}

// Closes the patch table and the values div left open by valuesPiece, so it has to follow the last
// patch row, or the headings when there are no patches.
const QString kValuesEndPiece = QStringLiteral("  </table>\n"
                                               "</div> <!-- values -->\n");
const QString kEndPiece = QStringLiteral("</div> <!-- content -->\n"
                                         "</body>\n"
                                         "</html>\n");

// Statistics, L*a*b* values, differences and device percentages: two decimals, C locale.
QString fixed2(double value) {
    // QString::number ignores the default locale, so the decimal separator is a point in any
    // language: 3.456 gives "3.46".
    return QString::number(value, 'f', 2);
}

QString rgbText(const double (&colour)[3]) {
    return QStringLiteral("rgb(%1,%2,%3)")
        .arg(qRound(colour[0] * 255.0))
        .arg(qRound(colour[1] * 255.0))
        .arg(qRound(colour[2] * 255.0));
}

// Exposure times: whole seconds, a fraction, or a decimal quotient for tiny ones.
QString fractionForm(const Rational& value) {
    // 2/1 prints as "2" and 1/60 as "1/60". From a denominator of 10000 on the quotient is printed
    // with six significant digits, so 1/10000 gives "0.0001"; still smaller values may appear with
    // an exponent. The fraction is not reduced here. A zero denominator must be kept out by the
    // caller, which asks isValid() first.
    if (value.denominator == 1)
        return QString::number(value.numerator);
    if (value.denominator < 10000)
        return QStringLiteral("%1/%2").arg(value.numerator).arg(value.denominator);
    return QString::number(double(value.numerator) / value.denominator, 'g', 6);
}

// F-numbers, apertures and focal lengths.
QString decimalForm(const Rational& value) {
    // Fractions would be unusual for these values, so 28/10 prints as "2.8" and 50/1 as "50". The
    // cast to double keeps the division from being done in integers, which would give 2 for the
    // first.
    if (value.denominator == 1)
        return QString::number(value.numerator);
    return QString::number(double(value.numerator) / value.denominator, 'g', 6);
}

// Stands in for a value a shot does not carry, so that its place in the list is still visible.
QString questionMark() {
    return QStringLiteral("?");
}

// Plain ASCII ranges, not QChar::isLetter, so an accented letter ends a symbol name. The
// underscore belongs to names, which is why "$DELTAE_ALL_LABEL" is read as one symbol.
bool isNameCharacter(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// True when the file holds a PDF from its header to its end-of-file marker.
bool isCompletePdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Both ends are checked because a print that broke off can leave a good header without an
    // ending. The size test turns away an empty or tiny file first.
    const qint64 size = file.size();
    if (size < 16 || !file.read(5).startsWith("%PDF-"))
        return false;
    // Reads at most the last 64 bytes; for a shorter file the tail is the whole file and the seek
    // goes back to 0. Trimming drops the line break that may follow the marker.
    const qint64 tailSize = qMin<qint64>(size, 64);
    if (!file.seek(size - tailSize))
        return false;
    return file.read(tailSize).trimmed().endsWith("%%EOF");
}

} // namespace

// Keys are symbol names without the "$", as expandTemplate hands them to lookupSymbol. The texts
// are stored unescaped and escaped on lookup, because the heading is also used as the PDF title,
// where "&amp;" would show literally.
zv_Report::zv_Report() {
    labels_.insert(
        "PAGE_HEADING_CTRL",
        tr("%1 %2 Profile Report")
                .arg(zv_Application::getCompanyName(), zv_Application::getProductName()) +
            QLatin1String(" - ") + QLocale().toString(QDate::currentDate(), QLocale::LongFormat));
    labels_.insert("CAMERA_HEADER_LABEL", tr("Camera Model:"));
    labels_.insert("TARGET_HEADER_LABEL", tr("Target File Name:"));
    labels_.insert("EXPTIM_HEADER_LABEL", tr("Exposure Time:"));
    labels_.insert("F_STOP_HEADER_LABEL", tr("f-stop:"));
    labels_.insert("ISOSPD_HEADER_LABEL", tr("ISO Speed:"));
    labels_.insert("FOCLEN_HEADER_LABEL", tr("Focal Length:"));
    labels_.insert("PROFILE_HEADER_LABEL", tr("Profile Name:"));
    labels_.insert("PROFTYPE_HEADER_LABEL", tr("Profile Type:"));
    labels_.insert("DELTAE_DELTAE_HEADER_LABEL", tr("DeltaE"));
    labels_.insert("AVERAGE_DELTAE_HEADER_LABEL", tr("Average"));
    labels_.insert("PEAK_DELTAE_HEADER_LABEL", tr("Peak"));
    labels_.insert("STDDEV_DELTAE_HEADER_LABEL", tr("Std.Dev."));
    labels_.insert("DELTAE_ALL_LABEL", tr("All"));
    labels_.insert("DELTAE_WHITE_LABEL", tr("Uniformity"));
    labels_.insert("DELTAE_BLACK_LABEL", tr("Reflection"));
    labels_.insert("TARGET_PTABLE_HEADER_LABEL", tr("Target"));
    labels_.insert("CAMERA_PTABLE_HEADER_LABEL", tr("Camera"));
    labels_.insert("MEAS_PTABLE_HEADER_LABEL", tr("Profile"));
    labels_.insert("COLDIFF_PTABLE_HEADER_LABEL", tr("Color Difference"));
    labels_.insert("FIELDID_PTABLE_HEADER_LABEL", tr("ID"));
    labels_.insert("FNAME_PTABLE_HEADER_LABEL", tr("Name"));
    labels_.insert("REF_PTABLE_HEADER_LABEL", tr("Reference"));
}

zv_Report::~zv_Report() = default;

void zv_Report::setStatistics(const zv_ReportStatistics& statistics) {
    statistics_ = statistics;
}

// The order of the tests decides which source answers: statistics and fixed names first, then the
// labels, and patch values last. Since the header part is expanded with a null patch, a patch
// symbol used there yields an empty text. Free texts such as camera, profile and file names are
// escaped here, because expandTemplate inserts what it gets unchanged.
QString zv_Report::lookupSymbol(const QString& symbol, int row, const zv_ReportPatch* patch) const {
    if (symbol == QLatin1String("COLUMN"))
        return row % 2 == 0 ? QStringLiteral("even") : QStringLiteral("odd");
    if (symbol == QLatin1String("CAMERANAME"))
        return statistics_.cameraName.toHtmlEscaped();
    if (symbol == QLatin1String("TARGETFILENAME"))
        return statistics_.targetFileNames.join(QLatin1String(", ")).toHtmlEscaped();
    QString value;
    if (exposureSymbol(symbol, &value))
        return value;
    if (symbol == QLatin1String("PROFILENAME"))
        return statistics_.profileName.toHtmlEscaped();
    if (symbol == QLatin1String("PROFILETYPE"))
        return statistics_.profileTypeText.toHtmlEscaped();
    if (groupSymbol(symbol, &value))
        return value;
    if (symbol == QLatin1String("DEVICECOLORNAME_1"))
        return tr("R %").toHtmlEscaped();
    if (symbol == QLatin1String("DEVICECOLORNAME_2"))
        return tr("G %").toHtmlEscaped();
    if (symbol == QLatin1String("DEVICECOLORNAME_3"))
        return tr("B %").toHtmlEscaped();
    if (symbol == QLatin1String("REF_MEASCOLORNAME_1"))
        return tr("L*").toHtmlEscaped();
    if (symbol == QLatin1String("REF_MEASCOLORNAME_2"))
        return tr("a*").toHtmlEscaped();
    if (symbol == QLatin1String("REF_MEASCOLORNAME_3"))
        return tr("b*").toHtmlEscaped();
    // Suffix to the "&Delta;E*" heading, so CIE94 reads as delta E*94. Both CIEDE2000 codes share
    // "00". The formula is a plain int and can hold a code outside the enum; the report is still
    // produced then, with "E?" in the heading and a debug message.
    if (symbol == QLatin1String("CDT")) {
        switch (statistics_.formula) {
        case zv_ReportStatistics::kCIE76:
            return QStringLiteral("ab");
        case zv_ReportStatistics::kCIE94:
            return QStringLiteral("94");
        case zv_ReportStatistics::kCIEDE2000:
        case zv_ReportStatistics::kCIEDE2000L:
            return QStringLiteral("00");
        default:
            qCDebug(lcServices, "report: unknown color tolerance model!");
            return QStringLiteral("E?");
        }
    }
    const auto label = labels_.constFind(symbol);
    if (label != labels_.constEnd())
        return label.value().toHtmlEscaped();
    if (!patch)
        return QString();
    return patchSymbol(symbol, *patch);
}

bool zv_Report::exposureSymbol(const QString& symbol, QString* value) const {
    // The symbol only picks a function for one shot; the loop at the end applies it to each of
    // them. The lambdas capture nothing, which is what lets them convert to this plain function
    // pointer.
    QString (*valueOf)(const ImageInfo&) = nullptr;
    if (symbol == QLatin1String("EXPOSURETIME")) {
        valueOf = [](const ImageInfo& info) {
            // Exposure time is preferred and shutter speed is the fallback; f-number and aperture
            // are treated the same way below.
            if (info.exposureTime.isValid())
                return fractionForm(info.exposureTime);
            return info.shutterSpeed.isValid() ? fractionForm(info.shutterSpeed) : questionMark();
        };
    } else if (symbol == QLatin1String("FSTOPS")) {
        valueOf = [](const ImageInfo& info) {
            if (info.fNumber.isValid())
                return decimalForm(info.fNumber);
            return info.aperture.isValid() ? decimalForm(info.aperture) : questionMark();
        };
    } else if (symbol == QLatin1String("ISOSPEED")) {
        valueOf = [](const ImageInfo& info) {
            return info.isoSpeed > 0 ? QString::number(info.isoSpeed) : questionMark();
        };
    } else if (symbol == QLatin1String("FOCALLENGTH")) {
        valueOf = [](const ImageInfo& info) {
            return info.focalLength.isValid() ? decimalForm(info.focalLength) : questionMark();
        };
    } else {
        // An unknown symbol leaves *value untouched, and lookupSymbol goes on to its next source.
        return false;
    }
    // Each shot adds one entry, so positions match across the exposure rows: ISO speeds 100, 0 and
    // 200 give "100, ?, 200". Without shots the text is empty but the result is still true. No
    // escaping is needed, as the entries are formatted numbers or a question mark.
    QStringList values;
    for (const ImageInfo& info : statistics_.imageInfos)
        values << valueOf(info);
    *value = values.join(QLatin1String(", "));
    return true;
}

bool zv_Report::groupSymbol(const QString& symbol, QString* value) const {
    // Maps the symbol suffixes to the groups: _WHITE reads the uniformity figures and _BLACK the
    // reflection figures, in line with the labels set in the constructor.
    const std::pair<const char*, const zv_ReportStatistics::Group*> groups[] = {
        {"_ALL", &statistics_.all},
        {"_WHITE", &statistics_.uniformity},
        {"_BLACK", &statistics_.reflection}};
    for (const auto& group : groups) {
        if (!symbol.endsWith(QLatin1String(group.first)))
            continue;
        // Cuts the suffix off, so "PEAK_DELTAE_BLACK" leaves "PEAK_DELTAE" to be compared with the
        // figure names.
        const QString figure = symbol.left(symbol.size() - int(qstrlen(group.first)));
        if (group.second->count == 0) {
            // A group without a patch has no figures: a 0.00 would read as a perfect result.
            if (figure == QLatin1String("AVERAGE_DELTAE")) {
                *value = tr("no patches").toHtmlEscaped();
                return true;
            }
            if (figure == QLatin1String("PEAK_DELTAE") ||
                figure == QLatin1String("STDDEV_DELTAE")) {
                // The average cell already carries the "no patches" text, so these two stay blank.
                // Returning true matters: the symbol counts as answered and the search ends.
                value->clear();
                return true;
            }
            continue;
        }
        const std::pair<const char*, double> figures[] = {
            {"AVERAGE_DELTAE", group.second->average},
            {"PEAK_DELTAE", group.second->peak},
            {"STDDEV_DELTAE", group.second->standardDeviation}};
        for (const auto& candidate : figures) {
            if (figure == QLatin1String(candidate.first)) {
                *value = fixed2(candidate.second);
                return true;
            }
        }
    }
    // Reached for labels too: "DELTAE_ALL_LABEL" does not end in a group suffix and is found later
    // in labels_.
    return false;
}

QString zv_Report::patchSymbol(const QString& symbol, const zv_ReportPatch& patch) const {
    // The columns headed with the CIELAB differences print those, whatever formula weighted
    // the difference of the row's colour-difference column.
    const double measured[3] = {patch.measuredL, patch.measuredA, patch.measuredB};
    const double reference[3] = {patch.referenceL, patch.referenceA, patch.referenceB};
    const kRYN_LabDifferences delta = kRYN_labDifferences(measured, reference);
    // Symbols and their numbers in one table, built anew on each call. Device values are scaled
    // from 0..1 to percent, so 0.5 prints as "50.00" under the "R %" heading.
    const std::pair<const char*, double> numbers[] = {
        {"PATCH_DEVICECOLOR_1", patch.device[0] * 100.0},
        {"PATCH_DEVICECOLOR_2", patch.device[1] * 100.0},
        {"PATCH_DEVICECOLOR_3", patch.device[2] * 100.0},
        {"PATCH_REFERENCE_LAB_L", patch.referenceL},
        {"PATCH_REFERENCE_LAB_A", patch.referenceA},
        {"PATCH_REFERENCE_LAB_B", patch.referenceB},
        {"PATCH_MEASURED_LAB_L", patch.measuredL},
        {"PATCH_MEASURED_LAB_A", patch.measuredA},
        {"PATCH_MEASURED_LAB_B", patch.measuredB},
        {"PATCH_DELTA_E", patch.deltaE},
        {"PATCH_DELTA_L", delta.dL},
        {"PATCH_DELTA_A", patch.deltaA},
        {"PATCH_DELTA_B", patch.deltaB},
        {"PATCH_DELTA_C", delta.dC},
        {"PATCH_DELTA_H", delta.dH}};
    for (const auto& number : numbers) {
        if (symbol == QLatin1String(number.first))
            return fixed2(number.second);
    }
    if (symbol == QLatin1String("PATCH_REFERENCE_DEVICECOLOR"))
        return rgbText(patch.referenceDisplay);
    if (symbol == QLatin1String("PATCH_MEASURED_DEVICECOLOR"))
        return rgbText(patch.measuredDisplay);
    if (symbol == QLatin1String("PATCH_INDEX"))
        return QString::number(patch.index);
    if (symbol == QLatin1String("PATCH_COLORNAME"))
        return patch.name.toHtmlEscaped();
    // Returns markup, not text, and so must not be escaped. QColor components already run from 0
    // to 255, unlike the display colours handled by rgbText. arg() replaces both "%1" markers with
    // the same colour, which hides the filler spaces and leaves a plain bar.
    if (symbol == QLatin1String("PATCH_TOLERANCEBAR_COLOR_FULL")) {
        const QColor& bar = patch.toleranceBarColor;
        const QString colour =
            QStringLiteral("rgb(%1,%2,%3)").arg(bar.red()).arg(bar.green()).arg(bar.blue());
        return QStringLiteral("<span style=\"background: %1; color: %1;\">").arg(colour);
    }
    return QString();
}

// Makes a single pass, and inserted values are not scanned again, so a patch named "$CDT" prints
// exactly that.
QString zv_Report::expandTemplate(const QString& text, int row, const zv_ReportPatch* patch) const {
    QString out;
    out.reserve(text.size() * 2);
    int i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('$')) {
            out += text[i++];
            continue;
        }
        // Takes the longest run of name characters, so a template must put some other character
        // after a symbol: "$CDTx" would look up "CDTx". In "$CDT</td>" the run stops at "<".
        int end = i + 1;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        const QString name = text.mid(i + 1, end - i - 1);
        if (name.isEmpty())
            out += QLatin1Char('$');
        else
            out += lookupSymbol(name, row, patch);
        // The character that ends a name is taken as it is, even a "$".
        if (end < text.size())
            out += text[end];
        // Skips the ending character copied just above. Two symbols therefore cannot touch: "$A$B"
        // gives the value of A followed by a literal "$B". A "$" at the very end of the text is
        // kept, and i then passes the size, which ends the loop.
        i = end + 1;
    }
    return out;
}

QString zv_Report::buildPage() const {
    QString page = headPiece() + expandTemplate(valuesPiece(), 0, nullptr);
    const QString rowPiece = patchRowPiece();
    // Row numbers start at 1, so the first patch gets the "odd" shade. They follow the position in
    // the list, while the ID column prints the index stored in the patch.
    for (int i = 0; i < statistics_.patches.size(); ++i)
        page += expandTemplate(rowPiece, i + 1, &statistics_.patches[i]);
    return page + expandTemplate(kValuesEndPiece, 0, nullptr) + kEndPiece;
}

bool zv_Report::writePdf(const QString& pdfPath) {
    // Cleared first, so times from an earlier call do not remain when this one stops early.
    timings_ = Timings();
    if (pdfPath.isEmpty()) {
        qCWarning(lcServices, "zv_Report::writePdf: no file name given");
        return false;
    }
    // Caught before any rendering; otherwise the page would be built and printed just for the
    // final rename onto a folder to fail.
    if (QFileInfo(pdfPath).isDir()) {
        qCWarning(lcServices, "zv_Report::writePdf: %s is a folder", qUtf8Printable(pdfPath));
        return false;
    }
    // QWebView is a widget, and Qt aborts the process when a widget is created without a
    // QApplication. The cast also gives null for a missing application object or one without
    // widget support.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCWarning(lcServices, "zv_Report::writePdf: the web view needs a QApplication");
        return false;
    }
    QElapsedTimer step;
    step.start();
    const QString page = buildPage();
    timings_.buildMs = step.nsecsElapsed() / 1e6;

    // Never shown. It lives until this function returns, so printPage can use the page that
    // loadPage put into it.
    QWebView view;
    step.restart();
    if (!loadPage(view, page))
        return false;
    timings_.loadMs = step.nsecsElapsed() / 1e6;

    step.restart();
    // The result is held back so that the print time is recorded for a failed print as well.
    const bool printed = printPage(view, pdfPath);
    timings_.printMs = step.nsecsElapsed() / 1e6;
    return printed;
}

bool zv_Report::loadPage(QWebView& view, const QString& page) {
    const QString folder = zv_Application::getTempPath();
    if (folder.isEmpty()) {
        qCWarning(lcServices, "zv_Report::writePdf: no temporary folder for the page");
        return false;
    }
    // A private file of a fresh name: nothing of the user's is overwritten, and it goes when
    // this function returns.
    QTemporaryFile html(folder + QLatin1String("/report-XXXXXX.html"));
    // The comparison below needs the byte count, not the character count: one accented letter
    // takes two bytes in UTF-8. flush() is part of the test because written data may wait in a
    // buffer, and a full disk might show up only then.
    const QByteArray bytes = page.toUtf8();
    if (!html.open() || html.write(bytes) != bytes.size() || !html.flush()) {
        qCWarning(lcServices, "zv_Report::writePdf: cannot write the page to %s: %s",
                  qUtf8Printable(html.fileName()), qUtf8Printable(html.errorString()));
        return false;
    }
    // Closing keeps the file on disk, since QTemporaryFile removes it when destroyed. The object
    // has to live until the load has ended; printing no longer needs the file.
    html.close();

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool finished = false;
    bool loaded = false;
    // The lambda writes to locals of this function. With loop as the context object the connection
    // ends when loop is destroyed, so a later signal from the longer-lived view cannot reach
    // variables that are gone.
    connect(&view, &QWebView::loadFinished, &loop, [&](bool ok) {
        finished = true;
        loaded = ok;
        loop.quit();
    });
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    view.load(QUrl::fromLocalFile(html.fileName()));
    // The signal may already have come during load(). A quit() before exec() has no effect, so
    // entering the loop then would wait for the full timeout.
    if (!finished) {
        timeout.start(kLoadTimeoutMs);
        loop.exec();
    }
    // The loop ended without loadFinished, normally through the timer. This is kept apart from a
    // load that finished with an error, which is reported below.
    if (!finished) {
        qCWarning(lcServices, "zv_Report::writePdf: the page did not load within %d s",
                  kLoadTimeoutMs / 1000);
        view.stop();
        return false;
    }
    if (!loaded) {
        qCWarning(lcServices, "zv_Report::writePdf: the page %s did not load",
                  qUtf8Printable(html.fileName()));
        return false;
    }
    return true;
}

bool zv_Report::printPage(QWebView& view, const QString& pdfPath) {
    // The PDF is printed under a fresh name beside its destination and renamed onto it once
    // complete, so a failed print leaves no half file and an older report stays as it was. The
    // reservation only finds a free name: the printer creates the file anew, with the
    // permissions of any new file.
    const QFileInfo target(pdfPath);
    QString partial;
    {
        // Must lie in the destination's folder, as a rename does not work across file systems. For
        // "report.pdf" the name is ".report.pdf." and six random characters. This inner block
        // removes the reserved file at its end, before the printer uses the name.
        QTemporaryFile reserve(target.absolutePath() + QLatin1String("/.") + target.fileName() +
                               QLatin1String(".XXXXXX"));
        if (!reserve.open()) {
            qCWarning(lcServices, "zv_Report::writePdf: cannot write in the folder of %s: %s",
                      qUtf8Printable(pdfPath), qUtf8Printable(reserve.errorString()));
            return false;
        }
        partial = reserve.fileName();
    }
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setCreator(zv_Application::getCompanyName() + QLatin1Char(' ') +
                           zv_Application::getProductName());
        // Readers list and search PDFs by their title: it is the one the page shows.
        printer.setDocName(labels_.value(QStringLiteral("PAGE_HEADING_CTRL")));
        printer.setOutputFileName(partial);
        // Has to be set explicitly: the temporary name ends in random characters, so Qt cannot
        // tell the format from a ".pdf" suffix.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Returns no result, so the finished file is the evidence of success. The printer's block
        // ends before that file is checked, so nothing is still being written to it.
        view.print(&printer);
    }
    if (!isCompletePdf(partial)) {
        qCWarning(lcServices, "zv_Report::writePdf: printing %s failed", qUtf8Printable(pdfPath));
        QFile::remove(partial);
        return false;
    }
    // QFile::rename refuses to replace an existing file, whereas the POSIX rename swaps it in one
    // step. It takes native path bytes, hence encodeName.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(pdfPath).constData()) != 0) {
        qCWarning(lcServices, "zv_Report::writePdf: cannot replace %s: %s", qUtf8Printable(pdfPath),
                  std::strerror(errno));
        // Without this each failed replacement would leave a hidden PDF in the user's folder.
        QFile::remove(partial);
        return false;
    }
    return true;
}
