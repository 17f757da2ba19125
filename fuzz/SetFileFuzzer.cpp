#include "FuzzGuiApplication.h"
#include "FuzzInput.h"
#include "zv_Job.h"

#include <QString>

// An expert-parameter set file taken into a job as the set menu takes it, then saved as the
// program saves a set: a set taken saves a file that is taken again and saves the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool home = (FuzzInputFile::usePrivateHome(), true);
    (void)home;
    // A job holds the pictures of its targets and shots.
    startFuzzGuiApplication("fuzz_set-file");
    const QString path = QString::fromStdString(FuzzInputFile::write(data, size, "set.xml"));
    zv_Job job{QString(), QString()};
    if (!job.readSetFromXML(path))
        return 0;
    const QString saved = job.makeSetXMLString();
    const QByteArray bytes = saved.toUtf8();
    const QString again = QString::fromStdString(FuzzInputFile::write(
        reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), "set.xml"));
    zv_Job retaken{QString(), QString()};
    FUZZ_CHECK(retaken.readSetFromXML(again));
    FUZZ_CHECK(retaken.makeSetXMLString() == saved);
    return 0;
}
