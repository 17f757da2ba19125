#include "FuzzInput.h"
#include "ISO12642_QFile_Scanner.h"
#include "TolvenarisFile_Parser.h"

#include <QBuffer>
#include <QByteArray>

// The chart-file parser on a text exactly as stored, as for a text that needs no clean-up: the
// counts of a successful parse must agree with the table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    ISO12642_QFile_Scanner scanner(&buffer);
    TolvenarisFile_Parser parser(&scanner);
    if (parser.parse() == 0) {
        FUZZ_CHECK(parser.rowCount() == parser.setCount());
        for (int row = 0; row < parser.rowCount(); ++row)
            for (int column = 0; column < parser.fieldCount(); ++column)
                parser.value(row, column);
        for (const QString& name : parser.dataColumnNames())
            parser.value(0, name);
    }
    for (int channel = 0; channel < 4; ++channel)
        parser.linearisationValue(channel, 9);
    return 0;
}
