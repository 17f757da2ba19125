/*
 * Checks the XML format for QSettings in both directions: maps are written to a buffer and
 * compared byte for byte, and documents are read back into maps. Slashes in a key become nested
 * elements, and numeric parts become arrayElement_ names. The first tests call the writer and
 * reader directly through small buffer helpers; the last two go through QSettings itself with the
 * registered format. Faulty input is tested on both sides: the writer has to refuse before it
 * outputs anything, while the reader keeps what it had completed.
 */
#include "kRYN_XmlSettings.h"
#include "ColourFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QSettings>

namespace {

using colourtest::xmllintAccepts;

// Values are stored as strings because the reader yields strings too; that lets a map be compared
// directly with its copy read back.
QSettings::SettingsMap mapOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
    QSettings::SettingsMap map;
    for (const auto& [key, value] : entries)
        map.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return map;
}

// The bytes are returned even when writing fails, so a test can see whether anything had been
// output by then.
QByteArray written(const QSettings::SettingsMap& map, bool* ok = nullptr) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool result = kRYN_writeXmlSettings(buffer, map);
    if (ok)
        *ok = result;
    return buffer.data();
}

// The map belongs to the caller, so keys read before a fault remain visible when the result is
// false.
bool readInto(const QByteArray& document, QSettings::SettingsMap& map) {
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    return kRYN_readXmlSettings(buffer, map);
}

// A device on which every write fails, as on a full disk.
class RefusingDevice : public QIODevice {
protected:
    // QIODevice leaves both functions abstract, so reading needs a body too; -1 is its sign of
    // failure.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

TEST(XmlSettings, WritesNestedElementsThatReadBackAndPassXmllint) {
    struct Case {
        const char* name;
        QSettings::SettingsMap map;
        QByteArray document;
    };
    // If the keys share one first part, that part becomes the root element; otherwise
    // kRYN_XmlSettings is put around them, as XML allows a single root. A key that itself starts
    // with the wrapper's name gets a second wrapper, or the reader would strip the only one and
    // return "v" for "kRYN_XmlSettings/v".
    const Case cases[] = {
        {"shared prefix then a second top-level key",
         mapOf({{"a/b", "1"}, {"a/c", "2"}, {"d", "3"}}),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kRYN_XmlSettings>\n"
         "    <a>\n"
         "        <b>1</b>\n"
         "        <c>2</c>\n"
         "    </a>\n"
         "    <d>3</d>\n"
         "</kRYN_XmlSettings>\n"},
        {"array index", mapOf({{"list/0/name", "first"}}),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<list>\n"
         "    <arrayElement_0>\n"
         "        <name>first</name>\n"
         "    </arrayElement_0>\n"
         "</list>\n"},
        {"negative index", mapOf({{"list/-1", "x"}}),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<list>\n"
         "    <arrayElement_-1>x</arrayElement_-1>\n"
         "</list>\n"},
        {"markup in values and deep keys closing back to a shallower one",
         mapOf({{"g/h/i/j", "a < b & c"}, {"g/k", "x\ny"}}),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<g>\n"
         "    <h>\n"
         "        <i>\n"
         "            <j>a &lt; b &amp; c</j>\n"
         "        </i>\n"
         "    </h>\n"
         "    <k>x\ny</k>\n"
         "</g>\n"},
        {"a single key named like the wrapper is wrapped too", mapOf({{"kRYN_XmlSettings/v", "1"}}),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kRYN_XmlSettings>\n"
         "    <kRYN_XmlSettings>\n"
         "        <v>1</v>\n"
         "    </kRYN_XmlSettings>\n"
         "</kRYN_XmlSettings>\n"},
        {"empty map",
         {},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kRYN_XmlSettings/>\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with the opposite of the expected result, so a flag that was never set fails the
        // test.
        bool ok = false;
        const QByteArray document = written(c.map, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(document.toStdString(), c.document.toStdString());

        QSettings::SettingsMap back;
        EXPECT_TRUE(readInto(document, back));
        EXPECT_EQ(back, c.map);

        QDomDocument dom;
        QString domError;
        EXPECT_TRUE(dom.setContent(document, &domError)) << domError.toStdString();

        const std::string path = dir.write("settings.xml", document.toStdString());
        // The outcome is optional: without an answer from xmllint the check is passed over, and
        // QDomDocument above remains as the independent parser.
        if (const auto accepted = xmllintAccepts(path)) {
            EXPECT_TRUE(*accepted);
        }
    }
}

TEST(XmlSettings, RefusesKeysAndValuesThatXmlCannotHoldAndWritesNothing) {
    struct Case {
        const char* key;
        QString value;
    };
    // "+5" would pass as a number, but arrayElement_+5 is no XML name. The last two values are a
    // control character and a lone surrogate, neither of which XML 1.0 can hold even when escaped.
    const Case cases[] = {
        {"1a/b", "digit first"},
        {"a b", "space"},
        {"a/+5", "sign makes an odd name"},
        {"ns:key", "colon"},
        {"a//b", "empty"},
        {"a/<b>", "markup"},
        {"fine", QString(QChar(1))},
        {"fine", QString(QChar(0xD800))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The valid key a/ok sorts before "fine", so a writer that checked entries while writing
        // would already have output something when it met the bad value.
        QSettings::SettingsMap map = mapOf({{"a/ok", "1"}});
        map.insert(QString::fromUtf8(c.key), c.value);
        bool ok = true;
        EXPECT_TRUE(written(map, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
}

TEST(XmlSettings, ReportsADeviceThatRefusesWrites) {
    RefusingDevice device;
    // Opening succeeds, so the failure can come only from the writes and has to be passed on.
    device.open(QIODevice::WriteOnly);
    EXPECT_FALSE(kRYN_writeXmlSettings(device, mapOf({{"a/b", "1"}})));
}

TEST(XmlSettings, ReadsWhatOthersWriteAndKeepsKeysBeforeAFault) {
    struct Case {
        const char* name;
        QByteArray document;
        bool ok;
        QSettings::SettingsMap expected;
    };
    // A key counts once its element is closed. In the first case a is complete and kept, while b
    // meets the wrong end tag and is lost with everything after it. An empty document is no fault,
    // since a settings file may hold nothing yet.
    const Case cases[] = {
        {"syntax error in the middle", "<?xml version=\"1.0\"?><r><a>1</a><b>2</c><d>4</d></r>",
         false, mapOf({{"r/a", "1"}})},
        {"second root element of a foreign writer", "<a>1</a><b>2</b>", false, mapOf({{"a", "1"}})},
        {"truncated", "<r><a>1</a><b>2", false, mapOf({{"r/a", "1"}})},
        {"text split by CDATA and a comment", "<r><v>1<![CDATA[<2>]]>3<!-- c -->4</v></r>", true,
         mapOf({{"r/v", "1<2>34"}})},
        {"later text of one key replaces the earlier", "<r><v>1</v><v>2</v></r>", true,
         mapOf({{"r/v", "2"}})},
        {"whitespace-only text is indentation", "<r>\n  <v>  </v>\n</r>", true, {}},
        {"array prefix is case-sensitive", "<r><ArrayElement_1>x</ArrayElement_1></r>", true,
         mapOf({{"r/ArrayElement_1", "x"}})},
        {"empty document", "", true, {}},
        {"not XML at all", "plain text", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings::SettingsMap map;
        EXPECT_EQ(readInto(c.document, map), c.ok);
        EXPECT_EQ(map, c.expected);
    }
}

TEST(XmlSettings, FormatIsRegisteredOnceAndServesQSettingsCaseSensitively) {
    const QSettings::Format format = kRYN_xmlSettingsFormat();
    // Registering again would use up another of QSettings' few custom formats, so a second call
    // must return the first one.
    EXPECT_EQ(kRYN_xmlSettingsFormat(), format);
    EXPECT_GE(int(format), int(QSettings::CustomFormat1));

    TempDir dir;
    const QString path = QString::fromStdString(dir.file("case.xml"));
    {
        QSettings settings(path, format);
        settings.setValue("Group/Key", 1.5);
        // Differs from the key above in case alone; a case-insensitive format would merge the two
        // and lose the number.
        settings.setValue("Group/key", "lower");
        settings.setValue("Group/list/3", "third");
        // QSettings delays its writes, so the status says nothing about the file until sync has
        // run.
        settings.sync();
        EXPECT_EQ(settings.status(), QSettings::NoError);
    }
    QSettings settings(path, format);
    EXPECT_EQ(settings.value("Group/Key").toString(), "1.5");
    EXPECT_EQ(settings.value("Group/key").toString(), "lower");
    EXPECT_EQ(settings.value("Group/list/3").toString(), "third");
    EXPECT_EQ(settings.status(), QSettings::NoError);
    if (const auto accepted = xmllintAccepts(path.toStdString())) {
        EXPECT_TRUE(*accepted);
    }
}

TEST(XmlSettings, QSettingsReportsAMalformedFile) {
    TempDir dir;
    const std::string path = dir.write("broken.xml", "<r><a>1</a><b>");
    QSettings settings(QString::fromStdString(path), kRYN_xmlSettingsFormat());
    // No key is read first: the fault has to show as soon as the object is made.
    EXPECT_EQ(settings.status(), QSettings::FormatError);
}

} // namespace
