#include "CGATSCleaner.h"
#include "FuzzInput.h"
#include "ISO12642_QFile_Scanner.h"
#include "TolvenarisFile_Parser.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

// A chart definition or reference text as the Target loaders take it: the Latin-1 bytes go
// through the clean-up pass, its result is taken as UTF-8, brought back to Latin-1 and parsed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string cleaned = normalise(data, static_cast<unsigned>(size));
    const QByteArray latin1 =
        QString::fromUtf8(cleaned.data(), static_cast<int>(cleaned.size())).toLatin1();
    QBuffer buffer;
    buffer.setData(latin1);
    buffer.open(QIODevice::ReadOnly);
    ISO12642_QFile_Scanner scanner(&buffer);
    TolvenarisFile_Parser parser(&scanner);
    if (parser.parse() == 0) {
        FUZZ_CHECK(parser.rowCount() == parser.setCount());
        for (int row = 0; row < parser.rowCount(); ++row)
            parser.value(row, "SAMPLE_ID");
    }
    return 0;
}
