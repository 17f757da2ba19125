// Time to build the job list from 200 job files (done at start-up and after every save as new,
// duplicate or delete, with the window blocked), and of one job save with its pictures
// re-encoded and its backup made; beside a plain DOM parse of the same files.

#include "BenchHome.h"
#include "BenchTiming.h"
#include "DomParseReference.h"
#include "JobFileStore.h"
#include "PublishedCsv.h"
#include "zv_Application.h"
#include "zv_Job.h"
#include "zv_JobList.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kJobCount = 200;

// The 140-patch chart's published values as CGATS reference data.
QByteArray sg140Reference() {
    // Each row needs at least six columns: column 0 becomes the sample location and columns 3 to 5
    // become L, a and b. These four match the declared field count, and the number of sets is
    // taken from the rows read.
    const PublishedCsv csv =
        PublishedCsv::read("charts/colorcheckersg140_reference_lab_d50_before_nov2014.csv");
    QByteArray text = "IS12642\nORIGINATOR\t\"Velmorix bench\"\nKEYWORD\t\"SAMPLE_LOC\"\n"
                      "NUMBER_OF_FIELDS\t4\nBEGIN_DATA_FORMAT\nSAMPLE_LOC\tLAB_L\tLAB_A\tLAB_B\n"
                      "END_DATA_FORMAT\nNUMBER_OF_SETS\t" +
                      QByteArray::number(int(csv.rows.size())) + "\nBEGIN_DATA\n";
    for (const auto& row : csv.rows)
        text += QByteArray::fromStdString(row[0] + "\t" + row[3] + "\t" + row[4] + "\t" + row[5]) +
                "\n";
    return text + "END_DATA\n";
}

// A chart picture larger than what a job file embeds, so that each save scales and encodes it.
void writePicture(const QString& path) {
    QImage image(840, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    // Paints 10 rows of 14 squares, 60 pixels each, which fills the 840 x 600 image. The hue is
    // twice the patch index, so row 1, column 2 is index 16 with hue 32; the last index, 139,
    // gives 278, so no two patches share a hue.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 14; ++c)
            painter.fillRect(c * 60, r * 60, 60, 60, QColor::fromHsv((r * 14 + c) * 2 % 360, 160, 200));
    painter.end();
    image.save(path);
}

// Gives the job three targets that differ in name and model but share one picture and one
// reference file. Their 10 x 14 layout must agree with the 140 patches, and main checks for
// exactly three targets when the list is read back.
std::unique_ptr<zv_Job> makeJob(const QString& templates) {
    auto job = std::make_unique<zv_Job>(QString(), QString());
    job->setJobID("bench-job");
    job->setHumanReadableName("Bench job");
    for (const char* name : {"SG140 first", "SG140 second", "SG140 third"}) {
        auto* info = new zv_targetInfo;
        info->name = name;
        info->model = name;
        info->vendor = "Bench";
        info->imagePath = "Targets/sg140.png";
        info->referenceFolder = "References";
        info->referenceName = "sg140.cgats";
        info->referenceFilePath = templates + "/References/sg140.cgats";
        info->patches = 140;
        info->pages = 1;
        info->rows = 10;
        info->columns = 14;
        job->targetInfos().append(info);
    }
    return job;
}

} // namespace

int main(int argc, char** argv) {
    const BenchHome bench;
    if (!bench.ok())
        return 0;
    const fs::path& home = bench.path();
    // Has to be set before the application object is constructed, because Qt chooses its platform
    // plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    const QString templates = zv_Application::getTemplatesPath();
    QDir().mkpath(templates + "/Targets");
    QDir().mkpath(templates + "/References");
    writePicture(templates + "/Targets/sg140.png");
    QFile reference(templates + "/References/sg140.cgats");
    if (!reference.open(QIODevice::WriteOnly))
        return 0;
    reference.write(sg140Reference());
    // Closing flushes the text to disk before the job that names this file is saved.
    reference.close();

    const QString jobs = QString::fromStdString((home / "jobs").string());
    QDir().mkpath(jobs);
    auto job = makeJob(templates);
    const QString first = jobs + "/Job 000.xml";
    // An untimed first save, so that each timed one replaces an existing file and has something to
    // back up.
    JobFileStore::saveJob(*job, first);
    const double save = medianMs(5, [&] { JobFileStore::saveJob(*job, first); });
    // The backup left by the timed saves is not one of the 200 job files, so it goes before the
    // list is timed.
    QFile::remove(JobFileStore::backupPath(first));
    const QByteArray bytes = [&] {
        QFile file(first);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // Starts at 1 because Job 000 is already there. The other 199 files get its bytes unchanged,
    // which spares encoding the pictures again for each.
    for (int i = 1; i < kJobCount; ++i)
        JobFileStore::save(jobs + QString("/Job %1.xml").arg(i, 3, 10, QChar('0')), bytes);

    int listed = 0;
    bool allRead = true;
    const double list = medianMs(3, [&] {
        const std::unique_ptr<zv_JobListIF> jobList(zv_JobListIF::create(jobs, QString(), QString()));
        listed = jobList->count();
        // The check runs inside the timed work. Once one job is broken or lacks its three targets,
        // `allRead` stays false through the remaining rounds and the printed line says so.
        for (int i = 0; i < listed; ++i)
            allRead = allRead && !jobList->getJobAt(i)->isBroken() &&
                      static_cast<zv_Job*>(jobList->getJobAt(i))->targetInfos().size() == 3;
    });
    const double parse = domParseMs(jobs, 3);

    // The size is that of the first job file, in whole KB rounded down. The time per file divides
    // by the number of jobs listed: 800 ms for 200 jobs would print as 4.00 ms.
    std::printf("job list of %d files (%d KB each, three 140-patch targets with pictures): "
                "%.1f ms, %.2f ms per file%s\n",
                listed, int(bytes.size() / 1024), list, list / listed,
                allRead ? "" : " (SOME JOBS NOT READ)");
    std::printf("  reference, DOM parse of the same files alone: %.1f ms, %.2f ms per file\n",
                parse, parse / listed);
    std::printf("  aim: under 1000 ms for the list\n");
    std::printf("one job save (pictures re-encoded, backup made, fsync): %.1f ms\n", save);
    return 0;
}
