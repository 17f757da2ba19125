#include "FuzzInput.h"
#include "kRYN_XmlSettings.h"

#include <QBuffer>
#include <QByteArray>

// An "xml" settings document as QSettings hands its device to the reader; what it reads must
// write back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    if (!kRYN_readXmlSettings(buffer, map))
        return 0;
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    kRYN_writeXmlSettings(written, map);
    return 0;
}
