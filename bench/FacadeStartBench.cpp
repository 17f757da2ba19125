// What users wait for at start-up and on a job switch: the facade's initialisation over 200 job
// files (job list, orders, sets, the XML texts for the screens), republishing the job list and
// showing one job; beside a plain DOM parse of the same files.

#include "BenchHome.h"
#include "BenchTiming.h"
#include "DomParseReference.h"
#include "VelmorixQt.h"
#include "zv_Application.h"
#include "zv_Settings.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

constexpr int kJobCount = 200;

} // namespace

int main(int argc, char** argv) {
    const BenchHome home;
    if (!home.ok())
        return 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    zv_Application application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    const QString jobs = zv_Application::getJobsPath();
    QDir().mkpath(jobs);
    const QString fixture = QStringLiteral(VELMOR_FIXTURE_DIR "/jobs/Studio 5.xml");
    for (int i = 0; i < kJobCount; ++i)
        QFile::copy(fixture, jobs + QString("/Job %1.xml").arg(i, 3, 10, QChar('0')));

    int listed = 0;
    const double init = medianMs(3, [&] {
        VelmorixQt facade;
        facade.init(QString());
        listed = facade.buildDefaultSortList().size();
    });
    VelmorixQt facade;
    facade.init(QString());
    const double publish = medianMs(5, [&] { facade.refreshJobs4UI(); });
    int switches = 0;
    const double show = medianMs(5, [&] {
        facade.setCurrentJob(QString("Job %1").arg(switches++ % kJobCount, 3, 10, QChar('0')),
                             "FrontPage", false);
        facade.refreshCurrentJob4UI();
    });

    const double parse = domParseMs(jobs, 3);

    std::printf("facade init over %d job files: %.1f ms\n", listed, init);
    std::printf("refreshJobs4UI (both job XML texts): %.2f ms\n", publish);
    std::printf("setCurrentJob + refreshCurrentJob4UI: %.2f ms\n", show);
    std::printf("  reference, DOM parse of the same files alone: %.1f ms\n", parse);
    zv_Settings::destroy();
    return 0;
}
