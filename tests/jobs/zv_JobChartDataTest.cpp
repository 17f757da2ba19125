/*
 * Checks how a job turns CGATS-like reference text into the patches of its chart, and how it
 * classifies the chart file it is given. Most tests build a job from generated data lines, call
 * readChartDataFile and compare the result code or the patches' Lab values with the input. Reading
 * depends on the chart model, the gap flag, and the profile and camera type set beforehand, so
 * those are set before the call. The last two tests look only at a file's name and content,
 * including a FIFO that must not be opened.
 */
#include "JobFixtures.h"
#include "JobImageSupport.h"
#include "PatchIF.h"
#include "PublishedCsv.h"
#include "zv_jobExpertSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Data lines a, b, c ... told apart by their L*: 10, 20, 30 ...
QStringList letteredLines(int count, const QString& control = QStringLiteral("N")) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QString("%1\tP%1\t%2\t%3\t0\t0").arg(i + 1).arg(control).arg(10 * (i + 1)));
    return lines;
}

// The letters of the lines the chart's patches hold, in patch order.
QString patchLetters(const Target& chart) {
    QString letters;
    // The walk ends at the first null patch. Adding 0.5 before truncation absorbs float error: an
    // L* of 29.99 gives int(3.499) = 3, which is "c".
    for (int i = 0; const PatchIF* patch = chart.patchAt(i); ++i)
        letters += QChar('a' + int(patch->lab(0) / 10 + 0.5) - 1);
    return letters;
}

TEST(zv_JobChartData, ReordersChartsListedColumnByColumn) {
    struct Case {
        const char* model;
        int lines;
        int patches;
        bool gapFlag;
        const char* expected;
    };
    // Six lines on 2 rows by 3 columns list the columns (a,b), (c,d), (e,f). Read by rows from the
    // left this is "ace" then "bdf"; "TRR" starts at the right column and gives "eca" then "fdb".
    // The order changes when the line count fills the chart, or falls short with the gap flag set.
    // Otherwise, as with 7 lines or with 5 and no flag, the listed order stays.
    const Case cases[] = {
        {"TRR", 6, 6, false, "ecafdb"},
        {"TLR", 6, 6, false, "acebdf"},
        {"TLR", 6, 6, true, "acebdf"}, // put in row order once, not twice
        {"TLR", 7, 6, false, "abcdefg"},
        {"TLR", 5, 6, true, "acebd"}, // the last position is a gap
        {"TLR", 5, 6, false, "abcde"},
        {"CC24", 6, 6, true, "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.lines) +
                     (c.gapFlag ? " gaps" : ""));
        const auto job = chartJob(c.model, 2, 3, c.patches, referenceText(letteredLines(c.lines)));
        job->getCurrentTarget()->setRows(2);
        job->getCurrentTarget()->setColumns(3);
        // A read that fails would leave no meaningful order to compare, so the test stops here on
        // a code other than 0.
        ASSERT_EQ(job->readChartDataFile(c.gapFlag), 0);
        EXPECT_EQ(patchLetters(*job->getCurrentTarget()), c.expected);
    }
}

TEST(zv_JobChartData, ResultCodesOfTheLoaders) {
    const auto loaded = chartJob("CC", 2, 3, 6, referenceText(letteredLines(6)));
    ASSERT_TRUE(loaded->isTargetDataValid());
    Target& chart = *loaded->getCurrentTarget();
    // The address is kept because equal values alone would not show whether the patches were
    // rebuilt.
    const PatchIF* first = chart.patchAt(0);

    // Without "BEGIN_DATA" no loader runs: the chart keeps what it held.
    loaded->targetInfos().at(0)->referenceData = "IS12642\nNUMBER_OF_SETS\t6\n";
    EXPECT_EQ(loaded->readChartDataFile(false), 5);
    EXPECT_EQ(chart.expectedPatchCount(), 6);
    EXPECT_EQ(chart.patchAt(0), first);

    struct Case {
        const char* what;
        QString text;
        int expected;
    };
    QStringList withGap = letteredLines(5);
    // The sixth line carries "I" where the others carry "N". The text therefore has six data sets
    // but only five lines coded like ordinary patches, and the read ends with code 9.
    withGap.append("6\tP6\tI\t60\t0\t0");
    const Case cases[] = {
        {"refused by the parser", "BEGIN_DATA\n\"unclosed\nEND_DATA\n", 6},
        {"coded patches differ from the data sets", referenceText(withGap), 9},
        {"no reference data at all", QString(), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new job, so validity left over from an earlier read cannot hide a
        // refusal.
        const auto job = chartJob("CC", 2, 3, 6, c.text);
        EXPECT_EQ(job->readChartDataFile(false), c.expected);
        EXPECT_FALSE(job->isTargetDataValid());
    }
    // A job without any chart answers with the same code as a chart without reference data.
    EXPECT_EQ(zv_Job(QString(), QString()).readChartDataFile(false), 5);
}

// A DNG camera profile of the kind "Repro+" from raw shots is fitted on lighter mid-tones: the
// chart's reference lightness goes through a curve that takes 127 of 255 to 150 and keeps both
// ends. Every other kind, and shots that are not raw, keep the reference as published.
TEST(zv_JobChartData, ReproPlusLiftsTheReferenceMidTonesOfRawShotsOnly) {
    TempDir dir;
    const QString shot = QString::fromStdString(dir.file("shot.dng"));
    ASSERT_TRUE(writeShot(shot.toStdString(), "Canon", "Canon EOS 5D Mark III", 600, 400));
    // L* 0 to 100 is mapped onto 0 to 255, so one L* unit is 2.55 steps: 127 is about L* 49.80 and
    // the lifted 150 about 58.82.
    constexpr double kMid = 127 / 2.55;
    constexpr double kLifted = 150 / 2.55;
    // Six decimals keep the rounding of the text far below the 1e-3 tolerance used on L*.
    const QStringList lines = {QString("1\tA1\tN\t%1\t12\t-7").arg(kMid, 0, 'f', 6),
                               "2\tA2\tN\t100\t0\t0", "3\tA3\tN\t0\t0\t0"};
    const auto job = chartJob("CC", 1, 3, 3, referenceText(lines));
    auto* expert = static_cast<zv_jobExpertSettings*>(job->getExpertSettings());

    struct Case {
        const char* what;
        bool rawShot;
        const char* cameraType;
        int profileType; // 0 ICC, 1 DNG camera profile, 2 Capture One
        double mid;      // the first patch's L* after reading
    };
    // All rows share one job, so their order matters. The row without a shot must come first,
    // because the shot stays once loaded. Rows expecting the plain value after a lifted one show
    // that each read starts from the published text, and the last row shows that the lift does not
    // add up.
    const Case cases[] = {
        {"no shot", false, "Repro+", 1, kMid},
        {"raw, Repro+, DNG", true, "Repro+", 1, kLifted},
        {"raw, Photography, DNG", true, "Photography", 1, kMid},
        {"raw, Art Repro, DNG", true, "Art Repro / Archival", 1, kMid},
        {"raw, Repro+, Capture One", true, "Repro+", 2, kMid},
        {"raw, Repro+, ICC", true, "Repro+", 0, kMid},
        {"raw, Repro+, DNG, read again", true, "Repro+", 1, kLifted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rawShot && job->getChartImagePaths().first().isEmpty()) {
            // The spy exists before the load is started, so the signal cannot be missed.
            QSignalSpy loaded(job.get(), &zv_JobIF::chartImageLoaded);
            job->setChartImagePath(shot);
            ASSERT_TRUE(waitForEvent([&] { return !loaded.isEmpty(); }));
            ASSERT_TRUE(loaded.first().at(0).toBool());
        }
        expert->applyProfileTypeICCRule("profileTypeCamera", c.cameraType, false);
        // Confirms that the rule really set the camera type; otherwise a row expecting the
        // unlifted value could pass for the wrong reason.
        ASSERT_EQ(job->getExpertSettings()->getProfileTypeCamera(), c.cameraType);
        job->setProfileType(c.profileType);
        ASSERT_EQ(job->readChartDataFile(false), 0);
        const Target& chart = *job->getCurrentTarget();
        EXPECT_NEAR(chart.patchAt(0)->lab(0), c.mid, 1e-3);
        // The curve acts on lightness alone: a* and b* must come through as 12 and -7 even when L*
        // is lifted.
        EXPECT_NEAR(chart.patchAt(0)->lab(1), 12.0, 1e-4);
        EXPECT_NEAR(chart.patchAt(0)->lab(2), -7.0, 1e-4);
        EXPECT_NEAR(chart.patchAt(1)->lab(0), 100.0, 1e-3);
        EXPECT_NEAR(chart.patchAt(2)->lab(0), 0.0, 1e-3);
    }
}

TEST(zv_JobChartData, LinesExportedWholeInQuotesReadAsWritten) {
    QFile file(QString::fromUtf8(VELMOR_FIXTURE_DIR) + "/colorchecker24_reference_lab.cgats");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString plain = QString::fromUtf8(file.readAll());
    QStringList quoted;
    // Inner quotes are doubled before the line is wrapped, so the line A "B" becomes "A ""B""".
    // The quoted variant is also joined with CR LF, which covers the other line ending.
    for (QString line : plain.split('\n', Qt::SkipEmptyParts))
        quoted.append('"' + line.replace("\"", "\"\"") + '"');
    for (const QString& text : {plain, quoted.join("\r\n")}) {
        const auto job = chartJob("CC24", 4, 6, 24, text);
        ASSERT_TRUE(job->isTargetDataValid());
        // patch() takes the column first and counts from zero, so this is the last patch of the
        // chart with 4 rows and 6 columns.
        EXPECT_FLOAT_EQ(job->getCurrentTarget()->patch(5, 3)->lab(0), 20.461f);
    }
}

// The published values, written column by column as a "TLR" chart would list them, land at
// their row and column.
TEST(zv_JobChartData, PublishedChartListedByColumnsLandsByRows) {
    const PublishedCsv csv =
        PublishedCsv::read("charts/colorchecker24_reference_lab_d50_before_nov2014.csv");
    ASSERT_EQ(csv.rows.size(), 24u);
    // The pointers refer to rows inside csv, which must stay alive and unchanged while they are
    // used.
    std::vector<const std::vector<std::string>*> byColumn;
    // With the column in the outer loop the order is row 1 to 4 of column 1, then row 1 to 4 of
    // column 2, and so on. The file's positions count from 1.
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 4; ++r)
            for (const auto& row : csv.rows)
                if (std::stoi(row[1]) == r && std::stoi(row[2]) == c)
                    byColumn.push_back(&row);
    QStringList lines;
    for (size_t i = 0; i < byColumn.size(); ++i) {
        const auto& row = *byColumn[i];
        lines.append(QString("%1\tX%1\tN\t%2\t%3\t%4")
                         .arg(i + 1)
                         .arg(QString::fromStdString(row[4]), QString::fromStdString(row[5]),
                              QString::fromStdString(row[6])));
    }
    const auto job = chartJob("TLR", 4, 6, 24, referenceText(lines));
    ASSERT_TRUE(job->isTargetDataValid());
    for (const auto& row : csv.rows) {
        // The file's positions count from 1 and patch() counts from 0. A chart left in listed
        // order would put the second line, row 2 of column 1, at row 1 of column 2.
        const PatchIF* patch = job->getCurrentTarget()->patch(std::stoi(row[2]) - 1,
                                                              std::stoi(row[1]) - 1);
        ASSERT_NE(patch, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(patch->lab(i), PublishedCsv::number(row[4 + i]), 1e-3) << row[3];
    }
}

const char kDcpDataText[] = "IS12642\nDESCRIPTOR\t\"Velmorix DCP Profile data\"\n"
                            "NUMBER_OF_FIELDS\t1\nBEGIN_DATA_FORMAT\nSAMPLE_ID\nEND_DATA_FORMAT\n"
                            "NUMBER_OF_SETS\t1\nBEGIN_DATA\n1\nEND_DATA\n";

TEST(zv_JobChartData, KindOfChartFile) {
    TempDir dir;
    const QString dcp = QString::fromStdString(dir.write("dcp.txt", kDcpDataText));
    const QString other = QString::fromStdString(dir.write(
        "other.txt", "IS12642\nDESCRIPTOR\t\"Measurements\"\nNUMBER_OF_FIELDS\t1\n"
                     "BEGIN_DATA_FORMAT\nSAMPLE_ID\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t1\n"
                     "BEGIN_DATA\n1\nEND_DATA\n"));
    struct Case {
        QString path;
        bool icc;
        bool txt;
        bool dcp;
    };
    // The extension is matched whatever its letter case, and names without a file behind them are
    // still classified by it. DCP data also needs the content: both written files are texts, and
    // their DESCRIPTOR is what separates them.
    const Case cases[] = {
        {"Shot.TXT", false, true, false}, {"a.Icc", true, false, false},
        {"a.cr2", false, false, false},   {dcp, false, true, true},
        {other, false, true, false},      {QString(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // With parentheses instead of braces this line would declare a function, not a job.
        zv_Job job{QString(), QString()};
        job.setCurrentChartImagePath(c.path);
        EXPECT_EQ(job.isChartFileICC(), c.icc);
        EXPECT_EQ(job.isChartFileTXT(), c.txt);
        EXPECT_EQ(job.isChartFileDCPData(), c.dcp);
    }
}

// The chart file is asked about on the GUI thread: only a regular file is read. A FIFO named
// like a text would hold the window until something wrote into it; here a writer waits to give
// DCP data to whoever opens it for reading.
TEST(zv_JobChartData, AChartFileThatIsNoRegularFileIsNotRead) {
    TempDir dir;
    const std::string fifo = dir.fifo("dcp.txt");
    struct sigaction ignorePipe {};
    struct sigaction previous {};
    ignorePipe.sa_handler = SIG_IGN;
    // If the reading end closes before the writer writes, SIGPIPE would end the whole test
    // program. Ignored, it becomes a failed write. The disposition is process-wide, so the former
    // one is put back at the end.
    ASSERT_EQ(sigaction(SIGPIPE, &ignorePipe, &previous), 0);
    // Opening for writing blocks until someone opens the FIFO for reading. Until the join no
    // ASSERT may leave the test early, since destroying a thread that is still joinable terminates
    // the program.
    std::thread writer([&] {
        const int out = ::open(fifo.c_str(), O_WRONLY);
        if (out >= 0) {
            [[maybe_unused]] const ssize_t written =
                ::write(out, kDcpDataText, sizeof kDcpDataText - 1);
            ::close(out);
        }
    });
    zv_Job job{QString(), QString()};
    job.setCurrentChartImagePath(QString::fromStdString(fifo));
    EXPECT_TRUE(job.isChartFileTXT());
    EXPECT_FALSE(job.isChartFileDCPData());
    // A reader that takes nothing lets the writer go.
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The non-blocking open above returns at once and releases the writer. The descriptor stays
    // open until the writer has finished; its short text fits in the pipe's buffer, so the write
    // does not wait for a read.
    writer.join();
    ::close(in);
    sigaction(SIGPIPE, &previous, nullptr);
}

} // namespace
