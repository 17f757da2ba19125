#include "FuzzInput.h"
#include "zv_targetInfo.h"

#include <QDomDocument>
#include <QString>

namespace {

bool parses(const QString& text, QDomDocument* document = nullptr) {
    QDomDocument local;
    return (document ? *document : local).setContent(text);
}

} // namespace

// A target description file of the targets folder, read as the target list reads it. Its counts
// stay in range, the screens' entry parses, and what a job file keeps of it reads back to the
// same description.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool home = (FuzzInputFile::usePrivateHome(), true);
    (void)home;
    const QString path = QString::fromStdString(FuzzInputFile::write(data, size, "target.xml"));
    zv_targetInfo target;
    target.fromXMLText(path);
    FUZZ_CHECK(target.targetMultiplicity >= 1 &&
               target.targetMultiplicity <= zv_targetInfo::kMaxMultiplicity);
    FUZZ_CHECK(target.patches >= 0 && target.pages >= 0 && target.rows >= 0 && target.columns >= 0);
    FUZZ_CHECK(parses(target.makeUIXMLString(true, false, 0, true)));
    bool failed = false;
    target.hasSpectralReference(&failed);

    const QString kept = target.makeExportXMLString(false);
    QDomDocument document;
    FUZZ_CHECK(parses(kept, &document));
    zv_targetInfo reread;
    reread.readFromXML(document.documentElement());
    FUZZ_CHECK(reread.makeExportXMLString(false) == kept);
    return 0;
}
