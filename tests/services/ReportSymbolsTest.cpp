#include "MessageLog.h"
#include "zv_Report.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <clocale>
#include <functional>

namespace {

// A record with a value in every field the symbols read, each distinct.
zv_ReportStatistics filledRecord() {
    zv_ReportStatistics record;
    record.profileName = "Studio.icc";
    record.profileTypeText = "ICC LUT";
    record.formula = zv_ReportStatistics::kCIE76;
    record.cameraName = "Nikon D850";
    record.targetFileNames = QStringList{"a.NEF", "b.NEF"};
    record.all = {12.3, 20.0, 0.8165, 24};
    record.reflection = {1.5, 2.25, 0.126, 1};
    record.uniformity = {3.0, 4.004, 0.5, 2};
    ImageInfo shot;
    shot.exposureTime = Rational(1, 125);
    shot.fNumber = Rational(56, 10);
    shot.isoSpeed = 100;
    shot.focalLength = Rational(50, 1);
    record.imageInfos = {shot};
    return record;
}

zv_ReportPatch filledPatch() {
    zv_ReportPatch patch;
    patch.index = 7;
    patch.name = "orange";
    patch.device[0] = 0.5;
    patch.device[1] = 0.123456;
    patch.device[2] = 1.0;
    patch.measuredL = 62.734;
    patch.measuredA = -35.8351;
    patch.measuredB = 56.5;
    patch.measuredDisplay[0] = 1.0;
    patch.measuredDisplay[1] = 0.5;
    patch.measuredDisplay[2] = 0.0;
    patch.referenceL = 62.7;
    patch.referenceA = 35.8;
    patch.referenceB = -0.004;
    patch.referenceDisplay[0] = 0.2;
    patch.referenceDisplay[1] = 0.001;
    patch.referenceDisplay[2] = 0.998;
    patch.deltaE = 4.9649;
    patch.toleranceBarColor = QColor(255, 200, 0);
    patch.deltaL = 0.034;
    patch.deltaA = -71.6351;
    patch.deltaB = 56.504;
    patch.deltaC = 1e-3;
    patch.deltaH = -2.0;
    return patch;
}

ImageInfo exposure(Rational time, Rational shutter, Rational fNumber, Rational aperture,
                   int32_t iso, Rational focal) {
    ImageInfo info;
    info.exposureTime = time;
    info.shutterSpeed = shutter;
    info.fNumber = fNumber;
    info.aperture = aperture;
    info.isoSpeed = iso;
    info.focalLength = focal;
    return info;
}

using Change = std::function<void(zv_ReportStatistics&)>;

struct Case {
    const char* text;
    const char* expected;
    int row = 0;
    bool withPatch = false;
    Change change = nullptr;
};

Change formula(int code) {
    return [code](zv_ReportStatistics& r) { r.formula = code; };
}

Change shots(QVector<ImageInfo> infos) {
    return [infos](zv_ReportStatistics& r) { r.imageInfos = infos; };
}

const Rational kNone;

const Case kCases[] = {
    // Expansion.
    {"$ stays", "$ stays"},
    {"costs 5$", "costs 5$"},
    {"$$", "$$"},
    {"a$NOSUCH b", "a b"},
    {"<b>$NOSUCH</b>", "<b></b>"},
    {"$CAMERANAME", "Nikon D850"},
    {"[$CAMERANAME]", "[Nikon D850]"},
    {"$CAMERANAME$PROFILENAME", "Nikon D850$PROFILENAME"},
    {"$CAMERANAME $PROFILENAME", "Nikon D850 Studio.icc"},
    {"$cameraname", ""},
    {"class=\"col$COLUMN\"", "class=\"coleven\""},
    {"class=\"col$COLUMN\"", "class=\"colodd\"", 1},
    {"$COLUMN", "even", 2},
    // Record fields.
    {"$TARGETFILENAME", "a.NEF, b.NEF"},
    {"$PROFILETYPE", "ICC LUT"},
    {"$AVERAGE_DELTAE_ALL $PEAK_DELTAE_ALL $STDDEV_DELTAE_ALL", "12.30 20.00 0.82"},
    {"$AVERAGE_DELTAE_WHITE $PEAK_DELTAE_WHITE $STDDEV_DELTAE_WHITE", "3.00 4.00 0.50"},
    {"$AVERAGE_DELTAE_BLACK $PEAK_DELTAE_BLACK $STDDEV_DELTAE_BLACK", "1.50 2.25 0.13"},
    // A group without patches has no figures, not zeros.
    {"<b>$AVERAGE_DELTAE_WHITE</b><b>$PEAK_DELTAE_WHITE</b><b>$STDDEV_DELTAE_WHITE</b>",
     "<b>no patches</b><b></b><b></b>", 0, false,
     [](zv_ReportStatistics& r) { r.uniformity = zv_ReportStatistics::Group(); }},
    {"$AVERAGE_DELTAE_BLACK|$AVERAGE_DELTAE_ALL", "no patches|no patches", 0, false,
     [](zv_ReportStatistics& r) { r.reflection = r.all = zv_ReportStatistics::Group(); }},
    {"$DEVICECOLORNAME_1|$DEVICECOLORNAME_2|$DEVICECOLORNAME_3", "R %|G %|B %"},
    {"$REF_MEASCOLORNAME_1$REF_MEASCOLORNAME_2", "L*$REF_MEASCOLORNAME_2"},
    {"&Delta;E*$CDT", "&Delta;E*ab", 0, false, formula(0)},
    {"&Delta;E*$CDT", "&Delta;E*94", 0, false, formula(1)},
    {"&Delta;E*$CDT", "&Delta;E*00", 0, false, formula(2)},
    {"&Delta;E*$CDT", "&Delta;E*00", 0, false, formula(3)},
    {"&Delta;E*$CDT", "&Delta;E*E?", 0, false, formula(7)},
    {"$CAMERA_HEADER_LABEL $COLDIFF_PTABLE_HEADER_LABEL", "Camera Model: Color Difference"},
    {"$DELTAE_WHITE_LABEL/$DELTAE_BLACK_LABEL", "Uniformity/Reflection"},
    // Patch symbols print nothing outside the patch rows.
    {"<td>$PATCH_INDEX</td>", "<td></td>"},
    {"$PATCH_INDEX $PATCH_COLORNAME", "7 orange", 1, true},
    {"$PATCH_DEVICECOLOR_1 $PATCH_DEVICECOLOR_2 $PATCH_DEVICECOLOR_3", "50.00 12.35 100.00", 1,
     true},
    {"$PATCH_MEASURED_DEVICECOLOR", "rgb(255,128,0)", 1, true},
    {"$PATCH_REFERENCE_DEVICECOLOR", "rgb(51,0,254)", 1, true},
    {"$PATCH_REFERENCE_LAB_L $PATCH_REFERENCE_LAB_A $PATCH_REFERENCE_LAB_B", "62.70 35.80 -0.00", 1,
     true},
    {"$PATCH_MEASURED_LAB_L $PATCH_MEASURED_LAB_A $PATCH_MEASURED_LAB_B", "62.73 -35.84 56.50", 1,
     true},
    // The CIELAB differences of the row's colours, whatever the record's weighted terms say:
    // C* 66.91 against 35.80, hue 122.4 against 0.0 degrees.
    {"$PATCH_DELTA_E $PATCH_DELTA_L $PATCH_DELTA_A $PATCH_DELTA_B $PATCH_DELTA_C $PATCH_DELTA_H",
     "4.96 0.03 -71.64 56.50 31.11 85.77", 1, true},
    {"$PATCH_TOLERANCEBAR_COLOR_FULL&nbsp;</span>",
     "<span style=\"background: rgb(255,200,0); color: rgb(255,200,0);\">&nbsp;</span>", 1, true},
    {"$PATCH_NOSUCH|", "|", 1, true},
    // Exposure records, one value per shot.
    {"$EXPOSURETIME|$FSTOPS|$ISOSPEED|$FOCALLENGTH", "1/125|5.6|100|50"},
    {"<b>$EXPOSURETIME</b><b>$FSTOPS</b><b>$ISOSPEED</b><b>$FOCALLENGTH</b>",
     "<b></b><b></b><b></b><b></b>", 0, false, shots({})},
    {"$EXPOSURETIME", "8, 1/250, 13/10, 5e-05, 0.0001, 1/9999", 0, false,
     shots({exposure({8, 1}, kNone, kNone, kNone, 0, kNone),
            exposure({1, 250}, kNone, kNone, kNone, 0, kNone),
            exposure({13, 10}, kNone, kNone, kNone, 0, kNone),
            exposure({1, 20000}, kNone, kNone, kNone, 0, kNone),
            exposure({1, 10000}, kNone, kNone, kNone, 0, kNone),
            exposure({1, 9999}, kNone, kNone, kNone, 0, kNone)})},
    {"$FSTOPS|$FOCALLENGTH", "5.6, 50, 10.5|50, ?, 10.5", 0, false,
     shots({exposure(kNone, kNone, {56, 10}, kNone, 0, {50, 1}),
            exposure(kNone, kNone, {50, 1}, kNone, 0, kNone),
            exposure(kNone, kNone, kNone, {105, 10}, 0, {105, 10})})},
    // The shutter speed stands in for a missing exposure time, the aperture for the f-number.
    {"$EXPOSURETIME|$FSTOPS|$ISOSPEED", "7|4|?", 0, false,
     shots({exposure({0, 0}, {7, 1}, kNone, {4, 1}, 0, kNone)})},
    {"$EXPOSURETIME|$FSTOPS|$ISOSPEED|$FOCALLENGTH", "?|?|?|?", 0, false,
     shots({exposure({0, 1}, {1, 0}, {0, 0}, kNone, -5, kNone)})},
    {"$EXPOSURETIME, $ISOSPEED", "1/125, 1/60, 100, 6400", 0, false,
     shots({exposure({1, 125}, kNone, kNone, kNone, 100, kNone),
            exposure({1, 60}, kNone, kNone, kNone, 6400, kNone)})},
    // Texts are printed as text, never as markup, and a "$" in them is not a symbol.
    {"<b>$CAMERANAME</b>", "<b>&lt;Cam&gt; &amp; &quot;Co&quot; $PROFILENAME</b>", 0, false,
     [](zv_ReportStatistics& r) { r.cameraName = "<Cam> & \"Co\" $PROFILENAME"; }},
    {"$PROFILENAME|$PROFILETYPE|$TARGETFILENAME", "a&lt;b|&amp;t|x&amp;y.nef, $z", 0, false,
     [](zv_ReportStatistics& r) {
         r.profileName = "a<b";
         r.profileTypeText = "&t";
         r.targetFileNames = QStringList{"x&y.nef", "$z"};
     }},
};

void expectTable(const char* locale) {
    for (const Case& c : kCases) {
        zv_ReportStatistics record = filledRecord();
        if (c.change)
            c.change(record);
        zv_Report report;
        report.setStatistics(record);
        const zv_ReportPatch patch = filledPatch();
        EXPECT_EQ(report.expandTemplate(c.text, c.row, c.withPatch ? &patch : nullptr),
                  QString::fromUtf8(c.expected))
            << locale << ": " << c.text << " (row " << c.row << ")";
    }
}

} // namespace

TEST(ReportSymbols, TableOfSymbols) {
    expectTable("C locale");
}

// Numbers keep their decimal point under a locale with a decimal comma; the date of the heading
// is the default locale's.
TEST(ReportSymbols, TableOfSymbolsUnderAGermanLocale) {
    const QLocale savedLocale;
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    expectTable(german ? "de_DE" : "Qt German (the C library has no de_DE)");
    zv_Report report;
    const QString heading = report.lookupSymbol("PAGE_HEADING_CTRL", 0, nullptr);
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
    QLocale::setDefault(savedLocale);
    EXPECT_TRUE(german) << "de_DE.UTF-8 is missing (locales-all)";
    EXPECT_EQ(heading, "Tolvenaris Velmorix Profile Report - " + date);
    EXPECT_TRUE(date.contains(QLocale(QLocale::German).monthName(QDate::currentDate().month())))
        << qPrintable(date);
}

TEST(ReportSymbols, UnknownFormulaLeavesADiagnostic) {
    MessageLog log;
    zv_ReportStatistics record;
    record.formula = 7;
    zv_Report report;
    report.setStatistics(record);
    EXPECT_EQ(report.lookupSymbol("CDT", 0, nullptr), "E?");
    EXPECT_EQ(MessageLog::containing("report: unknown color tolerance model!").size(), 1);
    record.formula = zv_ReportStatistics::kCIEDE2000;
    report.setStatistics(record);
    EXPECT_EQ(report.lookupSymbol("CDT", 0, nullptr), "00");
    EXPECT_EQ(MessageLog::messages().size(), 1);
}

TEST(ReportStatistics, ResetRecordPrintsEmptyGroupsWithCIEDE2000) {
    zv_ReportStatistics record = filledRecord();
    record.patches = {filledPatch()};
    record.reset();
    const zv_ReportStatistics fresh;
    const zv_ReportStatistics* const records[] = {&record, &fresh};
    for (const zv_ReportStatistics* r : records) {
        EXPECT_EQ(r->formula, zv_ReportStatistics::kCIEDE2000);
        EXPECT_TRUE(r->profileName.isEmpty() && r->profileTypeText.isEmpty() &&
                    r->cameraName.isEmpty());
        EXPECT_TRUE(r->targetFileNames.isEmpty() && r->imageInfos.isEmpty() &&
                    r->patches.isEmpty());
        for (const zv_ReportStatistics::Group* g : {&r->all, &r->reflection, &r->uniformity}) {
            EXPECT_EQ(g->average, 0.0);
            EXPECT_EQ(g->peak, 0.0);
            EXPECT_EQ(g->standardDeviation, 0.0);
            EXPECT_EQ(g->count, 0);
        }
    }
    zv_Report report;
    report.setStatistics(record);
    EXPECT_EQ(report.expandTemplate("$AVERAGE_DELTAE_ALL $PEAK_DELTAE_BLACK $STDDEV_DELTAE_WHITE "
                                    "$CDT [$CAMERANAME] [$EXPOSURETIME]",
                                    0, nullptr),
              "no patches   00 [] []");
}

// The page as a whole: every symbol expanded (only the head's line-count comment keeps its "$"),
// the three fixed rows of the patch table, then one row of twenty cells per patch with alternating
// classes.
TEST(ReportPage, RowsAlternateAndNoSymbolIsLeft) {
    zv_Report report;
    const QString empty = report.buildPage();
    EXPECT_EQ(empty.count('$'), 1);
    EXPECT_TRUE(empty.contains("<!-- $NUM_LINES=50 -->\n"));
    EXPECT_TRUE(empty.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\""
                                 " \"http://www.w3.org/TR/html4/loose.dtd\">\n<html>\n"));
    EXPECT_TRUE(empty.endsWith("</table>\n</div> <!-- values -->\n</div> <!-- content -->\n"
                               "</body>\n</html>\n"));
    EXPECT_TRUE(empty.contains("<div id=\"values-print\">"));
    EXPECT_EQ(empty.count("<tr"), 8 + 1 + 4 + 3);
    EXPECT_EQ(empty.count("class=\"underlined\""), 20);
    EXPECT_EQ(empty.count("class=\"odd\"") + empty.count("class=\"even\""), 0);
    EXPECT_TRUE(empty.contains("\ttext-align:right;\n}\n"));

    zv_ReportStatistics record;
    record.patches = {filledPatch(), filledPatch(), filledPatch()};
    record.patches[1].name = "a<b>$CAMERANAME";
    report.setStatistics(record);
    const QString page = report.buildPage();
    EXPECT_EQ(page.count("<tr"), 16 + 3);
    EXPECT_EQ(page.count("class=\"odd\""), 2 * 18);
    EXPECT_EQ(page.count("class=\"colodd\""), 2 * 2);
    EXPECT_EQ(page.count("class=\"even\""), 18);
    EXPECT_EQ(page.count("class=\"coleven\""), 2);
    EXPECT_EQ(page.count("rgb(255,200,0); color: rgb(255,200,0);\">&nbsp;&nbsp;</span></td>"), 3);
    EXPECT_TRUE(page.contains("<td class=\"even\">a&lt;b&gt;$CAMERANAME</td>"));
    EXPECT_EQ(page.count('$'), 2);
}
