#include "FuzzGuiApplication.h"
#include "FuzzInput.h"
#include "zv_Job.h"

#include <QDomDocument>
#include <QString>

namespace {

bool parses(const QString& text) {
    QDomDocument document;
    return document.setContent(text);
}

} // namespace

// A job file as the job list reads it (a user's, a colleague's, one cut short), then saved as
// the program saves a job. The screens' entry of every job parses; a job read whole saves a file
// that reads back whole and saves the same text again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool home = (FuzzInputFile::usePrivateHome(), true);
    (void)home;
    // A job holds the pictures of its targets and shots.
    startFuzzGuiApplication("fuzz_job-file");
    const QString path = QString::fromStdString(FuzzInputFile::write(data, size, "job.xml"));
    zv_Job job{QString(), QString()};
    job.readFromXML(path);
    FUZZ_CHECK(parses(job.makeUIXMLString()));
    if (job.isBroken())
        return 0;
    const QString saved = job.makeExportXMLString();
    const QByteArray bytes = saved.toUtf8();
    const QString again = QString::fromStdString(FuzzInputFile::write(
        reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), "job.xml"));
    zv_Job reread{QString(), QString()};
    reread.readFromXML(again);
    FUZZ_CHECK(!reread.isBroken());
    FUZZ_CHECK(reread.makeExportXMLString() == saved);
    return 0;
}
