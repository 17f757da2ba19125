/*
 * Writes profile reports as PDF files and checks both the result and what is left on disk. The
 * fixture gives each test an output folder and a private cache folder, and its write() checks
 * after each report that the cache folder is empty again. One test reads a good report back with
 * outside tools, as document data, as text and as a picture. The others make the writing fail
 * through bad paths, a size limit or missing rights, and expect false, one diagnostic and an
 * untouched earlier file.
 */
#include "ChartReportRecord.h"
#include "ExternalTool.h"
#include "FileSizeLimit.h"
#include "MessageLog.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "zv_Report.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The position in this array is the index that a failed colour check reports.
const QColor kBarColours[] = {QColor(30, 255, 30), QColor(0, 240, 0), QColor(255, 255, 0),
                              QColor(255, 200, 0), QColor(255, 0, 0)};

// The names hold characters that are markup in a page and words that look like the report's own
// symbols. They must come out literally: an unescaped "<A&B>" or a replaced "$CAMERANAME" would be
// missing from the text read back.
const char kCamera[] = "Nikon D850 <A&B> \"x\" $CAMERANAME";
const char kProfile[] = "Studio & Co <1> $PROFILENAME.icc";
const char kOddPatch[] = "<s&p>$X";

// The 24-patch chart's record with names that are markup and symbols.
zv_ReportStatistics chartRecord() {
    zv_ReportStatistics record =
        chartReportRecord("charts/colorchecker24_reference_lab_d50_after_nov2014.csv", "name");
    // The names are set after the record has been built, so they replace what it held. The first
    // patch is renamed too, to cover the table as well as the heading.
    record.cameraName = kCamera;
    record.profileName = kProfile;
    record.patches[0].name = kOddPatch;
    return record;
}

// The text without white space: pdftotext breaks cells and drops narrow blanks ("R %" reads
// "R%").
QString withoutBlanks(const QString& text) {
    // Works on a copy, as remove() changes the string it is called on. Both the page text and the
    // part looked for have to pass through here, or a label with a blank would never match.
    return QString(text).remove(QRegularExpression("\\s"));
}

// The two folders are kept apart so that a leftover page file and a leftover part of a PDF show up
// in different lists.
class ReportPdf : public ::testing::Test {
protected:
    // The members only name the folders; they are made here. A test that finds neither would fail
    // for the wrong reason.
    void SetUp() override {
        fs::create_directories(out_);
        fs::create_directories(cache_);
    }

    // Every file below `folder`.
    static std::vector<std::string> filesBelow(const fs::path& folder) {
        std::vector<std::string> files;
        // With the error code a folder that is missing gives an empty list instead of an
        // exception.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            if (!entry.is_directory())
                files.push_back(entry.path().lexically_relative(folder).string());
        // Directory order is not fixed, so the names are sorted before they are compared with a
        // written list. Folders are left out: an empty one does not appear.
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string out(const std::string& name) const { return (out_ / name).string(); }

    // The report of the chart record written to `path`, the page file checked gone.
    bool write(const std::string& path) {
        // Uses a new report for each call, so no state passes from one path to the next. The check
        // of the cache folder applies to failed writes as well as good ones.
        zv_Report report;
        report.setStatistics(chartRecord());
        const bool written = report.writePdf(QString::fromStdString(path));
        EXPECT_EQ(filesBelow(cache_), std::vector<std::string>{}) << "left in the temporary folder";
        return written;
    }

    // The order of these members matters, because they are initialised as declared: both paths are
    // built from the folder, and the environment variable takes its text from the cache path.
    // Destruction runs the other way round, so the variable goes before the folder.
    TempDir dir_;
    const fs::path out_ = dir_.path() / "out";
    const fs::path cache_ = dir_.path() / "cache";
    ScopedEnv cacheHome_{"XDG_CACHE_HOME", cache_.c_str()};
};

// The report of a 24-patch chart as Debian's PDF tools read it: one A4 portrait page made by the
// program, every label, name and value in its text, every tolerance colour on its picture. The
// picture stays in the build folder for a person to look at.
TEST_F(ReportPdf, ChartReportReadsBackThroughPopplerTools) {
    // A missing tool skips the test instead of failing it, before any report is written.
    for (const char* tool : {"pdftotext", "pdfinfo", "pdftoppm"})
        if (!ExternalTool::available(tool))
            GTEST_SKIP() << tool << " is missing (poppler-utils)";
    const std::string pdf = out("report.pdf");
    ASSERT_TRUE(write(pdf));
    // The PDF is the sole file in the folder, so no temporary file was left beside it.
    EXPECT_EQ(filesBelow(out_), std::vector<std::string>{"report.pdf"});

    int status = -1;
    const std::string info = ExternalTool::run("pdfinfo " + ExternalTool::quote(pdf), &status);
    ASSERT_EQ(status, 0) << info;
    // pdfinfo pads its labels to a fixed column, so the blanks belong to the text compared. The
    // line break at the end makes sure that nothing follows the name.
    EXPECT_NE(info.find("Creator:         Tolvenaris Velmorix\n"), std::string::npos) << info;
    // The document's title is the report's heading, as viewers and file managers show it.
    const QString heading = zv_Report().lookupSymbol("PAGE_HEADING_CTRL", 0, nullptr);
    // A fresh report without statistics supplies the heading, so the expected title is not written
    // out a second time. Checking its start first keeps an empty heading from passing as a title.
    ASSERT_TRUE(heading.startsWith("Tolvenaris Velmorix Profile Report - "))
        << heading.toStdString();
    EXPECT_NE(info.find("Title:           " + heading.toStdString() + "\n"), std::string::npos)
        << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    // Goes with the size check below: a landscape page turned by 90 degrees could otherwise report
    // a portrait size.
    EXPECT_NE(info.find("Page rot:        0\n"), std::string::npos) << info;
    // The two groups catch width and height in points, and "(A4)" is pdfinfo's own name for the
    // size. A4 is about 595 x 842 points, so the width must be the smaller number.
    const QRegularExpressionMatch size =
        QRegularExpression("Page size: +([0-9.]+) x ([0-9.]+) pts \\(A4\\)")
            .match(QString::fromStdString(info));
    ASSERT_TRUE(size.hasMatch()) << info;
    EXPECT_LT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "portrait";

    // The "-" makes pdftotext write to standard output, which run() returns.
    const QString text = withoutBlanks(QString::fromStdString(
        ExternalTool::run("pdftotext -enc UTF-8 " + ExternalTool::quote(pdf) + " -")));
    const zv_ReportStatistics record = chartRecord();
    // Labels come first, then names and values of the record. The names are the raw constants, so
    // the text must show them without escapes and without replaced symbols.
    QStringList expected = {"Tolvenaris Velmorix Profile Report - ",
                            "Camera Model:",
                            "Target File Name:",
                            "Exposure Time:",
                            "f-stop:",
                            "ISO Speed:",
                            "Focal Length:",
                            "Profile Name:",
                            "Profile Type:",
                            "DeltaE",
                            "Average",
                            "Peak",
                            "Std.Dev.",
                            "All",
                            "Uniformity",
                            "Reflection",
                            "Target",
                            "Camera",
                            "Profile",
                            "Color Difference",
                            "ID",
                            "Name",
                            "Reference",
                            "R %",
                            "G %",
                            "B %",
                            "L*",
                            "a*",
                            "b*",
                            QString::fromUtf8("ΔE*ab"),
                            QString::fromUtf8("ΔH*"),
                            kCamera,
                            kProfile,
                            "ICC (LUT)",
                            "chart_0001.NEF",
                            "1/125",
                            "5.6",
                            "200",
                            "50",
                            "3.20",
                            "12.00",
                            "3.10"};
    // Takes the patch names from the record itself, the odd first one included, so the test
    // follows the chart when it changes.
    for (const zv_ReportPatch& patch : record.patches)
        expected << patch.name;
    for (const QString& part : expected)
        EXPECT_TRUE(text.contains(withoutBlanks(part))) << "missing: " << qPrintable(part);

    // The picture's path has no ending: the PDF copy adds ".pdf" and pdftoppm adds ".png".
    const std::string picture = std::string(VELMOR_TEST_OUTPUT_DIR) + "/report-24-patches";
    // Without overwrite_existing the second run of the tests would fail on the file left by the
    // first.
    fs::copy_file(pdf, picture + ".pdf", fs::copy_options::overwrite_existing);
    // With -singlefile the tool adds no page number to the name, which is what lets the image be
    // loaded by a fixed path below.
    ExternalTool::run("pdftoppm -r 50 -png -singlefile " + ExternalTool::quote(pdf) + " " +
                          ExternalTool::quote(picture),
                      &status);
    ASSERT_EQ(status, 0);
    const QImage page(QString::fromStdString(picture + ".png"));
    ASSERT_FALSE(page.isNull());
    // A4 at 50 pixels per inch.
    EXPECT_NEAR(page.width(), 413, 2);
    // A4 is 210 x 297 mm. At 50 pixels per inch that is 210 / 25.4 * 50 = 413.4 and 297 / 25.4 *
    // 50 = 584.6, with two pixels allowed for rounding.
    EXPECT_NEAR(page.height(), 585, 2);
    int counts[5] = {};
    int inked = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            if (pixel != Qt::white)
                ++inked;
            // A pixel counts when all three channels are within 10 of a colour. The colours lie
            // far enough apart that it can match just one: the two greens differ by 30 in red,
            // yellow and orange by 55 in green.
            for (int k = 0; k < 5; ++k) {
                const QColor& bar = kBarColours[k];
                if (qAbs(pixel.red() - bar.red()) <= 10 &&
                    qAbs(pixel.green() - bar.green()) <= 10 &&
                    qAbs(pixel.blue() - bar.blue()) <= 10)
                    ++counts[k];
            }
        }
    }
    for (int k = 0; k < 5; ++k)
        EXPECT_GE(counts[k], 4) << "tolerance colour " << k << " not on the page";
    // A twentieth of the page, about 413 * 585 / 20 = 12080 pixels, must be something other than
    // white.
    EXPECT_GT(inked, page.width() * page.height() / 20) << "the page is nearly blank";
}

// Reads the file in binary so that PDFs compare byte for byte. A file that cannot be opened gives
// an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paths that cannot take the report give false and a diagnostic, and leave nothing behind;
// paths that merely look odd take it.
TEST_F(ReportPdf, BadPathsGiveFalseAndLeaveNothing) {
    fs::create_directories(out_ / "x.pdf");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the first report is written.
    std::ofstream(out("x.pdf/inside.txt")) << "kept";
    std::ofstream(out("notes")) << "the user's notes";
    // This folder is empty, so it appears in no list until the last case puts a report in it.
    fs::create_directories(out_ / "a.pdf.d");
    struct Case {
        const char* name;
        std::string path;
        bool written;
        // Null stands for a path that takes the report, where no diagnostic may appear.
        const char* diagnostic;
        std::vector<std::string> filesAfter;
    };
    // Sorted like the result of filesBelow(), which the comparison needs.
    const std::vector<std::string> before = {"notes", "x.pdf/inside.txt"};
    // The cases share one folder and run in this order. The last adds a file that the lists of the
    // others do not have, so it has to stay last. "notes" is overwritten in place, which leaves
    // the list of names as it was.
    const Case cases[] = {
        {"empty path", "", false, "no file name", before},
        {"folder named x.pdf", out("x.pdf"), false, "is a folder", before},
        {"missing folder", out("missing/report.pdf"), false, "cannot write in the folder", before},
        {"folder nobody may write in", "/proc/velmor-report.pdf", false,
         "cannot write in the folder", before},
        // The chosen name is the user's choice, whatever its ending; ".pdf" in a folder name
        // sends nothing elsewhere.
        {"path without .pdf", out("notes"), true, nullptr, before},
        {".pdf in a folder name",
         out("a.pdf.d/report.pdf"),
         true,
         nullptr,
         {"a.pdf.d/report.pdf", "notes", "x.pdf/inside.txt"}},
    };
    for (const Case& c : cases) {
        // The counts below are meant for one case, so each pass has a log of its own.
        MessageLog log;
        EXPECT_EQ(write(c.path), c.written) << c.name;
        EXPECT_EQ(filesBelow(out_), c.filesAfter) << c.name;
        // Counts the messages by their common prefix: exactly one for a failure and none for a
        // success.
        const int diagnostics = c.diagnostic ? 1 : 0;
        EXPECT_EQ(MessageLog::containing("zv_Report::writePdf: ").size(), diagnostics)
            << c.name << ": " << qPrintable(MessageLog::text());
        if (c.diagnostic) {
            EXPECT_EQ(MessageLog::containing(c.diagnostic).size(), 1)
                << c.name << ": " << qPrintable(MessageLog::text());
        } else {
            // A PDF file starts with these five bytes, which shows that the user's notes really
            // were replaced.
            EXPECT_EQ(contents(c.path).substr(0, 5), "%PDF-") << c.name;
        }
    }
    // The folder with the PDF's name was refused, and the file inside it has to survive that.
    EXPECT_EQ(contents(out("x.pdf/inside.txt")), "kept");
}

// A disk that fills up while the page or the PDF is written: false, a diagnostic naming the
// step, the earlier report untouched and no part of the new one left.
TEST_F(ReportPdf, FullDiskKeepsTheOldReport) {
    // A good report is written first, so there is an earlier file that the failures could damage.
    const std::string pdf = out("report.pdf");
    ASSERT_TRUE(write(pdf));
    const std::string old = contents(pdf);
    zv_Report chart;
    chart.setStatistics(chartRecord());
    // Measured in UTF-8 bytes, since the limit counts bytes and not characters. Half of this size
    // stops the writing inside the page.
    const qint64 chartPage = chart.buildPage().toUtf8().size();
    zv_Report emptyReport;
    // The empty record's page fits where its PDF does not.
    ASSERT_LT(emptyReport.buildPage().toUtf8().size(), 12000);
    struct Case {
        const char* name;
        zv_Report* report;
        rlim_t limit;
        const char* diagnostic;
    };
    // The two rows fail at different steps, told apart by the diagnostic. The first takes the full
    // chart because its page is the large one.
    const Case cases[] = {
        {"page", &chart, rlim_t(chartPage / 2), "cannot write the page"},
        {"PDF", &emptyReport, 12000, "printing"},
    };
    for (const Case& c : cases) {
        MessageLog log;
        // Starts as true, so that the false checked below can only come from writePdf().
        bool written = true;
        {
            // The limit covers this block alone. The checks after it and the last report need to
            // write again.
            FileSizeLimit full(c.limit);
            written = c.report->writePdf(QString::fromStdString(pdf));
        }
        EXPECT_FALSE(written) << c.name;
        EXPECT_EQ(MessageLog::containing(c.diagnostic).size(), 1)
            << c.name << ": " << qPrintable(MessageLog::text());
        // The bytes are compared as a whole, so even a rewritten report of the same length would
        // be noticed.
        EXPECT_EQ(contents(pdf), old) << c.name;
        EXPECT_EQ(filesBelow(out_), std::vector<std::string>{"report.pdf"}) << c.name;
        EXPECT_EQ(filesBelow(cache_), std::vector<std::string>{}) << c.name;
    }
    // Room again: the next report replaces the old one.
    EXPECT_TRUE(emptyReport.writePdf(QString::fromStdString(pdf)));
    // The new file comes from the empty record and the old one from the chart, so equal contents
    // would mean that nothing was replaced.
    EXPECT_NE(contents(pdf), old);
}

TEST_F(ReportPdf, UnwritableFolderKeepsTheOldReport) {
    // Root may write in spite of the folder's rights, so the failure tested here would not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: folder rights do not stop writing";
    const std::string pdf = out("report.pdf");
    // Plain text is enough, as the old file is compared and never read as a PDF.
    std::ofstream(pdf) << "the old report";
    // Read and search rights remain, so the old report can still be found and read, but no file
    // can be created, renamed or removed in the folder.
    fs::permissions(out_, fs::perms::owner_read | fs::perms::owner_exec);
    MessageLog log;
    // The result is kept and checked later, so that the rights are given back straight after the
    // call. The temporary folder could not be emptied without them.
    const bool written = write(pdf);
    fs::permissions(out_, fs::perms::owner_all);
    EXPECT_FALSE(written);
    EXPECT_EQ(MessageLog::containing("cannot write in the folder").size(), 1);
    EXPECT_EQ(contents(pdf), "the old report");
    EXPECT_EQ(filesBelow(out_), std::vector<std::string>{"report.pdf"});
}

} // namespace
